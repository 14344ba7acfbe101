#pragma once
// Header only: the executables that include it link the error dialogs themselves.
#include "common/frmerrormanagerex.h"
#include "support/scriptedprompter.h"

#include <QPlainTextEdit>
#include <gtest/gtest.h>

namespace qv::test {

// Queues the answer (OK) to one "Error Manager" dialog whose message holds `part`; the message
// shown is kept in `shown` when one is given.
inline void expectErrorDialog(ScriptedPrompter &prompter, const QString &part, QString *shown = nullptr)
{
    prompter.answerDialog([part, shown](QDialog &dialog) {
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Error Manager"));
        QString text;
        if (auto *error = dynamic_cast<TExceptionDialog *>(&dialog))
            text = error->TextLabel->toPlainText();
        EXPECT_TRUE(text.contains(part)) << text.toStdString() << "\n  expected: " << part.toStdString();
        if (shown)
            *shown = text;
        return int(QDialog::Accepted);
    });
}

// Queues the answer (OK) to the next error dialog and keeps its message in `message`.
inline void answerErrorDialog(ScriptedPrompter &prompter, QString &message)
{
    prompter.answerDialog([&message](QDialog &dialog) {
        if (auto *errorDialog = qobject_cast<TExceptionDialog *>(&dialog))
            message = errorDialog->TextLabel->toPlainText();
        return int(QDialog::Accepted);
    });
}

} // namespace qv::test
