/*
 * Builds the MDI window of one trigger on TformObjectSource. It ignores the owner, InSQL and
 * connection arguments, finds the oid from the names when none is given, puts the trigger's DDL on
 * the source page, and forwards every tab change to the base's pageChanged.
 */
#include "frmtrigger.h"

#include "catalog/catalogaccess.h"
#include "catalog/catalogddl.h"
#include "common/guard.h"
#include "common/iformppal.h"

#include <QTabWidget>

namespace qv {

TformTrigger::TformTrigger(QWidget *, const QString &, const QString &inDSchema, const QString &inDObject,
                           PgConnection *, const QString &Iniod)
    : TformObjectSource(QStringLiteral("cxpacoTrigger"), inDSchema, inDObject, true)
{
    setObjectName(QStringLiteral("formTrigger"));
    cxpacoTrigger = pageControl();
    FormCreate();
    // Only the oid lookup gets lowercased names. GetTriggerDDL below gets the names as passed,
    // together with the oid chosen here.
    setDoid(Iniod.isEmpty() ? GetTriggerOid(inDSchema.toLower(), inDObject.toLower()) : Iniod);
    setSourceText(GetTriggerDDL(inDSchema, inDObject, Doid()));
    // The tab handler is connected after the source text is set and runs inside guarded.
    connect(cxpacoTrigger, &QTabWidget::currentChanged, this, [this] { guarded([&] { cxpacoTriggerChange(); }); });
}

void TformTrigger::cxpacoTriggerChange() { pageChanged(); }

} // namespace qv
