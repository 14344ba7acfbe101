/*
 * Shows one procedural language's CREATE LANGUAGE text in a window without a dependencies page,
 * all built in the constructor; the owner, statement and connection arguments are ignored.
 */
#include "frmlanguages.h"

#include "catalog/catalogddl.h"

#include <QTabWidget>

namespace qv {

TformLanguages::TformLanguages(QWidget *, const QString &, const QString &inDSchema, const QString &inDObject,
                               PgConnection *)
    : TformObjectSource(QStringLiteral("cxpacoLanguages"), inDSchema, inDObject, false)
{
    setObjectName(QStringLiteral("formLanguages"));
    cxpacoLanguages = pageControl();
    FormCreate();
    setSourceText(GetLanguageDDL(inDObject));
}

} // namespace qv
