#include "pgscript.h"

#include "pgconnection.h"

#include <pg_query.h>

namespace qv {

QVector<ScriptStatement> splitScript(const QString &script)
{
    const QByteArray bytes = script.toUtf8();
    PgQuerySplitResult result = pg_query_split_with_scanner(bytes.constData());
    if (result.error) {
        const int position = result.error->cursorpos;
        const QString message = QString::fromUtf8(result.error->message);
        pg_query_free_split_result(result);
        PgError error(message, QStringLiteral("42601"));
        error.position = position;
        throw error;
    }
    QVector<ScriptStatement> statements;
    int charsBefore = 0;   // characters up to `bytesBefore`
    int bytesBefore = 0;
    int linesBefore = 0;
    for (int i = 0; i < result.n_stmts; ++i) {
        const int location = result.stmts[i]->stmt_location;
        const int length = result.stmts[i]->stmt_len;
        const QString gap = QString::fromUtf8(bytes.constData() + bytesBefore, location - bytesBefore);
        charsBefore += gap.size();
        linesBefore += gap.count(QLatin1Char('\n'));
        bytesBefore = location;
        // stmt_len 0 means "to the end of the text"
        const int end = length > 0 ? location + length : int(bytes.size());
        const QString raw = QString::fromUtf8(bytes.constData() + location, end - location);
        int lead = 0;
        while (lead < raw.size() && raw.at(lead).isSpace())
            ++lead;
        const QString text = raw.mid(lead).trimmed();
        if (!text.isEmpty()) {
            ScriptStatement s;
            s.text = text;
            s.offset = charsBefore + lead;
            s.line = linesBefore + int(raw.left(lead).count(QLatin1Char('\n')));
            statements.append(s);
        }
    }
    pg_query_free_split_result(result);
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

} // namespace qv
