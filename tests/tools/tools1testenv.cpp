#include "tools1testenv.h"

#include "common/frmerrormanagerex.h"
#include "support/pgtestdb.h"

#include <QPlainTextEdit>
#include <gtest/gtest.h>

namespace qv::test {

QString tools1Database()
{
    static const QString name = [] {
        const QString db = QStringLiteral("qvt_tools1");
        recreateDatabase(db);
        auto owner = connectTo(db);
        runFixture(*owner, QStringLiteral("tools1.sql"));
        return db;
    }();
    return name;
}

Tools1Main::Tools1Main(bool superUser) : connection(connectTo(tools1Database(), superUser))
{
    PgConn = connection.get();
    QObject::connect(connection.get(), &PgConnection::notice, connection.get(),
                     [this](const QString &level, const QString &text) { ServerMessages.append(level + ": " + text); });
    previous = formppal;
    formppal = this;
}

Tools1Main::~Tools1Main() { formppal = previous; }

QString Tools1Main::value(const QString &sql, const QStringList &params) { return queryValue(*connection, sql, params); }

void Tools1Main::exec(const QString &sql) { runScript(*connection, sql); }

void expectToolsError(ScriptedPrompter &prompter, const QString &part)
{
    prompter.answerDialog([part](QDialog &dialog) {
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Error Manager"));
        QString text;
        if (auto *error = dynamic_cast<TExceptionDialog *>(&dialog))
            text = error->TextLabel->toPlainText();
        EXPECT_TRUE(text.contains(part)) << text.toStdString() << "\n  expected: " << part.toStdString();
        return int(QDialog::Accepted);
    });
}

} // namespace qv::test
