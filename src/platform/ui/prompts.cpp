#include "prompts.h"

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QInputDialog>

namespace qv {
namespace {

QtPrompter g_realPrompter;
Prompter *g_prompter = nullptr;

QWidget *dialogParent() { return QApplication::activeWindow(); }

} // namespace

Prompter &prompts() { return g_prompter ? *g_prompter : g_realPrompter; }
void setPrompter(Prompter *prompter) { g_prompter = prompter; }

QMessageBox::StandardButton QtPrompter::messageBox(QMessageBox::Icon icon, const QString &title, const QString &text,
                                                   QMessageBox::StandardButtons buttons,
                                                   QMessageBox::StandardButton defaultButton)
{
    QMessageBox box(icon, title, text, buttons, dialogParent());
    box.setDefaultButton(defaultButton);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

std::optional<QString> QtPrompter::inputText(const QString &title, const QString &label, const QString &initial,
                                             QLineEdit::EchoMode echo)
{
    bool ok = false;
    const QString text = QInputDialog::getText(dialogParent(), title, label, echo, initial, &ok);
    if (!ok)
        return std::nullopt;
    return text;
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

int QtPrompter::execDialog(QDialog &dialog) { return dialog.exec(); }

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
