#pragma once
#include <QString>
#include <QStringList>

namespace qv {

// THE identifier-quoting helper: the rules of the server's quote_ident(). A name is left
// bare only when it is all lower-case letters, digits, '_' and '$', starts with a letter or
// '_', and is not a keyword that needs quoting; otherwise it is put between double quotes
// with embedded double quotes doubled. `always` quotes every name.
QString quoteIdent(const QString &name, bool always = false);

// schema.name, each part through quoteIdent; an empty schema gives the quoted name alone.
QString qualified(const QString &schema, const QString &name, bool always = false);

// A string literal with the rules of quote_literal(): quotes doubled; a text holding a
// backslash is written as E'...' with backslashes doubled, so it reads back the same under
// either standard_conforming_strings setting. Use bound values for statements; this is for
// text written into scripts (DDL, dumps).
QString quoteLiteral(const QString &value);

// The text form of a text[] value holding `values` ({"a","b\"c"}), every element quoted, for
// binding as one parameter (`= ANY (:names::pg_catalog.text[])`).
QString textArrayLiteral(const QStringList &values);

// True when `word` is a PostgreSQL keyword that quote_ident() would quote.
bool isQuotedKeyword(const QString &word);

} // namespace qv
