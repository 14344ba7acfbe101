#include "gridtestenv.h"

#include "common/frmerrormanagerex.h"
#include "platform/db/pgquery.h"
#include "platform/db/pgquote.h"
#include "platform/db/pgscript.h"
#include "platform/store/atomicfile.h"
#include "support/testenv.h"

#include <QPlainTextEdit>
#include <gtest/gtest.h>

namespace qv::test {

namespace {
PgConnectParams params(bool superUser, const QString &database)
{
    const PgServer s = pgServer();
    PgConnectParams p;
    p.host = s.host;
    p.port = s.port;
    p.dbname = database;
    p.user = superUser ? s.superUser : s.appUser;
    p.password = superUser ? s.superPassword : s.appPassword;
    p.connectTimeout = 10;
    return p;
}
} // namespace

QString gridDatabase()
{
    static const QString name = [] {
        const QString db = QStringLiteral("qvt_grid");
        PgConnection admin;
        admin.open(params(true, QStringLiteral("postgres")));
        admin.executeCommand(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(quoteIdent(db)));
        admin.executeCommand(QStringLiteral("CREATE DATABASE %1 OWNER %2").arg(quoteIdent(db), quoteIdent(pgServer().appUser)));
        PgConnection owner;
        owner.open(params(false, db));
        PgScript script(&owner);
        script.setSQL(QString::fromUtf8(readWholeFile(fixturePath(QStringLiteral("grid.sql")))));
        script.execute();
        return db;
    }();
    return name;
}

std::unique_ptr<PgConnection> gridConnection()
{
    auto c = std::make_unique<PgConnection>();
    c->open(params(false, gridDatabase()));
    return c;
}

GridMain::GridMain() : connection(gridConnection())
{
    PgConn = connection.get();
    previous = formppal;
    formppal = this;
}

GridMain::~GridMain() { formppal = previous; }

QString GridMain::value(const QString &sql)
{
    PgQuery q(connection.get());
    q.setSQL(sql);
    q.open();
    return q.eof() ? QString() : q.fieldText(0);
}

void GridMain::exec(const QString &sql)
{
    PgScript script(connection.get());
    script.setSQL(sql);
    script.execute();
}

void expectErrorDialog(ScriptedPrompter &prompter, const QString &part, QString *shown)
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

} // namespace qv::test
