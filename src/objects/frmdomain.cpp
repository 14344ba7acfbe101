/*
 * Builds the property window of one domain from TformObjectSource: when no oid is given the oid
 * and DDL are looked up by the lower-cased schema and name, otherwise both come from the given
 * oid. The dependency grid gets the window's charset, and switching pages runs pageChanged through
 * guarded.
 */
#include "frmdomain.h"

#include "catalog/catalogaccess.h"
#include "catalog/catalogddl.h"
#include "common/guard.h"
#include "objectdialog.h"

#include <QTabWidget>

namespace qv {

// The parent, InSQL and connection arguments are ignored.
TformDomain::TformDomain(QWidget *, const QString &, const QString &inDSchema, const QString &inDObject,
                         PgConnection *, const QString &Iniod)
    : TformObjectSource(QStringLiteral("cxpacoDomain"), inDSchema, inDObject, true)
{
    setObjectName(QStringLiteral("formDomain"));
    cxpacoDomain = pageControl();
    FormCreate();
    // An empty oid means the caller had only names; a given oid is used as is for both the
    // identity and the DDL.
    if (Iniod.isEmpty()) {
        setDoid(GetTypeOid(inDSchema.toLower(), inDObject.toLower()));
        setSourceText(GetDomainDDL(inDSchema.toLower(), inDObject.toLower()));   // found by lower-cased names
    } else {
        setDoid(Iniod);
        setSourceText(GetDomainDDLByOid(Iniod));
    }
    ApplyDependencyCharset(fraRef);
    connect(cxpacoDomain, &QTabWidget::currentChanged, this, [this] { guarded([&] { cxpacoDomainChange(); }); });
}

void TformDomain::cxpacoDomainChange() { pageChanged(); }

} // namespace qv
