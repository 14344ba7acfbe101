// Very long lines in the editor: the caret's column and character index are counted exactly
// wherever the caret stands (the count reads runs of ASCII at once), a line is laid out only up
// to a bound, beyond which the caret stands at the cut, and nothing of the line is lost by it.
#include "editor/fraecsql.h"

#include "support/promptedmain.h"

#include <Qsci/qsciscintilla.h>

#include <QCoreApplication>
#include <QImage>
#include <QMainWindow>
#include <QPainter>
#include <QTest>
#include <gtest/gtest.h>

using namespace qv;
using SB = QsciScintillaBase;

namespace {

using LongLinesFixture = test::PromptedMainFixture;

// What the editor must answer for a caret before character `chars` of `line`: the characters
// before it (a character beyond the 16-bit range is one) and the column, tabs expanded.
struct Expected {
    int index = 0;
    int column = 0;
};

Expected expectedAt(const QString &line, int chars, int tabWidth)
{
    Expected e;
    for (int i = 0; i < chars; ++i) {
        if (line.at(i).isLowSurrogate())
            continue;
        ++e.index;
        e.column = line.at(i) == QLatin1Char('\t') ? (e.column / tabWidth + 1) * tabWidth : e.column + 1;
    }
    return e;
}

// Each caret place of lines that mix runs of plain ASCII with tabs, control characters, DEL,
// characters of two, three and four bytes, with the buffer's gap moved into the line: the index
// QScintilla reports and the document's column are the ones counted character by character.
TEST_F(LongLinesFixture, TheCaretIsCountedExactlyWhereverItStands)
{
    const QString mixed = QStringLiteral("select\t'ab\x01\x7f' || 'жé€") + QString::fromUcs4(U"\U0001F600") +
                          QStringLiteral("' as long_name_for_a_run_of_ascii, x\t\t/* 0123456789 */ y;");
    QsciScintilla ed;
    ed.setUtf8(true);
    const int tabWidth = int(ed.SendScintilla(SB::SCI_GETTABWIDTH));
    struct Case {
        const char *name;
        QString line;
        bool moveGap;
    } cases[] = {
        {"mixed", mixed, false},
        {"mixed, gap inside", mixed, true},
        {"after a long ASCII run", QString(300000, QLatin1Char('a')) + mixed, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ed.setText(QStringLiteral("-- first line\n") + c.line + QStringLiteral("\nselect 2;"));
        const long lineStart = ed.SendScintilla(SB::SCI_POSITIONFROMLINE, 1L);
        if (c.moveGap) {   // an edit in the middle of the line leaves the gap there
            const long middle = lineStart + long(c.line.left(c.line.size() / 2).toUtf8().size());
            ed.SendScintilla(SB::SCI_INSERTTEXT, middle, "");
            ed.SendScintilla(SB::SCI_INSERTTEXT, middle, "+");
            ed.SendScintilla(SB::SCI_DELETERANGE, middle, 1L);
        }
        ASSERT_EQ(ed.text(1), c.line + QLatin1Char('\n'));
        auto checkAt = [&](const QString &text, int chars) {
            const long pos = lineStart + long(text.left(chars).toUtf8().size());
            ed.SendScintilla(SB::SCI_GOTOPOS, pos);
            const Expected want = expectedAt(text, chars, tabWidth);
            int line = -1, index = -1;
            ed.getCursorPosition(&line, &index);
            EXPECT_EQ(line, 1);
            EXPECT_EQ(index, want.index) << "before character " << chars;
            EXPECT_EQ(ed.SendScintilla(SB::SCI_GETCOLUMN, pos), want.column) << "before character " << chars;
            EXPECT_EQ(ed.SendScintilla(SB::SCI_COUNTCHARACTERS, lineStart, pos), want.index) << "before character " << chars;
        };
        auto startsCharacter = [](const QString &text, int chars) {
            return chars >= text.size() || !text.at(chars).isLowSurrogate();
        };
        const int first = std::max(0, int(c.line.size()) - int(mixed.size()) - 3);
        for (int chars = first; chars <= c.line.size(); ++chars)
            if (startsCharacter(c.line, chars))
                checkAt(c.line, chars);
        for (int chars = int(c.line.size()); chars >= first; --chars)   // and back again
            if (startsCharacter(c.line, chars))
                checkAt(c.line, chars);
        // an edit before the place last counted, and its undo, change what is counted there
        checkAt(c.line, int(c.line.size()));
        ed.SendScintilla(SB::SCI_INSERTTEXT, lineStart, "\t\xc3\xa9");
        checkAt(QStringLiteral("\té") + c.line, int(c.line.size()) + 2);
        ed.undo();
        checkAt(c.line, int(c.line.size()));
        ed.SendScintilla(SB::SCI_DELETERANGE, lineStart, 1L);
        checkAt(c.line.mid(1), int(c.line.size()) - 1);
    }
}

// Bytes that are no UTF-8 (a file's, pasted raw) are one character each, as the editor steps
// over them: the counts agree with stepping from the line's start one character at a time.
TEST_F(LongLinesFixture, BytesThatAreNoUtf8AreCountedAsTheEditorStepsOverThem)
{
    QsciScintilla ed;
    ed.setUtf8(true);
    const QByteArray line = QByteArray("ab\xff\xfe\xc3\xa9-\xc3x\xe2\x82yz\xf0\x9f\x98\x80") + QByteArray(40, 'q') +
                            QByteArray("\x80\xbf\xed\xa0\x80\xc0\xaf" "end");
    ed.SendScintilla(SB::SCI_ADDTEXT, long(line.size()), line.constData());
    ed.SendScintilla(SB::SCI_INSERTTEXT, 5L, "");   // the buffer's gap inside the line
    QVector<long> starts;   // where each character starts, stepped over one at a time
    for (long pos = 0; starts.isEmpty() || starts.last() < line.size(); pos = ed.SendScintilla(SB::SCI_POSITIONAFTER, pos))
        starts.append(pos);
    for (int steps = 0; steps < starts.size(); ++steps) {
        const long pos = starts[steps];
        ed.SendScintilla(SB::SCI_GETCOLUMN, 0L);   // a count at the line's start: the next walks from there
        ed.SendScintilla(SB::SCI_GOTOPOS, pos);
        int lineNo = -1, index = -1;
        ed.getCursorPosition(&lineNo, &index);
        EXPECT_EQ(index, steps) << "at byte " << pos;
        EXPECT_EQ(ed.SendScintilla(SB::SCI_GETCOLUMN, pos), steps) << "at byte " << pos;
    }
}

// A line longer than what is laid out is drawn up to a cut: the text beyond stands at the
// cut's place, the caret there too, and typing at its end or reading the caret's word keeps
// and finds the whole line.
TEST_F(LongLinesFixture, ALineIsLaidOutUpToACutAndKeptWhole)
{
    QMainWindow window;
    auto *frame = new TframeecSQL(&window);
    window.setCentralWidget(frame);
    window.resize(600, 400);
    window.show();
    QCoreApplication::processEvents();
    QsciScintilla *ed = frame->SynecSQL;
    QString line;
    while (line.size() < 400000)
        line += QStringLiteral("select 'é' as x, 12345 from t; ");
    line += QStringLiteral("sel");
    ed->setText(line + QStringLiteral("\nselect 2;"));
    ed->viewport()->repaint();
    const long end = ed->SendScintilla(SB::SCI_GETLINEENDPOSITION, 0L);
    auto xOf = [&](long pos) { return ed->SendScintilla(SB::SCI_POINTXFROMPOSITION, 0UL, pos); };
    const long shown = xOf(1000);
    EXPECT_GT(shown, xOf(10));
    EXPECT_GT(xOf(end / 2), shown);                 // laid out up to a cut ...
    EXPECT_EQ(xOf(end / 2), xOf(end));              // ... beyond which all stands at the cut
    EXPECT_EQ(xOf(end / 2 + 1), xOf(end));

    const long farX = xOf(end);   // with the view at the line's start
    ed->setFocus();
    QTest::keyClick(ed, Qt::Key_End);
    EXPECT_EQ(ed->SendScintilla(SB::SCI_GETCURRENTPOS), end);
    QCoreApplication::processEvents();
    EXPECT_GT(ed->SendScintilla(SB::SCI_GETXOFFSET), farX - ed->width());   // the view followed the caret
    EXPECT_GT(xOf(end), 0);
    int lineNo = -1, index = -1;
    ed->getCursorPosition(&lineNo, &index);
    EXPECT_EQ(index, line.size());
    // what a word at the caret is read from: the line about the caret, not all of it
    int from = -1;
    const QString about = frame->caretLine(&from);
    EXPECT_TRUE(about.endsWith(QStringLiteral("as x, 12345 from t; sel")));
    EXPECT_EQ(from + about.size(), frame->caretChar());
    EXPECT_LT(about.size(), line.size() / 2);
    EXPECT_EQ(about, line.right(about.size()));
    QTest::keyClicks(ed, QStringLiteral("ect"));
    EXPECT_EQ(ed->text(0), line + QStringLiteral("ect\n"));
    ed->SendScintilla(SB::SCI_GOTOPOS, 5L);
    QTest::keyClick(ed, Qt::Key_Down);
    QTest::keyClick(ed, Qt::Key_Up);
    EXPECT_EQ(ed->text(), line + QStringLiteral("ect\nselect 2;"));
}

// The ellipsis drawn at a cut leaves the text that follows it in the line clipped to the text's
// area: with the view scrolled along a cut line, nothing of it is drawn over the margin, whose
// row of that line looks as the row of an empty line does.
TEST_F(LongLinesFixture, TheTextOfACutLineStaysOutOfTheMargin)
{
    QsciScintilla ed;
    ed.setUtf8(true);
    ed.resize(500, 200);
    ed.setMarginWidth(0, 0);
    ed.setMarginWidth(1, 60);   // a margin of one colour only: no numbers, no markers
    ed.show();
    QCoreApplication::processEvents();
    const QString cases[] = {QString(20000, QLatin1Char('a')), QString(9000, QChar(0x0416))};
    for (const QString &line : cases) {
        SCOPED_TRACE(line.size());
        ed.setText(line + QStringLiteral("\n\n"));
        ed.SendScintilla(SB::SCI_GOTOPOS, ed.SendScintilla(SB::SCI_GETLINEENDPOSITION, 0L));
        ed.SendScintilla(SB::SCI_SCROLLCARET);
        QCoreApplication::processEvents();
        ASSERT_GT(ed.SendScintilla(SB::SCI_GETXOFFSET), 1000);
        const QImage shot = ed.viewport()->grab().toImage();
        const int lineHeight = int(ed.SendScintilla(SB::SCI_TEXTHEIGHT, 0L));
        int differing = 0;
        for (int y = 0; y < lineHeight; ++y)
            for (int x = 0; x < 50; ++x)
                differing += shot.pixel(x, y) != shot.pixel(x, y + 2 * lineHeight);
        EXPECT_EQ(differing, 0);
    }
}

// A line whose text fits in what is laid out is not cut, even when its line end lies past the
// bound: with line ends shown, the end of such a line is drawn as a short line's is (CR then LF,
// each a blob of its own), not split between them, not left out, and no ellipsis stands for more.
TEST_F(LongLinesFixture, ALineEndPastTheBoundIsLaidOutWithItsLine)
{
    QsciScintilla ed;
    ed.setUtf8(true);
    ed.resize(500, 200);
    ed.show();
    ed.SendScintilla(SB::SCI_SETVIEWEOL, 1L);
    // the pixels of the line end's blobs, those of the first line's row that differ from its
    // background, from where the line end stands on
    auto lineEndInk = [&](int textLength) {
        ed.setText(QString(textLength, QLatin1Char('a')) + QStringLiteral("\r\n\r\nshort\r\n"));
        ed.SendScintilla(SB::SCI_GOTOPOS, ed.SendScintilla(SB::SCI_POSITIONFROMLINE, 1L));
        ed.SendScintilla(SB::SCI_SETXOFFSET, 0L);
        ed.viewport()->repaint();
        const long cr = ed.SendScintilla(SB::SCI_GETLINEENDPOSITION, 0L);
        const long x = ed.SendScintilla(SB::SCI_POINTXFROMPOSITION, 0UL, cr);
        ed.SendScintilla(SB::SCI_SETXOFFSET, std::max(0L, x - 200));
        QCoreApplication::processEvents();
        const QImage shot = ed.viewport()->grab().toImage();
        const int from = int(ed.SendScintilla(SB::SCI_POINTXFROMPOSITION, 0UL, cr));
        const int lineHeight = int(ed.SendScintilla(SB::SCI_TEXTHEIGHT, 0L));
        int ink = 0;
        for (int y = 0; y < lineHeight; ++y)
            for (int dx = 0; dx < 100; ++dx)
                ink += shot.pixel(from + dx, y) != shot.pixel(from + 150, y);
        return ink;
    };
    const int shortLine = lineEndInk(10);
    ASSERT_GT(shortLine, 0);
    for (const int textLength : {16382, 16383, 16384}) {   // the same blobs, at another fraction of a pixel
        const int ink = lineEndInk(textLength);
        EXPECT_GT(ink, shortLine * 3 / 4) << "a line of " << textLength;
        EXPECT_LT(ink, shortLine * 5 / 4) << "a line of " << textLength;
    }
}
// Printing lays a long line out whole: page after page takes up where the last ended, and no page
// leaps over text, neither past what the screen lays out nor as much as the pages before it held.
TEST_F(LongLinesFixture, APrintedLineIsPrintedWhole)
{
    QsciScintilla ed;
    ed.setUtf8(true);
    QString line;
    while (line.size() < 60000)
        line += QStringLiteral("select 'é' as x, 12345 from t; ");
    ed.setText(line + QStringLiteral("\nend;\n"));
    const long end = ed.SendScintilla(SB::SCI_GETLENGTH);
    QImage page(500, 700, QImage::Format_RGB32);
    QPainter painter(&page);
    QVector<long> steps;
    for (long pos = 0; pos < end && steps.size() < 1000;) {
        const long next = ed.SendScintilla(SB::SCI_FORMATRANGE, 1UL, &painter, QRect(0, 0, 500, 700), pos, end);
        ASSERT_GT(next, pos);
        steps.append(next - pos);
        pos = next;
    }
    ASSERT_GT(steps.size(), 2);
    const long pageFull = steps.first();   // what one page holds of the line
    for (int i = 0; i < steps.size(); ++i)
        EXPECT_LE(steps[i], pageFull + 100) << "page " << i + 1;
}

} // namespace
