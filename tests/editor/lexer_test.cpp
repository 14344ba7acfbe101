#include "editor/lexerengine.h"
#include "editor/lexerrules.h"
#include "editor/sqllexer.h"
#include "editor/sqltextedit.h"

#include <Qsci/qsciscintilla.h>

#include <QCoreApplication>
#include <QAccessible>
#include <QInputMethodQueryEvent>
#include <QSignalSpy>
#include <QStringDecoder>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>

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
    // characters no rule matches ("*", a lone "$") give no token
    {RuleSetId::OracleSql, "$1 * $x", "1|5|Number; x|2|Identifier"},
    // dollar-quoted strings are one string: no keywords inside, a ";" inside ends nothing; the
    // closing tag must repeat the opening one in its case; unterminated runs to the end
    {RuleSetId::OracleSql, "as $$ select 1; $$; select", "as|11|Operators; $$ select 1; $$|4|String; ;|3|Symbol; select|10|Reserved word"},
    {RuleSetId::OracleSql, "$fn$ a $$ b $Fn$ c $fn$ x", "$fn$ a $$ b $Fn$ c $fn$|4|String; x|2|Identifier"},
    {RuleSetId::OracleSql, "$_t1$\nfrom\n$_t1$", "$_t1$\nfrom\n$_t1$|4|String"},
    {RuleSetId::OracleSql, "$body$ delete", "$body$ delete|4|String"},
    {RuleSetId::OracleSqlMainOutput, "do $$ begin end $$", "do|11|Operators; $$ begin end $$|4|String"},
    {RuleSetId::PlSqlOutputPane, "$q$ select $q$", "$q$ select $q$|4|String"},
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

TEST(LexerRanges, SemicolonInsideDollarQuotesEndsNoStatement)
{
    LexerEngine engine(ruleSet(RuleSetId::OracleSql));
    const Analysis a = engine.analyze(
        QStringLiteral("create function f() returns int as $$ select 1; drop table t; $$ language sql;\nselect 2"));
    const int dropRule = engine.rules().findRule(QStringLiteral("drop"));
    QStringList spans;
    for (const Range &r : a.ranges)
        if (r.rule == dropRule)
            spans << a.tokenText(r.firstToken).toString() + QLatin1String("..") + a.tokenText(r.lastToken).toString() +
                         QLatin1Char('@') + QString::number(a.tokens[r.lastToken].start);
    EXPECT_EQ(spans, QStringList{QStringLiteral("create..;@77")});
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
        // a zero-width no-break space (U+FEFF) first: a character of the text, not a byte-order mark
        {RuleSetId::OracleSql, "\xef\xbb\xbfselect 1 from t", "from", "Reserved word"},
    };
    for (const Case &c : cases) {
        QsciScintilla ed;
        SqlLexer lexer(c.set);
        ed.setLexer(&lexer);
        // (QString::fromUtf8 would take a U+FEFF first for a byte-order mark)
        const QString text = QStringDecoder(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom).decode(QByteArray(c.text));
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

// After each edit the map gives what a map of the edited text made anew gives, at every
// character: edits that add, remove and replace wide characters and whole surrogate pairs.
TEST(SqlLexerAdapter, BytePositionsFollowEdits)
{
    struct Edit {
        int pos, removed;
        const char16_t *inserted;
    };
    const Edit edits[] = {
        {0, 0, u"x"},      {3, 0, u"\u00e9\u20ac"}, {2, 3, u""},    {1, 2, u"\U0001F600"},
        {5, 1, u"abc"},    {0, 3, u"\u00fc"},      {8, 0, u"\U0001F600\u00e9"}, {4, 6, u"q"},
    };
    QString text = QStringLiteral("a\u00e9\u20ac\U0001F600b caf\u00e9 na\u00efve \U0001F600\U0001F600 end");
    BytePositions positions(text);
    for (const Edit &e : edits) {
        const QString inserted = QString::fromUtf16(e.inserted);
        text.replace(e.pos, e.removed, inserted);
        positions.update(e.pos, e.removed, inserted);
        const BytePositions fresh(text);
        ASSERT_EQ(positions.length(), fresh.length()) << e.pos;
        ASSERT_EQ(positions.byteLength(), fresh.byteLength()) << e.pos;
        for (int c = 0; c <= text.size(); ++c)
            ASSERT_EQ(positions.toByte(c), fresh.toByte(c)) << "after the edit at " << e.pos << ", character " << c;
    }
}

// The byte offset of every character position of a text, worked out character by character:
// a surrogate pair takes four bytes (a position between its halves is at its start), a half
// alone three, as UTF-8 writes it.
std::vector<int> byteOffsets(const QString &text)
{
    std::vector<int> at(size_t(text.size()) + 1, 0);
    for (qsizetype i = 0; i < text.size();) {
        const char16_t c = text.at(i).unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            at[size_t(i) + 1] = at[size_t(i)];
            at[size_t(i) + 2] = at[size_t(i)] + 4;
            i += 2;
        } else {
            at[size_t(i) + 1] = at[size_t(i)] + (c < 0x80 ? 1 : c < 0x800 ? 2 : 3);
            ++i;
        }
    }
    return at;
}

// Every character and every byte of the map against the offsets worked out anew.
::testing::AssertionResult mapsText(const BytePositions &p, const QString &text)
{
    const std::vector<int> at = byteOffsets(text);
    if (p.length() != text.size() || p.byteLength() != at.back())
        return ::testing::AssertionFailure() << "length " << p.length() << "/" << text.size() << ", bytes "
                                             << p.byteLength() << "/" << at.back();
    int hint = 0;
    for (int c = 0; c <= int(text.size()); ++c) {
        if (p.toByte(c) != at[size_t(c)])
            return ::testing::AssertionFailure() << "toByte(" << c << ") = " << p.toByte(c) << ", not " << at[size_t(c)];
        if (p.toByteOnward(c, hint) != at[size_t(c)])
            return ::testing::AssertionFailure() << "toByteOnward(" << c << ") = " << p.toByteOnward(c, hint);
    }
    size_t c = 0;
    for (int b = 0; b <= at.back(); ++b) {
        while (at[c] < b)
            ++c;   // the first character boundary at or after the byte
        if (p.toChar(b) != int(c))
            return ::testing::AssertionFailure() << "toChar(" << b << ") = " << p.toChar(b) << ", not " << c;
    }
    if (p.toChar(at.back() + 5) != text.size() || p.toChar(-1) != 0 || p.toByte(-1) != 0 || p.toByte(int(text.size()) + 3) != at.back())
        return ::testing::AssertionFailure() << "outside the text";
    return ::testing::AssertionSuccess();
}

void followEditsOverBlocks(const QString &line);

// Texts of many blocks (of characters of all widths, and of ASCII with characters of one
// width only) edited where the blocks meet, inside surrogate pairs, over whole blocks, down to
// nothing and back, and to plain ASCII: after each edit the map, updated from the text as
// characters and as UTF-8, gives every offset worked out anew.
TEST(SqlLexerAdapter, BytePositionsFollowEditsOverBlocks)
{
    const QString lines[] = {
        QStringLiteral("select '\u041f\u0440\u0438\u0432\u0435\u0442 \u043c\u0438\u0440' as \u043f\u043e\u043b\u0435, "
                       "'\u65e5\u672c' \U0001F600\U0001F600x;\n"),
        QStringLiteral("select '\u041f\u0440\u0438\u0432\u0435\u0442 \u043c\u0438\u0440' as \u043f\u043e\u043b\u0435;\n"),
        QStringLiteral("select '\u65e5\u672c\u8a9e' as x;\n"),
        QStringLiteral("select '\U0001F600\U0001F600 \U0001F600' as y;\n"),
    };
    for (const QString &line : lines)
        ASSERT_NO_FATAL_FAILURE(followEditsOverBlocks(line)) << line.toStdString();
}

// The map of a text made of `line` over and over, edited as above.
void followEditsOverBlocks(const QString &line)
{
    QString text;
    while (text.size() < 6 * BytePositions::kBlockUnits)
        text += line;
    const int block = BytePositions::kBlockUnits;
    // where an edit goes: a fixed place, or a surrogate pair's first half after a place and so on
    auto at = [](int pos) { return [pos](const QString &) { return pos; }; };
    auto pairAfter = [](int pos, int offset) {
        return [pos, offset](const QString &t) {
            const int pair = int(t.indexOf(QChar(0xD83D), pos));
            return pair < 0 ? pos : pair + offset;   // (a text without pairs: a place as any)
        };
    };
    struct Edit {
        const char *what;
        std::function<int(const QString &)> pos;
        int removed;
        QString inserted;
    };
    const QString emoji = QStringLiteral("\U0001F600");
    const QString cyrillic = QStringLiteral("\u0436\u0443\u043a");
    const Edit edits[] = {
        {"typed at a block's end", at(block - 1), 0, cyrillic},
        {"typed again there", at(block + 1), 0, cyrillic},
        {"across a block boundary", at(block - 7), 20, emoji + QStringLiteral("ab")},
        {"between the halves of a pair", pairAfter(2 * block, 1), 0, QStringLiteral("x")},
        {"a pair's first half", pairAfter(3 * block, 0), 1, QString()},
        {"a pair's second half", pairAfter(4 * block, 1), 1, QString()},
        {"from inside one pair to inside another", pairAfter(4 * block + 100, 1), 40, QStringLiteral("y")},
        {"whole blocks", at(block / 2), 3 * block, QString()},
        {"a long text in the middle", at(100), 0, QString(line).repeated(40)},
        {"a pair as the text's start", at(0), 0, emoji},
        {"everything", at(0), -1, QString()},
        {"into nothing", at(0), 0, QString(line).repeated(12)},
        {"all of it ASCII again", at(0), -1, QStringLiteral("select 1;\n").repeated(300)},
        {"wide again in the middle", at(1500), 3, cyrillic},
        {"that removed again", at(1500), 3, QString()},
    };
    BytePositions byChars(text);
    BytePositions byUtf8 = BytePositions::ofUtf8(text.toUtf8().constData(), text.toUtf8().size());
    ASSERT_TRUE(mapsText(byChars, text));
    ASSERT_TRUE(mapsText(byUtf8, text));
    for (const Edit &e : edits) {
        const int pos = e.pos(text);
        ASSERT_GE(pos, 0) << e.what;
        const int removed = e.removed < 0 ? int(text.size()) - pos : e.removed;
        text.replace(pos, removed, e.inserted);
        byChars.update(pos, removed, e.inserted);
        byUtf8.updateUtf8(pos, removed, e.inserted.toUtf8());
        ASSERT_TRUE(mapsText(byChars, text)) << e.what;
        ASSERT_TRUE(mapsText(byUtf8, text)) << e.what;
    }
}

// The map takes a small part of a byte a character (less than a quarter for a script of one
// alphabet), nothing to speak of for ASCII.
TEST(SqlLexerAdapter, BytePositionsAreCompact)
{
    const QString wide = QStringLiteral("select '\u041f\u0440\u0438\u0432\u0435\u0442' as \u043f\u043e\u043b\u0435;\n").repeated(40000);
    const QString ascii = QStringLiteral("select 'hello' as field;\n").repeated(40000);
    const BytePositions w(wide), a(ascii);
    EXPECT_LT(w.memoryBytes(), wide.size() / 4);
    EXPECT_LT(a.memoryBytes(), ascii.size() / 20);
    BytePositions grown{QString()};
    for (int k = 0; k < 40000; ++k)   // typed a line at a time at the end
        grown.update(grown.length(), 0, wide.left(26));
    EXPECT_TRUE(mapsText(grown, wide.left(26).repeated(40000)));
    EXPECT_LT(grown.memoryBytes(), grown.length() / 4);
}

// Everything an analysis holds, as comparable text.
std::string snapshot(const Analysis &a)
{
    QStringList out;
    for (int i = 0; i < a.tokens.size(); ++i)
        out << QStringLiteral("%1+%2:%3/%4").arg(QString::number(a.tokens[i].start), QString::number(a.tokens[i].length),
                                                  QString::number(a.tokens[i].type), QString::number(a.tokens[i].style));
    QStringList ranges;
    for (const Range &r : a.ranges)
        ranges << QStringLiteral("%1:%2-%3%4").arg(QString::number(r.rule), QString::number(r.firstToken),
                                                   QString::number(r.lastToken), r.collapsible ? QString() : QStringLiteral("!"));
    ranges.sort();
    out << ranges;
    for (const AliasPair &p : a.aliasPairs)
        out << QStringLiteral("alias %1=%2").arg(QString::number(p.aliasToken), QString::number(p.tableToken));
    for (int t : a.separatorTokens)
        out << QStringLiteral("separator %1").arg(t);
    return out.join(QLatin1Char('\n')).toStdString();
}

// A short digest of a long text (FNV-1a), for pinned results.
std::string fnv1a(const std::string &s)
{
    quint64 h = 14695981039346656037ull;
    for (const char ch : s)
        h = (h ^ quint8(ch)) * 1099511628211ull;
    return QString::number(h, 16).toStdString();
}

QString mixedScript(int blocks)
{
    static const char *block =
        "select o.id, o.name nm, 'it''s' from orders o join lines l on l.id = o.id where o.x > 1.5e3;\n"
        "/* note\n   two lines */ update t set a = $$ select; $$ where b = -1; -- tail\n"
        "create or replace function f(a int, b text) returns int as $body$\nbegin\n  return a;\nend\n$body$;\n"
        "procedure p is begin if x then null; end if; loop exit; end loop; end p;\n"
        "insert into t (a, b) values (1, 'naïve 😀');\n";
    QString text;
    for (int i = 0; i < blocks; ++i)
        text += QString::fromUtf8(block);
    return text;
}

// An edit followed around its place gives exactly what a whole analysis of the new text gives.
TEST(LexerIncremental, EditsMatchAWholeAnalysis)
{
    struct Edit {
        const char *anchor;   // the edit is at this text's occurrence in the middle of the script
        int offset, removed;
        const char *inserted;
    };
    const Edit edits[] = {
        {"select o.id", 3, 0, "x"},           // inside a keyword: no keyword any more
        {"select o.id", 6, 0, "\n"},          // a line break between tokens
        {"orders o", 6, 0, " "},              // splits a name
        {"/* note", 0, 2, ""},                // a comment loses its start
        {"update t", 0, 0, "/*"},             // an unclosed comment runs to the end
        {"= $$ select", 2, 2, ""},            // a dollar quote loses its opening
        {"update t", 0, 0, "$q$"},            // an unclosed dollar quote
        {"returns int", 0, 0, "'"},           // an unclosed string
        {"where b = -1;", 12, 1, ""},         // a statement loses its end
        {"procedure p is", 10, 1, "q"},       // the name an "end p" must repeat
        {"end p;", 4, 1, "q"},
        {"loop exit", 0, 4, "LOOP"},
        {"values (1", 0, 6, "naïve😀"},
        {"nm, ", 0, 2, "as nm2 from x y"},
        {"select o.id", 0, 90, ""},           // a whole line goes
        {"update t", 0, 0, "*/"},             // a closer after a closed comment
        {"two lines */", 10, 2, ""},          // a comment loses its end: it runs to the next closer
        {"two lines */", 9, 0, "*/ x /*"},    // a comment closed early and a new one opened
        {"update t", 0, 0, "/* n select from */"},
    };
    // longer than the editor analyses whole on every edit
    const QString script = mixedScript(30);
    ASSERT_GT(script.toUtf8().size(), SqlLexer::kSynchronousLength);
    for (RuleSetId set : {RuleSetId::OracleSql, RuleSetId::PlSql, RuleSetId::MySql, RuleSetId::PlSqlOutputPane}) {
        LexerEngine engine(ruleSet(set));
        for (const Edit &e : edits) {
            const QString anchor = QString::fromUtf8(e.anchor);
            const int pos = int(script.indexOf(anchor, script.size() / 2)) + e.offset;
            ASSERT_GE(pos, e.offset) << e.anchor;
            Analysis a = engine.analyze(script);
            const QString inserted = QString::fromUtf8(e.inserted);
            engine.update(a, pos, e.removed, inserted);
            QString edited = script;
            edited.replace(pos, e.removed, inserted);
            ASSERT_EQ(a.text, edited);
            EXPECT_EQ(snapshot(a), snapshot(engine.analyze(edited))) << e.anchor << " in set " << int(set);
        }
    }
}

// Many edits in a row, each followed on the analysis the one before left.
TEST(LexerIncremental, TypingAndDeletingInARow)
{
    const QString palette = QStringLiteral("a1;'$ \n-/*().e");
    for (RuleSetId set : {RuleSetId::OracleSql, RuleSetId::PlSql}) {
        LexerEngine engine(ruleSet(set));
        Analysis a = engine.analyze(mixedScript(6));
        quint32 seed = 12345;
        auto next = [&seed](int n) {
            seed = seed * 1103515245u + 12345u;
            return int((seed >> 8) % quint32(n));
        };
        for (int round = 0; round < 120; ++round) {
            const int pos = next(int(a.text.size()) + 1);
            if (next(3) == 0 && pos < a.text.size())
                engine.update(a, pos, 1 + next(std::min<int>(3, int(a.text.size()) - pos)), QString());
            else
                engine.update(a, pos, 0, QString(palette[next(int(palette.size()))]));
            ASSERT_EQ(snapshot(a), snapshot(engine.analyze(a.text))) << "round " << round << " set " << int(set);
        }
    }
}

// A long script (past the length the editor analyses whole on every edit): a block comment typed
// in its middle, one key at a time, and taken away again, gives what a whole analysis gives.
TEST(LexerIncremental, ACommentTypedInALongScriptMatchesAWholeAnalysis)
{
    const QString script = mixedScript(7000);   // 70,000 lines
    const int middle = int(script.indexOf(QStringLiteral("update t"), script.size() / 2));
    struct Edit { int at; int removed; const char *inserted; bool check; };
    // typed key by key: an opener (the comment runs to the next closer), the words, the closer;
    // then the closer and the opener taken away again
    const Edit edits[] = {
        {0, 0, "/", false}, {1, 0, "*", true}, {2, 0, " ", false}, {3, 0, "n", false}, {4, 0, "\n", true},
        {5, 0, "s", false}, {6, 0, "elect from *", false}, {18, 0, "/", true},
        {17, 2, "", true}, {0, 2, "", true},
    };
    {
        const RuleSetId set = RuleSetId::OracleSql;   // the SQL editor's rules
        LexerEngine engine(ruleSet(set));
        Analysis a = engine.analyze(script);
        for (const Edit &e : edits) {
            engine.update(a, middle + e.at, e.removed, QString::fromLatin1(e.inserted));
            if (e.check) {
                ASSERT_EQ(snapshot(a), snapshot(engine.analyze(a.text))) << "at " << e.at << " set " << int(set);
            }
        }
        EXPECT_EQ(a.text, script.left(middle) + QStringLiteral(" n\nselect from ") + script.mid(middle));
    }
}

const RuleSetId kAllSets[] = {RuleSetId::OracleSql, RuleSetId::OracleSqlMainOutput, RuleSetId::PlSql,
                              RuleSetId::PlSqlOutputPane, RuleSetId::MySql};

// The shortcuts that find tokens without running a rule's pattern find exactly what the
// patterns find: every set analysed with and without its hints, on edge cases and on many
// short texts drawn from the characters the shortcuts look at.
TEST(LexerScanner, ShortcutsFindWhatThePatternsFind)
{
    QStringList texts = {
        QStringLiteral("12e5 1e5 1.5 1. .5 1.5e 1.5e+ 1.5e-3 12E+7x 3.e4 1..2 1.2.3 007"),
        QStringLiteral("1\u0663 1.\u0663 12e\u0663 1.5e+\u0663 \u0663 1\U0001D7D8"),
        QStringLiteral("'a' 'it''s' 'open\nline \"q\" \"unclosed"),
        QStringLiteral("/* c */ /*/ x */ /**/ /* open"),
        QStringLiteral("-- c\rstill\n-x --\u2028y\n--\u0085z\n# h\n#"),
        QStringLiteral("a/-b /*-- c */ -/* ; $$ x $$ $t$ y $T$ $t$"),
    };
    const QString alphabet = QStringLiteral("aeE19.+-/*'\"#$ \n\r;(_\u0663\u017f\u00e9\u2028\u0085\u0436\u212a") +
                             QStringLiteral("\U0001D7D8");
    quint32 seed = 2024;
    auto next = [&seed](int n) {
        seed = seed * 1103515245u + 12345u;
        return int((seed >> 8) % quint32(n));
    };
    for (int t = 0; t < 3000; ++t) {
        QString text;
        for (int k = next(30); k > 0; --k) {
            const int i = next(int(alphabet.size()) - 1);
            // the last two code units are one surrogate pair: never one half alone
            text += QChar::isHighSurrogate(alphabet[i].unicode()) ? alphabet.mid(i, 2) : alphabet.mid(i, 1);
        }
        texts << text;
    }
    for (RuleSetId set : kAllSets) {
        auto plain = std::make_shared<RuleSet>(*ruleSet(set));
        plain->tokenHints.clear();
        LexerEngine hinted(ruleSet(set)), patterns(plain);
        for (const QString &text : texts)
            ASSERT_EQ(snapshot(hinted.analyze(text)), snapshot(patterns.analyze(text)))
                << "set " << int(set) << " text " << text.toStdString();
    }
}

// What every rule set makes of a long mixed script, pinned (a digest of every token's place,
// type and style, every range, alias and separator): work on the engine's speed leaves it as it is.
TEST(LexerEngineLimits, AnalysisOfAMixedScriptIsPinned)
{
    const QString script = mixedScript(40) + QStringLiteral("SELECT o.id, sum(l.amount) AS total -- t\n"
                                                            "FROM orders o JOIN order_lines l ON l.order_id = o.id\n"
                                                            "WHERE o.created > '2024-01-01' AND o.state IN ('open');\n");
    QStringList digests;
    for (RuleSetId set : kAllSets) {
        LexerEngine engine(ruleSet(set));
        digests << QString::fromStdString(fnv1a(snapshot(engine.analyze(script))));
    }
    EXPECT_EQ(digests.join(QLatin1Char(' ')).toStdString(),
              "7403386ed40962df fdd4e4a7192abc98 587d2eec14226a6e ea22aff40cb2dc4e 2be24f46ee654276");
}

TEST(LexerEngineLimits, LargeTextIsAnalysedWhole)
{
    QString text;
    const QString chunk = QStringLiteral("select a.x, 'str' from orders a where a.id = 1; -- note\n");
    int chunks = 0;
    for (; text.size() < 1000000; ++chunks)
        text += chunk;
    LexerEngine engine(ruleSet(RuleSetId::OracleSql));
    const Analysis a = engine.analyze(text);
    EXPECT_GT(a.tokens.size(), 100000);
    // every line is read as the first one is: no matching runs past a line or gives up
    EXPECT_EQ(a.tokens.size(), engine.analyze(chunk).tokens.size() * chunks);
}

} // namespace

namespace {

TEST(SqlLexerAdapter, TypingInALargeTextRecoloursAtOnceAndFoldsAfterAPause)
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
    QSignalSpy finished(&lexer, &SqlLexer::analysisFinished);
    const long line = 1000;
    const long at = long(ed.SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, line));
    ed.SendScintilla(QsciScintillaBase::SCI_INSERTTEXT, at, "select x,\n y;\n");
    ed.SendScintilla(QsciScintillaBase::SCI_COLOURISE, at, at + 40);
    // no pause needed for the colours, and they are those of a whole analysis
    EXPECT_TRUE(lexer.analysisCurrent());
    EXPECT_EQ(lexer.description(int(ed.SendScintilla(QsciScintillaBase::SCI_GETSTYLEAT, at))).toStdString(), "Reserved word");
    EXPECT_EQ(lexer.description(int(ed.SendScintilla(QsciScintillaBase::SCI_GETSTYLEAT, at - 3))).toStdString(), "String");
    LexerEngine engine(ruleSet(RuleSetId::OracleSql));
    EXPECT_EQ(snapshot(lexer.analysis()), snapshot(engine.analyze(ed.text())));
    EXPECT_EQ(finished.count(), 0);
    // the fold point of the new two-line statement comes after the pause
    QTRY_COMPARE(finished.count(), 1);
    EXPECT_TRUE(ed.SendScintilla(QsciScintillaBase::SCI_GETFOLDLEVEL, line) & QsciScintillaBase::SC_FOLDLEVELHEADERFLAG);
    ed.setLexer(nullptr);
}

// Every byte's style and every line's fold level of an editor, as comparable text.
std::string stylesAndFolds(QsciScintilla &ed)
{
    ed.SendScintilla(QsciScintillaBase::SCI_COLOURISE, 0L, -1L);
    const long length = long(ed.SendScintilla(QsciScintillaBase::SCI_GETLENGTH));
    std::string out;
    out.reserve(size_t(length) + size_t(ed.lines()) * 4);
    for (long i = 0; i < length; ++i)
        out += char('0' + ed.SendScintilla(QsciScintillaBase::SCI_GETSTYLEAT, i));
    for (int line = 0; line < ed.lines(); ++line)
        out += '|' + std::to_string(ed.SendScintilla(QsciScintillaBase::SCI_GETFOLDLEVEL, line));
    return out;
}

// What the editor shows of a mixed script (every byte's style, every line's fold level), read
// from the document and styled whole (longer than one chunk of styles), pinned for two rule sets: work on the speed of colouring
// leaves it as it is.
TEST(SqlLexerAdapter, StylesAndFoldsOfAMixedScriptArePinned)
{
    const QString script = QStringLiteral("\t  \u00e9t\u00e9 \U0001F600 x\n") + mixedScript(300) + QStringLiteral("  \n");
    QStringList digests;
    for (RuleSetId set : {RuleSetId::OracleSql, RuleSetId::PlSql}) {
        QsciScintilla ed;
        SqlLexer lexer(set);
        ed.setLexer(&lexer);
        ed.setText(script);
        lexer.analyzeNow();
        digests << QString::fromStdString(fnv1a(stylesAndFolds(ed)));
        ed.setLexer(nullptr);
    }
    EXPECT_EQ(digests.join(QLatin1Char(' ')).toStdString(), "7d44da1210dd37b0 f902ce1628b4e6ff");
}

// The same in the editor itself: a block comment typed key by key in the middle of a long
// script colours and folds as the whole text analysed afresh does.
TEST(SqlLexerAdapter, ACommentTypedInALongScriptColoursAsAWholeAnalysis)
{
    const QString script = mixedScript(7000);   // 70,000 lines
    QsciScintilla ed;
    SqlLexer lexer(RuleSetId::OracleSql);
    ed.setLexer(&lexer);
    ed.setText(script);
    lexer.analyzeNow();
    ed.resize(400, 300);
    ed.show();
    const int line = int(script.left(int(script.indexOf(QStringLiteral("update t"), script.size() / 2))).count(QLatin1Char('\n')));
    ed.setCursorPosition(line, int(ed.text(line).indexOf(QStringLiteral("update t"))));
    ed.ensureLineVisible(line);
    QSignalSpy finished(&lexer, &SqlLexer::analysisFinished);
    QTest::keyClicks(ed.viewport(), QStringLiteral("/* n select from */"));
    QCoreApplication::processEvents();
    QTRY_VERIFY(finished.count() > 0);

    QsciScintilla fresh;
    SqlLexer freshLexer(RuleSetId::OracleSql);
    fresh.setLexer(&freshLexer);
    fresh.setText(ed.text());
    freshLexer.analyzeNow();
    EXPECT_TRUE(ed.text(line).contains(QStringLiteral("/* n select from */update t")));
    EXPECT_TRUE(stylesAndFolds(ed) == stylesAndFolds(fresh));
    ed.setLexer(nullptr);
    fresh.setLexer(nullptr);
}

// Input methods and assistive tools see the editor's text in characters (UTF-16 offsets):
// input methods the caret's line only, assistive tools the whole text when they ask.
TEST(SqlTextEdit, InputMethodsGetTheCaretLineAndAssistiveToolsTheText)
{
    SqlTextEdit ed;
    ed.setText(QStringLiteral("select 1;\nsélect 😀 x;\nselect 3;"));
    ed.SendScintilla(QsciScintillaBase::SCI_GOTOPOS, 22UL);   // after the emoji: 10 + 8 + 4 bytes
    QInputMethodQueryEvent query(Qt::ImSurroundingText | Qt::ImCursorPosition);
    QCoreApplication::sendEvent(&ed, &query);
    EXPECT_EQ(query.value(Qt::ImSurroundingText).toString(), QStringLiteral("sélect 😀 x;"));
    EXPECT_EQ(query.value(Qt::ImCursorPosition).toInt(), 9);
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(&ed);
    ASSERT_TRUE(iface && iface->textInterface());
    EXPECT_EQ(iface->textInterface()->characterCount(), ed.text().size());
    EXPECT_EQ(iface->textInterface()->cursorPosition(), 10 + 9);
    EXPECT_EQ(iface->textInterface()->text(10, 16), QStringLiteral("sélect"));
    iface->textInterface()->setSelection(0, 10, 16);
    EXPECT_EQ(ed.selectedText(), QStringLiteral("sélect"));
}

} // namespace
