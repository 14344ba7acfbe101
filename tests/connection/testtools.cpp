#include "testtools.h"

#include "support/testenv.h"

#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>

namespace qv::test {

QByteArray runTool(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    const bool finished = process.waitForFinished(120000);
    if (!finished || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        ADD_FAILURE() << program.toStdString() << " " << arguments.join(' ').toStdString() << " failed: "
                      << process.readAllStandardError().toStdString();
        throw std::runtime_error("tool failed");
    }
    return process.readAllStandardOutput();
}

QString authorizedKeysPath()
{
    const SshServer ssh = sshServer();
    return QFileInfo(ssh.clientKeyPath).absolutePath() + QStringLiteral("/authorized_keys/") + ssh.user;
}

} // namespace qv::test

#include <QFile>
#include <sys/stat.h>

namespace qv::test {
int fileMode(const QString &path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return int(st.st_mode & 07777);
}
} // namespace qv::test

#include <QPlainTextEdit>

namespace qv::test {
void answerErrorDialog(ScriptedPrompter &prompter, std::shared_ptr<QString> text)
{
    prompter.answerDialog([text](QDialog &dialog) {
        EXPECT_EQ(dialog.objectName(), QStringLiteral("TExceptionDialog"));
        if (auto *label = dialog.findChild<QPlainTextEdit *>(QStringLiteral("TextLabel")))
            *text = label->toPlainText();
        return int(QDialog::Accepted);
    });
}
} // namespace qv::test
