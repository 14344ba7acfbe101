#pragma once
#include "support/scriptedprompter.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>

namespace qv::test {

// Runs a program with an argument list; fails the test (and throws) when it does not exit 0.
QByteArray runTool(const QString &program, const QStringList &arguments);

// The authorized_keys file of the test sshd for its user.
QString authorizedKeysPath();

// The permission bits of a file (e.g. 0600).
int fileMode(const QString &path);

// Queues an answer for the next error dialog; the dialog's text lands in *text.
void answerErrorDialog(ScriptedPrompter &prompter, std::shared_ptr<QString> text);

} // namespace qv::test
