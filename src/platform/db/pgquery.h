#pragma once
#include "pgconnection.h"
#include "pgerror.h"
#include "pgmacros.h"
#include "pgrowstore.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVector>
#include <optional>

typedef unsigned int Oid;

namespace qv {

class PgConnection;

// Data types of result fields and parameters.
enum class FieldType {
    ftUnknown,
    ftString,     // char, varchar, name, ...
    ftSmallint,   // int2
    ftInteger,    // int4
    ftLargeint,   // int8, and oid with OIDAsInt
    ftFloat,      // float4, float8, numeric, money
    ftBoolean,
    ftDate,
    ftTime,       // time, timetz, interval
    ftTimeStamp,  // timestamp, timestamptz
    ftMemo,       // text, json, jsonb, xml
    ftBlob,       // bytea
    ftCursor,     // refcursor
    ftOid         // oid without OIDAsInt (a large-object reference)
};

struct PgField {
    QString name;
    Oid typeOid = 0;
    int typeModifier = -1;
    FieldType type = FieldType::ftUnknown;
};

// One statement and its rows.
//
// Parameters: with ParamCheck on (the default) `:name` becomes `$n` and the values go
// untyped, as text, through the extended protocol (one statement per call). A parameter that
// is not bound, or is bound to an empty value, is NULL (setParamExact sends ''). Binding a name the statement does not
// hold throws PgError ("Parameter 'x' not found").
//
// Typed text (setTypedText(true)) is the user's own: with no parameters it is sent as typed
// through the simple protocol and may hold several statements; the rows of the last result
// that has rows are kept.
//
// Macros (`&name`) are replaced by their values before the statement is sent.
//
// Streaming: the statement runs in single-row mode. open() returns as soon as the first
// `firstBatch` rows (or the whole result, when smaller) have arrived; the rest is read in
// the background from the event loop (signal rowsArrived), and at once when the caller walks
// past the rows that are there, asks for recordCount(), or runs another statement on the
// same connection. So the window never waits for a large result, other statements are never
// blocked, and the statement finishes on its own: no transaction is left open by it.
// Closing a query before its end returns at once: the connection reads and drops the rest from
// the event loop and is busy until the statement has ended (see PgConnection::busyMessage).
// The statement is cancelled when no transaction block was open; inside one it is left to end
// (a cancel would fail the user's transaction).
class PgQuery : public QObject {
    Q_OBJECT
public:
    explicit PgQuery(PgConnection *connection = nullptr, QObject *parent = nullptr);
    ~PgQuery() override;

    void setConnection(PgConnection *connection);
    PgConnection *connection() const { return m_connection; }

    // Setting the text closes the query, scans its parameters and macros, and unbinds all.
    void setSQL(const QString &sql);
    QString sql() const { return m_sql; }

    void setParamCheck(bool on);   // `:name` are parameters (default true)
    bool paramCheck() const { return m_paramCheck; }
    void setTypedText(bool on);    // the user's own text (see above); default false
    void setOIDAsInt(bool on) { m_oidAsInt = on; }
    bool oidAsInt() const { return m_oidAsInt; }
    void setSensitive(bool on) { m_sensitive = on; }   // the monitor shows the statement masked
    void setFirstBatch(int rows) { m_firstBatch = rows > 0 ? rows : 1; }

    QStringList paramNames() const { return m_paramNames; }
    // Binds a value as text; an empty value is NULL.
    void setParam(const QString &name, const QString &value);
    // Binds exactly: std::nullopt is NULL, an empty text is the empty string.
    void setParamExact(const QString &name, const std::optional<QString> &value);
    void clearParam(const QString &name);                        // NULL
    // Values of `$1`, `$2`, ... for a statement written with positional parameters (with
    // ParamCheck off); a null QString is NULL.
    void setPositionalParams(const QStringList &values) { m_positional = values; }

    PgMacros &macros() { return m_macros; }
    const PgMacros &macros() const { return m_macros; }

    // Runs the statement and keeps its rows; throws PgError (the query stays closed).
    void open();
    // Runs a statement for its effect (rows are read and dropped); throws PgError.
    void execute();
    // Sends the statement and returns at once (PgAsyncRun uses it): the rows arrive from the
    // event loop, and `started` is emitted when the first batch is there or the statement has
    // ended; then the query is open (keepRows) or fetchError() holds the failure. Throws
    // PgError when the statement cannot be sent.
    void start(bool keepRows);
    bool starting() const { return m_starting; }
    void close();
    bool isOpen() const { return m_open; }
    bool active() const { return m_open; }

    // Navigation over the current row; on a closed query eof() and bof() are true.
    bool eof();
    bool bof() const { return m_bof; }
    void first();
    void next();
    void last();

    // All rows (reads the result to its end). 0 on a closed query.
    qint64 recordCount();
    qint64 fetchedCount() const { return m_rows.rowCount(); }
    bool fetchFinished() const { return !m_streamActive; }
    // Reads every remaining row now; throws PgError when the server failed part-way.
    void fetchAll();
    // Reads up to `maxRows` more rows, waiting for them; false when the result has ended.
    bool fetchMore(int maxRows);
    // Reads the rows that have arrived, without waiting (rowsArrived tells of them).
    void readAvailable() { pumpAvailable(); }

    int fieldCount() const { return m_fields.size(); }
    const PgField &field(int i) const;            // throws IndexError
    QString fieldName(int i) const { return field(i).name; }
    FieldType fieldType(int i) const { return field(i).type; }
    int fieldIndex(const QString &name) const;    // case-insensitive; -1 when absent
    QStringList fieldNames() const;

    // Fields of the current row; throw IndexError on a closed or empty query or a bad index.
    QString fieldText(int i) const;
    QString fieldByName(const QString &name) const;
    bool isNull(int i) const;

    // Random access to the rows read so far (grids, exports).
    QString value(qint64 row, int field) const;
    QByteArray rawValue(qint64 row, int field) const;
    // The first `maxChars` characters of a value, decoding no more of it than needed (a long
    // value shown in a grid); `cut` tells whether characters were left out.
    QString valuePrefix(qint64 row, int field, int maxChars, bool *cut = nullptr) const;
    bool isNull(qint64 row, int field) const;
    const PgRowStore &rows() const { return m_rows; }

    qint64 rowsAffected() const { return m_rowsAffected; }
    // The failure of a background read, if one happened (rows before it stay).
    std::optional<PgError> fetchError() const { return m_fetchError; }

    // Maps a server type to a field type.
    static FieldType fieldTypeOf(Oid type, bool oidAsInt);

signals:
    void started();
    void rowsArrived(qint64 fetchedCount);
    void fetchFinishedSignal();
    void fetchFailed(const QString &message);
    // The rows read so far are about to be dropped (the query closes or runs anew): whoever
    // still reads them on another thread stops first.
    void rowsDropping();

private:
    friend class PgConnection;
    void run(bool keepRows);
    void refuseWhenBusy() const;
    void send(bool keepRows);
    // Reads results; stops after `maxRows` new rows when `maxRows` > 0. Blocking.
    void pump(qint64 maxRows);
    // Reads what has arrived without waiting; for the event loop.
    void pumpAvailable();
    bool handleResult(PGresult *result);
    void finishStream();
    void abandonStream();
    void streamDropped();    // the stream stops here, its rest not read (the connection's now)
    void drainQuietly();     // reads the rest now; a failure is kept as fetchError()
    void connectionGone();   // the connection closed under a streaming result
    void ensureRow(qint64 row);
    QString decode(std::string_view bytes) const;
    void throwIfFetchError();
    void checkStarted();

    QPointer<PgConnection> m_connection;
    QString m_sql;
    QStringList m_paramNames;
    QVector<std::optional<QString>> m_paramValues;
    QStringList m_positional;
    PgMacros m_macros;
    bool m_paramCheck = true;
    bool m_typedText = false;
    bool m_oidAsInt = false;
    bool m_sensitive = false;
    int m_firstBatch = 100;

    bool m_open = false;
    bool m_bof = true;
    bool m_eof = true;
    qint64 m_row = 0;
    QVector<PgField> m_fields;
    PgRowStore m_rows;
    qint64 m_rowsAffected = -1;

    // streaming state
    bool m_streamActive = false;
    bool m_keepRows = true;
    bool m_multiStatement = false;
    bool m_resultEnded = true;    // the current result's rows are complete
    bool m_userTransaction = false;
    bool m_starting = false;      // start() waits for the first batch
    bool m_callerWaits = false;   // a failure now goes to a caller who shows it
    bool m_utf8 = true;
    std::optional<PgError> m_pendingError;
    std::optional<PgError> m_fetchError;
};

} // namespace qv
