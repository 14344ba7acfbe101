// The catalog model's security settings: row level security with its policies, and the
// privileges of every dumped object.
#include "catalogloader.h"

#include <QMap>

#include "platform/db/pgquery.h"

namespace qv {

namespace {

// A table of the schema is listed when row level security is enabled or forced on it, or when it
// has any policy, so a table whose security is off still gets an object carrying its CREATE POLICY
// statements.
const QString kRowSecurity = QStringLiteral(
    "SELECT c.oid, c.relname, c.relrowsecurity, c.relforcerowsecurity"
    " FROM pg_catalog.pg_class c JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace"
    " WHERE n.nspname = :schema AND (c.relrowsecurity OR c.relforcerowsecurity OR EXISTS"
    "   (SELECT 1 FROM pg_catalog.pg_policy p WHERE p.polrelid = c.oid))");

// Ordered by table and then by name, so each table's statements gather in name order; an empty
// USING or WITH CHECK expression leaves its clause out below.
const QString kPolicies = QStringLiteral(
    "SELECT p.oid, p.polname, p.polrelid, p.polcmd, p.polpermissive,"
    " pg_catalog.pg_get_expr(p.polqual, p.polrelid), pg_catalog.pg_get_expr(p.polwithcheck, p.polrelid),"
    " pg_catalog.obj_description(p.oid, 'pg_policy')"
    " FROM pg_catalog.pg_policy p JOIN pg_catalog.pg_class c ON c.oid = p.polrelid"
    " JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace"
    " WHERE n.nspname = :schema ORDER BY p.polrelid, p.polname");

// 0 is PUBLIC.
const QString kPolicyRoles = QStringLiteral(
    "SELECT p.oid, x.role, r.rolname"
    " FROM pg_catalog.pg_policy p JOIN pg_catalog.pg_class c ON c.oid = p.polrelid"
    " JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace"
    " CROSS JOIN LATERAL pg_catalog.unnest(p.polroles) WITH ORDINALITY x(role, i)"
    " LEFT JOIN pg_catalog.pg_roles r ON r.oid = x.role"
    " WHERE n.nspname = :schema ORDER BY p.oid, x.i");

// One row per entry of an object's access list; an object whose list is set but empty gives
// one row without a grantee. Column entries carry the column's name.
const QString kPrivileges = QStringLiteral(
    "SELECT o.cat, o.oid, o.col, ow.rolname, x.grantee, g.rolname, x.privilege_type, x.is_grantable FROM ("
    " SELECT 'pg_class' AS cat, c.oid, NULL::pg_catalog.name AS col, c.relowner AS owner, c.relacl AS acl, 0 AS attnum"
    "   FROM pg_catalog.pg_class c JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace"
    "   WHERE n.nspname = :schema AND c.relacl IS NOT NULL"
    " UNION ALL"
    " SELECT 'pg_class', c.oid, a.attname, c.relowner, a.attacl, a.attnum"
    "   FROM pg_catalog.pg_attribute a JOIN pg_catalog.pg_class c ON c.oid = a.attrelid"
    "   JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace"
    "   WHERE n.nspname = :schema AND a.attacl IS NOT NULL AND a.attnum > 0 AND NOT a.attisdropped"
    " UNION ALL"
    " SELECT 'pg_proc', p.oid, NULL, p.proowner, p.proacl, 0"
    "   FROM pg_catalog.pg_proc p JOIN pg_catalog.pg_namespace n ON n.oid = p.pronamespace"
    "   WHERE n.nspname = :schema AND p.proacl IS NOT NULL"
    " UNION ALL"
    " SELECT 'pg_type', t.oid, NULL, t.typowner, t.typacl, 0"
    "   FROM pg_catalog.pg_type t JOIN pg_catalog.pg_namespace n ON n.oid = t.typnamespace"
    "   WHERE n.nspname = :schema AND t.typacl IS NOT NULL"
    " UNION ALL"
    " SELECT 'pg_namespace', n.oid, NULL, n.nspowner, n.nspacl, 0"
    "   FROM pg_catalog.pg_namespace n WHERE n.nspname = :schema AND n.nspacl IS NOT NULL"
    ") o"
    " JOIN pg_catalog.pg_roles ow ON ow.oid = o.owner"
    " LEFT JOIN LATERAL pg_catalog.aclexplode(o.acl) WITH ORDINALITY x(grantor, grantee, privilege_type, is_grantable, i) ON true"
    " LEFT JOIN pg_catalog.pg_roles g ON g.oid = x.grantee"
    " ORDER BY o.cat, o.oid, o.attnum, x.i");

// Default privileges of the schema's (and, with databaseWide, the database's) future
// objects, one row per entry; an entry whose list is empty gives one row without a grantee.
const QString kDefaultPrivileges = QStringLiteral(
    "SELECT d.oid, d.defaclnamespace <> 0, o.rolname, d.defaclobjtype, x.grantee, g.rolname, x.privilege_type, x.is_grantable"
    " FROM pg_catalog.pg_default_acl d JOIN pg_catalog.pg_roles o ON o.oid = d.defaclrole"
    " LEFT JOIN pg_catalog.pg_namespace n ON n.oid = d.defaclnamespace"
    " LEFT JOIN LATERAL pg_catalog.aclexplode(d.defaclacl) WITH ORDINALITY x(grantor, grantee, privilege_type, is_grantable, i)"
    "   ON true"
    " LEFT JOIN pg_catalog.pg_roles g ON g.oid = x.grantee"
    " WHERE n.nspname = :schema OR (d.defaclnamespace = 0 AND :global::pg_catalog.bool)"
    " ORDER BY d.defaclnamespace, o.rolname, d.defaclobjtype, x.i");

// Turns a defaclobjtype letter into the kind of objects ALTER DEFAULT PRIVILEGES names; any letter
// not tested here falls through to SCHEMAS.
QString defaultObjects(const QString &type)
{
    if (type == QLatin1String("r"))
        return QStringLiteral("TABLES");
    if (type == QLatin1String("S"))
        return QStringLiteral("SEQUENCES");
    if (type == QLatin1String("f"))
        return QStringLiteral("FUNCTIONS");
    if (type == QLatin1String("T"))
        return QStringLiteral("TYPES");
    return QStringLiteral("SCHEMAS");
}

// Turns a polcmd letter into the command after FOR; any other letter gives empty text, and
// loadPolicies then writes no FOR clause, which CREATE POLICY takes as ALL.
QString policyCommand(const QString &cmd)
{
    if (cmd == QLatin1String("r"))
        return QStringLiteral("SELECT");
    if (cmd == QLatin1String("a"))
        return QStringLiteral("INSERT");
    if (cmd == QLatin1String("w"))
        return QStringLiteral("UPDATE");
    if (cmd == QLatin1String("d"))
        return QStringLiteral("DELETE");
    return QString();   // ALL
}

} // namespace

// Works in two passes: each policy first becomes statements kept per table oid, then each row
// security row of a dumped table becomes one Policy object, its ALTER TABLE lines followed by
// those statements.
void CatalogModel::Loader::loadPolicies()
{
    QHash<QString, QStringList> roles;   // policy oid -> its roles as written
    QHash<QString, QString> policies;    // table oid -> its policies' statements
    // The roles query runs at most once, and only when a policy of a dumped table is met, so a
    // schema without such policies costs no second query.
    bool rolesRead = false;
    for (const Row &r : rows(kPolicies)) {
        // Policies of tables outside m_tableTargets are skipped; the value found there is the
        // table's name as the statements write it.
        if (!m_tableTargets.contains(r[2]))
            continue;
        if (!rolesRead) {
            // Roles arrive per policy in their array order; role oid 0 becomes PUBLIC, and any
            // other role its pg_roles name passed through q.
            for (const Row &role : rows(kPolicyRoles))
                roles[role[0]] << (role[1] == QLatin1String("0") ? QStringLiteral("PUBLIC") : q(role[2]));
            rolesRead = true;
        }
        const QString table = m_tableTargets.value(r[2]);
        QString sql = QStringLiteral("CREATE POLICY ") + q(r[1]) + QStringLiteral(" ON ") + table;
        // polpermissive false means RESTRICTIVE; a permissive policy takes the default and writes
        // no AS clause.
        if (!isTrue(r[4]))
            sql += QStringLiteral(" AS RESTRICTIVE");
        const QString command = policyCommand(r[3]);
        if (!command.isEmpty())
            sql += QStringLiteral(" FOR ") + command;
        const QStringList to = roles.value(r[0]);
        // TO is left out when the list is empty or exactly PUBLIC; a list of PUBLIC plus another
        // role is written in full.
        if (!to.isEmpty() && to != QStringList{QStringLiteral("PUBLIC")})
            sql += QStringLiteral(" TO ") + to.join(QStringLiteral(", "));
        if (!r[5].isEmpty())
            sql += QStringLiteral(" USING (") + r[5] + QLatin1Char(')');
        if (!r[6].isEmpty())
            sql += QStringLiteral(" WITH CHECK (") + r[6] + QLatin1Char(')');
        // Each policy is followed by what comment() builds from its description, and is appended
        // to its table's text in the query's order.
        policies[r[2]] += sql + QStringLiteral(";\n") +
                          comment(QStringLiteral("POLICY ") + q(r[1]) + QStringLiteral(" ON ") + table, r[7]);
    }
    for (const Row &r : rows(kRowSecurity)) {
        if (!m_tableTargets.contains(r[0]))
            continue;
        const QString table = m_tableTargets.value(r[0]);
        // One object per table, with the table's oid; name and table both hold the bare relname,
        // not the target name the statements use.
        CatalogObject o;
        o.kind = CatalogKind::Policy;
        o.oid = r[0].toUInt();
        o.name = r[1];
        o.table = r[1];
        if (isTrue(r[2]))
            o.createSql += QStringLiteral("ALTER TABLE ") + table + QStringLiteral(" ENABLE ROW LEVEL SECURITY;\n");
        if (isTrue(r[3]))
            o.createSql += QStringLiteral("ALTER TABLE ") + table + QStringLiteral(" FORCE ROW LEVEL SECURITY;\n");
        o.createSql += policies.value(r[0]);
        add(o);
    }
}

// Rows come one per access list entry, grouped by object under key(catalog, oid); objects without
// a grant target are skipped. An object's own list gives REVOKE ALL then GRANTs, and its columns'
// GRANTs follow.
void CatalogModel::Loader::loadPrivileges()
{
    struct Grants {
        QString target, owner;
        QStringList order;                 // "grantee\ngrantable" in the order met
        QHash<QString, QStringList> privileges;
        QString columns;                   // GRANT statements of its columns
        bool listSet = false;              // the object's own list is set (not the default)
    };
    QMap<QString, Grants> objects;   // "catalog:oid", in the query's order
    // QMap sorts its keys, so the query's order of objects is kept in this list and the loop below
    // follows it.
    QStringList order;
    for (const Row &r : rows(kPrivileges)) {
        const QString k = key(r[0], r[1]);
        const QString target = m_grantTargets.value(k);
        if (target.isEmpty())
            continue;
        if (!objects.contains(k))
            order << k;
        Grants &g = objects[k];
        g.target = target;
        g.owner = r[3];
        // A column row without a grantee is a column list set but empty: it adds nothing, though
        // the object is still recorded above.
        if (r[4].isEmpty() && !r[2].isEmpty())
            continue;
        const QString grantee = r[4] == QLatin1String("0") ? QStringLiteral("PUBLIC") : q(r[5]);
        if (!r[2].isEmpty()) {
            // a column: "TABLE x.t" becomes GRANT priv (column) ON x.t
            g.columns += QStringLiteral("GRANT ") + r[6] + QStringLiteral(" (") + q(r[2]) + QStringLiteral(") ON ") + target +
                         QStringLiteral(" TO ") + grantee +
                         (isTrue(r[7]) ? QStringLiteral(" WITH GRANT OPTION;\n") : QStringLiteral(";\n"));
            continue;
        }
        // Only the object's own row marks its list as set, and the query returns such a row only
        // where that list is not null; a table with column grants alone gets no REVOKE.
        g.listSet = true;
        if (r[4].isEmpty())
            continue;   // every privilege revoked
        // Privileges group by grantee and grant option: rows (PUBLIC, SELECT, false) and (PUBLIC,
        // UPDATE, false) make one GRANT SELECT, UPDATE ON the target TO PUBLIC, while a grantee
        // with some privileges grantable and some not gets two statements.
        const QString who = grantee + QLatin1Char('\n') + r[7];
        if (!g.privileges.contains(who))
            g.order << who;
        g.privileges[who] << r[6];
    }
    for (const QString &k : order) {
        const Grants &g = objects[k];
        CatalogObject o;
        o.kind = CatalogKind::Privilege;
        o.oid = k.section(QLatin1Char(':'), 1).toUInt();
        o.name = g.target;
        // Takes the owner name m_grantOwners holds for the key, or else the target itself.
        o.owners << m_grantOwners.value(k, g.target);
        QString sql;
        if (g.listSet) {
            // the list replaces the default one: start from nothing, as the owner too
            sql += QStringLiteral("REVOKE ALL ON ") + g.target + QStringLiteral(" FROM PUBLIC;\n");
            sql += QStringLiteral("REVOKE ALL ON ") + g.target + QStringLiteral(" FROM ") + q(g.owner) + QStringLiteral(";\n");
            // Grantees come in the order first met, each split back from its key into grantee and
            // grant option.
            for (const QString &who : g.order) {
                const QString grantee = who.section(QLatin1Char('\n'), 0, 0);
                const bool grantable = isTrue(who.section(QLatin1Char('\n'), 1));
                sql += QStringLiteral("GRANT ") + g.privileges.value(who).join(QStringLiteral(", ")) + QStringLiteral(" ON ") +
                       g.target + QStringLiteral(" TO ") + grantee +
                       (grantable ? QStringLiteral(" WITH GRANT OPTION;\n") : QStringLiteral(";\n"));
            }
        }
        o.createSql = sql + g.columns;
        // An object whose rows were all skipped, such as one with only an empty column list, has
        // no text and is not added.
        if (!o.createSql.isEmpty())
            add(o);
    }
}

} // namespace qv

namespace qv {

// Reads the default privileges through a PgQuery of its own rather than rows(), and adds one
// DefaultPrivilege object per pg_default_acl entry; nothing is read when the dump is limited to
// named tables or objects.
void CatalogModel::Loader::loadDefaultPrivileges()
{
    if (!opt.tableNames.isEmpty() || !opt.objectNames.isEmpty())
        return;
    PgQuery query(&conn);
    query.setSQL(kDefaultPrivileges);
    // The catalog is read for the source schema, while IN SCHEMA below names the target schema.
    query.setParam(QStringLiteral("schema"), source);
    // The flag is bound as text and the query casts it to bool; with false only the schema's
    // entries match, since the left join leaves nspname null for database-wide ones.
    query.setParam(QStringLiteral("global"), opt.databaseWide ? QStringLiteral("true") : QStringLiteral("false"));
    query.open();
    query.fetchAll();
    QStringList order;                               // entries, in the query's order
    QHash<QString, QString> sql;                     // entry -> its REVOKE statements
    QHash<QString, QStringList> grantees;            // entry -> "grantee\ngrantable" in order
    QHash<QString, QStringList> privileges;          // entry + grantee -> privileges
    QHash<QString, QString> heads, objectsOf;     // entry -> its statements' head, its kind of objects
    for (qint64 i = 0; i < query.fetchedCount(); ++i) {
        const QString entry = query.value(i, 0);
        const bool inSchema = isTrue(query.value(i, 1));
        // An entry's first row builds its head and its kind of objects; later rows of the entry
        // only add grantees.
        if (!heads.contains(entry)) {
            order << entry;
            QString head = QStringLiteral("ALTER DEFAULT PRIVILEGES FOR ROLE ") + q(query.value(i, 2));
            if (inSchema)
                head += QStringLiteral(" IN SCHEMA ") + q(target);
            heads.insert(entry, head);
            const QString objects = defaultObjects(query.value(i, 3));
            objectsOf.insert(entry, objects);
            // a database-wide entry replaces the built-in defaults: start from nothing
            if (!inSchema)
                sql[entry] = head + QStringLiteral(" REVOKE ALL ON ") + objects + QStringLiteral(" FROM PUBLIC;\n") + head +
                             QStringLiteral(" REVOKE ALL ON ") + objects + QStringLiteral(" FROM ") + q(query.value(i, 2)) +
                             QStringLiteral(";\n");
        }
        // An entry whose list is empty has no grantee: a database-wide one keeps only its REVOKEs,
        // while an entry of the schema keeps empty text.
        if (query.value(i, 4).isEmpty())
            continue;
        const QString grantee = query.value(i, 4) == QLatin1String("0") ? QStringLiteral("PUBLIC") : q(query.value(i, 5));
        // Grantees group by grant option as in loadPrivileges, and privilege keys carry the entry,
        // so two entries never share a list.
        const QString who = grantee + QLatin1Char('\n') + query.value(i, 7);
        if (!grantees[entry].contains(who))
            grantees[entry] << who;
        privileges[entry + QLatin1Char('\n') + who] << query.value(i, 6);
    }
    query.close();
    // Objects follow the query's order of namespace, role and kind, so database-wide entries, with
    // namespace 0, come first.
    for (const QString &entry : order) {
        QString text = sql.value(entry);
        for (const QString &who : grantees.value(entry))
            text += heads.value(entry) + QStringLiteral(" GRANT ") +
                    privileges.value(entry + QLatin1Char('\n') + who).join(QStringLiteral(", ")) + QStringLiteral(" ON ") +
                    objectsOf.value(entry) + QStringLiteral(" TO ") + who.section(QLatin1Char('\n'), 0, 0) +
                    (isTrue(who.section(QLatin1Char('\n'), 1)) ? QStringLiteral(" WITH GRANT OPTION;\n") : QStringLiteral(";\n"));
        CatalogObject o;
        o.kind = CatalogKind::DefaultPrivilege;
        // oid is the pg_default_acl entry's oid; the head as name tells role and schema apart.
        o.oid = entry.toUInt();
        o.name = heads.value(entry);
        o.createSql = text;
        add(o);
    }
}

} // namespace qv
