#pragma once
#include <QPointer>
#include <QString>
#include <QWidget>
#include <optional>

class QComboBox;
class QLabel;
class QPushButton;

namespace qv {

class TframeCxdbgrid;

// One data panel of the master-detail browser: a table of the schema "public" with its key
// and reference fields over a data grid. A panel tied to a master shows the rows whose key
// field equals the master's reference field in the master's current row.
class TframeMasterDetail : public QWidget {
    Q_OBJECT
public:
    explicit TframeMasterDetail(QWidget *parent = nullptr);

    QWidget *paneBottom;
    QComboBox *coboTable, *coboKeyFields, *coboRef;
    QPushButton *btnOk;
    TframeCxdbgrid *fraDataMaster;

    void setDCharset(int charset);
    int DCharset() const { return FCharset; }

    // The statement of an unrelated panel and of a related one (`:masterref` is the master's value).
    static QString TableStatement(const QString &table);
    static QString DetailStatement(const QString &table, const QString &keyField);

    // Opens the panel's dataset on `sql`; with a master, `refField` of its current row feeds
    // the key. On failure the dataset stays closed and the error goes to the caller.
    void OpenRelation(const QString &sql, TframeMasterDetail *master, const QString &refField);
    void CloseDataSet();
    bool isDataSetOpen() const;
    TframeMasterDetail *masterPanel() const { return m_master; }

signals:
    // The current row changed, or the dataset was opened or closed.
    void currentRecordChanged();

private:
    void InitCharset();
    void watchCurrentRow();
    // The master's current row changed: a pending edit of this panel is posted first; when
    // that fails the master goes back to the row this panel follows.
    void followMaster();
    void reloadFromMaster();
    // The master's value of the reference field in its current row (nullopt: NULL or no row).
    std::optional<QString> masterValue() const;

    int FCharset = 1;
    QPointer<TframeMasterDetail> m_master;
    QString m_refField;
    int m_followedRow = -1;   // the master's row whose details this panel shows
    QMetaObject::Connection m_masterConnection, m_rowConnection;
    QMetaObject::Connection m_followAfterText;   // the master is followed once this panel's copy has ended
};

} // namespace qv
