#pragma once
#include "frmobjectsource.h"

namespace qv {

// The MDI property window of one trigger: its CREATE TRIGGER text (the server's definition in a
// system schema, the dumped trigger elsewhere) and its dependencies. Its dependency grids keep
// the default font charset.
class TformTrigger : public TformObjectSource {
    Q_OBJECT
public:
    // The connection argument is not used: every statement runs on the main connection.
    TformTrigger(QWidget *Owner, const QString &InSQL, const QString &inDSchema, const QString &inDObject,
                 PgConnection *inDatabase, const QString &Iniod = QString());

    QTabWidget *cxpacoTrigger;

    void cxpacoTriggerChange();
};

} // namespace qv
