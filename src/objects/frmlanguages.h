#pragma once
#include "frmobjectsource.h"

namespace qv {

// The MDI property window of one procedural language: its CREATE LANGUAGE text (no
// dependencies page).
class TformLanguages : public TformObjectSource {
    Q_OBJECT
public:
    // The connection argument is not used: every statement runs on the main connection.
    TformLanguages(QWidget *Owner, const QString &InSQL, const QString &inDSchema, const QString &inDObject,
                   PgConnection *inDatabase);

    QTabWidget *cxpacoLanguages;
};

} // namespace qv
