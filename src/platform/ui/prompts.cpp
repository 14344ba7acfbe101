/*
 * Shows the program's message boxes, text inputs and file dialogs through a replaceable Prompter,
 * and widens dialogs so their window caption fits. prompts() returns the object installed with
 * setPrompter(), or a QtPrompter when none is installed; the helpers at the end all go through it.
 * QtPrompter::messageBox measures the text at 480 pixels wide and, when it is taller than half the
 * screen, shows it in a scrolling dialog with the same buttons instead. Dialogs shown here pass
 * through keepCaptionWhole before exec, which estimates the caption's width and enlarges the
 * dialog or its contents to it.
 */
#include "prompts.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QFileDialog>
#include <QFontMetrics>
#include <QGridLayout>
#include <QInputDialog>
#include <QLineEdit>
#include <QStyle>
#include <QSpacerItem>

namespace qv {
namespace {

QtPrompter g_realPrompter;
// Null means prompts() falls back to g_realPrompter; setPrompter(nullptr) restores that.
Prompter *g_prompter = nullptr;

// May be null when no window of the program is active; the dialogs then open without a parent.
QWidget *dialogParent() { return QApplication::activeWindow(); }

// The height a message box's text may take before its end and its buttons would leave the
// screen: half the screen.
int longMessageHeight(QWidget *parent)
{
    const QScreen *screen = parent && parent->screen() ? parent->screen() : QGuiApplication::primaryScreen();
    // Falls back to 400 pixels when there is neither a parent screen nor a primary screen.
    return screen ? screen->availableGeometry().height() / 2 : 400;
}

bool isLongMessage(const QString &text, int limit)
{
    const QFontMetrics metrics(QApplication::font());
    // 480 is the scrolling view's minimum width, so the measurement matches the width the text
    // would be wrapped to.
    return metrics.boundingRect(QRect(0, 0, 480, 0), Qt::TextWordWrap, text).height() > limit;
}

// A message too tall for a message box: the same icon, caption and buttons, the text in a
// scrolling read-only view of at most `limit` pixels, so every word of it can be read.
QMessageBox::StandardButton scrollingMessageBox(QWidget *parent, QMessageBox::Icon icon, const QString &title,
                                                const QString &text, QMessageBox::StandardButtons buttons,
                                                QMessageBox::StandardButton defaultButton, int limit)
{
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("scrollingMessageBox"));
    dialog.setWindowTitle(title);
    auto *layout = new QGridLayout(&dialog);
    if (icon != QMessageBox::NoIcon) {
        auto *image = new QLabel(&dialog);
        const int size = dialog.style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, &dialog);
        // Any icon other than these three uses the information pixmap.
        const QStyle::StandardPixmap kind = icon == QMessageBox::Critical  ? QStyle::SP_MessageBoxCritical
                                            : icon == QMessageBox::Warning ? QStyle::SP_MessageBoxWarning
                                            : icon == QMessageBox::Question ? QStyle::SP_MessageBoxQuestion
                                                                            : QStyle::SP_MessageBoxInformation;
        image->setPixmap(dialog.style()->standardIcon(kind, nullptr, &dialog).pixmap(size, size));
        layout->addWidget(image, 0, 0, Qt::AlignTop);
    }
    auto *view = new QPlainTextEdit(&dialog);
    view->setObjectName(QStringLiteral("messageText"));
    view->setReadOnly(true);
    view->setPlainText(text);
    view->setMinimumWidth(480);
    view->setFixedHeight(limit);
    layout->addWidget(view, 0, 1);
    // The cast carries the same flag values across, relying on QMessageBox and QDialogButtonBox
    // numbering their standard buttons alike.
    auto *box = new QDialogButtonBox(QDialogButtonBox::StandardButtons(int(buttons)), &dialog);
    layout->addWidget(box, 1, 0, 1, 2);
    if (QPushButton *button = box->button(QDialogButtonBox::StandardButton(defaultButton))) {
        button->setDefault(true);
        button->setFocus();
    }
    QObject::connect(box, &QDialogButtonBox::clicked, &dialog,
                     [&](QAbstractButton *button) { dialog.done(int(box->standardButton(button))); });
    keepCaptionWhole(dialog);
    const int result = dialog.exec();
    if (result == QDialog::Rejected)   // closed or Escape: the Cancel, No or only button, as a message box does
        return buttons.testFlag(QMessageBox::Cancel) ? QMessageBox::Cancel
               : buttons.testFlag(QMessageBox::No)   ? QMessageBox::No
               : buttons.testFlag(QMessageBox::Ok)   ? QMessageBox::Ok
                                                     : QMessageBox::NoButton;
    return static_cast<QMessageBox::StandardButton>(result);
}

} // namespace

// Adds 160 pixels to the bold caption for the window icon and the three title-bar buttons.
// Example: a title 200 pixels wide gives 360.
int captionWidth(const QString &title)
{
    QFont bold = QApplication::font();
    bold.setBold(true);
    // the window manager's title bar: the caption in bold, the window icon and three buttons
    return QFontMetrics(bold).horizontalAdvance(title) + 160;
}

void keepCaptionWhole(QDialog &dialog)
{
    const int width = captionWidth(dialog.windowTitle());
    if (auto *box = qobject_cast<QMessageBox *>(&dialog)) {
        // a message box fixes its own size from its contents: widen the contents
        if (auto *grid = qobject_cast<QGridLayout *>(box->layout()))
            grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(), 0, 1,
                          grid->columnCount());
        return;
    }
    if (auto *input = qobject_cast<QInputDialog *>(&dialog)) {
        // an input box sizes itself from its contents as well: widen its text field
        input->setTextValue(input->textValue());   // makes the field
        if (auto *edit = input->findChild<QLineEdit *>())
            edit->setMinimumWidth(width - 2 * input->style()->pixelMetric(QStyle::PM_LayoutLeftMargin));
        return;
    }
    dialog.setMinimumWidth(qMax(dialog.minimumWidth(), width));
}

Prompter &prompts() { return g_prompter ? *g_prompter : g_realPrompter; }
void setPrompter(Prompter *prompter) { g_prompter = prompter; }

QMessageBox::StandardButton QtPrompter::messageBox(QMessageBox::Icon icon, const QString &title, const QString &text,
                                                   QMessageBox::StandardButtons buttons,
                                                   QMessageBox::StandardButton defaultButton)
{
    // The limit is computed once and shared by the test and the scrolling dialog.
    if (const int limit = longMessageHeight(dialogParent()); isLongMessage(text, limit))
        return scrollingMessageBox(dialogParent(), icon, title, text, buttons, defaultButton, limit);
    QMessageBox box(icon, title, text, buttons, dialogParent());
    box.setDefaultButton(defaultButton);
    keepCaptionWhole(box);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

std::optional<QString> QtPrompter::inputText(const QString &title, const QString &label, const QString &initial,
                                             QLineEdit::EchoMode echo)
{
    QInputDialog dialog(dialogParent());
    dialog.setWindowTitle(title);
    dialog.setLabelText(label);
    dialog.setTextEchoMode(echo);
    dialog.setTextValue(initial);
    keepCaptionWhole(dialog);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.textValue();
}

QString QtPrompter::openFileName(const QString &title, const QString &folder, const QString &filter)
{
    return QFileDialog::getOpenFileName(dialogParent(), title, folder, filter);
}

QStringList QtPrompter::openFileNames(const QString &title, const QString &folder, const QString &filter)
{
    return QFileDialog::getOpenFileNames(dialogParent(), title, folder, filter);
}

QString QtPrompter::saveFileName(const QString &title, const QString &fileOrFolder, const QString &filter)
{
    return QFileDialog::getSaveFileName(dialogParent(), title, fileOrFolder, filter);
}

QString QtPrompter::existingFolder(const QString &title, const QString &folder)
{
    return QFileDialog::getExistingDirectory(dialogParent(), title, folder);
}

int QtPrompter::execDialog(QDialog &dialog)
{
    // A maximum width below the caption's width means the dialog's size is fixed, so it is left
    // alone.
    if (dialog.maximumWidth() >= captionWidth(dialog.windowTitle()))   // a fixed size stays as it is
        keepCaptionWhole(dialog);
    return dialog.exec();
}

// Turns "title|patterns|title|patterns" pairs into Qt's filter string. Example: "Text
// (*.txt)|*.txt;*.log|All|*.*" gives "Text (*.txt *.log);;All (*)". A trailing element without a
// partner is ignored.
QString qtFileFilter(const QString &pairs)
{
    const QStringList parts = pairs.split(QLatin1Char('|'));
    QStringList out;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts.at(i + 1);
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        if (patterns == QLatin1String("*.*"))
            patterns = QStringLiteral("*");
        QString title = parts.at(i).trimmed();
        if (title.endsWith(QLatin1Char(')')))
            title = title.left(title.lastIndexOf(QLatin1Char('('))).trimmed();
        out << QStringLiteral("%1 (%2)").arg(title, patterns);
    }
    return out.join(QStringLiteral(";;"));
}

bool confirmYesNo(const QString &title, const QString &text)
{
    // No is the default button, so pressing Enter does not confirm.
    return prompts().messageBox(QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No,
                                QMessageBox::No) == QMessageBox::Yes;
}

bool confirmOkCancel(const QString &title, const QString &text)
{
    return prompts().messageBox(QMessageBox::Question, title, text, QMessageBox::Ok | QMessageBox::Cancel,
                                QMessageBox::Cancel) == QMessageBox::Ok;
}

void showInformation(const QString &title, const QString &text)
{
    prompts().messageBox(QMessageBox::Information, title, text, QMessageBox::Ok, QMessageBox::Ok);
}

void showWarning(const QString &title, const QString &text)
{
    prompts().messageBox(QMessageBox::Warning, title, text, QMessageBox::Ok, QMessageBox::Ok);
}

void showMessage(const QString &text)
{
    // Uses the application name as the title, since this message has none of its own.
    prompts().messageBox(QMessageBox::NoIcon, QApplication::applicationName(), text, QMessageBox::Ok,
                         QMessageBox::Ok);
}

} // namespace qv
