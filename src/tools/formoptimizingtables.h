#pragma once
#include "maintenancedialog.h"

class QRadioButton;

namespace qv {

// "Optimize tables": ANALYZE or VACUUM (FULL, VERBOSE, ANALYZE) on chosen tables of a schema.
class TfrmOptimizingTables : public TMaintenanceDialog {
    Q_OBJECT
public:
    explicit TfrmOptimizingTables(QWidget *parent = nullptr);

    QRadioButton *radiAnalyze, *radiVacuum;
    QGroupBox *grboTypes;
    QCheckBox *chkverbose, *chkAnalyze, *chkFull;

    // The statement head for the options chosen now.
    QString StatementHead() const;
    void btnOkClick() override;

private:
    void optionChanged();
};

} // namespace qv
