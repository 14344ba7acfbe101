// Golden files: each expected output was worked out by hand from the layout rules
// of the printer, for the option profile named in its file name.
#include "formatprofiles.h"
#include "support/testenv.h"

#include <QDirIterator>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace qv::test {

// Collects every .sql file under the golden fixture folder and its subfolders, then sorts the full
// paths so callers get the same order whatever order the directory iteration yields.
QStringList goldenInputs()
{
    QStringList files;
    QDirIterator it(fixturePath(QStringLiteral("formatter/golden")), {QStringLiteral("*.sql")},
                    QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    files.sort();
    return files;
}

namespace {

// Walks the expected outputs rather than the inputs, so each .out file must name its input and its
// profile: a name such as "q.p.out" splits into three parts, giving input "q.sql" in the same
// folder and profile "p".
TEST(FormatterGolden, EveryExpectedOutputMatches)
{
    QDirIterator it(fixturePath(QStringLiteral("formatter/golden")), {QStringLiteral("*.out")},
                    QDir::Files, QDirIterator::Subdirectories);
    int checked = 0;
    while (it.hasNext()) {
        const QString outPath = it.next();
        const QFileInfo info(outPath);
        const QStringList parts = info.fileName().split(QLatin1Char('.'));
        ASSERT_EQ(parts.size(), 3) << outPath.toStdString();
        const QString input = info.absolutePath() + QLatin1Char('/') + parts[0] + QStringLiteral(".sql");
        ASSERT_TRUE(QFile::exists(input)) << input.toStdString();
        ASSERT_TRUE(profileNames().contains(parts[1])) << outPath.toStdString();
        const FormatResult r = formatWith(readText(input), profile(parts[1]));
        EXPECT_EQ(r.errorLine, -1) << outPath.toStdString() << ": " << r.message.toStdString();
        // Both sides go through the same visible() call, so they are compared in the same form and
        // a failure prints them that way.
        EXPECT_EQ(visible(r.text).toStdString(), visible(readText(outPath)).toStdString())
            << "golden file " << outPath.toStdString();
        ++checked;
    }
    // Requires at least 20 golden files, so an empty or misplaced fixture folder fails instead of
    // passing with nothing checked.
    EXPECT_GE(checked, 20);
}

} // namespace
} // namespace qv::test
