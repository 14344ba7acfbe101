#pragma once
#include <QString>
#include <QStringList>

class QWidget;

namespace qv {

class PgConnection;      // platform/db: a libpq connection
class THsitory;          // editor: the SQL history store
class TPLSQLFormatter;   // formatter: the one formatter component
class SshClient;         // platform/ssh

// The main window's shared state and operations, as the windows below the application
// layer see them. The main window implements it and sets `formppal` to itself; tests may
// set it to an implementation of their own. Members are public like the main window's own.
class IFormPpal {
public:
    virtual ~IFormPpal() = default;

    PgConnection *PgConn = nullptr;        // the main connection (owned by the main window)
    QString edCharset, edFormat, edEncoding;   // chosen at connect time, kept after a disconnect
    bool DSSH = false;                     // the connection runs through the SSH tunnel
    QString Schema;                        // schemas chosen in the connection manager
    bool IncSysSchemas = false;            // show system schemas in the browser
    QStringList ObjectNames, ObjectKinds;  // completion cache: a name and its kind word per index
    QStringList ServerMessages;            // server notices, "level: text" per line
    THsitory *TraceSQL = nullptr;
    TPLSQLFormatter *PgSQLFormatter = nullptr;
    QString sbOraErrors;                   // script errors collected during a run
    int ScriptErrorModal = 5;              // last answer of the "Script error" dialog (mrIgnore = "&Continue")

    // The main window as a parent for MDI children and dialogs (nullptr in tests without one).
    virtual QWidget *mainWidget() { return nullptr; }
    // Adds a document window to the MDI area and shows it.
    virtual void addDocumentWindow(QWidget *window);

    virtual bool isSystemSchema(const QString &schemaName) const;

    // The main window's side of the main connection opening and closing: Connect/Disconnect,
    // the enabling rule (every action whose "tag" is not -500) and the caption. The default
    // works on the actions of mainWidget(); the main window refines it.
    virtual void EnableConnectionActions(bool enabled);
    virtual void PgConnAfterConnect(const QString &user, const QString &host, const QString &database);
    virtual void PgConnAfterDisconnect();
    virtual void EnableEditMenu() {}
    virtual void DisableEditMenu() {}
    // Script-error hooks: continue (true) or stop (false) a running script.
    virtual bool ScriptError(const QString &statement, const QString &message) { (void)statement; (void)message; return false; }
    virtual bool CompiletError(const QString &statement, const QString &message) { (void)statement; (void)message; return true; }

private:
    QString m_captionBeforeConnect;
};

// The main window (or a test's stand-in).
extern IFormPpal *formppal;

} // namespace qv
