// The parse corpus (tests/fixtures/formatter/parse) parses without error and,
// taken together, reduces by every rule of the grammar at least once.
// A corpus file holds several sources separated by lines of "====".

#include "formatter/plsql.h"
#include "support/testenv.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QStringList>

using namespace qv;

namespace {

// Splits a corpus file at lines that are exactly "====" and gives each kept line its newline back.
// For example "a\n====\nb\n" yields "a\n" and "b\n\n". An unreadable file yields an empty list;
// any readable file yields at least one source. A separator line ending in "\r" does not match.
QList<QByteArray> corpusSources(const QString &file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QList<QByteArray> sources;
    QByteArray current;
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (line == "====") {
            sources << current;
            current.clear();
        } else {
            current += line + '\n';
        }
    }
    sources << current;
    return sources;
}

TEST(GrammarCoverage, CorpusReducesByEveryRule)
{
    const QDir folder(test::fixturePath(QStringLiteral("formatter/parse")));
    const QStringList files = folder.entryList({QStringLiteral("*.sql")}, QDir::Files, QDir::Name);
    ASSERT_FALSE(files.isEmpty()) << folder.path().toStdString();

    // Indexed by rule number from 1 to kRuleCount, so it holds kRuleCount + 1 slots and slot 0 is
    // never read.
    std::vector<quint32> total(TPLSQLParser::kRuleCount + 1, 0);
    for (const QString &name : files) {
        const QList<QByteArray> sources = corpusSources(folder.filePath(name));
        ASSERT_FALSE(sources.isEmpty()) << name.toStdString();
        for (int i = 0; i < sources.size(); ++i) {
            // The parser fills a fresh counts vector for each source during Execute(), and the
            // loop below adds it into the total for every rule number.
            std::vector<quint32> counts;
            TPLSQLParser parser(sources.at(i));
            parser.countRulesInto(&counts);
            parser.Execute();
            EXPECT_EQ(parser.yyerrorline, -1) << name.toStdString() << " source " << i + 1 << ": "
                                              << parser.errorMessage().toStdString();
            for (int r = 1; r <= TPLSQLParser::kRuleCount; ++r)
                total[r] += counts[r];
        }
    }
    // Lists every rule number that no source in the whole corpus reduced by, so the failure
    // message names each uncovered rule.
    QStringList unused;
    for (int r = 1; r <= TPLSQLParser::kRuleCount; ++r)
        if (total[r] == 0)
            unused << QString::number(r);
    EXPECT_TRUE(unused.isEmpty()) << "rules never reduced: " << unused.join(' ').toStdString();
}

} // namespace
