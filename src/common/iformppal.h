#pragma once
#include <QString>
#include <QStringList>

class QWidget;

namespace qv {

class PgConnection;      // platform/db: a libpq connection
class THsitory;          // editor: the SQL history store
class PLSQLFormatter;    // formatter: the one formatter component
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
    PLSQLFormatter *PgSQLFormatter = nullptr;

    // The main window as a parent for MDI children and dialogs (nullptr in tests without one).
    virtual QWidget *mainWidget() { return nullptr; }
    // Adds a document window to the MDI area and shows it.
    virtual void addDocumentWindow(QWidget *window);

    virtual bool isSystemSchema(const QString &schemaName) const;
    virtual void EnableEditMenu() {}
    virtual void DisableEditMenu() {}
    // Script-error hooks: continue (true) or stop (false) a running script.
    virtual bool ScriptError(const QString &statement, const QString &message) { (void)statement; (void)message; return false; }
    virtual bool CompiletError(const QString &statement, const QString &message) { (void)statement; (void)message; return true; }
};

// The main window (or a test's stand-in).
extern IFormPpal *formppal;

} // namespace qv
