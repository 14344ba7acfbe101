// The real dialogs of the prompt interface keep their captions and their messages whole.
#include "platform/ui/prompts.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QInputDialog>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <gtest/gtest.h>

using namespace qv;

TEST(Prompts, SmallDialogsAreAsWideAsTheirCaption)
{
    const QString title = QStringLiteral("Rename database object");
    QMessageBox box(QMessageBox::Information, title, QStringLiteral("x"), QMessageBox::Ok);
    keepCaptionWhole(box);
    box.show();
    QApplication::processEvents();
    EXPECT_GE(box.width(), captionWidth(title));

    QInputDialog input;
    input.setWindowTitle(QStringLiteral("Insert new row into the table"));
    input.setLabelText(QStringLiteral("Name"));
    keepCaptionWhole(input);
    input.show();
    QApplication::processEvents();
    EXPECT_GE(input.width(), captionWidth(input.windowTitle()));
    EXPECT_GT(captionWidth(title), captionWidth(QStringLiteral("x")));
}

// A message taller than half the screen scrolls in its box: every line is there, the box fits
// on the screen with its buttons, and the default button answers.
TEST(Prompts, ALongMessageScrollsAndKeepsItsButtonsOnScreen)
{
    QStringList lines;
    for (int i = 1; i <= 200; ++i)
        lines << QStringLiteral("row %1, t").arg(i);
    lines << QStringLiteral("No record was deleted.");
    const QString text = lines.join(QLatin1Char('\n'));
    QString shown, title;
    int height = 0;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible())
            return;
        poll.stop();
        if (auto *view = dialog->findChild<QPlainTextEdit *>())
            shown = view->toPlainText();
        title = dialog->windowTitle();
        height = dialog->frameGeometry().height();
        if (auto *buttons = dialog->findChild<QDialogButtonBox *>()) {
            for (QAbstractButton *b : buttons->buttons()) {
                if (auto *push = qobject_cast<QPushButton *>(b); push && push->isDefault()) {
                    push->click();
                    return;
                }
            }
        }
        dialog->reject();   // no default button found: the test still ends
    });
    poll.start(10);
    QtPrompter real;
    const auto answer = real.messageBox(QMessageBox::Warning, QStringLiteral("Delete records"), text,
                                        QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok);
    EXPECT_EQ(answer, QMessageBox::Ok);
    EXPECT_EQ(shown, text);
    EXPECT_EQ(title, QStringLiteral("Delete records"));
    EXPECT_GT(height, 0);
    EXPECT_LE(height, QGuiApplication::primaryScreen()->availableGeometry().height());
}
