// The formatter's scanner: tokens with their codes, texts, keys and lines;
// comments filed in the right map under the right key; refused text.

#include "formatter/plsqllexx.h"
#include "formatter/plsqltokens.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <algorithm>
#include <string>

using namespace qv;

// Google Test uses this overload to show QString values in failure messages as quoted text instead
// of raw bytes.
static void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace {

// "NAME'text'#key@line" per token, blank-separated.
QString scanAll(const QByteArray &source)
{
    TLexxerScanner scanner(source);
    QStringList out;
    for (int code = scanner.yylex(); code != 0; code = scanner.yylex())
        out << QStringLiteral("%1'%2'#%3@%4")
                   .arg(tokenName(code), scanner.yylval.yyString, QString::number(scanner.yylval.yykey),
                        QString::number(scanner.yylineno));
    return out.join(' ');
}

// "key:text|key:text" of one comment map, keys ascending.
QString comments(const YCommentMap &map)
{
    QList<quint32> keys = map.keys();
    // Sorting the keys makes the joined string independent of the map's iteration order.
    std::sort(keys.begin(), keys.end());
    QStringList out;
    for (quint32 key : keys)
        for (const YComment &c : map.value(key))
            out << QStringLiteral("%1:%2").arg(QString::number(key), c.data);
    return out.join('|');
}

struct ScanCase {
    const char *source;
    const char *tokens;
};

class ScannerTokens : public ::testing::TestWithParam<ScanCase> {};

TEST_P(ScannerTokens, GivesCodesTextsKeysAndLines)
{
    EXPECT_EQ(scanAll(GetParam().source), QString::fromUtf8(GetParam().tokens)) << GetParam().source;
}

// A keyed token takes the next key number, and any other token carries the last one given. In "x
// := 1; end": x gets 1, ":=" stays 1, "1" gets 2, ";" gets 3, and "end" stays 3. Tokens before the
// first keyed one carry 0.
INSTANTIATE_TEST_SUITE_P(
    Table, ScannerTokens,
    ::testing::Values(
        ScanCase{"", ""},
        ScanCase{"SeLeCt a FROM t", "SELECT'SeLeCt'#0@1 IDENT'a'#1@1 FROM'FROM'#1@1 IDENT't'#2@1"},
        // keywords glued to name characters are names
        ScanCase{"BEGINX END_DATE IF1 begin", "IDENT'BEGINX'#1@1 IDENT'END_DATE'#2@1 IDENT'IF1'#3@1 BEGIN'begin'#4@1"},
        // only BEGIN, ";", names, quoted texts and numbers are keyed
        ScanCase{"x := 1; end", "IDENT'x'#1@1 ASSIGN':='#1@1 NUMLIT'1'#2@1 SEMICOLON';'#3@1 END'end'#3@1"},
        ScanCase{"@ @x ^ ^= <> !=", "AT'@'#0@1 IDENT'@x'#1@1 IDENT'^'#2@1 NE'^='#2@1 NE'<>'#2@1 NE'!='#2@1"},
        ScanCase{"t@link", "IDENT't@link'#1@1"},
        ScanCase{"\fab", "IDENT'\fab'#1@1"},
        ScanCase{"1..10", "NUMLIT'1'#1@1 DOTDOT'..'#1@1 NUMLIT'10'#2@1"},
        ScanCase{"1.", "NUMLIT'1'#1@1 DOT'.'#1@1"},
        ScanCase{"1e ", "NUMLIT'1'#1@1 IDENT'e'#2@1"},
        ScanCase{"1e5 1.5E-3 2e+7", "NUMLIT'1e5'#1@1 NUMLIT'1.5E-3'#2@1 NUMLIT'2e+7'#3@1"},
        ScanCase{"'it''s' \"a\"\"b\"", "QUOTED''it''s''#1@1 QUOTED'\"a\"\"b\"'#2@1"},
        ScanCase{"a**b||c%d", "IDENT'a'#1@1 STARSTAR'**'#1@1 IDENT'b'#2@1 BARBAR'||'#2@1 IDENT'c'#3@1 PERCENT'%'#3@1 IDENT'd'#4@1"},
        ScanCase{"a-b/c", "IDENT'a'#1@1 DASH'-'#1@1 IDENT'b'#2@1 SLASH'/'#2@1 IDENT'c'#3@1"},
        ScanCase{"$1 a$b", "IDENT'$1'#1@1 IDENT'a$b'#2@1"},
        // every kind of line break ends a line
        ScanCase{"a\r\nb\nc\rd", "IDENT'a'#1@1 IDENT'b'#2@2 IDENT'c'#3@3 IDENT'd'#4@4"},
        ScanCase{"a\n\n\nb\n", "IDENT'a'#1@1 IDENT'b'#2@4"},
        // UTF-8 names and literals pass whole
        ScanCase{"gr\xC3\xBC\xC3\x9F 'caf\xC3\xA9'", "IDENT'gr\xC3\xBC\xC3\x9F'#1@1 QUOTED''caf\xC3\xA9''#2@1"}));

struct RefusedCase {
    // A std::string is used here so that a source can hold a NUL byte, as the NUL case does with
    // its explicit length of 9.
    std::string source;
    int line;
    const char *message;
};

class ScannerRefuses : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(ScannerRefuses, RaisesWithTheLine)
{
    const RefusedCase &c = GetParam();
    // The explicit size carries the whole source, including any NUL byte, into the scanner.
    TLexxerScanner scanner(QByteArray(c.source.data(), qsizetype(c.source.size())));
    try {
        while (scanner.yylex() != 0) {
        }
        FAIL() << "no error for " << c.source;
    } catch (const EScannerError &e) {
        EXPECT_EQ(scanner.yylineno, c.line) << c.source;
        // Every scanner error message starts with "ScanLib: ", and the case's message must appear
        // somewhere in it.
        EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith("ScanLib: ")) << e.what();
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QString::fromUtf8(c.message))) << e.what();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, ScannerRefuses,
    ::testing::Values(
        RefusedCase{"a\nb ! c", 2, "unexpected character \"!\""},
        RefusedCase{"a | b", 1, "unexpected character \"|\""},
        RefusedCase{"a\n\n x \\ y", 3, "unexpected character \"\\\""},
        RefusedCase{"select 'x\ny' from t", 1, "unclosed string literal"},
        RefusedCase{"a\n\"name", 2, "unclosed quoted name"},
        RefusedCase{"a %% b", 1, "\"%%\""},
        RefusedCase{std::string("a\nNUL\0abc", 9), 2, "NUL"},
        RefusedCase{"select E'a\\n' from t", 1, "prefixed string literals"},
        RefusedCase{"x\nU&\"d\"", 2, "prefixed string literals"},
        RefusedCase{"do $$ begin end $$", 1, "dollar-quoted"},
        RefusedCase{"as $body$ x", 1, "dollar-quoted"},
        RefusedCase{"a\nb \xC3(", 2, "not valid UTF-8"},
        RefusedCase{"a \xED\xA0\x80", 1, "not valid UTF-8"}));

TEST(Scanner, ReturnsZeroAgainAfterTheEnd)
{
    TLexxerScanner scanner(QByteArray("a"));
    EXPECT_EQ(scanner.yylex(), TK_IDENT);
    EXPECT_EQ(scanner.yylex(), 0);
    EXPECT_EQ(scanner.yylex(), 0);
    // Calls after the end keep returning 0 and leave the line count unchanged.
    EXPECT_EQ(scanner.yylineno, 1);
}

TEST(Scanner, LongNamesLiteralsCommentsAndLinesScanWhole)
{
    const QByteArray name(10000, 'n');
    const QByteArray literal = '\'' + QByteArray(10000, 'l') + '\'';
    const QByteArray comment = "-- " + QByteArray(10000, 'c');
    const QByteArray blanks(20000, ' ');
    TLexxerScanner scanner(name + blanks + literal + ' ' + comment + "\nx");
    ASSERT_EQ(scanner.yylex(), TK_IDENT);
    EXPECT_EQ(scanner.yylval.yyString.size(), 10000);
    ASSERT_EQ(scanner.yylex(), TK_QUOTED);
    EXPECT_EQ(scanner.yylval.yyString.toUtf8(), literal);
    ASSERT_EQ(scanner.yylex(), TK_IDENT);
    EXPECT_EQ(scanner.yylineno, 2);
    // The comment follows code on its line, so it is filed in cmntAfter under the key of the
    // literal before it, 2.
    ASSERT_EQ(scanner.cmntAfter.value(2).size(), 1);
    EXPECT_EQ(scanner.cmntAfter.value(2).first().data.toUtf8(), comment);
}

struct CommentCase {
    // Each of the three strings is the expected content of one map in the comments() form:
    // "key:text", joined by "|", with keys ascending.
    const char *source;
    const char *inlineMap;
    const char *afterMap;
    const char *betweenMap;
};

class ScannerComments : public ::testing::TestWithParam<CommentCase> {};

TEST_P(ScannerComments, AreFiledByPrefixUnderTheKeyBefore)
{
    const CommentCase &c = GetParam();
    TLexxerScanner scanner(QByteArray(c.source));
    while (scanner.yylex() != 0) {
    }
    EXPECT_EQ(comments(scanner.cmntInline), QString::fromUtf8(c.inlineMap)) << c.source;
    EXPECT_EQ(comments(scanner.cmntAfter), QString::fromUtf8(c.afterMap)) << c.source;
    EXPECT_EQ(comments(scanner.cmntBetween), QString::fromUtf8(c.betweenMap)) << c.source;
}

// Each comment is filed under the key of the last keyed token before it, or 0 before any. In the
// first case, a is 1, t is 2 and ";" is 3, so both comments go under 3. A block comment that spans
// lines goes to cmntBetween, even when code comes before it.
INSTANTIATE_TEST_SUITE_P(
    Table, ScannerComments,
    ::testing::Values(
        // behind ";" on its line: after; alone on the next line: between; both under the key of ";"
        CommentCase{"select a from t;   -- note\n-- own line\nselect b", "", "3:-- note", "3:-- own line"},
        // "//" takes no prefix: such a comment counts as one behind code
        CommentCase{"a; // slashes\n\t// own", "", "2:// slashes|2:// own", ""},
        CommentCase{"a /* x */ b", "1:/* x */", "", ""},
        CommentCase{"a /* x\n y */ b", "", "", "1:/* x\n y */"},
        CommentCase{"a\n  /* own */ b", "", "", "1:/* own */"},
        CommentCase{"a /* x *y **/ b /* q */ /* r */", "1:/* x *y **/|2:/* q */|2:/* r */", "", ""},
        CommentCase{"a /* open to the end\nb", "", "", "1:/* open to the end\nb"},
        CommentCase{"-- head\n/* head2 */ a", "", "0:-- head", "0:/* head2 */"},
        CommentCase{"a--b", "", "1:--b", ""},
        CommentCase{"a -- one\n -- two\n", "", "1:-- one", "1:-- two"},
        // LF-only and CR-only text behave like CR LF text
        CommentCase{"a;\r\n-- c\r\nb -- d\r\n", "", "3:-- d", "2:-- c"},
        CommentCase{"a;\r-- c\rb -- d\r", "", "3:-- d", "2:-- c"}));

} // namespace
