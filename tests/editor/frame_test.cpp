/*
 * Exercises the SQL editor frame TframeecSQL and its completion code: shortcuts against
 * host-window actions; object, SQL-word and dot completion; find and replace; formatting; saving
 * in a charset; line-number margins; bookmarks, macros, links and marks; menus; and copying as RTF
 * or HTML. The tests share the fixture's prompter, which holds scripted answers for message boxes,
 * dialogs, file and input prompts, queued before the code under test asks. They also share the
 * fixture's main, whose ObjectNames and ObjectKinds are the object cache a frame reads when its
 * completion is initialised or refreshed. KeyWindow puts a frame in a shown, focused main window,
 * so QTest key clicks pass through Qt's shortcut handling. The server tests rebuild a database
 * from a fixture script, and two of them then run the statements that completion produces against
 * it.
 */
#include "editor/completionsource.h"
#include "editor/editorformatter.h"
#include "editor/editorshared.h"
#include "platform/store/atomicfile.h"
#include "editor/fraecsql.h"

#include "common/iformppal.h"
#include "common/registry.h"
#include "common/urlopener.h"
#include "platform/db/pgconnection.h"
#include "platform/db/pgquote.h"
#include "platform/store/programfolder.h"
#include "support/promptedmain.h"
#include "support/pgtestdb.h"

#include <QFontInfo>
#include <Qsci/qscicommand.h>
#include <Qsci/qscicommandset.h>
#include <Qsci/qscimacro.h>
#include <Qsci/qsciscintilla.h>

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QClipboard>
#include <QMainWindow>
#include <QMenu>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMimeData>
#include <QTest>
#include <QTreeView>
#include <gtest/gtest.h>

using namespace qv;

namespace {

struct FrameFixture : test::PromptedMainFixture {
    void TearDown() override
    {
        // The base teardown runs first, and the formatter pointer is cleared after it.
        PromptedMainFixture::TearDown();
        // Several tests install a formatter object that lives on their own stack, and it is gone
        // by now. Clearing the global keeps later tests from formatting through a dangling
        // pointer.
        setEditorFormatter(nullptr);
    }
};

// Runs the queued events, so deferred work such as analysis, popups and repaints has happened
// before an assertion reads the result.
void flush() { QCoreApplication::processEvents(); }

// ---- key routing ----

TEST_F(FrameFixture, NoScintillaBindingKeepsAReservedKey)
{
    TframeecSQL frame;
    // Only the first chord of each reserved sequence is taken. toCombined packs key and modifiers
    // into one int, the form the QsciCommand keys below are compared in.
    QSet<int> reserved;
    for (const QKeySequence &k : TframeecSQL::reservedKeys())
        reserved.insert(k[0].toCombined());
    // Each standard Scintilla command is checked on both its key and its alternate key. A binding
    // on a reserved key would swallow it before the frame's action sees it.
    for (QsciCommand *c : frame.SynecSQL->standardCommands()->commands()) {
        EXPECT_FALSE(reserved.contains(c->key())) << c->description().toStdString();
        EXPECT_FALSE(reserved.contains(c->alternateKey())) << c->description().toStdString();
    }
}

// Hosts a frame in a main window that has its own Shift+Return action, which counts its triggers
// in executed. This lets tests tell a window shortcut from a key the editor consumes.
struct KeyWindow {
    QMainWindow window;
    TframeecSQL *frame;
    int executed = 0;
    KeyWindow()
    {
        // Parented to the window, so the window deletes the frame when the KeyWindow goes out of
        // scope.
        frame = new TframeecSQL(&window);
        window.setCentralWidget(frame);
        auto *run = new QAction(QStringLiteral("Execute current SQL"), &window);
        run->setShortcut(QKeySequence(QStringLiteral("Shift+Return")));
        // The lambda captures this, so the KeyWindow must not be copied or moved while the action
        // can still fire.
        QObject::connect(run, &QAction::triggered, [this] { ++executed; });
        window.addAction(run);
        window.resize(600, 400);
        window.show();
        window.activateWindow();
        (void)QTest::qWaitForWindowActive(&window);
        // Focus goes to the Scintilla widget itself, because QTest key clicks are sent to the
        // editor and shortcut resolution starts from the focused widget.
        frame->SynecSQL->setFocus();
        flush();
    }
};

TEST_F(FrameFixture, ShortcutsReachTheirActionsWithTheEditorFocused)
{
    KeyWindow w;
    QsciScintilla *ed = w.frame->SynecSQL;
    ed->setText(QStringLiteral("select 1"));
    ed->SendScintilla(QsciScintillaBase::SCI_DOCUMENTEND);
    // Shift+Return must reach the window's action, which leaves the text as it was and bumps
    // executed from 0 to 1.
    QTest::keyClick(ed, Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(w.executed, 1);
    EXPECT_EQ(ed->text(), QStringLiteral("select 1"));   // no newline inserted

    ed->selectAll();
    QTest::keyClick(ed, Qt::Key_Delete, Qt::ControlModifier);   // "&Clear" deletes the selection
    EXPECT_EQ(ed->text(), QString());

    // Ctrl+Shift+U is "Unformat code", not upper case
    struct Upper : EditorFormatter {
        // Reports success with -1, the value the Fake formatter further down also returns for a
        // text it formats. The upper-cased result makes a format visible in the text.
        QString format(const QString &s, const QString &, int &e) override { e = -1; return s.toUpper(); }
    } upper;
    setEditorFormatter(&upper);
    ed->setText(QStringLiteral("select x"));
    for (QAction *a : {w.frame->actformatt, w.frame->actunformatt}) {   // as the SQL editor window does
        a->setEnabled(true);
        a->setVisible(true);
    }
    // Ctrl+Shift+F formats, turning "select x" into "SELECT X". Ctrl+Shift+U then has to restore
    // the text from before the format, not upper-case the selection.
    QTest::keyClick(ed, Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(ed->text(), QStringLiteral("SELECT X"));
    ed->selectAll();
    QTest::keyClick(ed, Qt::Key_U, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(ed->text(), QStringLiteral("select x"));

    ed->selectAll();
    QTest::keyClick(ed, Qt::Key_K, Qt::ControlModifier);   // lower case keeps Ctrl+K
    EXPECT_EQ(ed->text(), QStringLiteral("select x"));
    QTest::keyClick(ed, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);   // redo: nothing to redo
    // Ctrl+Z takes one step back and the following Ctrl+Shift+Z replays it. Whatever the undo took
    // back, the text has to end as "select x", which shows that Ctrl+Shift+Z is bound to redo.
    QTest::keyClick(ed, Qt::Key_Z, Qt::ControlModifier);
    QTest::keyClick(ed, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(ed->text(), QStringLiteral("select x"));
}

TEST_F(FrameFixture, EveryFrameShortcutFiresItsActionOnce)
{
    KeyWindow w;
    for (QAction *a : {w.frame->actformatt, w.frame->actunformatt}) {
        a->setEnabled(true);
        a->setVisible(true);
    }
    QsciScintilla *ed = w.frame->SynecSQL;
    // findChildren searches recursively, so actions held in submenus of the frame are tried as
    // well.
    const QList<QAction *> actions = w.frame->findChildren<QAction *>();
    int checked = 0;
    for (QAction *action : actions) {
        // Actions without a key are skipped, and so are disabled ones such as Unformat, whose
        // shortcut Qt would not deliver.
        if (action->shortcut().isEmpty() || !action->isEnabled())
            continue;
        // Each action starts from the same text and focus, so edits made by an earlier action
        // cannot change whether this one fires.
        ed->setText(QStringLiteral("select 1"));
        ed->setFocus();
        int fired = 0;
        // The counter is connected only around this one key click and disconnected right after, so
        // a later key that also triggers this action is not counted against it.
        auto connection = QObject::connect(action, &QAction::triggered, [&] { ++fired; });
        // the handlers that ask something get an answer that cancels
        const QString name = action->objectName();
        // Find, Replace, Search Again and Format open dialogs. Rejecting them lets the handler
        // return without changing anything and without blocking the run.
        if (name == QLatin1String("ecFind") || name == QLatin1String("ecReplace") || name == QLatin1String("ecSearchAgain") ||
            name == QLatin1String("actformatt"))
            prompter.answerDialog([](QDialog &) { return int(QDialog::Rejected); });
        // Go to Line asks for a number, and std::nullopt answers it as a cancelled input.
        if (name == QLatin1String("ecGotoLine"))
            prompter.answerInput(std::nullopt);
        // Only the first chord of the shortcut is sent; the QKeyCombination is split back into key
        // and modifiers for keyClick.
        const QKeyCombination key = action->shortcut()[0];
        QTest::keyClick(ed, key.key(), key.keyboardModifiers());
        QObject::disconnect(connection);
        // The incremental search started by its key is left with Escape before the next action is
        // tried.
        if (name == QLatin1String("ecIncrementalSearch"))
            QTest::keyClick(ed, Qt::Key_Escape);
        // The key started macro recording, so it is stopped here; otherwise the clicks for the
        // remaining actions would be recorded.
        if (name == QLatin1String("actRecordMacro"))
            w.frame->ToggleMacroRecording();
        EXPECT_EQ(fired, 1) << name.toStdString() << " " << action->shortcut().toString().toStdString();
        ++checked;
    }
    // every action of the frame that has a key, but Unformat: enabled only while the text is what
    // a Format produced
    EXPECT_EQ(checked, 22);
}

// Two actions on the same key in one window make Qt treat the shortcut as ambiguous. dropShortcuts
// removes the frame's own Ctrl+F, so that only the window's Find action takes the key.
TEST_F(FrameFixture, HostWindowKeysHaveOneHandler)
{
    KeyWindow w;
    int windowFinds = 0;
    auto *find = new QAction(QStringLiteral("Find"), &w.window);
    find->setShortcut(QKeySequence(QStringLiteral("Ctrl+F")));
    QObject::connect(find, &QAction::triggered, [&] { ++windowFinds; });
    w.window.addAction(find);
    w.frame->dropShortcuts({QKeySequence(QStringLiteral("Ctrl+F"))});
    QTest::keyClick(w.frame->SynecSQL, Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(windowFinds, 1);
    // The frame's ecFind action stays in place, but its key is gone.
    EXPECT_TRUE(w.frame->editorAction(QStringLiteral("ecFind"))->shortcut().isEmpty());
}

TEST_F(FrameFixture, ObjectCompletionInsertsSeveralPicksJoined)
{
    // ObjectNames and ObjectKinds are parallel lists, matched by index, and form the cache that
    // InitAutoComplet copies into the object popup.
    main.ObjectNames = {QStringLiteral("alpha"), QStringLiteral("beta"), QStringLiteral("bravo"), QStringLiteral("brick"), QStringLiteral("sales")};
    main.ObjectKinds = {QStringLiteral("Table"), QStringLiteral("View"), QStringLiteral("Table"), QStringLiteral("Function"), QStringLiteral("Schema")};
    KeyWindow w;
    w.frame->InitAutoComplet();
    QsciScintilla *ed = w.frame->SynecSQL;
    ed->setText(QStringLiteral("select * from B"));
    ed->SendScintilla(QsciScintillaBase::SCI_DOCUMENTEND);
    // Ctrl+Space opens the object list for the word before the caret. "B" keeps beta, bravo and
    // brick and drops alpha and sales.
    QTest::keyClick(ed, Qt::Key_Space, Qt::ControlModifier);
    CompletionPopup *popup = w.frame->activePopup();
    ASSERT_EQ(popup, w.frame->AutoCompletePopup1);
    EXPECT_EQ(popup->visibleInsertTexts(), (QStringList{"beta", "bravo", "brick"}));   // prefix, any case
    // Choosing three rows and pressing Return replaces the typed "B" with all three names, joined
    // by ", ".
    popup->selectRows({0, 1, 2});
    QTest::keyClick(ed, Qt::Key_Return);
    EXPECT_EQ(ed->text(), QStringLiteral("select * from beta, bravo, brick"));
    // the snapshot: a later change of the cache reaches the frame only through a refresh
    main.ObjectNames << QStringLiteral("bzz");
    main.ObjectKinds << QStringLiteral("Table");
    // The popup still holds the 5 items it was built from. Only RefresAutoComplete rereads the 6
    // entries now in the cache.
    EXPECT_EQ(w.frame->AutoCompletePopup1->items().size(), 5);
    w.frame->RefresAutoComplete();
    EXPECT_EQ(w.frame->AutoCompletePopup1->items().size(), 6);
    EXPECT_EQ(w.frame->AutoCompletePopup1->items()[4].image, 21);
}

TEST_F(FrameFixture, SqlWordsFromBothFilesAndCaretInsideBracket)
{
    const QString utils = programFolder() + QStringLiteral("/Utils");
    QDir().mkpath(utils);
    // sqldisplay.txt is removed first, so at the first InitAutoComplet only sqlautocomplete.txt
    // exists.
    QFile::remove(utils + QStringLiteral("/sqldisplay.txt"));
    {
        // The scope closes the QFile, so its bytes are on disk before InitAutoComplet reads the
        // file.
        QFile f(utils + QStringLiteral("/sqlautocomplete.txt"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("coalesce()\ncount(*)\n");
    }
    KeyWindow w;
    w.frame->InitAutoComplet();
    // With only one of the two word files present, no SQL word is listed.
    EXPECT_TRUE(w.frame->AutoCompletePopupSQL->items().isEmpty());   // one file missing
    {
        QFile f(utils + QStringLiteral("/sqldisplay.txt"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Each display line holds a kind and the shown text, separated by a tab, and matches the
        // insert line at the same index in sqlautocomplete.txt.
        f.write("function\tcoalesce(value, ...)\nfunction\tcount(*)\n");
    }
    w.frame->InitAutoComplet();
    ASSERT_EQ(w.frame->AutoCompletePopupSQL->items().size(), 2);
    QsciScintilla *ed = w.frame->SynecSQL;
    ed->setText(QStringLiteral("select coa"));
    ed->SendScintilla(QsciScintillaBase::SCI_DOCUMENTEND);
    // Ctrl+J opens the SQL word list for the typed "coa"; Return then puts "coalesce()" in place
    // of "coa".
    QTest::keyClick(ed, Qt::Key_J, Qt::ControlModifier);
    ASSERT_EQ(w.frame->activePopup(), w.frame->AutoCompletePopupSQL);
    QTest::keyClick(ed, Qt::Key_Return);
    EXPECT_EQ(ed->text(), QStringLiteral("select coalesce()"));
    // "select " is 7 characters and "coalesce(" is 9 more, so caret 16 lies between the two
    // brackets.
    EXPECT_EQ(w.frame->caretChar(), 16);   // before the ")"
}

TEST_F(FrameFixture, FindAndReplaceOptions)
{
    TframeecSQL frame;
    QsciScintilla *ed = frame.SynecSQL;
    ed->setText(QStringLiteral("Abc abc xabc ABC\nabc"));
    // cs, whole, regex, backward and entire fill the SearchOptions flags of the same names. start
    // is the expected character position of the match, or -1 when the search must fail; length is
    // the length of the selected match.
    struct Case { const char *text; bool cs, whole, regex, backward, entire; int start; int length; };
    const Case cases[] = {
        {"abc", false, false, false, false, true, 0, 3},
        {"abc", true, false, false, false, true, 4, 3},
        {"ABC", true, false, false, false, true, 13, 3},
        {"abc", false, true, false, true, true, 17, 3},
        {"x.b", false, false, true, false, true, 8, 3},
        {"zzz", false, false, false, false, true, -1, 0},
    };
    // The cases run on one frame in order, but entireScope is set in every case, so the earlier
    // selection does not decide where the next search begins.
    for (const Case &c : cases) {
        SearchOptions o;
        o.text = QString::fromLatin1(c.text);
        o.caseSensitive = c.cs; o.wholeWords = c.whole; o.regularExpression = c.regex; o.backward = c.backward; o.entireScope = c.entire;
        // A failed search reports through a message box, so its OK answer is queued before the
        // search starts.
        if (c.start < 0)
            prompter.answerMessage(QMessageBox::Ok);
        // For the backward whole-word case, the match at 17 is the "abc" on the second line. "Abc
        // abc xabc ABC\n" is 17 characters long, so with entireScope the backward search starts at
        // the end of the text.
        const bool found = frame.searchNext(o);
        EXPECT_EQ(found, c.start >= 0) << c.text;
        if (found) {
            // The selection start comes from Scintilla as a byte position, and toChar turns it
            // into the character index the cases use.
            EXPECT_EQ(frame.toChar(int(ed->SendScintilla(QsciScintillaBase::SCI_GETSELECTIONSTART))), c.start) << c.text;
            EXPECT_EQ(ed->selectedText().size(), c.length);
        }
    }
    // records() keeps every prompt shown; the last one is the not-found message of the "zzz" case.
    EXPECT_TRUE(prompter.records().back().text.contains(QStringLiteral("Search string 'zzz' not found.")));

    // search again continues from the match
    SearchOptions o;
    // The first search selects "Abc" at 0, ignoring case. SearchAgain continues after that match
    // and finds the "abc" at 4.
    o.text = QStringLiteral("abc");
    o.entireScope = true;
    frame.searchNext(o);
    frame.SearchAgain();
    EXPECT_EQ(frame.toChar(int(ed->SendScintilla(QsciScintillaBase::SCI_GETSELECTIONSTART))), 4);

    // replace all, whole words, through the dialog; prompting answers Yes, No, Yes...
    prompter.answerDialog([](QDialog &d) {
        // The dialog is filled as a user would fill it, and its result code ReplaceAll chooses the
        // action. Case sensitivity is left unchecked.
        d.findChild<QLineEdit *>(QStringLiteral("edFind"))->setText(QStringLiteral("abc"));
        d.findChild<QLineEdit *>(QStringLiteral("edReplace"))->setText(QStringLiteral("é"));
        d.findChild<QCheckBox *>(QStringLiteral("cbWholeWords"))->setChecked(true);
        d.findChild<QCheckBox *>(QStringLiteral("cbEntireScope"))->setChecked(true);
        d.findChild<QCheckBox *>(QStringLiteral("cbPrompt"))->setChecked(true);
        return int(TFindDialog::ReplaceAll);
    });
    // Whole words match Abc at 0, abc at 4, ABC at 13 and abc at 17, while xabc is skipped. The
    // answers Yes, No, Yes, Yes keep only the abc at 4.
    for (auto b : {QMessageBox::Yes, QMessageBox::No, QMessageBox::Yes, QMessageBox::Yes})
        prompter.answerMessage(b);
    frame.Replace();
    EXPECT_EQ(ed->text(), QStringLiteral("é abc xabc é\né"));
    // A single undo restores the text from before all the replacements, so replace-all is recorded
    // as one undo step.
    ed->undo();
    EXPECT_EQ(ed->text(), QStringLiteral("Abc abc xabc ABC\nabc"));   // one undo step

    // selected text only, regular expression with a capture
    ed->setText(QStringLiteral("a1 a2 a3"));
    ed->setSelection(0, 3, 0, 8);
    SearchOptions r;
    r.text = QStringLiteral("a(\\d)");
    r.replacement = QStringLiteral("b\\1");
    r.regularExpression = true;
    r.selectedOnly = true;
    EXPECT_EQ(frame.replaceAll(r), 2);
    EXPECT_EQ(ed->text(), QStringLiteral("a1 b2 b3"));
}

TEST_F(FrameFixture, ReplaceAllInASelectionEndingMidWordKeepsWholeWords)
{
    // the selection's end is not a word's end: "on" of "one" is no whole word "on"
    TframeecSQL frame;
    QsciScintilla *ed = frame.SynecSQL;
    struct Case { const char *find; bool whole; const char *expected; };
    // The first case finds nothing: "ON" differs in case, and the selected "on" ends inside "one".
    // The second case replaces that "on" because whole words is off. The third replaces both x.
    const Case cases[] = {
        {"on", true, "on x ON x one"},
        {"on", false, "on x ON x 1e"},
        {"x", true, "on 1 ON 1 one"},
    };
    for (const Case &c : cases) {
        ed->setText(QStringLiteral("on x ON x one"));
        ed->setSelection(0, 2, 0, 12);   // " x ON x on"
        SearchOptions o;
        o.text = QString::fromLatin1(c.find);
        o.replacement = QStringLiteral("1");
        o.wholeWords = c.whole;
        o.caseSensitive = true;
        o.selectedOnly = true;
        // Only the case that changes nothing shows the not-found message, so only it queues an
        // answer.
        if (QByteArray(c.expected) == "on x ON x one")
            prompter.answerMessage(QMessageBox::Ok);   // not found
        frame.replaceAll(o);
        EXPECT_EQ(ed->text(), QString::fromLatin1(c.expected)) << c.find << c.whole;
    }
    // Every queued answer was used: exactly one not-found message came up across the three cases.
    EXPECT_TRUE(prompter.allAnswersUsed());
}

TEST_F(FrameFixture, FormatReplacesTheSelectionAndUnformatIsPerEditor)
{
    // Returns the text in upper case and reports -1 while error is -1. Otherwise it returns the
    // text as it was, with error as the line it reports.
    struct Fake : EditorFormatter {
        int error = -1;
        QString format(const QString &s, const QString &, int &e) override
        {
            e = error;
            return error == -1 ? s.toUpper() : s;
        }
    } fake;
    setEditorFormatter(&fake);
    // Two frames share the one formatter. Whether Unformat is possible is kept for each editor.
    TframeecSQL a, b;
    for (TframeecSQL *frame : {&a, &b})
        frame->actunformatt->setVisible(true);   // as the SQL editor window shows it
    a.SynecSQL->setText(QStringLiteral("keep\nselect x\nkeep"));
    a.SynecSQL->setSelection(1, 0, 1, 8);
    a.Format();
    EXPECT_EQ(a.SynecSQL->text(), QStringLiteral("keep\nSELECT X\nkeep"));
    EXPECT_TRUE(a.actunformatt->isEnabled());
    b.SynecSQL->setText(QStringLiteral("other"));
    EXPECT_FALSE(b.actunformatt->isEnabled());
    // B never formatted anything, so its Unformat changes nothing even though A has formatted
    // text.
    b.Unformat();
    EXPECT_EQ(b.SynecSQL->text(), QStringLiteral("other"));   // B formatted nothing
    a.Unformat();
    EXPECT_EQ(a.SynecSQL->text(), QStringLiteral("keep\nselect x\nkeep"));
    EXPECT_FALSE(a.actunformatt->isEnabled());
    // Undo brings back the formatted text, and Unformat is enabled again because the text once
    // more equals what Format produced.
    a.SynecSQL->undo();
    EXPECT_EQ(a.SynecSQL->text(), QStringLiteral("keep\nSELECT X\nkeep"));
    EXPECT_TRUE(a.actunformatt->isEnabled());   // the text is again what Format produced
    // an editor emptied and typed again holds a text its Format never produced
    a.SynecSQL->clear();
    // After clear and a new setText the text is not what Format produced, so Unformat stays
    // disabled and does nothing.
    a.SynecSQL->setText(QStringLiteral("new text"));
    EXPECT_FALSE(a.actunformatt->isEnabled());
    a.Unformat();
    EXPECT_EQ(a.SynecSQL->text(), QStringLiteral("new text"));

    // an error on line 5 of a selection starting on 0-based line 10 selects line 14
    QString text;
    for (int i = 0; i < 20; ++i)
        text += QStringLiteral("line %1\n").arg(i);
    a.SynecSQL->setText(text);
    a.SynecSQL->setSelection(10, 0, 16, 0);
    fake.error = 5;
    a.Format();
    // DFErrorLine keeps the formatter's own number, counted within the selection. The text stays
    // as it was, and the message starts with "Not formatted: ".
    EXPECT_EQ(a.DFErrorLine(), 5);
    EXPECT_EQ(a.SynecSQL->selectedText(), QStringLiteral("line 14"));
    EXPECT_EQ(a.SynecSQL->text(), text);
    EXPECT_TRUE(a.FormatMessage().startsWith(QStringLiteral("Not formatted: "))) << a.FormatMessage().toStdString();
    // Any edit after a refused format clears the format message.
    a.SynecSQL->insert(QStringLiteral("x"));
    EXPECT_EQ(a.FormatMessage(), QString());   // the next edit takes the refusal's message away
    a.SynecSQL->setText(text);

    setEditorFormatter(nullptr);
    bool reported = false;
    // With no formatter installed, Format reports through a dialog. Its answer marks that the
    // report was shown, and the text is left unchanged.
    prompter.answerDialog([&](QDialog &) { reported = true; return 0; });
    a.Format();
    EXPECT_TRUE(reported);
    EXPECT_EQ(a.SynecSQL->text(), text);
}

// Text typed over a selection leaves none: the commands that act on the selection act on the
// whole text (Format) or on nothing (Clear), never on a selection that is gone.
TEST_F(FrameFixture, TypingOverASelectionLeavesNone)
{
    struct Upper : EditorFormatter {
        QString format(const QString &s, const QString &, int &e) override
        {
            e = -1;
            return s.toUpper();
        }
    } upper;
    setEditorFormatter(&upper);
    // The frame is shown and focused so that the QTest typing goes through the editor's own key
    // handling, as a user's typing would.
    TframeecSQL frame;
    frame.actformatt->setVisible(true);
    frame.actformatt->setEnabled(true);
    frame.resize(400, 300);
    frame.show();
    frame.activateWindow();
    QsciScintilla *memo = frame.SynecSQL;
    memo->setFocus();
    flush();
    memo->setText(QStringLiteral("old text"));
    // Ctrl+A selects everything, and the typed text then replaces the selection.
    QTest::keyClick(memo, Qt::Key_A, Qt::ControlModifier);
    ASSERT_TRUE(memo->hasSelectedText());
    QTest::keyClicks(memo, QStringLiteral("select x"));
    QTest::keyClick(memo, Qt::Key_Return);
    QTest::keyClicks(memo, QStringLiteral("from t"));
    EXPECT_FALSE(memo->hasSelectedText());
    EXPECT_EQ(memo->selectedText(), QString());
    int l1, i1, l2, i2;
    // getSelection gives -1 for every coordinate when nothing is selected, so l1 equal to -1 means
    // the selection is truly gone.
    memo->getSelection(&l1, &i1, &l2, &i2);
    EXPECT_EQ(l1, -1);
    // Ctrl+Delete with no selection leaves the text as it is.
    QTest::keyClick(memo, Qt::Key_Delete, Qt::ControlModifier);   // Clear: nothing selected
    EXPECT_EQ(memo->text(), QStringLiteral("select x\nfrom t"));
    // With no selection, Format formats the whole text, both lines.
    QTest::keyClick(memo, Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(memo->text(), QStringLiteral("SELECT X\nFROM T"));
    // a selection made again is one
    memo->setSelection(1, 0, 1, 4);
    EXPECT_TRUE(memo->hasSelectedText());
    EXPECT_EQ(memo->selectedText(), QStringLiteral("FROM"));
    QTest::keyClicks(memo, QStringLiteral("z"));
    EXPECT_FALSE(memo->hasSelectedText());
    EXPECT_EQ(memo->text(), QStringLiteral("SELECT X\nz T"));
}

TEST_F(FrameFixture, CharsetAndLineBreakDecideTheBytesSaved)
{
    // format, encoding and charset go into the editor options read by InitEditorCharset. An empty
    // string leaves that option unset, and expected holds the exact bytes the save must write.
    struct Case { const char *format, *encoding, *charset; QByteArray expected; };
    const QString text = QStringLiteral("Жx\ny");
    const Case cases[] = {
        {"", "", "", QByteArray("\xd0\x96x\ny")},                                   // defaults: ANSI, default charset
        {"", "UTF-8", "", QByteArray("\xd0\x96x\ny")},
        {"Windows (CR/NL)", "ANSI", "Russian", QByteArray("\xc6x\r\ny")},
        {"Unix (CR)", "ANSI", "RUSSIAN", QByteArray("\xc6x\ny")},
        {"Macintosh (NL)", "ANSI", "Russian", QByteArray("\xc6x\ry")},
        {"", "Unicode", "", QByteArray("\xff\xfe\x16\x04x\0\n\0y\0", 10)},
    };
    for (const Case &c : cases) {
        // Each case builds a new frame after setting the options, because InitEditorCharset reads
        // them once, at setup.
        main.edFormat = QString::fromLatin1(c.format);
        main.edEncoding = QString::fromLatin1(c.encoding);
        main.edCharset = QString::fromLatin1(c.charset);
        TframeecSQL frame;
        frame.InitEditorCharset();
        frame.SynecSQL->setText(text);
        const QString path = programFolder() + QStringLiteral("/saved.sql");
        // The save prompt is answered with a name that has no extension. Save writes "saved.sql",
        // so the extension is added to the chosen name.
        prompter.answerFile(programFolder() + QStringLiteral("/saved"));
        frame.Save();
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << c.format;
        EXPECT_EQ(f.readAll().toHex().toStdString(), c.expected.toHex().toStdString()) << c.format << c.encoding << c.charset;
    }
    // nothing from the main window and no option: the default charset (1)
    main.edCharset.clear();
    // All three options are cleared, so the frame built below falls back on its own defaults for
    // charset and encoding.
    main.edEncoding.clear();
    main.edFormat.clear();
    TframeecSQL frame;
    frame.InitEditorCharset();
    EXPECT_EQ(frame.charset(), 1);
    EXPECT_EQ(frame.encodingIndex(), 0);
}

// The line numbers stay whole in a script of more lines than five digits count, also after
// they were hidden and shown again, and narrow again for a short text.
TEST_F(FrameFixture, LineNumbersFitTheLastLine)
{
    TframeecSQL frame;
    QsciScintilla &ed = *frame.SynecSQL;
    // Measures a number drawn in the line-number style and adds the margin's 3-pixel gap, which
    // gives the least width that shows the number whole.
    auto widthOf = [&](const char *number) {
        // and the 3 pixels Scintilla keeps between a number and the margin's right edge
        return int(ed.SendScintilla(QsciScintillaBase::SCI_TEXTWIDTH, QsciScintillaBase::STYLE_LINENUMBER, number)) + 3;
    };
    QString text;
    // 120000 lines each ending in "\n" give 120001 lines, the last one empty, so the margin must
    // fit six digits.
    for (int i = 0; i < 120000; ++i)
        text += QStringLiteral("x\n");
    ed.setText(text);
    EXPECT_GE(ed.marginWidth(0), widthOf("120001"));
    // The action that shows and hides the line numbers, looked up by its object name.
    QAction *toggle = frame.findChild<QAction *>(QStringLiteral("ecLineNumbers"));
    ASSERT_TRUE(toggle);
    toggle->trigger();
    // Hidden, the margin has no width. Shown again, it has to be measured for the current line
    // count once more.
    EXPECT_EQ(ed.marginWidth(0), 0);
    toggle->trigger();
    EXPECT_GE(ed.marginWidth(0), widthOf("120001"));
    // One line still gets room for five digits but not for six, so the margin has a floor of five
    // digits and shrinks back to it.
    ed.setText(QStringLiteral("select 1"));
    EXPECT_GE(ed.marginWidth(0), widthOf("00000"));
    EXPECT_LT(ed.marginWidth(0), widthOf("000000"));
}

// Every editor's line numbers (the first, later ones, after the rules or the options change)
// are in the gutter font, a sans-serif where "1" and "I" differ.
TEST_F(FrameFixture, LineNumbersUseTheGutterFontInEveryEditor)
{
    // Reads the font of the line-number style into a zeroed 256-byte buffer, then appends the
    // style's point size. The result looks like the gutter family followed by " 9".
    auto fontOf = [](QsciScintilla &ed) {
        QByteArray name(256, '\0');
        ed.SendScintilla(QsciScintillaBase::SCI_STYLEGETFONT, (unsigned long)QsciScintillaBase::STYLE_LINENUMBER,
                         static_cast<void *>(name.data()));
        const long size = ed.SendScintilla(QsciScintillaBase::SCI_STYLEGETSIZE, (unsigned long)QsciScintillaBase::STYLE_LINENUMBER);
        return QString::fromUtf8(name.constData()) + QLatin1Char(' ') + QString::number(size);
    };
    const QString expected = gutterFont().family() + QStringLiteral(" 9");
    TframeecSQL first, second, third;
    // InitAutoComplet is called on all three frames, so the font must survive the setup each one
    // goes through.
    for (TframeecSQL *frame : {&first, &second, &third})
        frame->InitAutoComplet();
    // The third frame changes its rule set after setup. Its line numbers must keep the gutter font
    // through that change.
    third.setRuleSet(lexer::RuleSetId::PlSql);
    for (TframeecSQL *frame : {&first, &second, &third})
        EXPECT_EQ(fontOf(*frame->SynecSQL), expected);
    // The family resolved for the gutter font must not be a serif one.
    EXPECT_NE(QFontInfo(gutterFont()).styleHint(), QFont::Serif);
}

TEST_F(FrameFixture, AFileAboveTheLimitIsRefusedUnread)
{
    const QString path = programFolder() + QStringLiteral("/huge.sql");
    const QString limitBytes = QString::number(TframeecSQL::kMaxFileBytes);
    // over is how far the file exceeds kMaxFileBytes; says is the end of the message expected for
    // that size.
    const struct {
        qint64 over;
        QString says;
    } cases[] = {
        {1024 * 1024, QStringLiteral("257.0 MB, the limit is 256.0 MB.")},
        {1, QString::number(TframeecSQL::kMaxFileBytes + 1) + QStringLiteral(" bytes, the limit is ") + limitBytes + QStringLiteral(" bytes.")},
    };
    // One megabyte over gives "257.0 MB" against "256.0 MB". One byte over would round to the same
    // 256.0 MB, so the message gives both sizes in exact bytes instead.
    for (const auto &c : cases) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // resize makes a sparse file of the full size without writing its bytes. The limit is
        // checked on the size before anything is read.
        ASSERT_TRUE(file.resize(TframeecSQL::kMaxFileBytes + c.over));   // sparse: nothing is written
        file.close();
        TframeecSQL frame;
        frame.SynecSQL->setText(QStringLiteral("kept"));
        try {
            frame.loadFromFile(path);
            ADD_FAILURE() << "a file above the limit was read";
        } catch (const FileError &e) {
            EXPECT_EQ(QString::fromUtf8(e.what()), QStringLiteral("The file \"") + path + QStringLiteral("\" is too large to open: ") + c.says);
        }
        // The refusal comes before the editor is touched, so its text is still "kept".
        EXPECT_EQ(frame.SynecSQL->text(), QStringLiteral("kept"));
    }
    QFile::remove(path);
}

TEST_F(FrameFixture, BookmarksMacrosAndWordMarks)
{
    TframeecSQL frame;
    QsciScintilla *ed = frame.SynecSQL;
    ed->setText(QStringLiteral("a\nb\nc\nd"));
    ed->setCursorPosition(2, 0);
    frame.toggleBookmark(3);
    EXPECT_EQ(frame.bookmarkLine(3), 2);
    EXPECT_EQ(frame.bookmarkHint(2), QStringLiteral("Bookmark 3"));
    EXPECT_EQ(TframeecSQL::bookmarkImage(3), 11);
    ed->setCursorPosition(0, 0);
    // Toggling bookmark 3 on another line moves it there. Toggling it again on the same line
    // removes it, and bookmarkLine then gives -1.
    frame.toggleBookmark(3);   // moves it
    EXPECT_EQ(frame.bookmarkLine(3), 0);
    frame.toggleBookmark(3);
    EXPECT_EQ(frame.bookmarkLine(3), -1);

    ed->setText(QString());
    frame.ToggleMacroRecording();
    // SCI_REPLACESEL is sent while recording, so the insertion of "ab" is what the macro holds.
    // Playing it once gives "abab".
    ed->SendScintilla(QsciScintillaBase::SCI_REPLACESEL, "ab");
    frame.ToggleMacroRecording();
    frame.PlayMacro();
    EXPECT_EQ(ed->text(), QStringLiteral("abab"));

    ed->setText(QStringLiteral("select naïve, x from t where naïve = NAÏVE2 and Naïve > 0"));
    // Word marking is switched on before markWordAt; position 9 lies inside the first "naïve".
    frame.setDMarkObject(true);
    // Matches ignore case but need whole words. The two "naïve" and "Naïve" are marked; "NAÏVE2"
    // is not.
    frame.markWordAt(9);
    EXPECT_EQ(frame.wordMarks().size(), 3);   // whole words, any case
}

// Bookmarks stay with the lines they are on while lines are added above them; one on deleted
// lines moves to the line the deletion leaves; the editor finds each by its number and mask.
TEST_F(FrameFixture, BookmarksFollowTheirLinesThroughEdits)
{
    TframeecSQL frame;
    QsciScintilla *ed = frame.SynecSQL;
    QString text;
    // Lines L0 to L999, with no break after the last, give exactly 1000 lines, numbered as their
    // text.
    for (int i = 0; i < 1000; ++i)
        text += QStringLiteral("L") + QString::number(i) + (i < 999 ? QStringLiteral("\n") : QString());
    ed->setText(text);
    const int marked[][2] = {{1, 0}, {2, 10}, {3, 500}, {4, 999}};   // bookmark, line
    for (const auto &m : marked) {
        ed->setCursorPosition(m[1], 0);
        frame.toggleBookmark(m[0]);
    }
    // Finds a line by its text. The L lines are unique, so the index tracks a line however edits
    // shift it.
    auto lineOf = [&](const QString &lineText) { return int(ed->text().split(QLatin1Char('\n')).indexOf(lineText)); };
    ed->SendScintilla(QsciScintillaBase::SCI_INSERTTEXT, ed->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, 10L), "x\ny\n");
    EXPECT_EQ(frame.bookmarkLine(1), 0);
    EXPECT_EQ(frame.bookmarkLine(2), lineOf(QStringLiteral("L10")));
    EXPECT_EQ(frame.bookmarkLine(3), lineOf(QStringLiteral("L500")));
    EXPECT_EQ(frame.bookmarkLine(4), lineOf(QStringLiteral("L999")));
    // the lines L400 to L600 deleted: bookmark 3 goes to the line that follows them
    const long from = long(ed->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, long(lineOf(QStringLiteral("L400")))));
    // The deleted range runs from the start of L400 to the start of L601, so L400 to L600 go away
    // and L601 takes their place.
    const long to = long(ed->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, long(lineOf(QStringLiteral("L601")))));
    ed->SendScintilla(QsciScintillaBase::SCI_DELETERANGE, from, to - from);
    const int after = lineOf(QStringLiteral("L601"));
    EXPECT_EQ(frame.bookmarkLine(3), after);
    EXPECT_EQ(frame.bookmarkLine(4), lineOf(QStringLiteral("L999")));
    EXPECT_EQ(int(ed->SendScintilla(QsciScintillaBase::SCI_MARKERNEXT, 1L, long(1 << 3))), after);
    EXPECT_EQ(int(ed->SendScintilla(QsciScintillaBase::SCI_MARKERNEXT, long(after + 1), long(1 << 3))), -1);
    EXPECT_TRUE(ed->markersAtLine(after) & (1u << 3));
    ed->setCursorPosition(after, 0);
    // Toggling at the bookmark's new line removes it and clears marker bit 3, while bookmark 2
    // stays with L10.
    frame.toggleBookmark(3);
    EXPECT_EQ(frame.bookmarkLine(3), -1);
    EXPECT_EQ(ed->markersAtLine(after) & (1u << 3), 0u);
    EXPECT_EQ(frame.bookmarkLine(2), lineOf(QStringLiteral("L10")));
}

TEST_F(FrameFixture, LinksOpenOnlyWebAndMailAddresses)
{
    QList<QUrl> opened;
    // The opener records each URL and reports success instead of starting a browser or mail
    // program.
    setUrlOpener([&](const QUrl &u) { opened << u; return true; });
    TframeecSQL frame;
    frame.SynecSQL->setText(QStringLiteral("-- see www.example.org or mail me@example.org, file:///etc/passwd"));
    // Links are found by analysis, so analyzeNow and flush run before links() is read.
    frame.SyntAnalyzer->analyzeNow();
    flush();
    // Only the web and mail addresses become links; the file URL is left as text.
    ASSERT_EQ(frame.links().size(), 2);
    frame.openLinkAt(frame.links()[0].first + 1);
    frame.openLinkAt(frame.links()[1].first + 1);
    // A position inside the file URL opens nothing.
    frame.openLinkAt(int(frame.SynecSQL->text().indexOf(QStringLiteral("file"))));
    // The recorder is removed before the assertions. An ASSERT that fails returns early, and the
    // lambda would otherwise stay installed, pointing at the local list.
    setUrlOpener(nullptr);
    ASSERT_EQ(opened.size(), 2);
    // The web address without a scheme is opened with an http scheme, and the mail address with
    // mailto.
    EXPECT_EQ(opened[0].toString(), QStringLiteral("http://www.example.org"));
    EXPECT_EQ(opened[1].toString(), QStringLiteral("mailto:me@example.org"));
}

TEST_F(FrameFixture, KnownObjectsAndAliasesAreMarked)
{
    main.ObjectNames = {QStringLiteral("orders")};
    main.ObjectKinds = {QStringLiteral("Table")};
    TframeecSQL frame;
    frame.SynecSQL->setText(QStringLiteral("select o.id, ORDERS.x from orders o where o.id > 0"));
    frame.SyntAnalyzer->analyzeNow();
    flush();
    QStringList aliases, tables;
    // GetAliases pairs each alias with its table: alias o with table orders.
    frame.GetAliases(aliases, &tables);
    EXPECT_EQ(aliases, QStringList{"o"});
    EXPECT_EQ(tables, QStringList{"orders"});
    // "orders" at its declaration is a table name (type 7): only ORDERS before the dot stays an identifier
    EXPECT_EQ(frame.tableMarks().size(), 1);
    EXPECT_EQ(frame.aliasMarks().size(), 2);   // o.id twice; the declaring o is an alias token
}

// A frame replaces typed words only after its own InitAutoComplet. Destroying a frame takes its
// memo out of the shared PropsManager list.
TEST_F(FrameFixture, AutoReplaceForEveryInitialisedFrameAndNoClosedMemoKept)
{
    KeyWindow w;
    QsciScintilla *ed = w.frame->SynecSQL;
    QTest::keyClicks(ed, QStringLiteral("sel "));
    // Without InitAutoComplet, "sel " is kept as typed.
    EXPECT_EQ(ed->text(), QStringLiteral("sel "));   // not set up yet
    w.frame->InitAutoComplet();
    auto other = std::make_unique<TframeecSQL>();
    // The list is set up again for the second frame. The first frame has to keep replacing words
    // afterwards.
    other->InitAutoComplet();   // a later frame does not take the list away from the first
    ed->setText(QString());
    QTest::keyClicks(ed, QStringLiteral("SEL x frm t;"));
    EXPECT_EQ(ed->text(), QStringLiteral("select x from t;"));
    // The frame count is taken while both frames are alive, and it must drop by exactly one once
    // the second frame is destroyed.
    const int before = int(PropsManager().memos().size());
    other.reset();
    EXPECT_EQ(int(PropsManager().memos().size()), before - 1);
}

TEST_F(FrameFixture, PlSqlCaretRangesSeparatorsAndCollapsedText)
{
    // A frame built with the PL/SQL rule set, shown so that the caret highlights are drawn.
    TframeecSQL frame(nullptr, lexer::RuleSetId::PlSql);
    frame.resize(500, 300);
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    QsciScintilla *ed = frame.SynecSQL;
    ed->setText(QStringLiteral("package body p is\n  x constant int := 1;\n  function f return int is\n  begin\n    return (1 + 2);\n  end f;\nend;\n/"));
    frame.SyntAnalyzer->analyzeNow();
    flush();
    EXPECT_EQ(frame.separatorLines(), QVector<int>{1});   // above "function" inside the package body
    // Column 14 of "    return (1 + 2);" lies just after "1 ", inside the brackets and inside the
    // function.
    ed->setCursorPosition(4, 14);                          // inside "(1 + 2)" inside the function
    flush();
    const auto marks = frame.caretHighlights();
    // Three highlights are expected: the word "function" of the enclosing block, and the bracket
    // pair around the caret.
    ASSERT_EQ(marks.size(), 3);                            // the function, then "(" and ")"
    EXPECT_EQ(ed->text().mid(marks[0].first, 8), QStringLiteral("function"));
    EXPECT_EQ(ed->text().mid(marks[1].first, marks[1].second), QStringLiteral("("));
    EXPECT_EQ(ed->text().mid(marks[2].first, marks[2].second), QStringLiteral(")"));

    TframeecSQL sql;
    sql.SynecSQL->setText(QStringLiteral("select a,\n b\nfrom t"));
    sql.SyntAnalyzer->analyzeNow();
    sql.SynecSQL->setCursorPosition(0, 0);
    sql.findChild<QAction *>(QStringLiteral("ecToggleCollapse"))->trigger();
    EXPECT_FALSE(sql.SynecSQL->SendScintilla(QsciScintillaBase::SCI_GETFOLDEXPANDED, 0));
    // upper-case display styles
    const int reserved = sql.SyntAnalyzer->rules().findStyle(QStringLiteral("Reserved word"));
    // Reserved words are drawn in upper case by the style alone; the text itself keeps its case.
    EXPECT_EQ(sql.SynecSQL->SendScintilla(QsciScintillaBase::SCI_STYLEGETCASE, reserved), long(QsciScintillaBase::SC_CASE_UPPER));
}

TEST_F(FrameFixture, ShippedWordFilesFillTheSqlList)
{
    // Both word files are removed first, so the list can only come from what installShippedFiles
    // writes.
    for (const char *name : {"/Utils/sqlautocomplete.txt", "/Utils/sqldisplay.txt"})
        QFile::remove(programFolder() + QString::fromLatin1(name));
    installShippedFiles();
    TframeecSQL frame;
    frame.InitAutoComplet();
    const auto &items = frame.AutoCompletePopupSQL->items();
    // More than 20 items, each no greater than the next when kind, a tab and name are compared
    // ignoring case.
    ASSERT_GT(items.size(), 20);
    for (int i = 1; i < items.size(); ++i)   // sorted by what the list shows
        EXPECT_LE(QString::compare(items[i - 1].kind + QLatin1Char('\t') + items[i - 1].name,
                                   items[i].kind + QLatin1Char('\t') + items[i].name, Qt::CaseInsensitive), 0);
}

TEST_F(FrameFixture, RtfAndHtmlCarryTheColours)
{
    TframeecSQL frame;
    frame.SynecSQL->setText(QStringLiteral("select 'größe' {x}"));
    // CopyAsRtf puts both an RTF flavour and plain text on the clipboard. The plain text equals
    // the editor's text.
    frame.CopyAsRtf();
    const QMimeData *mime = QApplication::clipboard()->mimeData();
    ASSERT_TRUE(mime);
    // RTF is ASCII, so a Latin-1 decode reads it whole.
    const QString rtf = QString::fromLatin1(mime->data(QStringLiteral("text/rtf")));
    EXPECT_TRUE(rtf.startsWith(QStringLiteral("{\\rtf1")));
    EXPECT_TRUE(rtf.contains(QStringLiteral("\\red0\\green0\\blue255;")));   // "Reserved word" blue
    EXPECT_TRUE(rtf.contains(QStringLiteral("gr\\u246?\\u223?e")));
    EXPECT_TRUE(rtf.contains(QStringLiteral("\\{")));
    EXPECT_TRUE(rtf.contains(QStringLiteral("\\}")));
    EXPECT_EQ(mime->text(), frame.SynecSQL->text());

    // The export's file prompt is answered with a name without an extension. ExportToHtml adds
    // ".HTML".
    prompter.answerFile(programFolder() + QStringLiteral("/out"));
    frame.ExportToHtml();
    QFile html(programFolder() + QStringLiteral("/out.HTML"));
    ASSERT_TRUE(html.open(QIODevice::ReadOnly));
    const QString page = QString::fromUtf8(html.readAll());
    // The reserved word keeps its colour and is written in upper case, as its style shows it.
    EXPECT_TRUE(page.contains(QStringLiteral("<span style=\"color:#0000ff;\">SELECT</span>")));   // shown in upper case
    EXPECT_TRUE(page.contains(QStringLiteral("'größe'")));
}

TEST_F(FrameFixture, CtrlTabIndentsInsideAnMdiWindow)
{
    QMainWindow window;
    auto *mdi = new QMdiArea(&window);
    window.setCentralWidget(mdi);
    auto *frame = new TframeecSQL;
    QMdiSubWindow *sub = mdi->addSubWindow(frame);
    // A second subwindow gives QMdiArea somewhere to switch to, so a Ctrl+Tab handled by the area
    // would show as a change of active subwindow.
    mdi->addSubWindow(new QWidget)->show();
    sub->show();
    window.resize(700, 500);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // The frame's subwindow is made active and its editor focused before the key is sent.
    mdi->setActiveSubWindow(sub);
    frame->SynecSQL->setFocus();
    frame->SynecSQL->setText(QStringLiteral("select 1"));
    flush();
    // Ctrl+Tab must insert a tab at the start of the text and leave the frame's subwindow active.
    QTest::keyClick(frame->SynecSQL, Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(frame->SynecSQL->text(), QStringLiteral("\tselect 1"));
    EXPECT_EQ(mdi->activeSubWindow(), sub);
}

TEST_F(FrameFixture, PictureOfColouredSqlWithTheListOpen)
{
    main.ObjectNames = {QStringLiteral("orders"), QStringLiteral("order_lines"), QStringLiteral("customers"), QStringLiteral("sales")};
    main.ObjectKinds = {QStringLiteral("Table"), QStringLiteral("Table"), QStringLiteral("View"), QStringLiteral("Schema")};
    TframeecSQL frame;
    frame.resize(640, 300);
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    frame.InitAutoComplet();
    frame.SynecSQL->setText(QStringLiteral("-- open orders per customer\nSELECT o.id, c.name, sum(l.amount) AS total\n"
                                           "FROM orders o JOIN customers c ON c.id = o.customer_id\n"
                                           "WHERE o.state = 'open' AND o.total > 100.5\nGROUP BY o.id, c.name\nORDER BY ord"));
    frame.SynecSQL->SendScintilla(QsciScintillaBase::SCI_DOCUMENTEND);
    // The completion for "ord" at the end of the text is opened directly, not by typing a key.
    frame.showObjectCompletion();
    flush();
    ASSERT_TRUE(frame.activePopup());
    // grab renders the frame with its child widgets, so the popup is part of the picture.
    const QImage picture = frame.grab().toImage();
    // the list covers part of the editor below the caret line
    const QPoint inList = frame.activePopup()->mapTo(&frame, QPoint(20, 10));
    // A point 20,10 inside the popup, mapped into frame coordinates, must not be white: the list
    // is drawn over the editor.
    EXPECT_NE(picture.pixelColor(inList), QColor(Qt::white));
    // The picture is written to a file only when QV_SCREENSHOT_DIR is set; otherwise the test only
    // checks pixels.
    const QByteArray folder = qgetenv("QV_SCREENSHOT_DIR");
    if (!folder.isEmpty())
        picture.save(QString::fromLocal8Bit(folder) + QStringLiteral("/editor-frame.png"));
}

QStringList captions(const QMenu *menu)
{
    QStringList out;
    // Separators become "-", so the expected lists show where each group ends.
    for (QAction *a : menu->actions())
        out << (a->isSeparator() ? QStringLiteral("-") : a->text());
    return out;
}

TEST_F(FrameFixture, PopupMenusInOrder)
{
    TframeecSQL frame;
    EXPECT_EQ(captions(frame.PopupEditor),
              (QStringList{"&Copy", "&Paste", "Cu&t", "Select &All", "&Undo", "&Redo", "-", "Copy As RTF", "Export to &HTML",
                           "Selection Lower Case", "Selection Upper Case", "-", "&Indent", "&Unindent", "Comment Lines",
                           "Uncomment Lines", "Sort lines", "Ranges", "Toggle", "-", "Toggle bookmark", "Goto bookmark",
                           "Clear bookmarks", "-", "&Find...", "&Replace ...", "Incremental Search", "Go to Line Number", "-",
                           "Format code", "Unformat code", "-", "SQL list"}));
    EXPECT_EQ(captions(frame.PopupEditorLight),
              (QStringList{"&Copy", "Select &All", "&Find...", "Search Again", "Go to Line Number", "Full Collapse",
                           "Full Expand", "Copy As RTF", "Export to &HTML", "Save"}));
    // Submenus are taken by their index among the menu's children, so the title is asserted before
    // anything relies on the index.
    const QMenu *toggleBookmark = frame.PopupEditor->findChildren<QMenu *>().at(3);
    ASSERT_EQ(toggleBookmark->title(), QStringLiteral("Toggle bookmark"));
    // Ten bookmark actions. Action 7 is "Bookmark 7" with tag 7, so an action's index, text and
    // tag agree, counting from 0.
    ASSERT_EQ(toggleBookmark->actions().size(), 10);
    EXPECT_EQ(toggleBookmark->actions()[7]->text(), QStringLiteral("Bookmark 7"));
    EXPECT_EQ(toggleBookmark->actions()[7]->property("tag").toInt(), 7);
    const QMenu *ranges = frame.PopupEditor->findChildren<QMenu *>().at(1);
    ASSERT_EQ(ranges->title(), QStringLiteral("Ranges"));
    // Every action in the Ranges submenu is disabled.
    for (QAction *a : ranges->actions())
        EXPECT_FALSE(a->isEnabled()) << a->text().toStdString();   // no user ranges in this program
    // The editor shows no context menu of its own until setMemoPopup gives it one, which switches
    // it to a custom menu.
    EXPECT_EQ(frame.SynecSQL->contextMenuPolicy(), Qt::NoContextMenu);
    frame.setMemoPopup(frame.PopupEditorLight);
    EXPECT_EQ(frame.SynecSQL->contextMenuPolicy(), Qt::CustomContextMenu);
}

// ---- against the server ----

std::unique_ptr<PgConnection> completionDatabase()
{
    // The database name comes from runDatabaseName. It is dropped and created again, so every call
    // starts from the same fixture data.
    test::recreateDatabase(qv::test::runDatabaseName(QStringLiteral("qvt_editor")));
    // The caller gets the only owner of the connection, which closes when the unique_ptr goes.
    auto c = test::connectTo(qv::test::runDatabaseName(QStringLiteral("qvt_editor")), true);
    // editor_completion.sql creates the schemas, tables and function the completion cases expect.
    test::runFixture(*c, QStringLiteral("editor_completion.sql"));
    return c;
}

QStringList names(const QVector<CompletionItem> &items)
{
    QStringList out;
    for (const CompletionItem &i : items)
        out << i.insertText + QLatin1Char('/') + i.kind;
    return out;
}

TEST_F(FrameFixture, DotCompletionAgainstTheServer)
{
    auto conn = completionDatabase();
    const QStringList cacheNames = {QStringLiteral("orders"), QStringLiteral("sales"), QStringLiteral("add_tax")};
    const QStringList cacheKinds = {QStringLiteral("Table"), QStringLiteral("Schema"), QStringLiteral("Function")};
    // The analysis fed to dotCompletion comes from a lexer engine with the SQL rule set, separate
    // from any frame.
    lexer::LexerEngine engine(lexer::ruleSet(lexer::RuleSetId::OracleSql));
    struct Case { const char *text; QStringList expected; };
    // Each case ends its dotted name with ". " where the caret goes, or with a final "." at the
    // end of the text. An empty list means no completion.
    const Case cases[] = {
        {"select o. from orders o", {"*/", "id/int4", "customer/text", "total/numeric"}},
        {"select o. from orders AS o", {}},
        {"select * from sales.regions.", {"*/", "code/text"}},
        {"select * from sales.", {"\"OrderItems\"/Table", "orders/Table", "regions/Table"}},
        {"select * from ORDERS.", {"*/", "id/int4", "customer/text", "total/numeric"}},   // read as orders
        {"select r. from sales.regions r", {"*/", "code/text"}},
        {"select o. from sales.orders o join orders p on true", {"*/", "order_no/int8", "region/varchar"}},
        {"select 'Ärger' ö, o. from orders o", {"*/", "id/int4", "customer/text", "total/numeric"}},
    };
    for (const Case &c : cases) {
        const QString text = QString::fromUtf8(c.text);
        // The caret goes right after the dot: in "select o. from orders o", ". " is at 8, so the
        // caret is 9. A text ending in "." has the caret at its end.
        const int dotSpace = int(text.indexOf(QStringLiteral(". ")));
        const int caret = dotSpace >= 0 ? dotSpace + 1 : int(text.size());
        // The cache lists say which names are tables, schemas or functions; column lists come from
        // the server over conn.
        const auto items = dotCompletion(engine.analyze(text), caret, cacheNames, cacheKinds, conn.get());
        EXPECT_EQ(names(items), c.expected) << c.text;
        // When the list starts with "*", that row is shown as "<ALL>".
        if (!items.isEmpty() && items[0].insertText == QLatin1String("*")) {
            EXPECT_EQ(items[0].name, QStringLiteral("<ALL>"));
        }
    }
    // the schema the cache was loaded from, not always "public"
    conn->executeCommand(QStringLiteral("SET search_path = sales"));
    // With search_path on sales, the unqualified orders resolves to sales.orders, which has
    // order_no and region.
    const auto items = dotCompletion(engine.analyze(QStringLiteral("select o. from orders o")), 9, cacheNames, cacheKinds, conn.get());
    EXPECT_EQ(names(items), (QStringList{"*/", "order_no/int8", "region/varchar"}));
    // search_path is put back, because the same connection serves the widget checks below.
    conn->executeCommand(QStringLiteral("SET search_path = public"));

    // through the widget: typing the dot opens the list; the parameter hint of a function
    main.ObjectNames = cacheNames;
    // The cache is set before InitAutoComplet, which reads it.
    main.ObjectKinds = cacheKinds;
    KeyWindow w;
    // The frame asks the server for column lists through this connection, which it does not own;
    // conn outlives the window.
    w.frame->setConnection(conn.get());
    w.frame->InitAutoComplet();
    QsciScintilla *ed = w.frame->SynecSQL;
    ed->setText(QStringLiteral("select  from orders o"));
    ed->setCursorPosition(0, 7);
    // Typing "o.cu" between the two spaces opens the dot list, filtered by "cu" to "customer".
    QTest::keyClicks(ed, QStringLiteral("o.cu"));
    flush();
    ASSERT_EQ(w.frame->activePopup(), w.frame->AutoCompletePopup2);
    EXPECT_EQ(w.frame->AutoCompletePopup2->visibleInsertTexts(), QStringList{"customer"});
    // Tab inserts the highlighted name in place of the typed "cu".
    QTest::keyClick(ed, Qt::Key_Tab);
    EXPECT_EQ(ed->text(), QStringLiteral("select o.customer from orders o"));

    // the list that opened by itself never takes the typing: a character that cannot go on
    // with a name closes it, so does a whole entry, and Return is a line break unless the
    // highlight was moved
    struct Typing { const char *keys; bool down; const char *text; };
    // keys are typed at the caret, down says whether Down is pressed before Return, and text is
    // what the first line must read afterwards.
    const Typing typings[] = {
        {"s.(", false, "select s.(\n"},
        {"o. ", false, "select o. \n"},
        {"o.;", false, "select o.;\n"},
        {"o.id", false, "select o.id\n"},
        {"o.", false, "select o.\n"},
        {"o.", true, "select o.*"},   // the first move chooses the first row
    };
    for (const Typing &t : typings) {
        // The caret goes between the two spaces, so everything typed lands before " from".
        ed->setText(QStringLiteral("select  from orders o, sales s"));
        ed->setCursorPosition(0, 7);
        QTest::keyClicks(ed, QString::fromUtf8(t.keys));
        // Only a typed dot as the last key leaves a list open.
        const bool listAfterDot = QByteArray(t.keys).endsWith('.');
        EXPECT_EQ(w.frame->activePopup() != nullptr, listAfterDot) << t.keys;
        if (listAfterDot) {
            // nothing is drawn as chosen while Return would not pick it
            QTreeView *list = w.frame->AutoCompletePopup2->list();
            EXPECT_TRUE(list->selectionModel()->selectedRows().isEmpty()) << t.keys;
            EXPECT_FALSE(list->currentIndex().isValid()) << t.keys;
        }
        if (t.down) {
            QTest::keyClick(ed, Qt::Key_Down);
            QTreeView *list = w.frame->AutoCompletePopup2->list();
            ASSERT_EQ(list->selectionModel()->selectedRows().size(), 1) << t.keys;
            EXPECT_EQ(list->selectionModel()->selectedRows().first().row(), 0) << t.keys;
        }
        // Return either breaks the line before " from" or, after Down, inserts the first row.
        // section keeps the text before " from" for the comparison.
        QTest::keyClick(ed, Qt::Key_Return);
        EXPECT_EQ(ed->text().section(QStringLiteral(" from"), 0, 0), QString::fromUtf8(t.text)) << t.keys;
        EXPECT_EQ(w.frame->activePopup(), nullptr) << t.keys;
    }
    // a bracket typed right after a function's name shows its parameters; after anything else not
    struct Bracket { const char *text; bool hint; };
    // Only "(" typed right after add_tax, a name the cache lists as a function, shows a hint. A
    // space before it, an empty text or a word the cache does not list show none.
    for (const Bracket &b : {Bracket{"select add_tax", true}, Bracket{"select add_tax ", false},
                             Bracket{"", false}, Bracket{"select ad\xc3\xa9", false}, Bracket{"select \xf0\x9f\x98\x80", false}}) {
        // Any tip still open from an earlier case is cancelled first, so SCI_CALLTIPACTIVE
        // reflects only this case's bracket.
        ed->SendScintilla(QsciScintillaBase::SCI_CALLTIPCANCEL);
        ed->setText(QString::fromUtf8(b.text));
        ed->SendScintilla(QsciScintillaBase::SCI_DOCUMENTEND);
        QTest::keyClicks(ed, QStringLiteral("("));
        EXPECT_EQ(ed->SendScintilla(QsciScintillaBase::SCI_CALLTIPACTIVE) != 0, b.hint) << b.text;
        if (b.hint) {
            // The hint shows the function's parameters from the server, one per line as name and
            // type.
            EXPECT_EQ(w.frame->paramHintText(), QStringLiteral("amount numeric\nrate numeric"));
        }
    }
}

// Names are told apart as the server tells them: a quoted name as written, any other folded to
// lower case; partitioned tables are tables. Every listed column, inserted, runs at the server.
TEST_F(FrameFixture, CompletionTellsCaseTwinsApart)
{
    auto conn = completionDatabase();
    const QStringList cacheNames = {QStringLiteral("City"), QStringLiteral("city"), QStringLiteral("hist")};
    const QStringList cacheKinds = {QStringLiteral("Table"), QStringLiteral("Table"), QStringLiteral("Schema")};
    // The cache holds "City" and "city" as two tables and hist as a schema.
    lexer::LexerEngine engine(lexer::ruleSet(lexer::RuleSetId::OracleSql));
    const QStringList quoted = {"*/", "id/int4", "\"Name\"/text"};
    const QStringList bare = {"*/", "code/text", "population/int4"};
    struct Case { const char *text; QStringList expected; };
    // The alias X in the select list matches the x declared after "City", since unquoted names
    // fold to lower case. A quoted "CITY" matches neither table.
    const Case cases[] = {
        {"select x. from \"City\" x", quoted},
        {"select x. from city x", bare},
        {"select x. from CITY x", bare},
        {"select X. from \"City\" x", quoted},
        {"select \"City\". from \"City\"", quoted},
        {"select City. from city", bare},
        {"select x. from \"CITY\" x", {}},   // no such table
        {"select * from hist.", {"measures/Table", "measures_2026/Table"}},
        {"select m. from hist.measures m", {"*/", "at/date", "what/text"}},
    };
    for (const Case &c : cases) {
        const QString text = QString::fromUtf8(c.text);
        const int dotSpace = int(text.indexOf(QStringLiteral(". ")));
        // The caret is found as in the test before: after the dot of ". ", or at the end of a text
        // that ends with ".".
        const int caret = dotSpace >= 0 ? dotSpace + 1 : int(text.size());
        const auto items = dotCompletion(engine.analyze(text), caret, cacheNames, cacheKinds, conn.get());
        EXPECT_EQ(names(items), c.expected) << c.text;
        for (const CompletionItem &item : items) {
            // The item's insert text is put at the caret. The statement must run, so the server
            // finds every column and table as it was inserted.
            const QString statement = text.left(caret) + item.insertText + text.mid(caret);
            EXPECT_NO_THROW(conn->executeCommand(statement)) << statement.toStdString();
        }
    }
}

// The text a completion inserts, run, finds the object: names with capitals, blanks, quotes or
// a keyword's spelling are inserted quoted, and a quoted name before the dot opens the list too.
TEST_F(FrameFixture, CompletionInsertsNamesTheServerFinds)
{
    auto conn = completionDatabase();
    const QStringList cacheNames = {QStringLiteral("customers"), QStringLiteral("HR Dept"), QStringLiteral("sales")};
    const QStringList cacheKinds = {QStringLiteral("Table"), QStringLiteral("Table"), QStringLiteral("Schema")};
    lexer::LexerEngine engine(lexer::ruleSet(lexer::RuleSetId::OracleSql));
    struct Case { const char *text; const char *chosen; const char *inserted; };
    const Case cases[] = {
        {"select c. from customers c", "City", "\"City\""},
        {"select c. from customers c", "plain", "plain"},
        {"select * from sales. ", "OrderItems", "\"OrderItems\""},
        {"select sales.\"OrderItems\". from sales.\"OrderItems\"", "Qty", "\"Qty\""},
        {"select \"HR Dept\". from \"HR Dept\"", "first name", "\"first name\""},
        {"select \"HR Dept\". from \"HR Dept\"", "select", "\"select\""},
        {"select \"HR Dept\". from \"HR Dept\"", "say \"hi\"", "\"say \"\"hi\"\"\""},
        {"select h. from \"HR Dept\" h", "first name", "\"first name\""},
        {"select o. from sales.\"OrderItems\" o", "Qty", "\"Qty\""},
    };
    for (const Case &c : cases) {
        const QString text = QString::fromUtf8(c.text);
        const int caret = int(text.indexOf(QStringLiteral(". "))) + 1;
        const auto items = dotCompletion(engine.analyze(text), caret, cacheNames, cacheKinds, conn.get());
        // The item is looked up by its shown name; its insert text is what must be quoted.
        const auto chosen = std::find_if(items.begin(), items.end(),
                                         [&](const CompletionItem &i) { return i.name == QString::fromUtf8(c.chosen); });
        ASSERT_NE(chosen, items.end()) << c.text << " " << c.chosen;
        EXPECT_EQ(chosen->insertText, QString::fromUtf8(c.inserted)) << c.text;
        // Every case contains ". ", so the caret always falls right after that dot.
        const QString statement = text.left(caret) + chosen->insertText + text.mid(caret);
        EXPECT_NO_THROW(conn->executeCommand(statement)) << statement.toStdString();
    }
    // the object list (Ctrl+Space)
    for (const CompletionItem &item : objectCompletionItems(cacheNames, cacheKinds)) {
        // Object-list items are checked only for tables, each run as "select * from" plus its
        // insert text.
        if (item.kind == QLatin1String("Table")) {
            EXPECT_NO_THROW(conn->executeCommand(QStringLiteral("select * from ") + item.insertText))
                << item.insertText.toStdString();
        }
    }

    // typed in the editor: the quoted name's dot opens the list, the chosen column goes in quoted
    main.ObjectNames = cacheNames;
    main.ObjectKinds = cacheKinds;
    KeyWindow w;
    // The frame reads columns through this connection for the quoted "HR Dept" typed before the
    // dot.
    w.frame->setConnection(conn.get());
    w.frame->InitAutoComplet();
    QsciScintilla *ed = w.frame->SynecSQL;
    ed->setText(QStringLiteral("select  from \"HR Dept\""));
    ed->setCursorPosition(0, 7);
    // "\"HR Dept\".fir" is typed: the quoted name before the dot opens the dot list, and "fir"
    // narrows it to "first name".
    QTest::keyClicks(ed, QStringLiteral("\"HR Dept\".fir"));
    flush();
    ASSERT_EQ(w.frame->activePopup(), w.frame->AutoCompletePopup2);
    QTest::keyClick(ed, Qt::Key_Tab);
    EXPECT_EQ(ed->text(), QStringLiteral("select \"HR Dept\".\"first name\" from \"HR Dept\""));
    EXPECT_NO_THROW(conn->executeCommand(ed->text()));
    ed->setText(QStringLiteral("select * from "));
    ed->SendScintilla(QsciScintillaBase::SCI_DOCUMENTEND);
    // "HR" typed after "from " is completed from the object list to the quoted name.
    QTest::keyClicks(ed, QStringLiteral("HR"));
    w.frame->showObjectCompletion();
    ASSERT_EQ(w.frame->activePopup(), w.frame->AutoCompletePopup1);
    QTest::keyClick(ed, Qt::Key_Tab);
    EXPECT_EQ(ed->text(), QStringLiteral("select * from \"HR Dept\""));
    // the name's opening quote typed already: the quoted name takes its place, not a second quote
    ed->setText(QStringLiteral("select * from "));
    ed->SendScintilla(QsciScintillaBase::SCI_DOCUMENTEND);
    // An opening quote already typed is replaced along with "HR", so the result holds one pair of
    // quotes, not a second opening quote.
    QTest::keyClicks(ed, QStringLiteral("\"HR"));
    w.frame->showObjectCompletion();
    ASSERT_EQ(w.frame->activePopup(), w.frame->AutoCompletePopup1);
    QTest::keyClick(ed, Qt::Key_Tab);
    EXPECT_EQ(ed->text(), QStringLiteral("select * from \"HR Dept\""));
    EXPECT_NO_THROW(conn->executeCommand(ed->text()));
}

} // namespace
