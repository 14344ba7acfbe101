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

// The statements of the relation pages; each binds the relation's oid as :oid.
QString RelationColumnsSQL();
QString RelationIndexesSQL();
QString RelationConstraintsSQL();   // check constraints only
QString RelationRulesSQL();
QString RelationTriggersSQL();

// Fills a grid page: the statement run with :oid bound to `oid` (NULL when empty), result
// column i into grid column i. A failing statement is reported by the query tier in a
// message box and leaves the grid without rows.
void FillRelationPage(TframeCxGrid *grid, const QString &sql, const QString &oid);

// Sets the editor charset of the main window on the grids.
void ApplyEditorCharsetTo(std::initializer_list<TframeCxGrid *> grids);

// The property window of one table: its rows, columns, DDL, indexes, dependencies, check
// constraints, rules and triggers. Every page but the data page is read-only; each is
// filled when first looked at.
class TformTable : public QWidget {
    Q_OBJECT
public:
    enum Page { pgData, pgColumns, pgSource, pgIndexes, pgDependencies, pgConstraints, pgRules, pgTriggers };

    // `InSQL` is the data page's statement; `inDObjectType` and `inDatabase` are not used:
    // every statement runs on the main connection.
    TformTable(QWidget *Owner, const QString &InSQL, const QString &inDSchema, const QString &inDObjectType,
               const QString &inDObject, PgConnection *inDatabase);
    ~TformTable() override;

    QString DSchema() const { return m_schema; }
    void setDSchema(const QString &schema) { m_schema = schema; }
    QString DObjName() const { return m_objName; }
    void setDObjName(const QString &name) { m_objName = name; }
    QString Doid() const { return m_oid; }
    void setDoid(const QString &oid) { m_oid = oid; }

    QTabWidget *cxpacoTable;
    TframeCxdbgrid *fraData;
    TframeCxGrid *fraColumns;
    TframeecSQL *fraSQL;
    TframeCxGrid *fraIndex;
    TframeDependencies *fraRef;
    TframeCxGrid *fraConstrains;
    TframeCxGrid *fraRules;
    TframeCxGrid *fraTriggers;

    void FormCreate();
    void cxpacoTableChange();

protected:
    void closeEvent(QCloseEvent *event) override;   // FormClose

private:
    void createPages();
    void openData(const QString &InSQL);
    void createGridColumns();

    QString m_schema, m_objName, m_oid;
};

} // namespace qv
