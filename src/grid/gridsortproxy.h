#pragma once
#include <QSet>
#include <QSortFilterProxyModel>
#include <QString>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class QThread;

namespace qv {

class TGridDataModel;

// The sort keys of one column of the grid's model, made once for a sort instead of a text
// conversion per comparison, typed by the column: whole numbers and money amounts as integers,
// numeric values by their digits, floats as doubles, everything else as its text in UTF-16
// order (the server's UTF-8 bytes compared so that the order is the same). NULL sorts after
// every value.
class GridSortKeys {
public:
    void build(const TGridDataModel &model, int column);
    // Takes the rows' values again (after they changed).
    void refresh(const TGridDataModel &model, int firstRow, int lastRow);
    void clear();
    bool builtFor(int column, int rows) const { return m_column == column && m_column >= 0 && m_rows == rows; }
    bool less(int left, int right) const;
    int rows() const { return m_rows; }

private:
    enum class Kind { Integer, Money, Decimal, Real, Bytes, Text };
    static constexpr unsigned kMoneyOid = 790, kNumericOid = 1700;
    void take(const TGridDataModel &model, int row);

    int m_column = -1;
    int m_rows = 0;
    Kind m_kind = Kind::Bytes;
    std::vector<unsigned char> m_null;
    std::vector<qint64> m_integers;
    std::vector<double> m_reals;
    std::vector<std::string_view> m_bytes;
    std::deque<std::string> m_ownBytes;   // UTF-8 of values changed here (stable addresses)
    std::vector<QString> m_texts;
};

struct GridSortJob;

// Sorting and filtering of the table view; both read every record first. A sort of many rows
// orders them on a thread of its own and shows the order in one step when it is done; until
// then the previous order stays and another sort is refused.
class TGridSortFilterProxy : public QSortFilterProxyModel {
    Q_OBJECT
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;
    ~TGridSortFilterProxy() override;
    void setSourceModel(QAbstractItemModel *source) override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;
    // Results from this many rows on are sorted off the event loop.
    static constexpr int kBackgroundSortRows = 20000;
    bool isSorting() const { return m_sortThread != nullptr; }
    // Stops a running sort; the rows keep their previous order.
    void cancelSort();
    // The column and order the header shows: those of a running sort, else sortColumn().
    int indicatorColumn() const { return m_sortThread ? m_runningColumn : sortColumn(); }
    Qt::SortOrder indicatorOrder() const { return m_sortThread ? m_runningOrder : sortOrder(); }
    void setColumnSortable(int column, bool on);
    bool isColumnSortable(int column) const { return !m_unsortable.contains(column); }
    // Rows whose text in `column` holds `text` (ignoring case); an empty text shows all.
    void setColumnFilter(int column, const QString &text);
    QString filterText() const { return m_filter; }
    // Sorting and filtering need every record: with a hook the records are read first by the
    // hook (without blocking), which calls `then` once they are all there.
    using FetchAllFirst = std::function<void(std::function<void()> then)>;
    void setFetchAllFirst(FetchAllFirst hook) { m_fetchAllFirst = std::move(hook); }

signals:
    void sortingChanged(bool running);
    // A sort ended, was cancelled or refused: the header shows sortColumn() and sortOrder().
    void sortSettled();

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;
    bool lessThan(const QModelIndex &left, const QModelIndex &right) const override;

private:
    QSet<int> m_unsortable;
    int m_filterColumn = -1;
    QString m_filter;
    FetchAllFirst m_fetchAllFirst;
    void withAllRows(std::function<void()> then);
    mutable GridSortKeys m_keys;   // made by the first comparison of a sort, kept while the rows stay
    std::shared_ptr<GridSortJob> m_sortJob;
    QThread *m_sortThread = nullptr;
    int m_runningColumn = -1;
    Qt::SortOrder m_runningOrder = Qt::AscendingOrder;
    std::vector<int> m_ranks;      // the finished job's order, read while it is applied
    void startBackgroundSort(int column, Qt::SortOrder order);
    void sortDone(const std::shared_ptr<GridSortJob> &job, int column, Qt::SortOrder order);
    void stopSortThread();
};

} // namespace qv
