/*
 * Tests the error dialogs and exception stack capture with gtest and QTest. TExceptionDialog is
 * driven directly to check its collapsed and expanded heights, the report it builds when shown,
 * and its clipboard copies. ShowErrorDialog, ShowScriptErrorDialog, guardedNotify and openUrl are
 * driven through a ScriptedPrompter, whose callbacks receive each dialog and return its result.
 * setUrlOpener swaps the desktop opener for a recording lambda, and the tests that install one
 * reset it to an empty function before they end. Exception tracking is a process-wide switch, so
 * tests that need a stack turn it on before the throw.
 */
#include "common/exceptionstack.h"
#include "common/frmerrormanagerex.h"
#include "common/frmscripterror.h"
#include "common/qvapplication.h"
#include "common/urlopener.h"
#include "support/errordialogs.h"
#include "support/scriptedprompter.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QFrame>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTextEdit>
#include <gtest/gtest.h>
#include <stdexcept>
#include <vector>
#include <thread>
#include <QThread>

using namespace qv;
using qv::test::ScriptedPrompter;

// Deliberately out of line and with external linkage: the stack must name it.
__attribute__((noinline)) void throwFromNamedFunctionForStackTest()
{
    // Only the name of the enclosing function is looked for in stacks; the message text is never
    // checked.
    throw std::runtime_error("thrown for the stack test");
}

TEST(ErrorManager, DetailsToggleKeepsCollapsedHeightAndNeverAccumulatesArrows)
{
    // Minimum and maximum height both equal 114 while collapsed, which pins the dialog so it
    // cannot be stretched vertically.
    TExceptionDialog dialog;
    EXPECT_EQ(dialog.windowTitle(), "Error Manager");
    EXPECT_EQ(dialog.width(), 472);
    EXPECT_EQ(dialog.height(), 114);   // collapsed at the bevel
    EXPECT_EQ(dialog.minimumHeight(), 114);
    EXPECT_EQ(dialog.maximumHeight(), 114);
    EXPECT_EQ(dialog.DetailsBtn->text(), "&Details >>");
    EXPECT_FALSE(dialog.DetailsMemo->isEnabled());
    // The dialog is never shown in this test, and the report is otherwise built on show, so it is
    // filled here by hand.
    dialog.CreateDetailsReport();

    dialog.DetailsBtn->click();
    EXPECT_EQ(dialog.DetailsBtn->text(), "<< &Details");
    EXPECT_EQ(dialog.height(), 259);
    EXPECT_EQ(dialog.minimumHeight(), 214);
    EXPECT_TRUE(dialog.DetailsMemo->isEnabled());
    // The memo reaches to 3 pixels above the bottom: with the height at 259 and the memo at y 100,
    // it would be 156 high.
    EXPECT_EQ(dialog.DetailsMemo->height(), 259 - dialog.DetailsMemo->y() - 3);
    dialog.resize(dialog.width(), 400);   // the user makes it taller

    // Seven round trips check two things: the caption is replaced on each toggle rather than
    // gaining more arrows, and collapsing keeps the user's height of 400.
    for (int i = 0; i < 7; ++i) {
        dialog.DetailsBtn->click();
        ASSERT_EQ(dialog.DetailsBtn->text(), "&Details >>");
        ASSERT_EQ(dialog.height(), 114);
        dialog.DetailsBtn->click();
        ASSERT_EQ(dialog.DetailsBtn->text(), "<< &Details");
        ASSERT_EQ(dialog.height(), 400);   // the last expanded height comes back
    }
}

TEST(ErrorManager, ReportHoldsMessageSystemLinesSeparatorAndStack)
{
    // Tracking must be on before the throw, or no stack is recorded for the details.
    setExceptionTracking(true);
    try {
        throwFromNamedFunctionForStackTest();
    } catch (const std::exception &) {
    }
    TExceptionDialog dialog;
    // The CRLF pair must appear as a single newline in the message box.
    dialog.setDerror("first line\r\nsecond line");
    // Send stays disabled until showing the dialog builds the details.
    EXPECT_FALSE(dialog.SendBtn->isEnabled());
    dialog.show();   // the details are made when the dialog is shown
    EXPECT_TRUE(dialog.SendBtn->isEnabled());
    EXPECT_TRUE(dialog.DetailsBtn->isEnabled());
    EXPECT_EQ(dialog.TextLabel->toPlainText(), "first line\nsecond line");

    // The report has a fixed layout: four system lines, a 78-dash separator, the stack header,
    // then the frames.
    const QStringList lines = dialog.DetailsMemo->toPlainText().split('\n');
    ASSERT_GE(lines.size(), 7);
    // The patterns accept any system and hardware values and check only the shape of each line.
    EXPECT_TRUE(QRegularExpression(R"(^System   : .+ .+, Version: \d+\.\d+, Build: [0-9a-f]+, ""$)").match(lines[0]).hasMatch())
        << lines[0].toStdString();
    EXPECT_TRUE(QRegularExpression(R"(^Processor: .*, .*, \d+ MHz( \S.*)?$)").match(lines[1]).hasMatch())
        << lines[1].toStdString();
    EXPECT_TRUE(QRegularExpression(R"(^Memory: [1-9]\d*; free \d+$)").match(lines[2]).hasMatch()) << lines[2].toStdString();
    EXPECT_TRUE(QRegularExpression(R"(^Display  : \d+x\d+ pixels, \d+ bpp$)").match(lines[3]).hasMatch())
        << lines[3].toStdString();
    EXPECT_EQ(lines[4], QString(78, '-'));
    EXPECT_EQ(lines[5], "Stack list : ");
    EXPECT_TRUE(lines.mid(6).join('\n').contains("throwFromNamedFunctionForStackTest"));

    QApplication::clipboard()->clear();
    // Button1 copies the message followed by the report; this copy is the reference for the Ctrl+C
    // checks below.
    dialog.Button1->click();
    const QString copied = QApplication::clipboard()->text();
    EXPECT_TRUE(copied.startsWith("first line\nsecond line"));
    EXPECT_TRUE(copied.contains("Stack list : "));
    EXPECT_TRUE(copied.contains(lines[0]));

    // Ctrl+C must give the same full copy whether focus is on the message, the details or the
    // dialog itself; the object name in the failure output shows which one differed.
    for (QWidget *focus : {static_cast<QWidget *>(dialog.TextLabel), static_cast<QWidget *>(dialog.DetailsMemo),
                           static_cast<QWidget *>(&dialog)}) {
        QApplication::clipboard()->clear();
        QTest::keyClick(focus, Qt::Key_C, Qt::ControlModifier);
        EXPECT_EQ(QApplication::clipboard()->text(), copied) << focus->objectName().toStdString();
    }
    dialog.close();
}

TEST(ErrorManager, ManyMessageLinesGetAScrollBar)
{
    TExceptionDialog dialog;
    dialog.setDerror("one line");
    // A one-line message needs no scroll bar.
    EXPECT_EQ(dialog.TextLabel->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QStringList many;
    for (int i = 0; i < 30; ++i)
        many << QString("line %1").arg(i);
    // Thirty lines exceed what the message area shows, so the bar is forced on.
    dialog.setDerror(many.join('\n'));
    EXPECT_EQ(dialog.TextLabel->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    // Widening to 800 still leaves thirty separate lines, so the bar stays.
    dialog.resize(800, dialog.height());
    EXPECT_EQ(dialog.TextLabel->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    // five paragraphs of 120 characters wrap into more lines than the message area shows
    QStringList paragraphs;
    for (int i = 0; i < 5; ++i)
        paragraphs << QString(120, QLatin1Char('w'));
    // The width is set before the text so the wrapping of the 120-character paragraphs is measured
    // at 480 pixels.
    dialog.resize(480, dialog.height());
    dialog.setDerror(paragraphs.join(QLatin1Char('\n')));
    EXPECT_EQ(dialog.TextLabel->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
}

TEST(ErrorManager, SendOpensTheSupportPageAndTheDialogStaysOpen)
{
    ScriptedPrompter prompter;
    QList<QUrl> opened;
    // The recording opener reports success, so no real program is started.
    setUrlOpener([&](const QUrl &url) {
        opened << url;
        return true;
    });
    // The callback receives the dialog ShowErrorDialog would show, presses Send, and then closes
    // it with OK; its return value is the dialog's answer.
    prompter.answerDialog([](QDialog &dialog) {
        dialog.show();
        dialog.findChild<QPushButton *>("SendBtn")->click();
        EXPECT_TRUE(dialog.isVisible());
        dialog.findChild<QPushButton *>("OkBtn")->click();
        return dialog.result();
    });
    ShowErrorDialog("Connection refused");
    // An empty opener is restored so later tests do not record into this test's list.
    setUrlOpener({});
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0], QUrl(kSupportPageUrl));
    // Each prompt is recorded with the title it was shown with.
    EXPECT_EQ(prompter.records().at(0).title, "Error Manager");
}

TEST(ErrorManager, AWorkerThreadsMessageIsShownByTheUserInterfaceThread)
{
    ScriptedPrompter prompter;
    QThread *shownOn = nullptr;
    prompter.answerDialog([&](QDialog &) {
        shownOn = QThread::currentThread();
        return QDialog::Accepted;
    });
    std::thread worker([&] { ShowErrorDialog("from a worker"); });
    worker.join();
    // the worker went on at once; the dialog comes when the user-interface thread takes its
    // events, within this test (left to a later one it would meet no scripted answer there)
    QElapsedTimer waited;
    waited.start();
    // Events are processed in 10 ms slices for at most 60 s; if the dialog never arrives, shownOn
    // stays null and the check below fails.
    while (!shownOn && waited.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(shownOn, QCoreApplication::instance()->thread());
}

TEST(ErrorManager, OpenUrlRefusesOtherSchemes)
{
    ScriptedPrompter prompter;
    QList<QUrl> opened;
    setUrlOpener([&](const QUrl &url) {
        opened << url;
        return true;
    });
    // Only one answer is scripted; allAnswersUsed below requires that one of the two calls showed
    // a dialog.
    prompter.answerDialog([](QDialog &) { return QDialog::Accepted; });
    // The javascript scheme is refused before reaching the opener, while mailto passes, so the
    // list ends up with exactly one URL.
    EXPECT_FALSE(openUrl(QUrl("javascript:alert(1)")));
    EXPECT_TRUE(openUrl(QUrl("mailto:someone@example.org")));
    EXPECT_EQ(opened.size(), 1);
    EXPECT_TRUE(prompter.allAnswersUsed());

    // a desktop that cannot show it: the message says why, not only that it failed
    setUrlOpener([](const QUrl &) { return false; });
    QString shown;
    answerErrorDialog(prompter, shown);
    EXPECT_FALSE(openUrl(QUrl("https://example.org/help")));
    EXPECT_TRUE(shown.contains(QStringLiteral("\"https://example.org/help\" could not be opened: the desktop has no "
                                              "program set up to show it")))
        << shown.toStdString();
    setUrlOpener({});
}

TEST(ScriptError, ButtonsAndClosingGiveTheirModalResults)
{
    // Continue yields mrIgnore, Ignore all yields mrOk, Terminate yields mrAbort, and closing by
    // the title bar yields mrCancel; callers compare against these values.
    const struct {
        const char *button;   // nullptr: closed by the title bar
        int result;
    } cases[] = {{"btnContinue", mrIgnore}, {"btnIgnore", mrOk}, {"btnTerminate", mrAbort}, {nullptr, mrCancel}};
    for (const auto &c : cases) {
        ScriptedPrompter prompter;
        QString shownText, caption;
        prompter.answerDialog([&](QDialog &dialog) {
            shownText = dialog.findChild<QTextEdit *>("memoError")->toPlainText();
            caption = dialog.findChild<QPushButton *>(c.button ? c.button : "btnContinue")->text();
            dialog.show();
            if (c.button)
                dialog.findChild<QPushButton *>(c.button)->click();
            else
                dialog.close();
            return dialog.result();
        });
        EXPECT_EQ(ShowScriptErrorDialog("ERROR: relation \"x\" does not exist"), c.result)
            << (c.button ? c.button : "close");
        EXPECT_EQ(shownText, "ERROR: relation \"x\" does not exist");
        EXPECT_EQ(prompter.records().at(0).title, "Script error");
    }
    // The form is built directly to check the captions, with Continue as the default button for
    // Enter.
    TformScriptError dialog;
    EXPECT_EQ(dialog.btnContinue->text(), "&Continue");
    EXPECT_EQ(dialog.btnIgnore->text(), "&Ignore all");
    EXPECT_EQ(dialog.btnTerminate->text(), "&Terminate");
    EXPECT_TRUE(dialog.btnContinue->isDefault());
}

TEST(ExceptionStack, NamesTheThrowingFunctionOnlyWhileTrackingIsOn)
{
    // Tracking is off and the stack is cleared, so the empty result cannot be a stale stack left
    // by an earlier test.
    setExceptionTracking(false);
    clearLastExceptionStack();
    try {
        throwFromNamedFunctionForStackTest();
    } catch (const std::exception &) {
    }
    EXPECT_TRUE(lastExceptionStack().isEmpty());

    setExceptionTracking(true);
    try {
        throwFromNamedFunctionForStackTest();
    } catch (const std::exception &) {
    }
    const QStringList stack = lastExceptionStack();
    ASSERT_FALSE(stack.isEmpty());
    // The throwing function is the first frame, above the catch site.
    EXPECT_TRUE(stack[0].contains("throwFromNamedFunctionForStackTest")) << stack.join('\n').toStdString();

    // an exception raised inside the C++ runtime library is tracked too
    try {
        // at(3) on an empty vector throws from inside the library; its stack replaces the previous
        // one and names this test's gtest-generated body as a caller.
        std::vector<int> empty;
        (void)empty.at(3);
    } catch (const std::out_of_range &) {
    }
    EXPECT_FALSE(lastExceptionStack().join('\n').contains("throwFromNamedFunctionForStackTest"));
    EXPECT_TRUE(lastExceptionStack().join('\n').contains("ExceptionStack_NamesTheThrowingFunction"));
    // Tracking is switched off again so later tests start without it.
    setExceptionTracking(false);
}

// External linkage, so the stack can name its handler.
class ThrowingObject : public QObject {
public:
    bool event(QEvent *) override;
};
// Every event throws, including the User event sent below.
bool ThrowingObject::event(QEvent *) { throw std::runtime_error("handler failed"); }

TEST(CentralCatch, AnExceptionFromAnEventHandlerReachesTheErrorDialog)
{
    setExceptionTracking(true);
    ScriptedPrompter prompter;
    QString message, details;
    prompter.answerDialog([&](QDialog &dialog) {
        dialog.show();
        message = dialog.findChild<QPlainTextEdit *>("TextLabel")->toPlainText();
        details = dialog.findChild<QPlainTextEdit *>("DetailsMemo")->toPlainText();
        return QDialog::Accepted;
    });
    ThrowingObject object;
    QEvent event(QEvent::User);
    // guardedNotify returns false when the wrapped call throws, and shows the error dialog with
    // the exception's message.
    EXPECT_FALSE(guardedNotify([&] { return QApplication::sendEvent(&object, &event); }));
    EXPECT_EQ(message, "handler failed");
    // The handler is named in the details because tracking was switched on at the start of the
    // test.
    EXPECT_TRUE(details.contains("ThrowingObject::event")) << details.toStdString();
}
