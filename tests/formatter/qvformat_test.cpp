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
        {"select a\rfrom t\rwhere caf\xe9 = 1;\r", "line 3: the input is not valid UTF-8 (byte 0xE9 at column 10)"},
                                                                        // lines ended by carriage returns alone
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

// A byte order mark is not SQL: it is set aside while the text is formatted and written back
// in front of what comes out, whether the text formats or is refused.
TEST(Qvformat, AByteOrderMarkComesBackInFront)
{
    const QByteArray bom = "\xef\xbb\xbf";
    const ToolRun formatted = qvformat(bom + "select a from t;\n");
    EXPECT_EQ(formatted.exitCode, 0) << formatted.err.toStdString();
    EXPECT_TRUE(formatted.out.startsWith(bom + "select a")) << formatted.out.toStdString();

    const QByteArray broken = bom + "select a\r\nfrom where;\r\n";
    const ToolRun refused = qvformat(broken);
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(refused.out, broken);
    EXPECT_TRUE(refused.err.contains("line 2:")) << refused.err.toStdString();
}

// Like the editor's Format, which leaves a text of blanks and line breaks alone.
TEST(Qvformat, BlankInputComesBackAsItWas)
{
    for (const QByteArray &blank : {QByteArray("   \n\t\r\n  "), QByteArray("\n"), QByteArray("\xc2\xa0\n")}) {
        const ToolRun r = qvformat(blank);
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_EQ(r.out, blank);
    }
}

} // namespace
