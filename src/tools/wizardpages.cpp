/*
 * Builds the page-by-page wizard the tool dialogs share, and the helpers their pages use to open a
 * second PostgreSQL session and apply a script. TWizard keeps its pages in a list that runs
 * parallel to a stacked widget. Every page change goes through showPage, which updates the header,
 * the buttons, the route map and activePageChanged together. Next, Back and Finish first pass
 * their handler through runHandler, which turns an exception into staying on the page.
 * TSecondServerControls yields the login, and TSecondServerOpener opens it through PgConnectRun;
 * once the finished signal reaches ended, it fills the server and schema boxes.
 */
#include "wizardpages.h"
#include "tooldialogs.h"

#include "catalog/catalogaccess.h"
#include "common/frmerrormanagerex.h"
#include "common/guard.h"
#include "platform/db/pgconnection.h"
#include "platform/db/pgquery.h"
#include "platform/db/pgscript.h"
#include "platform/ui/prompts.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <libpq-fe.h>

#include <QHBoxLayout>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <utility>

namespace qv {

TWizardPage::TWizardPage(const QString &title, const QString &subtitle, int buttons, QWidget *parent)
    : QWidget(parent), m_title(title), m_subtitle(subtitle), m_buttons(buttons)
{
}

// Every layout, label and button made here is parented to the wizard, so each is deleted with it.
TWizard::TWizard(QDialog *dialog) : QWidget(dialog), m_dialog(dialog)
{
    // the route map and the page side by side, the button row under both
    auto *whole = new QVBoxLayout(this);
    auto *outer = new QHBoxLayout;
    whole->addLayout(outer, 1);
    m_routeMap = new QLabel(this);
    m_routeMap->setObjectName(QStringLiteral("RouteMap"));
    m_routeMap->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    m_routeMap->setTextFormat(Qt::RichText);
    m_routeMap->setMinimumWidth(160);
    outer->addWidget(m_routeMap);

    auto *right = new QVBoxLayout;
    outer->addLayout(right, 1);
    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("HeaderTitle"));
    QFont bold = m_title->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.2);
    m_title->setFont(bold);
    m_subtitle = new QLabel(this);
    m_subtitle->setObjectName(QStringLiteral("HeaderSubtitle"));
    right->addWidget(m_title);
    right->addWidget(m_subtitle);
    m_stack = new QStackedWidget(this);
    right->addWidget(m_stack, 1);

    auto *buttons = new QHBoxLayout;
    whole->addLayout(buttons);
    auto make = [this, buttons](QPushButton *&b, const char *name, const QString &caption) {
        b = new QPushButton(caption, this);
        b->setObjectName(QLatin1String(name));
        // With autoDefault off, a button that gets focus in the dialog does not become the
        // default, so Enter does not press it.
        b->setAutoDefault(false);
        buttons->addWidget(b);
    };
    make(btnStart, "btnStart", QStringLiteral("To &Start Page"));
    make(btnLast, "btnLast", QStringLiteral("To &Last Page"));
    buttons->addStretch(1);
    make(btnBack, "btnBack", QStringLiteral("< &Back"));
    make(btnNext, "btnNext", QStringLiteral("&Next >"));
    make(btnFinish, "btnFinish", QStringLiteral("&Finish"));
    make(btnCancel, "btnCancel", QStringLiteral("Cancel"));
    make(btnHelp, "btnHelp", QStringLiteral("&Help"));
    connect(btnNext, &QPushButton::clicked, this, &TWizard::next);
    connect(btnBack, &QPushButton::clicked, this, &TWizard::back);
    connect(btnFinish, &QPushButton::clicked, this, &TWizard::finish);
    // Cancel goes straight to the dialog's reject and runs no handler, unlike Back, Next and
    // Finish; Help is given no slot here.
    connect(btnCancel, &QPushButton::clicked, dialog, &QDialog::reject);
    // The route buttons skip the handlers entirely; with no pages, Last asks for index -1, which
    // showPage ignores.
    connect(btnStart, &QPushButton::clicked, this, [this] { showPage(0); });
    connect(btnLast, &QPushButton::clicked, this, [this] { showPage(int(m_pages.size()) - 1); });
}

TWizardPage *TWizard::addPage(TWizardPage *page)
{
    // The page list and the stack receive pages in the same order, so an index names the same page
    // in both. showPage is then re-run for the active index so the Next, Last and Finish states
    // and the route map count the new page; adding a page after the active one turns a last page
    // into a middle one.
    m_pages.append(page);
    m_stack->addWidget(page);
    showPage(activePageIndex());
    return page;
}

int TWizard::activePageIndex() const { return m_stack->currentIndex(); }

// An out-of-range index is ignored rather than clamped.
void TWizard::setActivePage(int index)
{
    if (index >= 0 && index < m_pages.size())
        showPage(index);
}

void TWizard::showPage(int index)
{
    if (index < 0 || index >= m_pages.size())
        return;
    m_stack->setCurrentIndex(index);
    TWizardPage *p = m_pages.at(index);
    m_title->setText(p->title());
    m_subtitle->setText(p->subtitle());
    // Visibility comes from the page's mask and enabling from its position. For example, on the
    // middle of three pages with wbBack|wbNext|wbCancel, Back, Next and Cancel show and are
    // enabled, while Start, Last, Finish and Help are hidden.
    const int b = p->buttons();
    const bool last = index == m_pages.size() - 1;
    btnStart->setVisible(b & wbStart);
    btnLast->setVisible(b & wbLast);
    btnBack->setVisible(b & wbBack);
    btnNext->setVisible(b & wbNext);
    btnFinish->setVisible(b & wbFinish);
    btnCancel->setVisible(b & wbCancel);
    btnHelp->setVisible(b & wbHelp);
    btnStart->setEnabled(index > 0);
    btnBack->setEnabled(index > 0);
    btnNext->setEnabled(!last);
    btnLast->setEnabled(!last);
    // Finish is enabled only on the last page, even when an earlier page's mask shows it.
    btnFinish->setEnabled(last);
    // Titles are HTML-escaped because the route map renders rich text; only the active title is
    // bold.
    QString map;
    for (int i = 0; i < m_pages.size(); ++i) {
        const QString t = m_pages.at(i)->title().toHtmlEscaped();
        map += i == index ? QStringLiteral("<p><b>") + t + QStringLiteral("</b></p>") : QStringLiteral("<p>") + t + QStringLiteral("</p>");
    }
    m_routeMap->setText(map);
    // as wide as the longest step in bold, whatever the page beside it asks for
    QFont bold = m_routeMap->font();
    bold.setBold(true);
    int widest = 0;
    for (TWizardPage *page : std::as_const(m_pages))
        widest = qMax(widest, QFontMetrics(bold).horizontalAdvance(page->title()));
    // The width comes from every title measured in bold, so it does not change as the bold step
    // moves. For example, a widest title of 200 pixels with no margin gives 212, and the width is
    // never under 160.
    m_routeMap->setFixedWidth(qMax(160, widest + 2 * m_routeMap->margin() + 12));
    // Emitted on every call, including when addPage shows the same page again.
    emit activePageChanged(index);
}

bool TWizard::runHandler(const std::function<void()> &handler)
{
    if (!handler)
        return true;
    // An empty handler counts as success, so Next and Back move without one. Any exception returns
    // false and keeps the page. WizardAbort must be caught before std::exception, since it derives
    // from it through std::runtime_error and would otherwise show its own message in the error
    // dialog.
    try {
        handler();
        return true;
    } catch (const WizardAbort &) {
    } catch (const std::exception &e) {
        ShowErrorDialog(QString::fromUtf8(e.what()));
    } catch (...) {
        ShowErrorDialog(QStringLiteral("Unknown error"));
    }
    return false;
}

void TWizard::next()
{
    // On the last page Next returns before OnNext runs.
    if (activePageIndex() >= m_pages.size() - 1)
        return;
    if (runHandler(OnNext))
        showPage(activePageIndex() + 1);
}

void TWizard::back()
{
    // On the first page Back returns before OnBack runs.
    if (activePageIndex() <= 0)
        return;
    if (runHandler(OnBack))
        showPage(activePageIndex() - 1);
}

// Finish neither moves to another page nor closes the dialog; anything after it is up to OnFinish,
// and a failure is only shown.
void TWizard::finish() { runHandler(OnFinish); }

TFileEdit::TFileEdit(const QString &objectName, const QString &filter, bool forSaving, QWidget *parent)
    : QWidget(parent), m_filter(filter), m_forSaving(forSaving)
{
    setObjectName(objectName);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    edit = new QLineEdit(this);
    edit->setObjectName(objectName + QStringLiteral("Edit"));
    button = new QPushButton(QStringLiteral("..."), this);
    button->setObjectName(objectName + QStringLiteral("Button"));
    // The browse button is sized to four dots plus 12 pixels, whatever its style would give.
    button->setFixedWidth(button->fontMetrics().horizontalAdvance(QStringLiteral("....")) + 12);
    row->addWidget(edit, 1);
    row->addWidget(button);
    connect(button, &QPushButton::clicked, this, [this] {
        const QString name = m_forSaving ? prompts().saveFileName(QString(), edit->text(), qtFileFilter(m_filter))
                                         : prompts().openFileName(QString(), edit->text(), qtFileFilter(m_filter));
        // The current text is offered as the starting name, and an empty answer, as from a
        // cancelled prompt, leaves the text as it was.
        if (!name.isEmpty())
            edit->setText(name);
    });
}

void TSecondServerControls::create(QWidget *page, const QString &databaseName)
{
    auto *layout = new QVBoxLayout(page);
    grboInfo = new QGroupBox(QStringLiteral("Server 2"), page);
    grboInfo->setObjectName(QStringLiteral("grboInfo"));
    // The fields are children of the group box, which sits under the checkbox in the page's new
    // layout.
    auto *form = new QFormLayout(grboInfo);
    auto edit = [&](QLineEdit *&e, const QString &name, const QString &caption) {
        e = new QLineEdit(grboInfo);
        e->setObjectName(name);
        form->addRow(caption, e);
    };
    edit(edUsername, QStringLiteral("edUsername"), QStringLiteral("Username"));
    edit(edPassword, QStringLiteral("edPassword"), QStringLiteral("Password"));
    edPassword->setEchoMode(QLineEdit::Password);
    edit(edServer, QStringLiteral("edServer"), QStringLiteral("Server"));
    edit(edPort, QStringLiteral("edPort"), QStringLiteral("Port"));
    edPort->setText(QStringLiteral("5432"));
    // Only the database field takes its object name from the caller; the others have fixed names.
    edit(edDatabase, databaseName, QStringLiteral("Database"));
    chkUseConnection = new QCheckBox(QStringLiteral("Copy existing connection"), page);
    chkUseConnection->setObjectName(QStringLiteral("chkUseConnection"));
    layout->addWidget(chkUseConnection);
    layout->addWidget(grboInfo);
    layout->addStretch(1);
    // chkUseConnectionClick
    QObject::connect(chkUseConnection, &QCheckBox::toggled, page, [this](bool on) {
        for (QLineEdit *e : {edUsername, edPassword, edServer, edPort, edDatabase})
            e->setEnabled(!on);
    });
}

PgConnectParams TSecondServerControls::params(PgConnection &mainConnection) const
{
    // When the box is ticked the typed fields are ignored, and the main connection must be open.
    if (chkUseConnection->isChecked())
        return copyOfConnection(mainConnection);
    PgConnectParams p;
    p.user = edUsername->text();
    p.password = edPassword->text();
    bool ok = false;
    // The port is trimmed before parsing, so " 5433 " gives 5433. An empty or non-numeric entry
    // throws, quoting the text as typed.
    p.port = edPort->text().trimmed().toInt(&ok);
    if (!ok)
        throw std::runtime_error(QStringLiteral("\"%1\" is not a valid port number").arg(edPort->text()).toStdString());
    p.host = edServer->text();
    p.dbname = edDatabase->text();
    return p;
}

PgConnectParams copyOfConnection(PgConnection &connection)
{
    // A closed connection is refused with an exception rather than yielding empty parameters.
    if (!connection.isConnected())
        throw std::runtime_error("The main connection is not open");
    // The parameters are kept as the session reports them; only the password is replaced with the
    // session's own.
    PgConnectParams p = connection.params();
    p.password = connection.password();
    return p;
}

TWizard *addWizard(QDialog *dialog, const QString &objectName)
{
    // The layout is set on the dialog itself, so the dialog must not have one already.
    auto *layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *wizard = new TWizard(dialog);
    wizard->setObjectName(objectName);
    layout->addWidget(wizard);
    return wizard;
}

QString serverListItem(int index, PgConnection &connection, bool copied)
{
    // For user u on host h this gives "Server Connection1:u@h" at index 0. Any other index gives
    // "Copy Connection:u@h" or "Server Connection2:u@h".
    const QString login = connection.userName() + QLatin1Char('@') + connection.host();
    if (index == 0)
        return QStringLiteral("Server Connection1:") + login;
    return (copied ? QStringLiteral("Copy Connection:") : QStringLiteral("Server Connection2:")) + login;
}

PgConnection *connectionOfServerBox(const QComboBox *serverCombo, PgConnection *mainConnection,
                                    PgConnection *secondConnection)
{
    // An empty box (index -1), its first entry, or a second session not yet made all give the main
    // connection.
    if (serverCombo->currentIndex() <= 0 || !secondConnection)
        return mainConnection;
    return secondConnection;
}

void fillSchemaBox(QComboBox *schemaCombo, PgConnection *connection)
{
    schemaCombo->clear();
    schemaCombo->addItems(GetSchemasOf(connection, false));
    // With no schemas, the box is left with no current item (-1).
    schemaCombo->setCurrentIndex(schemaCombo->count() > 0 ? 0 : -1);
}

int secondServerTimeout(const PgConnection &mainConnection)
{
    // A time-out of zero or below counts as unset: 30 stays 30, and 0 becomes 15.
    return mainConnection.params().connectTimeout > 0 ? mainConnection.params().connectTimeout : 15;
}

TSecondServerOpener::TSecondServerOpener(QObject *parent) : QObject(parent), m_run(new PgConnectRun(this))
{
    // This single connection, made once for the opener's life, brings every attempt's end to
    // ended.
    connect(m_run, &PgConnectRun::finished, this,
            [this](PgConnectRun::Outcome outcome, const QString &failure) { guarded([&] { ended(outcome, failure); }); });
}

void TSecondServerOpener::start(std::unique_ptr<PgConnection> &secondConnection, const TSecondServerControls &server2,
                                PgConnection &mainConnection, QComboBox *serverSource, QComboBox *schemaSource,
                                QComboBox *serverTarget, QComboBox *schemaTarget, const QList<QWidget *> &waiting,
                                std::function<void()> opened)
{
    // The login is read first, so a bad port throws before the boxes are cleared or a session
    // object is made.
    PgConnectParams params = server2.params(mainConnection);
    // Only an unset time-out is filled in, so a copied connection keeps its own.
    if (params.connectTimeout <= 0)
        params.connectTimeout = secondServerTimeout(mainConnection);
    serverSource->clear();
    serverTarget->clear();
    // An existing session object is reused, and the caller's unique_ptr owns it. The raw pointer
    // kept below depends on that object living until ended runs.
    if (!secondConnection)
        secondConnection = std::make_unique<PgConnection>();
    PgConnection *second = secondConnection.get();
    const bool copied = server2.chkUseConnection->isChecked();
    // The callback is only stored here and runs from ended after a success. It holds the boxes and
    // the main connection by address, so they must outlive the attempt. The target box picks the
    // second entry, which makes the main server the source and the second server the target.
    m_opened = [second, copied, &mainConnection, serverSource, schemaSource, serverTarget, schemaTarget,
                opened = std::move(opened)] {
        for (QComboBox *c : {serverSource, serverTarget}) {
            c->addItem(serverListItem(0, mainConnection, false));
            c->addItem(serverListItem(1, *second, copied));
        }
        serverSource->setCurrentIndex(0);
        serverTarget->setCurrentIndex(serverTarget->count() >= 2 ? 1 : 0);
        fillSchemaBox(schemaSource, connectionOfServerBox(serverSource, &mainConnection, second));
        fillSchemaBox(schemaTarget, connectionOfServerBox(serverTarget, &mainConnection, second));
        if (opened)
            opened();
    };
    m_run->start(second, params);
    m_waiting.clear();
    // Only widgets enabled at this moment are disabled and remembered. ended re-enables exactly
    // those, so a widget that was already off stays off.
    for (QWidget *w : waiting)
        if (w && w->isEnabled()) {
            w->setEnabled(false);
            m_waiting << w;
        }
    // m_cursorSet records that one override cursor was pushed, so ended or the destructor pops it
    // exactly once.
    QApplication::setOverrideCursor(Qt::BusyCursor);
    m_cursorSet = true;
}

TSecondServerOpener::~TSecondServerOpener()
{
    // An opener destroyed during an attempt still restores the cursor it set.
    if (m_cursorSet)
        QApplication::restoreOverrideCursor();
}

bool TSecondServerOpener::cancel()
{
    // The widgets and cursor are not restored here; that happens only in ended.
    if (!m_run->isRunning())
        return false;
    m_run->cancel();
    return true;
}

void TSecondServerOpener::ended(PgConnectRun::Outcome outcome, const QString &failure)
{
    // A QPointer turns null when its widget is deleted during the attempt, and those entries are
    // skipped.
    for (const QPointer<QWidget> &w : std::as_const(m_waiting))
        if (w)
            w->setEnabled(true);
    m_waiting.clear();
    // std::exchange clears the flag as it reads it, so the destructor will not pop the cursor a
    // second time.
    if (std::exchange(m_cursorSet, false))
        QApplication::restoreOverrideCursor();
    // The callback is taken out before anything runs, so it fires at most once per start, and a
    // start made from inside it stores its own.
    std::function<void()> opened = std::exchange(m_opened, nullptr);
    // A failure shows the text PgConnectRun supplied. Any outcome other than Failed or Succeeded
    // ends quietly, and the callback is dropped unused.
    if (outcome == PgConnectRun::Outcome::Failed)
        ShowErrorDialog(failure);
    else if (outcome == PgConnectRun::Outcome::Succeeded && opened)
        opened();
}

int applyScriptInTransaction(PgConnection &connection, const QString &script)
{
    // The current search_path is read before the script runs, because a statement in the script
    // may change it.
    PgQuery path(&connection);
    path.setParamCheck(false);
    path.setSQL(QStringLiteral("SELECT current_setting('search_path')"));
    path.open();
    const QString searchPath = path.fieldText(0);
    path.close();
    // A transaction the caller already has open is used as is. It is neither committed nor rolled
    // back here, so the script's effects depend on what the caller does next.
    const bool own = !connection.inTransaction();
    if (own)
        connection.startTransaction();
    int executed = 0;
    try {
        PgScript runner(&connection);
        runner.setSQL(script);
        runner.execute();
        if (own)
            connection.commit();
        // The count is read only after a commit that succeeded.
        executed = runner.executedCount();
    } catch (...) {
        // A rollback is tried only while the session is still connected, and the error is rethrown
        // in every case.
        if (own && connection.isConnected())
            connection.rollback();
        throw;
    }
    // With false as the third argument, set_config sets the value for the whole session rather
    // than only the current transaction, so it lasts past the commit above.
    connection.executeCommand(QStringLiteral("SELECT set_config('search_path', $1, false)"), {searchPath});
    return executed;
}

QString finishReport(const QString &resultFile, const QString &logFile, bool copied, int applied)
{
    // Each thing that happened adds one line. For example, a result file a.sql with log a.log,
    // nothing copied and 3 applied gives the saved line, then the applied line showing 3 as
    // countText writes it.
    QStringList said;
    if (!resultFile.isEmpty())
        said << QStringLiteral("The script was saved to ") + resultFile + QStringLiteral(" and the log to ") + logFile +
                    QLatin1Char('.');
    if (copied)
        said << QStringLiteral("The script was copied to the clipboard.");
    // Zero applied statements are still reported; only a negative count leaves this line out.
    if (applied >= 0)
        said << QStringLiteral("Applied ") + countText(applied) +
                    QStringLiteral(" statements to the target.");
    // When nothing happened, one line says so, so the report is never empty.
    if (said.isEmpty())
        said << QStringLiteral("Nothing was saved, copied or applied.");
    return said.join(QLatin1Char('\n'));
}

} // namespace qv
