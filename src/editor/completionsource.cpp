/*
 * Supplies the rows the editor's completion lists, using catalog queries with bound parameters and
 * turning catalog names into rows that insert a quoted identifier. dotCompletion takes the name
 * before a typed dot and resolves it to a table or a schema. It looks first through the lexer's
 * alias pairs, then for a quoted table followed by the word, then in the object-name cache, and
 * finally asks columnsOf or tablesOf. Queries made through runReported show a failure in a message
 * box and give no rows. functionParams calls runQuery directly, so its exceptions reach the
 * caller.
 */
#include "completionsource.h"

#include "catalog/catalogaccess.h"
#include "common/listhelpers.h"
#include "platform/db/pgconnection.h"
#include "platform/db/pgquery.h"
#include "platform/db/pgquote.h"
#include "platform/ui/prompts.h"

namespace qv {

namespace {

// Picks one visible function of that name (the lowest oid when overloaded) and lists each argument
// as its name, or $n when unnamed, followed by its type, in argument order. proargnames is indexed
// from 1 and proargtypes from 0, hence i - 1.
const QString kFunctionParamsSql = QStringLiteral(
    "SELECT COALESCE(NULLIF(p.proargnames[i], ''), '$' || i) || ' ' || format_type(p.proargtypes[i - 1], NULL)\r\n"
    "FROM pg_proc p CROSS JOIN generate_series(1, p.pronargs) AS i\r\n"
    "WHERE p.oid = (SELECT min(f.oid) FROM pg_proc f WHERE f.proname = :name AND pg_function_is_visible(f.oid))\r\n"
    "ORDER BY i");

using Rows = QVector<QStringList>;

// Fetches every row and returns each as its field strings in column order. It makes no connection
// check and lets exceptions pass.
Rows runQuery(PgConnection *connection, const QString &sql, const QList<QPair<QString, QString>> &params)
{
    PgQuery query(connection);
    query.setSQL(sql);
    for (const auto &p : params)
        query.setParam(p.first, p.second);
    query.open();
    query.fetchAll();
    Rows rows;
    for (qint64 r = 0; r < query.fetchedCount(); ++r) {
        QStringList row;
        for (int f = 0; f < query.fieldCount(); ++f)
            row << query.value(r, f);
        rows.append(row);
    }
    return rows;
}

// The query as the completion runs it: a failure shows its message in a plain message box.
Rows runReported(PgConnection *connection, const QString &sql, const QList<QPair<QString, QString>> &params)
{
    // A missing or closed connection gives no rows and shows no message.
    if (!connection || !connection->isConnected())
        return {};
    try {
        return runQuery(connection, sql, params);
    } catch (const std::exception &e) {
        showMessage(QString::fromUtf8(e.what()));
        return {};
    }
}

// The name a token stands for, as the server reads it: a quoted name as written without its
// quotes (a doubled quote inside stands for one), any other name folded to lower case.
QString spelledName(QStringView token)
{
    // For example, the token "A""b" gives A"b, and the token Orders gives orders.
    if (token.size() >= 2 && token.front() == QLatin1Char('"') && token.back() == QLatin1Char('"'))
        return token.mid(1, token.size() - 2).toString().replace(QStringLiteral("\"\""), QStringLiteral("\""));
    return token.toString().toLower();
}

bool isQuotedName(QStringView token)
{
    return token.size() >= 2 && token.front() == QLatin1Char('"') && token.back() == QLatin1Char('"');
}

// The alias rules see only bare names: an alias of a quoted table name ("HR Dept" h) is found
// here, as the word `alias` right after a quoted name (not the token `except` being completed).
lexer::AliasPair aliasOfQuotedName(const lexer::Analysis &a, int except, const QString &alias)
{
    // Starts at 1 because an alias needs a token before it. The first match wins, and the pair
    // names the alias token k and the table token k - 1.
    for (int k = 1; k < a.tokens.size(); ++k)
        if (k != except && isQuotedName(a.tokenText(k - 1)) && spelledName(a.tokenText(k)) == alias)
            return lexer::AliasPair{k, k - 1};
    return {};
}

bool startsAName(QStringView token)
{
    return !token.isEmpty() && (token.front().isLetter() || token.front() == QLatin1Char('_') || token.front() == QLatin1Char('"'));
}

// A completion row for a catalog name: it shows the name as the server spells it and inserts
// it so that the server finds it again (quoted when it needs quotes).
CompletionItem nameItem(const QString &name, int image, const QString &kind)
{
    // The insert text comes from quoteIdent, while the row shows the raw name.
    return CompletionItem{quoteIdent(name), image, kind, name};
}

} // namespace

namespace completioncatalog {

QVector<CompletionItem> columnsOf(PgConnection *connection, const QString &schema, const QString &table)
{
    // Works in two steps: the table's oid is looked up by name and schema, then its columns by
    // that oid. A table not found gives no rows. Each column row shows its first field as the name
    // and its second field as the kind, with image 5.
    const Rows oid = runReported(connection, TableOidSql(),
                                 {{QStringLiteral("name"), table}, {QStringLiteral("schema"), schema}});
    if (oid.isEmpty())
        return {};
    QVector<CompletionItem> items;
    for (const QStringList &row : runReported(connection, TableColumnsSql(), {{QStringLiteral("oid"), oid.first().value(0)}}))
        items.append(nameItem(row.value(0), 5, row.value(1)));
    return items;
}

QVector<CompletionItem> tablesOf(PgConnection *connection, const QString &schema)
{
    QVector<CompletionItem> items;
    for (const QStringList &row : runReported(connection, TablesSql(), {{QStringLiteral("schema"), schema}}))
        items.append(nameItem(row.value(0), 0, QStringLiteral("Table")));
    return items;
}

QStringList functionParams(PgConnection *connection, const QString &name)
{
    QStringList lines;
    for (const QStringList &row : runQuery(connection, kFunctionParamsSql, {{QStringLiteral("name"), name}}))
        lines << row.value(0);
    return lines;
}

} // namespace completioncatalog

int kindImage(const QString &kind)
{
    static const QHash<QString, int> images = {
        {QStringLiteral("TABLE"), 0},    {QStringLiteral("VIEW"), 1},    {QStringLiteral("FUNCTION"), 2},
        {QStringLiteral("PROCEDURE"), 3}, {QStringLiteral("TRIGGER"), 4}, {QStringLiteral("SCHEMA"), 21},
        {QStringLiteral("SEQUENCE"), 22},
    };
    return images.value(kind.toUpper(), -1);
}

// A name whose kind is missing (objectKinds is shorter) reads as an empty kind and so gets image
// -1.
QVector<CompletionItem> objectCompletionItems(const QStringList &objectNames, const QStringList &objectKinds)
{
    QVector<CompletionItem> items;
    items.reserve(objectNames.size());
    for (int i = 0; i < objectNames.size(); ++i) {
        const QString kind = objectKinds.value(i);
        items.append(nameItem(objectNames[i], kindImage(kind), kind));
    }
    return items;
}

QVector<CompletionItem> dotCompletion(const lexer::Analysis &a, int caret, const QStringList &objectNames,
                                      const QStringList &objectKinds, PgConnection *connection)
{
    // Needs at least two characters before the caret, with the dot at caret - 1. The token
    // covering caret - 2, the one ending right before the dot, is the word being completed.
    if (caret <= 2 || caret > a.text.size() || a.text.at(caret - 1) != QLatin1Char('.'))
        return {};
    const int t = a.tokenAt(caret - 2);
    if (t < 0)
        return {};
    const QString word = spelledName(a.tokenText(t));
    QString object, kind, schema;
    const lexer::AliasPair *alias = nullptr;
    // The lexer's alias pairs are tried first, compared by spelled name. Only when none matches is
    // a quoted table name followed by the word tried.
    for (const lexer::AliasPair &pair : a.aliasPairs)
        if (pair.aliasToken >= 0 && pair.tableToken >= 0 && spelledName(a.tokenText(pair.aliasToken)) == word) {
            alias = &pair;
            break;
        }
    const lexer::AliasPair quotedTable = aliasOfQuotedName(a, t, word);
    if (!alias && quotedTable.aliasToken >= 0)
        alias = &quotedTable;
    if (alias) {
        const int table = alias->tableToken;
        object = spelledName(a.tokenText(table));
        const QStringView before = table >= 2 ? a.tokenText(table - 2) : QStringView();
        // For example, in "hr.staff s", completing "s." finds the table staff after "hr" and a
        // dot, so the schema is hr and the kind is TABLE without consulting the cache.
        if (startsAName(before) && a.tokenText(table - 1) == QLatin1String(".")) {
            // a qualified name is that table in that schema
            schema = spelledName(before);
            kind = QStringLiteral("TABLE");
        } else if (const int idx = IndexOfText(objectNames, object); idx >= 0) {
            kind = objectKinds.value(idx).toUpper();
        }
    } else if (const int idx = IndexOfText(objectNames, word); idx >= 0) {
        object = word;
        kind = objectKinds.value(idx).toUpper();
    } else {
        object = word;
        // Otherwise, a word preceded by a cached name and a dot, as in "public.orders.", is taken
        // as table orders in schema public.
        if (t >= 2 && a.tokenText(t - 1) == QLatin1String(".") &&
            IndexOfText(objectNames, spelledName(a.tokenText(t - 2))) >= 0) {
            schema = spelledName(a.tokenText(t - 2));
            kind = QStringLiteral("TABLE");
        }
    }
    if (object.isEmpty())
        return {};
    // A table with columns gets a leading row that inserts * and shows <ALL>. A table with no
    // columns found lists nothing.
    if (kind == QLatin1String("TABLE")) {
        QVector<CompletionItem> items = completioncatalog::columnsOf(connection, schema, object);
        if (!items.isEmpty())
            items.prepend(CompletionItem{QStringLiteral("*"), 5, QString(), QStringLiteral("<ALL>")});
        return items;
    }
    // Only TABLE and SCHEMA list anything; views, functions and unknown words give no rows.
    if (kind == QLatin1String("SCHEMA"))
        return completioncatalog::tablesOf(connection, object);
    return {};
}

} // namespace qv
