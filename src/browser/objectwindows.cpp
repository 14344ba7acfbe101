/*
 * Turns a browser node's kind, names, oid text and connection into a description of the property
 * window to open. It also holds the two process-wide hooks that open windows: a factory pointer
 * and a PL/pgSQL editor callback. Requests come in two shapes: MDI requests carry constructor
 * arguments, and modal requests carry a caption plus names; either kind may also carry the oid.
 * Both hooks start empty, and the browser checks them before each use.
 */
#include "objectwindows.h"

#include "platform/db/pgquote.h"
#include "treeutils.h"

namespace qv {

namespace {

ObjectWindowFactory *g_factory = nullptr;

PgSQLEditorOpener &editorOpener()
{
    // The opener is constructed on first call, so setting and reading the hook never depend on the
    // order in which static objects are initialised.
    static PgSQLEditorOpener opener;
    return opener;
}

// The select text of the table and view windows: the schema-qualified name, both parts quoted.
QString selectText(const QString &schema, const QString &name)
{
    return QStringLiteral("SELECT * from ") + quoteIdent(schema, true) + QLatin1Char('.') + quoteIdent(name, true);
}

// Fills only the MDI fields; the modal fields stay empty.
ObjectWindowRequest mdi(ObjectWindow window, const QString &schema, const QString &name, PgConnection *connection)
{
    ObjectWindowRequest r;
    r.window = window;
    r.inDSchema = schema;
    r.inDObject = name;
    r.inDatabase = connection;
    return r;
}

// Fills only the modal fields; inDatabase stays null.
ObjectWindowRequest modal(ObjectWindow window, const QString &caption, const QString &name, const QString &schema)
{
    ObjectWindowRequest r;
    r.window = window;
    r.modal = true;
    r.caption = caption;
    r.DObjName = name;
    r.DSchema = schema;
    return r;
}

// The window opens the object the browser lists by its oid, not by its (maybe ambiguous) name.
ObjectWindowRequest byOid(ObjectWindowRequest r, const QString &oidText)
{
    r.Iniod = oidText;
    return r;
}

} // namespace

std::optional<ObjectWindowRequest> ObjectWindowFor(int kind, const QString &schema, const QString &name,
                                                   const QString &oidText, PgConnection *connection)
{
    ObjectWindowRequest r;
    switch (kind) {
    case nkTable:   // tables, views, triggers, domains, indexes, sequences: the oid picks the object
        r = byOid(mdi(ObjectWindow::TformTable, schema, name, connection), oidText);
        r.InSQL = selectText(schema, name);
        r.inDObjectType = QStringLiteral("TABLE");
        return r;
    case nkView:
        r = byOid(mdi(ObjectWindow::TformView, schema, name, connection), oidText);
        r.InSQL = selectText(schema, name);
        r.inDObjectType = QStringLiteral("VIEW");
        return r;
    case nkFunction:   // the oid picks the overload that was clicked
        return byOid(mdi(ObjectWindow::TformFunction, schema, name, connection), oidText);
    case nkTrigger:
        return byOid(mdi(ObjectWindow::TformTrigger, schema, name, connection), oidText);
    case nkDomain:
        return byOid(mdi(ObjectWindow::TformDomain, schema, name, connection), oidText);
    case nkAggregate:
        return byOid(mdi(ObjectWindow::TformAgregates, schema, name, connection), oidText);
    case nkOperator:
        return byOid(mdi(ObjectWindow::TformOperators, schema, name, connection), oidText);
    // A language window gets no oid and takes the constant root caption where other windows take a
    // schema.
    case nkLanguage: return mdi(ObjectWindow::TformLanguages, kRootCaption, name, connection);
    case nkIndex:
        // Index and sequence dialogs are captioned "schema.name", e.g. "public.orders_pkey", and
        // still receive the oid.
        return byOid(modal(ObjectWindow::TformIndex, schema + QLatin1Char('.') + name, name, schema), oidText);
    case nkSequence:
        return byOid(modal(ObjectWindow::TformSequences, schema + QLatin1Char('.') + name, name, schema), oidText);
    // Tablespaces and users have no schema and no oid, so their windows find them by name.
    case nkTablespace: return modal(ObjectWindow::TformTableSpace, name, name, QString());
    case nkUser: return modal(ObjectWindow::TformUser, name, name, QString());
    // Root, schema, folder and rule nodes, and any unknown kind, open nothing.
    default: return std::nullopt;
    }
}

// The factory is not owned; a later call simply replaces the pointer.
void SetObjectWindowFactory(ObjectWindowFactory *factory) { g_factory = factory; }
ObjectWindowFactory *objectWindowFactory() { return g_factory; }

void SetPgSQLEditorOpener(PgSQLEditorOpener opener) { editorOpener() = std::move(opener); }
const PgSQLEditorOpener &pgSQLEditorOpener() { return editorOpener(); }

} // namespace qv
