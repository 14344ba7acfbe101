#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>

namespace qv::test {

// Runs a program with an argument list; fails the test (and throws) when it does not exit 0.
QByteArray runTool(const QString &program, const QStringList &arguments);

// The authorized_keys file of the test sshd for its user.
QString authorizedKeysPath();

// Creates a fresh database on the test server (dropping a leftover) and returns its name.
QString freshDatabase(const QString &name);

} // namespace qv::test

namespace qv::test {
// The permission bits of a file (e.g. 0600).
int fileMode(const QString &path);
}

#include "support/scriptedprompter.h"
#include <memory>

namespace qv::test {
// Queues an answer for the next error dialog that stores its text in *text.
void answerErrorDialog(ScriptedPrompter &prompter, std::shared_ptr<QString> text);
// The texts of the error dialogs a test saw, collected by answerErrorDialog.
}
