#include "testtools.h"

#include "support/testenv.h"

#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>
#include <libpq-fe.h>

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

QString freshDatabase(const QString &name)
{
    const PgServer pg = pgServer();
    const QByteArray port = QByteArray::number(pg.port), host = pg.host.toUtf8(), user = pg.superUser.toUtf8(),
                     pass = pg.superPassword.toUtf8();
    const char *keys[] = {"host", "port", "user", "password", "dbname", nullptr};
    const char *values[] = {host.constData(), port.constData(), user.constData(), pass.constData(), "postgres", nullptr};
    PGconn *conn = PQconnectdbParams(keys, values, 0);
    if (PQstatus(conn) != CONNECTION_OK) {
        ADD_FAILURE() << PQerrorMessage(conn);
        PQfinish(conn);
        throw std::runtime_error("no admin connection");
    }
    char *ident = PQescapeIdentifier(conn, name.toUtf8().constData(), size_t(name.toUtf8().size()));
    const QByteArray quoted(ident);
    PQfreemem(ident);
    for (const QByteArray &sql : {QByteArray("DROP DATABASE IF EXISTS ") + quoted + " WITH (FORCE)",
                                  QByteArray("CREATE DATABASE ") + quoted + " OWNER " + pg.appUser.toUtf8()}) {
        PGresult *res = PQexec(conn, sql.constData());
        const bool ok = PQresultStatus(res) == PGRES_COMMAND_OK;
        if (!ok)
            ADD_FAILURE() << PQresultErrorMessage(res);
        PQclear(res);
    }
    PQfinish(conn);
    return name;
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
