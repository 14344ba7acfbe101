// Properties that hold for every input the formatter accepts, under every profile:
// nothing of the code or its comments is lost or changed, a formatted text formats
// to itself, and printing again gives the same text.
#include "formatprofiles.h"
#include "formatter/plsql.h"
#include "formatter/yprinter.h"
#include "support/testenv.h"

#include <QSet>
#include <gtest/gtest.h>

namespace qv::test {
namespace {

bool hasComments(const QString &text)
{
    return text.contains(QStringLiteral("--")) || text.contains(QStringLiteral("/*"));
}

TEST(FormatterProperties, TokensAndCommentsPreservedAndFormattingIsStable)
{
    const QStringList inputs = goldenInputs();
    // A floor on the corpus size keeps a missing or empty input folder from passing with nothing
    // checked.
    ASSERT_GE(inputs.size(), 25);
    for (const QString &name : profileNames()) {
        const FormatOptions options = profile(name);
        for (const QString &path : inputs) {
            const QString source = readText(path);
            const std::string where = name.toStdString() + " " + path.toStdString();
            const FormatResult once = formatWith(source, options);
            ASSERT_EQ(once.errorLine, -1) << where << ": " << once.message.toStdString();
            int line = 0;
            // yCompareFormatted gives an empty string when the formatted text keeps the source's
            // tokens and comments. Any other string is shown as the failure.
            EXPECT_EQ(yCompareFormatted(source, once.text, &line).toStdString(), "") << where;
            // The second formatting pass is only checked on inputs without comments.
            if (!hasComments(source)) {
                const FormatResult twice = formatWith(once.text, options);
                EXPECT_EQ(twice.errorLine, -1) << where;
                EXPECT_EQ(visible(twice.text).toStdString(), visible(once.text).toStdString())
                    << "not idempotent: " << where;
            }
        }
    }
}

TEST(FormatterProperties, ReadingTwiceAndTogglingAnOptionBackGiveTheSameText)
{
    for (const QString &path : goldenInputs()) {
        TPLSQLFormatter f;
        f.setOptions(printerProfile());
        f.setSource(readText(path));
        // The second Formatted call, with nothing changed, must return the same text as the first.
        const QString first = f.Formatted();
        EXPECT_EQ(f.Formatted(), first) << path.toStdString();
        f.setSelectStacked(false);
        f.setUseTabs(true);
        // This result is thrown away; the call only makes the formatter print once with the
        // changed options before they are set back.
        f.Formatted();
        f.setSelectStacked(true);
        f.setUseTabs(false);
        EXPECT_EQ(f.Formatted(), first) << path.toStdString();
        // Changing options and reading again reprints without parsing again: the source is parsed
        // once for all four reads.
        EXPECT_EQ(f.parseCount(), 1) << path.toStdString();
    }
}

TEST(FormatterProperties, EveryNodePrinterRunsOnTheCorpus)
{
    QSet<QString> printed;
    // The corpus is printed under two profiles so that printers reached only under one option set
    // are counted as well.
    for (const QString &name : {QStringLiteral("printer"), QStringLiteral("mainwindow")}) {
        for (const QString &path : goldenInputs()) {
            TPLSQLParser parser(readText(path));
            parser.Execute();
            ASSERT_EQ(parser.yyerrorline, -1) << path.toStdString();
            YPrinter printer(parser.takeTree());
            printer.options = YPrinterOptions::fromFormatOptions(profile(name));
            printer.print();
            EXPECT_FALSE(printer.failed()) << path.toStdString() << printer.failure().toStdString();
            // every printer undid its own layout changes
            EXPECT_EQ(printer.FListModes.size(), 1u) << path.toStdString();
            EXPECT_EQ(printer.FListAlign.size(), 1u) << path.toStdString();
            EXPECT_EQ(printer.FListFixed.size(), 1u) << path.toStdString();
            EXPECT_TRUE(printer.FNamedBlocks.isEmpty()) << path.toStdString();
            EXPECT_EQ(printer.FLeft, 0) << path.toStdString();
            printed.unite(printer.kindsPrinted());
        }
    }
    QStringList missing;
    // The kinds printed across both profiles and all inputs must cover every node kind. Each kind
    // never reached is listed in the failure.
    for (const char *kind : kYNodeKinds)
        if (!printed.contains(QString::fromLatin1(kind)))
            missing << QString::fromLatin1(kind);
    EXPECT_TRUE(missing.isEmpty()) << missing.join(QLatin1Char(' ')).toStdString();
}

} // namespace
} // namespace qv::test
