// The X11 primary selection an editor offers (what a middle click pastes elsewhere) is always
// text that was selected: a selection's range is read when asked only while that text stands
// where it stood; once the selection goes or the text around it changes, the offer is a copy
// (up to a megabyte) or nothing. The offscreen platform has no primary selection, so the tests
// read what the editor offers (the editor keeps it all the same).
#include "editor/sqltextedit.h"

#include <QMimeData>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

using namespace qv;
using SB = QsciScintillaBase;

namespace {

// What the editor would hand out now: "<none>" when it offers nothing.
std::string offered(const SqlTextEdit &editor)
{
    const QMimeData *data = editor.primarySelectionData();
    return data ? data->text().toStdString() : std::string("<none>");
}

void selectBytes(SqlTextEdit &editor, long from, long to)
{
    editor.SendScintilla(SB::SCI_SETSEL, static_cast<unsigned long>(from), to);
}

void insertAt(SqlTextEdit &editor, long position, const char *text)
{
    editor.SendScintilla(SB::SCI_INSERTTEXT, static_cast<unsigned long>(position), text);
}

TEST(PrimarySelection, OnlySelectedTextIsEverHandedOut)
{
    // line 1 "select a from t;" is selected (bytes 0-16) in each case, then the action runs
    const QString text = QStringLiteral("select a from t;\nupdate t set b = 'é';\n");
    const std::string line1 = "select a from t;";
    struct Case {
        const char *name;
        std::function<void(SqlTextEdit &)> action;
        std::string expected;
    };
    const Case cases[] = {
        {"the selection stands", [](SqlTextEdit &) {}, line1},
        {"End pressed, then text typed at the top",
         [](SqlTextEdit &e) {
             QTest::keyClick(&e, Qt::Key_End);
             e.SendScintilla(SB::SCI_GOTOPOS, 0UL);
             QTest::keyClicks(&e, QStringLiteral("DROP TABLE x; "));
         },
         line1},
        {"text inserted before the standing selection",
         [](SqlTextEdit &e) { insertAt(e, 0, "DROP TABLE x; "); }, line1},
        {"text inserted inside it, the selection kept",
         [](SqlTextEdit &e) { insertAt(e, 7, "DROP TABLE x; "); }, line1},
        {"the selection typed over", [](SqlTextEdit &e) { QTest::keyClicks(&e, QStringLiteral("delete")); },
         line1},
        {"deleted with the selection",
         [](SqlTextEdit &e) { QTest::keyClick(&e, Qt::Key_Delete); }, line1},
        {"undone after the selection went",
         [](SqlTextEdit &e) {
             e.SendScintilla(SB::SCI_GOTOPOS, 0UL);
             QTest::keyClicks(&e, QStringLiteral("-- "));
             e.SendScintilla(SB::SCI_UNDO);
         },
         line1},
        {"text inserted behind the standing selection",
         [](SqlTextEdit &e) { insertAt(e, 17, "DROP TABLE x; "); }, line1},
        {"another document shown", [](SqlTextEdit &e) { e.setDocument(QsciDocument()); }, line1},
        {"another stretch selected",
         [](SqlTextEdit &e) { selectBytes(e, 17, 23); }, "update"},
        {"all replaced by the program", [](SqlTextEdit &e) { e.setText(QStringLiteral("vacuum;")); }, line1},
    };
    for (const Case &c : cases) {
        SqlTextEdit editor;
        editor.setUtf8(true);
        editor.setText(text);
        selectBytes(editor, 0, 16);
        c.action(editor);
        EXPECT_EQ(offered(editor), c.expected) << c.name;
    }
}

TEST(PrimarySelection, TextBeyondAsciiIsHandedOutWhole)
{
    SqlTextEdit editor;
    editor.setUtf8(true);
    editor.setText(QStringLiteral("select 'é€𝄞' from t;"));
    selectBytes(editor, 7, 18);   // the literal, quotes included: 1 + 2 + 3 + 4 + 1 bytes
    EXPECT_EQ(offered(editor), "'é€𝄞'");
    editor.SendScintilla(SB::SCI_GOTOPOS, 0UL);
    QTest::keyClicks(&editor, QStringLiteral("x"));
    EXPECT_EQ(offered(editor), "'é€𝄞'");
}

TEST(PrimarySelection, ABigSelectionIsGivenUpOnceItGoes)
{
    // read when asked while it stands; more than a megabyte is not copied when it goes
    const QString line = QStringLiteral("select a from t;\n");
    const QString big = line.repeated(1024 * 1024 / line.size() + 10);
    for (const bool typed : {false, true}) {
        SqlTextEdit editor;
        editor.setText(big);
        editor.SendScintilla(SB::SCI_SELECTALL);
        ASSERT_NE(editor.primarySelectionData(), nullptr);
        EXPECT_EQ(editor.primarySelectionData()->text(), big);
        if (typed)
            QTest::keyClicks(&editor, QStringLiteral("x"));
        else
            QTest::keyClick(&editor, Qt::Key_End);
        EXPECT_EQ(offered(editor), "<none>") << (typed ? "typed over" : "End");
    }
}

TEST(PrimarySelection, ARectangularSelectionIsHandedOutAsItsRows)
{
    SqlTextEdit editor;
    editor.setText(QStringLiteral("abc\ndef\nghi\n"));
    // rows 1-3, columns 1-2: the block's corners set, then its caret moved as Alt+Shift+Right does
    editor.SendScintilla(SB::SCI_SETRECTANGULARSELECTIONANCHOR, 1UL);
    editor.SendScintilla(SB::SCI_SETRECTANGULARSELECTIONCARET, 9UL);
    editor.SendScintilla(SB::SCI_CHARRIGHTRECTEXTEND);
    const std::string rows = offered(editor);
    EXPECT_NE(rows.find("b"), std::string::npos) << rows;
    EXPECT_NE(rows.find("e"), std::string::npos) << rows;
    EXPECT_NE(rows.find("h"), std::string::npos) << rows;
    EXPECT_EQ(rows.find("a"), std::string::npos) << rows;   // never the text between the rows
    EXPECT_EQ(rows.find("f"), std::string::npos) << rows;
    editor.SendScintilla(SB::SCI_GOTOPOS, 0UL);
    insertAt(editor, 0, "DROP TABLE x; ");
    EXPECT_EQ(offered(editor), rows);
}

} // namespace
