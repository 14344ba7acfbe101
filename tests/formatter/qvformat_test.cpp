// The developer tool qvformat reads standard input as the bytes they are: text that is not
// UTF-8 is refused with the line of the first bad byte, never decoded into U+FFFD.
#include <QProcess>
#include <gtest/gtest.h>

namespace {

struct ToolRun {
    int exitCode = -1;
    QByteArray out, err;
};

ToolRun qvformat(const QByteArray &input, const QStringList &arguments = {})
{
    QProcess process;
    process.start(QStringLiteral(QV_QVFORMAT), arguments);
    EXPECT_TRUE(process.waitForStarted()) << QV_QVFORMAT;
    process.write(input);
    process.closeWriteChannel();
    EXPECT_TRUE(process.waitForFinished(60000));
    return {process.exitCode(), process.readAllStandardOutput(), process.readAllStandardError()};
}

TEST(Qvformat, InputThatIsNotUtf8IsRefusedWithItsLine)
{
    const struct { QByteArray input; const char *where; } cases[] = {
        {"select caf\xe9 from t;\n", "line 1:"},                     // Latin-1
        {"select a from t;\nselect \"\xff\" from t;\n", "line 2:"},  // a byte no UTF-8 text holds
        {"select a from t;\r\n\r\nselect \xc3\x28 from t;", "line 3:"}, // a broken sequence
        {"select \xed\xa0\x80 from t;", "line 1:"},                     // an encoded surrogate
    };
    for (const auto &c : cases) {
        for (const QStringList &arguments : {QStringList(), QStringList{QStringLiteral("--tree")}}) {
            const ToolRun r = qvformat(c.input, arguments);
            EXPECT_EQ(r.exitCode, 1) << c.input.toStdString();
            EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
            EXPECT_TRUE(r.err.contains("not valid UTF-8")) << r.err.toStdString();
            EXPECT_TRUE(r.err.contains(c.where)) << r.err.toStdString();
        }
    }
}

TEST(Qvformat, Utf8LettersComeBackAsTheyWere)
{
    const ToolRun r = qvformat("select caf\xc3\xa9, \xe2\x82\xac from t;\n");
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains("caf\xc3\xa9")) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains("\xe2\x82\xac")) << r.out.toStdString();
}

} // namespace
