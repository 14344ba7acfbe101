// The printer's primitives: padding with tabs, letter case, token separation and
// the dictionary of node printers.
#include "formatter/plsql.h"
#include "formatter/yprinter.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

// With TabSize 3 the tab stops fall at columns 3, 6, 9 and so on; Pad uses a tab for each stop it
// can reach and blanks for the rest. For example, {4, 4} must reach column 8: one tab takes it to
// stop 6, and two blanks take it to 8.
TEST(YPrinterPrimitives, PadWithTabsFillsToTabStopsThenBlanks)
{
    struct Case { int column; int pad; const char *written; };
    const Case cases[] = {
        {4, 1, " "},          // no tab stop between 4 and 5
        {4, 4, "\t  "},       // stop at 6, then two blanks to 8
        {0, 3, "\t"},         // exactly one stop
        {2, 7, "\t\t\t"},     // 2 -> 9: stops at 3, 6, 9
        {5, 0, ""},
        {5, -2, ""},
    };
    for (const Case &c : cases) {
        YPrinter p(nullptr);
        p.options.Tabs = true;
        p.options.TabSize = 3;
        // Writing column letters first puts the printer at that column, so mid(c.column) below
        // leaves only what Pad wrote.
        p.WriteRaw(QString(c.column, QLatin1Char('x')));
        p.Pad(c.pad);
        EXPECT_EQ(p.dump().mid(c.column).toStdString(), c.written) << c.column << "+" << c.pad;
        // FRawChars counts columns, not characters: "\t  " is three characters but ends at column
        // 8. A zero or negative pad adds nothing.
        EXPECT_EQ(p.FRawChars, c.column + std::max(0, c.pad));
    }
}

TEST(YPrinterPrimitives, CaseConvertersChangeOnlyAsciiLetters)
{
    // ycInits raises the first letter and lowers every other letter, even one after an underscore:
    // "DBMS_OUTPUT" becomes "Dbms_output". ycFixed returns the text unchanged.
    struct Case { const char *in; YCases c; const char *out; };
    const Case cases[] = {
        {"VARCHAR2", ycInits, "Varchar2"}, {"x", ycInits, "X"}, {"", ycInits, ""},
        {"DBMS_OUTPUT", ycInits, "Dbms_output"}, {"MiXeD_1", ycUpper, "MIXED_1"},
        {"MiXeD_1", ycLower, "mixed_1"}, {"MiXeD_1", ycFixed, "MiXeD_1"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(yConvertCase(QString::fromLatin1(c.in), c.c).toStdString(), c.out) << c.in;
    // Only ASCII letters change: the ß keeps its case while the letters around it are raised.
    EXPECT_EQ(yConvertCase(QStringLiteral("straße"), ycUpper), QStringLiteral("STRAßE"));
}

TEST(YPrinterPrimitives, TokensThatWouldRunTogetherAreKeptApart)
{
    struct Case { const char *first; const char *second; const char *out; };
    const Case cases[] = {
        {"OUTER", "LOOP", "OUTER LOOP"}, {"-", "-- c", "- -- c"}, {"/", "/* c */", "/ /* c */"},
        {"'a'", "'b'", "'a' 'b'"}, {"A", ",", "A,"}, {"(", "A", "(A"}, {"1", "..", "1.."},
    };
    for (const Case &c : cases) {
        YPrinter p(nullptr);
        p.WriteRaw(QString::fromLatin1(c.first));
        p.WriteRaw(QString::fromLatin1(c.second));
        EXPECT_EQ(p.dump().toStdString(), c.out);
    }
}

TEST(YPrinterPrimitives, StepBackOverTabsFillsTheOvershootWithBlanks)
{
    YPrinter p(nullptr);
    p.options.Tabs = true;
    p.options.TabSize = 4;
    // With FLeft 7 and TabSize 4, NewLine writes one tab to column 4 and three blanks to column 7.
    p.FLeft = 7;
    p.NewLine();                                   // "\n\t   "
    p.StepBack(QStringLiteral("FROM "), false);    // 3 blanks, then a tab of 4: one too far
    p.WriteRaw(QStringLiteral("FROM"));
    // Stepping back the five columns of "FROM " must reach column 2. Removing the blanks reaches
    // column 4, and removing the tab would fall to 0, so two blanks are written instead.
    EXPECT_EQ(p.dump().toStdString(), "\n  FROM");
}

TEST(YPrinterPrimitives, MarginMovesKeywordsButNotClosingPunctuation)
{
    YPrinter p(nullptr);
    p.options.Margin = 16;
    p.WriteRaw(QStringLiteral("0123456789ABCDEF"));   // exactly the margin
    // The margin check is made before the keyword is written: at column 16, equal to the margin,
    // "AND" stays on the line even though it ends at column 20.
    p.PrintKeyword("AND", true);                        // still fits
    EXPECT_EQ(p.dump().toStdString(), "0123456789ABCDEF AND");
    p.PrintSymbol(",", true);
    p.PrintKeyword("OR", true);
    // Past the margin, the "," is still written on the same line after a blank, while the keyword
    // "OR" starts a new line at column 0.
    EXPECT_EQ(p.dump().toStdString(), "0123456789ABCDEF AND ,\nOR");
}

TEST(YPrinterPrimitives, ClosingABlockKeepsTextThatEndsAtTheBlockColumn)
{
    YPrinter p(nullptr);
    // NewLine after OpenBlock indents to the end of "SELECT ", column 7. StepBack of "," brings it
    // to column 6, so the ")" ends at column 7 again.
    p.OpenBlock(QStringLiteral("SELECT "));
    p.NewLine();
    p.StepBack(QStringLiteral(","), false);
    p.WriteRaw(QStringLiteral(")"));   // the column is now the block's column again
    p.CloseBlock(false);
    p.WriteRaw(QStringLiteral(";"));
    // CloseBlock leaves the indented ")" in place, and the ";" follows it directly.
    EXPECT_EQ(p.dump().toStdString(), "SELECT \n      );");
}

TEST(YPrinterDictionary, EveryNodeKindHasAPrinterAndUnknownKindsFail)
{
    const QStringList kinds = YPrinter::printerKinds();
    // The dictionary must hold exactly 248 kinds. Each name in kYNodeKinds must be among them, and
    // so must "any".
    EXPECT_EQ(kinds.size(), 248);
    for (const char *kind : kYNodeKinds)
        EXPECT_TRUE(kinds.contains(QString::fromLatin1(kind))) << kind;
    EXPECT_TRUE(kinds.contains(QStringLiteral("any")));

    TPLSQLParser parser(QStringLiteral("select a from t;"));
    parser.Execute();
    ASSERT_EQ(parser.yyerrorline, -1);
    auto tree = parser.takeTree();
    // The tree comes from a successful parse, so only the renamed root kind can make printing
    // fail. A kind with no printer must be reported as a failure, not skipped.
    tree->root->name = QStringLiteral("no_such_kind");
    YPrinter printer(std::move(tree));
    printer.print();
    EXPECT_TRUE(printer.failed());
}

TEST(YPrinterDictionary, MissingChildIsAFailureNotAShorterText)
{
    auto tree = std::make_unique<YParseTree>();
    YYSType value;
    value.name = QStringLiteral("select_expression");
    value.items = tree->newList();
    // The select_expression node has an empty item list. Its printer must report the missing child
    // with a message instead of printing less text.
    tree->root = tree->newNode(value);
    YPrinter printer(std::move(tree));
    printer.print();
    EXPECT_TRUE(printer.failed());
    EXPECT_FALSE(printer.failure().isEmpty());
}

} // namespace
} // namespace qv
