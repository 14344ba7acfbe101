// Script files in the editor: read in an encoding that keeps every byte, written back in it,
// read in pieces without losing or doubling any, and long texts coloured in slices as one
// analysis of the whole colours them.
#include "editor/editorfilereader.h"
#include "editor/fraecsql.h"

#include "platform/store/atomicfile.h"
#include "platform/store/programfolder.h"
#include "support/promptedmain.h"

#include <Qsci/qsciscintilla.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QTest>
#include <gtest/gtest.h>

using namespace qv;
using SB = QsciScintillaBase;

namespace {

struct FilesFixture : test::PromptedMainFixture {
    static QString path(const char *name) { return programFolder() + QLatin1Char('/') + QLatin1String(name); }
    static void write(const QString &file, const QByteArray &bytes)
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(f.write(bytes), bytes.size());
    }
};

QByteArray allByteValues()
{
    QByteArray bytes("-- every byte\r\n");
    for (int b = 0; b < 256; ++b)
        bytes.append(char(b));
    return bytes + "\r\nselect 1;\r\n";
}

TEST_F(FilesFixture, AFileIsWrittenBackAsItWasRead)
{
    struct Case {
        const char *name;
        QByteArray bytes;
        QString encoding;   // what it is read as
        QString shown;      // a part of the text the editor shows
    };
    const Case cases[] = {
        {"latin1.sql", QByteArray("select 'caf\xe9';\r\n-- na\xefve \xa0\xff\r\n"), QStringLiteral("windows-1252"),
         QStringLiteral("'café';\r\n-- naïve")},
        {"cp1252.sql", allByteValues(), QStringLiteral("windows-1252"),
         QString::fromUtf16(u"\u20ac\u0081\u201a\u0192\u201e\u2026\u2020\u2021\u02c6\u2030\u0160\u2039\u0152\u008d"
                            u"\u017d\u008f\u0090\u2018")},
        {"utf8.sql", QByteArray("select '\xd0\x96', '\xf0\x9f\x98\x80';\n"), QStringLiteral("UTF-8"),
         QStringLiteral("'Ж', '\U0001F600'")},
        {"utf8bom.sql", QByteArray("\xef\xbb\xbfselect '\xd0\x96';\r\n"), QStringLiteral("UTF-8"), QStringLiteral("select 'Ж'")},
        // a second mark after the byte-order mark is a character (U+FEFF) of the text
        {"utf8bom2.sql", QByteArray("\xef\xbb\xbf\xef\xbb\xbfselect 1;\r\n"), QStringLiteral("UTF-8"),
         QString::fromUtf16(u"\ufeffselect 1;")},
        {"utf16.sql", QByteArray("\xff\xfes\0e\0l\0\x16\x04\r\0\n\0", 14), QStringLiteral("UTF-16LE"), QStringLiteral("selЖ\r\n")},
        {"empty.sql", QByteArray(), QStringLiteral("UTF-8"), QString()},
        // a surrogate written as UTF-8 bytes is no UTF-8 character
        {"surrogate.sql", QByteArray("select '\xed\xa0\x80';\n"), QStringLiteral("windows-1252"),
         QString::fromUtf16(u"'\u00ed\u00a0\u20ac'")},
    };
    for (const Case &c : cases) {
        const QString file = path(c.name);
        write(file, c.bytes);
        TframeecSQL frame;
        frame.InitEditorCharset();   // the defaults: ANSI, the default charset
        frame.loadFromFile(file);
        ASSERT_TRUE(frame.fileEncoding()) << c.name;
        EXPECT_EQ(frame.fileEncoding()->name(), c.encoding) << c.name;
        EXPECT_TRUE(frame.documentText().contains(c.shown)) << c.name;
        EXPECT_FALSE(frame.documentText().contains(QChar(QChar::ReplacementCharacter))) << c.name;
        frame.saveToFile(file + QStringLiteral(".saved"));
        EXPECT_EQ(readWholeFile(file + QStringLiteral(".saved")).toHex().toStdString(), c.bytes.toHex().toStdString()) << c.name;
        // typed lines take the file's line breaks
        frame.SynecSQL->SendScintilla(SB::SCI_DOCUMENTEND);
        frame.SynecSQL->SendScintilla(SB::SCI_NEWLINE);
        frame.saveToFile(file + QStringLiteral(".saved"));
        const QByteArray after = readWholeFile(file + QStringLiteral(".saved"));
        if (c.bytes.contains("\r\n")) {
            EXPECT_TRUE(after.endsWith("\r\n\r\n")) << c.name;
        }
        QFile::remove(file);
        QFile::remove(file + QStringLiteral(".saved"));
    }
}

// A typed character the file's code page lacks is never written as a substitute: the save asks
// first (windows-1252 has an encoder of its own; windows-1251 goes through the system's, whose
// substitute only reading the bytes back reveals).
TEST_F(FilesFixture, ACharacterTheFileCannotHoldIsWrittenOnlyWhenTheUserSaysSo)
{
    struct Case {
        const char *charset;   // the editor's option
        QByteArray original;
        QString typed;
        QString encoding;
        QByteArray asUtf8;     // the file once the user says to write UTF-8
    } cases[] = {
        {"Default", QByteArray("select 'caf\xe9';\n"), QStringLiteral("-- Жизнь"), QStringLiteral("windows-1252"),
         QByteArray("select 'caf\xc3\xa9';\n-- \xd0\x96\xd0\xb8\xd0\xb7\xd0\xbd\xd1\x8c")},
        {"Russian", QByteArray("select '\xc6\xe8\xe7\xed\xfc';\n"), QStringLiteral("é"), QStringLiteral("windows-1251"),
         QByteArray("select '\xd0\x96\xd0\xb8\xd0\xb7\xd0\xbd\xd1\x8c';\n\xc3\xa9")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.charset);
        main.edCharset = QString::fromLatin1(c.charset);
        prompter.clearRecords();
        const QString file = path("code-page-typed.sql");
        write(file, c.original);
        TframeecSQL frame;
        frame.InitEditorCharset();
        frame.loadFromFile(file);
        ASSERT_EQ(frame.fileEncoding()->name(), c.encoding);
        frame.SynecSQL->SendScintilla(SB::SCI_DOCUMENTEND);
        frame.SynecSQL->setFocus();
        for (const QChar ch : c.typed)   // keyClicks takes Latin-1 letters only
            QTest::sendKeyEvent(QTest::Click, frame.SynecSQL, Qt::Key_unknown, QString(ch), Qt::NoModifier);
        ASSERT_TRUE(frame.documentText().endsWith(c.typed));

        prompter.answerMessage(QMessageBox::No);
        EXPECT_THROW(frame.saveToFile(file), SaveDeclined);
        EXPECT_EQ(readWholeFile(file), c.original);
        ASSERT_EQ(prompter.records().size(), 1u);
        EXPECT_TRUE(prompter.records().back().text.contains(c.encoding)) << prompter.records().back().text.toStdString();

        prompter.answerMessage(QMessageBox::Yes);
        frame.saveToFile(file);
        EXPECT_EQ(readWholeFile(file), c.asUtf8);
        EXPECT_EQ(frame.fileEncoding()->name(), QStringLiteral("UTF-8"));
        frame.saveToFile(file);   // UTF-8 from now on: no question
        EXPECT_EQ(prompter.records().size(), 2u);
        QFile::remove(file);
    }
}

// The quick check of UTF-8 a file's encoding is chosen by says what a decoder that writes the
// text back says, wherever the pieces are cut.
TEST(ExactDecoderTest, CheckingUtf8AgreesWithDecodingIt)
{
    const QByteArray texts[] = {
        "plain ascii, longer than eight bytes",
        "\xd0\x96 \xe2\x82\xac \xf0\x9f\x98\x80 \xf4\x8f\xbf\xbf \xef\xbf\xbf \xed\x9f\xbf",   // two to four bytes, the edges
        "\xef\xbb\xbfwith a mark",
        "\xc0\x80", "\xc1\xbf", "\xe0\x80\x80", "\xe0\x9f\xbf",   // overlong
        "\xed\xa0\x80", "\xed\xbf\xbf",                              // surrogates
        "\xf4\x90\x80\x80", "\xf5\x80\x80\x80", "\xff", "\xfe",       // past U+10FFFF, never a lead
        "abc\x80", "\xe2\x82", "\xe2\x82x", "\xf0\x9f\x98", "caf\xe9 au lait",
    };
    for (const QByteArray &text : texts) {
        for (qsizetype cut = 0; cut <= text.size(); ++cut) {
            ExactDecoder decoding{FileEncoding()};
            decoding.decode(QByteArrayView(text).first(cut));
            decoding.decode(QByteArrayView(text).sliced(cut));
            decoding.finish();
            ExactDecoder checking{FileEncoding()};
            checking.check(QByteArrayView(text).first(cut));
            checking.check(QByteArrayView(text).sliced(cut));
            checking.finish();
            EXPECT_EQ(checking.exact(), decoding.exact()) << text.toHex().toStdString() << " cut at " << cut;
        }
    }
}

// Several pieces of the reader, with characters of two, three and four bytes (and, in
// windows-1252, bytes beyond ASCII) at every piece boundary.
TEST_F(FilesFixture, APieceByPieceReadGivesTheWholeTextExactly)
{
    for (const bool utf8 : {true, false}) {
        const QByteArray line = utf8 ? QByteArray("insert into t values (1, '\xd0\x96\xe2\x82\xac\xf0\x9f\x98\x80');\n")
                                     : QByteArray("insert into t values (1, '\xe9\x80\xff');\n");
        const QByteArray across[] = {utf8 ? QByteArray("\xf0\x9f\x98\x80") : QByteArray("\xe9\x81"),
                                     utf8 ? QByteArray("\xe2\x82\xac") : QByteArray("\x9d")};
        const qsizetype piece = EditorFileReader::kPieceBytes;
        QByteArray bytes;
        // a character starting one and two bytes before a piece's end
        for (int k = 1; k <= 2; ++k) {
            while (bytes.size() < k * piece - 200)
                bytes += line;
            bytes += QByteArray(k * piece - k - bytes.size(), 'x');
            bytes += across[k - 1];
        }
        for (int i = 0; i < 100; ++i)
            bytes += line;
        const QString file = path("pieces.sql");
        write(file, bytes);
        TframeecSQL frame;
        frame.InitEditorCharset();
        frame.loadFromFile(file);
        const QString expected = utf8 ? QString::fromUtf8(bytes) : decodeWindows1252(bytes);
        EXPECT_EQ(frame.documentText().size(), expected.size()) << utf8;
        EXPECT_TRUE(frame.documentText() == expected) << utf8;
        QFile::remove(file);
    }
}

QByteArray stylesOf(QsciScintilla &memo)
{
    const int length = int(memo.SendScintilla(SB::SCI_GETLENGTH));
    QByteArray styles(length, '\0');
    for (int i = 0; i < length; ++i)
        styles[i] = char(memo.SendScintilla(SB::SCI_GETSTYLEAT, i));
    return styles;
}

void colourAll(TframeecSQL &frame)
{
    if (!frame.SyntAnalyzer->sliced()) {
        frame.SyntAnalyzer->analyzeNow();
        return;
    }
    while (frame.SyntAnalyzer->exactBytes() < frame.SynecSQL->length())
        QCoreApplication::processEvents();
}

// One text in a shown frame that colours it in slices (from 64 kB on) and in a frame that
// colours it as a whole (which then marks no alias uses, as slices do not).
struct SlicedAndWhole {
    TframeecSQL sliced, whole;
    explicit SlicedAndWhole(const QString &script)
    {
        whole.SyntAnalyzer->setMarkAliasUses(false);
        sliced.SyntAnalyzer->setSlicedBytes(64 * 1024);
        sliced.resize(600, 400);
        sliced.show();
        sliced.SynecSQL->setText(script);
        whole.SynecSQL->setText(script);
    }
    // Both coloured to the end: whether the slices gave the colours of the whole analysis.
    bool sameColours()
    {
        colourAll(sliced);
        colourAll(whole);
        return stylesOf(*sliced.SynecSQL) == stylesOf(*whole.SynecSQL);
    }
};

// A string or comment left open in a long text without another quote runs on over many slices,
// each read on inside it: the colours are those of one analysis of the whole, also once it is
// closed again and once the edits are undone.
TEST_F(FilesFixture, ATokenLeftOpenIsColouredOnAcrossSlices)
{
    QString script;
    for (int i = 0; i < 60000; ++i)
        script += QStringLiteral("select ") + QString::number(i) + QStringLiteral(", x + 1 from t;\n");
    SlicedAndWhole frames(script);
    TframeecSQL &sliced = frames.sliced, &whole = frames.whole;
    ASSERT_TRUE(sliced.SyntAnalyzer->sliced());
    struct Edit {
        double at;
        const char *text;   // empty: undo every edit
    };
    const Edit edits[] = {{0.25, "'"}, {0.75, "'"}, {0.1, "/* "}, {0.9, " */"}, {0.5, "$$"}, {0, ""}};
    for (const Edit &e : edits) {
        const int line = int(sliced.SynecSQL->lines() * e.at);
        for (TframeecSQL *frame : {&sliced, &whole}) {
            if (*e.text) {
                frame->SynecSQL->setCursorPosition(line, 7);
                frame->SynecSQL->insert(QString::fromUtf8(e.text));
            } else {
                while (frame->SynecSQL->isUndoAvailable())
                    frame->SynecSQL->undo();
            }
        }
        sliced.SynecSQL->ensureLineVisible(line);
        QCoreApplication::processEvents();
        EXPECT_TRUE(frames.sameColours()) << e.text << " at " << e.at;
    }
    EXPECT_EQ(sliced.documentText(), script);
}

// A long text coloured slice by slice gets the colours one analysis of the whole gives it,
// also after edits that change the colours of the rest of the text.
TEST_F(FilesFixture, SlicesColourALongTextAsAWholeAnalysisDoes)
{
    QString script;
    static const char *const statements[] = {
        "select o.id, sum(l.amount) as total from orders o join lines l on l.order_id = o.id group by o.id;",
        "/* a comment\n over lines; */ update orders set state = 'closed; still' where id = 42;",
        "insert into t values (1, 'naïve ₤ \U0001F600', 2.5e3); -- a note;",
        "create function f() returns int as $$ begin return 1; end $$ language plpgsql;",
    };
    for (int i = 0; i < 4000; ++i)
        script += QString::fromUtf8(statements[i % 4]) + QLatin1Char('\n');
    struct Edit {
        double at;   // where, as a share of the text
        const char *text;
    };
    const Edit edits[] = {{0.5, "x"}, {0.25, "'"}, {0.75, "/*"}, {0.25, "'"}};
    SlicedAndWhole frames(script);
    TframeecSQL &sliced = frames.sliced, &whole = frames.whole;
    ASSERT_TRUE(sliced.SyntAnalyzer->sliced());
    EXPECT_TRUE(frames.sameColours());
    for (const Edit &e : edits) {
        const int line = int(sliced.SynecSQL->lines() * e.at);
        for (TframeecSQL *frame : {&sliced, &whole}) {
            frame->SynecSQL->setCursorPosition(line, 3);
            frame->SynecSQL->insert(QString::fromUtf8(e.text));
        }
        sliced.SynecSQL->ensureLineVisible(line);
        QCoreApplication::processEvents();
        EXPECT_TRUE(frames.sameColours()) << e.text << " at " << e.at;
    }
    EXPECT_EQ(sliced.documentText(), whole.documentText());
}

// A file that cannot be read (here a folder) is refused with its name and the reason, and the
// editor keeps the text it had.
TEST_F(FilesFixture, AFileThatCannotBeReadIsRefusedAndTheTextKept)
{
    const QString folder = path("a folder.sql");
    ASSERT_TRUE(QDir().mkpath(folder));
    TframeecSQL frame;
    frame.SynecSQL->setText(QStringLiteral("select 'kept';"));
    try {
        frame.loadFromFile(folder);
        ADD_FAILURE() << "a folder was read as a file";
    } catch (const FileError &e) {
        const QString message = QString::fromUtf8(e.what());
        EXPECT_TRUE(message.startsWith(QStringLiteral("The file \"%1\" cannot be read: ").arg(folder))) << e.what();
        EXPECT_GT(message.size(), QStringLiteral("The file \"%1\" cannot be read: ").arg(folder).size()) << e.what();
    }
    EXPECT_EQ(frame.SynecSQL->text(), QStringLiteral("select 'kept';"));
    QDir(folder).removeRecursively();
}

// Files of many empty or short lines (more in a piece of the reader than the editor takes at
// once), with each kind of line break: read whole, line for line, and written back byte-equal.
TEST_F(FilesFixture, AFileOfManyShortLinesIsReadWholeAndWrittenBackAsItWas)
{
    struct Case {
        const char *line;
        int lines;
    };
    const Case cases[] = {{"\n", 700000}, {"\r\n", 700000}, {"\r", 700000}, {"a;\n", 500000}, {"x\r\n", 500000}};
    for (const Case &c : cases) {
        const QByteArray bytes = QByteArray(c.line).repeated(c.lines) + "select 1;";
        const QString file = path("lines.sql");
        write(file, bytes);
        TframeecSQL frame;
        frame.InitEditorCharset();
        frame.loadFromFile(file);
        EXPECT_EQ(frame.SynecSQL->lines(), c.lines + 1) << QByteArray(c.line).toHex().toStdString();
        EXPECT_TRUE(frame.documentText() == QString::fromLatin1(bytes)) << QByteArray(c.line).toHex().toStdString();
        frame.saveToFile(file + QStringLiteral(".saved"));
        EXPECT_TRUE(readWholeFile(file + QStringLiteral(".saved")) == bytes) << QByteArray(c.line).toHex().toStdString();
        QFile::remove(file);
        QFile::remove(file + QStringLiteral(".saved"));
    }
}

// Long stretches of blank lines (more than a slice), after a statement, inside a string and
// after a comment that spans them, coloured in slices: the colours of one analysis of the whole.
TEST_F(FilesFixture, BlankLinesAreColouredInSlicesAsAWholeAnalysisDoes)
{
    const QString script = QStringLiteral("select 1;\n") + QStringLiteral("\n").repeated(400000) +
                           QStringLiteral("select 'a\n") + QStringLiteral("\n").repeated(100000) +
                           QStringLiteral("b' from t; /* c\n") + QStringLiteral("\r\n").repeated(100000) +
                           QStringLiteral("*/\n") + QStringLiteral("\n").repeated(800000) + QStringLiteral("select x from y;");
    SlicedAndWhole frames(script);
    TframeecSQL &sliced = frames.sliced, &whole = frames.whole;
    ASSERT_TRUE(sliced.SyntAnalyzer->sliced());
    EXPECT_TRUE(frames.sameColours());
    EXPECT_EQ(sliced.SynecSQL->lines(), whole.SynecSQL->lines());
}

// A script on one line longer than what is coloured at once: what the window shows of it, its
// start and the stretch about the caret, is coloured on the first paint without the rest of
// the line, which the slices colour as one analysis of the whole does.
TEST_F(FilesFixture, AScriptOnOneLineIsColouredWhereItIsShown)
{
    QString script;
    while (script.size() < 3 * 1024 * 1024)
        script += QStringLiteral("select o.id, 'a; b' from orders o where o.id = 1; ");
    script += QStringLiteral("select last_one from t;");
    const QByteArray utf8 = script.toUtf8();
    TframeecSQL sliced, whole;
    whole.SyntAnalyzer->setMarkAliasUses(false);
    sliced.SyntAnalyzer->setSlicedBytes(64 * 1024);
    sliced.resize(600, 400);
    sliced.show();
    QCoreApplication::processEvents();
    sliced.SynecSQL->setText(script);
    whole.SynecSQL->setText(script);
    ASSERT_TRUE(sliced.SyntAnalyzer->sliced());
    colourAll(whole);
    const QByteArray wholeStyles = stylesOf(*whole.SynecSQL);
    auto styleAt = [](TframeecSQL &frame, qsizetype byte) { return char(frame.SynecSQL->SendScintilla(SB::SCI_GETSTYLEAT, long(byte))); };
    const qsizetype middle = utf8.indexOf("select", utf8.size() / 2);
    const qsizetype last = utf8.lastIndexOf("select");

    sliced.SynecSQL->viewport()->repaint();
    EXPECT_EQ(styleAt(sliced, 0), wholeStyles[0]);
    EXPECT_NE(styleAt(sliced, middle), wholeStyles[middle]);   // not analysed for the paint
    sliced.SynecSQL->SendScintilla(SB::SCI_DOCUMENTEND);
    sliced.SynecSQL->viewport()->repaint();
    EXPECT_EQ(styleAt(sliced, last), wholeStyles[last]);
    EXPECT_EQ(styleAt(sliced, last + 7), wholeStyles[last + 7]);
    EXPECT_NE(styleAt(sliced, middle), wholeStyles[middle]);

    colourAll(sliced);
    EXPECT_TRUE(stylesOf(*sliced.SynecSQL) == wholeStyles);
}

// A word double-clicked in a large text is marked where the view is and a stretch about it, not
// in all of the text (a word in every line of a large file took minutes and gigabytes), and the
// marks follow the view as it moves.
TEST_F(FilesFixture, AWordInALargeTextIsMarkedAboutTheView)
{
    QString script;
    for (int i = 0; i < 40000; ++i)
        script += QStringLiteral("select total from orders where id = %1;\n").arg(i);
    TframeecSQL frame;
    frame.SyntAnalyzer->setSlicedBytes(64 * 1024);
    frame.resize(600, 400);
    frame.show();
    QCoreApplication::processEvents();
    frame.SynecSQL->setText(script);
    ASSERT_TRUE(frame.SyntAnalyzer->sliced());
    frame.markWordAt(9);   // "total"
    const QVector<QPair<int, int>> near = frame.wordMarks();
    ASSERT_FALSE(near.isEmpty());
    EXPECT_LT(near.size(), 40000 / 4);
    for (const auto &mark : near)
        ASSERT_EQ(script.mid(mark.first, mark.second), QStringLiteral("total"));
    EXPECT_EQ(near.first().first, 7);

    frame.SynecSQL->SendScintilla(SB::SCI_DOCUMENTEND);
    QCoreApplication::processEvents();
    const QVector<QPair<int, int>> atEnd = frame.wordMarks();
    ASSERT_FALSE(atEnd.isEmpty());
    EXPECT_EQ(atEnd.last().first, script.lastIndexOf(QStringLiteral("total")));
    for (const auto &mark : atEnd)
        ASSERT_EQ(script.mid(mark.first, mark.second), QStringLiteral("total"));
    auto indicatorAt = [&](qsizetype charPos) {
        return frame.SynecSQL->SendScintilla(SB::SCI_INDICATORVALUEAT, long(frame.hlhMarkKeyword->indicator), long(charPos));
    };
    EXPECT_NE(indicatorAt(atEnd.last().first), 0);   // drawn where the view is
    EXPECT_EQ(indicatorAt(7), 0);                    // and no longer at the start
}

} // namespace
