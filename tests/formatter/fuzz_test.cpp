// Random variations of the golden inputs: other letter case, other white space and
// comments of every kind between the tokens. The formatter must accept each
// variation and keep every token and comment, and formatting its own output again, under the
// same options, must give that output unchanged.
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

TEST(FormatterFuzz, CommentsAndSpacingAnywhereAreKeptAndASecondFormatChangesNothing)
{
    QRandomGenerator random(20261213);
    const QStringList profiles = profileNames();
    int variations = 0, comments = 0;
    for (const QString &path : goldenInputs()) {
        const QString source = readText(path);
        for (const QString &name : profiles) {
            const QString varied = vary(source, random, &comments);
            const FormatOptions options = profile(name);
            const FormatResult once = formatWith(varied, options);
            const std::string where = name.toStdString() + " " + path.toStdString();
            ASSERT_EQ(once.errorLine, -1) << where << ": " << once.message.toStdString() << "\n"
                                          << varied.toStdString();
            int line = 0;
            EXPECT_EQ(yCompareFormatted(varied, once.text, &line).toStdString(), "") << where;
            const FormatResult twice = formatWith(once.text, options);
            EXPECT_EQ(twice.errorLine, -1) << where << ": " << twice.message.toStdString();
            EXPECT_EQ(visible(twice.text).toStdString(), visible(once.text).toStdString())
                << where << ", formatted again; the source was:\n" << varied.toStdString();
            ++variations;
        }
    }
    EXPECT_GT(variations, 150);
    EXPECT_GT(comments, 500);
}

// An inline comment that meets the margin stays on its token's line: moved to the start of the
// next line it would be read as a comment of its own line, and a second format would move it.
TEST(FormatterFixedPoint, AnInlineCommentAtTheMarginStaysOnItsLine)
{
    const struct {
        const char *source;
        const char *line;   // the line of the output that holds the comment, trimmed
    } cases[] = {
        {"create table tt72 (salary number(10 /* c1 */ ), c varchar2(20) not null, x1 date);",
         "salary number(10 /* c1 */ )"},
        {"update emp set salary_amount /* c2 */ = 1 where b = 2;", "set salary_amount /* c2 */"},
        {"select emp.salary_amount /* c3 */ as x from t;", "select emp.salary_amount /* c3 */"},
        {"select salary_amount /* c4 */ x from t;", "select salary_amount /* c4 */"},
    };
    for (const auto &c : cases) {
        for (const QString &name : profileNames()) {
            const FormatOptions options = profile(name);
            const FormatResult once = formatWith(QString::fromUtf8(c.source), options);
            ASSERT_EQ(once.errorLine, -1) << c.source << ": " << once.message.toStdString();
            if (name == QLatin1String("mainwindow")) {   // the narrow margin of the built-in values
                QStringList lines = once.text.split(QLatin1Char('\n'));
                for (QString &line : lines)
                    line = line.trimmed();
                EXPECT_TRUE(lines.contains(QString::fromUtf8(c.line))) << visible(once.text).toStdString();
            }
            const FormatResult twice = formatWith(once.text, options);
            EXPECT_EQ(visible(twice.text).toStdString(), visible(once.text).toStdString())
                << name.toStdString() << ": " << c.source;
        }
    }
}

} // namespace
} // namespace qv::test
