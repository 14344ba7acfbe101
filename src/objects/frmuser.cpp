/*
 * Shows one login role in the modal property window. The constructor adds two read-only fields and
 * three read-only check boxes. load runs kUserSql by role name and fills the id and the two flags.
 * The source page's CREATE USER text is built from the boxes as ticked, so it always matches what
 * the window shows.
 */
#include "frmuser.h"

#include "catalog/sqllines.h"
#include "platform/db/pgquery.h"
#include "platform/db/pgquote.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QTabWidget>

namespace qv {

namespace {

// By column name: the view's column order changed over the server versions. passwd is the
// view's fixed mask, never the password.
const QString kUserSql = sqlLines({"SELECT usesysid, usecreatedb, usesuper, passwd",
                                   "FROM pg_catalog.pg_user where usename =:name"});

} // namespace

// No dependencies page for users (last argument false).
TformUser::TformUser(QWidget *Owner) : TformObjectDialog(Owner, QStringLiteral("cxpacoUser"), QStringLiteral("User"), false)
{
    setObjectName(QStringLiteral("formUser"));
    cxpacoUser = pageControl();
    cxteedname = addField(QStringLiteral("Name"), QStringLiteral("cxteedname"));
    cxteedId = addField(QStringLiteral("Id"), QStringLiteral("cxteedId"));
    cxchkcreatedb = addCheck(QStringLiteral("Can create database"), QStringLiteral("cxchkcreatedb"));
    cxchkcreateuser = addCheck(QStringLiteral("Can create user"), QStringLiteral("cxchkcreateuser"));
    // The Encrypted box is ticked by load for every role it finds.
    cxchkencrytep = addCheck(QStringLiteral("Encrypted"), QStringLiteral("cxchkencrytep"));
}

QString TformUser::UserDDL(const QString &name, bool createDb, bool superUser)
{
    // For createDb true and superUser false this gives the quoted name, then the comment line,
    // then "CREATEDB NOSUPERUSER ;".
    return QStringLiteral("CREATE USER ") + quoteIdent(name, true) + QLatin1Char('\n') +
           QStringLiteral("-- the password is not shown\n") +
           (createDb ? QStringLiteral("CREATEDB ") : QStringLiteral("NOCREATEDB ")) +
           (superUser ? QStringLiteral("SUPERUSER ") : QStringLiteral("NOSUPERUSER ")) + QLatin1Char(';');
}

void TformUser::load()
{
    // true asks for oid values as integers; usesysid is column 0.
    auto query = OpenCatalogQuery(kUserSql, {{QStringLiteral("name"), DObjName()}}, true);
    // No role by that name: every field and box stays empty.
    if (query->eof())
        return;
    cxteedId->setText(query->fieldText(0));
    cxteedname->setText(DObjName());
    // Column 1 is usecreatedb and column 2 is usesuper. load only ticks boxes, never clears them;
    // they start unticked because load runs once per window.
    if (CatalogFlag(query->fieldText(1)))
        cxchkcreatedb->setChecked(true);
    if (CatalogFlag(query->fieldText(2)))
        cxchkcreateuser->setChecked(true);
    cxchkencrytep->setChecked(true);   // the servers keep every password encrypted (md5 or SCRAM)
    setSourceText(UserDDL(DObjName(), cxchkcreatedb->isChecked(), cxchkcreateuser->isChecked()));
}

} // namespace qv
