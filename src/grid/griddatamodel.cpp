/*
 * Presents an open PgQuery result as a table model and edits it by writing SQL statements back to
 * the result's base table. In grid mode rows appear in windows as the query delivers them, bounded
 * by m_wanted. Once a row is inserted or deleted, ensureMap freezes the rows into m_map, where a
 * non-negative entry is a fetched row and a negative entry -(k+1) names m_extra[k]. Written values
 * sit in m_written, which overlays fetched rows without touching the query. Each write is split
 * into prepare and finish steps, and post, deleteRow and insertRecord run the statement between
 * the two.
 */
#include "griddatamodel.h"

#include "gridsql.h"
#include "common/frmerrormanagerex.h"
#include "platform/db/pgconnection.h"
#include "platform/db/pgparams.h"
#include "platform/db/pgquote.h"

#include <QDateTime>
#include <libpq-fe.h>

namespace qv {

namespace {
// kBoolOid selects the True/False display of "t" and "f"; kByteaOid marks columns whose values are
// sent as binary parameters.
constexpr Oid kBoolOid = 16;
constexpr Oid kByteaOid = 17;
} // namespace

TGridDataModel::TGridDataModel(QObject *parent) : QAbstractTableModel(parent) {}

void TGridDataModel::setQuery(PgQuery *query)
{
    // Drops every link from the old query to this model, so an earlier query can no longer insert
    // rows or signal changes here.
    if (m_query)
        disconnect(m_query, nullptr, this, nullptr);
    m_query = query;
    if (query) {
        connect(query, &PgQuery::rowsArrived, this, &TGridDataModel::showArrived);
        connect(query, &PgQuery::fetchFinishedSignal, this, &TGridDataModel::showArrived);
        connect(query, &PgQuery::rowsDropping, this, &TGridDataModel::rowsChanging);
    }
    reload();
}

void TGridDataModel::showArrived()
{
    // Works only in unmapped grid mode; the mapped row set is fixed and the non-grid mode already
    // shows everything.
    if (!isActive() || m_mapped || !m_gridMode)
        return;
    // Shows at most m_wanted rows: with 100 shown, 200 wanted and 150 fetched, rows 100 to 149 are
    // inserted and m_shown becomes 150.
    const qint64 now = qMin(m_wanted, m_query->fetchedCount());
    if (now > m_shown) {
        beginInsertRows(QModelIndex(), int(m_shown), int(now - 1));
        m_shown = now;
        endInsertRows();
    }
}

void TGridDataModel::reload()
{
    // Clears all edit state and the cached table description as well, since the new result may
    // come from another table.
    beginResetModel();
    m_fields.clear();
    m_map.clear();
    m_mapped = false;
    m_extra.clear();
    m_written.clear();
    m_state = State::Browse;
    m_editRow = -1;
    m_buffer.clear();
    m_modified.clear();
    m_described = false;
    m_target = GridUpdateTarget();
    m_shown = 0;
    m_columns = 0;
    if (m_query && m_query->isOpen()) {
        m_columns = m_query->fieldCount();
        for (int i = 0; i < m_columns; ++i)
            m_fields.append(m_query->field(i));
        if (!m_gridMode)
            m_query->fetchAll();
        // in grid mode the first window is what has arrived; the rest of it follows as it comes
        m_wanted = m_windowSize;
        m_shown = m_gridMode ? qMin<qint64>(m_windowSize, m_query->fetchedCount()) : m_query->fetchedCount();
    }
    endResetModel();
    emit stateChanged();
}

bool TGridDataModel::isActive() const { return m_query && m_query->isOpen(); }

// A mapped model counts as complete, because ensureMap fetched every row before building the map.
bool TGridDataModel::allRowsShown() const
{
    if (!isActive())
        return true;
    if (m_mapped)
        return true;
    return m_query->fetchFinished() && m_shown >= m_query->fetchedCount();
}

void TGridDataModel::fetchAllRows()
{
    if (allRowsShown())
        return;
    m_query->fetchAll();
    const qint64 total = m_query->fetchedCount();
    // Raises m_wanted so that a later showArrived cannot hold the count below what is now shown.
    m_wanted = qMax(m_wanted, total);
    if (total > m_shown) {
        beginInsertRows(QModelIndex(), int(m_shown), int(total - 1));
        m_shown = total;
        endInsertRows();
    }
}

bool TGridDataModel::canFetchMore(const QModelIndex &parent) const
{
    if (parent.isValid() || !isActive() || m_mapped)
        return false;
    // More is available while fetched rows are still hidden or the server has not finished
    // sending.
    return m_shown < m_query->fetchedCount() || !m_query->fetchFinished();
}

void TGridDataModel::fetchMore(const QModelIndex &parent)
{
    if (!canFetchMore(parent))
        return;
    // never waits for the server: what has arrived is shown now, the rest as it arrives
    m_wanted = qMax(m_wanted, m_shown + m_windowSize);
    if (m_query->fetchedCount() < m_wanted && !m_query->fetchFinished())
        m_query->readAvailable();
    showArrived();
}

int TGridDataModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid())
        return 0;
    if (m_mapped)
        return int(m_map.size());
    return int(m_shown);
}

int TGridDataModel::columnCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : m_columns; }

QString TGridDataModel::fieldName(int column) const
{
    return column >= 0 && column < m_fields.size() ? m_fields.at(column).name : QString();
}

FieldType TGridDataModel::fieldType(int column) const
{
    return column >= 0 && column < m_fields.size() ? m_fields.at(column).type : FieldType::ftUnknown;
}

Oid TGridDataModel::fieldTypeOid(int column) const
{
    return column >= 0 && column < m_fields.size() ? m_fields.at(column).typeOid : 0;
}

bool TGridDataModel::isTextField(int column) const
{
    const FieldType t = fieldType(column);
    return t == FieldType::ftString || t == FieldType::ftMemo || t == FieldType::ftUnknown;
}

bool TGridDataModel::emptyIsText(int column) const
{
    if (m_described && column >= 0 && column < m_target.columnEmptyIsText.size())
        return m_target.columnEmptyIsText.at(column);
    return isTextField(column);
}

bool TGridDataModel::isNumericField(int column) const
{
    const FieldType t = fieldType(column);
    return t == FieldType::ftSmallint || t == FieldType::ftInteger || t == FieldType::ftLargeint ||
           t == FieldType::ftFloat || t == FieldType::ftOid;
}

int TGridDataModel::fieldIndex(const QString &name) const
{
    for (int i = 0; i < m_fields.size(); ++i) {
        if (m_fields.at(i).name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

qint64 TGridDataModel::sourceOf(int row) const
{
    if (m_mapped)
        return row >= 0 && size_t(row) < m_map.size() ? m_map[size_t(row)] : std::numeric_limits<qint64>::min();
    return row;
}

// Returns the fetched row only when the cell still holds the server's unchanged bytes; for the
// edit buffer, an extra row or a row overwritten in m_written it returns -1.
qint64 TGridDataModel::serverRowOf(int row, int column) const
{
    if (row == m_editRow && m_state != State::Browse && column < m_buffer.size())
        return -1;
    const qint64 source = sourceOf(row);
    return source >= 0 && !m_written.contains(source) ? source : -1;
}

GridValue TGridDataModel::sourceValue(qint64 source, int column) const
{
    if (source < 0) {
        // Decodes an extra row: -1 gives m_extra[0] and -3 gives m_extra[2]; an index past the end
        // gives an empty value.
        const size_t k = size_t(-(source + 1));
        return k < m_extra.size() ? m_extra[k].value(column) : GridValue();
    }
    const auto written = m_written.constFind(source);
    if (written != m_written.constEnd())
        return written->value(column);
    if (!m_query || source >= m_query->fetchedCount() || m_query->isNull(source, column))
        return std::nullopt;
    return m_query->value(source, column);
}

GridValue TGridDataModel::value(int row, int column) const
{
    // The row being edited shows its buffer, so unposted changes are visible before they are
    // written.
    if (row == m_editRow && m_state != State::Browse && column < m_buffer.size())
        return m_buffer.at(column);
    const qint64 source = sourceOf(row);
    if (source == std::numeric_limits<qint64>::min())
        return std::nullopt;
    return sourceValue(source, column);
}

// Reads stored values and ignores the edit buffer; preparePost relies on this for the original key
// values of the edited row.
GridRow TGridDataModel::rowValues(int row) const
{
    GridRow values(m_columns);
    const qint64 source = sourceOf(row);
    for (int c = 0; c < m_columns; ++c)
        values[c] = sourceValue(source, c);
    return values;
}

// Hands out the raw server bytes when the cell is unchanged, so sorting needs no text conversion;
// otherwise it gives text, and false means NULL or no row.
bool TGridDataModel::cellForSort(int row, int column, std::string_view &bytes, QString &text) const
{
    const qint64 source = serverRowOf(row, column);
    if (source < 0 || !m_query) {
        const GridValue v = value(row, column);
        if (v)
            text = v->isNull() ? QString(QLatin1String("")) : *v;
        return v.has_value();
    }
    if (source >= m_query->fetchedCount() || m_query->rows().isNull(source, column))
        return false;
    bytes = m_query->rows().value(source, column);
    return true;
}

bool TGridDataModel::serverBytesAreUtf8() const
{
    return !m_query || !m_query->connection() || m_query->connection()->clientUtf8();
}

QString TGridDataModel::boolText(const QString &serverText)
{
    if (serverText == u"t")
        return QStringLiteral("True");
    if (serverText == u"f")
        return QStringLiteral("False");
    return serverText;
}

// Gives the full value, with the BLOB placeholder in place of binary content.
QString TGridDataModel::displayText(int row, int column) const
{
    const GridValue v = value(row, column);
    if (!v)
        return QString();
    if (fieldTypeOid(column) == kBoolOid)
        return boolText(*v);
    if (isBlobField(column))
        return QStringLiteral("(BLOB)");
    return *v;
}

QString TGridDataModel::shownText(int row, int column) const
{
    const qint64 source = serverRowOf(row, column);
    if (source >= 0) {
        if (!m_query || source >= m_query->fetchedCount() || m_query->isNull(source, column))
            return QString();
        if (isBlobField(column))
            return QStringLiteral("(BLOB)");
        bool cut = false;
        // Reads only kShownChars characters of a long server value and adds an ellipsis when it
        // was cut; a boolean gets no ellipsis.
        const QString text = m_query->valuePrefix(source, column, kShownChars, &cut);
        if (fieldTypeOid(column) == kBoolOid)
            return boolText(text);
        return cut ? text + QChar(0x2026) : text;
    }
    const QString text = displayText(row, column);
    return text.size() > kShownChars ? text.left(kShownChars) + QChar(0x2026) : text;
}

QString TGridDataModel::exportText(int row, int column) const
{
    const GridValue v = value(row, column);
    if (!v)
        return QString();
    if (fieldTypeOid(column) == kBoolOid)
        return boolText(*v);
    return *v;
}

QVariant TGridDataModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    const int row = index.row(), column = index.column();
    switch (role) {
    case Qt::DisplayRole:
        return shownText(row, column);
    case Qt::ToolTipRole:
        return m_cellHints ? QVariant(shownText(row, column)) : QVariant();
    case Qt::EditRole: {
        const GridValue v = value(row, column);
        if (!v)
            return QVariant();
        return fieldTypeOid(column) == kBoolOid ? boolText(*v) : *v;
    }
    case ServerTextRole: {
        const GridValue v = value(row, column);
        return v ? QVariant(*v) : QVariant();
    }
    case SortRole: {
        const GridValue v = value(row, column);
        if (!v)
            return QVariant();
        // Numeric columns sort as doubles when the text parses; otherwise they fall back to text
        // so the value still sorts.
        if (isNumericField(column)) {
            bool ok = false;
            const double d = v->toDouble(&ok);
            return ok ? QVariant(d) : QVariant(*v);
        }
        return *v;
    }
    case BlobFieldRole:
        return isBlobField(column);
    case ValueLengthRole: {
        const qint64 source = serverRowOf(row, column);
        // For unchanged cells this is the byte length on the server; otherwise it is the character
        // count of the held value.
        if (source >= 0)
            return qlonglong(m_query->rows().value(source, column).size());
        const GridValue v = value(row, column);
        return qlonglong(v ? v->size() : 0);
    }
    case Qt::TextAlignmentRole:
        return isNumericField(column) ? QVariant(int(Qt::AlignRight | Qt::AlignVCenter)) : QVariant();
    default:
        return {};
    }
}

QVariant TGridDataModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Horizontal)
        return fieldName(section);
    // Row headers count from 0.
    return QString::number(section);
}

Qt::ItemFlags TGridDataModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    // a BLOB cell always opens its button (the viewer also shows read-only fields)
    if (isBlobField(index.column()) || isColumnWritable(index.column()))
        f |= Qt::ItemIsEditable;
    return f;
}

QString TGridDataModel::knownReadOnlyReason() const { return m_described ? m_target.readOnlyReason : QString(); }

bool TGridDataModel::isColumnWritable(int column) const
{
    // Before the table has been described, every column is assumed writable; attnum 0 marks a
    // result column that is not a column of the base table.
    if (!m_described)
        return true;
    return m_target.readOnlyReason.isEmpty() && m_target.columnAttnum.value(column) != 0 &&
           !m_target.columnGenerated.value(column);
}

void TGridDataModel::lookUpKey()
{
    if (m_described || !isActive() || m_columns == 0)
        return;
    try {
        describeTarget();
    } catch (const PgError &e) {
        // asked again at the next edit; until then the reason tells what failed
        m_target.readOnlyReason = QStringLiteral("The result's key could not be read: ") + e.message;
    }
    emit stateChanged();
}

// BeginEditRole starts editing the row, and DropUnchangedEditRole leaves an edit in which no field
// has changed.
bool TGridDataModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (index.isValid() && role == BeginEditRole) {
        if (m_state != State::Browse && m_editRow == index.row())
            return true;
        try {
            edit(index.row());
            return true;
        } catch (const std::exception &e) {
            ShowErrorDialog(QString::fromUtf8(e.what()));
        }
        return false;
    }
    if (role == DropUnchangedEditRole) {
        if (m_state == State::Edit && !m_modified.contains(true))
            leaveEdit();
        return true;
    }
    if (!index.isValid() || role != Qt::EditRole)
        return false;
    GridValue v;
    if (!value.isNull())
        v = value.toString();
    // an emptied cell of a number, date, uuid, json or other non-text column is NULL, not ''
    if (v && v->isEmpty() && !emptyIsText(index.column()))
        v.reset();
    // Setting a cell to its current value returns true without starting an edit.
    if (v == this->value(index.row(), index.column()))
        return true;
    // setData is called from inside the view: a failure is shown here and reported as false
    try {
        setFieldValue(index.row(), index.column(), v);
        return true;
    } catch (const std::exception &e) {
        ShowErrorDialog(QString::fromUtf8(e.what()));
    }
    return false;
}

PgConnection *TGridDataModel::connection() const { return m_query ? m_query->connection() : nullptr; }

// --- the base table and its key --------------------------------------------------------------

const GridUpdateTarget &TGridDataModel::updateTarget()
{
    if (!m_described)
        describeTarget();
    return m_target;
}

// May query the server, because updateTarget describes the table on first use.
bool TGridDataModel::isReadOnly() { return !updateTarget().readOnlyReason.isEmpty(); }

QString TGridDataModel::readOnlyReason() { return updateTarget().readOnlyReason; }

void TGridDataModel::ensureUpdatable()
{
    if (!isActive())
        throw EGridError(QStringLiteral("The grid holds no open result"));
    if (isReadOnly())
        throw EGridError(m_target.readOnlyReason);
}

void TGridDataModel::describeTarget()
{
    // worked out into a local value: a failure half-way (a server error) leaves nothing
    // cached, so the next attempt asks again
    GridUpdateTarget target;
    target.columnAttnum = QVector<int>(m_columns, 0);
    target.columnName = QVector<QString>(m_columns);
    target.columnHasDefault = QVector<bool>(m_columns, false);
    target.columnGenerated = QVector<bool>(m_columns, false);
    target.columnIdentityAlways = QVector<bool>(m_columns, false);
    if (!isActive()) {
        target.readOnlyReason = QStringLiteral("The grid holds no open result");
        m_target = target;
        return;
    }
    PgConnection *conn = connection();
    // Macros are expanded first, so the described statement is the one the server actually ran.
    const QString sql = m_query->macros().isEmpty() ? m_query->sql() : m_query->macros().expand(m_query->sql());
    const ResultOrigin origin = DescribeResultOrigin(*conn, sql, m_query->paramCheck());
    if (!origin.error.isEmpty()) {
        target.readOnlyReason =
            QStringLiteral("The result is read-only: its base table cannot be found (%1)").arg(origin.error);
        m_target = target;   // not cached: the statement may describe later (after a rollback)
        return;
    }
    // The first result column that comes from a table picks the base table; columns from any other
    // table keep attnum 0 and stay read-only.
    Oid table = 0;
    for (int c = 0; c < m_columns && c < origin.tables.size(); ++c) {
        if (origin.tables.at(c) != 0) {
            table = origin.tables.at(c);
            break;
        }
    }
    if (table == 0) {
        target.readOnlyReason = QStringLiteral("The result is read-only: none of its columns is a table column");
        m_target = target;
        m_described = true;
        return;
    }
    const TableKeyInfo info = ReadTableKeyInfo(*conn, table);
    QVector<Oid> types;
    for (const PgField &f : m_fields)
        types.append(f.typeOid);
    const QSet<Oid> textTypes = ReadTextTypes(*conn, types);
    // Whether an emptied cell means '' or NULL is decided per column by the server's text types.
    target.columnEmptyIsText = QVector<bool>(m_columns, false);
    for (int c = 0; c < m_columns; ++c)
        target.columnEmptyIsText[c] = textTypes.contains(fieldTypeOid(c));
    target.schema = info.schema;
    target.table = info.table;
    for (int c = 0; c < m_columns && c < origin.tables.size(); ++c) {
        if (origin.tables.at(c) == table) {
            const int attnum = origin.columns.at(c);
            // When the same table column appears twice in the result, only its first occurrence
            // becomes writable.
            if (info.columnNames.contains(attnum) && !target.columnAttnum.contains(attnum)) {
                target.columnAttnum[c] = attnum;
                target.columnName[c] = info.columnNames.value(attnum);
                target.columnHasDefault[c] = info.withDefault.contains(attnum);
                target.columnGenerated[c] = info.generated.contains(attnum);
                target.columnIdentityAlways[c] = info.identityAlways.contains(attnum);
            }
        }
    }
    // The first key whose every column is in the result wins: for key attnums (1, 3) found at
    // result columns 0 and 2, keyColumns becomes [0, 2].
    for (const QVector<int> &key : info.keys) {
        QVector<int> columns;
        for (int attnum : key) {
            const int c = int(target.columnAttnum.indexOf(attnum));
            if (c < 0 || attnum <= 0)
                break;
            columns.append(c);
        }
        if (columns.size() == key.size()) {
            target.keyColumns = columns;
            break;
        }
    }
    if (target.keyColumns.isEmpty()) {
        target.readOnlyReason =
            QStringLiteral("The result is read-only: table %1 has no primary key or unique key on NOT NULL columns "
                           "among the result's columns")
                .arg(qualified(info.schema, info.table));
    }
    m_target = target;
    m_described = true;
}

// --- editing ---------------------------------------------------------------------------------

void TGridDataModel::edit(int row)
{
    if (m_state != State::Browse) {
        if (row == m_editRow)
            return;
        post();
    }
    // Fails here, before any state changes, when the result is read-only; it also makes sure
    // m_target is described before setFieldValue reads it.
    ensureUpdatable();
    if (row < 0 || row >= rowCount())
        throw EGridError(QStringLiteral("No record to edit"));
    // rowsChanging is emitted before each change to the rows or the buffer, so listeners see the
    // state from before the change.
    emit rowsChanging();
    m_buffer = rowValues(row);
    m_modified = QVector<bool>(m_columns, false);
    m_editRow = row;
    m_state = State::Edit;
    emit stateChanged();
}

void TGridDataModel::setFieldValue(int row, int column, const GridValue &value)
{
    // Editing another row first posts the row already being edited, through edit.
    if (m_state == State::Browse || row != m_editRow)
        edit(row);
    if (m_target.columnAttnum.value(column) == 0)
        throw EGridError(QStringLiteral("Field '%1' cannot be modified: it is not a column of table %2")
                             .arg(fieldName(column), qualified(m_target.schema, m_target.table)));
    if (m_target.columnGenerated.value(column))
        throw EGridError(QStringLiteral("Field '%1' cannot be modified: it is a generated column, the server computes it")
                             .arg(fieldName(column)));
    emit rowsChanging();
    m_buffer[column] = value;
    m_modified[column] = true;
    emit dataChanged(index(row, column), index(row, column));
}

void TGridDataModel::ensureMap()
{
    if (m_mapped)
        return;
    // Fetches every row first, because the map must cover the whole result before rows are added
    // or removed; after this, arriving rows are no longer shown.
    fetchAllRows();
    emit rowsChanging();
    const qint64 n = m_query->fetchedCount();
    m_map.resize(size_t(n));
    for (qint64 i = 0; i < n; ++i)
        m_map[size_t(i)] = i;
    m_shown = n;
    m_mapped = true;
}

int TGridDataModel::append()
{
    if (m_state != State::Browse)
        post();
    ensureUpdatable();
    ensureMap();
    const int row = int(m_map.size());
    beginInsertRows(QModelIndex(), row, row);
    m_extra.push_back(GridRow(m_columns));
    // The new row's map entry is -(its position in m_extra + 1): the first extra row gets -1.
    m_map.push_back(-qint64(m_extra.size()));
    endInsertRows();
    m_buffer = GridRow(m_columns);
    m_modified = QVector<bool>(m_columns, false);
    m_editRow = row;
    m_state = State::Insert;
    emit stateChanged();
    return row;
}

GridPendingWrite TGridDataModel::prepareWrite(bool insert, const GridRow &original, const GridRow &changed,
                                              const QVector<bool> &modified, bool overridingSystemValue)
{
    GridWrite w;
    w.overridingSystemValue = overridingSystemValue;
    w.schema = m_target.schema;
    w.table = m_target.table;
    // Only base-table columns enter the statement; key values come from the original row, so an
    // update still finds a record whose key was edited.
    for (int c = 0; c < m_columns; ++c) {
        if (m_target.columnAttnum.at(c) == 0)
            continue;
        w.resultColumns.append(c);
        w.columnNames.append(m_target.columnName.at(c));
        w.binary.append(fieldTypeOid(c) == kByteaOid);
        w.values.append(changed.value(c));
        w.modified.append(modified.value(c));
        w.keyValues.append(m_target.keyColumns.contains(c) ? original.value(c) : GridValue());
        w.isKey.append(m_target.keyColumns.contains(c));
    }
    GridPendingWrite write;
    write.statement = insert ? BuildInsert(w) : BuildUpdate(w);
    write.resultColumns = w.resultColumns;
    write.changed = changed;
    return write;
}

GridRow TGridDataModel::mergeReturned(const GridPendingWrite &write, const GridRow &returned)
{
    GridRow row = write.changed;
    // The returned values follow resultColumns in order: with resultColumns [0, 2] and returned
    // [a, b], row[0] becomes a and row[2] becomes b; other columns keep their changed values.
    for (int i = 0; i < write.resultColumns.size(); ++i)
        row[write.resultColumns.at(i)] = returned.value(i);
    return row;
}

std::optional<GridPendingWrite> TGridDataModel::preparePost()
{
    if (m_state == State::Browse)
        return std::nullopt;
    if (m_state == State::Edit && !m_modified.contains(true)) {
        leaveEdit();
        return std::nullopt;
    }
    const bool insert = m_state == State::Insert;
    // An insert has no original row, so it passes an empty one.
    GridPendingWrite write = prepareWrite(insert, insert ? GridRow(m_columns) : rowValues(m_editRow), m_buffer, m_modified);
    write.row = m_editRow;
    return write;
}

void TGridDataModel::finishPost(const GridPendingWrite &write, const GridRow &returned)
{
    const int row = write.row;
    if (m_state == State::Browse || row != m_editRow)
        return;   // the edit went another way meanwhile (the grid was reloaded)
    const qint64 source = sourceOf(row);
    const GridRow written = mergeReturned(write, returned);
    emit rowsChanging();
    // A fetched row is overlaid in m_written; an extra row is replaced in place.
    if (source >= 0)
        m_written.insert(source, written);
    else
        m_extra[size_t(-(source + 1))] = written;
    leaveEdit();
    emit dataChanged(index(row, 0), index(row, qMax(0, m_columns - 1)));
}

void TGridDataModel::post()
{
    PgConnection *conn = connection();
    if (!conn)   // its connection has gone (the program is ending)
        throw PgError(QStringLiteral("The database connection is gone: the edited record was not written."));
    const std::optional<GridPendingWrite> write = preparePost();
    // If the statement throws, finishPost is skipped and the row stays in edit with its buffer
    // kept.
    if (write)
        finishPost(*write, ExecuteStatement(*conn, write->statement));
}

void TGridDataModel::leaveEdit()
{
    emit rowsChanging();
    m_state = State::Browse;
    m_editRow = -1;
    m_buffer.clear();
    m_modified.clear();
    emit stateChanged();
}

void TGridDataModel::cancel()
{
    if (m_state == State::Browse)
        return;
    const int row = m_editRow;
    const bool inserting = m_state == State::Insert;
    leaveEdit();
    if (inserting) {
        const qint64 source = m_map[size_t(row)];
        beginRemoveRows(QModelIndex(), row, row);
        m_map.erase(m_map.begin() + row);
        // m_extra is shortened only when the cancelled row is its last entry; otherwise that entry
        // stays but no map entry points to it.
        if (size_t(-(source + 1)) + 1 == m_extra.size())
            m_extra.pop_back();
        endRemoveRows();
    } else if (row >= 0 && row < rowCount()) {
        emit dataChanged(index(row, 0), index(row, qMax(0, m_columns - 1)));
    }
}

std::optional<GridPendingWrite> TGridDataModel::prepareDelete(int row)
{
    // Deleting the row being inserted only cancels it, since the server has never seen it.
    if (m_state == State::Insert && row == m_editRow) {
        cancel();
        return std::nullopt;
    }
    if (m_state != State::Browse)
        throw EGridError(QStringLiteral("Post or cancel the edited record first"));
    ensureUpdatable();
    if (row < 0 || row >= rowCount())
        throw EGridError(QStringLiteral("No record to delete"));
    const GridRow values = rowValues(row);
    QStringList keyNames;
    GridRow keyValues;
    QVector<bool> binary;
    // The DELETE names the record only by its key columns, taken from the stored row values.
    for (int c : m_target.keyColumns) {
        keyNames << m_target.columnName.at(c);
        keyValues << values.at(c);
        binary << (fieldTypeOid(c) == kByteaOid);
    }
    GridPendingWrite write;
    write.statement = BuildDelete(m_target.schema, m_target.table, keyNames, keyValues, binary);
    write.row = row;
    return write;
}

void TGridDataModel::finishDelete(const GridPendingWrite &write)
{
    const int row = write.row;
    // The row is removed from the map only; the query's fetched rows stay as they are.
    ensureMap();
    if (row < 0 || row >= int(m_map.size()))
        return;
    beginRemoveRows(QModelIndex(), row, row);
    m_map.erase(m_map.begin() + row);
    endRemoveRows();
}

void TGridDataModel::deleteRow(int row)
{
    // Any other pending edit is posted first, because prepareDelete refuses to run while an edit
    // is open.
    if (m_state != State::Browse && !(m_state == State::Insert && row == m_editRow))
        post();
    const std::optional<GridPendingWrite> write = prepareDelete(row);
    if (!write)
        return;
    ExecuteStatement(*connection(), write->statement);
    finishDelete(*write);
}

GridPendingWrite TGridDataModel::prepareInsertRecord(const QVector<int> &columns, const GridRow &values)
{
    if (m_state != State::Browse)
        throw EGridError(QStringLiteral("Post or cancel the edited record first"));
    ensureUpdatable();
    GridRow changed(m_columns);
    QVector<bool> modified(m_columns, false);
    bool overriding = false;
    for (int i = 0; i < columns.size(); ++i) {
        const int c = columns.at(i);
        // a generated column is computed by the server from the others
        if (c < 0 || c >= m_columns || m_target.columnAttnum.at(c) == 0 || m_target.columnGenerated.at(c))
            continue;
        // values is matched to columns by position, so values[i] belongs to result column
        // columns[i].
        changed[c] = values.value(i);
        modified[c] = true;
        // the pasted values of an identity ALWAYS column are the user's copied ones
        overriding = overriding || m_target.columnIdentityAlways.value(c);
    }
    return prepareWrite(true, GridRow(m_columns), changed, modified, overriding);
}

int TGridDataModel::finishInsertRecord(const GridPendingWrite &write, const GridRow &returned)
{
    const GridRow written = mergeReturned(write, returned);
    ensureMap();
    const int row = int(m_map.size());
    // The inserted record is appended as a new last row, whatever sort order the view shows.
    beginInsertRows(QModelIndex(), row, row);
    m_extra.push_back(written);
    m_map.push_back(-qint64(m_extra.size()));
    endInsertRows();
    return row;
}

int TGridDataModel::insertRecord(const QVector<int> &columns, const GridRow &values)
{
    if (m_state != State::Browse)
        post();
    const GridPendingWrite write = prepareInsertRecord(columns, values);
    return finishInsertRecord(write, ExecuteStatement(*connection(), write.statement));
}

void TGridDataModel::dropRowsFrom(int row)
{
    // Works only once rows are mapped; it removes every row from the given one to the end.
    if (!m_mapped || row >= int(m_map.size()))
        return;
    beginRemoveRows(QModelIndex(), row, int(m_map.size()) - 1);
    m_map.resize(size_t(row));
    endRemoveRows();
}

} // namespace qv
