// The formatter component: parse once per source, print on every read, hand the
// text back unchanged with a line on any failure.
#include "formatprofiles.h"
#include "support/testenv.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace qv::test {
namespace {

// Exercises the formatter object from its setters to its output. Each test builds a
// TPLSQLFormatter, sets options one by one or as a whole profile, gives it a source and reads
// Formatted(), ErrorLine() and ErrorReason(). The tests pin down two contracts. Under caching, a
// successful parse is kept and reprinted after option changes, while a failed one is tried again
// on every read. Under failure, the source comes back unchanged with a line and a reason.
// yCompareFormatted is checked on its own, and formatWith from the helpers header runs the
// one-shot cases.
TEST(TPLSQLFormatter, ConstructionValuesAndSetterLimits)
{
    TPLSQLFormatter f;
    // A fresh formatter reports -1 as its error line, and later tests rely on -1 also meaning the
    // last read succeeded.
    EXPECT_EQ(f.ErrorLine(), -1);
    EXPECT_EQ(f.TabSize(), 0);
    EXPECT_EQ(f.RightMargin(), 0);
    EXPECT_EQ(f.CaseForKeywords(), ycUpper);
    EXPECT_FALSE(f.SelectStacked());

    // Each row pairs a setter with its getter through member pointers, so one loop checks several
    // limits. The field out is what the getter must return after set(in): a right margin of 10
    // reads back as 16, and a tab size of one billion reads back as kMaxTabSize.
    struct Case { void (TPLSQLFormatter::*set)(int); int (TPLSQLFormatter::*get)() const; int in, out; };
    const Case cases[] = {
        {&TPLSQLFormatter::setTabSize, &TPLSQLFormatter::TabSize, 0, 1},
        {&TPLSQLFormatter::setTabSize, &TPLSQLFormatter::TabSize, 1000000000, kMaxTabSize},
        {&TPLSQLFormatter::setIndentSize, &TPLSQLFormatter::IndentSize, -4, 1},
        {&TPLSQLFormatter::setIndentSize, &TPLSQLFormatter::IndentSize, 4, 4},
        {&TPLSQLFormatter::setRightMargin, &TPLSQLFormatter::RightMargin, 10, 16},
        {&TPLSQLFormatter::setRightMargin, &TPLSQLFormatter::RightMargin, 100000, kMaxMargin},
        {&TPLSQLFormatter::setCommentsMargin, &TPLSQLFormatter::CommentsMargin, 15, 16},
        {&TPLSQLFormatter::setCommentsMargin, &TPLSQLFormatter::CommentsMargin, 60, 60},
    };
    // All rows run on the same formatter in order, but each row reads back only the value it just
    // set, so an earlier row cannot change a later one's result. The streamed input names the
    // failing row.
    for (const Case &c : cases) {
        (f.*c.set)(c.in);
        EXPECT_EQ((f.*c.get)(), c.out) << c.in;
    }
    // Case settings outside the known values are not rejected but mapped: 9 must read back as
    // ycFixed and -1 as ycUpper.
    f.setCaseForOthers(9);
    EXPECT_EQ(f.CaseForOthers(), ycFixed);
    f.setCaseForOthers(-1);
    EXPECT_EQ(f.CaseForOthers(), ycUpper);
}

TEST(TPLSQLFormatter, CommaStylesExcludeEachOtherAndCompactSticks)
{
    TPLSQLFormatter f;
    // Trailing then leading: the later choice wins and clears the earlier one, and compact stays
    // off while another style is active.
    f.setCommaTrailing(true);
    f.setCommaLeading(true);
    EXPECT_TRUE(f.CommaLeading());
    EXPECT_FALSE(f.CommaTrailing());
    EXPECT_FALSE(f.CommaCompact());
    // With leading turned off and no other style chosen, compact becomes the active style.
    f.setCommaLeading(false);
    EXPECT_TRUE(f.CommaCompact());
    // Clearing compact directly has no effect; only choosing another style turns it off, as CDM
    // leading does next, which also clears plain leading.
    f.setCommaCompact(false);
    EXPECT_TRUE(f.CommaCompact());
    f.setCommaCDMLeading(true);
    EXPECT_FALSE(f.CommaCompact());
    EXPECT_TRUE(f.CommaCDMLeading());
    EXPECT_FALSE(f.CommaLeading());
}

TEST(TPLSQLFormatter, BlankSourceGivesEmptyTextAndKeepsTheErrorLine)
{
    TPLSQLFormatter f;
    // A first source with a syntax error leaves a real error line to compare against after the
    // blank source.
    f.applyMainWindowDefaults();
    f.setSource(QStringLiteral("select\nfrom\n;"));
    f.Formatted();
    const int line = f.ErrorLine();
    EXPECT_NE(line, -1);
    // A source of only blanks, tabs and line breaks yields an empty string rather than the source,
    // and it does not reset ErrorLine: the value from the failed read before must survive.
    f.setSource(QStringLiteral("  \n\t\n "));
    EXPECT_EQ(f.Formatted(), QString());
    EXPECT_EQ(f.ErrorLine(), line);
}

TEST(TPLSQLFormatter, SyntaxErrorReturnsTheSourceWithItsLineAndParsesAgain)
{
    TPLSQLFormatter f;
    f.applyMainWindowDefaults();
    const QString source = QStringLiteral("select a\nfrom t\nwhere and;\n");
    f.setSource(source);
    // On failure the source text itself is returned, so a caller can always show Formatted() in
    // place of the input.
    EXPECT_EQ(f.Formatted(), source);
    EXPECT_EQ(f.ErrorLine(), 3);
    // A second read of the same failing source parses again instead of reusing the failed result,
    // as a parseCount() of 2 confirms.
    EXPECT_EQ(f.Formatted(), source);
    EXPECT_EQ(f.parseCount(), 2);
}

TEST(TPLSQLFormatter, OptionChangeReprintsTheKeptTreeWithoutParsing)
{
    TPLSQLFormatter f;
    f.setOptions(printerProfile());
    f.setSource(QStringLiteral("select a, b from t;"));
    // Under printerProfile the select list is stacked with a leading comma and everything in upper
    // case; this first read is the only parse.
    EXPECT_EQ(f.Formatted(), QStringLiteral("SELECT A\n      ,B\n  FROM T;\n"));
    // Changing layout and case options afterwards must reprint from the tree kept by the first
    // parse. So parseCount() stays 1 while the text changes completely.
    f.setSelectStacked(false);
    f.setCaseForKeywords(ycLower);
    f.setCaseForOthers(ycLower);
    EXPECT_EQ(f.Formatted(), QStringLiteral("select a, b\n  from t;\n"));
    EXPECT_EQ(f.parseCount(), 1);
    EXPECT_EQ(f.ErrorLine(), -1);
}

TEST(TPLSQLFormatter, EveryRefusalKeepsTheTextAndSaysWhyAndWhere)
{
    const struct { const char *source; int line; const char *reason; } cases[] = {
        {"select a\nfrom t\nwhere and;\n", 3, "syntax error"},
        {"select a\nfrom t\nwhere b = 'open;\n", 3, "unclosed string literal"},
        {"select a from t;\nselect $$x$$ from t;", 2, "dollar-quoted text is not supported"},
        {"select e'x' from t;", 1, "prefixed string literals are not supported"},
        {"select a\n  from t\n where b = 1 ! 2;", 3, "unexpected character \"!\""},
    };
    for (const auto &c : cases) {
        // A new formatter per row keeps one row's error state from leaking into the next.
        TPLSQLFormatter f;
        f.setOptions(printerProfile());
        const QString source = QString::fromLatin1(c.source);
        f.setSource(source);
        EXPECT_EQ(f.Formatted(), source) << c.source;
        EXPECT_EQ(f.ErrorLine(), c.line) << c.source;
        EXPECT_EQ(f.ErrorReason().toStdString(), c.reason) << c.source;
        // Formatting a valid source afterwards must clear the reason, so a stale reason never
        // accompanies good output.
        f.setSource(QStringLiteral("select a from t;"));
        f.Formatted();
        EXPECT_EQ(f.ErrorReason(), QString()) << "a success clears the reason";
    }
}

TEST(FormatGuard, NamesTheFirstDifferenceAndItsSourceLine)
{
    // Each row gives a source, a candidate output, the source line of the first difference and the
    // message. The last row expects no message and a line of -1, because letter case, IN OUT
    // against INOUT and a dropped WORK count as equal.
    const struct { const char *source; const char *formatted; int line; const char *message; } cases[] = {
        {"insert into t\nvalues (1)\nreturning a;", "INSERT INTO T VALUES (1) RETURN A;", 3,
         "formatting would change \"returning\" into \"RETURN\""},
        {"select a,\n b\n from t;", "select a, b", 3, "formatting would drop \"from\""},
        {"select a\nfrom t", "select a from t where", 2, "formatting would add \"where\""},
        {"select a\n-- one\nfrom t; -- two", "select a from t; -- two", 2,
         "formatting would lose or change a comment"},
        {"select a /* x */ from t;", "select a /* y */ from t;", 1, "formatting would lose or change a comment"},
        // letter case, IN OUT written as INOUT and the optional WORK are no differences
        {"commit work;\nprocedure p(a inout number) is begin null; end;",
         "COMMIT;\nPROCEDURE P(A IN OUT NUMBER) IS BEGIN NULL; END;", -1, ""},
    };
    for (const auto &c : cases) {
        int line = -1;
        // yCompareFormatted returns an empty string when the texts agree and otherwise a message,
        // reporting the source line of the difference through the pointer. The line starts at -1,
        // the value the last row expects back.
        const QString message = yCompareFormatted(QString::fromLatin1(c.source), QString::fromLatin1(c.formatted), &line);
        EXPECT_EQ(message.toStdString(), c.message) << c.source;
        EXPECT_EQ(line, c.line) << c.source;
    }
}

TEST(TPLSQLFormatter, CommentsAreNeverLost)
{
    // Trailing comments must survive and follow the last token of their line, padded with blanks;
    // the second row places the comment after the END of a block.
    const struct { const char *in; const char *out; } cases[] = {
        {"select a from t -- tail", "select a\n  from t        -- tail\n"},
        {"begin return; end; -- end", "\nbegin\n return;\nend;            -- end\n"},
    };
    for (const auto &c : cases) {
        const FormatResult r = formatWith(QString::fromLatin1(c.in), FormatOptions::mainWindowDefaults());
        EXPECT_EQ(r.errorLine, -1) << c.in << r.message.toStdString();
        // visible() marks tabs and trailing blanks, so a mismatch in white space shows up in the
        // failure message.
        EXPECT_EQ(visible(r.text).toStdString(), visible(QString::fromLatin1(c.out)).toStdString());
    }
}

TEST(TPLSQLFormatter, MissingOrBrokenOptionsFileChangesNothing)
{
    QTemporaryDir dir;
    TPLSQLFormatter f;
    f.applyMainWindowDefaults();
    const FormatOptions before = f.options();
    // Neither a path that does not exist nor a truncated XML document may touch the current
    // options; both times the whole FormatOptions is compared with ==.
    f.setAttributes(dir.path() + QStringLiteral("/none.xml"));
    EXPECT_TRUE(f.options() == before);
    QFile broken(dir.path() + QStringLiteral("/broken.xml"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("<formatter><general><tabs>");
    broken.close();
    f.setAttributes(broken.fileName());
    EXPECT_TRUE(f.options() == before);
}

TEST(TPLSQLFormatter, DeepNestingComesBackUnchangedInsteadOfCrashing)
{
    const int depth = 5000;
    const QString source = QStringLiteral("select ") + QString(depth, QLatin1Char('(')) + QStringLiteral("a")
                           + QString(depth, QLatin1Char(')')) + QStringLiteral(" from t;");
    TPLSQLFormatter f;
    f.setOptions(printerProfile());
    f.setSource(source);
    EXPECT_EQ(f.Formatted(), source);
    EXPECT_EQ(f.ErrorLine(), 1);
    EXPECT_EQ(f.ErrorReason(), QStringLiteral("the text is nested too deeply to format"));
}

TEST(TPLSQLFormatter, TokenTextsComeBackWhateverTheirSourceLooksLike)
{
    // the tree keeps no copies of token texts: they are read from the scanned text, by offsets
    // that must hold across line breaks of every kind, characters beyond one UTF-16 unit and
    // texts too long for a node's own size field
    const QString longLiteral = QLatin1Char('\'') + QString(70000, QLatin1Char('x')) + QStringLiteral("y'");
    // Each row lists texts that must appear verbatim in the output. Quoted literals keep their
    // case and every character, while unquoted names come back upper-cased under printerProfile,
    // as ABC shows.
    const struct { QString source; QStringList kept; } cases[] = {
        {QStringLiteral("select a\r\nfrom t\r\nwhere b = 'crlf';\r\n"), {QStringLiteral("'crlf'")}},
        {QStringLiteral("select a\rfrom t\rwhere b = 'cr';"), {QStringLiteral("'cr'")}},
        {QString::fromUtf8("select '\xF0\x9F\x98\x80 x', \xC3\xA9t\xC3\xA9 from t where b = 'z\xE2\x82\xAC';"),
         {QString::fromUtf8("'\xF0\x9F\x98\x80 x'"), QString::fromUtf8("\xC3\xA9T\xC3\xA9"), QString::fromUtf8("'z\xE2\x82\xAC'")}},
        {QStringLiteral("select ") + longLiteral + QStringLiteral(", abc from t;"), {longLiteral, QStringLiteral("ABC")}},
    };
    for (const auto &c : cases) {
        const FormatResult r = formatWith(c.source, printerProfile());
        EXPECT_EQ(r.errorLine, -1) << r.message.toStdString();
        for (const QString &kept : c.kept)
            EXPECT_TRUE(r.text.contains(kept)) << kept.left(40).toStdString() << " in\n" << r.text.left(300).toStdString();
    }
}

TEST(TPLSQLFormatter, NonAsciiNamesAlignByCharacters)
{
    // äö is two characters and BBB three, so aligning by characters pads äö with two blanks and
    // BBB with one. Both NUMBER keywords then start at the same column after the three-blank
    // indent.
    const FormatResult r = formatWith(QStringLiteral("declare äö number; bbb number; begin null; end;"),
                                      printerProfile());
    EXPECT_EQ(r.errorLine, -1) << r.message.toStdString();
    EXPECT_TRUE(r.text.contains(QStringLiteral("   äö  NUMBER;\n   BBB NUMBER;\n"))) << r.text.toStdString();
}

} // namespace
} // namespace qv::test
