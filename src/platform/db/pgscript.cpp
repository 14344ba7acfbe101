#include "pgscript.h"

#include "pgconnection.h"
#include "pgmonitor.h"

#include <libpq-fe.h>
#include <pg_query.h>
#include <cctype>
#include <optional>

namespace qv {

namespace {

// Reads one varint of the scanner's protocol-buffer answer; false at its end.
bool readVarint(const unsigned char *&p, const unsigned char *end, quint64 &value)
{
    value = 0;
    for (int shift = 0; p < end && shift < 64; shift += 7) {
        const unsigned char byte = *p++;
        value |= quint64(byte & 0x7f) << shift;
        if (!(byte & 0x80))
            return true;
    }
    return false;
}

// The start and end of one ScanToken message (fields 1 and 2, both varints).
ScannedToken readToken(const unsigned char *p, const unsigned char *end)
{
    ScannedToken token;
    while (p < end) {
        quint64 key = 0, value = 0;
        if (!readVarint(p, end, key))
            break;
        const int wireType = int(key & 7);
        if (wireType == 0) {
            if (!readVarint(p, end, value))
                break;
            if ((key >> 3) == 1)
                token.start = int(value);
            else if ((key >> 3) == 2)
                token.end = int(value);
        } else if (wireType == 2) {
            if (!readVarint(p, end, value))
                break;
            p += value;
        } else {
            break;   // no other wire type appears in a token
        }
    }
    return token;
}

bool isComment(const QByteArray &bytes, const ScannedToken &token)
{
    const QByteArray start = bytes.mid(token.start, 2);
    return start == "--" || start == "/*";
}

} // namespace

QVector<ScannedToken> scanTokens(const QByteArray &utf8)
{
    PgQueryScanResult result = pg_query_scan(utf8.constData());
    if (result.error) {
        const int position = result.error->cursorpos;
        const QString message = QString::fromUtf8(result.error->message);
        pg_query_free_scan_result(result);
        PgError error(message, QStringLiteral("42601"));
        error.position = position;
        throw error;
    }
    QVector<ScannedToken> tokens;
    const auto *p = reinterpret_cast<const unsigned char *>(result.pbuf.data);
    const unsigned char *end = p + result.pbuf.len;
    while (p < end) {
        quint64 key = 0, length = 0;
        if (!readVarint(p, end, key))
            break;
        if ((key & 7) == 0) {   // the version
            readVarint(p, end, length);
            continue;
        }
        if (!readVarint(p, end, length) || p + length > end)
            break;
        if ((key >> 3) == 2)
            tokens.append(readToken(p, p + length));
        p += length;
    }
    pg_query_free_scan_result(result);
    return tokens;
}

namespace {

// Where the server ends a statement: at a ';' outside parentheses and outside the BEGIN ATOMIC
// ... END body of a CREATE [OR REPLACE] FUNCTION or PROCEDURE (each CASE inside the body closed
// by its own END). Parentheses hold a CREATE RULE's action list. A ')' too many never takes the
// depth below 0. Unlike psql, a BEGIN not followed by ATOMIC opens nothing (a routine or column
// named begin), and a word after AS or '.' is a name, never a keyword (a column labelled end).
class StatementEnds {
public:
    explicit StatementEnds(const QByteArray &bytes) : m_bytes(bytes) {}

    // Reads one token that is neither a comment nor a ';'.
    void read(const ScannedToken &token)
    {
        const char first = m_bytes.at(token.start);
        if (isPlainWord(token)) {
            readWord(QByteArrayView(m_bytes.constData() + token.start, token.end - token.start));
            return;
        }
        if (first == '(') {
            ++m_parens;
        } else if (first == ')') {
            if (m_parens > 0)
                --m_parens;
        }
        m_previous = first == '.' && token.end == token.start + 1 ? Previous::Dot : Previous::Other;
    }

    // Whether a ';' read now ends the statement.
    bool semicolonEnds() const { return m_parens == 0 && m_bodyDepth == 0; }

    void restart()
    {
        m_words = 0;
        m_routine = Routine::Unknown;
        m_parens = m_bodyDepth = 0;
        m_previous = Previous::Other;
    }

private:
    enum class Routine { Unknown, Yes, No };
    enum class Previous { Other, Begin, As, Dot };   // the token before the one read

    bool isPlainWord(const ScannedToken &token) const
    {
        for (int i = token.start; i < token.end; ++i) {
            const auto c = static_cast<unsigned char>(m_bytes.at(i));
            const bool letter = std::isalpha(c) || c == '_' || c >= 0x80;
            if (!(letter || (i > token.start && (std::isdigit(c) || c == '$'))))
                return false;
        }
        return token.end > token.start;
    }

    static bool is(QByteArrayView word, const char *keyword) { return word.compare(keyword, Qt::CaseInsensitive) == 0; }

    void readWord(QByteArrayView word)
    {
        if (m_routine == Routine::Unknown)
            m_routine = routineAfter(word, m_words++);
        const Previous before = m_previous;
        m_previous = is(word, "begin") ? Previous::Begin : is(word, "as") ? Previous::As : Previous::Other;
        if (m_routine != Routine::Yes || m_parens > 0 || before == Previous::As || before == Previous::Dot)
            return;
        if (is(word, "atomic") && before == Previous::Begin)
            ++m_bodyDepth;
        else if (is(word, "case") && m_bodyDepth > 0)
            ++m_bodyDepth;
        else if (is(word, "end") && m_bodyDepth > 0)
            --m_bodyDepth;
    }

    // Whether the statement is a CREATE [OR REPLACE] FUNCTION | PROCEDURE, once its word number
    // `index` is known.
    static Routine routineAfter(QByteArrayView word, int index)
    {
        const bool routineWord = is(word, "function") || is(word, "procedure");
        switch (index) {
        case 0:
            return is(word, "create") ? Routine::Unknown : Routine::No;
        case 1:
            return routineWord ? Routine::Yes : is(word, "or") ? Routine::Unknown : Routine::No;
        case 2:
            return is(word, "replace") ? Routine::Unknown : Routine::No;
        default:
            return routineWord ? Routine::Yes : Routine::No;
        }
    }

    const QByteArray &m_bytes;
    int m_words = 0;   // the statement's words read so far
    Routine m_routine = Routine::Unknown;
    int m_parens = 0;
    int m_bodyDepth = 0;
    Previous m_previous = Previous::Other;
};

} // namespace

QVector<ScriptStatement> splitScript(const QString &script)
{
    const QByteArray bytes = script.toUtf8();
    const QVector<ScannedToken> tokens = scanTokens(bytes);
    // A piece ends where the server ends a statement; a piece holding anything but comments is
    // a statement, whether or not it starts with a word the server knows (the server reports
    // what it cannot read).
    QVector<ScriptStatement> statements;
    int charsBefore = 0;   // characters up to `bytesBefore`
    int bytesBefore = 0;
    int linesBefore = 0;
    int pieceStart = 0;    // byte offset of the current piece
    bool hasCode = false;
    StatementEnds ends(bytes);
    auto endPiece = [&](int pieceEnd) {
        if (!hasCode)
            return;
        const QString gap = QString::fromUtf8(bytes.constData() + bytesBefore, pieceStart - bytesBefore);
        charsBefore += gap.size();
        linesBefore += gap.count(QLatin1Char('\n'));
        bytesBefore = pieceStart;
        const QString raw = QString::fromUtf8(bytes.constData() + pieceStart, pieceEnd - pieceStart);
        int lead = 0;
        while (lead < raw.size() && raw.at(lead).isSpace())
            ++lead;
        ScriptStatement s;
        s.text = raw.mid(lead).trimmed();
        s.offset = charsBefore + lead;
        s.line = linesBefore + int(raw.left(lead).count(QLatin1Char('\n')));
        statements.append(s);
    };
    for (const ScannedToken &token : tokens) {
        if (token.start < 0 || token.start >= bytes.size() || isComment(bytes, token))
            continue;
        if (bytes.at(token.start) == ';' && ends.semicolonEnds()) {   // ';' is never part of another token
            endPiece(token.start);
            pieceStart = token.end;
            hasCode = false;
            ends.restart();
        } else {
            ends.read(token);
            hasCode = true;
        }
    }
    endPiece(int(bytes.size()));
    return statements;
}

bool PgScript::execute()
{
    m_executed = m_failed = 0;
    m_aborted = false;
    if (!m_connection)
        throw PgError(QStringLiteral("No connection is assigned to the script"), QStringLiteral("08003"));
    const QVector<ScriptStatement> statements = splitScript(m_sql);
    for (const ScriptStatement &statement : statements) {
        try {
            m_connection->executeCommand(statement.text);
            ++m_executed;
        } catch (const PgError &error) {
            ++m_failed;
            if (!m_onError || error.connectionLost)
                throw;
            if (m_onError(statement, error) == ScriptErrorAction::Abort) {
                m_aborted = true;
                break;
            }
        }
    }
    return m_failed == 0;
}

namespace {

// Characters as the server counts them in a statement position (code points).
int codePoints(QStringView text)
{
    int n = 0;
    for (qsizetype i = 0; i < text.size(); ++i)
        n += text[i].isLowSurrogate() && i > 0 && text[i - 1].isHighSurrogate() ? 0 : 1;
    return n;
}

} // namespace

int RunScriptInOneTrip(PgConnection &connection, const QString &script, int *failedStatement, const std::function<void()> &copyIn)
{
    if (failedStatement)
        *failedStatement = -1;
    const QVector<ScriptStatement> statements = splitScript(script);
    if (statements.isEmpty())
        return 0;
    connection.prepareForStatement();
    QString text;
    QVector<int> starts;   // of each statement in the text sent, in code points
    int at = 0;
    const QString separator = QStringLiteral(";\n");
    for (const ScriptStatement &statement : statements) {
        if (!text.isEmpty()) {
            text += separator;
            at += int(separator.size());
        }
        starts << at;
        text += statement.text;
        at += codePoints(statement.text);
        connection.trace(statement.text, int(PgTraceKind::Statement));
    }
    PGconn *handle = connection.handle();
    if (!PQsendQuery(handle, connection.toServer(text).constData()))
        throw connection.makeConnectionError();
    int done = 0;
    std::optional<PgError> failure;
    int failed = -1;
    while (PGresult *result = PQgetResult(handle)) {
        switch (PQresultStatus(result)) {
        case PGRES_COMMAND_OK:
        case PGRES_TUPLES_OK:
        case PGRES_EMPTY_QUERY:
            ++done;
            break;
        case PGRES_COPY_IN:
            if (copyIn && !failure) {
                PQclear(result);
                try {
                    copyIn();
                    ++done;
                } catch (...) {
                    // the COPY failed: the server skips the rest of the script
                    if (failedStatement)
                        *failedStatement = done;
                    while (PGresult *rest = PQgetResult(handle)) {
                        if (PQresultStatus(rest) == PGRES_COPY_IN)
                            PQputCopyEnd(handle, "the script stopped");
                        PQclear(rest);
                    }
                    throw;
                }
                continue;
            }
            // ended with an error: the server answers with this statement's failure
            PQputCopyEnd(handle, "COPY from the client is not supported here");
            break;
        case PGRES_COPY_OUT: {
            char *row = nullptr;
            while (PQgetCopyData(handle, &row, 0) >= 0)
                PQfreemem(row);
            if (!failure) {
                failure = PgError(QStringLiteral("COPY to the client is not supported in a script run in one round trip"),
                                  QStringLiteral("0A000"));
                failed = done;
            }
            break;
        }
        default:
            if (!failure) {
                failure = PgConnection::errorFromResult(result, handle);
                failed = done;
            }
            break;
        }
        PQclear(result);
    }
    if (!failure)
        return done;
    if (failed < starts.size() && failure->position > starts[failed])
        failure->position -= starts[failed];
    if (failedStatement)
        *failedStatement = failed;
    connection.reportFailure(*failure);
    throw *failure;
}

} // namespace qv
