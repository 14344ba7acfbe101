#pragma once
#include <QFrame>
#include <QObject>
#include <QString>

class QLabel;
class QMenu;
class QStandardItemModel;
class QTableView;

namespace qv {

class PgQuery;

// The unbound table view of the grid: columns are made at run time and values are set by
// record index and column index. All values are read-only text.
class TcxGridTableView : public QObject {
    Q_OBJECT
public:
    TcxGridTableView(QTableView *grid, QObject *parent);

    void ClearColumns();
    // Adds a column with its caption and width; returns its index.
    int AddColumn(const QString &caption, int width);
    int ColumnCount() const;
    QString ColumnCaption(int column) const;

    int RecordCount() const;
    // Grows or shrinks the record list; new records are empty.
    void setRecordCount(int count);
    QString Value(int record, int column) const;
    void setValue(int record, int column, const QString &text);

    // Updates between BeginUpdate and EndUpdate are shown at once when EndUpdate runs.
    void BeginUpdate();
    void EndUpdate();

    QStandardItemModel *model() const { return m_model; }

private:
    QTableView *m_grid;
    QStandardItemModel *m_model;
    int m_updating = 0;
};

// A plain unbound, read-only grid that the property windows fill row by row.
class TframeCxGrid : public QFrame {
    Q_OBJECT
public:
    explicit TframeCxGrid(QWidget *parent = nullptr);

    QTableView *cxGrid;
    TcxGridTableView *cxGridTable;
    QMenu *cxGridPopupMenu;   // the column header's menu
    QLabel *cxGridFooter;

    int DCharset() const { return m_charset; }
    // Stores the charset and gives it to the grid's font.
    void setDCharset(int charset);

    // Sets the record count to the query's and copies every result column i of each row
    // into grid column i (the columns the grid has; the others are dropped).
    void FillFromQuery(PgQuery &query);

    // The selected cells as text: cells tab-separated, rows on lines of their own.
    QString selectedText() const;
    void copySelection() const;

    // Hides or shows the footer bar.
    void setFooterVisible(bool on);

private:
    void showHeaderMenu(const QPoint &pos);

    int m_charset = 1;
    int m_menuColumn = -1;
};

} // namespace qv
