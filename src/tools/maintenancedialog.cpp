/*
 * A dialog for running one statement per ticked table of a schema, on the main connection, with a
 * log and a progress bar. On first show the schema list is filled and the current schema picked;
 * picking a schema refills the table list with every table ticked. runOnTickedTables turns the
 * ticked tables into statements and runStatements hands them to a PgAsyncRun as one script;
 * per-statement signals move the progress bar and a completion callback writes the outcome to the
 * log. The options group is built empty, with its layout kept in m_optionsLayout. While a run is
 * going, Close becomes Cancel and reject cancels instead of closing.
 */
#include "maintenancedialog.h"
#include "tooldialogs.h"

#include "catalog/catalogaccess.h"
#include "common/dropconnection.h"
#include "common/guard.h"
#include "common/iformppal.h"
#include "common/listhelpers.h"
#include "platform/db/pgasyncrun.h"
#include "platform/db/pgconnection.h"
#include "platform/db/pgquote.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace qv {

TMaintenanceDialog::TMaintenanceDialog(const QString &caption, QWidget *parent) : QDialog(parent)
{
    setWindowTitle(caption);
    resize(376, 414);
    auto *layout = new QVBoxLayout(this);

    auto *resources = new QGroupBox(QStringLiteral("&Resources"), this);
    resources->setObjectName(QStringLiteral("grboResources"));
    auto *grid = new QGridLayout(resources);
    grid->addWidget(new QLabel(QStringLiteral("Schema"), resources), 0, 0);
    cobodb = new QComboBox(resources);
    cobodb->setObjectName(QStringLiteral("cobodb"));
    grid->addWidget(cobodb, 0, 1);
    chkAll = newCheckBox(resources, "chkAll", QStringLiteral("Check all"), true);
    grid->addWidget(chkAll, 0, 2);
    grid->addWidget(new QLabel(QStringLiteral("Tables"), resources), 1, 0, Qt::AlignTop);
    chktables = new QListWidget(resources);
    chktables->setObjectName(QStringLiteral("chktables"));
    grid->addWidget(chktables, 1, 1, 1, 2);
    layout->addWidget(resources, 1);

    grboOptions = new QGroupBox(QStringLiteral("Options"), this);
    grboOptions->setObjectName(QStringLiteral("grboOptions"));
    m_optionsLayout = new QVBoxLayout(grboOptions);
    layout->addWidget(grboOptions);

    auto *log = new QGroupBox(QStringLiteral("Log"), this);
    log->setObjectName(QStringLiteral("grboLog"));
    auto *logLayout = new QVBoxLayout(log);
    cxmemolog = new QPlainTextEdit(log);
    cxmemolog->setObjectName(QStringLiteral("cxmemolog"));
    cxmemolog->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    logLayout->addWidget(cxmemolog);
    layout->addWidget(log, 1);

    prgrbar = new QProgressBar(this);
    prgrbar->setObjectName(QStringLiteral("prgrbar"));
    prgrbar->setAlignment(Qt::AlignCenter);
    prgrbar->setTextVisible(true);
    prgrbar->setValue(0);
    layout->addWidget(prgrbar);

    layout->addLayout(newOkCloseRow(this, QStringLiteral("btnOk"), QStringLiteral("&Ok"), btnOk, btnClose));

    connect(cobodb, &QComboBox::currentIndexChanged, this, [this] { guarded([&] { cobodbChange(); }); });
    connect(chkAll, &QCheckBox::toggled, this, [this] { guarded([&] { chkAllClick(); }); });
    connect(btnOk, &QPushButton::clicked, this, [this] { guarded([&] { btnOkClick(); }); });
    connect(btnClose, &QPushButton::clicked, this, &TMaintenanceDialog::reject);
    // The run's runningChanged signal drives the OK and Close buttons and the cursor; a failed
    // cancel is reported in an error dialog.
    m_run = new PgAsyncRun(this);
    connect(m_run, &PgAsyncRun::runningChanged, this, &TMaintenanceDialog::runningChanged);
    connect(m_run, &PgAsyncRun::cancelFailed, this, [](const QString &message) { ShowErrorDialog(message); });
    connect(m_run, &PgAsyncRun::cancelSent, this, [this] {
        if (isRunning())   // a server gone quiet stops nothing: the user sees the cancel was asked
            cxmemolog->appendPlainText(QStringLiteral("The cancel request was sent; waiting for the server to stop the statement ..."));
    });
}

void TMaintenanceDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // FormShow runs only on the first show, so showing the dialog again keeps the chosen schema
    // and the ticks.
    if (m_shown)
        return;
    m_shown = true;
    guarded([&] { FormShow(); });
}

void TMaintenanceDialog::FormShow()
{
    WaitCursor wait;
    // Blocking signals stops clear and addItems from calling cobodbChange on every index change;
    // it is called once, explicitly, at the end.
    const QSignalBlocker block(cobodb);
    cobodb->clear();
    cobodb->addItems(GetSchemas(false));
    const QString current = formppal && formppal->PgConn ? formppal->PgConn->currentSchema() : QString();
    cobodb->setCurrentIndex(ComboIndexOf(cobodb, current));
    cobodbChange();
}

void TMaintenanceDialog::cobodbChange()
{
    WaitCursor wait;
    chktables->clear();
    // With no schema selected, the table list stays empty.
    if (cobodb->currentIndex() < 0)
        return;
    // Each table starts ticked, matching chkAll's initial ticked state.
    for (const QString &table : GetTables(cobodb->currentText())) {
        auto *item = new QListWidgetItem(table, chktables);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Checked);
    }
}

void TMaintenanceDialog::chkAllClick() { CheckAllItems(chktables, chkAll->isChecked()); }

void TMaintenanceDialog::runStatements(const QStringList &statements, const QStringList &labels,
                                       const QString &doneLine)
{
    // A second OK while a run is going does nothing.
    if (m_run->isRunning())
        return;
    PgConnection &connection = connectedMainConnection();
    m_connection = &connection;
    // Clearing the server messages keeps only this run's messages for the log when it ends.
    if (formppal)
        formppal->ServerMessages.clear();
    cxmemolog->clear();
    // Qt shows a busy indicator when a progress bar's range is 0 to 0; the floor of 1 avoids that,
    // so an empty list shows 0 of 1.
    prgrbar->setMaximum(qMax(1, int(statements.size())));
    prgrbar->setValue(0);
    // With nothing ticked, the log and bar are reset but nothing runs and no done line is written.
    if (statements.isEmpty())
        return;
    QVector<ScriptStatement> script;
    for (const QString &sql : statements)
        script.append(ScriptStatement{sql, 0, 0});
    auto *run = m_run;
    // After statement index 0 of 3 succeeds, the bar shows 1 of 3 with that table's label. The
    // handle is kept so the callback can disconnect it; otherwise handlers would pile up across
    // runs.
    const QMetaObject::Connection progress = connect(run, &PgAsyncRun::statementSucceeded, this, [this, labels](int index) {
        prgrbar->setFormat(labels.value(index));
        prgrbar->setValue(index + 1);
    });
    const int total = int(statements.size());
    run->startScript(&connection, script, windowTitle(), nullptr,
                     [this, run, total, progress, doneLine](const std::optional<PgError> &failure) {
        disconnect(progress);
        // what the server said before a failure stays readable
        if (formppal && !formppal->ServerMessages.isEmpty())
            cxmemolog->appendPlainText(formppal->ServerMessages.join(QLatin1Char('\n')));
        // SQLSTATE 57014 is PostgreSQL's query_canceled; only together with cancelRequested is it
        // taken as the user's cancel, for example "Cancelled after 2 of 5 statement(s)." Any other
        // failure goes to an error dialog.
        if (failure && failure->sqlState == QLatin1String("57014") && run->cancelRequested())   // the user's cancel
            cxmemolog->appendPlainText(QStringLiteral("Cancelled after %1 of %2 statement(s).")
                                           .arg(QString::number(run->executedCount()), QString::number(total)));
        else if (failure)
            ShowErrorDialog(QString::fromUtf8(failure->what()));
        else   // the server says little or nothing about a run that went well: the last line does
            cxmemolog->appendPlainText(doneLine);
    });
}

void TMaintenanceDialog::runOnTickedTables(const QString &head)
{
    const QString schema = cobodb->currentText();
    QStringList statements, labels;
    for (int i = 0; i < chktables->count(); ++i) {
        QListWidgetItem *item = chktables->item(i);
        if (item->checkState() != Qt::Checked)
            continue;
        // The statement is head, a space, then the quoted schema and table joined by a dot; the
        // label keeps the plain table name for the progress bar.
        statements << head + QLatin1Char(' ') + quoteIdent(schema, true) + QLatin1Char('.') + quoteIdent(item->text(), true);
        labels << item->text();
    }
    // With head "VACUUM ANALYZE", three ticked tables and schema public, the done line reads
    // "Done: VACUUM ANALYZE on 3 table(s) of public."
    runStatements(statements, labels,
                  QStringLiteral("Done: ") + head.simplified() + QStringLiteral(" on ") +
                      QString::number(statements.size()) + QStringLiteral(" table(s) of ") + schema + QLatin1Char('.'));
}

// Cancels a script still running before the dialog, whose widgets the run's callbacks use, is
// destroyed.
TMaintenanceDialog::~TMaintenanceDialog() { m_run->cancel(); }

bool TMaintenanceDialog::isRunning() const { return m_run->isRunning(); }

void TMaintenanceDialog::reject()
{
    // When nothing is running, Esc and Close close the dialog as usual.
    if (!m_run->isRunning()) {
        QDialog::reject();
        return;
    }
    // The first Esc or Cancel during a run only asks the server to cancel.
    if (!m_run->cancelRequested()) {
        m_run->cancel();   // Esc and the button cancel the run; the dialog stays
        return;
    }
    // The server has not acted on the cancel (gone quiet, or the request never reached it). The
    // dialog is modal, so the rest of the program cannot be reached while it waits: the way out
    // is to drop the connection, as Disconnect does (its statement is not waited for).
    if (!askToDropUnansweringConnection())
        return;
    // Closes the connection only if the run is still going and a connection was recorded.
    if (m_run->isRunning() && m_connection)   // the run may have ended while the question was open
        m_connection->close();
    QDialog::reject();
}

void TMaintenanceDialog::runningChanged(bool running)
{
    // OK stays disabled during a run, and Close is relabelled Cancel because reject then cancels
    // rather than closes.
    btnOk->setEnabled(!running);
    btnClose->setText(running ? QStringLiteral("&Cancel") : QStringLiteral("&Close"));
    if (running)
        setCursor(Qt::BusyCursor);
    else
        unsetCursor();
}

} // namespace qv
