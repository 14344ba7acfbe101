/*
 * Builds the "Transfer data" dialog and copies the checked tables of the main connection's current
 * schema to a target database typed into the window. An OK click turns the connection fields into
 * parameters and the window's choices into a TransferOrder, then hands runTransfer to m_tool,
 * which runs it as a job on connections of its own. The job sends log lines and progress back
 * through the run's signals, and fills a TransferTally that it shares with the window. runTransfer
 * checks and confirms through prepareTransfer, copies unit by unit, and then makes the held-back
 * keys. transferEnded reads the tally once the run has ended, writes the summary, saves the log if
 * asked, and reports a failure.
 */
#include "formtransferdatabase.h"
#include "tooldialogs.h"
#include "wizardpages.h"

#include "catalog/catalogaccess.h"
#include "common/charsets.h"
#include "common/frmerrormanagerex.h"
#include "common/guard.h"
#include "common/iformppal.h"
#include "common/listhelpers.h"
#include "platform/db/pgconnection.h"
#include "platform/db/pgerror.h"
#include "platform/db/pgquote.h"
#include "platform/store/atomicfile.h"
#include "platform/store/programfolder.h"
#include "platform/ui/prompts.h"
#include "tabletransfer.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <exception>

namespace qv {

namespace {

// Creates a line edit owned by the given group box, with an object name and an optional starting
// text.
QLineEdit *lineEdit(QWidget *parent, const char *name, const QString &text = QString())
{
    auto *edit = new QLineEdit(text, parent);
    edit->setObjectName(QLatin1String(name));
    return edit;
}

} // namespace

// Each click handler runs inside guarded, and the run's progress and log lines go straight to the
// bar and the memo. FormCreate comes last because it reads chktables, which must already exist.
TfrmTransferdatabase::TfrmTransferdatabase(QWidget *owner) : QDialog(owner), PgTransConnect(std::make_unique<PgConnection>())
{
    setObjectName(QStringLiteral("frmTransferdatabase"));
    setWindowTitle(QStringLiteral("Transfer data"));

    auto *objects = new QGroupBox(QStringLiteral("Objects"), this);
    pacobjects = new QTabWidget(objects);
    pacobjects->setObjectName(QStringLiteral("pacobjects"));
    chktables = new QListWidget;
    chktables->setObjectName(QStringLiteral("chktables"));
    pacobjects->addTab(chktables, QStringLiteral("&Tables"));
    // Starts ticked to match FormShow, which checks every table it lists.
    chkAll = newCheckBox(objects, "chkAll", QStringLiteral("Check all"), true);
    auto *objectsLayout = new QVBoxLayout(objects);
    objectsLayout->addWidget(pacobjects);
    objectsLayout->addWidget(chkAll);

    auto *connection = new QGroupBox(QStringLiteral("Connection"), this);
    edLogin = lineEdit(connection, "edLogin");
    edPassword = lineEdit(connection, "edPassword");
    edPassword->setEchoMode(QLineEdit::Password);
    edServer = lineEdit(connection, "edServer");
    edDatabase = lineEdit(connection, "edDatabase");
    cxteSchema = lineEdit(connection, "cxteSchema");
    // The usual PostgreSQL port is the default; targetParams rejects any text that does not parse
    // as an integer.
    edPort = lineEdit(connection, "edPort", QStringLiteral("5432"));
    auto *connectionLayout = new QFormLayout(connection);
    connectionLayout->addRow(QStringLiteral("Login"), edLogin);
    connectionLayout->addRow(QStringLiteral("Password"), edPassword);
    connectionLayout->addRow(QStringLiteral("Server"), edServer);
    connectionLayout->addRow(QStringLiteral("Database"), edDatabase);
    connectionLayout->addRow(QStringLiteral("Schema"), cxteSchema);
    connectionLayout->addRow(QStringLiteral("Port"), edPort);

    auto *options = new QGroupBox(QStringLiteral("Options"), this);
    chkTransTables = newCheckBox(options, "chkTransTables", QStringLiteral("Transfer tables"), true);
    chkTransData = newCheckBox(options, "chkTransData", QStringLiteral("Transfer data"), true);
    chkTransView = newCheckBox(options, "chkTransView", QStringLiteral("Transfer Views"), true);
    chklog = newCheckBox(options, "chklog", QStringLiteral("Create log"), true);
    auto *optionsLayout = new QVBoxLayout(options);
    for (QCheckBox *box : {chkTransTables, chkTransData, chkTransView, chklog})
        optionsLayout->addWidget(box);

    prgrbar = newProgressBar(this, QStringLiteral("prgrbar"));

    auto *info = new QGroupBox(QStringLiteral("Info"), this);
    memoInfo = new QPlainTextEdit(info);
    memoInfo->setObjectName(QStringLiteral("memoInfo"));
    memoInfo->setReadOnly(true);
    memoInfo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto *infoLayout = new QVBoxLayout(info);
    infoLayout->addWidget(memoInfo);

    auto *buttons = newOkCloseRow(this, QStringLiteral("btnOk"), QStringLiteral("&Ok"), btnOk, btnClose);

    auto *right = new QVBoxLayout;
    right->addWidget(connection);
    right->addWidget(options);
    auto *top = new QHBoxLayout;
    top->addWidget(objects, 1);
    top->addLayout(right, 1);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(prgrbar);
    layout->addWidget(info, 1);
    layout->addLayout(buttons);

    connect(chkAll, &QCheckBox::clicked, this, [this] { guarded([&] { chkAllClick(); }); });
    connect(chkTransTables, &QCheckBox::clicked, this, [this] { guarded([&] { chkTransTablesClick(); }); });
    connect(chkTransView, &QCheckBox::clicked, this, [this] { guarded([&] { chkTransViewClick(); }); });
    connect(btnOk, &QPushButton::clicked, this, [this] { guarded([&] { btnOkClick(); }); });
    // runTransfer reports each dump's percent as done out of a total of 100, so done becomes the
    // bar's value as it is.
    connect(m_tool.run(), &PgToolRun::progress, this, [this](int, qint64 done, qint64) { prgrbar->setValue(int(done)); });
    connect(m_tool.run(), &PgToolRun::logLine, this, &TfrmTransferdatabase::addLine);
    connect(btnClose, &QPushButton::clicked, this, [this] { guarded([&] { btnCloseClick(); }); });
    guarded([&] { FormCreate(); });
}

// Applies only when formppal exists; the charset looked up from its name is stored as a property
// of the table list.
void TfrmTransferdatabase::FormCreate()
{
    // Qt fonts are Unicode: the charset is kept with the list for what reads it
    if (formppal)
        chktables->setProperty("fontCharset", GetCharsetByName(formppal->edCharset));
}

// The table list and the defaults are loaded on the first show only, so hiding and showing the
// window again keeps the user's ticks and entries.
void TfrmTransferdatabase::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!m_shown) {
        guarded([&] { FormShow(); });
        edLogin->setFocus();
    }
}

// m_shown is set first, so later show events skip this method. The list holds every table of the
// main connection's current schema, each one checkable and checked.
void TfrmTransferdatabase::FormShow()
{
    m_shown = true;
    PgConnection &source = connectedMainConnection();
    chktables->clear();
    for (const QString &table : GetTables(source.currentSchema())) {
        auto *item = new QListWidgetItem(table, chktables);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Checked);
    }
    // The login of the main connection as a starting point (never its password, which is not
    // kept); a tunnelled connection's address is only good through its tunnel.
    if (edLogin->text().isEmpty())
        edLogin->setText(source.userName());
    if (edServer->text().isEmpty() && !formppal->DSSH) {
        edServer->setText(source.host());
        edPort->setText(QString::number(source.port()));
    }
}

// Gives every table item the check state of "Check all".
void TfrmTransferdatabase::chkAllClick() { CheckAllItems(chktables, chkAll->isChecked()); }

// Before the first transfer PgDump does not exist; transfer then reads this box itself when it
// creates PgDump.
void TfrmTransferdatabase::chkTransTablesClick()
{
    if (PgDump)
        PgDump->ObjectTypes.setFlag(doTables, chkTransTables->isChecked());
}

// Like chkTransTablesClick: the flag is changed only once PgDump exists.
void TfrmTransferdatabase::chkTransViewClick()
{
    if (PgDump)
        PgDump->ObjectTypes.setFlag(doViews, chkTransView->isChecked());
}

void TfrmTransferdatabase::btnCloseClick() { reject(); }

// Writes the object and the percent into the bar's text, e.g. "orders" at 40 shows "orders 40%",
// and moves the bar to 40.
void TfrmTransferdatabase::MyDumpBackupProgress(const QString &objectName, int percent)
{
    prgrbar->setFormat(objectName + QLatin1Char(' ') + QString::number(percent) + QLatin1Char('%'));
    prgrbar->setValue(percent);
}

// The program folder with a trailing separator, followed by "log.txt".
QString TfrmTransferdatabase::logFilePath() { return IncludeBackslash(programFolder()) + QStringLiteral("log.txt"); }

void TfrmTransferdatabase::addLine(const QString &line) { memoInfo->appendPlainText(line); }

// Nothing starts when the port field is not a number; the error dialog has already been shown.
void TfrmTransferdatabase::btnOkClick()
{
    PgConnectParams target;
    if (targetParams(target))
        transfer(target);
}

// The target typed into the window; the run reaches it on a connection of its own, so that a
// server slow to answer holds the run (which Cancel stops), not the window.
bool TfrmTransferdatabase::targetParams(PgConnectParams &params)
{
    bool numeric = false;
    // Surrounding spaces are trimmed, so " 5433 " gives 5433; an empty field or "abc" fails the
    // parse.
    const int port = edPort->text().trimmed().toInt(&numeric);
    if (!numeric) {
        ShowErrorDialog(QStringLiteral("'%1' is not a valid port number").arg(edPort->text()));
        return false;
    }
    params.user = edLogin->text();
    params.password = edPassword->text();
    params.host = edServer->text();
    params.dbname = edDatabase->text();
    params.schema = cxteSchema->text();
    params.port = port;
    // The target uses the same client encoding as the main connection, when there is one.
    if (formppal && formppal->PgConn)
        params.clientEncoding = formppal->PgConn->params().clientEncoding;
    return true;
}

// PgDump is created once and kept for later runs, so its flags carry over from one run to the
// next.
void TfrmTransferdatabase::transfer(const PgConnectParams &target)
{
    PgConnection &source = connectedMainConnection();
    if (!PgDump) {
        PgDump = std::make_unique<PgDumper>(source);
        PgDump->ObjectTypes = TDumpObjects(doTables) | doViews;
        PgDump->ObjectTypes.setFlag(doTables, chkTransTables->isChecked());
        PgDump->ObjectTypes.setFlag(doViews, chkTransView->isChecked());
        PgDump->GenerateHeader = false;
        PgDump->Mode = dmAll;
    }
    // Both boxes ticked gives dmAll, only data gives dmData, and only tables gives dmSchema. With
    // neither ticked, the mode set by an earlier run stays, which is dmAll on the first run.
    const bool tables = chkTransTables->isChecked(), data = chkTransData->isChecked();
    if (tables && data)
        PgDump->Mode = dmAll;
    else if (data)
        PgDump->Mode = dmData;
    else if (tables)
        PgDump->Mode = dmSchema;

    // The last outcome is cleared before the run; transferEnded refills these fields from the
    // tally.
    m_errors = false;
    m_copiedTables = 0;
    m_copiedRows = 0;
    m_failedTables.clear();
    // Everything the run needs is copied out of the widgets now, so changes to the window during
    // the run do not reach it.
    TransferOrder order;
    order.database = source.databaseName();
    order.sourceSchema = source.currentSchema();
    order.targetSchema = cxteSchema->text();
    order.tables = tables;
    order.data = data;
    order.objectTypes = PgDump->ObjectTypes;
    order.mode = PgDump->Mode;
    // The run gets its own copy of the source parameters, pointed at the same current schema the
    // tables were listed from.
    order.source = copyOfConnection(source);
    order.userSessionPid = source.backendPid();
    order.source.schema = order.sourceSchema;
    order.target = target;
    // a target that never answers is given up as the wizards' second server is
    order.target.connectTimeout = secondServerTimeout(source);
    // The chosen tables keep the order of the list.
    for (int i = 0; i < chktables->count(); ++i)
        if (chktables->item(i)->checkState() == Qt::Checked)
            order.chosen << chktables->item(i)->text();
    // The lambda holds its own reference to the tally, so the run can keep writing to it after
    // transferEnded resets m_tally.
    m_tally = std::make_shared<TransferTally>();
    m_tool.start([order, tally = m_tally](PgToolJob &job) { runTransfer(job, order, *tally); });
}

// The target is connected first, so tally.connected tells transferEnded whether anything could
// have changed. The source comes second. An empty target schema means the target connection's
// current schema.
void TfrmTransferdatabase::runTransfer(PgToolJob &job, TransferOrder order, TransferTally &tally)
{
    PgConnection &target = job.connect(order.target);
    tally.connected = true;
    job.log(QStringLiteral("Connected to database ....... ") + order.target.dbname);
    PgConnection &source = job.connect(order.source);
    if (order.targetSchema.isEmpty())
        order.targetSchema = target.currentSchema();
    PgDumper dumper(source);
    dumper.ObjectTypes = order.objectTypes;
    dumper.Mode = order.mode;
    dumper.GenerateHeader = false;
    // Each dump step reports its percent as progress out of 100; the object name is not passed on.
    dumper.OnBackupProgress = [&job](const QString &, int percent) { job.progress(0, percent, 100); };
    TableTransfer mover(dumper, source, target, order.sourceSchema, order.targetSchema);
    mover.Definitions = order.tables;
    mover.Rows = order.data;
    mover.UserSessionPid = order.userSessionPid;
    // The mover polls this to learn about a cancel.
    mover.Cancelled = [&job] { return job.cancelled(); };
    QList<QStringList> units;
    // A failure before any copy is passed on as the run's error while both connections are still
    // up. A lost connection instead ends the run with every chosen table named as not transferred.
    try {
        // A "no" from the user ends the run here, before any unit is copied or any key is made.
        if (!prepareTransfer(job, order, mover))
            return;
        // Units group the chosen tables; prepare gets them flattened in unit order.
        units = mover.inTransferUnits(order.chosen);
        QStringList ordered;
        for (const QStringList &unit : units)
            ordered += unit;
        mover.prepare(ordered);   // the source's catalog read once for every table
    } catch (const std::exception &e) {
        job.checkCancelled();
        if (target.isConnected() && source.isConnected())
            throw;
        job.log(QStringLiteral(" Errors  \n") + QString::fromUtf8(e.what()));
        stopAtLostConnection(job, target.isConnected() ? QStringLiteral("source") : QStringLiteral("target"), {order.chosen},
                             tally);
    }
    // The index is kept so that units.mid(u) names the current unit and every one after it.
    for (qsizetype u = 0; u < units.size(); ++u) {
        const QStringList &unit = units[u];
        job.checkCancelled();
        for (const QString &table : unit)
            job.log(QStringLiteral("Export table ....... ") + table);
        // A unit (a table, a partition tree) is copied whole or not at all (the mover rolls the
        // target back).
        QString error;
        bool dropsRefused = false;   // every unit would fail alike: the drops go with each until one arrives
        tally.inTable = true;
        try {
            // Rows add up per unit; its tables are counted only after the whole unit has
            // succeeded.
            tally.rows += mover.transfer(unit);
            tally.tables += int(unit.size());
            tally.inTable = false;
        } catch (const std::exception &e) {
            job.checkCancelled();   // a cancel ends the run: the table was rolled back
            // Cleared on failure as well, so a later cancel is not reported as one during a table
            // copy.
            tally.inTable = false;
            error = QString::fromUtf8(e.what());
            const auto *pgError = dynamic_cast<const PgError *>(&e);
            // SQLSTATE 2BP01 while replacements are still pending is taken as the target refusing
            // the drops.
            dropsRefused = pgError && pgError->sqlState == QLatin1String("2BP01") && mover.replacesPending();
        }
        // The "Transfer" line is logged for every table of the unit, whether it succeeded or
        // failed.
        for (const QString &table : unit)
            job.log(QStringLiteral("Transfer  ....... ") + table);
        // A unit that failed while both connections are up and without a refused drop is only
        // recorded, and the loop goes on to the next unit.
        if (!error.isEmpty()) {
            job.log(QStringLiteral(" Errors  \n") + error);
            // The failed unit is recorded before any stop, so the stop's list of tables never
            // names it a second time.
            tally.failed += unit;
            if (!target.isConnected() || !source.isConnected())
                stopAtLostConnection(job, target.isConnected() ? QStringLiteral("source") : QStringLiteral("target"), units.mid(u),
                                     tally);
            if (dropsRefused)
                stopWithTablesLeft(job, QStringLiteral("The tables of the target cannot be replaced"), units.mid(u), tally);
        }
    }
    // Keys are made only after every unit has been tried, so each referenced table already holds
    // its rows.
    makeHeldBack(job, mover, target, tally);
    job.log(QStringLiteral("Finish transfer database ....... ") + order.database + QLatin1Char('.') + order.sourceSchema);
}

// The tables left cannot move without the connection: one line names them, and the run ends
// as failed.
void TfrmTransferdatabase::stopAtLostConnection(PgToolJob &job, const QString &side, const QList<QStringList> &left,
                                                TransferTally &tally)
{
    // side names whichever connection is gone; the table list and the throw come from
    // stopWithTablesLeft.
    stopWithTablesLeft(job, QStringLiteral("The connection to the ") + side + QStringLiteral(" was lost"), left, tally);
}

// The tables left would fail alike: one line names them, and the run ends as failed.
void TfrmTransferdatabase::stopWithTablesLeft(PgToolJob &job, const QString &reason, const QList<QStringList> &left,
                                              TransferTally &tally)
{
    // Tables already recorded as failed are not added again. For example, failed {a} with left
    // [[a],[b,c]] gives failed {a,b,c}, and the logged line names a, b, c.
    QStringList tables;
    for (const QStringList &unit : left)
        tables += unit;
    for (const QString &table : tables)
        if (!tally.failed.contains(table))
            tally.failed << table;
    const QString line = reason + QStringLiteral(": the transfer stopped. Not transferred: ") + tables.join(QStringLiteral(", ")) +
                         QLatin1Char('.');
    job.log(line);
    // The throw ends the run as failed, with this line as the failure text shown by transferEnded.
    throw std::runtime_error(line.toStdString());
}

// Once every table has its rows: their keys and what else needs another table. What cannot be
// made is named with the server's reason; its table stays transferred without it.
void TfrmTransferdatabase::makeHeldBack(PgToolJob &job, TableTransfer &mover, const PgConnection &target, TransferTally &tally)
{
    // inKeys is set before the call and cleared only on success, so a cancel or error during it
    // leaves the flag for transferEnded's message.
    job.checkCancelled();
    tally.inKeys = true;
    QVector<TableTransfer::NotMade> notMade;
    try {
        notMade = mover.makeHeldBack();
    } catch (const std::exception &e) {
        job.checkCancelled();
        // While the target is up, the error is passed on as it is. Once it is lost, every
        // held-back table is recorded as transferred without its keys, and the run stops.
        if (target.isConnected())
            throw;
        job.log(QStringLiteral(" Errors  \n") + QString::fromUtf8(e.what()));
        const QStringList tables = mover.tablesHeldBack();
        for (const QString &table : tables)
            if (!tally.withoutSome.contains(table))
                tally.withoutSome << table;
        const QString line = QStringLiteral("The connection to the target was lost: the transfer stopped. Transferred without their "
                                            "foreign keys: ") +
                             tables.join(QStringLiteral(", ")) + QLatin1Char('.');
        job.log(line);
        throw std::runtime_error(line.toStdString());
    }
    tally.inKeys = false;
    // Each object that could not be made is logged with the server's reason; its table is listed
    // once however many objects it lacks.
    for (const TableTransfer::NotMade &n : notMade) {
        job.log(QStringLiteral("Not made ....... ") + n.what + QStringLiteral(": ") + n.reason + QStringLiteral("\n") + n.table +
                QStringLiteral(" was transferred without it."));
        if (!tally.withoutSome.contains(n.table))
            tally.withoutSome << n.table;
    }
}

// The checks before any table is touched: not onto itself, partitions with their parents, and
// nothing of the target dropped without the user's word. False when the user said no.
bool TfrmTransferdatabase::prepareTransfer(PgToolJob &job, TransferOrder &order, TableTransfer &mover)
{
    // The self-transfer check comes before anything else. withPartitions then widens the chosen
    // list and fills behind, and the tables to replace come from that widened list. Tables are
    // replaced only when definitions are transferred.
    mover.refuseTransferOntoItself();
    QStringList behind;
    order.chosen = mover.withPartitions(order.chosen, behind);
    const QStringList replaced = order.tables ? mover.existingInTarget(order.chosen) : QStringList();
    QStringList keyNames;   // of other tables of the target into those it replaces
    if (!replaced.isEmpty()) {
        // The foreign keys of other target tables that reference the replaced ones; they are shown
        // in the prompt and dropped together with the tables.
        const QVector<TableTransfer::KeyInto> keys = mover.keysInto(replaced);
        for (const TableTransfer::KeyInto &key : keys)
            keyNames << quoteIdent(key.name) + QStringLiteral(" of ") + key.table;
        // The answer comes back through a shared bool that starts false, so any answer but Yes
        // stops the run before anything in the target is changed.
        auto replace = std::make_shared<bool>(false);
        job.waitOnWindow([replace, schema = order.targetSchema, replaced, keyNames] {
            *replace = confirmReplace(schema, replaced, keyNames);
        });
        if (!*replace) {
            job.log(QStringLiteral("Transfer cancelled: no table of the target was changed"));
            return false;
        }
        mover.replaceTogether(replaced, keys);
    }
    // These lines are logged only after the user has agreed, so a refused run logs just its cancel
    // line.
    job.log(QStringLiteral("Init export current database ....... ") + order.database + QLatin1Char('.') + order.sourceSchema);
    if (!replaced.isEmpty())
        job.log(QStringLiteral("Tables replaced in the target ....... ") + replaced.join(QStringLiteral(", ")));
    if (!keyNames.isEmpty())
        job.log(QStringLiteral("Foreign keys of other tables into them dropped ....... ") + keyNames.join(QStringLiteral(", ")));
    if (!behind.isEmpty())
        job.log(QStringLiteral("Rows left behind in partitions of other schemas ....... ") + behind.join(QStringLiteral(", ")));
    return true;
}

// During a run the OK button and the table list are disabled, and Close turns into Cancel, which
// reject sends to the run.
void TfrmTransferdatabase::setRunning(bool running)
{
    for (QWidget *w : {static_cast<QWidget *>(btnOk), static_cast<QWidget *>(pacobjects)})
        w->setEnabled(!running);
    btnClose->setText(running ? QStringLiteral("&Cancel") : QStringLiteral("&Close"));
}

void TfrmTransferdatabase::transferEnded(PgToolRun::Outcome outcome, const QString &failure)
{
    setRunning(false);
    // A failure before the target was reached shows only the error: no summary line and no log
    // file.
    if (outcome == PgToolRun::Outcome::Failed && m_tally && !m_tally->connected) {
        m_tally.reset();
        ShowErrorDialog(failure);   // the target was not reached: nothing was started
        return;
    }
    // The cancel message is chosen by the tally's flags in this order: target not reached, a table
    // being copied, keys being made, otherwise between tables.
    QString cancelled = QStringLiteral(" The transfer was cancelled between tables: the tables counted were transferred whole.");
    QStringList withoutSome;
    if (m_tally) {
        if (!m_tally->connected)
            cancelled = QStringLiteral(" The transfer was cancelled before the target was reached: nothing was changed.");
        else if (m_tally->inTable)
            cancelled = QStringLiteral(" The transfer was cancelled: the table being copied was rolled back.");
        else if (m_tally->inKeys)
            cancelled = QStringLiteral(" The transfer was cancelled while the foreign keys were made: the tables counted were "
                                       "transferred, without their foreign keys.");
        // Without a tally these keep the zeros and empty list that transfer set before the run.
        m_copiedTables = m_tally->tables;
        m_copiedRows = m_tally->rows;
        m_failedTables = m_tally->failed;
        withoutSome = m_tally->withoutSome;
        m_errors = !m_failedTables.isEmpty() || !withoutSome.isEmpty();
        m_tally.reset();
    }
    // A finished or failed run fills the bar; a cancelled one leaves it where it stopped.
    if (outcome != PgToolRun::Outcome::Cancelled)
        prgrbar->setValue(prgrbar->maximum());
    // The database is read from the field at the end of the run, not from the order.
    addLine(QStringLiteral("Disconect to database ....... ") + edDatabase->text());
    if (outcome == PgToolRun::Outcome::Cancelled)
        addLine(QStringLiteral("process cancelled"));
    else
        addLine(m_errors || outcome == PgToolRun::Outcome::Failed ? QStringLiteral("process finished with errors")
                                                                  : QStringLiteral("process finished without errors"));
    QString summary = QStringLiteral("Transferred ") + countText(m_copiedTables) + QStringLiteral(" table(s) and ") +
                      countText(m_copiedRows) + QStringLiteral(" row(s) to ") + edDatabase->text() + QLatin1Char('.');
    if (!m_failedTables.isEmpty())
        summary += QStringLiteral(" Not transferred: ") + m_failedTables.join(QStringLiteral(", ")) + QLatin1Char('.');
    if (!withoutSome.isEmpty())
        summary += QStringLiteral(" Transferred without what could not be made: ") + withoutSome.join(QStringLiteral(", ")) +
                   QLatin1Char('.');
    if (outcome == PgToolRun::Outcome::Failed)
        summary += QStringLiteral(" The transfer stopped early; the error is shown in its own window.");
    if (outcome == PgToolRun::Outcome::Cancelled)
        summary += cancelled;
    addLine(summary);
    // The summary is already in the memo, so the saved log ends with it; the file is written
    // atomically, replacing the previous log.
    if (chklog->isChecked())
        guarded([&] { writeFileAtomically(logFilePath(), (memoInfo->toPlainText() + QLatin1Char('\n')).toUtf8(), false); });
    if (outcome == PgToolRun::Outcome::Failed)
        ShowErrorDialog(failure);   // shown after the log's failure, if any, so the transfer's is on top
    else if (outcome == PgToolRun::Outcome::Cancelled)
        showMessage(summary);
}

// Escape and the Close/Cancel button both come here.
void TfrmTransferdatabase::reject()
{
    if (m_tool.cancel())
        return;   // "Cancel" while the transfer runs stops it; the window stays
    QDialog::reject();
}

// A warning box whose default button is No; only a Yes click returns true. The prompt lists the
// schema, the tables to drop and any foreign keys that go with them.
bool TfrmTransferdatabase::confirmReplace(const QString &targetSchema, const QStringList &tables, const QStringList &keys)
{
    QString text = QStringLiteral("These tables of schema ") + quoteIdent(targetSchema) +
                   QStringLiteral(" in the target will be dropped and replaced, with their rows:\n\n") + tables.join(QStringLiteral("\n"));
    if (!keys.isEmpty())
        text += QStringLiteral("\n\nThese foreign keys of other tables of the target reference them and will be dropped:\n\n") +
                keys.join(QStringLiteral("\n"));
    text += QStringLiteral("\n\nReplace them?");
    return prompts().messageBox(QMessageBox::Warning, QStringLiteral("Transfer data"), text,
                                QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
}

} // namespace qv
