/*
 * Builds the pieces the tool dialogs share: the main window's connection checked before use,
 * counts grouped in one fixed style, and named check boxes, combo rows, progress bars and an
 * OK/Close button row, each given its parent and object name here so callers only place it.
 */
#include "tooldialogs.h"
#include "platform/ui/buttonrow.h"

#include "common/iformppal.h"
#include "platform/db/pgconnection.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>

namespace qv {

PgConnection &connectedMainConnection()
{
    // Each test runs only after the one before it passed, so a missing main form, a missing
    // connection and a closed one all end in the same PgError without a null dereference.
    if (!formppal || !formppal->PgConn || !formppal->PgConn->isConnected())
        throw PgError(QStringLiteral("Not connected to a database"));
    return *formppal->PgConn;
}

// The locale is fixed rather than the system's, so the grouping does not change with the user's
// settings: 1234567 becomes "1,234,567".
QString countText(qint64 count) { return QLocale(QLocale::English, QLocale::UnitedStates).toString(count); }

QCheckBox *newCheckBox(QWidget *parent, const char *name, const QString &caption, bool checked)
{
    auto *box = new QCheckBox(caption, parent);
    box->setObjectName(QLatin1String(name));
    box->setChecked(checked);
    return box;
}

QCheckBox *addCheckBox(QWidget *parent, QLayout *layout, const char *name, const QString &caption, bool checked)
{
    QCheckBox *box = newCheckBox(parent, name, caption, checked);
    layout->addWidget(box);
    return box;
}

QComboBox *addComboRow(QWidget *parent, QFormLayout *form, const char *name, const QString &caption)
{
    auto *box = new QComboBox(parent);
    box->setObjectName(QLatin1String(name));
    form->addRow(caption, box);
    return box;
}

QProgressBar *newProgressBar(QWidget *parent, const QString &objectName)
{
    auto *bar = new QProgressBar(parent);
    bar->setObjectName(objectName);
    // The bar runs from 0 to 100 and shows no text until a caller sets a format of its own.
    bar->setRange(0, 100);
    bar->setValue(0);
    bar->setFormat(QString());
    bar->setAlignment(Qt::AlignCenter);
    bar->setStyleSheet(QStringLiteral(
        // a grey groove: the white caption stays readable where the bar is not filled (a run
        // that stopped part-way keeps its bar there)
        "QProgressBar { color: white; font-weight: bold; text-align: center; background: #707070;"
        " border: 1px solid #5a5a5a; border-radius: 2px; }"
        "QProgressBar::chunk { background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 silver, stop:1 navy); }"));
    return bar;
}

QHBoxLayout *newOkCloseRow(QWidget *dialog, const QString &okName, const QString &okCaption, QPushButton *&ok,
                           QPushButton *&btnClose)
{
    // The close button's object name and "&Close" caption are fixed here, so every tool window
    // gets the same Close button, with Alt+C as its shortcut.
    return newOkCancelRow(dialog, {okName, okCaption}, ok, {QStringLiteral("btnClose"), QStringLiteral("&Close")},
                          btnClose);
}

} // namespace qv
