// Random variations of the golden inputs: other letter case, other white space and
// comments of every kind between the tokens. The formatter must accept each
// variation and keep every token and comment, and printing again must not change it.
#include "formatprofiles.h"
#include "formatter/plsqllexx.h"
#include "support/testenv.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>

namespace qv::test {
namespace {

struct Token {
    int code;
    QString text;
};

std::vector<Token> tokens(const QString &source)
{
    std::vector<Token> out;
    TLexxerScanner scanner(source);
    for (int code = scanner.yylex(); code != 0; code = scanner.yylex())
        out.push_back({code, scanner.yylval.yyString});
    return out;
}

QString recase(const QString &word, QRandomGenerator &random)
{
    if (word.startsWith(QLatin1Char('\'')) || word.startsWith(QLatin1Char('"')))
        return word;
    QString out = word;
    for (QChar &ch : out)
        if (random.bounded(2))
            ch = random.bounded(2) ? ch.toUpper() : ch.toLower();
    return out;
}

// The same statements with random case, spacing and comments.
QString vary(const QString &source, QRandomGenerator &random, int *comments)
{
    QString out;
    const std::vector<Token> list = tokens(source);
    for (size_t i = 0; i < list.size(); ++i) {
        out += recase(list[i].text, random);
        switch (random.bounded(8)) {
        case 0:
            out += QStringLiteral(" -- after %1\n").arg(i);
            ++*comments;
            break;
        case 1:
            out += QStringLiteral(" /* inline %1 */ ").arg(i);
            ++*comments;
            break;
        case 2:
            out += QStringLiteral("\n  -- own line %1\n").arg(i);
            ++*comments;
            break;
        case 3:
            out += QStringLiteral("\n/* spanning\n   %1 */\n").arg(i);
            ++*comments;
            break;
        case 4:
            out += QStringLiteral("\n\t ");
            break;
        default:
            out += QLatin1Char(' ');
        }
    }
    return out;
}

TEST(FormatterFuzz, CommentsAndSpacingAnywhereAreKept)
{
    QRandomGenerator random(20261213);
    const QStringList profiles = {QStringLiteral("printer"), QStringLiteral("mainwindow"),
                                  QStringLiteral("dialog")};
    int variations = 0, comments = 0;
    for (const QString &path : goldenInputs()) {
        const QString source = readText(path);
        for (int round = 0; round < 6; ++round) {
            const QString varied = vary(source, random, &comments);
            const QString &name = profiles[round % profiles.size()];
            TPLSQLFormatter f;
            f.setOptions(profile(name));
            f.setSource(varied);
            const QString once = f.Formatted();
            ASSERT_EQ(f.ErrorLine(), -1) << name.toStdString() << " " << path.toStdString() << ": "
                                         << f.ErrorMessage().toStdString() << "\n" << varied.toStdString();
            int line = 0;
            EXPECT_EQ(yCompareFormatted(varied, once, &line).toStdString(), "");
            EXPECT_EQ(f.Formatted(), once);
            ++variations;
        }
    }
    EXPECT_GT(variations, 150);
    EXPECT_GT(comments, 500);
}

} // namespace
} // namespace qv::test
