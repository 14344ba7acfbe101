/*
 * Adds the ANALYZE or VACUUM choice and its option boxes to the shared maintenance dialog, and
 * turns them into a statement head that runOnTickedTables applies to the ticked tables. The radio
 * buttons decide which option boxes can be used, and StatementHead reads the boxes only when OK is
 * clicked.
 */
#include "formoptimizingtables.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QRadioButton>
#include <QVBoxLayout>

namespace qv {

TfrmOptimizingTables::TfrmOptimizingTables(QWidget *parent)
    : TMaintenanceDialog(QStringLiteral("Optimize tables"), parent)
{
    setObjectName(QStringLiteral("frmOptimizingTables"));
    auto *row = new QHBoxLayout;
    auto *radios = new QVBoxLayout;
    radiAnalyze = new QRadioButton(QStringLiteral("Analyze"), grboOptions);
    radiAnalyze->setObjectName(QStringLiteral("radiAnalyze"));
    radiVacuum = new QRadioButton(QStringLiteral("Vacuum"), grboOptions);
    radiVacuum->setObjectName(QStringLiteral("radiVacuum"));
    radios->addWidget(radiAnalyze);
    radios->addWidget(radiVacuum);
    row->addLayout(radios);

    grboTypes = new QGroupBox(QStringLiteral("Types"), grboOptions);
    grboTypes->setObjectName(QStringLiteral("grboTypes"));
    auto *types = new QVBoxLayout(grboTypes);
    auto box = [&](const char *name, const char *text) {
        auto *check = new QCheckBox(QString::fromLatin1(text), grboTypes);
        check->setObjectName(QString::fromLatin1(name));
        types->addWidget(check);
        return check;
    };
    chkverbose = box("chkverbose", "Verbose");
    chkAnalyze = box("chkAnalyze", "Analyze");
    chkFull = box("chkFull", "Full");
    // Full and Analyze start disabled to match the initial Analyze choice: the setChecked call
    // below runs before the radios are connected, so optionChanged does not run for it.
    chkAnalyze->setEnabled(false);
    chkFull->setEnabled(false);
    row->addWidget(grboTypes);
    optionsLayout()->addLayout(row);

    radiAnalyze->setChecked(true);
    for (QRadioButton *radio : {radiAnalyze, radiVacuum})
        connect(radio, &QRadioButton::toggled, this, [this](bool on) {
            if (on)
                optionChanged();
        });
}

void TfrmOptimizingTables::optionChanged()
{
    const bool vacuum = radiVacuum->isChecked();
    chkverbose->setEnabled(true);
    chkAnalyze->setEnabled(vacuum);
    chkFull->setEnabled(vacuum);
    // Unticking them when switching back keeps StatementHead from appending FULL or ANALYZE to an
    // ANALYZE statement.
    if (!vacuum) {
        chkAnalyze->setChecked(false);
        chkFull->setChecked(false);
    }
}

QString TfrmOptimizingTables::StatementHead() const
{
    // Options follow the keyword in a fixed order: FULL, then VERBOSE, then ANALYZE.
    QString head = radiVacuum->isChecked() ? QStringLiteral("VACUUM ") : QStringLiteral("ANALYZE ");
    if (chkFull->isChecked())
        head += QStringLiteral(" FULL");
    if (chkverbose->isChecked())
        head += QStringLiteral(" VERBOSE");
    if (chkAnalyze->isChecked())
        head += QStringLiteral(" ANALYZE");
    return head;
}

void TfrmOptimizingTables::btnOkClick() { runOnTickedTables(StatementHead()); }

} // namespace qv
