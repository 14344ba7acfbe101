#pragma once
#include "frmobjectsource.h"

namespace qv {

// The MDI property window of one operator, chosen by its oid (operators are overloaded): its
// CREATE OPERATOR text and its dependencies.
class TformOperators : public TformObjectSource {
    Q_OBJECT
public:
    // The connection argument is not used: every statement runs on the main connection.
    TformOperators(QWidget *Owner, const QString &Iniod, const QString &inDSchema, const QString &inDObject,
                   PgConnection *inDatabase);

    QTabWidget *cxpacoOperators;

    void cxpacoOperatorsChange();
};

} // namespace qv
