#pragma once
#include "frmobjectsource.h"

namespace qv {

// The MDI property window of one aggregate, chosen by its oid (names can be overloaded): its
// CREATE AGGREGATE text and its dependencies.
class TformAgregates : public TformObjectSource {
    Q_OBJECT
public:
    // The connection argument is not used: every statement runs on the main connection.
    TformAgregates(QWidget *Owner, const QString &Iniod, const QString &inDSchema, const QString &inDObject,
                   PgConnection *inDatabase);

    QTabWidget *cxpacoAgregates;

    void cxpacoAgregatesChange();
};

} // namespace qv
