#pragma once
#include "frmobjectsource.h"

namespace qv {

// The MDI property window of one domain: its CREATE DOMAIN text and its dependencies.
class TformDomain : public TformObjectSource {
    Q_OBJECT
public:
    // The connection argument is not used: every statement runs on the main connection.
    TformDomain(QWidget *Owner, const QString &InSQL, const QString &inDSchema, const QString &inDObject,
                PgConnection *inDatabase, const QString &Iniod = QString());

    QTabWidget *cxpacoDomain;

    void cxpacoDomainChange();
};

} // namespace qv
