/*
 * Shows one tablespace in the modal property window. The constructor adds three read-only fields
 * to the General page; load, which FormShow runs once on the first show, reads the tablespace
 * named by DObjName with kTablespaceSql and fills the fields and the source page from that row.
 * TablespaceDDL is static and builds the CREATE text from the three values.
 */
#include "frmtablespace.h"

#include "catalog/sqllines.h"
#include "platform/db/pgquery.h"
#include "platform/db/pgquote.h"

#include <QLineEdit>
#include <QTabWidget>

namespace qv {

namespace {

// The owner from pg_roles: a tablespace may belong to a role that cannot log in.
const QString kTablespaceSql =
    sqlLines({"SELECT s.oid, s.spcname AS name, pg_catalog.pg_tablespace_location(s.oid) AS spclocation, r.rolname",
              "FROM pg_tablespace s LEFT OUTER JOIN pg_catalog.pg_roles r ON s.spcowner = r.oid",
              "WHERE s.spcname =:name"});

} // namespace

// The last argument false gives this window no dependencies page.
TformTableSpace::TformTableSpace(QWidget *Owner)
    : TformObjectDialog(Owner, QStringLiteral("cxpacoIndex"), QStringLiteral("Tablespace"), false)
{
    setObjectName(QStringLiteral("formTableSpace"));
    // The base class owns the tab widget; this only keeps a named pointer to it.
    cxpacoIndex = pageControl();
    cxteedname = addField(QStringLiteral("Name"), QStringLiteral("cxteedname"));
    cxteedOwner = addField(QStringLiteral("Owner"), QStringLiteral("cxteedOwner"));
    cxteedLocation = addField(QStringLiteral("Location"), QStringLiteral("cxteedLocation"));
}

QString TformTableSpace::TablespaceDDL(const QString &name, const QString &owner, const QString &location)
{
    // With a location the text has three lines: CREATE TABLESPACE name, OWNER owner, LOCATION
    // 'path';. With an empty location it has two, and the ';' follows the owner.
    return QStringLiteral("CREATE TABLESPACE ") + quoteIdent(name) + QLatin1Char('\n') + QStringLiteral("OWNER  ") +
           quoteIdent(owner, true) +
           // the built-in tablespaces have no location of their own, and LOCATION '' is refused
           (location.isEmpty() ? QString() : QLatin1Char('\n') + QStringLiteral("LOCATION ") + quoteLiteral(location)) +
           QLatin1Char(';');
}

void TformTableSpace::load()
{
    // DObjName must already be set: the factory sets it before the window is shown, and the first
    // show runs this load.
    auto query = OpenCatalogQuery(kTablespaceSql, {{QStringLiteral("name"), DObjName()}});
    // No such tablespace: the fields and the source memo stay empty.
    if (query->eof())
        return;
    cxteedname->setText(DObjName());
    // Column 3 is rolname and column 2 is spclocation, as the SELECT lists them.
    cxteedOwner->setText(query->fieldText(3));
    cxteedLocation->setText(query->fieldText(2));
    setSourceText(TablespaceDDL(DObjName(), query->fieldText(3), query->fieldText(2)));
}

} // namespace qv
