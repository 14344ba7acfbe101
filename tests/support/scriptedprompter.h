#pragma once
#include "platform/ui/prompts.h"

#include <QDialog>
#include <deque>
#include <functional>

namespace qv::test {

// What a test saw the program ask.
struct PromptRecord {
    QString kind;   // "message", "input", "open", "openMany", "save", "folder", "dialog"
    QString title;
    QString text;   // message text, input label, or the dialog's object name / class name
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;   // message boxes: what Enter presses
};

// Answers the program's prompts from queues a test fills, and records every prompt.
// A prompt with no queued answer fails the running test and is answered with
// "cancel", so a test never hangs on a modal box.
class ScriptedPrompter : public Prompter {
public:
    ScriptedPrompter();   // installs itself
    ~ScriptedPrompter() override;   // restores the real dialogs

    void answerMessage(QMessageBox::StandardButton button) { m_messages.push_back(button); }
    void answerInput(std::optional<QString> text) { m_inputs.push_back(std::move(text)); }
    void answerFile(const QString &path) { m_files.push_back(path); }
    void answerFiles(const QStringList &paths) { m_fileLists.push_back(paths); }
    // The handler gets the dialog (built, not shown) and returns its result code;
    // it may fill controls and click buttons before returning.
    void answerDialog(std::function<int(QDialog &)> handler) { m_dialogs.push_back(std::move(handler)); }

    // Messages with no queued answer are answered by this button instead of failing the test.
    void setDefaultMessageAnswer(std::optional<QMessageBox::StandardButton> button) { m_defaultMessage = button; }

    const std::vector<PromptRecord> &records() const { return m_records; }
    void clearRecords() { m_records.clear(); }
    bool allAnswersUsed() const;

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

private:
    QString nextFile(const QString &kind, const QString &title);

    std::deque<QMessageBox::StandardButton> m_messages;
    std::deque<std::optional<QString>> m_inputs;
    std::deque<QString> m_files;
    std::deque<QStringList> m_fileLists;
    std::deque<std::function<int(QDialog &)>> m_dialogs;
    std::optional<QMessageBox::StandardButton> m_defaultMessage;
    std::vector<PromptRecord> m_records;
};

} // namespace qv::test
