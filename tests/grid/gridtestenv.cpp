#include "gridtestenv.h"

#include "common/frmerrormanagerex.h"
#include "platform/db/pgquery.h"
#include "support/pgtestdb.h"

#include <QPlainTextEdit>
#include <gtest/gtest.h>

namespace qv::test {

QString gridDatabase()
{
    static const QString name = [] {
        const QString db = QStringLiteral("qvt_grid");
        recreateDatabase(db);
        auto owner = connectTo(db);
        runFixture(*owner, QStringLiteral("grid.sql"));
        return db;
    }();
    return name;
}

std::unique_ptr<PgConnection> gridConnection()
{
    return connectTo(gridDatabase());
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

void GridMain::exec(const QString &sql) { runScript(*connection, sql); }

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
