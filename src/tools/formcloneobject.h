#pragma once
#include <QDialog>
#include <QString>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QTreeWidgetItem;

namespace qv {

class TframeListViewData;

// "Clone table": copies one table of the main connection's current schema under a new name,
// into the chosen schema, with or without its rows. The copy is written by the dumper under
// the new schema and name, and runs as one unit: a failure leaves nothing behind.
class TfrmCloneObject : public QDialog {
    Q_OBJECT
    Q_PROPERTY(QString DObj MEMBER DObj)
    Q_PROPERTY(QString Ddb MEMBER Ddb)
    Q_PROPERTY(bool DCloneState MEMBER DCloneState)
public:
    explicit TfrmCloneObject(QWidget *owner = nullptr);

    QString DObj;
    QString Ddb;                // the main connection's current schema when the window was shown
    bool DCloneState = false;   // true after a successful clone

    TframeListViewData *fraListView;
    QLineEdit *ednewname;
    QComboBox *cobodb;
    QCheckBox *chkdata;
    QPushButton *Button2, *btnClose;

    void FormCreate();
    void FormShow();
    void fraListViewliviDataChange(QTreeWidgetItem *item);
    void Button2Click();
    void btnCloseClick();

    // The script that creates the copy (what "&Ok" runs).
    QString CloneScript(const QString &table);

protected:
    void showEvent(QShowEvent *event) override;

private:
    bool runCloneScript(const QString &script);
    qint64 m_rows = 0;   // rows the last clone script copies
    bool m_shown = false;
};

} // namespace qv
