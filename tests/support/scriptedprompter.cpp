/*
 * A test prompter that answers the application's message boxes, input boxes, file dialogs and
 * dialogs from queues the test fills beforehand. Each call first appends an entry to m_records,
 * then takes the front of its own queue. An empty queue raises a non-fatal gtest failure and
 * returns a cancel-like answer, so the code under test carries on. The instance installs itself as
 * the prompter for its lifetime.
 */
#include "scriptedprompter.h"

#include <gtest/gtest.h>

namespace qv::test {

ScriptedPrompter::ScriptedPrompter() { setPrompter(this); }
ScriptedPrompter::~ScriptedPrompter() { setPrompter(nullptr); }

bool ScriptedPrompter::allAnswersUsed() const
{
    // m_defaultMessage is not counted, since a fallback answer can never be left over.
    return m_messages.empty() && m_inputs.empty() && m_files.empty() && m_fileLists.empty() && m_dialogs.empty();
}

QMessageBox::StandardButton ScriptedPrompter::messageBox(QMessageBox::Icon, const QString &title, const QString &text,
                                                         QMessageBox::StandardButtons,
                                                         QMessageBox::StandardButton defaultButton)
{
    m_records.push_back({QStringLiteral("message"), title, text, defaultButton});
    if (m_messages.empty()) {
        // A default answer stands in for an empty queue without raising a failure.
        if (m_defaultMessage)
            return *m_defaultMessage;
        ADD_FAILURE() << "unexpected message box: " << title.toStdString() << ": " << text.toStdString();
        return QMessageBox::Cancel;
    }
    const auto answer = m_messages.front();
    m_messages.pop_front();
    return answer;
}

std::optional<QString> ScriptedPrompter::inputText(const QString &title, const QString &label, const QString &,
                                                   QLineEdit::EchoMode)
{
    m_records.push_back({QStringLiteral("input"), title, label});
    if (m_inputs.empty()) {
        ADD_FAILURE() << "unexpected input box: " << title.toStdString() << ": " << label.toStdString();
        return std::nullopt;
    }
    // the text taken out whole, not the optional copied (which an optimised build warns about)
    const bool given = m_inputs.front().has_value();
    QString text = given ? *m_inputs.front() : QString();
    m_inputs.pop_front();
    // A queued nullopt stands for the user cancelling the box.
    if (!given)
        return std::nullopt;
    return text;
}

QString ScriptedPrompter::nextFile(const QString &kind, const QString &title)
{
    // Open, save and folder dialogs share m_files, so their answers must be queued in the order
    // the dialogs appear; the recorded kind tells them apart.
    m_records.push_back({kind, title, QString()});
    if (m_files.empty()) {
        ADD_FAILURE() << "unexpected file dialog: " << title.toStdString();
        return QString();
    }
    const QString answer = m_files.front();
    m_files.pop_front();
    return answer;
}

QString ScriptedPrompter::openFileName(const QString &title, const QString &, const QString &)
{
    return nextFile(QStringLiteral("open"), title);
}

QStringList ScriptedPrompter::openFileNames(const QString &title, const QString &, const QString &)
{
    // Multi-file dialogs draw from their own queue, m_fileLists, not from m_files.
    m_records.push_back({QStringLiteral("openMany"), title, QString()});
    if (m_fileLists.empty()) {
        ADD_FAILURE() << "unexpected file dialog: " << title.toStdString();
        return {};
    }
    const QStringList answer = m_fileLists.front();
    m_fileLists.pop_front();
    return answer;
}

QString ScriptedPrompter::saveFileName(const QString &title, const QString &, const QString &)
{
    return nextFile(QStringLiteral("save"), title);
}

QString ScriptedPrompter::existingFolder(const QString &title, const QString &)
{
    return nextFile(QStringLiteral("folder"), title);
}

int ScriptedPrompter::execDialog(QDialog &dialog)
{
    // The class name is used when the dialog has no objectName, so the record and the failure
    // still name it.
    const QString name = dialog.objectName().isEmpty() ? QString::fromLatin1(dialog.metaObject()->className())
                                                       : dialog.objectName();
    m_records.push_back({QStringLiteral("dialog"), dialog.windowTitle(), name});
    if (m_dialogs.empty()) {
        ADD_FAILURE() << "unexpected dialog: " << name.toStdString() << " \"" << dialog.windowTitle().toStdString()
                      << "\"";
        return QDialog::Rejected;
    }
    // The handler is taken off the queue before it runs, so a dialog the handler opens itself is
    // answered by the next entry.
    auto handler = std::move(m_dialogs.front());
    m_dialogs.pop_front();
    return handler(dialog);
}

} // namespace qv::test
