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

    // The CREATE USER text for the ticked boxes; `maskedPassword` is the catalog's mask.
    static QString UserDDL(const QString &name, const QString &maskedPassword, bool encrypted, bool createDb,
                           bool superUser);

protected:
    void load() override;
};

} // namespace qv
