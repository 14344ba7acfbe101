/*
 * Builds the property window of one aggregate, chosen by its oid: the window's pages come from
 * TformObjectSource, the source text is the aggregate's DDL read by that oid, and the dependency
 * grid gets the window's charset. Switching pages runs pageChanged through guarded.
 */
#include "frmagregates.h"

#include "catalog/catalogddl.h"
#include "common/guard.h"
#include "objectdialog.h"

#include <QTabWidget>

namespace qv {

// The parent and connection arguments are ignored; the oid is used both for the identity and for
// reading the DDL.
TformAgregates::TformAgregates(QWidget *, const QString &Iniod, const QString &inDSchema, const QString &inDObject,
                               PgConnection *)
    : TformObjectSource(QStringLiteral("cxpacoAgregates"), inDSchema, inDObject, true)
{
    setObjectName(QStringLiteral("formAgregates"));
    cxpacoAgregates = pageControl();
    setDoid(Iniod);
    FormCreate();
    setSourceText(GetAggregateDDL(Iniod));
    ApplyDependencyCharset(fraRef);
    connect(cxpacoAgregates, &QTabWidget::currentChanged, this, [this] { guarded([&] { cxpacoAgregatesChange(); }); });
}

void TformAgregates::cxpacoAgregatesChange() { pageChanged(); }

} // namespace qv
