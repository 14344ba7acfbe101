// The options file: its exact text, what the reader makes of it, and what each
// option does to the output.
#include "formatprofiles.h"
#include "support/testenv.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace qv::test {
namespace {

// Every call writes the same conf-formatter.xml in the temporary folder and truncates it, so each
// case's file replaces the one before.
QString writeText(const QTemporaryDir &dir, const QByteArray &text)
{
    const QString path = dir.path() + QStringLiteral("/conf-formatter.xml");
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(text);
    return path;
}

// With default dialog values the document is one line with no whitespace between elements, and its
// elements come in this exact order.
TEST(FormatOptionsFile, DialogDefaultsAreWrittenAsOneLineInTheFixedOrder)
{
    EXPECT_EQ(formatOptionsDocument(FormatFileValues{}).toStdString(),
              "<?xml version=\"1.0\"?><formatter><general><tabs space=\"0\">3</tabs>"
              "<margin>78</margin><comment>78</comment><indenting><size>3</size></indenting>"
              "<case><keyword>0</keyword><builtin>0</builtin><package>0</package>"
              "<another>0</another><exception>0</exception></case></general><operators>"
              "<decl-variable><place>0</place></decl-variable><decl-parameter><place>0</place>"
              "<style>0</style></decl-parameter><comma-list><comma>0</comma><place>0</place>"
              "<style>0</style></comma-list><parenthesis><style>0</style></parenthesis>"
              "<where-list><style>0</style><align>0</align></where-list></operators><statements>"
              "<assignment><place>0</place></assignment><select><style>0</style><align>0</align>"
              "<under>0</under></select><insert><style>0</style><align>0</align><under>0</under>"
              "</insert><update><style>0</style><align>0</align></update><delete><style>0</style>"
              "<align>0</align></delete></statements></formatter>");
    // Each same-line box that is set adds an empty element after the indent size, and each
    // parenthesis box adds one after the parenthesis style. A caseOther of -1 is written as
    // another=3. The expected text spells the as element with two spaces, so only that exact
    // spelling matches.
    FormatFileValues v;
    v.thenSameLine = v.loopSameLine = v.isAsSameLine = v.spaceInside = v.spaceBefore = true;
    v.caseOther = -1;   // no radio button checked: "Same"
    const QByteArray text = formatOptionsDocument(v);
    EXPECT_TRUE(text.contains("<size>3</size><then/><loop/><as  /></indenting>"));
    EXPECT_TRUE(text.contains("<another>3</another>"));
    EXPECT_TRUE(text.contains("<style>0</style><inside/><before/></parenthesis>"));
}

// Reading the dialog defaults maps them as follows. Tab space 0 gives UseTabs. Unset same-line
// boxes give a new line for THEN, LOOP and IS/AS. Case code 0 gives ycUpper. Comma 0 gives
// trailing commas. Where-list style 0 gives BoolWrapped, and align 0 gives left alignment for each
// DML statement.
TEST(FormatOptionsFile, ReaderMapsTheDialogDefaults)
{
    FormatOptions expected = FormatOptions::mainWindowDefaults();
    expected.TabSize = 3;
    expected.UseTabs = true;
    expected.RightMargin = expected.CommentsMargin = 78;
    expected.IndentSize = 3;
    expected.NewLineForThen = expected.NewLineForLoop = expected.NewLineForIsAs = true;
    expected.CaseForKeywords = expected.CaseForBuiltins = expected.CaseForPackages =
        expected.CaseForExceptions = expected.CaseForOthers = ycUpper;
    expected.CommaTrailing = true;
    expected.BoolWrapped = true;
    expected.SelectAlignLeft = expected.InsertAlignLeft = expected.UpdateAlignLeft =
        expected.DeleteAlignLeft = true;
    EXPECT_TRUE(dialogProfile() == expected);
}

// Each case wraps its body in the formatter root element and writes it to the file. It then reads
// the file over a fresh copy of the main-window defaults and checks the fields. The read must
// return true even when a value in the file is bad.
TEST(FormatOptionsFile, ReaderRules)
{
    QTemporaryDir dir;
    struct Case {
        const char *body;
        void (*check)(const FormatOptions &);
    };
    // When reading stops at a bad number, the fields after it keep their defaults. In the second
    // case, size 2 comes after the bad comment margin and is never read, so IndentSize stays at 1.
    // For commas, code 2 selects CDM-leading, code 1 selects leading, and code 5 selects none of
    // the three comma styles.
    const Case cases[] = {
        // a letter in the tab size stops the reading at once
        {"<general><tabs space=\"1\">x</tabs><margin>50</margin></general>",
         [](const FormatOptions &o) { EXPECT_EQ(o.TabSize, 1); EXPECT_EQ(o.RightMargin, 16); EXPECT_FALSE(o.UseTabs); }},
        // a bad number later keeps what was read before it
        {"<general><tabs space=\"1\">4</tabs><margin>50</margin><comment>?</comment>"
         "<indenting><size>2</size></indenting></general>",
         [](const FormatOptions &o) { EXPECT_EQ(o.TabSize, 4); EXPECT_EQ(o.RightMargin, 50); EXPECT_EQ(o.IndentSize, 1); }},
        // limits and case codes out of range are clamped
        {"<general><tabs>0</tabs><margin>999999</margin><case><keyword>7</keyword><builtin>-2</builtin></case></general>",
         [](const FormatOptions &o) {
             // A tab size of 0 is raised to 1, a margin of 999999 is lowered to kMaxMargin, and
             // with no space attribute UseTabs is set.
             EXPECT_EQ(o.TabSize, 1); EXPECT_EQ(o.RightMargin, kMaxMargin); EXPECT_TRUE(o.UseTabs);
             // Case codes are clamped to the ends of their range: 7 becomes ycFixed and -2 becomes
             // ycUpper.
             EXPECT_EQ(o.CaseForKeywords, ycFixed); EXPECT_EQ(o.CaseForBuiltins, ycUpper);
         }},
        // the same-line boxes and the empty parenthesis elements
        {"<general><indenting><then/><as/></indenting></general><operators><parenthesis><before/></parenthesis></operators>",
         [](const FormatOptions &o) {
             // Only the boxes present in the file are set. THEN and AS appear and so are kept on
             // the same line. LOOP is absent, so NewLineForLoop stays true.
             EXPECT_FALSE(o.NewLineForThen); EXPECT_TRUE(o.NewLineForLoop); EXPECT_FALSE(o.NewLineForIsAs);
             // An empty before element turns on the space before parentheses. Inside is absent, so
             // the space inside them stays off.
             EXPECT_TRUE(o.SpaceBeforeParens); EXPECT_FALSE(o.SpaceInsideParens);
         }},
        // comma codes
        {"<operators><comma-list><comma>2</comma></comma-list></operators>",
         [](const FormatOptions &o) { EXPECT_TRUE(o.CommaCDMLeading); EXPECT_FALSE(o.CommaTrailing); EXPECT_FALSE(o.CommaLeading); }},
        {"<operators><comma-list><comma>1</comma></comma-list></operators>",
         [](const FormatOptions &o) { EXPECT_TRUE(o.CommaLeading); EXPECT_FALSE(o.CommaCompact); }},
        {"<operators><comma-list><comma>5</comma></comma-list></operators>",
         [](const FormatOptions &o) { EXPECT_FALSE(o.CommaLeading || o.CommaTrailing || o.CommaCDMLeading); }},
        // list items: style 1 = stacked, align 0 = left, where-list style 0 = wrapped
        {"<operators><where-list><style>1</style><align>1</align></where-list></operators>"
         "<statements><select><style>1</style><align>1</align><under>1</under></select>"
         "<insert><under>1</under></insert><assignment><place>1</place></assignment></statements>",
         [](const FormatOptions &o) {
             // Where-list style 1 turns BoolWrapped off, and align 1 turns BoolAlignmentRight on.
             // Select style 1 makes the select list stacked.
             EXPECT_FALSE(o.BoolWrapped); EXPECT_TRUE(o.BoolAlignmentRight); EXPECT_TRUE(o.SelectStacked);
             EXPECT_FALSE(o.SelectAlignLeft); EXPECT_TRUE(o.OrderStacked); EXPECT_TRUE(o.IntoStacked);
             // Assignment place 1 sets AssignmentsFixed. The insert element here holds only under,
             // and InsertAlignLeft is checked false.
             EXPECT_TRUE(o.AssignmentsFixed); EXPECT_FALSE(o.InsertAlignLeft);
         }},
    };
    for (const Case &c : cases) {
        // Starting each case from fresh defaults keeps one case's values from leaking into the
        // next.
        FormatOptions o = FormatOptions::mainWindowDefaults();
        const QString path = writeText(dir, QByteArray("<?xml version=\"1.0\"?><formatter>") + c.body + "</formatter>");
        EXPECT_TRUE(readFormatOptionsFile(path, o)) << c.body;
        c.check(o);
    }
}

TEST(FormatOptionsFile, NoFileMeansTheMainWindowValues)
{
    TPLSQLFormatter f;
    f.applyMainWindowDefaults();
    f.setAttributes(QStringLiteral("/nonexistent/formatter/conf-formatter.xml"));
    f.setSource(QStringLiteral("SELECT A FROM T;"));
    // A path that does not exist leaves the main-window values in force. With them, keywords and
    // names come out in lower case and "from" is indented two spaces under "select".
    EXPECT_EQ(f.Formatted(), QStringLiteral("select a\n  from t;\n"));
}

// Each option changes the output as its rule says. The base is the printer profile.
TEST(FormatOptionsEffect, EachOptionChangesTheOutput)
{
    // One unit that touches every option checked below. It has procedure arguments with names of
    // different widths, declarations of x and the longer name "longer", IF and WHILE blocks, a
    // call with two arguments, INTO, a WHERE with AND, and ORDER BY.
    const QString unit = QStringLiteral(
        "create procedure p(a in number, bb number) is x number; longer number; begin "
        "if a = 1 then x := 1; longer := 2; end if; while x < 3 loop x := x + 1; end loop; "
        "select f(a, b), c into x, y from t where a = 1 and b = 2 order by a, b; end;");
    // Each case checks that the changed output holds expected and that the unchanged output holds
    // base. A piece the option leaves alone fails in one of the two checks.
    struct Case {
        const char *name;
        void (*change)(FormatOptions &);
        const char *expected;   // a piece the output holds with the change
        const char *base;       // the same piece without it
    };
    // Fixed columns pad names to the widest one. With VarsFixed, X is followed by six spaces so
    // NUMBER starts where it does after "LONGER ". With ArgsFixed, "A  IN  NUMBER" and "BB
    // NUMBER" both put NUMBER seven columns after the name's start. Padding for A is 2 - 1 + 1 = 2
    // spaces, then the mode is padded to the widest mode.
    const Case cases[] = {
        {"NewLineForThen", [](FormatOptions &o) { o.NewLineForThen = false; }, "IF A = 1 THEN", "IF A = 1\n"},
        {"NewLineForLoop", [](FormatOptions &o) { o.NewLineForLoop = false; }, "WHILE X < 3 LOOP", "WHILE X < 3\n"},
        {"NewLineForIsAs", [](FormatOptions &o) { o.NewLineForIsAs = false; }, ")  IS\n", ") \n"},
        {"BoolWrapped", [](FormatOptions &o) { o.BoolWrapped = true; }, "A = 1 AND B = 2", "\n         AND B = 2"},
        {"BoolAlignmentRight", [](FormatOptions &o) { o.BoolAlignmentRight = true; }, "A = 1 AND\n", "\n         AND B = 2"},
        {"CommaTrailing", [](FormatOptions &o) { o.setCommaTrailing(true); }, "X,\n", "\n            ,Y"},
        {"CommaCDMLeading off", [](FormatOptions &o) { o.setCommaCDMLeading(false); }, "\n             ,Y", "\n            ,Y"},
        {"SelectAlignLeft", [](FormatOptions &o) { o.SelectAlignLeft = true; }, "\n      FROM T", "\n        FROM T"},
        {"SelectStacked off", [](FormatOptions &o) { o.SelectStacked = false; }, "), C\n", "\n            ,C"},
        {"IntoStacked off", [](FormatOptions &o) { o.IntoStacked = false; }, "INTO X, Y", "INTO X\n"},
        {"OrderStacked off", [](FormatOptions &o) { o.OrderStacked = false; }, "ORDER BY A, B", "ORDER BY A\n"},
        {"FunParamsStacked off", [](FormatOptions &o) { o.FunParamsStacked = false; }, "F( A, B )", "F( A\n"},
        {"SpaceInsideParens off", [](FormatOptions &o) { o.SpaceInsideParens = false; o.FunParamsStacked = false; }, "F(A, B)", "F( A\n"},
        {"SpaceBeforeParens", [](FormatOptions &o) { o.SpaceBeforeParens = true; }, "F ( A", "F( A"},
        {"ArgsStacked off", [](FormatOptions &o) { o.ArgsStacked = false; }, "A  IN  NUMBER, BB     NUMBER", "\n     ,BB"},
        {"ArgsFixed off", [](FormatOptions &o) { o.ArgsFixed = false; }, "A IN NUMBER\n", "A  IN  NUMBER\n"},
        {"VarsFixed off", [](FormatOptions &o) { o.VarsFixed = false; }, "   X NUMBER;", "   X      NUMBER;"},
        {"AssignmentsFixed off", [](FormatOptions &o) { o.AssignmentsFixed = false; }, "  X :=1;", "  X      :=1;"},
        {"CaseForKeywords", [](FormatOptions &o) { o.CaseForKeywords = ycInits; }, "Select F(", "SELECT F("},
        {"CaseForOthers", [](FormatOptions &o) { o.CaseForOthers = ycLower; }, "longer", "LONGER"},
        {"IndentSize", [](FormatOptions &o) { o.IndentSize = 5; }, "\n     IS", "\n   IS"},
        {"UseTabs", [](FormatOptions &o) { o.UseTabs = true; }, "\n\tIS", "\n   IS"},
        {"RightMargin", [](FormatOptions &o) { o.RightMargin = 16; o.BoolWrapped = true; }, ":=\n         1;", ":=1;"},
    };
    // The unit is formatted once with the printer profile, and every case's base piece is looked
    // up in that one output.
    const FormatResult base = formatWith(unit, printerProfile());
    ASSERT_EQ(base.errorLine, -1) << base.message.toStdString();
    for (const Case &c : cases) {
        // Each case edits a fresh copy of the printer profile, so only its own change differs from
        // the base.
        FormatOptions o = printerProfile();
        c.change(o);
        const FormatResult r = formatWith(unit, o);
        ASSERT_EQ(r.errorLine, -1) << c.name << ": " << r.message.toStdString();
        EXPECT_TRUE(r.text.contains(QString::fromLatin1(c.expected)))
            << c.name << "\n" << visible(r.text).toStdString();
        EXPECT_TRUE(base.text.contains(QString::fromLatin1(c.base)))
            << c.name << " (base)\n" << visible(base.text).toStdString();
    }
}

} // namespace
} // namespace qv::test
