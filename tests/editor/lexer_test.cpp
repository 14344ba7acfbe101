#include "editor/lexerengine.h"
#include "editor/lexerrules.h"
#include "editor/sqllexer.h"

#include <Qsci/qsciscintilla.h>

#include <QElapsedTimer>
#include <QCoreApplication>
#include <QTest>
#include <gtest/gtest.h>

using namespace qv;
using namespace qv::lexer;

namespace {

QString styleName(const RuleSet &rules, int style) { return rules.styles.value(style).name; }

// "text|type|style" for each token, joined by "; "
QString describe(RuleSetId id, const QString &text)
{
    LexerEngine engine(ruleSet(id));
    const Analysis a = engine.analyze(text);
    QStringList out;
    for (int i = 0; i < a.tokens.size(); ++i)
        out << QStringLiteral("%1|%2|%3").arg(a.tokenText(i), QString::number(a.tokens[i].type),
                                              styleName(engine.rules(), a.tokens[i].style));
    return out.join(QStringLiteral("; "));
}

QString pairs(RuleSetId id, const QString &text)
{
    LexerEngine engine(ruleSet(id));
    QStringList out;
    for (const auto &p : engine.analyze(text).aliases())
        out << p.first + QLatin1Char('=') + p.second;
    return out.join(QLatin1Char(','));
}

struct StyleCase {
    RuleSetId set;
    const char *text;
    const char *expected;
};

class LexerStyles : public ::testing::TestWithParam<StyleCase> {};

TEST_P(LexerStyles, TokensTypesAndStyles)
{
    const StyleCase &c = GetParam();
    EXPECT_EQ(describe(c.set, QString::fromUtf8(c.text)).toStdString(), std::string(c.expected)) << c.text;
}

const StyleCase kStyleCases[] = {
    // keywords in any case; "Key words" re-types first, later lists skip the word
    {RuleSetId::OracleSql, "SeLeCt x", "SeLeCt|10|Reserved word; x|2|Identifier"},
    // a list entry stored with a trailing blank never matches: COUNT stays an identifier
    {RuleSetId::OracleSql, "select COUNT(x)",
     "select|10|Reserved word; COUNT|2|Identifier; (|3|Symbol; x|2|Identifier; )|3|Symbol"},
    {RuleSetId::OracleSql, "nvl varchar2 as",
     "nvl|11|Function; varchar2|11|Operators; as|11|Operators"},
    {RuleSetId::OracleSql, "utl_file UTL_FILE", "utl_file|2|Default oracle packages; UTL_FILE|2|Identifier"},
    // strings: either quote, across lines, unterminated to the end of the text
    {RuleSetId::OracleSql, "'a\nb' \"Q\" 'open", "'a\nb'|4|String; \"Q\"|4|String; 'open|4|String"},
    // comments of each kind versus the minus symbol; symbol runs stay one token
    {RuleSetId::OracleSql, "a - b -- rest\n/* x\ny */ # hash\n);",
     "a|2|Identifier; -|3|Symbol; b|2|Identifier; -- rest|1|Comment; /* x\ny */|1|Comment; # hash|1|Comment; );|3|Symbol"},
    {RuleSetId::OracleSql, "1.5e3 42 3.14", "1.5e3|6|Number; 42|5|Number; 3.14|6|Number"},
    // characters no rule matches ("*", "$") give no token; dollar-quoted bodies are not strings here
    {RuleSetId::OracleSql, "$$ x $$ *", "x|2|Identifier"},
    // non-ASCII text: a name continues through letters beyond ASCII
    {RuleSetId::OracleSql, "select naïve, 'größe' from t",
     "select|10|Reserved word; naïve|2|Identifier; ,|3|Symbol; 'größe'|4|String; from|10|Reserved word; t|2|Identifier"},
    {RuleSetId::OracleSql, "FROM customers c",
     "FROM|10|Reserved word; customers|7|Table; c|8|Identifier"},
    {RuleSetId::OracleSql, "FROM orders AS o",
     "FROM|10|Reserved word; orders|7|Table; AS|11|Operators; o|8|Alias"},
    {RuleSetId::OracleSql, "x.y", "x|2|Table; .|3|Symbol; y|2|Identifier"},
    // table rules only inside a From range ...
    {RuleSetId::OracleSql, "select a b", "select|10|Reserved word; a|2|Identifier; b|2|Identifier"},
    // ... but everywhere in the main output pane's variant
    {RuleSetId::OracleSqlMainOutput, "select a b", "select|10|Reserved word; a|7|Table; b|8|Identifier"},
    // the PL/pgSQL output pane: "Operations" colour only, the table rule needs a keyword or symbol before
    {RuleSetId::PlSqlOutputPane, "select a x from t", "select|10|Reserved word; a|7|Identifier; x|8|Identifier; from|10|Reserved word; t|2|Identifier"},
    {RuleSetId::PlSqlOutputPane, "count and CONCAT concat",
     "count|2|Operators; and|2|Operators; CONCAT|2|Function; concat|2|Identifier"},
    // MySQL: strings end at the line end
    {RuleSetId::MySql, "'abc\nx\"y", "'abc|4|String; x|2|Identifier; \"y|4|String"},
    {RuleSetId::MySql, "show TABLES tinyint",
     "show|2|Reserved words MySQL ; TABLES|2|Datadictionary MySQL; tinyint|2|Datatypes MySQL"},
    // PL/SQL: keyword rules change the style only; the later list wins (DATE is a datatype)
    {RuleSetId::PlSql, "begin date DBMS_LOB.ACCESS_ERROR utl_file.invalid_path",
     "begin|2|Reserved PL/SQL word; date|2|Datatypes; DBMS_LOB.ACCESS_ERROR|2|Predefined Exceptions; "
     "utl_file|2|Default Oracle Packages; .|3|Symbol; invalid_path|2|Identifier"},
    {RuleSetId::PlSql, "\"q\" ''); x", "q|2|Identifier; ''|4|String; )|3|Symbol; ;|3|Symbol; x|2|Identifier"},
    {RuleSetId::PlSql, "prompt @x", "prompt|2|SQL*Plus Meta Commands; x|2|Identifier"},
};

INSTANTIATE_TEST_SUITE_P(Table, LexerStyles, ::testing::ValuesIn(kStyleCases));

TEST(LexerAliases, PairsFromAliasToTree)
{
    struct Case { RuleSetId set; const char *text; const char *pairs; };
    const Case cases[] = {
        {RuleSetId::OracleSql, "SELECT * FROM customers c", "c=customers"},
        {RuleSetId::OracleSql, "SELECT * FROM orders AS o", ""},
        {RuleSetId::OracleSql, "select x from a, b x where x.id = 1", "x=b"},
        {RuleSetId::OracleSql, "select * from t1 a, t2 b; select 1 from t3 c", "a=t1,b=t2,c=t3"},
        {RuleSetId::OracleSql, "select * from sales.orders o", "o=orders"},
        {RuleSetId::OracleSql, "select a b", ""},
        {RuleSetId::OracleSqlMainOutput, "select a b", "b=a"},
        {RuleSetId::MySql, "select * from customers c", "c=customers"},
        {RuleSetId::PlSql, "select * from customers c", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(pairs(c.set, QString::fromUtf8(c.text)).toStdString(), std::string(c.pairs)) << c.text;
}

TEST(LexerLists, TranscribedCountsAndTrailingBlanks)
{
    const QPair<const char *, int> counts[] = {
        {"Key words", 13}, {"PL/SQL Reserverd", 196}, {"SQL Functions", 208}, {"ORACLE Reserved words", 119},
        {"ORACLE datatypes", 44}, {"Default Oracle Packages", 22}, {"Functions", 184}, {"MySQL Reserved words", 28},
        {"MySQL datadictionary", 34}, {"MySQL datatypes", 23}, {"SQL*Plus Meta Commands", 20},
        {"Predefined Exceptions", 33}, {"Output Key words", 11}, {"Operations", 29},
    };
    for (const auto &c : counts)
        EXPECT_EQ(wordList(QString::fromLatin1(c.first)).size(), c.second) << c.first;
    EXPECT_TRUE(wordList(QStringLiteral("SQL Functions")).contains(QStringLiteral("COUNT ")));
    EXPECT_TRUE(wordList(QStringLiteral("SQL Functions")).contains(QStringLiteral("EMPTY_BLOB, EMPTY_CLOB")));
    EXPECT_TRUE(wordList(QStringLiteral("ORACLE datatypes")).contains(QStringLiteral("DOUBLE ")));
    EXPECT_TRUE(wordList(QStringLiteral("MySQL Reserved words")).contains(QStringLiteral("INNODB ")));
    EXPECT_TRUE(wordList(QStringLiteral("MySQL datatypes")).contains(QStringLiteral("INYTEXT")));
    EXPECT_FALSE(wordList(QStringLiteral("SQL Functions")).contains(QStringLiteral("COUNT")));
}

TEST(LexerRanges, FromRangeClosesAtNextSection)
{
    LexerEngine engine(ruleSet(RuleSetId::OracleSql));
    const Analysis a = engine.analyze(QStringLiteral("select a\nfrom t\nwhere a = 1"));
    const int fromRule = engine.rules().findRule(QStringLiteral("From"));
    bool found = false;
    for (const Range &r : a.ranges)
        if (r.rule == fromRule) {
            found = true;
            EXPECT_EQ(a.tokenText(r.firstToken).toString(), QStringLiteral("from"));
            EXPECT_EQ(a.tokenText(r.lastToken).toString(), QStringLiteral("t"));
        }
    EXPECT_TRUE(found);
}

// ---- the QScintilla adapter ----

int styleAt(QsciScintilla &ed, int bytePos) { return int(ed.SendScintilla(QsciScintillaBase::SCI_GETSTYLEAT, bytePos)); }
int foldLevel(QsciScintilla &ed, int line) { return int(ed.SendScintilla(QsciScintillaBase::SCI_GETFOLDLEVEL, line)); }

TEST(SqlLexerAdapter, StylesAtBytePositionsAfterNonAsciiText)
{
    struct Case { RuleSetId set; const char *text; const char *word; const char *style; };
    const Case cases[] = {
        {RuleSetId::OracleSql, "-- ÄÖÜ €\nselect 'ü' from t", "from", "Reserved word"},
        {RuleSetId::OracleSql, "select '😀😀' , nvl(x)", "nvl", "Function"},
        {RuleSetId::PlSql, "'ñ' begin", "begin", "Reserved PL/SQL word"},
        {RuleSetId::MySql, "'日本' show", "show", "Reserved words MySQL "},
        {RuleSetId::PlSqlOutputPane, "'日本' count", "count", "Operators"},
        {RuleSetId::OracleSqlMainOutput, "'日本' select", "select", "Reserved word"},
    };
    for (const Case &c : cases) {
        QsciScintilla ed;
        SqlLexer lexer(c.set);
        ed.setLexer(&lexer);
        const QString text = QString::fromUtf8(c.text);
        ed.setText(text);
        lexer.analyzeNow();
        const QByteArray utf8 = text.toUtf8();
        const int byte = int(utf8.indexOf(QByteArray(c.word)));
        ASSERT_GE(byte, 0);
        EXPECT_EQ(lexer.description(styleAt(ed, byte)).toStdString(), std::string(c.style)) << c.text;
        EXPECT_EQ(lexer.description(styleAt(ed, byte + int(strlen(c.word)) - 1)).toStdString(), std::string(c.style));
        ed.setLexer(nullptr);
    }
}

TEST(SqlLexerAdapter, MultiLineSelectGetsFoldHeader)
{
    QsciScintilla ed;
    SqlLexer lexer(RuleSetId::OracleSql);
    ed.setLexer(&lexer);
    ed.setText(QStringLiteral("select a,\n  b\nfrom t\nwhere a = 1\n  and b = 2;\nselect 1"));
    lexer.analyzeNow();
    EXPECT_TRUE(foldLevel(ed, 0) & QsciScintillaBase::SC_FOLDLEVELHEADERFLAG);
    EXPECT_TRUE(foldLevel(ed, 3) & QsciScintillaBase::SC_FOLDLEVELHEADERFLAG);   // where ... spans two lines
    EXPECT_FALSE(foldLevel(ed, 5) & QsciScintillaBase::SC_FOLDLEVELHEADERFLAG);  // one-line statement
    EXPECT_GT(foldLevel(ed, 1) & QsciScintillaBase::SC_FOLDLEVELNUMBERMASK,
              foldLevel(ed, 0) & QsciScintillaBase::SC_FOLDLEVELNUMBERMASK);
    ed.setLexer(nullptr);
}

TEST(SqlLexerAdapter, PlSqlFunctionFolds)
{
    QsciScintilla ed;
    SqlLexer lexer(RuleSetId::PlSql);
    ed.setLexer(&lexer);
    // a DDL range holds no other range until its ";"; a begin ... end; block folds on its own
    ed.setText(QStringLiteral("create function f(a int) returns int\nas $$ select\n 1; $$;\nbegin\n  x := 1;\nend;"));
    lexer.analyzeNow();
    EXPECT_TRUE(foldLevel(ed, 0) & QsciScintillaBase::SC_FOLDLEVELHEADERFLAG);
    EXPECT_TRUE(foldLevel(ed, 3) & QsciScintillaBase::SC_FOLDLEVELHEADERFLAG);
    ed.setLexer(nullptr);
}

TEST(SqlLexerAdapter, BytePositionsRoundTrip)
{
    const QString text = QStringLiteral("aé€😀b");
    BytePositions p(text);
    EXPECT_EQ(p.toByte(0), 0);
    EXPECT_EQ(p.toByte(1), 1);
    EXPECT_EQ(p.toByte(2), 3);
    EXPECT_EQ(p.toByte(3), 6);
    EXPECT_EQ(p.toByte(5), 10);
    EXPECT_EQ(p.byteLength(), text.toUtf8().size());
    for (int c : {0, 1, 2, 3, 5, 6})
        EXPECT_EQ(p.toChar(p.toByte(c)), c);
}

TEST(LexerEngineLimits, LargeTextIsAnalysedQuickly)
{
    QString text;
    const QString chunk = QStringLiteral("select a.x, 'str' from orders a where a.id = 1; -- note\n");
    while (text.size() < 1000000)
        text += chunk;
    LexerEngine engine(ruleSet(RuleSetId::OracleSql));
    QElapsedTimer timer;
    timer.start();
    const Analysis a = engine.analyze(text);
    EXPECT_GT(a.tokens.size(), 100000);
    EXPECT_LT(timer.elapsed(), 20000);   // a guard against runaway matching, not a speed goal
}

} // namespace

namespace {

TEST(SqlLexerAdapter, LargeTextsAreReanalysedAfterAPause)
{
    QsciScintilla ed;
    SqlLexer lexer(RuleSetId::OracleSql);
    ed.setLexer(&lexer);
    QString text;
    for (int i = 0; i < 2000; ++i)
        text += QStringLiteral("select a from t where b = 'ü';\n");
    ed.setText(text);
    lexer.analyzeNow();
    ed.resize(400, 300);
    ed.show();
    ed.SendScintilla(QsciScintillaBase::SCI_INSERTTEXT, 0UL, "select 1;\n");
    QCoreApplication::processEvents();
    EXPECT_FALSE(lexer.analysisCurrent());   // typing does not wait for a whole analysis
    EXPECT_TRUE(QTest::qWaitFor([&] { return lexer.analysisCurrent(); }, 10000));
    EXPECT_EQ(lexer.description(int(ed.SendScintilla(QsciScintillaBase::SCI_GETSTYLEAT, 0L))).toStdString(), "Reserved word");
    ed.setLexer(nullptr);
}

} // namespace
