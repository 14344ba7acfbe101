/*
 * Adds three reindex scopes to the maintenance dialog: ticked tables, system indices or the whole
 * database. The Table scope goes through runOnTickedTables. The other two build a single statement
 * naming the main connection's database and hand it to runStatements with a completion message.
 */
#include "formreindex.h"

#include "common/iformppal.h"
#include "platform/db/pgconnection.h"
#include "platform/db/pgquote.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QListWidget>
#include <QProgressBar>
#include <QRadioButton>
#include <QVBoxLayout>

namespace qv {

TfrmReindex::TfrmReindex(QWidget *parent) : TMaintenanceDialog(QStringLiteral("Reindex"), parent)
{
    setObjectName(QStringLiteral("frmReindex"));
    auto radio = [this](const char *name, const char *text) {
        auto *button = new QRadioButton(QString::fromLatin1(text), grboOptions);
        button->setObjectName(QString::fromLatin1(name));
        optionsLayout()->addWidget(button);
        connect(button, &QRadioButton::toggled, this, [this](bool on) {
            if (on)
                optionChanged();
        });
        return button;
    };
    radiTables = radio("radiTables", "Table");
    radiSystem = radio("radiSystem", "System indices");
    radiAll = radio("radiAll", "All indices");
    // This call comes after the connections, so optionChanged runs once here and starts Check all
    // ticked and the table list enabled.
    radiTables->setChecked(true);
}

void TfrmReindex::optionChanged()
{
    const bool tables = radiTables->isChecked();
    chkAll->setChecked(tables);   // a change acts like a click on the box
    // Only the Table scope uses the list; choosing another scope unticks Check all and disables
    // the list.
    chktables->setEnabled(tables);
}

void TfrmReindex::btnOkClick()
{
    if (radiTables->isChecked()) {
        runOnTickedTables(QStringLiteral("REINDEX TABLE "));
        return;
    }
    const QString word = radiSystem->isChecked() ? QStringLiteral("REINDEX SYSTEM ") : QStringLiteral("REINDEX DATABASE ");
    // The name is empty when there is no main connection.
    const QString database = formppal && formppal->PgConn ? formppal->PgConn->databaseName() : QString();
    // simplified() drops the keyword's trailing space in the message, giving for example "Done:
    // REINDEX SYSTEM on the database sales."
    runStatements({word + QLatin1Char(' ') + quoteIdent(database, true)}, {database},
                  QStringLiteral("Done: ") + word.simplified() + QStringLiteral(" on the database ") + database +
                      QLatin1Char('.'));
}

} // namespace qv
