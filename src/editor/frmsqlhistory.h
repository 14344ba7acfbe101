#pragma once
#include <QAbstractTableModel>
#include <QDialog>

class QButtonGroup;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSortFilterProxyModel;
class QTableView;
class QToolBar;
class QAction;

namespace qv {

class THsitory;
class TframeecSQL;

// The history entries as a read-only grid model.
class THistoryTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit THistoryTableModel(THsitory &history, QObject *parent = nullptr) : QAbstractTableModel(parent), m_history(history) {}
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    // Runs a change of the store's table (rows replaced or removed) as a model reset.
    template <class F> void change(F &&f)
    {
        beginResetModel();
        try {
            f();
        } catch (...) {
            endResetModel();
            throw;
        }
        endResetModel();
    }

private:
    THsitory &m_history;
};

// The modal "SQL history" window: the entries (newest selected), the statement of the
// current one, and "Copy" into the SQL editor (result OK) or onto the clipboard (result Yes).
class TformSQLHistory : public QDialog {
    Q_OBJECT
public:
    static constexpr int mrYes = 6;   // "Copy" with "Clipboard" chosen

    explicit TformSQLHistory(QWidget *parent = nullptr);

    // Reloads the store's file and shows its entries, the newest current.
    void setTableSQL(THsitory *history);
    // The statement shown (the current entry's).
    QString sqlText() const;
    int currentEntry() const;   // row in the store's table, -1: none

    QGroupBox *grboSQL;
    QGroupBox *rdiCopy;
    QRadioButton *rdiCopyEditor, *rdiCopyClipboard;
    QLineEdit *edFilter;
    QToolBar *cxNavigator;
    QAction *navFirst, *navPriorPage, *navPrior, *navNext, *navNextPage, *navLast, *navDelete, *navRefresh;
    QTableView *cxGridDBTableView;
    TframeecSQL *fraSQL;
    QPushButton *btncopy, *btnClose;

private:
    void moveTo(int viewRow);
    void moveBy(int rows);
    void onCurrentChanged();
    void deleteCurrent();
    void refresh();

    THsitory *m_history = nullptr;
    THistoryTableModel *m_model = nullptr;
    QSortFilterProxyModel *m_proxy = nullptr;
    int m_copyResult = QDialog::Accepted;
};

// The main window's "SQL history" action: shows the window; OK puts the chosen statement in
// place of the selection of `focusedControl` when that is a syntax memo, Yes puts it on the
// clipboard.
void ShowSQLHistory(QWidget *focusedControl);

} // namespace qv
