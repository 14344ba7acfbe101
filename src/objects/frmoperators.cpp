/*
 * Shows one operator, chosen by the oid in Iniod, with its CREATE OPERATOR text and a dependencies
 * page; the owner and connection arguments are ignored.
 */
#include "frmoperators.h"

#include "catalog/catalogddl.h"
#include "common/guard.h"
#include "objectdialog.h"

#include <QTabWidget>

namespace qv {

TformOperators::TformOperators(QWidget *, const QString &Iniod, const QString &inDSchema, const QString &inDObject,
                               PgConnection *)
    : TformObjectSource(QStringLiteral("cxpacoOperators"), inDSchema, inDObject, true)
{
    setObjectName(QStringLiteral("formOperators"));
    cxpacoOperators = pageControl();
    // Stored before the DDL is fetched; pageChanged later hands this oid to the dependencies page.
    setDoid(Iniod);
    FormCreate();
    setSourceText(GetOperatorDDL(Iniod));
    ApplyDependencyCharset(fraRef);
    connect(cxpacoOperators, &QTabWidget::currentChanged, this, [this] { guarded([&] { cxpacoOperatorsChange(); }); });
}

void TformOperators::cxpacoOperatorsChange() { pageChanged(); }

} // namespace qv
