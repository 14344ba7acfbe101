#include "gridsortproxy.h"

#include "griddatamodel.h"

#include <QPointer>
#include <QThread>

#include <charconv>
#include <cmath>
#include <cstring>
#include <numeric>

namespace qv {

// --- sort keys -------------------------------------------------------------------------------

namespace {

// UTF-8 texts in the order of their UTF-16 forms: byte order is code point order, except that
// characters beyond U+FFFF (surrogates in UTF-16) come before U+E000..U+FFFF there.
int compareUtf8AsUtf16(std::string_view a, std::string_view b)
{
    const size_t n = std::min(a.size(), b.size());
    size_t i = 0;
    while (i < n && a[i] == b[i])
        ++i;
    if (i == n)
        return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
    size_t start = i;   // the start of the character that differs (same in both)
    while (start > 0 && (static_cast<unsigned char>(a[start]) & 0xc0) == 0x80)
        --start;
    const auto la = static_cast<unsigned char>(a[start]), lb = static_cast<unsigned char>(b[start]);
    const bool aBeyond = la >= 0xf0, bBeyond = lb >= 0xf0;
    const bool aHigh = la == 0xee || la == 0xef, bHigh = lb == 0xee || lb == 0xef;
    if (aBeyond && bHigh)
        return -1;
    if (bBeyond && aHigh)
        return 1;
    return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[i]) ? -1 : 1;
}

// Two numeric values as the server writes them (an optional "-", digits, an optional fraction,
// never an exponent; "NaN" and the infinities), compared exactly whatever their digit count.
// NaN after every number, as the server orders it.
int compareDecimal(std::string_view a, std::string_view b)
{
    auto rank = [](std::string_view v) {   // -1: -Infinity, 1: Infinity, 2: NaN, 0: a number
        if (v == "NaN")
            return 2;
        if (v == "Infinity")
            return 1;
        return v == "-Infinity" ? -1 : 0;
    };
    const int ra = rank(a), rb = rank(b);
    if (ra || rb)
        return ra < rb ? -1 : (ra > rb ? 1 : 0);
    const bool na = !a.empty() && a.front() == '-', nb = !b.empty() && b.front() == '-';
    if (na)
        a.remove_prefix(1);
    if (nb)
        b.remove_prefix(1);
    auto split = [](std::string_view v, std::string_view &whole, std::string_view &fraction) {
        const size_t dot = v.find('.');
        whole = v.substr(0, dot);
        fraction = dot == std::string_view::npos ? std::string_view() : v.substr(dot + 1);
        while (!whole.empty() && whole.front() == '0')
            whole.remove_prefix(1);
        while (!fraction.empty() && fraction.back() == '0')
            fraction.remove_suffix(1);
    };
    std::string_view wa, fa, wb, fb;
    split(a, wa, fa);
    split(b, wb, fb);
    const bool za = wa.empty() && fa.empty(), zb = wb.empty() && fb.empty();   // "-0" is 0
    const int sa = za ? 0 : (na ? -1 : 1), sb = zb ? 0 : (nb ? -1 : 1);
    if (sa != sb)
        return sa < sb ? -1 : 1;
    int magnitude = wa.size() != wb.size() ? (wa.size() < wb.size() ? -1 : 1) : wa.compare(wb);
    if (magnitude == 0)
        magnitude = fa.compare(fb);
    magnitude = magnitude < 0 ? -1 : (magnitude > 0 ? 1 : 0);
    return sa < 0 ? -magnitude : magnitude;
}

// A money value as the server writes it for its monetary locale ("$1,234.56", "-$5.00",
// "(1.234,56 EUR)"): every value of a column has the same number of fraction digits, so its
// digits read as one whole number are the amount in the smallest unit.
qint64 moneyUnits(std::string_view v)
{
    uint64_t units = 0;
    bool negative = false;
    for (const char c : v) {
        if (c >= '0' && c <= '9')
            units = units * 10 + uint64_t(c - '0');
        else if (c == '-' || c == '(')
            negative = true;
    }
    // the smallest amount's units do not fit a positive qint64
    return negative ? qint64(0 - units) : qint64(units);
}

} // namespace

void GridSortKeys::clear()
{
    m_column = -1;
    m_rows = 0;
    m_null = {};
    m_integers = {};
    m_reals = {};
    m_bytes = {};
    m_ownBytes = {};
    m_texts = {};
}

void GridSortKeys::build(const TGridDataModel &model, int column)
{
    clear();
    m_column = column;
    m_rows = model.rowCount();
    switch (model.fieldType(column)) {
    case FieldType::ftSmallint: case FieldType::ftInteger: case FieldType::ftLargeint: case FieldType::ftOid:
        m_kind = Kind::Integer;
        m_integers.resize(size_t(m_rows));
        break;
    case FieldType::ftFloat:
        if (model.fieldTypeOid(column) == kMoneyOid) {
            m_kind = Kind::Money;
            m_integers.resize(size_t(m_rows));
        } else if (model.fieldTypeOid(column) == kNumericOid) {
            m_kind = Kind::Decimal;
            m_bytes.resize(size_t(m_rows));
        } else {
            m_kind = Kind::Real;
            m_reals.resize(size_t(m_rows));
        }
        break;
    default:
        m_kind = model.serverBytesAreUtf8() ? Kind::Bytes : Kind::Text;
        if (m_kind == Kind::Bytes)
            m_bytes.resize(size_t(m_rows));
        else
            m_texts.resize(size_t(m_rows));
        break;
    }
    m_null.assign(size_t(m_rows), 0);
    for (int row = 0; row < m_rows; ++row)
        take(model, row);
}

void GridSortKeys::refresh(const TGridDataModel &model, int firstRow, int lastRow)
{
    for (int row = std::max(0, firstRow); row <= lastRow && row < m_rows; ++row)
        take(model, row);
}

void GridSortKeys::take(const TGridDataModel &model, int row)
{
    std::string_view bytes;
    QString text;   // set instead of `bytes` for values changed here
    const bool present = model.cellForSort(row, m_column, bytes, text);
    m_null[size_t(row)] = !present;
    if (!present)
        return;
    if (m_kind == Kind::Text) {
        m_texts[size_t(row)] = text.isNull() ? model.value(row, m_column).value_or(QString()) : text;
        return;
    }
    if (!text.isNull()) {
        m_ownBytes.push_back(text.toStdString());
        bytes = m_ownBytes.back();
    }
    const char *b = bytes.data(), *e = b + bytes.size();
    switch (m_kind) {
    case Kind::Integer: {
        qint64 v = 0;
        std::from_chars(b, e, v);
        m_integers[size_t(row)] = v;
        break;
    }
    case Kind::Money:
        m_integers[size_t(row)] = moneyUnits(bytes);
        break;
    case Kind::Real: {
        // what the server writes: digits, "NaN", "Infinity", "-Infinity"; anything else is 0
        double v = 0;
        if (std::from_chars(b, e, v).ec != std::errc())
            v = 0;
        m_reals[size_t(row)] = v;
        break;
    }
    default:
        m_bytes[size_t(row)] = bytes;
        break;
    }
}

bool GridSortKeys::less(int left, int right) const
{
    const bool ln = m_null[size_t(left)], rn = m_null[size_t(right)];
    if (ln || rn)
        return !ln && rn;
    switch (m_kind) {
    case Kind::Integer:
    case Kind::Money:
        return m_integers[size_t(left)] < m_integers[size_t(right)];
    case Kind::Decimal:
        return compareDecimal(m_bytes[size_t(left)], m_bytes[size_t(right)]) < 0;
    case Kind::Real: {
        // NaN after every number, as the server orders it
        const double l = m_reals[size_t(left)], r = m_reals[size_t(right)];
        if (std::isnan(l) || std::isnan(r))
            return !std::isnan(l) && std::isnan(r);
        return l < r;
    }
    case Kind::Bytes:
        return compareUtf8AsUtf16(m_bytes[size_t(left)], m_bytes[size_t(right)]) < 0;
    case Kind::Text:
        return m_texts[size_t(left)] < m_texts[size_t(right)];
    }
    return false;
}

// --- background sort -------------------------------------------------------------------------

// What a sort thread reads and writes: the keys are its own (made before it starts, handed
// back when it is done); `ranks` holds each row's place, equal keys sharing one.
struct GridSortJob {
    GridSortKeys keys;
    std::atomic_bool cancel{false};
    std::vector<int> ranks;
    bool done = false;
};

namespace {

struct SortCancelled {};

void runSortJob(GridSortJob &job)
{
    const int rows = job.keys.rows();
    std::vector<int> order(static_cast<size_t>(rows));
    std::iota(order.begin(), order.end(), 0);
    unsigned comparisons = 0;
    try {
        std::sort(order.begin(), order.end(), [&](int l, int r) {
            if ((++comparisons & 0xfff) == 0 && job.cancel.load(std::memory_order_relaxed))
                throw SortCancelled();
            return job.keys.less(l, r);
        });
    } catch (const SortCancelled &) {
        return;
    }
    job.ranks.assign(size_t(rows), 0);
    for (size_t i = 1; i < order.size(); ++i)
        job.ranks[size_t(order[i])] = job.keys.less(order[i - 1], order[i]) ? int(i) : job.ranks[size_t(order[i - 1])];
    job.done = !job.cancel.load();
}

} // namespace

// --- proxy -----------------------------------------------------------------------------------

TGridSortFilterProxy::~TGridSortFilterProxy() { stopSortThread(); }

void TGridSortFilterProxy::stopSortThread()
{
    if (!m_sortThread)
        return;
    m_sortJob->cancel = true;
    m_sortThread->disconnect(this);
    m_sortThread->wait();   // the comparisons stop within a few thousand
    delete m_sortThread;
    m_sortThread = nullptr;
    m_sortJob.reset();
}

void TGridSortFilterProxy::cancelSort()
{
    if (!m_sortThread)
        return;
    stopSortThread();
    emit sortingChanged(false);
    emit sortSettled();
}

void TGridSortFilterProxy::startBackgroundSort(int column, Qt::SortOrder order)
{
    auto *m = qobject_cast<TGridDataModel *>(sourceModel());
    auto job = std::make_shared<GridSortJob>();
    job->keys.build(*m, column);
    m_sortJob = job;
    m_runningColumn = column;
    m_runningOrder = order;
    m_sortThread = QThread::create([job] { runSortJob(*job); });
    connect(m_sortThread, &QThread::finished, this, [this, job, column, order] { sortDone(job, column, order); });
    m_sortThread->start(QThread::LowPriority);
    emit sortingChanged(true);
}

void TGridSortFilterProxy::sortDone(const std::shared_ptr<GridSortJob> &job, int column, Qt::SortOrder order)
{
    if (job != m_sortJob)
        return;
    m_sortThread->wait();
    delete m_sortThread;
    m_sortThread = nullptr;
    m_sortJob.reset();
    if (job->done) {
        m_ranks = std::move(job->ranks);
        m_keys = std::move(job->keys);   // edited values move their rows by these from now on
        QSortFilterProxyModel::sort(column, order);
        m_ranks = {};
    }
    emit sortingChanged(false);
    emit sortSettled();
}

void TGridSortFilterProxy::setSourceModel(QAbstractItemModel *source)
{
    cancelSort();
    if (sourceModel())
        disconnect(sourceModel(), nullptr, this, nullptr);
    m_keys.clear();
    if (!source) {
        QSortFilterProxyModel::setSourceModel(source);
        return;
    }
    // keys follow changed values (before the proxy sorts the changed rows again: connected
    // first); other changes make them anew at the next sort
    connect(source, &QAbstractItemModel::dataChanged, this, [this](const QModelIndex &from, const QModelIndex &to) {
        if (auto *m = qobject_cast<TGridDataModel *>(sourceModel()); m && m_keys.builtFor(sortColumn(), m->rowCount()))
            m_keys.refresh(*m, from.row(), to.row());
    });
    for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(source, signal, this, [this] { m_keys.clear(); });
    // a sort thread reads the rows' values in place: any change stops it first
    connect(source, &QAbstractItemModel::dataChanged, this, [this] { cancelSort(); });
    for (auto signal : {&QAbstractItemModel::rowsAboutToBeInserted, &QAbstractItemModel::rowsAboutToBeRemoved})
        connect(source, signal, this, [this] { cancelSort(); });
    connect(source, &QAbstractItemModel::modelAboutToBeReset, this, [this] { cancelSort(); });
    connect(source, &QAbstractItemModel::layoutAboutToBeChanged, this, [this] { cancelSort(); });
    connect(source, &QAbstractItemModel::modelReset, this, [this] { m_keys.clear(); });
    connect(source, &QAbstractItemModel::layoutChanged, this, [this] { m_keys.clear(); });
    QSortFilterProxyModel::setSourceModel(source);
}

bool TGridSortFilterProxy::lessThan(const QModelIndex &left, const QModelIndex &right) const
{
    if (!m_ranks.empty())   // the order a sort thread found, shown now
        return m_ranks[size_t(left.row())] < m_ranks[size_t(right.row())];
    auto *m = qobject_cast<const TGridDataModel *>(sourceModel());
    if (!m || left.column() != right.column() || sortRole() != TGridDataModel::SortRole)
        return QSortFilterProxyModel::lessThan(left, right);
    if (!m_keys.builtFor(left.column(), m->rowCount()))
        m_keys.build(*m, left.column());
    return m_keys.less(left.row(), right.row());
}

void TGridSortFilterProxy::withAllRows(std::function<void()> then)
{
    auto *m = qobject_cast<TGridDataModel *>(sourceModel());
    if (!m || m->allRowsShown() || !m_fetchAllFirst) {
        if (m)
            m->fetchAllRows();
        then();
        return;
    }
    m_fetchAllFirst([m = QPointer<TGridDataModel>(m), then] {
        if (m)
            m->fetchAllRows();   // every row has arrived: this only shows them
        then();
    });
}

void TGridSortFilterProxy::sort(int column, Qt::SortOrder order)
{
    if (m_sortThread || (column >= 0 && !isColumnSortable(column))) {
        emit sortSettled();   // one sort at a time
        return;
    }
    if (column < 0) {
        QSortFilterProxyModel::sort(column, order);
        return;
    }
    if (dynamicSortFilter() && column == sortColumn() && order == sortOrder()) {
        emit sortSettled();
        return;
    }
    withAllRows([self = QPointer<TGridSortFilterProxy>(this), column, order] {
        if (!self || self->m_sortThread)
            return;
        auto *m = qobject_cast<TGridDataModel *>(self->sourceModel());
        if (m && self->sortRole() == TGridDataModel::SortRole && m->rowCount() >= kBackgroundSortRows)
            self->startBackgroundSort(column, order);
        else
            self->QSortFilterProxyModel::sort(column, order);
    });
}

void TGridSortFilterProxy::setColumnSortable(int column, bool on)
{
    if (on)
        m_unsortable.remove(column);
    else
        m_unsortable.insert(column);
}

void TGridSortFilterProxy::setColumnFilter(int column, const QString &text)
{
    auto apply = [self = QPointer<TGridSortFilterProxy>(this), column, text] {
        if (!self)
            return;
        self->m_filterColumn = column;
        self->m_filter = text;
        self->invalidateFilter();
    };
    if (text.isEmpty())
        apply();
    else
        withAllRows(apply);
}

bool TGridSortFilterProxy::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    if (m_filter.isEmpty())
        return true;
    const QAbstractItemModel *m = sourceModel();
    auto matches = [&](int column) {
        return m->index(sourceRow, column, sourceParent).data(Qt::EditRole).toString().contains(m_filter, Qt::CaseInsensitive);
    };
    if (m_filterColumn >= 0)
        return matches(m_filterColumn);
    for (int c = 0; c < m->columnCount(sourceParent); ++c) {
        if (matches(c))
            return true;
    }
    return false;
}

} // namespace qv
