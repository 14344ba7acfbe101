#pragma once
#include "platform/db/pgconnectrun.h"
#include "platform/ui/prompts.h"
#include <QDialog>
#include <QLineEdit>
#include <QPointer>
#include <QString>
#include <QVector>
#include <functional>
#include <memory>
#include <stdexcept>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QStackedWidget;

namespace qv {

// Raised by a Next handler to keep the page without a message (the handler has already told
// the user what is wrong).
class WizardAbort : public std::runtime_error {
public:
    WizardAbort() : std::runtime_error("Operation aborted") {}
};

// The buttons a wizard page shows.
enum WizardButton {
    wbStart = 0x01, wbLast = 0x02, wbBack = 0x04, wbNext = 0x08, wbFinish = 0x10, wbCancel = 0x20, wbHelp = 0x40,
    wbAll = 0x7F,
};

// A page of TWizard: a header (title and subtitle) over the page's own controls.
class TWizardPage : public QWidget {
    Q_OBJECT
public:
    TWizardPage(const QString &title, const QString &subtitle, int buttons = wbAll, QWidget *parent = nullptr);
    QString title() const { return m_title; }
    QString subtitle() const { return m_subtitle; }
    int buttons() const { return m_buttons; }

private:
    QString m_title, m_subtitle;
    int m_buttons;
};

// A page-by-page wizard filling its dialog: a route map of the pages (not clickable), the
// active page under its header, and the buttons "To &Start Page", "To &Last Page",
// "< &Back", "&Next >", "&Finish", "Cancel" and "&Help".
//
// Next runs OnNext first; when it returns, the wizard moves to the page after the one that is
// active at that moment (so a handler steers the order by setting the active page). A handler
// that raises keeps the page: WizardAbort silently, any other exception after the error
// dialog has shown its message. Back runs OnBack (if any) and moves to the previous page.
// Finish runs OnFinish under the same rule. Cancel rejects the dialog.
class TWizard : public QWidget {
    Q_OBJECT
public:
    explicit TWizard(QDialog *dialog);

    TWizardPage *addPage(TWizardPage *page);
    int pageCount() const { return m_pages.size(); }
    TWizardPage *page(int index) const { return m_pages.value(index); }

    int activePageIndex() const;
    void setActivePage(int index);

    std::function<void()> OnNext, OnBack, OnFinish;

    QPushButton *btnStart, *btnLast, *btnBack, *btnNext, *btnFinish, *btnCancel, *btnHelp;

public slots:
    void next();
    void back();
    void finish();

signals:
    void activePageChanged(int index);

public:
    // Shows a page without running any handler (the route buttons "To Start Page" and "To Last Page").
    void showPage(int index);

private:
    bool runHandler(const std::function<void()> &handler);

    QDialog *m_dialog;
    QVector<TWizardPage *> m_pages;
    QStackedWidget *m_stack;
    QLabel *m_title, *m_subtitle, *m_routeMap;
};

// A file name box with a "..." button that asks for a file (to open or to save) with a filter.
class TFileEdit : public QWidget {
    Q_OBJECT
public:
    TFileEdit(const QString &objectName, const QString &filter, bool forSaving, QWidget *parent = nullptr);
    QString fileName() const { return edit->text(); }
    void setFileName(const QString &name) { edit->setText(name); }
    QLineEdit *edit;
    QPushButton *button;

private:
    QString m_filter;
    bool m_forSaving;
};

// The wizard filling `dialog` (margins none), named `objectName`.
TWizard *addWizard(QDialog *dialog, const QString &objectName);

class PgConnection;
struct PgConnectParams;

// The "Server 2" login of the comparison and synchronisation wizards: user name, password
// (masked), server, port ("5432") and database, and "Copy existing connection".
struct TSecondServerControls {
    QCheckBox *chkUseConnection;
    QGroupBox *grboInfo;
    QLineEdit *edUsername, *edPassword, *edServer, *edPort, *edDatabase;
    // Makes the controls on `page` (the database box named `databaseName`); ticking the box
    // disables the five fields.
    void create(QWidget *page, const QString &databaseName = QStringLiteral("edDatabase"));
    // The login typed, or the main connection's when "Copy existing connection" is ticked.
    // Throws std::runtime_error for a port that is not a number.
    PgConnectParams params(PgConnection &mainConnection) const;
};

// The main connection's parameters with its password (from the open session, never stored),
// so that a second session reaches the same server the same way.
PgConnectParams copyOfConnection(PgConnection &connection);

// "Server Connection1:" + login + "@" + host for the main connection; for the second one
// "Copy Connection:" or "Server Connection2:" + login + "@" + host.
QString serverListItem(int index, PgConnection &connection, bool copied);

// The session a server box of the comparison and synchronisation wizards picks: the second
// one for its second entry when that session exists, else the main one.
PgConnection *connectionOfServerBox(const QComboBox *serverCombo, PgConnection *mainConnection,
                                    PgConnection *secondConnection);
// Lists the connection's schemas in the box, the first one picked.
void fillSchemaBox(QComboBox *schemaCombo, PgConnection *connection);
// The seconds a second server (the wizards', the transfer's target) is given to answer: the
// main connection's time-out, else 15.
int secondServerTimeout(const PgConnection &mainConnection);
// Opens the second session of the comparison and synchronisation wizards from the "Server 2"
// login without holding the window: the server is reached on a thread of its own (PgConnectRun,
// bounded by the main connection's time-out), the wizard's buttons wait meanwhile under a busy
// cursor, and the wizard's Cancel stops the attempt. When the session is open, both sessions are
// listed in the source and target server boxes (the source on the main one, the target on the
// second), each schema box is filled from its server, and `opened` runs. A failure is shown in
// the error dialog; a cancelled attempt shows nothing.
class TSecondServerOpener : public QObject {
    Q_OBJECT
public:
    explicit TSecondServerOpener(QObject *parent);
    ~TSecondServerOpener() override;
    void start(std::unique_ptr<PgConnection> &secondConnection, const TSecondServerControls &server2,
               PgConnection &mainConnection, QComboBox *serverSource, QComboBox *schemaSource,
               QComboBox *serverTarget, QComboBox *schemaTarget, const QList<QWidget *> &waiting,
               std::function<void()> opened);
    bool isRunning() const { return m_run->isRunning(); }
    // Stops an attempt under way; false when there was none.
    bool cancel();

private:
    void ended(PgConnectRun::Outcome outcome, const QString &failure);

    PgConnectRun *m_run;
    QList<QPointer<QWidget>> m_waiting;
    bool m_cursorSet = false;
    std::function<void()> m_opened;
};

// Runs a script on the connection statement by statement inside one transaction (unless the
// session already has one open): a failing statement undoes the whole script and its error
// is thrown. The session's search_path is the same afterwards. Returns the statements run.
int applyScriptInTransaction(PgConnection &connection, const QString &script);

// What a wizard's Finish did, for the user: the files saved (empty: none), the clipboard,
// the statements applied (negative: not applied).
QString finishReport(const QString &resultFile, const QString &logFile, bool copied, int applied);

inline const QString kSqlFileFilter = QStringLiteral("SQL files|*.sql|TEXT files|*.txt|All files (*.*)|*.*");
inline const QString kTextFileFilter = QStringLiteral("TEXT files|*.txt|All files (*.*)|*.*");

} // namespace qv
