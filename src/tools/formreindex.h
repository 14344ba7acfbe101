#pragma once
#include "maintenancedialog.h"

class QRadioButton;

namespace qv {

// "Reindex": rebuilds the indexes of chosen tables, of the system catalogs, or of the database.
class TfrmReindex : public TMaintenanceDialog {
    Q_OBJECT
public:
    explicit TfrmReindex(QWidget *parent = nullptr);

    QRadioButton *radiTables, *radiSystem, *radiAll;

    void btnOkClick() override;

private:
    void optionChanged();
};

} // namespace qv
