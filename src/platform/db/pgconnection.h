#pragma once
#include "pgerror.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <QStringList>
#include <vector>

typedef struct pg_conn PGconn;
typedef struct pg_result PGresult;
typedef struct pg_cancel PGcancel;
class QSocketNotifier;

namespace qv {

// Whether the caller runs on the application's thread (the windows' and their event loop's).
bool onApplicationThread();
// Runs `f` on the application's thread later, unless the program is ending by then. Any thread.
void postToApplicationThread(std::function<void()> f);

// What became of a cancel request: delivered to the server, or not and why.
using PgCancelReport = std::function<void(bool delivered, const QString &failure)>;
// Sends the cancel request `cancel` (taken over: freed once sent) from a short-lived thread of
// its own and returns at once, so that a server or a network gone quiet never holds the caller.
// `report`, when given, runs later on `context`'s thread, unless `context` is gone by then.
// Nothing waits for the thread, neither a closing window nor the program's end.
void sendCancelRequest(PGcancel *cancel, QObject *context = nullptr, PgCancelReport report = {});
// The same for a caller without an event loop (a tool's thread): `sent` runs on the sender's
// own thread once the request was delivered or could not be. It must not wait for anything.
void sendCancelRequestThen(PGcancel *cancel, PgCancelReport sent);
// Reads and drops every result still coming on `handle` (the rows of a COPY too), blocking until
// the statement has ended or the connection failed; true when one of them was the server's
// "canceling statement" failure (SQLSTATE 57014).
bool dropPendingResults(PGconn *handle);
// Ends `handle`'s socket at once from any thread, the handle staying valid: a read or write
// waiting on it returns, and closing the handle later resets the connection rather than ending
// it in turn, so that the server's session ends even while it still writes rows nobody reads
// (shut down alone, the server could wait on them until the kernel gives the socket up).
void dropSocket(PGconn *handle);

class PgQuery;
class PgStreamDrain;

// What PgConnection::open() hands to libpq (PQconnectdbParams with expand_dbname=0: no
// value is ever read as a connection string). Empty texts are not passed.
struct PgConnectParams {
    QString host;            // the server's name (also with the SSH tunnel)
    QString hostaddr;        // numeric address to connect to instead of resolving `host`
                             // (the tunnel: "127.0.0.1" with `port` = the tunnel's local port)
    int port = 5432;
    QString dbname;
    QString user;
    QString password;        // never logged, never shown, never kept after open()
    QString clientEncoding;  // e.g. "UTF8"; empty = UTF8
    QString schema;          // made the search path after connecting (empty = server default)
    QString sslmode;         // disable, allow, prefer, require, verify-ca, verify-full
    QString sslcert, sslkey, sslrootcert;
    QString sslpassword;     // pass phrase of sslkey; never logged
    QString sslCipherList;   // kept for the caller; libpq has no client cipher-list setting,
                             // so it is not passed (OpenSSL's defaults apply)
    int connectTimeout = 0;  // seconds, 0 = libpq default
    QString applicationName = QStringLiteral("Quenvale for PostgreSQL");

    // The settings of a libpq connection string ("host=... dbname=..."), for the developer tools
    // and benchmarks that are given one; throws PgError on a malformed string.
    static PgConnectParams fromConnectionString(const QByteArray &conninfo);
};

enum class PgTransactionStatus { Idle, Active, InTransaction, InError, Unknown };

// One libpq connection. Every statement runs synchronously on the thread that owns the
// object (the main thread). Notices and a lost connection are noticed while the connection
// is idle too (a socket notifier on the event loop). A result being streamed by a PgQuery
// is read to its end before any other statement runs on the connection; the rest of one
// closed before its end is read and dropped from the event loop, the connection busy meanwhile.
class PgConnection : public QObject {
    Q_OBJECT
public:
    explicit PgConnection(QObject *parent = nullptr);
    ~PgConnection() override;

    // Opens the connection (closing an open one first); throws PgError on failure.
    // `stillWanted`, when given, is asked every 100 ms while the server is being reached: once it
    // says no, the attempt is dropped and PgError 57014 thrown (a tool's run being cancelled).
    void open(const PgConnectParams &params, const std::function<bool()> &stillWanted = {});
    // The libpq side of open(), for any thread: reaches the server and logs in, asking
    // `stillWanted` (when given) every 100 ms, and gives up once `params.connectTimeout` seconds
    // (when above 0) have gone by ("The server ... did not answer in N seconds.", 08001).
    // Returns the open handle; throws PgError.
    static PGconn *reach(const PgConnectParams &params, const std::function<bool()> &stillWanted = {});
    // Makes `conn` (an open handle from reach(), taken over) this connection, on the thread
    // that owns it: the rest of open() (closing an open one first). Throws PgError.
    void takeOver(PGconn *conn, const PgConnectParams &params);
    // Closes the connection; emits disconnected() when it was open.
    void close();
    bool isConnected() const;

    // The parameters of the last open(), without the password.
    const PgConnectParams &params() const { return m_params; }
    // The password a copy of this connection logs in with: the one it opened with, or the one
    // set by rememberNewPassword after the login's password was changed on this connection.
    QString password() const;
    void rememberNewPassword(const QString &password) { m_newPassword = password; m_passwordChanged = true; }
    QString userName() const;
    QString databaseName() const;
    QString host() const;
    int port() const;
    QString serverVersionText() const;   // e.g. "15.10"
    int serverVersion() const;           // e.g. 150010
    QString clientEncoding() const;
    bool standardConformingStrings() const;
    int backendPid() const;
    // A name for the SQL monitor: user@host:port/dbname.
    QString displayName() const;

    // The search path: the given schema alone (through the quoting helper). Throws PgError.
    void setSchema(const QString &schema);
    QString schema() const { return m_params.schema; }
    QString currentSchema();

    PgTransactionStatus transactionStatus() const;
    // A transaction block is open (also when failed, and while the rest of a closed result
    // that ran inside it is being dropped).
    bool inTransaction() const;
    void startTransaction();      // BEGIN
    void commit();                // COMMIT (ends a failed transaction too)
    void rollback();              // ROLLBACK

    // Runs one statement (extended protocol: one statement only; `params` are $1.. values
    // sent untyped as text, a null QString = NULL). Rows are discarded. Returns the number
    // of rows affected (-1 when the statement reports none). Throws PgError.
    qint64 executeCommand(const QString &sql, const QStringList &params = QStringList(), bool sensitive = false);

    // The libpq handle (nullptr when closed). For the layer and the benchmark.
    PGconn *handle() const { return m_conn; }

    // --- used by PgQuery and the script runner ---
    // Makes the connection free for a new statement: a result still streaming is read to
    // its end into its query. Throws PgError when not connected.
    void prepareForStatement();
    void setStreamingQuery(PgQuery *query);
    PgQuery *streamingQuery() const { return m_streaming; }
    // Builds the error of a failed result (or of the connection when `result` is null),
    // reports it to the monitor, and handles a broken connection
    // (connectionLost, then disconnected). Does not throw.
    PgError makeError(const PGresult *result);
    // Same for a failure of a libpq call that returned no result.
    PgError makeConnectionError();
    void trace(const QString &text, int kind) const;
    // Text to and from the client encoding of the connection.
    QByteArray toServer(const QString &text) const;
    QString fromServer(const char *bytes, qsizetype length) const;
    bool clientUtf8() const { return m_utf8; }
    // A failed statement: reports it (monitor, error signal) and notices a lost connection.
    // `callerGetsIt`: the failure goes on to a caller who shows it (see lossShownByCaller()).
    void reportFailure(PgError &error, bool callerGetsIt = true);
    // The last lost connection was found by a statement whose caller got the error, so a
    // listener of connectionLost need not show it a second time.
    bool lossShownByCaller() const { return m_lossShownByCaller; }

    // --- one statement at a time ---
    // While a statement runs without blocking (PgAsyncRun), the connection is busy: every
    // other statement is refused with a PgError naming `owner` (the window whose statement
    // runs), and background look-ups ask isBusy() and skip their work.
    void setBusyOwner(const QString &owner);
    bool isBusy() const { return !busyOwner().isEmpty(); }
    QString busyOwner() const;
    // The window whose result's rows are still arriving: the connection stays busy for it
    // until the stream ends, since a statement sent meanwhile would have to wait for them all.
    void setStreamOwner(const QString &owner) { m_streamOwner = owner; }
    // Lets the busy owner itself send its next statement.
    void allowOneStatement() { m_busyPass = true; }
    // Whether a statement of `query` would be refused now (its own arriving rows do not count:
    // they are dropped when it runs anew).
    bool refusesStatementOf(const PgQuery *query) const
    {
        return isBusy() && !m_busyPass && (!m_busyOwner.isEmpty() || m_streaming != query);
    }
    // The refusal text for a command that needs the connection while it is busy.
    QString busyMessage() const;
    // Busy only with the rest of a closed result (see dropStreamRest): a Disconnect or the
    // program's end need not wait for it, they drop the connection.
    bool isDraining() const { return m_drain && m_busyOwner.isEmpty() && !m_streaming; }
    // For a thread without an event loop (a tool's worker): asks the server to cancel the
    // statement running (from a thread of its own), then reads and drops its rest. The
    // connection is kept only when the cancel is known to have arrived (its report is awaited
    // for at most 10 s once the statement ended): otherwise it is closed, so the request, should
    // it still come, never stops a later statement. Otherwise blocks on this connection only:
    // dropping it (a run's Cancel shuts its socket down) ends the wait.
    void cancelAndDropRest();
    // Asks the server to cancel the statement running on this connection (PQcancel, sent by
    // sendCancelRequest: the call returns at once). The statement then fails with SQLSTATE
    // 57014 and the connection stays usable. `report` hears later whether the request reached
    // the server. False (and no report) when no request could be made: nothing is open.
    // One request at a time is on its way: a cancel asked while one is joins it (and hears its
    // report). On the application's thread, until its fate is known and unless the statement
    // ended cancelled, the connection stays busy even once the statement has ended otherwise:
    // the request, should it still arrive, would stop the next statement.
    bool cancelRunning(QObject *context = nullptr, PgCancelReport report = {});
    // Busy only waiting to learn whether a cancel request reached the server (see cancelRunning).
    bool awaitingCancel() const { return m_cancelOnItsWay && m_busyOwner.isEmpty() && !m_streaming && !m_drain; }
    // Busy with a statement whose cancel was asked, or only awaiting a cancel's fate: the server
    // may never act on it, so Disconnect and the program's end may drop the connection (asking first).
    bool cancelAsked() const;
    // The error held by a failed result (no side effects).
    static PgError errorFromResult(const PGresult *result, PGconn *conn);

    // --- who else keeps the libpq handle (a tool's run, for its cancel and its drop) ---
    // Told on the thread that frees or takes the handle: just before it is freed (`taken`
    // null: close, a lost connection, the destructor) and just after a new one is taken
    // (`freed` null), so that a raw copy is forgotten before its memory and socket go.
    using HandleWatch = std::function<void(PGconn *freed, PGconn *taken)>;
    void setHandleWatch(HandleWatch watch) { m_handleWatch = std::move(watch); }

signals:
    void connected();
    void disconnected();                         // after close() and after a lost connection
    void connectionLost(const QString &message); // before disconnected() when the server went away
    void busyChanged(bool busy);
    void notice(const QString &level, const QString &text);   // level: "NOTICE", "WARNING", ...
    void error(const qv::PgError &error);        // every failed statement, also when thrown

private:
    static void noticeReceiver(void *self, const PGresult *result);
    void onSocketActivated();
    void checkIdleInput();
    void handleLost(const QString &message, bool callerGetsIt = false);
    void armNotifier();
    void disarmNotifier();

    void setupCodec();
    void tellHandleWatch(PGconn *freed, PGconn *taken) const
    {
        if (m_handleWatch)
            m_handleWatch(freed, taken);
    }

    // --- the rest of a closed result (PgQuery::close before the end) ---
    // Reads and drops the rest of the statement that streamed into a closed query, from the
    // event loop; the connection is busy until it is over (for the window `m_streamOwner` named).
    void dropStreamRest(bool userTransaction);
    void drainEnded();
    void discardDrain();
    QString drainMessage() const;

    // --- the cancel request on its way (application's thread only) ---
    struct CancelWaiter {
        QPointer<QObject> context;
        PgCancelReport report;
    };
    using CancelWaiters = std::vector<CancelWaiter>;
    void cancelReported(bool tracked, quint64 generation, const CancelWaiters &waiters, bool delivered,
                        const QString &failure);
    // The statement ended cancelled (SQLSTATE 57014): the request on its way has arrived.
    void cancelArrived();
    // The request's fate no longer matters to this connection: it arrived, or the session it was
    // for is gone.
    void forgetCancel();

    PGconn *m_conn = nullptr;
    bool m_utf8 = true;
    QByteArray m_codecName;
    QString m_lastFatal;
    PgConnectParams m_params;
    QString m_newPassword;
    bool m_passwordChanged = false;
    QSocketNotifier *m_notifier = nullptr;
    PgQuery *m_streaming = nullptr;
    bool m_closing = false;
    bool m_lossShownByCaller = false;
    QString m_busyOwner;
    QString m_streamOwner;
    bool m_busyPass = false;
    HandleWatch m_handleWatch;
    PgStreamDrain *m_drain = nullptr;
    QString m_drainOwner;
    bool m_cancelOnItsWay = false;
    quint64 m_cancelGeneration = 0;       // a report of an older generation is for no one now
    QString m_cancelOwner;                // the window whose statement the request is for
    std::shared_ptr<CancelWaiters> m_cancelWaiters;   // the callers of the request on its way
    quint64 m_statementSerial = 0;        // counts the statements sent
    quint64 m_cancelledStatement = 0;     // the last one a cancel was asked for

    friend class PgQuery;
};

} // namespace qv
