#pragma once
#include <QString>
#include <QWidget>

class QTabWidget;

namespace qv {

class PgConnection;
class TframeCxdbgrid;
class TframeCxGrid;
class TframeDependencies;
class TframeecSQL;

// The property window of one view: its rows, columns, DDL, dependencies and rules; every
// page but the data page is read-only and filled when first looked at.
class TformView : public QWidget {
    Q_OBJECT
public:
    enum Page { pgData, pgColumns, pgSource, pgDependencies, pgRules };

    // `InSQL` is the data page's statement; a failure to open it throws (no window).
    // `inDObjectType` and `inDatabase` are not used: every statement runs on the main connection.
    TformView(QWidget *Owner, const QString &InSQL, const QString &inDSchema, const QString &inDObjectType,
              const QString &inDObject, PgConnection *inDatabase);
    ~TformView() override;

    QString DSchema() const { return m_schema; }
    void setDSchema(const QString &schema) { m_schema = schema; }
    QString DObjName() const { return m_objName; }
    void setDObjName(const QString &name) { m_objName = name; }
    QString Doid() const { return m_oid; }
    void setDoid(const QString &oid) { m_oid = oid; }

    QTabWidget *cxpacoView;
    TframeCxdbgrid *fradata;
    TframeCxGrid *fraColumns;
    TframeecSQL *fraSQL;
    TframeDependencies *fraRef;
    TframeCxGrid *fraRules;

    void FormCreate();
    void cxpacoViewChange();

protected:
    void closeEvent(QCloseEvent *event) override;   // FormClose

private:
    void createPages();
    void openData(const QString &InSQL);
    void createGridColumns();

    QString m_schema, m_objName, m_oid;
};

} // namespace qv
