// The catalog model's objects that follow the rows: indexes, constraints and triggers.
#include "catalogddl.h"
#include "catalogloader.h"

#include <stdexcept>

namespace qv {

namespace {

// Indexes of the schema's ordinary and partitioned tables and materialized views. Indexes that
// back a primary key, unique or exclusion constraint are left out because the ADD CONSTRAINT
// statement below makes them. Index partitions (those with a parent in pg_inherits) are left out
// because their parent's index makes them. Columns: oid, name, table oid, table name, definition,
// comment, clustered, replica identity.
const QString kIndexes = QStringLiteral(
    "SELECT i.indexrelid, ic.relname, i.indrelid, tc.relname, pg_catalog.pg_get_indexdef(i.indexrelid),"
    " pg_catalog.obj_description(i.indexrelid, 'pg_class'), i.indisclustered, i.indisreplident"
    " FROM pg_catalog.pg_index i JOIN pg_catalog.pg_class ic ON ic.oid = i.indexrelid"
    " JOIN pg_catalog.pg_class tc ON tc.oid = i.indrelid JOIN pg_catalog.pg_namespace n ON n.oid = tc.relnamespace"
    " WHERE n.nspname = :schema AND tc.relkind IN ('r', 'p', 'm')"
    " AND NOT EXISTS (SELECT 1 FROM pg_catalog.pg_constraint k WHERE k.conindid = i.indexrelid"
    "                 AND k.conrelid = i.indrelid AND k.contype IN ('p', 'u', 'x'))"
    " AND NOT EXISTS (SELECT 1 FROM pg_catalog.pg_inherits h WHERE h.inhrelid = i.indexrelid)");

// Constraints declared on the table itself, not inherited or cloned from a partitioned parent.
// Columns by index: 0 oid, 1 name, 2 type, 3 table oid, 4 table name, 5 definition, 6 comment, 7
// clustered, 8 to 10 referenced table's oid, schema and name, 11 whether a rewrite rule depends on
// it, 12 replica identity, 13 the backing index's comment. Columns 7, 12 and 13 are false or null
// for foreign keys.
const QString kConstraints = QStringLiteral(
    "SELECT k.oid, k.conname, k.contype, k.conrelid, c.relname, pg_catalog.pg_get_constraintdef(k.oid),"
    " pg_catalog.obj_description(k.oid, 'pg_constraint'),"
    " EXISTS (SELECT 1 FROM pg_catalog.pg_index x WHERE x.indexrelid = k.conindid AND x.indisclustered AND k.contype <> 'f'),"
    " k.confrelid, (SELECT rn.nspname FROM pg_catalog.pg_class rc JOIN pg_catalog.pg_namespace rn ON rn.oid = rc.relnamespace"
    "     WHERE rc.oid = k.confrelid), (SELECT rc.relname FROM pg_catalog.pg_class rc WHERE rc.oid = k.confrelid),"
    " EXISTS (SELECT 1 FROM pg_catalog.pg_depend v WHERE v.classid = 'pg_catalog.pg_rewrite'::pg_catalog.regclass"
    "         AND v.refclassid = 'pg_catalog.pg_constraint'::pg_catalog.regclass AND v.refobjid = k.oid),"
    " EXISTS (SELECT 1 FROM pg_catalog.pg_index x WHERE x.indexrelid = k.conindid AND x.indisreplident AND k.contype <> 'f'),"
    " CASE WHEN k.contype <> 'f' THEN pg_catalog.obj_description(k.conindid, 'pg_class') END"
    " FROM pg_catalog.pg_constraint k JOIN pg_catalog.pg_class c ON c.oid = k.conrelid"
    " JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace"
    " WHERE n.nspname = :schema AND c.relkind IN ('r', 'p') AND k.contype IN ('p', 'u', 'c', 'f', 'x')"
    " AND k.conislocal AND k.conparentid = 0");

// Triggers cloned onto partitions depend on their parent's trigger ('P'); internal ones
// belong to constraints.
const QString kTriggers = QStringLiteral(
    "SELECT t.oid, t.tgname, t.tgrelid, c.relname, pg_catalog.pg_get_triggerdef(t.oid, true),"
    " pg_catalog.obj_description(t.oid, 'pg_trigger'), t.tgenabled"
    " FROM pg_catalog.pg_trigger t JOIN pg_catalog.pg_class c ON c.oid = t.tgrelid"
    " JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace"
    " WHERE n.nspname = :schema AND NOT t.tgisinternal"
    " AND NOT EXISTS (SELECT 1 FROM pg_catalog.pg_depend d WHERE d.classid = 'pg_catalog.pg_trigger'::pg_catalog.regclass"
    "                 AND d.objid = t.oid AND d.deptype = 'P')");

} // namespace


// The server wrote a table of the source schema without its schema. A referenced table that
// is dumped too follows the script (and its new name); with referencesStay any other stays in
// its real schema (a copy beside its original points at the same table).
QString CatalogModel::Loader::foreignKeyTarget(const QString &def, const QString &refOid, const QString &refName) const
{
    // Three cases. A dumped table with its own name leaves the definition untouched. A renamed
    // dumped table gets its new name. A table left out, with referencesStay, gets the source
    // schema. Any other case returns the definition unchanged.
    QString replacement;
    if (includedTables.contains(refOid)) {
        if (renamedTable(refName) == refName)
            return def;
        replacement = quoteIdent(renamedTable(refName), opt.quoteNames);
    } else if (opt.referencesStay) {
        replacement = qualified(source, refName, opt.quoteNames);
    } else {
        return def;
    }
    const QString word = QStringLiteral("REFERENCES ");
    // Double quotes toggle this flag, so "REFERENCES " inside a quoted identifier is skipped. A
    // doubled quote toggles twice and leaves the flag as it was.
    bool quoted = false;
    for (int i = 0; i < def.size(); ++i) {
        if (def[i] == QLatin1Char('"'))
            quoted = !quoted;
        else if (!quoted && QStringView(def).mid(i).startsWith(word)) {
            const int at = i + int(word.size());
            const QString written = quoteIdent(refName);
            // The first unquoted REFERENCES must be followed by the name as quoteIdent writes it.
            // For example, with orders renamed orders_copy, "FOREIGN KEY (a) REFERENCES
            // orders(id)" becomes "FOREIGN KEY (a) REFERENCES orders_copy(id)". Anything else
            // falls through to the throw.
            if (QStringView(def).mid(at).startsWith(written))
                return def.left(at) + replacement + def.mid(at + written.size());
            break;
        }
    }
    throw std::runtime_error(
        QStringLiteral("Unexpected definition of a foreign key from the server: %1").arg(def).toStdString());
}

void CatalogModel::Loader::loadPostData()
{
    // Indexes and triggers filter by table name. Constraints filter by table oid through
    // includedTables and ignore the object name filter.
    auto tableWanted = [&](const QString &table) { return opt.tableNames.isEmpty() || opt.tableNames.contains(table); };
    if (kindWanted(doIndexes)) {
        for (const Row &r : rows(kIndexes)) {
            if (!nameWanted(r[1]) || !tableWanted(r[3]))
                continue;
            const QString &def = r[4];
            // Only the head of pg_get_indexdef output is rebuilt. The index name and table change,
            // while everything after "USING " (method, columns, WHERE) is kept verbatim.
            QString head = def.startsWith(QLatin1String("CREATE UNIQUE INDEX ")) ? QStringLiteral("CREATE UNIQUE INDEX ")
                                                                                  : QStringLiteral("CREATE INDEX ");
            QString expected = head + quoteIdent(r[1]) + QStringLiteral(" ON ");
            const QString table = qualified(source, r[3]) + QStringLiteral(" USING ");
            int rest = -1;
            // The ONLY form is accepted too, but the rewritten statement drops ONLY.
            if (def.startsWith(expected + table))
                rest = int((expected + table).size());
            else if (def.startsWith(expected + QStringLiteral("ONLY ") + table))
                rest = int((expected + QStringLiteral("ONLY ") + table).size());
            if (rest < 0)
                throw std::runtime_error(
                    QStringLiteral("Unexpected definition of index %1 from the server").arg(r[1]).toStdString());
            CatalogObject o;
            o.kind = CatalogKind::Index;
            o.oid = r[0].toUInt();
            o.name = r[1];
            o.table = r[3];
            // The target index name comes from derivedName of the table and index. The same quoted
            // name is used by CREATE, CLUSTER ON and REPLICA IDENTITY, so they all name one index.
            const QString name = q(derivedName(r[3], r[1]));
            o.createSql = head + name + QStringLiteral(" ON ") + t(renamedTable(r[3])) + QStringLiteral(" USING ") +
                          def.mid(rest) + QStringLiteral(";\n") + comment(QStringLiteral("INDEX ") + t(derivedName(r[3], r[1])), r[5]);
            if (isTrue(r[6]))
                o.createSql += QStringLiteral("ALTER TABLE ") + t(renamedTable(r[3])) + QStringLiteral(" CLUSTER ON ") + name +
                               QStringLiteral(";\n");
            if (isTrue(r[7]))
                o.createSql += QStringLiteral("ALTER TABLE ONLY ") + t(renamedTable(r[3])) +
                               QStringLiteral(" REPLICA IDENTITY USING INDEX ") + name + QStringLiteral(";\n");
            o.dropSql = QStringLiteral("DROP INDEX IF EXISTS ") + t(derivedName(r[3], r[1])) + QStringLiteral(";\n");
            add(o);
        }
    }
    // Constraints come with the tables only, so turning tables off also drops them.
    if (opt.constraints && kindWanted(doTables)) {
        for (const Row &r : rows(kConstraints)) {
            if (!includedTables.contains(r[3]))
                continue;
            CatalogObject o;
            o.kind = r[2] == QLatin1String("f") ? CatalogKind::ForeignKey : CatalogKind::Constraint;
            o.oid = r[0].toUInt();
            o.name = r[1];
            o.table = r[4];
            if (o.kind == CatalogKind::ForeignKey) {
                o.referencedSchema = r[9];
                o.referencedTable = r[10];
            }
            // Primary key, unique and exclusion constraints share their name with their index, so
            // they take the derived name. Check constraints and foreign keys keep the source name.
            const bool indexBacked = r[2] == QLatin1String("p") || r[2] == QLatin1String("u") || r[2] == QLatin1String("x");
            const QString name = q(indexBacked ? derivedName(r[4], r[1]) : r[1]);
            const QString table = t(renamedTable(r[4]));
            QString def = r[5];
            // Only references into the source schema are rewritten, and only when referencesStay
            // or a rename can change what they should name.
            if (o.kind == CatalogKind::ForeignKey && r[9] == source && (opt.referencesStay || renaming()))
                def = foreignKeyTarget(def, r[8], r[10]);
            o.createSql = QStringLiteral("ALTER TABLE ") + table + QStringLiteral(" ADD CONSTRAINT ") + name + QLatin1Char(' ') +
                          def + QStringLiteral(";\n") + comment(QStringLiteral("CONSTRAINT ") + name + QStringLiteral(" ON ") + table, r[6]);
            if (isTrue(r[7]))
                o.createSql += QStringLiteral("ALTER TABLE ") + table + QStringLiteral(" CLUSTER ON ") + name + QStringLiteral(";\n");
            // This carries over a comment set on the constraint's backing index rather than on the
            // constraint.
            o.createSql += comment(QStringLiteral("INDEX ") + t(derivedName(r[4], r[1])), r[13]);
            if (isTrue(r[12]))
                o.createSql += QStringLiteral("ALTER TABLE ONLY ") + table + QStringLiteral(" REPLICA IDENTITY USING INDEX ") + name +
                               QStringLiteral(";\n");
            o.dropSql = QStringLiteral("ALTER TABLE IF EXISTS ") + table + QStringLiteral(" DROP CONSTRAINT IF EXISTS ") + name +
                        QStringLiteral(";\n");
            // A check, primary key, unique or exclusion constraint that a rewrite rule depends on
            // becomes a ViewKey. It is made with its table before the rows and the views. The
            // "pg_constraint:oid" key lets the view's dependency find it, and continue keeps the
            // second add from running.
            if (isTrue(r[11]) && o.kind == CatalogKind::Constraint && kindWanted(doTables)) {
                o.kind = CatalogKind::ViewKey;
                add(o, {key(QStringLiteral("pg_constraint"), r[0])});
                continue;
            }
            add(o);
        }
    }
    // Trigger rows already exclude internal triggers and clones on partitions. Those clones come
    // back when the parent's trigger is made.
    if (kindWanted(doTriggers)) {
        for (const Row &r : rows(kTriggers)) {
            if (!nameWanted(r[1]) || !tableWanted(r[3]))
                continue;
            CatalogObject o;
            o.kind = CatalogKind::Trigger;
            o.oid = r[0].toUInt();
            o.name = r[1];
            o.table = r[3];
            QString def = r[4];
            const QString table = t(renamedTable(r[3]));
            // When the table is renamed, the " ON table " after the trigger's name is replaced.
            // Searching after the name stops a trigger name containing " ON x " from matching. For
            // example, "CREATE TRIGGER audit AFTER INSERT ON orders FOR EACH ROW ..." becomes "...
            // ON orders_copy FOR EACH ROW ...".
            if (renamedTable(r[3]) != r[3]) {
                const QString on = QStringLiteral(" ON ") + quoteIdent(r[3]) + QLatin1Char(' ');
                const int head = def.indexOf(quoteIdent(r[1]));
                const int at = def.indexOf(on, head < 0 ? 0 : head + int(quoteIdent(r[1]).size()));
                if (at < 0)
                    throw std::runtime_error(
                        QStringLiteral("Unexpected definition of trigger %1 from the server").arg(r[1]).toStdString());
                def = def.left(at) + QStringLiteral(" ON ") + quoteIdent(renamedTable(r[3])) + QLatin1Char(' ') +
                      def.mid(at + on.size());
            }
            // The definition keeps the trigger's source name. The firing state in tgenabled (r[6])
            // and the comment are written after the CREATE so that the trigger exists by then.
            o.createSql = def + QStringLiteral(";\n") + FiringStateSql(table, QStringLiteral("TRIGGER"), q(r[1]), r[6]) +
                          comment(QStringLiteral("TRIGGER ") + q(r[1]) + QStringLiteral(" ON ") + table, r[5]);
            // The drop names the renamed target table, so it removes the trigger the script made.
            o.dropSql = QStringLiteral("DROP TRIGGER IF EXISTS ") + q(r[1]) + QStringLiteral(" ON ") + table + QStringLiteral(";\n");
            add(o);
        }
    }
}

} // namespace qv
