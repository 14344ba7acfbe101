#pragma once
#include "platform/db/pgquery.h"

#include <QAbstractTableModel>
#include <QPointer>
#include <QString>
#include <QVector>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace qv {

class PgConnection;

// A failure of a grid operation that the user can meet (read-only result, missing record).
class EGridError : public std::runtime_error {
public:
    explicit EGridError(const QString &message) : std::runtime_error(message.toStdString()) {}
};

// One value as the server writes it in text form; nullopt is NULL.
using GridValue = std::optional<QString>;
using GridRow = QVector<GridValue>;

// One write statement of the grid with its positional parameters ($1, $2, ...), ready to be
// run at once or through the asynchronous runner.
struct GridStatement {
    enum class Kind { Insert, Update, Delete };
    Kind kind = Kind::Update;
    QString sql;
    GridRow params;
    QVector<bool> binary;   // bytea parameters (their text is the bytea text form)
    QString target;         // the qualified table, for messages
};

// A write the model prepared: the statement, and what the record shows once it succeeded.
struct GridPendingWrite {
    GridStatement statement;
    QVector<int> resultColumns;   // per returned field: its result column
    GridRow changed;              // the record as written
    int row = -1;                 // the record written or deleted (-1: a record insertRecord adds)
};

// Where the rows of a result can be written back: the one base table the result's columns
// come from and the key that finds a row of it.
struct GridUpdateTarget {
    QString schema, table;             // the base table (empty: read-only)
    QVector<int> columnAttnum;         // per result column: attnum in the table, 0 = not of it
    QVector<QString> columnName;       // per result column: the table's column name
    QVector<int> keyColumns;           // result columns forming the key
    QVector<bool> columnHasDefault;    // per result column: INSERT gives it a value of its own
    QVector<bool> columnGenerated;     // per result column: the server computes it, no statement writes it
    QVector<bool> columnIdentityAlways;   // per result column: an identity column GENERATED ALWAYS
    QVector<bool> columnEmptyIsText;   // per result column: '' is a value of its type (else empty is NULL)
    QString readOnlyReason;            // why the result cannot be written (empty: it can)
};

// The grid's model over a query of the database layer.
//
// Lazy fetch: the query streams its rows in single-row mode (no cursor, no transaction of
// its own, the statement ends by itself; another statement on the connection first reads
// the rest). In grid mode the model shows a window of records that grows by `windowSize`
// as the view scrolls (canFetchMore/fetchMore); only the records asked for are waited for.
// Out of grid mode every record is read when the model is loaded.
//
// Editing follows dataset rules: one record at a time is in Edit or Insert state with a
// buffer of changed values; post() writes it through a parameterised statement on the
// row's key (the table's primary key, else a unique index over NOT NULL columns), cancel()
// drops it. A failed post throws the server's error and keeps the buffer. A result whose
// columns do not carry such a key of one base table is read-only and says why.
class TGridDataModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum class State { Browse, Edit, Insert };
    // Role giving a value for sorting (numbers as numbers, NULL first).
    static constexpr int SortRole = Qt::UserRole + 1;
    // Role giving the server text (a null QVariant for NULL).
    static constexpr int ServerTextRole = Qt::UserRole + 2;
    // setData with this role (any value) puts the record in Edit state: a cell editor whose
    // text the user began to change says so, and Post and Cancel become available.
    static constexpr int BeginEditRole = Qt::UserRole + 3;
    // setData with this role leaves Edit state again when no field of the record was changed
    // (a cell edit dropped with Escape).
    static constexpr int DropUnchangedEditRole = Qt::UserRole + 4;
    // Role telling whether the cell is a BLOB field (edited only through the BLOB viewer).
    static constexpr int BlobFieldRole = Qt::UserRole + 5;
    // Role giving the value's length in the server's bytes (0 for NULL), without decoding it.
    static constexpr int ValueLengthRole = Qt::UserRole + 6;

    explicit TGridDataModel(QObject *parent = nullptr);

    void setQuery(PgQuery *query);
    PgQuery *query() const { return m_query; }
    void setGridMode(bool on) { m_gridMode = on; }
    void setWindowSize(int rows) { m_windowSize = rows > 0 ? rows : 1; }
    int windowSize() const { return m_windowSize; }
    // Cell hints: the cell's whole text as its tool tip.
    void setCellHints(bool on) { m_cellHints = on; }

    // Takes the query's current result (after it was opened or closed).
    void reload();
    bool isActive() const;
    // Reads every record of the result and shows it.
    void fetchAllRows();
    bool allRowsShown() const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    bool canFetchMore(const QModelIndex &parent) const override;
    void fetchMore(const QModelIndex &parent) override;

    // Fields.
    QString fieldName(int column) const;
    FieldType fieldType(int column) const;
    Oid fieldTypeOid(int column) const;
    bool isBlobField(int column) const { return fieldType(column) == FieldType::ftBlob; }
    bool isMemoField(int column) const { return fieldType(column) == FieldType::ftMemo; }
    bool isTextField(int column) const;
    // Whether an emptied cell stores '' (a text type) rather than NULL; known once the key was read.
    bool emptyIsText(int column) const;
    bool isNumericField(int column) const;
    int fieldIndex(const QString &name) const;   // case-insensitive, -1 when absent

    // Values of shown rows (the edit buffer included).
    GridValue value(int row, int column) const;
    // The display text: NULL empty, booleans "True"/"False", bytea "(BLOB)".
    QString displayText(int row, int column) const;
    // For sort keys: false for NULL; else the server's bytes where the row is the query's own
    // and unchanged, or (changed here) the value as `text`.
    bool cellForSort(int row, int column, std::string_view &bytes, QString &text) const;
    // Whether the server's bytes are UTF-8 (the connection's client encoding).
    bool serverBytesAreUtf8() const;
    // What the grid paints and measures: the display text, a long one cut after kShownChars
    // characters with an ellipsis (the full value is for editors, the BLOB viewer, copy and
    // export). Only that prefix of the value is decoded.
    static constexpr int kShownChars = 4000;
    QString shownText(int row, int column) const;
    // The text that copies and exports write (as displayText, bytea as its hex text).
    QString exportText(int row, int column) const;
    static QString boolText(const QString &serverText);

    // Dataset operations. Each throws EGridError or PgError; a failure changes no row.
    State state() const { return m_state; }
    int editRow() const { return m_editRow; }
    // A field of the edited or new record was changed.
    bool isModified() const { return m_modified.contains(true); }
    bool isReadOnly();                       // works out the key first
    QString readOnlyReason();
    // Works out the key now; a server failure becomes the (not remembered) read-only reason.
    void lookUpKey();
    // The reason the result is read-only, once the key was worked out for good ("" before,
    // and for a result that can be written).
    QString knownReadOnlyReason() const;
    // The column can take a typed value: the result is not known to be read-only and the
    // column is not known to lie outside its table.
    bool isColumnWritable(int column) const;
    void ensureUpdatable();                  // throws EGridError with the reason
    void edit(int row);
    void setFieldValue(int row, int column, const GridValue &value);
    void post();
    void cancel();
    int append();                            // a new record in Insert state; returns its row
    void deleteRow(int row);
    // Inserts a whole record at once (clipboard and import); returns its row.
    int insertRecord(const QVector<int> &columns, const GridRow &values);

    // The same writes in two halves, for a runner that does not wait: prepare*() gives the
    // statement to run (nullopt: nothing to run, e.g. an edit that changed no field, which is
    // left), or throws; finish*() takes the returned row once the statement succeeded. While
    // the statement runs the record stays as it is, its edit included: a failure or a cancel
    // loses nothing.
    std::optional<GridPendingWrite> preparePost();
    void finishPost(const GridPendingWrite &write, const GridRow &returned);
    std::optional<GridPendingWrite> prepareDelete(int row);
    void finishDelete(const GridPendingWrite &write);
    GridPendingWrite prepareInsertRecord(const QVector<int> &columns, const GridRow &values);
    int finishInsertRecord(const GridPendingWrite &write, const GridRow &returned);
    const GridUpdateTarget &updateTarget();
    // Forgets the shown rows from `row` on that inserts added (after a rolled-back import).
    void dropRowsFrom(int row);

    // The connection the query runs on.
    PgConnection *connection() const;

signals:
    void stateChanged();
    // The rows or a record's values are about to change, or the query's rows to be dropped
    // (besides the model's own reset, insert and remove signals): a reader of the rows on
    // another thread stops first.
    void rowsChanging();

private:
    struct Written {
        GridRow row;
    };
    qint64 sourceOf(int row) const;
    GridValue sourceValue(qint64 source, int column) const;
    // The query row whose bytes the cell still shows as the server sent them: -1 for a cell
    // being edited, a record written here or an added one.
    qint64 serverRowOf(int row, int column) const;
    GridRow rowValues(int row) const;
    void ensureMap();
    void describeTarget();
    GridPendingWrite prepareWrite(bool insert, const GridRow &original, const GridRow &changed,
                                  const QVector<bool> &modified, bool overridingSystemValue = false);
    static GridRow mergeReturned(const GridPendingWrite &write, const GridRow &returned);
    void leaveEdit();
    void showArrived();

    QPointer<PgQuery> m_query;
    bool m_gridMode = true;
    int m_windowSize = 50;
    bool m_cellHints = false;
    int m_columns = 0;
    qint64 m_shown = 0;
    qint64 m_wanted = 0;   // rows asked for in grid mode; shown as they arrive
    QVector<PgField> m_fields;

    // Rows after inserts and deletes: shown row -> source index (>= 0: query row,
    // < 0: -(k+1) into m_extra). Empty while the rows are the query's own, in order.
    bool m_mapped = false;
    std::vector<qint64> m_map;
    std::vector<GridRow> m_extra;
    QHash<qint64, GridRow> m_written;   // query rows changed by posts

    State m_state = State::Browse;
    int m_editRow = -1;
    GridRow m_buffer;
    QVector<bool> m_modified;

    bool m_described = false;
    GridUpdateTarget m_target;
};

} // namespace qv
