#pragma once
#include "objectdialog.h"

namespace qv {

// The modal property window of one tablespace: name, owner, location and its CREATE text.
class TformTableSpace : public TformObjectDialog {
    Q_OBJECT
public:
    explicit TformTableSpace(QWidget *Owner = nullptr);

    QTabWidget *cxpacoIndex;
    QLineEdit *cxteedname, *cxteedOwner, *cxteedLocation;

    // The CREATE TABLESPACE text shown on the source page.
    static QString TablespaceDDL(const QString &name, const QString &owner, const QString &location);

protected:
    void load() override;
};

} // namespace qv
