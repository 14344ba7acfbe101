#pragma once
#include "pgerror.h"

#include <QString>
#include <QVector>
#include <functional>

namespace qv {

class PgConnection;

// One statement of a script, as the server's own scanner delimits it.
struct ScriptStatement {
    QString text;     // the statement without its terminating ';'
    int offset = 0;   // character offset in the script
    int line = 0;     // 0-based line of its first character
};

// One token as PostgreSQL's scanner reads it (comments included): its byte range in the
// UTF-8 text.
struct ScannedToken {
    int start = 0;
    int end = 0;
};

// The tokens of a UTF-8 text. Throws PgError (with the position) when the scanner fails.
QVector<ScannedToken> scanTokens(const QByteArray &utf8);

// Splits a script where the server ends its statements, on the tokens of PostgreSQL's scanner
// (dollar quotes, nested comments, E'' strings, quoted identifiers): at a ';' outside
// parentheses and outside the BEGIN ATOMIC ... END body of a CREATE [OR REPLACE] FUNCTION or
// PROCEDURE, as psql splits them (but a begin, end or case that is a name ends nothing). Every piece that holds more than blanks and comments is a
// statement, whether its words make sense or not; the others are dropped. Throws PgError
// when the scanner fails (an unterminated quote or comment), with the position.
QVector<ScriptStatement> splitScript(const QString &script);

enum class ScriptErrorAction { Continue, Abort };

// Runs a script one statement at a time (each its own call, never one implicit transaction
// for the whole text). A failing statement goes to the error handler, which says whether to
// go on; without a handler the script stops at the first failure and its PgError is thrown.
// COPY ... FROM STDIN is not supported and fails like any other statement.
class PgScript {
public:
    using ErrorHandler = std::function<ScriptErrorAction(const ScriptStatement &statement, const PgError &error)>;

    explicit PgScript(PgConnection *connection = nullptr) : m_connection(connection) {}
    void setConnection(PgConnection *connection) { m_connection = connection; }
    void setSQL(const QString &script) { m_sql = script; }
    QString sql() const { return m_sql; }
    void setErrorHandler(ErrorHandler handler) { m_onError = std::move(handler); }

    // Runs the script. Returns true when every statement succeeded (false when a statement
    // failed and the handler let the run go on or stopped it). Throws PgError when there is no
    // handler and a statement fails, or when the text cannot be split.
    bool execute();

    int executedCount() const { return m_executed; }   // statements that succeeded
    int failedCount() const { return m_failed; }
    bool aborted() const { return m_aborted; }          // the handler stopped the run

private:
    PgConnection *m_connection = nullptr;
    QString m_sql;
    ErrorHandler m_onError;
    int m_executed = 0;
    int m_failed = 0;
    bool m_aborted = false;
};

// Runs the statements of a script in one round trip: one message of the simple query protocol,
// whose statements the server runs in turn up to the first failure, skipping the rest. Meant for
// scripts inside a transaction block, which a failure aborts anyway (outside one the statements
// make one implicit transaction). A failure is thrown as the failing statement's own PgError, its
// position counted within that statement, as PgScript throws it; `failedStatement`, when given,
// gets its index (-1 when none failed). A COPY ... FROM STDIN is handed to `copyIn` when its rows
// are asked for: it sends them, ends the COPY and reads the COPY's own result (what it throws is
// the COPY's failure); without it, and for COPY to the client, the COPY fails. Returns the
// number of statements that succeeded. Throws PgError.
int RunScriptInOneTrip(PgConnection &connection, const QString &script, int *failedStatement = nullptr,
                       const std::function<void()> &copyIn = {});

} // namespace qv
