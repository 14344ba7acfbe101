#include "pgdumper.h"
#include "dependencyorder.h"
#include "dumpwriter.h"
#include "roworder.h"
#include "tablerows.h"

#include "catalogmodel.h"
#include "catalogrows.h"
#include "platform/db/pgconnection.h"
#include "platform/db/pgmonitor.h"
#include "platform/db/pgquery.h"
#include "platform/db/pgquote.h"

#include <QBuffer>
#include <QDateTime>
#include <QIODevice>
#include <QSet>
#include <libpq-fe.h>
#include <memory>
#include <optional>
#include <stdexcept>
#include <tuple>

namespace qv {

// The dump reads inside a transaction of its own (one snapshot for the whole dump) or, when
// the caller's transaction is open, inside a savepoint; either way the settings it needs are
// local and vanish at its end, and the session is left as it was.
class DumpSession {
public:
    explicit DumpSession(PgConnection &connection) : m_conn(connection)
    {
        connection.prepareForStatement();   // a result still arriving (a grid's) is read to its end first
        switch (connection.transactionStatus()) {
        case PgTransactionStatus::Idle:
            m_conn.executeCommand(QStringLiteral("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY"));
            m_ownTransaction = true;
            break;
        case PgTransactionStatus::InTransaction:
            m_conn.executeCommand(QStringLiteral("SAVEPOINT qv_dump"));
            break;
        case PgTransactionStatus::InError:
            throw PgError(QStringLiteral("The current transaction is aborted: roll it back before dumping"),
                          QStringLiteral("25P02"));
        default:
            throw PgError(QStringLiteral("The connection is not ready for a dump"));
        }
        m_open = true;
        // in one statement: a run of many small dumps pays one round trip for them
        m_conn.executeCommand(QStringLiteral("SELECT pg_catalog.set_config($1, $2, true), pg_catalog.set_config($3, $4, true),"
                                             " pg_catalog.set_config($5, $6, true), pg_catalog.set_config($7, $8, true)"),
                              {QStringLiteral("DateStyle"), QStringLiteral("ISO, YMD"), QStringLiteral("IntervalStyle"),
                               QStringLiteral("postgres"), QStringLiteral("extra_float_digits"), QStringLiteral("3"),
                               QStringLiteral("bytea_output"), QStringLiteral("hex")});
    }

    ~DumpSession()
    {
        if (!m_open)
            return;
        // Only reached when the dump failed: the failure that is on its way out is the one the
        // caller sees; a second failure while undoing the reads would only hide it.
        try {
            end();
        } catch (const std::exception &) {
        }
    }

    void set(const QString &name, const QString &value)
    {
        m_conn.executeCommand(QStringLiteral("SELECT pg_catalog.set_config($1, $2, true)"), {name, value});
    }

    void end()
    {
        m_open = false;
        if (m_ownTransaction) {
            m_conn.executeCommand(QStringLiteral("ROLLBACK"));
        } else {
            m_conn.executeCommand(QStringLiteral("ROLLBACK TO SAVEPOINT qv_dump"));
            m_conn.executeCommand(QStringLiteral("RELEASE SAVEPOINT qv_dump"));
        }
    }

private:
    PgConnection &m_conn;
    bool m_ownTransaction = false;
    bool m_open = false;
};

namespace {

void writeDrops(DumpWriter &out, const CatalogModel &model)
{
    QString drops;
    const QVector<CatalogObject> &objects = model.objects();
    for (auto it = objects.rbegin(); it != objects.rend(); ++it)
        drops += it->dropSql;
    if (!drops.isEmpty())
        out.write(drops + QLatin1Char('\n'));
}

void writeSequencePositions(PgConnection &connection, DumpWriter &out, const CatalogModel &model)
{
    QString text;
    for (const CatalogSequencePosition &s : model.sequences()) {
        PgQuery query(&connection);
        query.setParamCheck(false);
        query.setSQL(QStringLiteral("SELECT last_value, is_called FROM ") + s.sourceQualified);
        query.open();
        if (query.eof())
            continue;
        text += QStringLiteral("SELECT pg_catalog.setval(") + s.setvalTarget + QStringLiteral(", ") + query.fieldText(0) +
                QStringLiteral(", ") + (query.fieldText(1) == QLatin1String("t") ? QStringLiteral("true") : QStringLiteral("false")) +
                QStringLiteral(");\n");
        query.close();
    }
    if (!text.isEmpty())
        out.write(text + QLatin1Char('\n'));
}

// Objects of one dumped schema that need objects of another (a partition of another schema's
// table, a column of another schema's type, a view over another schema's table). Foreign keys
// are left out: they come after every schema's rows.
const QString kSchemaDependencies = QStringLiteral(
    "WITH o(cat, oid, nsp) AS ("
    " SELECT 'pg_catalog.pg_class'::pg_catalog.regclass, c.oid, c.relnamespace FROM pg_catalog.pg_class c"
    " UNION ALL SELECT 'pg_catalog.pg_type'::pg_catalog.regclass, t.oid, t.typnamespace FROM pg_catalog.pg_type t"
    " UNION ALL SELECT 'pg_catalog.pg_proc'::pg_catalog.regclass, p.oid, p.pronamespace FROM pg_catalog.pg_proc p"
    " UNION ALL SELECT 'pg_catalog.pg_operator'::pg_catalog.regclass, p.oid, p.oprnamespace FROM pg_catalog.pg_operator p"
    " UNION ALL SELECT 'pg_catalog.pg_collation'::pg_catalog.regclass, l.oid, l.collnamespace FROM pg_catalog.pg_collation l"
    " UNION ALL SELECT 'pg_catalog.pg_extension'::pg_catalog.regclass, e.oid, e.extnamespace FROM pg_catalog.pg_extension e"
    " UNION ALL SELECT 'pg_catalog.pg_attrdef'::pg_catalog.regclass, d.oid, c.relnamespace"
    "   FROM pg_catalog.pg_attrdef d JOIN pg_catalog.pg_class c ON c.oid = d.adrelid"
    " UNION ALL SELECT 'pg_catalog.pg_constraint'::pg_catalog.regclass, k.oid, k.connamespace"
    "   FROM pg_catalog.pg_constraint k WHERE k.contype <> 'f'"
    " UNION ALL SELECT 'pg_catalog.pg_rewrite'::pg_catalog.regclass, r.oid, c.relnamespace"
    "   FROM pg_catalog.pg_rewrite r JOIN pg_catalog.pg_class c ON c.oid = r.ev_class)"
    " SELECT DISTINCT a.nspname, b.nspname FROM pg_catalog.pg_depend d"
    " JOIN o x ON x.cat = d.classid AND x.oid = d.objid JOIN o y ON y.cat = d.refclassid AND y.oid = d.refobjid"
    " JOIN pg_catalog.pg_namespace a ON a.oid = x.nsp JOIN pg_catalog.pg_namespace b ON b.oid = y.nsp"
    " WHERE x.nsp <> y.nsp AND d.deptype IN ('n', 'a')"
    " AND a.nspname = ANY (:schemas::pg_catalog.text[]) AND b.nspname = ANY (:schemas::pg_catalog.text[])");

// Every dependency between objects made by users, for the order across schemas.
const QString kDependencies = QStringLiteral(
    "SELECT d.classid::pg_catalog.regclass::text, d.objid, d.refclassid::pg_catalog.regclass::text, d.refobjid"
    " FROM pg_catalog.pg_depend d WHERE d.deptype IN ('n', 'a') AND d.objid >= 16384 AND d.refobjid >= 16384");

// What the objects of the dumped schemas need from schemas the dump leaves out: the type of a
// column, a parent table, a function or sequence a default or check calls, a relation a view
// reads, a trigger's function. Foreign keys are named on their own; an extension's objects come
// with the extension the dump makes. Names are written whole, whatever the search path. Each
// row: the catalog key of the dumped object the need belongs to, whether that object comes
// after the rows, what needs it, the schema left out and what it needs there.
const QString kNeedsOutside = QStringLiteral(
    "WITH o(cat, oid, nsp, owner, post, what) AS ("
    " SELECT 'pg_catalog.pg_class'::pg_catalog.regclass, c.oid, c.relnamespace,"
    "   'pg_class:' || COALESCE(i.indrelid, c.oid), c.relkind IN ('i', 'I'), NULL::pg_catalog.text"
    "   FROM pg_catalog.pg_class c LEFT JOIN pg_catalog.pg_index i ON i.indexrelid = c.oid"
    " UNION ALL SELECT 'pg_catalog.pg_type'::pg_catalog.regclass, t.oid, t.typnamespace, 'pg_type:' || t.oid, false, NULL"
    "   FROM pg_catalog.pg_type t"
    " UNION ALL SELECT 'pg_catalog.pg_proc'::pg_catalog.regclass, p.oid, p.pronamespace, 'pg_proc:' || p.oid, false, NULL"
    "   FROM pg_catalog.pg_proc p"
    " UNION ALL SELECT 'pg_catalog.pg_operator'::pg_catalog.regclass, p.oid, p.oprnamespace, 'pg_operator:' || p.oid, false, NULL"
    "   FROM pg_catalog.pg_operator p"
    " UNION ALL SELECT 'pg_catalog.pg_collation'::pg_catalog.regclass, l.oid, l.collnamespace, NULL, false, NULL"
    "   FROM pg_catalog.pg_collation l"
    " UNION ALL SELECT 'pg_catalog.pg_attrdef'::pg_catalog.regclass, d.oid, c.relnamespace, 'pg_class:' || d.adrelid, false, NULL"
    "   FROM pg_catalog.pg_attrdef d JOIN pg_catalog.pg_class c ON c.oid = d.adrelid"
    " UNION ALL SELECT 'pg_catalog.pg_constraint'::pg_catalog.regclass, k.oid, k.connamespace,"
    "   CASE WHEN k.conrelid <> 0 THEN 'pg_class:' || k.conrelid ELSE 'pg_type:' || k.contypid END, k.conrelid <> 0, NULL"
    "   FROM pg_catalog.pg_constraint k WHERE k.contype <> 'f'"
    " UNION ALL SELECT 'pg_catalog.pg_rewrite'::pg_catalog.regclass, r.oid, c.relnamespace, 'pg_class:' || r.ev_class, false,"
    "   (SELECT i.type || ' ' || i.identity"
    "    FROM pg_catalog.pg_identify_object('pg_catalog.pg_class'::pg_catalog.regclass, r.ev_class, 0) i)"
    "   FROM pg_catalog.pg_rewrite r JOIN pg_catalog.pg_class c ON c.oid = r.ev_class"
    " UNION ALL SELECT 'pg_catalog.pg_trigger'::pg_catalog.regclass, g.oid, c.relnamespace, 'pg_class:' || g.tgrelid, true, NULL"
    "   FROM pg_catalog.pg_trigger g JOIN pg_catalog.pg_class c ON c.oid = g.tgrelid WHERE NOT g.tgisinternal)"
    " SELECT DISTINCT x.owner, x.post,"
    "   COALESCE(x.what, (SELECT i.type || ' ' || i.identity FROM pg_catalog.pg_identify_object(d.classid, d.objid, d.objsubid) i)),"
    "   b.nspname, (SELECT i.type || ' ' || i.identity FROM pg_catalog.pg_identify_object(d.refclassid, d.refobjid, 0) i)"
    " FROM pg_catalog.pg_depend d"
    " JOIN o x ON x.cat = d.classid AND x.oid = d.objid JOIN o y ON y.cat = d.refclassid AND y.oid = d.refobjid"
    " JOIN pg_catalog.pg_namespace a ON a.oid = x.nsp JOIN pg_catalog.pg_namespace b ON b.oid = y.nsp"
    " WHERE d.deptype IN ('n', 'a') AND x.owner IS NOT NULL"
    " AND a.nspname = ANY (:schemas::pg_catalog.text[]) AND NOT b.nspname = ANY (:schemas::pg_catalog.text[])"
    " AND b.nspname NOT IN ('pg_catalog', 'information_schema') AND b.nspname NOT LIKE 'pg\\_toast%'"
    " AND NOT EXISTS (SELECT FROM pg_catalog.pg_depend e WHERE e.classid = d.refclassid AND e.objid = d.refobjid"
    "   AND e.deptype = 'e')"
    " ORDER BY 4, 3, 5");

struct Placed {
    int model;
    const CatalogObject *object;
};

// The objects before the rows of every schema in one order: each schema's own order kept, and
// an object that needs an object of another schema after that one (schemas whose objects need
// each other: a column of the other's type, a view over the other's table).
QVector<Placed> preDataInOrder(PgConnection &connection, CatalogRowCache *cache, const QVector<CatalogModel> &models)
{
    QVector<QVector<const CatalogObject *>> lists(models.size());
    for (int m = 0; m < models.size(); ++m)
        for (const CatalogObject &o : models[m].objects())
            if (!o.postData())
                lists[m] << &o;
    QVector<Placed> placed;
    if (models.size() < 2) {
        for (int m = 0; m < models.size(); ++m)
            for (const CatalogObject *o : lists[m])
                placed << Placed{m, o};
        return placed;
    }
    QHash<QString, QPair<int, const CatalogObject *>> owner;
    for (int m = 0; m < lists.size(); ++m)
        for (const CatalogObject *o : lists[m])
            for (const QString &k : o->keys)
                owner.insert(k, {m, o});
    QHash<const CatalogObject *, QSet<const CatalogObject *>> needs;   // of other schemas only
    for (const QStringList &r : ReadCatalogRows(connection, cache, kDependencies)) {
        const auto from = owner.value(r[0] + QLatin1Char(':') + r[1], {-1, nullptr});
        const auto to = owner.value(r[2] + QLatin1Char(':') + r[3], {-1, nullptr});
        if (from.second && to.second && from.first != to.first)
            needs[from.second].insert(to.second);
    }
    QSet<const CatalogObject *> written;
    QVector<int> next(models.size(), 0);
    for (;;) {
        int pick = -1, first = -1;
        for (int m = 0; m < lists.size() && pick < 0; ++m) {
            if (next[m] >= lists[m].size())
                continue;
            if (first < 0)
                first = m;
            bool ready = true;
            for (const CatalogObject *other : needs.value(lists[m][next[m]]))
                ready = ready && written.contains(other);
            if (ready)
                pick = m;
        }
        if (first < 0)
            break;
        if (pick < 0)
            pick = first;   // a cycle: the given order
        const CatalogObject *o = lists[pick][next[pick]++];
        written.insert(o);
        placed << Placed{pick, o};
    }
    return placed;
}

// Which table's rows need which other table's rows first: the table its foreign key points at
// (a partitioned table's rows are its partitions').
const QString kRowNeeds = QStringLiteral(
    "SELECT k.conrelid, p.relid FROM pg_catalog.pg_constraint k"
    " CROSS JOIN LATERAL (SELECT k.confrelid UNION SELECT t.relid FROM pg_catalog.pg_partition_tree(k.confrelid) t) p(relid)"
    " WHERE k.contype = 'f' AND k.conrelid <> k.confrelid");

struct PlacedRows {
    int model;
    const CatalogTableData *table;
};

// The tables whose rows are dumped, over every schema: a table's rows after the rows of the
// tables it references, so that the rows alone load into tables that have their foreign keys
// (tables that reference each other keep the schemas' order, and are named in `onCycles`).
// A table of `inTree` is written by its tree's table (the value): what it needs, its tree needs.
QVector<PlacedRows> rowsInOrder(PgConnection &connection, CatalogRowCache *cache, QVector<PlacedRows> left,
                                const QHash<quint32, quint32> &inTree, QStringList &onCycles)
{
    if (left.size() < 2)
        return left;
    auto written = [&](quint32 oid) { return inTree.value(oid, oid); };
    QHash<quint32, int> waiting;   // a table's rows not placed yet
    for (const PlacedRows &p : std::as_const(left))
        waiting[p.table->oid] += 1;
    QHash<quint32, QSet<quint32>> needs;   // between the dumped tables only
    for (const QStringList &r : ReadCatalogRows(connection, cache, kRowNeeds)) {
        const quint32 from = written(r[0].toUInt()), to = written(r[1].toUInt());
        if (from != to && waiting.contains(from) && waiting.contains(to))
            needs[from].insert(to);
    }
    const QSet<quint32> cyclic = TablesOnCycles(needs);
    for (const PlacedRows &p : std::as_const(left))
        if (cyclic.contains(p.table->oid))
            onCycles << p.table->sourceQualified;
    auto waits = [&](const PlacedRows &p) {
        for (quint32 other : needs.value(p.table->oid))
            if (waiting.value(other) > 0)
                return true;
        return false;
    };
    QVector<PlacedRows> ordered;
    while (!left.isEmpty()) {
        int pick = 0;
        for (int i = 0; i < left.size(); ++i)
            if (!waits(left[i])) {
                pick = i;
                break;
            }
        waiting[left[pick].table->oid] -= 1;
        ordered << left.takeAt(pick);
    }
    return ordered;
}

// The partitions of a partitioned table picked by name whose rows no table of the dump holds.
QStringList partitionsLeftBehind(PgConnection &connection, const CatalogTableData &table)
{
    PgQuery query(&connection);
    query.setSQL(QStringLiteral("SELECT t.relid::pg_catalog.regclass::pg_catalog.text FROM pg_catalog.pg_partition_tree(:oid::pg_catalog.oid) t"
                                " WHERE t.isleaf AND NOT t.relid = ANY (SELECT x.relid FROM pg_catalog.unnest(:picked::pg_catalog.oid[]) d(relid),"
                                " pg_catalog.pg_partition_tree(d.relid) x) ORDER BY 1"));
    query.setParam(QStringLiteral("oid"), QString::number(table.oid));
    query.setParam(QStringLiteral("picked"), table.rowsBelowPicked.mid(1, table.rowsBelowPicked.size() - 2));
    query.open();
    query.fetchAll();
    QStringList names;
    for (qint64 r = 0; r < query.fetchedCount(); ++r)
        names << query.value(r, 0);
    query.close();
    return names;
}

struct RowSettings {
    bool keysInPlace;   // rows only: the tables have their foreign keys already
    bool completeInserts, quoteNames;
    bool renaming;      // a table is written under another name: its rows go into it alone
};

// The rows of a partition tree as one table of the dump: its partitioned table read with its
// partitions, only the rows of the tree's tables in the dump.
CatalogTableData treeRows(const RowTree &tree, const QVector<CatalogModel> &models, const QStringList &schemas,
                          const QHash<quint32, const CatalogTableData *> &tables, bool quoteNames)
{
    CatalogTableData data;
    data.oid = tree.root;
    data.name = tree.rootName;
    data.only = false;
    data.sourceQualified = qualified(tree.rootSchema, tree.rootName);
    const qsizetype m = schemas.indexOf(tree.rootSchema);
    data.targetQualified = qualified(m >= 0 ? models[m].targetSchema() : tree.rootSchema, tree.rootName, quoteNames);
    QStringList members;
    for (quint32 oid : tree.members)
        members << QString::number(oid);
    data.rowsOf = QStringLiteral("'{") + members.join(QLatin1Char(',')) + QStringLiteral("}'");
    data.columns = tables.value(tree.members.first())->columns;   // a partition has its parent's columns
    return data;
}

// The rows of every dumped table; returns how many. Into tables that have their foreign keys
// already, rows that cannot be put in an order that loads are named, as a comment in the
// script and in `warnings`; so are rows a dump that makes the tables leaves behind.
qint64 writeAllRows(PgConnection &connection, CatalogRowCache *cache, DumpWriter &out, const QVector<CatalogModel> &models,
                    const QStringList &schemas, DumpSession &session, const RowSettings &settings,
                    const std::function<void(const QString &)> &progress, QStringList &warnings)
{
    auto warn = [&](const QString &text) {
        warnings << text;
        out.write(QStringLiteral("-- Warning: ") + QString(text).replace(QLatin1Char('\n'), QLatin1Char(' ')) +
                  QStringLiteral("\n\n"));
    };
    QVector<PlacedRows> dumped;
    QHash<quint32, const CatalogTableData *> byOid;
    QVector<quint32> oids;
    for (int m = 0; m < models.size(); ++m)
        for (const CatalogTableData &t : models[m].tables()) {
            dumped << PlacedRows{m, &t};
            byOid.insert(t.oid, &t);
            oids << t.oid;
        }
    // Into tables that have their keys, a table whose rows reference each other gets them parents
    // first, and the tables of a partition tree whose rows do get theirs as one block.
    SelfReferences references;
    if (settings.keysInPlace)
        references = ReadSelfReferences(connection, cache, oids);
    if (settings.renaming)
        references.trees.clear();   // the renamed table gets its own rows, not its tree's
    std::vector<CatalogTableData> trees;
    trees.reserve(std::size_t(references.trees.size()));
    QHash<quint32, quint32> inTree;
    QHash<const CatalogTableData *, const RowTree *> treeOf;
    for (const RowTree &tree : std::as_const(references.trees)) {
        trees.push_back(treeRows(tree, models, schemas, byOid, settings.quoteNames));
        treeOf.insert(&trees.back(), &tree);
        for (quint32 member : tree.members)
            inTree.insert(member, tree.root);
    }
    QVector<PlacedRows> left;
    for (const PlacedRows &p : std::as_const(dumped)) {
        if (!inTree.contains(p.table->oid)) {
            left << p;
            continue;
        }
        const RowTree &tree = references.trees[references.treeOf.value(p.table->oid)];
        if (tree.members.first() != p.table->oid)
            continue;   // the tree is placed where its first table was
        const qsizetype m = schemas.indexOf(tree.rootSchema);
        left << PlacedRows{m >= 0 ? int(m) : p.model, &trees[std::size_t(references.treeOf.value(p.table->oid))]};
    }
    QHash<const CatalogTableData *, QVector<SelfReference>> parentsFirst;   // the keys that order a table's rows
    for (const PlacedRows &p : std::as_const(left))
        parentsFirst.insert(p.table, treeOf.contains(p.table) ? treeOf.value(p.table)->references
                                                              : references.ofTable.value(p.table->oid));
    QStringList onCycles;
    const QVector<PlacedRows> placed = rowsInOrder(connection, cache, left, inTree, onCycles);
    if (settings.keysInPlace && !onCycles.isEmpty())
        warn(QStringLiteral("the foreign keys of these tables form a cycle, so no order of their rows satisfies them: ") +
             onCycles.join(QStringLiteral(", ")) +
             QStringLiteral("; their rows load only while those foreign keys are dropped or their checks deferred"));
    qint64 rows = 0;
    auto leftBehind = [&](const PlacedRows &p) { return !settings.keysInPlace && !p.table->rowsBelowPicked.isEmpty(); };
    auto done = [&](const CatalogTableData &table) {
        const RowTree *tree = treeOf.value(&table);   // the tables of the dump the rows stand for
        for (qsizetype step = tree ? tree->members.size() : 1; step > 0; --step)
            progress(table.name);
    };
    auto written = [&](const TableRowsCopy &copy, const TableRowsWritten &w) {
        rows += w.rows;
        out.write("\n", 1);
        if (w.unordered > 0)
            warn(QStringLiteral("rows of table ") + copy.table->sourceQualified + QStringLiteral(" reference each other in a cycle: ") +
                 QString::number(w.unordered) +
                 QStringLiteral(" row(s) written last do not load while its foreign key to itself is checked"));
        done(*copy.table);
    };
    int reading = -1;   // the schema the session's search_path names
    for (qsizetype i = 0; i < placed.size();) {
        const PlacedRows &p = placed[i];
        if (p.model != reading)
            session.set(QStringLiteral("search_path"), quoteIdent(schemas[reading = p.model], true));
        if (leftBehind(p)) {
            const QStringList behind = partitionsLeftBehind(connection, *p.table);
            if (!behind.isEmpty())
                warn(QStringLiteral("the rows of table ") + p.table->sourceQualified +
                     QStringLiteral(" in partitions that are not in this dump are not written: ") +
                     behind.join(QStringLiteral(", ")));
            done(*p.table);
            ++i;
            continue;
        }
        // the tables that follow in the same schema go to the server in one query
        QVector<TableRowsCopy> copies;
        for (; i < placed.size() && placed[i].model == reading && !leftBehind(placed[i]); ++i)
            // a tree's rows name their columns: a partition's may stand in another order than its root's
            copies << PrepareTableRows(connection, *placed[i].table, settings.completeInserts || treeOf.contains(placed[i].table),
                                       settings.quoteNames, parentsFirst.value(placed[i].table));
        CopyTableRows(connection, out, copies, written);
    }
    return rows;
}

// The schemas in the given order, except that a schema comes after the schemas its objects
// need; schemas that need each other keep the given order.
QStringList orderSchemas(PgConnection &connection, CatalogRowCache *cache, const QStringList &schemas)
{
    if (schemas.size() < 2)
        return schemas;
    QHash<QString, QStringList> needs;
    for (const QStringList &r :
         ReadCatalogRows(connection, cache, kSchemaDependencies, {{QStringLiteral("schemas"), textArrayLiteral(schemas)}}))
        needs[r[0]] << r[1];
    return OrderAfterNeeds(schemas, needs);
}

} // namespace

struct PgDumper::Prepared {
    QString settings;        // cutSettings() when it was read
    QSet<QString> tables;
    CatalogModel model;      // with the rows' tables and sequences
};

PgDumper::PgDumper(PgConnection &connection) : m_connection(connection) {}

void PgDumper::ForgetCatalog()
{
    m_catalog.reset();
    m_prepared.reset();
}

void PgDumper::prepareCatalog()
{
    if (!ReadCatalogOnce)
        m_catalog.reset();
    else if (!m_catalog)
        m_catalog = std::make_shared<CatalogRowCache>();
}

QString PgDumper::Backup()
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    Backup(buffer);
    return QString::fromUtf8(bytes);
}

QStringList PgDumper::schemasToDump() const
{
    QStringList schemas = SchemaNames;
    if (schemas.isEmpty())
        schemas << m_connection.currentSchema();
    if (!TargetSchema.isEmpty() && schemas.size() != 1)
        throw std::runtime_error("A target schema needs exactly one schema to dump");
    if (!TargetTableName.isEmpty() && TableNames.size() != 1)
        throw std::runtime_error("A new table name needs exactly one table to dump");
    for (auto r = TargetTableNames.cbegin(); r != TargetTableNames.cend(); ++r)
        if (!TableNames.contains(r.key()))
            throw std::runtime_error("A table to write under a new name must be one of the tables to dump");
    return schemas;
}

QVector<CatalogModel> PgDumper::readModels(DumpSession &session, const QStringList &schemas, bool withData,
                                           const QStringList &tables) const
{
    QVector<CatalogModel> models;
    for (const QString &schema : schemas) {
        session.set(QStringLiteral("search_path"), quoteIdent(schema, true));
        CatalogModel::Options options;
        options.sourceSchema = schema;
        options.targetSchema = TargetSchema;
        options.kinds = ObjectTypes;
        if (!models.isEmpty())
            options.kinds &= ~TDumpObjects(doLanguages);   // languages belong to the database: written once
        options.tableNames = tables;
        options.objectNames = ObjectNames;
        options.tableRenames = TargetTableNames;
        if (!TargetTableName.isEmpty())
            options.tableRenames.insert(TableNames.first(), TargetTableName);
        options.quoteNames = QuoteNames;
        options.constraints = CreateConstraints;
        options.withData = withData;
        options.referencesStay = ReferencesStayInSource;
        options.reuse = m_catalog.get();
        // the database's own default privileges go with the last schema, after everything
        options.databaseWide =
            WholeDatabase && models.size() == schemas.size() - 1 && tables.isEmpty() && ObjectNames.isEmpty();
        CatalogModel model;
        model.load(m_connection, options);
        models << model;
    }
    return models;
}

QVector<CatalogModel> PgDumper::ReadModels()
{
    const QStringList schemas = schemasToDump();
    DumpSession session(m_connection);
    prepareCatalog();
    QVector<CatalogModel> models = readModels(session, schemas, false, TableNames);
    session.end();
    return models;
}

// What the prepared model was read with; empty where a cut would not be what a dump of its
// tables alone writes.
QString PgDumper::cutSettings() const
{
    if (!ObjectNames.isEmpty() || !TargetTableName.isEmpty() || !TargetTableNames.isEmpty() || ReferencesStayInSource ||
        WholeDatabase)
        return QString();
    const QStringList schemas = SchemaNames.isEmpty() ? QStringList{m_connection.currentSchema()} : SchemaNames;
    if (schemas.size() != 1)
        return QString();
    return schemas.first() + QLatin1Char('\n') + TargetSchema + QLatin1Char('\n') + QString::number(ObjectTypes.toInt()) +
           QLatin1Char(QuoteNames ? 'q' : '-') + QLatin1Char(CreateConstraints ? 'c' : '-');
}

void PgDumper::PrepareTables(const QStringList &tables)
{
    m_prepared.reset();
    const QString settings = cutSettings();
    if (tables.isEmpty() || settings.isEmpty())
        return;
    const QStringList schemas = schemasToDump();
    DumpSession session(m_connection);
    prepareCatalog();
    QVector<CatalogModel> models = readModels(session, schemas, true, tables);
    session.end();
    auto prepared = std::make_shared<Prepared>();
    prepared->settings = settings;
    prepared->tables = QSet<QString>(tables.cbegin(), tables.cend());
    prepared->model = models.first();
    m_prepared = prepared;
}

// The model of this dump cut from the prepared one, when it can be; the counts of the last
// dump cleared then.
bool PgDumper::cutFromPrepared(const QStringList &schemas, bool rowsWritten, QVector<CatalogModel> &models)
{
    if (!m_prepared || rowsWritten || TableNames.isEmpty() || schemas.size() != 1 || cutSettings() != m_prepared->settings)
        return false;
    for (const QString &table : TableNames)
        if (!m_prepared->tables.contains(table))
            return false;
    models = {m_prepared->model.forTables(TableNames, withRows(Mode))};
    ObjectsWritten = 0;
    RowsWritten = 0;
    Warnings.clear();
    HeldBack.clear();
    return true;
}

bool PgDumper::withRows(TDumpMode mode) const
{
    return mode == dmData || (mode == dmAll && ObjectTypes.testFlag(doTables));
}

int PgDumper::stepsOf(const QVector<CatalogModel> &models, TDumpMode mode, TDumpSection section) const
{
    const bool schemaPart = mode != dmData, dataPart = withRows(mode);
    const bool before = section != dsPostData, after = section != dsPreData, rows = section == dsAll;
    int total = 0;
    for (const CatalogModel &model : models) {
        if (schemaPart)
            for (const CatalogObject &o : model.objects())
                total += (o.postData() ? after : before) ? 1 : 0;
        total += dataPart && rows ? int(model.tables().size()) : 0;
        if (!schemaPart && after)
            for (const CatalogObject &o : model.objects())
                total += o.kind == CatalogKind::Refresh ? 1 : 0;
    }
    return total;
}

namespace {

// Reports each object written as a share of all the steps of the dump.
class DumpProgress {
public:
    DumpProgress(const std::function<void(const QString &, int)> &report, int total) : m_report(report), m_total(total) {}
    void operator()(const QString &name)
    {
        ++m_done;
        if (m_report)
            m_report(name, m_total > 0 ? m_done * 100 / m_total : 100);
    }

private:
    const std::function<void(const QString &, int)> &m_report;
    int m_total, m_done = 0;
};

} // namespace

// The schemas to dump in creation order and their models, read in the session; the counts
// of the last dump cleared.
QVector<CatalogModel> PgDumper::startDump(DumpSession &session, const QStringList &requested, QStringList &schemas)
{
    prepareCatalog();
    schemas = orderSchemas(m_connection, m_catalog.get(), requested);
    QVector<CatalogModel> models = readModels(session, schemas, withRows(Mode), TableNames);
    ObjectsWritten = 0;
    RowsWritten = 0;
    Warnings.clear();
    HeldBack.clear();
    return models;
}

void PgDumper::Backup(QIODevice &device)
{
    const QStringList requested = schemasToDump();
    QVector<CatalogModel> cut;
    if (cutFromPrepared(requested, Section == dsAll && withRows(Mode), cut)) {
        DumpProgress progress(OnBackupProgress, stepsOf(cut, Mode, Section));
        writeScript(device, nullptr, requested, cut, Mode, Section, std::ref(progress));
        return;
    }
    DumpSession session(m_connection);
    QStringList schemas;
    const QVector<CatalogModel> models = startDump(session, requested, schemas);
    DumpProgress progress(OnBackupProgress, stepsOf(models, Mode, Section));
    writeScript(device, &session, schemas, models, Mode, Section, std::ref(progress));
    session.end();
}

void PgDumper::BackupAroundRows(QString &beforeRows, QString &afterRows)
{
    const QStringList requested = schemasToDump();
    QStringList schemas = requested;
    QVector<CatalogModel> models;
    std::optional<DumpSession> session;   // none for a cut: nothing is read but sequence positions
    if (!cutFromPrepared(requested, false, models)) {
        session.emplace(m_connection);
        // the tables' rows are read with the model that writes the part after them; the objects are the same
        models = startDump(*session, requested, schemas);
    }
    DumpProgress progress(OnBackupProgress, stepsOf(models, dmSchema, dsPreData) + stepsOf(models, Mode, dsPostData));
    for (auto [text, mode, section] : {std::tuple{&beforeRows, dmSchema, dsPreData}, std::tuple{&afterRows, Mode, dsPostData}}) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        writeScript(buffer, session ? &*session : nullptr, schemas, models, mode, section, std::ref(progress));
        *text = QString::fromUtf8(bytes);
    }
    if (session)
        session->end();
}

// What the dumped objects need from schemas the dump leaves out (foreign keys aside), one
// sentence each, for the objects of the sections written.
QStringList PgDumper::needsOutside(const QStringList &schemas, const QVector<CatalogModel> &models, bool before,
                                   bool after) const
{
    QSet<QString> made;
    for (const CatalogModel &model : models)
        for (const CatalogObject &o : model.objects())
            for (const QString &k : o.keys)
                made.insert(k);
    QStringList texts;
    for (const QStringList &r :
         ReadCatalogRows(m_connection, m_catalog.get(), kNeedsOutside, {{QStringLiteral("schemas"), textArrayLiteral(schemas)}})) {
        const bool post = r[1] == QLatin1String("t");
        if (!made.contains(r[0]) || !(post ? after : before))
            continue;
        texts << r[2] + QStringLiteral(" needs ") + r[4] + QStringLiteral(" of schema ") + quoteIdent(r[3]) +
                     QStringLiteral(", which this dump does not make: the script loads only where that schema and its "
                                    "objects exist");
    }
    return texts;
}

void PgDumper::writeScript(QIODevice &device, DumpSession *session, const QStringList &schemas,
                           const QVector<CatalogModel> &models, TDumpMode mode, TDumpSection section,
                           const std::function<void(const QString &)> &progress)
{
    const bool schemaPart = mode != dmData, dataPart = withRows(mode);
    const bool before = section != dsPostData, after = section != dsPreData, rows = section == dsAll;
    DumpWriter out(device);
    if (GenerateHeader) {
        out.write(QStringLiteral("-- Quenvale for PostgreSQL dump\n-- Server version: %1\n-- Database: %2\n-- Written: %3\n\n")
                      .arg(m_connection.serverVersionText(), m_connection.databaseName(),
                           QDateTime::currentDateTime().toString(Qt::ISODate)));
    }
    if (ObjectTypes.testFlag(doDatabase))
        out.write(QStringLiteral("-- Database: %1\n\n").arg(quoteIdent(m_connection.databaseName())));

    // What the script makes that needs an object of a schema the dump does not make stops the
    // script where that schema is missing: said before anything runs.
    auto warnAtTop = [&](const QString &text) {
        Warnings << text;
        out.write(QStringLiteral("-- Warning: ") + QString(text).replace(QLatin1Char('\n'), QLatin1Char(' ')) +
                  QStringLiteral("\n\n"));
    };
    if (schemaPart && after && !ReferencesStayInSource)
        for (qsizetype m = 0; m < models.size(); ++m)
            for (const CatalogObject &o : models[m].objects())
                if (o.kind == CatalogKind::ForeignKey && !schemas.contains(o.referencedSchema))
                    warnAtTop(QStringLiteral("foreign key ") + quoteIdent(o.name) + QStringLiteral(" of table ") +
                              qualified(schemas[m], o.table) + QStringLiteral(" references table ") +
                              qualified(o.referencedSchema, o.referencedTable) + QStringLiteral(" of schema ") +
                              quoteIdent(o.referencedSchema) +
                              QStringLiteral(", which this dump does not make: the script loads only where that "
                                             "schema and its table exist"));
    if (schemaPart && WarnNeedsOutside && !ReferencesStayInSource)
        for (const QString &text : needsOutside(schemas, models, before, after))
            warnAtTop(text);

    // A function body may name objects created after it (a view, another function): the
    // server checks those only when the function runs, as it does for a restored dump.
    bool functions = false;
    for (const CatalogModel &model : models)
        for (const CatalogObject &o : model.objects())
            functions = functions || o.kind == CatalogKind::Function;
    functions = functions && schemaPart;
    if (functions)
        out.write(QStringLiteral("SET check_function_bodies = false;\n\n"));

    // The expressions the server wrote name the dumped schema's objects without the schema.
    // A copy in the same database also finds the source schema's types and functions.
    auto searchPath = [&](qsizetype m) {
        const QString target = models[m].targetSchema();
        QString path = quoteIdent(target, QuoteNames);
        if (ReferencesStayInSource && target != schemas[m])
            path += QStringLiteral(", ") + quoteIdent(schemas[m], QuoteNames);
        out.write(QStringLiteral("SET search_path = ") + path + QStringLiteral(";\n\n"));
    };
    // Every drop comes before every create, the last created first, so that objects that
    // depend on others (also across the dumped schemas) go first.
    if (schemaPart && AddDrop && before)
        for (auto m = models.size() - 1; m >= 0; --m) {
            searchPath(m);
            writeDrops(out, models[m]);
        }
    if (schemaPart && before) {
        int current = -1;
        for (const Placed &p : preDataInOrder(m_connection, m_catalog.get(), models)) {
            if (p.model != current)
                searchPath(current = p.model);
            out.write(p.object->createSql + QLatin1Char('\n'));
            ++ObjectsWritten;
            progress(p.object->name);
        }
    }
    if (dataPart && rows) {
        const RowSettings settings{mode == dmData, CompleteInserts, QuoteNames, !TargetTableName.isEmpty()};
        if (!session)
            throw std::logic_error("the rows of a dump are read in its session");
        RowsWritten += writeAllRows(m_connection, m_catalog.get(), out, models, schemas, *session, settings, progress, Warnings);
    }
    if (dataPart && after)
        for (const CatalogModel &model : models)
            writeSequencePositions(m_connection, out, model);
    // Indexes, constraints, triggers, policies and privileges after the rows of every schema,
    // one kind at a time over every schema: a foreign key needs the key of another schema's table.
    if (schemaPart && after && !models.isEmpty()) {
        int current = 0;
        searchPath(current);
        for (int kind = int(CatalogKind::Index); kind <= int(CatalogKind::DefaultPrivilege); ++kind)
            for (int m = 0; m < models.size(); ++m)
                for (const CatalogObject &o : models[m].objects())
                    if (int(o.kind) == kind && HoldBackKinds.contains(o.kind)) {
                        HeldBack << HeldBackObject{o.kind, o.name, o.table, o.createSql};
                    } else if (int(o.kind) == kind) {
                        if (m != current)
                            searchPath(current = m);
                        out.write(o.createSql + QLatin1Char('\n'));
                        ++ObjectsWritten;
                        progress(o.name);
                    }
    }
    // a materialized view's rows are data too: the rows alone fill it again
    if (!schemaPart && dataPart && after)
        for (const CatalogModel &model : models)
            for (const CatalogObject &o : model.objects())
                if (o.kind == CatalogKind::Refresh) {
                    out.write(o.createSql + QLatin1Char('\n'));
                    ++ObjectsWritten;
                    progress(o.name);
                }
    if (functions)
        out.write(QStringLiteral("RESET check_function_bodies;\n"));
    LeftOut.clear();
    if (schemaPart)
        for (qsizetype m = 0; m < models.size(); ++m) {
            for (const QString &what : models[m].leftOut())
                LeftOut << schemas[m] + QStringLiteral(": ") + what;
            for (const QString &what : models[m].databaseLeftOut())
                LeftOut << QStringLiteral("database: ") + what;
        }
    if (!LeftOut.isEmpty()) {
        QString note = QStringLiteral("\n-- Not written (no script of this dump makes them):\n");
        for (QString what : LeftOut)
            note += QStringLiteral("--   ") + what.replace(QLatin1Char('\n'), QLatin1Char(' ')) + QLatin1Char('\n');
        out.write(note);
    }
    out.finish();
}

} // namespace qv
