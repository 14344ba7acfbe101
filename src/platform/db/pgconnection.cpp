/*
 * Wraps one libpq connection: opening it with a wait that can be dropped, converting text to and
 * from the client encoding, tracking who keeps it busy, and sending cancel requests. Statements
 * pass through prepareForStatement(), which refuses while another window's statement, a draining
 * remainder or an unanswered cancel holds the connection. At most one of a streaming query
 * (m_streaming) or a drain (m_drain) reads the socket, and onSocketActivated() hands each socket
 * event to the one present. Cancels are sent on detached threads and reported back on the
 * application thread, tagged with m_cancelGeneration so that a report for a forgotten request
 * changes nothing. A detected loss goes through handleLost(), which tells the stream, drops the
 * drain and cancel state, frees the handle and then emits connectionLost and disconnected.
 */
#include "pgconnection.h"

#include "pgmonitor.h"
#include "pgquery.h"
#include "pgquote.h"
#include "pgstreamdrain.h"
#include "platform/tcpkeepalive.h"

#include <condition_variable>
#include <chrono>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSocketNotifier>
#include <QThread>
#include <QStringDecoder>
#include <QStringEncoder>
#include <libpq-fe.h>
#include <poll.h>
#include <sys/socket.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace qv {

// Only the keywords listed below are kept and the rest are ignored. A port or connect_timeout that
// is not a number becomes 0, and libpq's parse error text becomes the PgError message.
PgConnectParams PgConnectParams::fromConnectionString(const QByteArray &conninfo)
{
    char *error = nullptr;
    PQconninfoOption *options = PQconninfoParse(conninfo.constData(), &error);
    if (!options) {
        const QString message = QString::fromUtf8(error ? error : "invalid connection string");
        PQfreemem(error);
        throw PgError(message);
    }
    PgConnectParams p;
    for (PQconninfoOption *o = options; o->keyword; ++o) {
        // A keyword the string does not set has a null value and leaves the default in place.
        if (!o->val)
            continue;
        const QString key = QString::fromLatin1(o->keyword), value = QString::fromUtf8(o->val);
        if (key == u"host")
            p.host = value;
        else if (key == u"hostaddr")
            p.hostaddr = value;
        else if (key == u"port")
            p.port = value.toInt();
        else if (key == u"dbname")
            p.dbname = value;
        else if (key == u"user")
            p.user = value;
        else if (key == u"password")
            p.password = value;
        else if (key == u"sslmode")
            p.sslmode = value;
        else if (key == u"connect_timeout")
            p.connectTimeout = value.toInt();
    }
    PQconninfoFree(options);
    return p;
}

namespace {

// PQconnectdbParams, but dropped as soon as `stillWanted` says no: libpq's own wait cannot be
// interrupted, and a server that accepts and never answers would hold the caller for minutes.
// Returns the connection in whatever state it ended (CONNECTION_BAD on failure), or throws
// PgError 57014 when the attempt was dropped.
PGconn *connectWhileWanted(const char *const *keys, const char *const *values, int timeoutSeconds,
                           const std::function<bool()> &stillWanted)
{
    PGconn *conn = PQconnectStartParams(keys, values, 0);
    // A handle that is bad from the start goes straight back, for reach() to report with libpq's
    // message.
    if (!conn || PQstatus(conn) == CONNECTION_BAD)
        return conn;
    QElapsedTimer clock;
    clock.start();
    // libpq's protocol starts the loop as if PQconnectPoll had just asked to write.
    PostgresPollingStatusType state = PGRES_POLLING_WRITING;
    while (state != PGRES_POLLING_OK && state != PGRES_POLLING_FAILED) {
        // The socket is fetched every round, because libpq may open another one while it tries
        // further hosts or addresses.
        pollfd wait{PQsocket(conn), short(state == PGRES_POLLING_READING ? POLLIN : POLLOUT), 0};
        // The 100 ms wait bounds how long a dropped attempt or a passed time-out goes unnoticed.
        const int ready = ::poll(&wait, 1, 100);
        if (!stillWanted()) {
            PQfinish(conn);
            throw PgError(QStringLiteral("The connection attempt was cancelled"), QStringLiteral("57014"));
        }
        // The time-out counts from the start of the whole attempt: with connect_timeout 10, the
        // attempt ends once more than 10000 ms have passed.
        if (timeoutSeconds > 0 && clock.elapsed() > qint64(timeoutSeconds) * 1000) {
            PQfinish(conn);
            throw PgError(QStringLiteral("timeout expired"), QStringLiteral("08001"));
        }
        // A zero from poll means nothing was ready. Any other result, an error included, lets
        // PQconnectPoll move on or fail.
        if (ready != 0)
            state = PQconnectPoll(conn);
    }
    return conn;
}

QString trimmed(const char *text) { return QString::fromUtf8(text ? text : "").trimmed(); }

// A server or network that vanished ends every wait with an error within two minutes, not when
// TCP gives up (hours): the timings every server connection shares (platform/tcpkeepalive.h).
// The peer's kernel answers the probes, so a statement that runs for hours, or a server process
// stopped, is never taken for a dead network.
template <class Add> void addDeadPeerTimings(const Add &add)
{
    add("keepalives", QStringLiteral("1"));
    add("keepalives_idle", QString::number(kTcpKeepaliveIdleSeconds));
    add("keepalives_interval", QString::number(kTcpKeepaliveIntervalSeconds));
    add("keepalives_count", QString::number(kTcpKeepaliveCount));
    add("tcp_user_timeout", QString::number(kTcpUserTimeoutMilliseconds));
}

// Qt's names for PostgreSQL's client encodings that are not UTF8.
QByteArray qtCodecName(const QString &pgEncoding)
{
    // Names are compared in upper case. WIN1251 gives windows-1251 and ISO_8859_5 gives
    // ISO-8859-5; any other name comes back upper-cased for the codec lookup to accept or reject.
    const QString e = pgEncoding.toUpper();
    if (e == u"UTF8" || e == u"UNICODE")
        return "UTF-8";
    if (e == u"SQL_ASCII" || e == u"LATIN1")
        return "ISO-8859-1";
    if (e.startsWith(u"WIN"))
        return "windows-" + e.mid(3).toLatin1();
    if (e.startsWith(u"LATIN")) {
        // The LATINn number is not the ISO part number, so the table maps n to the part: LATIN5
        // gives ISO-8859-9 and LATIN10 gives ISO-8859-16. Slot 0 is never used.
        static const char *const latin[] = {"", "ISO-8859-1", "ISO-8859-2", "ISO-8859-3", "ISO-8859-4", "ISO-8859-9",
                                            "ISO-8859-10", "ISO-8859-13", "ISO-8859-14", "ISO-8859-15", "ISO-8859-16"};
        const int n = e.mid(5).toInt();
        if (n >= 1 && n <= 10)
            return latin[n];
    }
    if (e.startsWith(u"ISO_8859_"))
        return "ISO-8859-" + e.mid(9).toLatin1();
    if (e == u"KOI8R" || e == u"KOI8")
        return "KOI8-R";
    if (e == u"KOI8U")
        return "KOI8-U";
    if (e == u"SJIS")
        return "Shift_JIS";
    if (e == u"EUC_JP")
        return "EUC-JP";
    if (e == u"EUC_KR")
        return "EUC-KR";
    if (e == u"BIG5")
        return "Big5";
    if (e == u"GBK" || e == u"EUC_CN")
        return "GBK";
    if (e == u"GB18030")
        return "GB18030";
    return e.toLatin1();
}

} // namespace

PgConnection::PgConnection(QObject *parent) : QObject(parent) {}

PgConnection::~PgConnection()
{
    const QSignalBlocker blocker(this);   // no signals to half-destroyed receivers
    close();
}

PGconn *PgConnection::reach(const PgConnectParams &params, const std::function<bool()> &stillWanted)
{
    std::vector<QByteArray> keys, values;
    // Empty values are left out, so libpq uses its own defaults for those keywords.
    auto add = [&](const char *key, const QString &value) {
        if (value.isEmpty())
            return;
        keys.emplace_back(key);
        values.push_back(value.toUtf8());
    };
    add("host", params.host);
    add("hostaddr", params.hostaddr);
    add("port", params.port > 0 ? QString::number(params.port) : QString());
    add("dbname", params.dbname);
    add("user", params.user);
    add("password", params.password);
    // UTF8 is asked for unless the parameters name another client encoding.
    add("client_encoding", params.clientEncoding.isEmpty() ? QStringLiteral("UTF8") : params.clientEncoding);
    add("sslmode", params.sslmode);
    add("sslcert", params.sslcert);
    add("sslkey", params.sslkey);
    add("sslrootcert", params.sslrootcert);
    add("sslpassword", params.sslpassword);
    add("connect_timeout", params.connectTimeout > 0 ? QString::number(params.connectTimeout) : QString());
    add("application_name", params.applicationName);
    addDeadPeerTimings(add);
    // k and v point into keys and values, which must outlive the connect. Each array ends with the
    // null entry that PQconnectStartParams expects.
    std::vector<const char *> k, v;
    for (size_t i = 0; i < keys.size(); ++i) {
        k.push_back(keys[i].constData());
        v.push_back(values[i].constData());
    }
    k.push_back(nullptr);
    v.push_back(nullptr);

    PGconn *conn = nullptr;
    try {
        // Without a stillWanted callback, the attempt is never dropped.
        conn = connectWhileWanted(k.data(), v.data(), params.connectTimeout, stillWanted ? stillWanted : [] { return true; });
    } catch (PgError &error) {
        // On every exit the byte copies, the password among them, are zeroed.
        for (QByteArray &value : values)
            value.fill('\0');
        if (error.sqlState == QLatin1String("08001"))   // the time-out: say which server kept silent
            error.message = QStringLiteral("The server ") + (params.host.isEmpty() ? params.hostaddr : params.host) +
                            QLatin1Char(':') + QString::number(params.port) + QStringLiteral(" did not answer in ") +
                            QString::number(params.connectTimeout) + QStringLiteral(" seconds.");
        throw;
    }
    for (QByteArray &value : values)
        value.fill('\0');   // the password does not linger in this copy
    // Other failures keep libpq's own message with SQLSTATE 08001; a null handle is reported as
    // out of memory.
    if (!conn || PQstatus(conn) != CONNECTION_OK) {
        const QString message = conn ? trimmed(PQerrorMessage(conn)) : QStringLiteral("Out of memory");
        PQfinish(conn);
        throw PgError(message, QStringLiteral("08001"));
    }
    return conn;
}

void PgConnection::open(const PgConnectParams &params, const std::function<bool()> &stillWanted)
{
    // Closing first means a failed open leaves this object closed, not still on the previous
    // server. The stored parameters never keep passwords; password() asks libpq instead.
    close();
    m_params = params;
    m_params.password.clear();
    m_params.sslpassword.clear();
    trace(QStringLiteral("Connect: %1").arg(displayName()), int(PgTraceKind::Connect));
    PGconn *conn = nullptr;
    try {
        conn = reach(params, stillWanted);
    } catch (const PgError &error) {
        trace(QStringLiteral("Connect failed: %1").arg(error.message), int(PgTraceKind::Error));
        throw;
    }
    takeOver(conn, params);
}

void PgConnection::takeOver(PGconn *conn, const PgConnectParams &params)
{
    // takeOver can be given a handle reached without open(), so it closes any previous one itself.
    close();
    m_params = params;
    m_params.password.clear();
    m_params.sslpassword.clear();
    m_newPassword.clear();
    m_passwordChanged = false;
    m_conn = conn;
    tellHandleWatch(nullptr, m_conn);
    m_lastFatal.clear();
    // Notices go to noticeReceiver with this object as the context.
    PQsetNoticeReceiver(m_conn, &PgConnection::noticeReceiver, this);
    setupCodec();
    // connected is emitted only after the schema is set. A failure closes with signals blocked, so
    // listeners see neither connected nor disconnected, and the caller gets the error.
    if (!params.schema.isEmpty()) {
        try {
            setSchema(params.schema);
        } catch (...) {
            const QSignalBlocker blocker(this);
            close();
            throw;
        }
    }
    // The notifier is armed last, after the schema statement has run synchronously.
    armNotifier();
    emit connected();
}

void PgConnection::setupCodec()
{
    const QString encoding = QString::fromLatin1(PQparameterStatus(m_conn, "client_encoding"));
    // An encoding the server does not report is taken as UTF-8.
    m_utf8 = encoding.compare(u"UTF8", Qt::CaseInsensitive) == 0 || encoding.isEmpty();
    m_codecName = m_utf8 ? QByteArray("UTF-8") : qtCodecName(encoding);
}

QByteArray PgConnection::toServer(const QString &text) const
{
    if (m_utf8)
        return text.toUtf8();
    QStringEncoder encoder(m_codecName.constData());
    // A codec name that Qt does not know falls back to UTF-8, as in fromServer().
    return encoder.isValid() ? QByteArray(encoder.encode(text)) : text.toUtf8();
}

QString PgConnection::fromServer(const char *bytes, qsizetype length) const
{
    if (m_utf8)
        return QString::fromUtf8(bytes, length);
    QStringDecoder decoder(m_codecName.constData());
    return decoder.isValid() ? QString(decoder.decode(QByteArrayView(bytes, length))) : QString::fromUtf8(bytes, length);
}

void PgConnection::close()
{
    if (!m_conn)
        return;
    // Read before the teardown, so busyChanged(false) is emitted only if this close is what ended
    // the busy state.
    const bool wasBusy = isBusy();
    if (m_streaming || m_drain) {
        // The connection goes, and the user's transaction with it: nothing of the statement is
        // waited for. Shut down first, the farewell to a server gone quiet cannot wait either.
        cancelRunning();
        // exchange clears m_streaming before the query is told its rows are gone.
        if (m_streaming)
            std::exchange(m_streaming, nullptr)->streamDropped();
        discardDrain();
        dropSocket(m_conn);
    }
    forgetCancel();   // a request still on its way is for the session that goes now
    if (wasBusy && !isBusy())
        emit busyChanged(false);
    disarmNotifier();
    trace(QStringLiteral("Disconnect: %1").arg(displayName()), int(PgTraceKind::Connect));
    tellHandleWatch(m_conn, nullptr);
    PQfinish(m_conn);
    m_conn = nullptr;
    emit disconnected();
}

bool PgConnection::isConnected() const { return m_conn && PQstatus(m_conn) == CONNECTION_OK; }

QString PgConnection::password() const
{
    // After a password change, the new one is returned, because libpq still holds the one the
    // session logged in with.
    if (m_passwordChanged)
        return m_newPassword;
    const char *password = m_conn ? PQpass(m_conn) : nullptr;
    return password ? QString::fromUtf8(password) : QString();
}

QString PgConnection::userName() const { return m_conn ? QString::fromUtf8(PQuser(m_conn)) : m_params.user; }
QString PgConnection::databaseName() const { return m_conn ? QString::fromUtf8(PQdb(m_conn)) : m_params.dbname; }
QString PgConnection::host() const { return m_params.host.isEmpty() ? m_params.hostaddr : m_params.host; }
int PgConnection::port() const { return m_params.port; }

QString PgConnection::serverVersionText() const
{
    return m_conn ? QString::fromLatin1(PQparameterStatus(m_conn, "server_version")) : QString();
}

int PgConnection::serverVersion() const { return m_conn ? PQserverVersion(m_conn) : 0; }

QString PgConnection::clientEncoding() const
{
    return m_conn ? QString::fromLatin1(PQparameterStatus(m_conn, "client_encoding")) : QString();
}

bool PgConnection::standardConformingStrings() const
{
    const char *value = m_conn ? PQparameterStatus(m_conn, "standard_conforming_strings") : nullptr;
    // No connection, or no reported value, counts as on; only the literal "off" counts as off.
    return !value || qstrcmp(value, "off") != 0;
}

int PgConnection::backendPid() const { return m_conn ? PQbackendPID(m_conn) : 0; }

QString PgConnection::displayName() const
{
    // For example "u@h:5432/d", built from the stored parameters, so it also works while closed.
    return QStringLiteral("%1@%2:%3/%4").arg(m_params.user, host(), QString::number(m_params.port), m_params.dbname);
}

void PgConnection::setSchema(const QString &schema)
{
    // The schema is sent as a bound parameter, quoted as an identifier so that search_path
    // receives a valid name. false keeps the setting for the session rather than the transaction.
    if (!schema.isEmpty())
        executeCommand(QStringLiteral("SELECT pg_catalog.set_config('search_path', $1, false)"),
                       {quoteIdent(schema)});
    // Recorded even when empty, in which case nothing is sent.
    m_params.schema = schema;
}

QString PgConnection::currentSchema()
{
    PgQuery query(this);
    query.setSQL(QStringLiteral("SELECT pg_catalog.current_schema()"));
    query.open();
    return query.fieldText(0);
}

PgTransactionStatus PgConnection::transactionStatus() const
{
    if (!m_conn)
        return PgTransactionStatus::Unknown;
    switch (PQtransactionStatus(m_conn)) {
    case PQTRANS_IDLE: return PgTransactionStatus::Idle;
    case PQTRANS_ACTIVE: return PgTransactionStatus::Active;
    case PQTRANS_INTRANS: return PgTransactionStatus::InTransaction;
    case PQTRANS_INERROR: return PgTransactionStatus::InError;
    default: return PgTransactionStatus::Unknown;
    }
}

bool PgConnection::inTransaction() const
{
    const PgTransactionStatus s = transactionStatus();
    // A drain finishing a statement inside the user's transaction counts too, while libpq reports
    // the statement as still active.
    return s == PgTransactionStatus::InTransaction || s == PgTransactionStatus::InError ||
           (m_drain && m_drain->userTransaction());
}

void PgConnection::startTransaction()
{
    trace(QStringLiteral("Start transaction"), int(PgTraceKind::Transaction));
    executeCommand(QStringLiteral("BEGIN"));
}

void PgConnection::commit()
{
    trace(QStringLiteral("Commit"), int(PgTraceKind::Transaction));
    executeCommand(QStringLiteral("COMMIT"));
}

void PgConnection::rollback()
{
    trace(QStringLiteral("Rollback"), int(PgTraceKind::Transaction));
    executeCommand(QStringLiteral("ROLLBACK"));
}

qint64 PgConnection::executeCommand(const QString &sql, const QStringList &params, bool sensitive)
{
    PgQuery command(this);
    command.setParamCheck(false);
    command.setSensitive(sensitive);
    command.setSQL(sql);
    // The values go straight in as positional parameters; the result is the row count of the one
    // statement.
    command.m_positional = params;
    command.execute();
    return command.rowsAffected();
}

void PgConnection::prepareForStatement()
{
    if (!isConnected()) {
        // A handle that has gone bad is a lost connection. handleLost() runs with callerGetsIt
        // true, because this throw hands the loss to the caller.
        if (m_conn) {
            const QString message = trimmed(PQerrorMessage(m_conn));
            handleLost(message, true);
            PgError error(QStringLiteral("The connection to the server was lost:\n") + message, QStringLiteral("08006"));
            error.connectionLost = true;
            throw error;
        }
        throw PgError(QStringLiteral("Not connected to a database"), QStringLiteral("08003"));
    }
    // The pass is consumed on every call, used or not, so it covers one statement only.
    const bool pass = m_busyPass;
    m_busyPass = false;
    // A drain or an unanswered cancel refuses even a statement that holds the pass.
    if (m_drain || awaitingCancel() || (isBusy() && !pass))
        throw PgError(busyMessage());
    if (m_streaming) {
        PgQuery *query = m_streaming;
        // A streaming query still holding unread rows is read to its end, freeing libpq for the
        // next statement.
        query->drainQuietly();
    }
    if (awaitingCancel())   // the rest just read ended otherwise than cancelled
        throw PgError(busyMessage());
    // Each statement gets a new serial, which lets cancelAsked() tell whether the last cancel
    // targeted this one.
    ++m_statementSerial;
}

void PgConnection::setStreamingQuery(PgQuery *query)
{
    m_streaming = query;
    // The stream owner stays empty until the run that started the stream names it when it
    // finishes.
    m_streamOwner.clear();
    // The notifier is re-enabled so arriving rows are pumped from socket events.
    if (m_notifier)
        m_notifier->setEnabled(true);
}

PgError PgConnection::errorFromResult(const PGresult *result, PGconn *conn)
{
    auto field = [&](int code) { return trimmed(result ? PQresultErrorField(result, code) : nullptr); };
    QString message = field(PG_DIAG_MESSAGE_PRIMARY);
    // The message falls back from the primary field, to the result's text, to the connection's
    // text, to a fixed text.
    if (message.isEmpty())
        message = trimmed(result ? PQresultErrorMessage(result) : nullptr);
    if (message.isEmpty() && conn)
        message = trimmed(PQerrorMessage(conn));
    if (message.isEmpty())
        message = QStringLiteral("Unknown server error");
    PgError error(message, field(PG_DIAG_SQLSTATE), field(PG_DIAG_MESSAGE_DETAIL), field(PG_DIAG_MESSAGE_HINT));
    error.severity = field(PG_DIAG_SEVERITY_NONLOCALIZED);
    error.context = field(PG_DIAG_CONTEXT);
    // The position is 0 when the server gave none.
    error.position = field(PG_DIAG_STATEMENT_POSITION).toInt();
    return error;
}

PgError PgConnection::makeError(const PGresult *result)
{
    PgError error = errorFromResult(result, m_conn);
    reportFailure(error);
    return error;
}

PgError PgConnection::makeConnectionError() { return makeError(nullptr); }

void PgConnection::reportFailure(PgError &error, bool callerGetsIt)
{
    trace(error.text(), int(PgTraceKind::Error));
    // A 57014 answer shows the cancel arrived, which clears the waiting-for-cancel state.
    if (error.sqlState == QLatin1String("57014"))
        cancelArrived();
    // A handle that is bad after a failure means the connection is lost. The error is emitted
    // before handleLost() runs its disconnect signals.
    if (m_conn && PQstatus(m_conn) == CONNECTION_BAD) {
        error.connectionLost = true;
        if (error.sqlState.isEmpty())
            error.sqlState = QStringLiteral("08006");
        emit this->error(error);
        handleLost(error.message, callerGetsIt);
        return;
    }
    emit this->error(error);
}

void PgConnection::handleLost(const QString &message, bool callerGetsIt)
{
    // m_closing stops re-entry from anything the steps below trigger.
    if (!m_conn || m_closing)
        return;
    m_closing = true;
    // Records whether the caller receives this loss as its own error.
    m_lossShownByCaller = callerGetsIt;
    // A FATAL or PANIC text caught by noticeReceiver states the reason better than libpq's
    // message.
    const QString text = m_lastFatal.isEmpty() ? message : m_lastFatal;
    trace(QStringLiteral("Connection lost: %1").arg(text), int(PgTraceKind::Error));
    if (m_streaming) {
        PgQuery *query = m_streaming;
        // m_streaming is cleared before the call, so the query's reaction does not see itself
        // still streaming.
        m_streaming = nullptr;
        query->connectionGone();
    }
    discardDrain();
    forgetCancel();
    disarmNotifier();
    tellHandleWatch(m_conn, nullptr);
    // The handle is freed only after every reader of it is gone, and the signals come last, when
    // the object already reads as disconnected.
    PQfinish(m_conn);
    m_conn = nullptr;
    m_closing = false;
    emit connectionLost(text);
    emit disconnected();
}

void PgConnection::setBusyOwner(const QString &owner)
{
    const bool was = isBusy();
    m_busyOwner = owner;
    // busyChanged is emitted only when isBusy() actually changes.
    if (was != isBusy())
        emit busyChanged(isBusy());
}

QString PgConnection::busyOwner() const
{
    // The names are tried in order: the window running a statement, the stream's owner, the
    // drain's owner, then the window whose cancel is pending.
    if (!m_busyOwner.isEmpty())
        return m_busyOwner;
    if (m_streaming)
        return m_streamOwner;
    if (m_drain)
        return m_drainOwner.isEmpty() ? QStringLiteral("a closed result") : m_drainOwner;
    if (m_cancelOnItsWay)
        return m_cancelOwner;
    return QString();
}

QString PgConnection::busyMessage() const
{
    if (isDraining())
        return drainMessage();
    if (awaitingCancel())
        return QStringLiteral("The database connection is waiting to learn whether the cancel request of the window \"") +
               m_cancelOwner + QStringLiteral("\" reached the server.\nWait, or disconnect.");
    return QStringLiteral("The database connection is busy with the statement running in the window \"") + busyOwner() +
           QStringLiteral("\".\nWait for it to finish or cancel it there.");
}

bool PgConnection::cancelRunning(QObject *context, PgCancelReport report)
{
    if (!m_conn)
        return false;
    // Cancel state is tracked only on the application thread; from a worker thread the request is
    // sent untracked.
    const bool tracked = onApplicationThread();
    if (tracked && m_cancelOnItsWay) {
        // a second request could arrive after the first has stopped the statement, and stop the next
        m_cancelledStatement = m_statementSerial;
        // The caller joins the waiters of the request already sent and is told with them.
        if (context && report)
            m_cancelWaiters->push_back({context, std::move(report)});
        return true;
    }
    PGcancel *cancel = PQgetCancel(m_conn);
    // Without a cancel object, nothing is sent and false is returned.
    if (!cancel)
        return false;
    trace(QStringLiteral("Cancel request sent"), int(PgTraceKind::Misc));
    // Marks the current statement as the target, for cancelAsked().
    m_cancelledStatement = m_statementSerial;
    auto waiters = std::make_shared<CancelWaiters>();
    if (context && report)
        waiters->push_back({context, std::move(report)});
    quint64 generation = 0;
    if (tracked) {
        const QString owner = busyOwner();
        // The owner is remembered for busy messages while the request is on its way; an empty name
        // becomes "(untitled)".
        m_cancelOwner = owner.isEmpty() ? QStringLiteral("(untitled)") : owner;
        m_cancelOnItsWay = true;
        m_cancelWaiters = waiters;
        generation = m_cancelGeneration;
    }
    sendCancelRequest(cancel, this, [this, tracked, generation, waiters](bool delivered, const QString &failure) {
        cancelReported(tracked, generation, *waiters, delivered, failure);
    });
    return true;
}

bool PgConnection::cancelAsked() const
{
    // The serial guard keeps a connection that has run no statement from counting as cancelled.
    return isBusy() && (m_cancelOnItsWay || (m_statementSerial > 0 && m_cancelledStatement == m_statementSerial));
}

void PgConnection::cancelReported(bool tracked, quint64 generation, const CancelWaiters &waiters, bool delivered,
                                  const QString &failure)
{
    if (!delivered)
        trace(QStringLiteral("Cancel request not delivered: ") + failure, int(PgTraceKind::Error));
    // The generation check means a report for a request forgotten meanwhile (by a close, a 57014
    // answer or a drain's end) leaves the current state alone.
    if (tracked && generation == m_cancelGeneration && m_cancelOnItsWay) {
        const bool wasBusy = isBusy();
        forgetCancel();
        if (wasBusy && !isBusy())
            emit busyChanged(false);
    }
    const CancelWaiters told = waiters;   // a report may start anything, another cancel included
    // Waiters whose context object is gone are skipped.
    for (const CancelWaiter &waiter : told)
        if (waiter.context)
            waiter.report(delivered, failure);
}

void PgConnection::cancelArrived()
{
    // Only a tracked cancel is cleared here, and only on the application thread that tracks it.
    if (!m_cancelOnItsWay || !onApplicationThread())
        return;
    const bool wasBusy = isBusy();
    forgetCancel();
    if (wasBusy && !isBusy())
        emit busyChanged(false);
}

void PgConnection::forgetCancel()
{
    m_cancelOnItsWay = false;
    // Bumping the generation makes any report still on its way stale.
    ++m_cancelGeneration;
    m_cancelOwner.clear();
    m_cancelWaiters.reset();
}

namespace {

// The program's end: a thread still at work posts to no one (the application object goes).
std::mutex cancelReportMutex;
bool applicationGone = false;
// Registered as a Qt post routine, so it runs as the application object is torn down.
void markApplicationGone()
{
    std::lock_guard lock(cancelReportMutex);
    applicationGone = true;
}
void watchApplicationEnd()
{
    static std::once_flag registered;
    std::call_once(registered, [] { qAddPostRoutine(markApplicationGone); });
}

} // namespace

bool onApplicationThread()
{
    const QCoreApplication *application = QCoreApplication::instance();
    // Returns false when there is no application object.
    return application && QThread::currentThread() == application->thread();
}

void postToApplicationThread(std::function<void()> f)
{
    watchApplicationEnd();
    // The lock is held while posting, so the post routine cannot mark the end between the check
    // and the post.
    std::lock_guard lock(cancelReportMutex);
    if (applicationGone || !QCoreApplication::instance())
        return;
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(f), Qt::QueuedConnection);
}

void sendCancelRequest(PGcancel *cancel, QObject *context, PgCancelReport report)
{
    // Without a receiver the request is still sent, but no report is made.
    if (!report || !context) {
        sendCancelRequestThen(cancel, {});
        return;
    }
    QPointer<QObject> receiver(context);
    sendCancelRequestThen(cancel, [receiver, report = std::move(report)](bool delivered, const QString &failure) {
        // The report runs on the application thread, and only if the context object still exists.
        postToApplicationThread([receiver, report, delivered, failure] {
            if (receiver)
                report(delivered, failure);
        });
    });
}

void sendCancelRequestThen(PGcancel *cancel, PgCancelReport sent)
{
    if (!cancel)
        return;
    // PQcancel blocks until the server answers or the send fails, so it runs on a detached thread,
    // which frees the cancel object itself.
    std::thread([cancel, sent = std::move(sent)] {
        char message[256] = {0};
        const bool delivered = PQcancel(cancel, message, sizeof message) == 1;
        PQfreeCancel(cancel);
        if (sent)
            sent(delivered, delivered ? QString() : trimmed(message));
    }).detach();
}

// Blocks until everything left is read: COPY rows first, then each result until PQgetResult
// returns null. Returns whether any result carried 57014.
bool dropPendingResults(PGconn *handle)
{
    bool cancelled = false;
    for (;;) {
        char *row = nullptr;
        while (PQgetCopyData(handle, &row, 0) >= 0)
            PQfreemem(row);
        PGresult *result = PQgetResult(handle);
        if (!result)
            return cancelled;
        const char *state = PQresultErrorField(result, PG_DIAG_SQLSTATE);
        cancelled = cancelled || (state && qstrcmp(state, "57014") == 0);
        PQclear(result);
    }
}

void dropSocket(PGconn *handle)
{
    const int socket = PQsocket(handle);
    // Without a socket there is nothing to reset.
    if (socket < 0)
        return;
    // a zero linger makes the close send a reset, whatever the socket still holds
    const linger reset{1, 0};
    ::setsockopt(socket, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    ::shutdown(socket, SHUT_RDWR);
}

void PgConnection::cancelAndDropRest()
{
    if (!m_conn)
        return;
    // The state is shared because the sending thread can outlive this call when the 10-second wait
    // ends first.
    struct Report {
        std::mutex mutex;
        std::condition_variable heard;
        bool reported = false, delivered = false;
    };
    auto report = std::make_shared<Report>();
    sendCancelRequestThen(PQgetCancel(m_conn), [report](bool taken, const QString &) {
        std::lock_guard lock(report->mutex);
        report->reported = true;
        report->delivered = taken;
        report->heard.notify_all();
    });
    // The rest is read while the request travels; a result carrying 57014 proves the server took
    // the cancel.
    const bool cancelTaken = dropPendingResults(m_conn);
    if (PQstatus(m_conn) == CONNECTION_BAD) {
        handleLost(trimmed(PQerrorMessage(m_conn)));
        return;
    }
    if (cancelTaken)
        return;
    // The statement ended before the request was heard of: a healthy server takes it within
    // moments, and the connection (with the caller's transaction) is kept; a request still on its
    // way after that could stop a later statement, so the connection goes.
    std::unique_lock lock(report->mutex);
    // Waits up to 10 seconds for the sending thread. If no report comes by then, delivered stays
    // false and the connection is closed, as after a failed send.
    report->heard.wait_for(lock, std::chrono::seconds(10), [&] { return report->reported; });
    if (!report->delivered)
        close();
}

void PgConnection::trace(const QString &text, int kind) const
{
    PgMonitor &monitor = PgMonitor::instance();
    // Nothing is traced while the monitor is inactive.
    if (monitor.isActive())
        monitor.report(const_cast<PgConnection *>(this), text, PgTraceKind(kind));
}

void PgConnection::noticeReceiver(void *self, const PGresult *result)
{
    auto *connection = static_cast<PgConnection *>(self);
    const QString level = trimmed(PQresultErrorField(result, PG_DIAG_SEVERITY_NONLOCALIZED));
    const QString text = trimmed(PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY));
    // FATAL and PANIC texts are kept for handleLost() instead of being emitted as notices.
    if (level == u"FATAL" || level == u"PANIC") {
        connection->m_lastFatal = text;   // the server is about to close the connection
        return;
    }
    emit connection->notice(level, text);
}

void PgConnection::armNotifier()
{
    disarmNotifier();
    const int socket = PQsocket(m_conn);
    if (socket < 0)
        return;
    // A read notifier parented to this object; each byte from the server wakes
    // onSocketActivated().
    m_notifier = new QSocketNotifier(qintptr(socket), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] { onSocketActivated(); });
}

void PgConnection::disarmNotifier()
{
    if (!m_notifier)
        return;
    // A tool's connection may be dropped on another thread than the one that armed it; such a
    // thread has no event loop, so the notifier never fires there and only needs deleting.
    if (m_notifier->thread() == QThread::currentThread())
        m_notifier->setEnabled(false);
    // deleteLater rather than delete, since the notifier may be the sender of the signal being
    // handled.
    m_notifier->deleteLater();
    m_notifier = nullptr;
}

void PgConnection::onSocketActivated()
{
    if (!m_conn)
        return;
    // A drain takes precedence over a stream; with neither, the input is parsed so the
    // connection's state stays current.
    if (m_drain)
        m_drain->readAvailable();
    else if (m_streaming)
        m_streaming->pumpAvailable();
    else
        checkIdleInput();
}

void PgConnection::checkIdleInput()
{
    // A failed read or a bad handle is handled as a lost connection.
    if (!PQconsumeInput(m_conn) || PQstatus(m_conn) == CONNECTION_BAD) {
        handleLost(trimmed(PQerrorMessage(m_conn)));
        return;
    }
    while (PGnotify *notify = PQnotifies(m_conn))
        PQfreemem(notify);   // parses pending messages (notices arrive through the receiver)
    // Checked again, since parsing the messages can reveal that the server closed the connection.
    if (PQstatus(m_conn) == CONNECTION_BAD)
        handleLost(trimmed(PQerrorMessage(m_conn)));
}

void PgConnection::dropStreamRest(bool userTransaction)
{
    if (!onApplicationThread()) {
        // a tool's worker has no event loop to read it from, and no window to hold; the user's
        // transaction is kept (nothing cancelled), the rest read however long it takes
        if (!userTransaction) {
            // Without a user transaction, the rest is cancelled and read here, and the connection
            // may close.
            cancelAndDropRest();
            return;
        }
        dropPendingResults(m_conn);
        if (PQstatus(m_conn) == CONNECTION_BAD)
            handleLost(trimmed(PQerrorMessage(m_conn)));
        return;
    }
    // On the application thread the rest is read by a drain driven by socket events, after a first
    // read of what is already there.
    auto drain = std::make_unique<PgStreamDrain>(m_conn, userTransaction);
    drain->readAvailable();   // the rest may have arrived already
    // A cancel answered within the rest clears the pending cancel now.
    if (drain->cancelTaken())
        cancelArrived();
    if (!drain->statementEnded()) {
        // Outside a user transaction the statement is cancelled. Inside one it runs to its end, so
        // the transaction survives.
        if (!userTransaction)
            drain->cancelStatement(*this);
        const bool wasBusy = isBusy();
        // The drain takes the stream's owner name for its busy messages.
        m_drainOwner = m_streamOwner;
        m_drain = drain.release();
        m_drain->setParent(this);
        // Queued, so drainEnded() runs after the drain has returned from its read.
        connect(m_drain, &PgStreamDrain::ended, this, [this] { drainEnded(); }, Qt::QueuedConnection);
        if (m_notifier)
            m_notifier->setEnabled(true);
        if (!wasBusy)
            emit busyChanged(true);
        return;
    }
    // The rest was already complete, and the unique_ptr frees the drain. A handle that went bad
    // meanwhile is handled as lost.
    if (PQstatus(m_conn) == CONNECTION_BAD)
        handleLost(trimmed(PQerrorMessage(m_conn)));
}

void PgConnection::drainEnded()
{
    // An early ended signal is ignored until the drain is over, unless the connection broke.
    if (!m_drain || (!m_drain->isOver() && PQstatus(m_conn) != CONNECTION_BAD))
        return;
    if (m_drain->cancelTaken() && onApplicationThread())
        forgetCancel();   // told below with the drain's end
    discardDrain();
    if (PQstatus(m_conn) == CONNECTION_BAD) {
        handleLost(trimmed(PQerrorMessage(m_conn)));
        return;
    }
    // busyChanged(false) is emitted only if nothing else, such as a running window or a pending
    // cancel, keeps the connection busy.
    if (!isBusy())
        emit busyChanged(false);
}

// Gone at once, not later: the drain reads the libpq handle, which its caller is about to free,
// and a slice of it may already be due on the event loop.
void PgConnection::discardDrain()
{
    delete std::exchange(m_drain, nullptr);
    m_drainOwner.clear();
}

QString PgConnection::drainMessage() const
{
    // Names the window whose closed result is being drained, or a generic result when no owner was
    // recorded.
    const QString what = m_drainOwner.isEmpty()
                             ? QStringLiteral("a result that was closed")
                             : QStringLiteral("the result closed in the window \"") + m_drainOwner + QLatin1Char('"');
    return QStringLiteral("The database connection is busy ending the statement of ") + what +
           QStringLiteral(".\nWait for it to end, or disconnect.");
}

} // namespace qv
