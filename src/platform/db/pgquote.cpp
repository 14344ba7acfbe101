/*
 * Writes identifiers and literals into SQL text by the server's own quoting rules, with keyword
 * checks done against the scanner's keyword table, which is declared here as C functions and data.
 * quoteIdent leaves a name bare only when isSafeIdentifier accepts it and isQuotedKeyword finds it
 * absent or unreserved; qualified joins two such parts with a dot. quoteLiteral and
 * textArrayLiteral escape free text for scripts and for one text[] parameter.
 */
#include "pgquote.h"

#include <cstdint>

// The server's keyword table, as built into libpg_query (PostgreSQL's own scanner).
extern "C" {
struct PgScanKeywordList;
int ScanKeywordLookup(const char *word, const PgScanKeywordList *keywords);
extern const PgScanKeywordList ScanKeywords;
extern const uint8_t ScanKeywordCategories[];
}

namespace qv {

namespace {
constexpr uint8_t kUnreservedKeyword = 0;   // the only category quote_ident() leaves bare

bool isSafeIdentifier(const QString &name)
{
    if (name.isEmpty())
        return false;
    const QChar first = name.at(0);
    // Digits and '$' may follow but not start a name; any upper-case letter fails, so "Name" comes
    // back quoted and keeps its case.
    if (!((first >= u'a' && first <= u'z') || first == u'_'))
        return false;
    for (const QChar c : name) {
        if (!((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'_' || c == u'$'))
            return false;
    }
    return true;
}
} // namespace

bool isQuotedKeyword(const QString &word)
{
    // The table holds lower-case words and the lookup gives a negative index when the word is
    // absent, which the check below treats as not a keyword.
    const QByteArray lower = word.toLower().toUtf8();
    const int index = ScanKeywordLookup(lower.constData(), &ScanKeywords);
    return index >= 0 && ScanKeywordCategories[index] != kUnreservedKeyword;
}

QString quoteIdent(const QString &name, bool always)
{
    if (!always && isSafeIdentifier(name) && !isQuotedKeyword(name))
        return name;
    QString quoted = name;
    // Embedded double quotes are doubled: a"b becomes "a""b".
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QString qualified(const QString &schema, const QString &name, bool always)
{
    if (schema.isEmpty())
        return quoteIdent(name, always);
    return quoteIdent(schema, always) + QLatin1Char('.') + quoteIdent(name, always);
}

QString quoteLiteral(const QString &value)
{
    QString body = value;
    body.replace(QLatin1Char('\''), QStringLiteral("''"));
    // A backslash switches to the escape-string form, e.g. a\b becomes E'a\\b'.
    if (body.contains(QLatin1Char('\\'))) {
        body.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
        return QStringLiteral("E'") + body + QLatin1Char('\'');
    }
    return QLatin1Char('\'') + body + QLatin1Char('\'');
}

QString textArrayLiteral(const QStringList &values)
{
    QStringList items;
    // Backslashes are escaped before quotes, so the backslash added for each quote is not doubled
    // again: b"c becomes "b\"c".
    for (QString v : values)
        items << QLatin1Char('"') + v.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('"'), QStringLiteral("\\\"")) +
                     QLatin1Char('"');
    return QLatin1Char('{') + items.join(QLatin1Char(',')) + QLatin1Char('}');
}

} // namespace qv
