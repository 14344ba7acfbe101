#include "prompts.h"

#include <QApplication>
#include <QDialog>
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
Prompter *g_prompter = nullptr;

QWidget *dialogParent() { return QApplication::activeWindow(); }

} // namespace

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
    if (dialog.maximumWidth() >= captionWidth(dialog.windowTitle()))   // a fixed size stays as it is
        keepCaptionWhole(dialog);
    return dialog.exec();
}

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
    prompts().messageBox(QMessageBox::NoIcon, QApplication::applicationName(), text, QMessageBox::Ok,
                         QMessageBox::Ok);
}

} // namespace qv
