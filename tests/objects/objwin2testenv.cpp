#include "objwin2testenv.h"

#include "common/frmerrormanagerex.h"

#include <QPlainTextEdit>

namespace qv::test {

ObjWin2Main::ObjWin2Main()
{
    connection = connectTo(fixtureDatabase(kObjWin2Db, QStringLiteral("objwin2.sql"), true));
    PgConn = connection.get();
    edCharset = QStringLiteral("Baltic");
    formppal = this;
}

ObjWin2Main::~ObjWin2Main() { formppal = nullptr; }

QString regOid(PgConnection &connection, const QString &regType, const QString &name)
{
    // the type name is one of a few fixed words chosen by the test itself
    return queryValue(connection, QStringLiteral("SELECT $1::%1::oid").arg(regType), {name});
}

void answerErrorDialog(ScriptedPrompter &prompter, QString &message)
{
    prompter.answerDialog([&message](QDialog &dialog) {
        if (auto *errorDialog = qobject_cast<TExceptionDialog *>(&dialog))
            message = errorDialog->TextLabel->toPlainText();
        return int(QDialog::Accepted);
    });
}

} // namespace qv::test
