// The real dialogs of the prompt interface keep their captions whole.
#include "platform/ui/prompts.h"

#include <QApplication>
#include <QInputDialog>
#include <QMessageBox>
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
