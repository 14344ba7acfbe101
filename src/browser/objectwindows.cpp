#include "objectwindows.h"

#include "platform/db/pgquote.h"
#include "treeutils.h"

namespace qv {

namespace {

ObjectWindowFactory *g_factory = nullptr;

PgSQLEditorOpener &editorOpener()
{
    static PgSQLEditorOpener opener;
    return opener;
}

// The select text of the table and view windows: the schema-qualified name, both parts quoted.
QString selectText(const QString &schema, const QString &name)
{
    return QStringLiteral("SELECT * from ") + quoteIdent(schema, true) + QLatin1Char('.') + quoteIdent(name, true);
}

ObjectWindowRequest mdi(ObjectWindow window, const QString &schema, const QString &name, PgConnection *connection)
{
    ObjectWindowRequest r;
    r.window = window;
    r.inDSchema = schema;
    r.inDObject = name;
    r.inDatabase = connection;
    return r;
}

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

} // namespace

std::optional<ObjectWindowRequest> ObjectWindowFor(int kind, const QString &schema, const QString &name,
                                                   const QString &oidText, PgConnection *connection)
{
    ObjectWindowRequest r;
    switch (kind) {
    case nkTable:   // tables, views, triggers, domains, indexes, sequences: the oid picks the object
        r = mdi(ObjectWindow::TformTable, schema, name, connection);
        r.Iniod = oidText;
        r.InSQL = selectText(schema, name);
        r.inDObjectType = QStringLiteral("TABLE");
        return r;
    case nkView:
        r = mdi(ObjectWindow::TformView, schema, name, connection);
        r.Iniod = oidText;
        r.InSQL = selectText(schema, name);
        r.inDObjectType = QStringLiteral("VIEW");
        return r;
    case nkFunction:   // the oid picks the overload that was clicked
        r = mdi(ObjectWindow::TformFunction, schema, name, connection);
        r.Iniod = oidText;
        return r;
    case nkTrigger:
        r = mdi(ObjectWindow::TformTrigger, schema, name, connection);
        r.Iniod = oidText;
        return r;
    case nkDomain:
        r = mdi(ObjectWindow::TformDomain, schema, name, connection);
        r.Iniod = oidText;
        return r;
    case nkAggregate:
        r = mdi(ObjectWindow::TformAgregates, schema, name, connection);
        r.Iniod = oidText;
        return r;
    case nkOperator:
        r = mdi(ObjectWindow::TformOperators, schema, name, connection);
        r.Iniod = oidText;
        return r;
    case nkLanguage: return mdi(ObjectWindow::TformLanguages, kRootCaption, name, connection);
    case nkIndex:
        r = modal(ObjectWindow::TformIndex, schema + QLatin1Char('.') + name, name, schema);
        r.Iniod = oidText;
        return r;
    case nkSequence:
        r = modal(ObjectWindow::TformSequences, schema + QLatin1Char('.') + name, name, schema);
        r.Iniod = oidText;
        return r;
    case nkTablespace: return modal(ObjectWindow::TformTableSpace, name, name, QString());
    case nkUser: return modal(ObjectWindow::TformUser, name, name, QString());
    default: return std::nullopt;
    }
}

void SetObjectWindowFactory(ObjectWindowFactory *factory) { g_factory = factory; }
ObjectWindowFactory *objectWindowFactory() { return g_factory; }

void SetPgSQLEditorOpener(PgSQLEditorOpener opener) { editorOpener() = std::move(opener); }
const PgSQLEditorOpener &pgSQLEditorOpener() { return editorOpener(); }

} // namespace qv
