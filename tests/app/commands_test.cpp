// The main window's commands on the focused control (edit, find, replace, print), help, the
// web links and the web tabs.
#include "app/frmppal.h"

#include "common/netwatch.h"
#include "common/urlopener.h"
#include "editor/dlgautoreplace.h"
#include "editor/dlgeditoroptions.h"
#include "editor/dlgkeymapping.h"
#include "editor/editorsearch.h"
#include "editor/editorshared.h"
#include "editor/fraecsql.h"
#include "editor/frmsqleditor.h"
#include "grid/fracxdbgrid.h"
#include "platform/store/programfolder.h"
#include "support/cliptest.h"
#include "support/scriptedprompter.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMdiArea>
#include <QPageLayout>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QTreeWidget>
#include <QSpinBox>
#include <QTableWidget>
#include <Qsci/qscicommand.h>
#include <Qsci/qscicommandset.h>
#include <Qsci/qsciscintilla.h>
#include <gtest/gtest.h>

using qv::Tformppal;

namespace {

// Each test gets a new main window holding one SQL editor document, and memo points at that
// editor's Scintilla control. The prompter is declared before the window, so it is built first and
// destroyed last and outlives the window's teardown.
class Commands : public testing::Test {
protected:
    void SetUp() override
    {
        // Removes any settings file left by an earlier test; TearDown removes it again so the next
        // test starts from the same state.
        QFile::remove(Tformppal::settingsFilePath());
        // The network watcher is switched off and given no URL, so connection state changes only
        // when the web-tab test emits the watcher's signals itself.
        window.NetWatch->setEnabled(false);
        window.NetWatch->setUrl(QString());
        // The editor is parented to the window, so the window owns and deletes it;
        // addDocumentWindow puts it in the document area.
        editor = new qv::TformSQLEditor(&window);
        window.addDocumentWindow(editor);
        memo = editor->fraSQL->SynecSQL;
        // The window is shown and made active so that setFocus takes effect and
        // QApplication::focusWidget reports it, which focus() asserts.
        window.show();
        QApplication::setActiveWindow(&window);
    }
    void TearDown() override
    {
        // Clears the modified flag so that destroying the window does not raise a save question
        // with no queued answer.
        memo->setModified(false);
        // Restores the default opener, since tests install lambdas that capture locals which go
        // out of scope when the test ends.
        qv::setUrlOpener({});
        QFile::remove(Tformppal::settingsFilePath());
    }
    // An ASSERT inside this void helper ends only the helper, not the calling test, so a failed
    // focus shows up as a failure but the test body goes on.
    void focus(QWidget *widget)
    {
        widget->setFocus();
        ASSERT_EQ(QApplication::focusWidget(), widget);
    }

    qv::test::ScriptedPrompter prompter;
    Tformppal window;
    qv::TformSQLEditor *editor = nullptr;
    QsciScintilla *memo = nullptr;
};

// Copy, Cut, Undo and Select all go to whichever widget holds the focus: first the memo, then a
// plain QLineEdit, then the object tree, whose Copy yields the current item's text.
TEST_F(Commands, EditCommandsActOnTheFocusedControl)
{
    memo->setText(QStringLiteral("SELECT alpha FROM beta"));
    // Columns 7 to 12 of "SELECT alpha FROM beta" cover exactly "alpha", as the end index is
    // exclusive.
    memo->setSelection(0, 7, 0, 12);
    focus(memo);
    window.EditCopyExecute();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("alpha"));
    // Cut removes the selection, leaving the two spaces around it, and puts the same text on the
    // clipboard.
    window.EditCutExecute();
    EXPECT_EQ(memo->text(), QStringLiteral("SELECT  FROM beta"));
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("alpha"));
    window.EditUndoExecute();
    EXPECT_EQ(memo->text(), QStringLiteral("SELECT alpha FROM beta"));
    window.EditSelectAllExecute();
    EXPECT_EQ(memo->selectedText(), memo->text());

    auto *line = new QLineEdit(QStringLiteral("line text"), &window);
    line->show();
    // Selection from index 5 for 4 characters of "line text" is "text".
    line->setSelection(5, 4);
    focus(line);
    window.EditCopyExecute();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("text"));

    auto *node = new QTreeWidgetItem(window.trvObjects, {QStringLiteral("public.orders")});
    // Brings the tree's page forward so the tree is visible and can take the focus.
    window.cxPageNav->setCurrentWidget(window.trvObjects);
    window.trvObjects->setCurrentItem(node);
    focus(window.trvObjects);
    window.EditCopyExecute();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("public.orders"));

    // Without a focused memo the memo-only commands do nothing (no dialog either).
    QApplication::clipboard()->setText(QStringLiteral("unchanged"));
    // With the tree focused, the memo-only commands must neither change the clipboard nor open any
    // prompt; an empty record list shows that no dialog or message was shown.
    window.EditCutExecute();
    window.EditPasteExecute();
    window.actFindExecute();
    window.actSearchAgainExecute();
    window.actSearchReplaceExecute();
    window.actPrintExecute();
    window.actPrintSetupExecute();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("unchanged"));
    EXPECT_TRUE(prompter.records().empty());
}

TEST_F(Commands, FindSearchAgainAndReplace)
{
    memo->setText(QStringLiteral("one two one two one"));
    memo->setCursorPosition(0, 0);
    focus(memo);
    // The queued handler runs on the next dialog shown, types the search text and accepts it as if
    // the user pressed Find.
    prompter.answerDialog([](QDialog &d) {
        EXPECT_EQ(d.objectName(), QStringLiteral("SyntFindDialog1"));
        d.findChild<QLineEdit *>()->setText(QStringLiteral("two"));
        return int(QDialog::Accepted);
    });
    window.actFindExecute();
    EXPECT_EQ(memo->selectedText(), QStringLiteral("two"));
    int line = 0, index = 0;
    memo->getCursorPosition(&line, &index);
    // In "one two one two one" the first "two" spans columns 4 to 7, so the caret ends at 7; the
    // second match ends at 15.
    EXPECT_EQ(index, 7);
    window.actSearchAgainExecute();
    memo->getCursorPosition(&line, &index);
    EXPECT_EQ(index, 15);
    // No further match: the message names the search text.
    prompter.answerMessage(QMessageBox::Ok);
    // A third search from column 15 finds nothing; the Ok answer closes the message and its text
    // is recorded.
    window.actSearchAgainExecute();
    ASSERT_FALSE(prompter.records().empty());
    EXPECT_EQ(prompter.records().back().text, QStringLiteral("Search string 'two' not found."));
    // Searching backwards from here must land on the first "two", columns 4 to 7, not on the
    // second one at 12 to 15 that was found last.
    window.actSearchPreviusExecute();
    int lineFrom = 0, indexFrom = 0, lineTo = 0, indexTo = 0;
    memo->getSelection(&lineFrom, &indexFrom, &lineTo, &indexTo);
    EXPECT_EQ(indexFrom, 4);
    EXPECT_EQ(indexTo, 7);

    // Replace all, asked for each occurrence: Yes, No, Yes.
    memo->setCursorPosition(0, 0);
    prompter.answerDialog([](QDialog &d) {
        EXPECT_EQ(d.objectName(), QStringLiteral("SyntReplaceDialog"));
        const auto edits = d.findChildren<QLineEdit *>();
        edits.at(0)->setText(QStringLiteral("one"));
        edits.at(1)->setText(QStringLiteral("1"));
        // The prompt box is found by part of its label rather than by object name.
        for (QCheckBox *box : d.findChildren<QCheckBox *>())
            if (box->text().contains(QStringLiteral("rompt")))
                box->setChecked(true);
        // Returning ReplaceAll as the dialog result chooses the replace-all path rather than a
        // single replace.
        return int(qv::TFindDialog::ReplaceAll);
    });
    // Three answers are used in order for the "one"s at columns 0, 8 and 16; the declined middle
    // one stays, giving "1 two one two 1".
    prompter.answerMessage(QMessageBox::Yes);
    prompter.answerMessage(QMessageBox::No);
    prompter.answerMessage(QMessageBox::Yes);
    window.actSearchReplaceExecute();
    EXPECT_EQ(memo->text(), QStringLiteral("1 two one two 1"));
    // records().back() is the last prompt shown, the per-occurrence question for the third match.
    EXPECT_EQ(prompter.records().back().text, QStringLiteral("Replace this occurence of 'one'?"));
}

TEST_F(Commands, EditMenuEditorCommandsActOnTheActiveEditor)
{
    memo->setText(QStringLiteral("select 1\nfrom t\nwhere x = 1\n"));
    memo->setCursorPosition(0, 0);
    focus(memo);
    // Alt+G has one owner: the dialog opens and the line typed there is not typed into the script
    prompter.answerInput(QStringLiteral("3"));
    QTest::keyClick(memo, Qt::Key_G, Qt::AltModifier);
    EXPECT_TRUE(prompter.allAnswersUsed());
    int line = 0, index = 0;
    memo->getCursorPosition(&line, &index);
    EXPECT_EQ(line, 2);
    EXPECT_EQ(memo->text(), QStringLiteral("select 1\nfrom t\nwhere x = 1\n"));

    window.ecToggleWordWrap1->trigger();
    EXPECT_EQ(memo->wrapMode(), QsciScintilla::WrapWord);
    window.ecToggleWordWrap1->trigger();
    EXPECT_EQ(memo->wrapMode(), QsciScintilla::WrapNone);
    // The state is compared with the initial one instead of a fixed value, and the second trigger
    // restores the initial folding for the code below.
    const bool folding = memo->folding() != QsciScintilla::NoFoldStyle;
    window.ecToggleFolding1->trigger();
    EXPECT_NE(memo->folding() != QsciScintilla::NoFoldStyle, folding);
    window.ecToggleFolding1->trigger();

    // with the keyboard elsewhere in the document the command still reaches its editor
    memo->setText(QStringLiteral("select a,\n  b\nfrom t;\nselect 2;\n"));
    QTRY_VERIFY(memo->SendScintilla(QsciScintillaBase::SCI_GETFOLDLEVEL, 0L) & QsciScintillaBase::SC_FOLDLEVELHEADERFLAG);
    // The focus moves to the data frame of the same document, so the fold and goto-line commands
    // must find the editor without it being focused.
    editor->fraData->setFocus();
    window.ecFullCollapse1->trigger();
    EXPECT_FALSE(memo->SendScintilla(QsciScintillaBase::SCI_GETFOLDEXPANDED, 0L));
    window.ecFullExpand1->trigger();
    EXPECT_TRUE(memo->SendScintilla(QsciScintillaBase::SCI_GETFOLDEXPANDED, 0L));
    prompter.answerInput(QStringLiteral("2"));
    window.ecGotoLine1->trigger();
    memo->getCursorPosition(&line, &index);
    EXPECT_EQ(line, 1);
    EXPECT_TRUE(prompter.allAnswersUsed());
}

TEST_F(Commands, ReplaceAllKeepsToTheSelection)
{
    // the main window's Replace and the editor frame's own run the same code
    struct Case { bool selectedOnly; bool entire; const char *expected; };
    // The selection covers "two one two", columns 4 to 15. Selected-only replaces just the "one"
    // at 8, whatever the scope; neither flag set searches from the caret at the selection's end
    // and so replaces only the "one" at 16; entire scope without selected-only replaces all three.
    const Case cases[] = {
        {true, false, "one two 1 two one"},
        {true, true, "one two 1 two one"},
        {false, false, "one two one two 1"},   // from the caret, at the selection's end
        {false, true, "1 two 1 two 1"},
    };
    for (const Case &c : cases) {
        memo->setText(QStringLiteral("one two one two one"));
        memo->setSelection(0, 4, 0, 15);   // "two one two"
        focus(memo);
        // Captures c by reference; the handler runs inside actSearchReplaceExecute in the same
        // iteration, so the reference is still valid.
        prompter.answerDialog([&](QDialog &d) {
            d.findChild<QLineEdit *>(QStringLiteral("edFind"))->setText(QStringLiteral("one"));
            d.findChild<QLineEdit *>(QStringLiteral("edReplace"))->setText(QStringLiteral("1"));
            d.findChild<QCheckBox *>(QStringLiteral("cbSelectedOnly"))->setChecked(c.selectedOnly);
            d.findChild<QCheckBox *>(QStringLiteral("cbEntireScope"))->setChecked(c.entire);
            return int(qv::TFindDialog::ReplaceAll);
        });
        window.actSearchReplaceExecute();
        // The flags are printed on failure to show which case went wrong.
        EXPECT_EQ(memo->text(), QString::fromLatin1(c.expected)) << c.selectedOnly << c.entire;
    }
    // Checks that each of the four queued dialog answers was used, one per case.
    EXPECT_TRUE(prompter.allAnswersUsed());
}

TEST_F(Commands, FindAndReplaceCountBeyondTheBasicPlaneAsTheTextDoes)
{
    // An emoji is two characters of the memo's text, one code point and four UTF-8 bytes: what
    // is found and replaced must be exactly the match, also after such a character.
    const QString emoji = QStringLiteral("\U0001F600");
    // Two lines, each with the emoji followed by "b"; the accented character after the first match
    // adds one more multi-byte character, so any offset error made on the first line would shift
    // the second match.
    memo->setText(QStringLiteral("select 'a") + emoji + QStringLiteral("b' as x, '\u00e9' as y;\nselect 'a") + emoji +
                  QStringLiteral("b' as z;\n"));
    memo->setCursorPosition(0, 0);
    focus(memo);
    prompter.answerDialog([&](QDialog &d) {
        d.findChild<QLineEdit *>()->setText(emoji + QStringLiteral("b"));
        return int(QDialog::Accepted);
    });
    window.actFindExecute();
    EXPECT_EQ(memo->selectedText(), emoji + QStringLiteral("b"));
    // Search again must select the second line's match exactly, not a span shifted by the
    // characters before it.
    window.actSearchAgainExecute();
    EXPECT_EQ(memo->selectedText(), emoji + QStringLiteral("b"));

    memo->setCursorPosition(0, 0);
    // Replace all without prompts swaps both matches for a two-character text that also includes a
    // non-ASCII character.
    prompter.answerDialog([&](QDialog &d) {
        const auto edits = d.findChildren<QLineEdit *>();
        edits.at(0)->setText(emoji + QStringLiteral("b"));
        edits.at(1)->setText(QStringLiteral("\u03a9!"));
        return int(qv::TFindDialog::ReplaceAll);
    });
    window.actSearchReplaceExecute();
    EXPECT_EQ(memo->text(), QStringLiteral("select 'a\u03a9!' as x, '\u00e9' as y;\nselect 'a\u03a9!' as z;\n"));
}

// Counts page objects by "/Type /Page" followed by a newline, space, slash or '>'. These four
// endings leave out "/Type /Pages", the page tree node, whose next character is 's'.
int pdfPageCount(const QByteArray &pdf)
{
    return int(pdf.count("/Type /Page\n") + pdf.count("/Type /Page ") + pdf.count("/Type /Page/") +
               pdf.count("/Type /Page>"));
}

TEST_F(Commands, PrintSetupChoosesThePrinterPrintAndPreviewUse)
{
    QStringList lines;
    // 200 lines, so the printed script runs to more than one page.
    for (int i = 1; i <= 200; ++i)
        lines << QStringLiteral("SELECT %1 AS line_%1;").arg(i);
    memo->setText(lines.join(QLatin1Char('\n')));
    focus(memo);

    QTemporaryDir dir;
    const QString pdf = QDir(dir.path()).filePath(QStringLiteral("script.pdf"));
    // The Print setup dialog is answered by sending its printer to a PDF file in the temporary
    // folder; the later Print must write to that same file.
    prompter.answerDialog([&](QDialog &d) {   // Print setup: print to a PDF file
        auto &dialog = dynamic_cast<QPrintDialog &>(d);
        dialog.printer()->setOutputFormat(QPrinter::PdfFormat);
        dialog.printer()->setOutputFileName(pdf);
        return int(QDialog::Accepted);
    });
    window.actConfigPrinterExecute();
    // Print's own dialog is accepted unchanged, so it must keep the printer chosen in setup.
    prompter.answerDialog([](QDialog &) { return int(QDialog::Accepted); });   // Print's dialog
    window.actPrintExecute();

    QFile file(pdf);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << "Print did not use the printer chosen in Print setup";
    const QByteArray bytes = file.readAll();
    const int pages = pdfPageCount(bytes);
    EXPECT_GT(pages, 1);
    // Letter: 612 x 792 points.
    EXPECT_TRUE(QRegularExpression(QStringLiteral(R"(/MediaBox \[0 0 612(\.0+)? 792(\.0+)?\])"))
                    .match(QString::fromLatin1(bytes)).hasMatch())
        << "not a Letter page";
    // The window's print dialog must carry half-inch left and top margins, within 0.01 inch.
    const QPageLayout layout = window.PrintDialog().pageLayout();
    EXPECT_NEAR(layout.margins(QPageLayout::Inch).left(), 0.5, 0.01);
    EXPECT_NEAR(layout.margins(QPageLayout::Inch).top(), 0.5, 0.01);

    // Report design previews the same pages.
    int previewPages = -1;
    // updatePreview forces the page layout before pageCount is read; if no dialog appears,
    // previewPages stays -1 and the comparison fails.
    prompter.answerDialog([&](QDialog &d) {
        auto *preview = d.findChild<QPrintPreviewWidget *>();
        preview->updatePreview();
        previewPages = preview->pageCount();
        return int(QDialog::Accepted);
    });
    window.actPrintSetupExecute();
    EXPECT_EQ(previewPages, pages);

    // Twice the text: about twice the pages.
    memo->setText(lines.join(QLatin1Char('\n')) + QLatin1Char('\n') + lines.join(QLatin1Char('\n')));
    prompter.answerDialog([](QDialog &) { return int(QDialog::Accepted); });
    window.actPrintExecute();
    // Print writes over the same file path again, so it is reopened and counted afresh.
    QFile twice(pdf);
    ASSERT_TRUE(twice.open(QIODevice::ReadOnly));
    const int pagesTwice = pdfPageCount(twice.readAll());
    // The text flows on without page breaks, so the last page of the first half can be shared:
    // with 45 lines a page, 200 lines take 5 pages and 400 take 9, that is 2 × 5 − 1.
    EXPECT_GE(pagesTwice, 2 * pages - 1);
    EXPECT_LE(pagesTwice, 2 * pages);
}

TEST_F(Commands, HelpAndWebLinksOpenWithTheDesktopAndAMissingHelpFileSaysSo)
{
    QList<QUrl> opened;
    // The opener records each URL and reports success, so nothing is opened on the desktop.
    qv::setUrlOpener([&](const QUrl &url) {
        opened << url;
        return true;
    });
    const QString help = qv::programFolder() + QStringLiteral("/help/Help.html");
    // With the help file removed, the first trigger must show the error dialog and open no URL.
    QFile::remove(help);
    prompter.answerDialog([](QDialog &d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Error Manager"));
        return int(QDialog::Accepted);
    });
    window.acthlp->trigger();
    EXPECT_TRUE(opened.isEmpty());

    // A minimal help file is created; Help must then open it as a local file URL.
    QDir().mkpath(qv::programFolder() + QStringLiteral("/help"));
    QFile file(help);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("<html></html>");
    file.close();
    window.acthlp->trigger();
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.at(0), QUrl::fromLocalFile(help));

    // Five links plus the help URL make six opened URLs, and every link must use https.
    for (QAction *link : {window.ActWebSite, window.ActForum, window.actFacebook, window.actTwitter, window.actLinkedin})
        link->trigger();
    ASSERT_EQ(opened.size(), 6);
    for (int i = 1; i < 6; ++i)
        EXPECT_EQ(opened.at(i).scheme(), QStringLiteral("https"));
}

// Serves a small page per path on 127.0.0.1 and counts the requests.
class PageServer : public QTcpServer {
public:
    // Serves one page per request, whose body names the requested path and links to a relative
    // "more".
    PageServer()
    {
        connect(this, &QTcpServer::newConnection, this, [this] {
            // Takes every queued connection, as one newConnection signal can stand for several.
            while (QTcpSocket *socket = nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    // Of a request line such as "GET /donate HTTP/1.0", the second space-separated
                    // part is the path; value() gives an empty array if there is no such part.
                    // Each readyRead counts as one request.
                    const QByteArray request = socket->readAll();
                    const QByteArray path = request.split(' ').value(1);
                    ++requests;
                    const QByteArray body = "<html><body><p>Page " + path + "</p><a href=\"more\">more</a></body></html>";
                    // Content-Length matches the body, and the socket is closed after the write,
                    // as HTTP/1.0 allows.
                    socket->write("HTTP/1.0 200 OK\r\nContent-Type: text/html\r\nContent-Length: " +
                                  QByteArray::number(body.size()) + "\r\n\r\n" + body);
                    socket->disconnectFromHost();
                });
            }
        });
        // Port 0 lets the system choose a free port; url() reads the chosen one back through
        // serverPort().
        listen(QHostAddress::LocalHost, 0);
    }
    QString url(const char *path) const { return QStringLiteral("http://127.0.0.1:%1/%2").arg(QString::number(serverPort()), QString::fromUtf8(path)); }
    int requests = 0;
};

TEST_F(Commands, WebTabsAreFilledOncePerChangeToOnline)
{
    PageServer server;
    ASSERT_TRUE(server.isListening());
    // The URLs and the tab list follow the same order: donate, books, then general for the ads
    // tab.
    window.mediaPageUrls = {server.url("donate"), server.url("books"), server.url("general")};
    QList<QTextBrowser *> tabs = {window.wbTabDonate, window.wbTabBooks, window.wbTabAds};

    // An offline status must fetch nothing; processEvents gives any started request time to reach
    // the server before the count is checked.
    emit window.NetWatch->OnConnectionStatus(false);
    QCoreApplication::processEvents();   // a request it set off would be under way (and counted below)
    for (QTextBrowser *tab : tabs)
        EXPECT_TRUE(tab->toPlainText().isEmpty());
    EXPECT_EQ(server.requests, 0);

    // A change to online must fill all three tabs; qWaitFor keeps processing events for up to 5000
    // ms until they all have text.
    emit window.NetWatch->OnConnectionStatusChanged(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window.wbTabAds->toPlainText().isEmpty() &&
                                             !window.wbTabDonate->toPlainText().isEmpty() &&
                                             !window.wbTabBooks->toPlainText().isEmpty(); }, 5000));
    EXPECT_TRUE(window.wbTabDonate->toPlainText().contains(QStringLiteral("Page /donate")));
    EXPECT_TRUE(window.wbTabAds->toPlainText().contains(QStringLiteral("Page /general")));
    // Exactly three requests: one per tab for this single change to online.
    EXPECT_EQ(server.requests, 3);
    EXPECT_GE(window.cxpcMedia->currentIndex(), 0);

    // A link opens in the desktop browser, resolved against its page.
    QList<QUrl> opened;
    qv::setUrlOpener([&](const QUrl &url) {
        opened << url;
        return true;
    });
    // The relative link "more" from the books tab must be resolved against that page's URL, giving
    // the server's /more.
    emit window.wbTabBooks->anchorClicked(QUrl(QStringLiteral("more")));
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.at(0), QUrl(server.url("more")));
}

} // namespace

namespace {

TEST_F(Commands, EditorOptionsReachTheTemplateMemoAndTheOpenEditors)
{
    prompter.answerDialog([](QDialog &d) {
        auto &dialog = dynamic_cast<qv::TEditorOptionsDialog &>(d);
        dialog.seTabWidth->setValue(7);
        dialog.cbShowRightMargin->setChecked(true);
        dialog.seRightMargin->setValue(100);
        dialog.cbLineNumbers->setChecked(false);
        dialog.cbReplaceMode->setChecked(true);
        return int(QDialog::Accepted);
    });
    window.ecCustomizeEditorOptionsAction1->trigger();
    // Every memo the props manager lists, plus the template editor, must show the new tab width,
    // right margin, hidden line numbers and overwrite mode.
    QVector<QsciScintilla *> memos = qv::PropsManager().memos();
    memos.append(window.templateEditor);
    for (QsciScintilla *m : memos) {
        EXPECT_EQ(m->tabWidth(), 7) << m->objectName().toStdString();
        EXPECT_EQ(m->edgeMode(), QsciScintilla::EdgeLine);
        EXPECT_EQ(m->edgeColumn(), 100);
        // With line numbers off, margin 0 has zero width.
        EXPECT_EQ(m->marginWidth(0), 0);
        EXPECT_TRUE(m->overwriteMode());
    }
    // Cancel changes nothing.
    prompter.answerDialog([](QDialog &d) {
        dynamic_cast<qv::TEditorOptionsDialog &>(d).seTabWidth->setValue(3);
        return int(QDialog::Rejected);
    });
    window.ecCustomizeEditorOptionsAction1->trigger();
    EXPECT_EQ(window.templateEditor->tabWidth(), 7);
    // The options are set back to the values that the other tests start from.
    prompter.answerDialog([](QDialog &d) {   // back to what the other tests expect
        auto &dialog = dynamic_cast<qv::TEditorOptionsDialog &>(d);
        dialog.seTabWidth->setValue(4);
        dialog.cbShowRightMargin->setChecked(false);
        dialog.cbLineNumbers->setChecked(true);
        dialog.cbReplaceMode->setChecked(false);
        return int(QDialog::Accepted);
    });
    window.ecCustomizeEditorOptionsAction1->trigger();
}

TEST_F(Commands, KeyMappingGivesAKeyToOneCommand)
{
    // Works on the command set of the output pane's editor.
    QsciScintilla *pane = window.fraoutput->SynecSQL;
    const QList<QsciCommand *> commands = pane->standardCommands()->commands();
    // Ctrl+L in the combined integer form that QsciCommand::key compares against.
    const int newKey = (Qt::CTRL | Qt::Key_L).toCombined();
    QsciCommand *holder = nullptr;
    // Finds the command that holds Ctrl+L before the mapping.
    for (QsciCommand *c : commands)
        if (c->key() == newKey)
            holder = c;
    ASSERT_NE(holder, nullptr) << "no command on Ctrl+L";
    // The target is the first command, or the second one when the first is the holder, so the
    // target never holds Ctrl+L already.
    QsciCommand *target = commands.first() == holder ? commands.at(1) : commands.first();
    const QString description = target->description();

    prompter.answerDialog([&](QDialog &d) {
        auto &dialog = dynamic_cast<qv::TKeyMappingDialog &>(d);
        // Giving the key to the target's row must clear it from the holder's row inside the
        // dialog, before anything is applied.
        EXPECT_TRUE(dialog.setKey(dialog.rowOf(description), newKey));
        EXPECT_EQ(dialog.keyOf(dialog.rowOf(holder->description())), 0);   // taken from its old command
        return int(QDialog::Accepted);
    });
    window.ecCustomizeKeyMappingAction1->trigger();
    EXPECT_EQ(target->key(), newKey);
    EXPECT_EQ(holder->key(), 0);
    // After accepting, Ctrl+L resolves to the target alone.
    EXPECT_EQ(pane->standardCommands()->boundTo(newKey), target);
}

TEST_F(Commands, KeyMappingShowsEveryKeyWhole)
{
    prompter.answerDialog([](QDialog &d) {
        auto &dialog = dynamic_cast<qv::TKeyMappingDialog &>(d);
        // The dialog is shown so its columns are laid out before clippedColumns checks them; an
        // empty join means no cell text is cut off.
        dialog.show();
        EXPECT_EQ(qv::test::clippedColumns(*dialog.lvwCommands).join(QStringLiteral("; ")).toStdString(), "");
        EXPECT_LE(dialog.width(), 1280);
        return int(QDialog::Rejected);
    });
    window.ecCustomizeKeyMappingAction1->trigger();
}

TEST_F(Commands, AutoReplaceEditsTheOneList)
{
    // The list is kept so it can be restored at the end, since the edit changes the shared
    // auto-replace list.
    const QStringList before = qv::SyntAutoReplace().Items;
    prompter.answerDialog([](QDialog &d) {
        auto &dialog = dynamic_cast<qv::TAutoReplaceDialog &>(d);
        // A new last row maps "wh" to "where".
        const int row = dialog.grdItems->rowCount();
        dialog.grdItems->insertRow(row);
        dialog.grdItems->setItem(row, 0, new QTableWidgetItem(QStringLiteral("wh")));
        dialog.grdItems->setItem(row, 1, new QTableWidgetItem(QStringLiteral("where")));
        return int(QDialog::Accepted);
    });
    window.ecCustomizeAutoReplace1->trigger();
    EXPECT_EQ(qv::SyntAutoReplace().replacementFor(QStringLiteral("wh")), QStringLiteral("where"));
    // An entry that was already there still resolves, so accepting the dialog added to the list
    // rather than replacing it.
    EXPECT_EQ(qv::SyntAutoReplace().replacementFor(QStringLiteral("frm")), QStringLiteral("from"));
    // Items stores each pair as one "key=value" string.
    EXPECT_TRUE(qv::SyntAutoReplace().Items.contains(QStringLiteral("wh=where")));
    qv::SyntAutoReplace().Items = before;
}

} // namespace
