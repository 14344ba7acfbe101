#pragma once
#include <QLineEdit>
#include <QMessageBox>
#include <QString>
#include <QStringList>
#include <optional>

class QDialog;
class QWidget;

namespace qv {

// Every message box, confirmation, input box, file dialog and modal dialog of the program
// goes through this one interface. The program uses QtPrompter (the real dialogs); tests
// install a scripted prompter that answers them and records what was asked.
class Prompter {
public:
    virtual ~Prompter() = default;

    // A message box with the given buttons; returns the button pressed
    // (QMessageBox::NoButton or Cancel when the box was closed).
    virtual QMessageBox::StandardButton messageBox(QMessageBox::Icon icon, const QString &title, const QString &text,
                                                   QMessageBox::StandardButtons buttons,
                                                   QMessageBox::StandardButton defaultButton) = 0;

    // A one-line input box; nullopt when cancelled.
    virtual std::optional<QString> inputText(const QString &title, const QString &label, const QString &initial,
                                             QLineEdit::EchoMode echo = QLineEdit::Normal) = 0;

    // File dialogs; an empty result means cancelled.
    virtual QString openFileName(const QString &title, const QString &folder, const QString &filter) = 0;
    virtual QStringList openFileNames(const QString &title, const QString &folder, const QString &filter) = 0;
    virtual QString saveFileName(const QString &title, const QString &fileOrFolder, const QString &filter) = 0;
    virtual QString existingFolder(const QString &title, const QString &folder) = 0;

    // Runs a modal dialog of the program's own (error dialog, script error, connection manager...)
    // and returns its result code.
    virtual int execDialog(QDialog &dialog) = 0;
};

// The real dialogs, parented to the active window.
class QtPrompter : public Prompter {
public:
    QMessageBox::StandardButton messageBox(QMessageBox::Icon icon, const QString &title, const QString &text,
                                           QMessageBox::StandardButtons buttons,
                                           QMessageBox::StandardButton defaultButton) override;
    std::optional<QString> inputText(const QString &title, const QString &label, const QString &initial,
                                     QLineEdit::EchoMode echo) override;
    QString openFileName(const QString &title, const QString &folder, const QString &filter) override;
    QStringList openFileNames(const QString &title, const QString &folder, const QString &filter) override;
    QString saveFileName(const QString &title, const QString &fileOrFolder, const QString &filter) override;
    QString existingFolder(const QString &title, const QString &folder) override;
    int execDialog(QDialog &dialog) override;
};

// A filter written as caption|patterns pairs ("SQL files (*.sql)|*.sql|All files (*.*)|*.*",
// patterns separated by ";") as the file dialogs take it ("SQL files (*.sql);;All files (*)").
QString qtFileFilter(const QString &pairs);

// The width a window needs for its caption to show whole in the title bar.
int captionWidth(const QString &title);
// Makes a dialog at least that wide (message boxes through their contents, which fix their size).
void keepCaptionWhole(QDialog &dialog);

// The prompter in use (a QtPrompter unless one was installed).
Prompter &prompts();
// Installs a prompter (not owned); nullptr restores the real dialogs.
void setPrompter(Prompter *prompter);

// Short forms for the common cases.
bool confirmYesNo(const QString &title, const QString &text);        // true on Yes
bool confirmOkCancel(const QString &title, const QString &text);     // true on OK
void showInformation(const QString &title, const QString &text);
void showWarning(const QString &title, const QString &text);
void showMessage(const QString &text);                               // a plain message box

} // namespace qv
