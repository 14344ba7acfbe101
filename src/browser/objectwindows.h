#pragma once
#include <QString>
#include <functional>
#include <optional>

class QWidget;

namespace qv {

class PgConnection;

// The property windows a double click on a schema-browser node opens.
enum class ObjectWindow {
    TformTable,        // MDI
    TformView,         // MDI
    TformFunction,     // MDI
    TformTrigger,      // MDI
    TformDomain,       // MDI
    TformAgregates,    // MDI
    TformOperators,    // MDI
    TformLanguages,    // MDI
    TformIndex,        // modal
    TformSequences,    // modal
    TformTableSpace,   // modal
    TformUser,         // modal
};

// One window to open and what it is given. The MDI windows get their constructor arguments
// (InSQL, inDSchema, inDObjectType, inDObject, Iniod, inDatabase) and show themselves; the
// modal ones get `caption`, `DObjName`, `DSchema` (and the index and sequence windows the oid
// in `Iniod`), are shown modally and then freed. An empty `Iniod` means the window finds the
// object by its names.
struct ObjectWindowRequest {
    ObjectWindow window = ObjectWindow::TformTable;
    bool modal = false;
    QString InSQL;
    QString inDSchema;
    QString inDObjectType;
    QString inDObject;
    QString Iniod;
    PgConnection *inDatabase = nullptr;
    QString caption;
    QString DObjName;
    QString DSchema;

    bool operator==(const ObjectWindowRequest &) const = default;
};

// The dispatch table: the window a node of this kind opens, or nothing for kinds without one.
// `schema` is the node's grandparent caption, `oidText` its state as decimal text.
std::optional<ObjectWindowRequest> ObjectWindowFor(int kind, const QString &schema, const QString &name,
                                                   const QString &oidText, PgConnection *connection);

// Creates the property windows (the library of the object windows implements it; the main
// window installs it). Every call runs on the main thread; `owner` is the main window.
class ObjectWindowFactory {
public:
    virtual ~ObjectWindowFactory() = default;
    // Creates and shows the window (modal windows: runs it through the prompt interface and
    // frees it before returning).
    virtual void openObjectWindow(QWidget *owner, const ObjectWindowRequest &request) = 0;
    // The password dialog for a user (`DUsername`), shown modally and freed.
    virtual void changeUserPassword(QWidget *owner, const QString &DUsername) = 0;
};

// Installs the factory (not owned); nullptr removes it. Without a factory a double click
// opens nothing.
void SetObjectWindowFactory(ObjectWindowFactory *factory);
ObjectWindowFactory *objectWindowFactory();

// Opens a new PL/pgSQL editor window (MDI, main window as owner) whose editor text is `text`,
// whose status-bar panel 1 shows `statusText` and whose caption is `caption`; the window has
// no file name. The editor library fills this hook.
using PgSQLEditorOpener =
    std::function<void(QWidget *owner, const QString &text, const QString &statusText, const QString &caption)>;
void SetPgSQLEditorOpener(PgSQLEditorOpener opener);
const PgSQLEditorOpener &pgSQLEditorOpener();

} // namespace qv
