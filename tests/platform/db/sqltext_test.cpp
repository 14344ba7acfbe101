// Lexical helpers of the database layer: parameters, macros, quoting, script splitting.
#include "platform/db/pgmacros.h"
#include "platform/db/pgparams.h"
#include "platform/db/pgquote.h"
#include "platform/db/pgscript.h"

#include <gtest/gtest.h>

using namespace qv;

// One table row: input SQL, the SQL expected after translation, and the parameter names in order
// of first use.
struct ParamCase {
    const char *sql;
    const char *expected;
    QStringList names;
};

TEST(TranslateParams, Table)
{
    const ParamCase cases[] = {
        {"where n.nspname =:schema", "where n.nspname =$1", {"schema"}},
        {"select x::text, :a", "select x::text, $1", {"a"}},
        {"select ':x'", "select ':x'", {}},
        {"select 'it''s :x', :y", "select 'it''s :x', $1", {"y"}},
        {"select E'\\':x', :y", "select E'\\':x', $1", {"y"}},
        {"select e'a\\\\', :y", "select e'a\\\\', $1", {"y"}},
        {"select \"a:b\" from t", "select \"a:b\" from t", {}},
        {"select 1 -- :x\n, :y", "select 1 -- :x\n, $1", {"y"}},
        {"select /* /* :x */ :z */ :y", "select /* /* :x */ :z */ $1", {"y"}},
        {"select $body$ :x $body$, :y", "select $body$ :x $body$, $1", {"y"}},
        {"select $$ :x ' $$, :y", "select $$ :x ' $$, $1", {"y"}},
        {"a := 1", "a := 1", {}},
        {"select :x, :X, :y, :x", "select $1, $1, $2, $1", {"x", "y"}},
        {"select arr[1:n]", "select arr[1$1]", {"n"}},   // a slice bound is a parameter: write [1 : n]
        {"select arr[1 : n], $1", "select arr[1 : n], $1", {}},
        {"select :a$b, a$b", "select $1, a$b", {"a$b"}},
        {"select :ä_1", "select $1", {"ä_1"}},
        {"select 'unterminated :x", "select 'unterminated :x", {}},
        {"select ': ''; DROP TABLE t; --' = :v", "select ': ''; DROP TABLE t; --' = $1", {"v"}},
    };
    // Both the text and the name list are checked, and the input SQL is printed with any failure.
    for (const ParamCase &c : cases) {
        const TranslatedSql t = translateParams(QString::fromUtf8(c.sql));
        EXPECT_EQ(t.sql, QString::fromUtf8(c.expected)) << c.sql;
        EXPECT_EQ(t.names, c.names) << c.sql;
    }
}

// With false, a backslash escapes the quote in 'a\' :x', so the literal runs on past :x and only
// :y is found. With true, the backslash is plain and the same kind of literal ends at the quote
// after it.
TEST(TranslateParams, BackslashEscapesWhenStandardStringsAreOff)
{
    EXPECT_EQ(translateParams(QStringLiteral("select 'a\\' :x', :y"), false).names, QStringList{"y"});
    EXPECT_EQ(translateParams(QStringLiteral("select 'a\\', :y"), true).names, QStringList{"y"});
}

// &name counts as a macro only outside quotes, comments, dollar-quoted bodies and quoted
// identifiers, while && and a lone & before a blank are not macros. &Tab and &tab are one macro
// listed once under its first spelling. find ignores case, and expand replaces every spelling.
TEST(Macros, FoundOutsideQuotesAndExpanded)
{
    const QString sql = QStringLiteral("select &cols from &Tab where a && b and s = '&no' -- &no\n"
                                       "and $q$ &no $q$ = \"&no\" and x = &tab & 1");
    EXPECT_EQ(PgMacros::namesIn(sql), (QStringList{"cols", "Tab"}));
    PgMacros m;
    m.scan(sql);
    ASSERT_EQ(m.count(), 2);
    m[0].value = QStringLiteral("a, b");
    m.find(QStringLiteral("TAB"))->value = QStringLiteral("s.t");
    EXPECT_EQ(m.expand(sql), QStringLiteral("select a, b from s.t where a && b and s = '&no' -- &no\n"
                                            "and $q$ &no $q$ = \"&no\" and x = s.t & 1"));
    // "other" is new, so it starts with an empty value.
    m.scan(QStringLiteral("select &tab, &other"));   // values of macros that stay are kept
    EXPECT_EQ(m.find(QStringLiteral("tab"))->value, QStringLiteral("s.t"));
    EXPECT_TRUE(m.find(QStringLiteral("other"))->value.isEmpty());
}

// Lower-case names of letters, digits, _ and $ that do not start with a digit stay bare, but
// reserved words such as select, user and int are quoted, while abort stays bare. Anything else is
// quoted with inner quotes doubled; this covers upper case, blanks, non-ASCII letters and the
// empty name, which becomes "".
TEST(QuoteIdent, Table)
{
    const std::pair<const char *, const char *> cases[] = {
        {"abc", "abc"},         {"a_b$1", "a_b$1"},   {"Abc", "\"Abc\""},         {"a b", "\"a b\""},
        {"1a", "\"1a\""},       {"select", "\"select\""}, {"user", "\"user\""},   {"abort", "abort"},
        {"int", "\"int\""},     {"a\"b", "\"a\"\"b\""}, {"x;drop", "\"x;drop\""}, {"", "\"\""},
        {"Tables", "\"Tables\""}, {"täble", "\"täble\""},
    };
    for (const auto &[in, out] : cases)
        EXPECT_EQ(quoteIdent(QString::fromUtf8(in)), QString::fromUtf8(out)) << in;
    // The second argument forces quotes. qualified quotes each part on its own and leaves out an
    // empty schema. quoteLiteral doubles single quotes, and a backslash switches to the E'' form
    // with the backslash doubled.
    EXPECT_EQ(quoteIdent(QStringLiteral("abc"), true), QStringLiteral("\"abc\""));
    EXPECT_EQ(qualified(QStringLiteral("My Schema"), QStringLiteral("t")), QStringLiteral("\"My Schema\".t"));
    EXPECT_EQ(qualified(QString(), QStringLiteral("T")), QStringLiteral("\"T\""));
    EXPECT_EQ(quoteLiteral(QStringLiteral("it's")), QStringLiteral("'it''s'"));
    EXPECT_EQ(quoteLiteral(QStringLiteral("a\\b'")), QStringLiteral("E'a\\\\b'''"));
}

// The script is split at top-level semicolons, and the empty statement between "; ;" is dropped,
// so six lines give five statements. A leading comment belongs to the statement after it. Each
// statement has its text without the semicolon or surrounding blanks, its zero-based line, and its
// offset into the script.
TEST(SplitScript, Table)
{
    const QString script = QStringLiteral(
        "create table a (x text default ';');\n"
        "/* one /* nested; */ still; */ insert into a values (E'\\';'); ;\n"
        "create function f() returns int language plpgsql as $f$ begin return 1; end $f$;\n"
        "select \"semi;colon\" from a -- trailing; comment\n"
        ";\n"
        "select 'é'  ");
    const QVector<ScriptStatement> s = splitScript(script);
    ASSERT_EQ(s.size(), 5);
    EXPECT_EQ(s[0].text, QStringLiteral("create table a (x text default ';')"));
    EXPECT_TRUE(s[1].text.startsWith(QStringLiteral("/* one /* nested; */ still; */ insert")));
    EXPECT_TRUE(s[1].text.endsWith(QStringLiteral("values (E'\\';')")));
    EXPECT_EQ(s[1].line, 1);
    EXPECT_TRUE(s[2].text.endsWith(QStringLiteral("end $f$")));
    EXPECT_EQ(s[2].line, 2);
    EXPECT_TRUE(s[3].text.startsWith(QStringLiteral("select \"semi;colon\"")));
    EXPECT_EQ(s[4].text, QStringLiteral("select 'é'"));
    EXPECT_EQ(s[4].line, 5);
    EXPECT_EQ(script.mid(s[4].offset, 10), QStringLiteral("select 'é'"));
    EXPECT_EQ(script.mid(s[2].offset, 15), QStringLiteral("create function"));
}

// splitScript throws on an unterminated literal, whereas translateParams leaves one unchanged.
TEST(SplitScript, UnterminatedQuoteIsAnError)
{
    EXPECT_THROW(splitScript(QStringLiteral("select 1; select 'open")), PgError);
}

// A piece of text without a word the server knows is still a statement: the server says what
// is wrong with it. Blank pieces and pieces of comments only are not statements.
TEST(SplitScript, EveryPieceThatIsNotBlankOrCommentsIsAStatement)
{
    // One script with the texts and zero-based start lines of the statements expected from it.
    struct Case {
        const char *script;
        QStringList texts;
        QList<int> lines;
    } cases[] = {
        {"foo bar;\nselect 1;", {"foo bar", "select 1"}, {0, 1}},
        {"begin;\ninsert into t values (1);\ncomit;", {"begin", "insert into t values (1)", "comit"}, {0, 1, 2}},
        {"select 1;\nselec 1", {"select 1", "selec 1"}, {0, 1}},
        {"-- a note\nfoo;\nselect 1;", {"-- a note\nfoo", "select 1"}, {0, 2}},
        {"x 'a;b' \"c;d\" $$e;f$$;\n1;", {"x 'a;b' \"c;d\" $$e;f$$", "1"}, {0, 1}},
        {"select 1; -- done\n/* and; done */ ;;  \n", {"select 1"}, {0}},
        {"é;\r\n(1)", {"é", "(1)"}, {0, 1}},
        {"  ;\n-- only\n", {}, {}},
        {"select 1); select 2", {"select 1)", "select 2"}, {0, 0}},   // a ')' too many
        {"select (1; select 2;", {"select (1; select 2;"}, {0}},     // a '(' never closed
        {"begin;\nend;", {"begin", "end"}, {0, 1}},
        {"create table begin_log (begin int, \"end\" int); select 1", {"create table begin_log (begin int, \"end\" int)", "select 1"}, {0, 0}},
        {"create function f(x int) returns int language sql return case when x > 0 then 1 else 0 end; select 2",
         {"create function f(x int) returns int language sql return case when x > 0 then 1 else 0 end", "select 2"}, {0, 0}},
        {"CREATE PROCEDURE p() LANGUAGE sql\nBEGIN ATOMIC\n  insert into a select * from s;\n  delete from s;\nEND;\nselect 1",
         {"CREATE PROCEDURE p() LANGUAGE sql\nBEGIN ATOMIC\n  insert into a select * from s;\n  delete from s;\nEND", "select 1"}, {0, 5}},
        {"create or replace function f(p int) returns int language sql begin atomic select case when p > (select max(x) "
         "from (select 1 as x) s) then case p when 1 then 1 end else 0 end; end\n",
         {"create or replace function f(p int) returns int language sql begin atomic select case when p > (select max(x) "
          "from (select 1 as x) s) then case p when 1 then 1 end else 0 end; end"},
         {0}},
        {"create rule r as on insert to t do also (insert into a values (new.x); delete from s);\nselect 1",
         {"create rule r as on insert to t do also (insert into a values (new.x); delete from s)", "select 1"}, {0, 1}},
        // only BEGIN ATOMIC opens a body; begin, end and case as names (after AS or a '.') open or close nothing
        {"create function begin() returns int language sql as 'select 1'; select 2",
         {"create function begin() returns int language sql as 'select 1'", "select 2"}, {0, 0}},
        {"create function f() returns int language sql begin atomic select begin from t; end; select 2",
         {"create function f() returns int language sql begin atomic select begin from t; end", "select 2"}, {0, 0}},
        {"create function f() returns int language sql begin atomic select 1 as end, t.case from t; delete from s; end; select 2",
         {"create function f() returns int language sql begin atomic select 1 as end, t.case from t; delete from s; end",
          "select 2"},
         {0, 0}},
    };
    for (const Case &c : cases) {
        const QString script = QString::fromUtf8(c.script);
        const QVector<ScriptStatement> s = splitScript(script);
        ASSERT_EQ(s.size(), c.texts.size()) << c.script;
        for (int i = 0; i < s.size(); ++i) {
            EXPECT_EQ(s[i].text, c.texts[i]) << c.script;
            EXPECT_EQ(s[i].line, c.lines[i]) << c.script;
            EXPECT_EQ(script.mid(s[i].offset, s[i].text.size()), s[i].text) << c.script;
        }
    }
}
