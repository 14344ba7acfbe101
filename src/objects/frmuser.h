#pragma once
#include "objectdialog.h"

namespace qv {

// The modal property window of one login role: its id, whether it may create databases,
// whether it is a superuser, and a CREATE USER text. The password is never readable: the
// text carries the catalog's mask.
class TformUser : public TformObjectDialog {
    Q_OBJECT
public:
    explicit TformUser(QWidget *Owner = nullptr);

    QTabWidget *cxpacoUser;
    QLineEdit *cxteedname, *cxteedId;
    QCheckBox *cxchkcreatedb, *cxchkcreateuser, *cxchkencrytep;

    // The CREATE USER text for the ticked boxes. The password is never written: the catalog
    // shows only a mask, which would become the password if the text were run.
    static QString UserDDL(const QString &name, bool createDb, bool superUser);

protected:
    void load() override;
};

} // namespace qv
