#pragma once
#include "catalogrows.h"
#include "pgdumper.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVector>

namespace qv {

class PgConnection;

// The kinds of object the catalog model knows, in the order a script creates them when no
// dependency says otherwise.
enum class CatalogKind {
    Schema,
    Extension,
    Language,
    Collation,
    EnumType,
    RangeType,
    Domain,
    CompositeType,
    Sequence,
    Table,
    ViewKey,   // a key that a view's GROUP BY relies on: made with its table, before the rows
    Function,
    Aggregate,
    Operator,
    View,
    // written after the table rows:
    Index,
    Constraint,
    ForeignKey,
    Trigger,
    Rule,
    Statistics,
    Refresh,     // REFRESH of a populated materialized view
    Policy,      // row level security and its policies
    Privilege,   // GRANT and REVOKE of one object
    DefaultPrivilege,   // ALTER DEFAULT PRIVILEGES: last, so that they shape none of the objects above
};

// One object of a schema, with the statements that create and drop it, already written
// for the target schema and name.
struct CatalogObject {
    CatalogKind kind = CatalogKind::Table;
    quint32 oid = 0;
    QString name;        // catalog name (in the source)
    QString table;       // the owning table (indexes, constraints, triggers), source name
    QString identity;    // argument types of functions, aggregates and operators
    QString createSql;   // statements, each ending with ";\n"
    QString dropSql;     // DROP ... IF EXISTS ...;\n (empty: never dropped)
    QStringList keys;    // "catalog:oid" of what it makes, for dependencies across schemas
    QString referencedSchema, referencedTable;   // foreign keys: the table they reference (source names)
    // The tables and views (source names) a model read for some of them holds this object for:
    // a model read for many is cut by them into the model each one alone gives.
    QStringList owners;
    bool postData() const { return kind >= CatalogKind::Index; }
};

// A column of a table whose rows are dumped.
struct CatalogDataColumn {
    QString name;
    bool generated = false;        // computed by the server: never written
    bool identityAlways = false;   // needs OVERRIDING SYSTEM VALUE
};

struct CatalogTableData {
    quint32 oid = 0;
    QString name;             // source name
    QString sourceQualified;  // for reading
    QString targetQualified;  // for writing
    QVector<CatalogDataColumn> columns;
    bool only = true;         // false: a partitioned table read with its partitions
    // A partitioned table picked by name: the rows of its partitions that are not in the dump
    // are its own; those of the partitions in this oid[] literal (and their partitions) are not.
    // A dump that makes the table makes none of the others: their rows stay behind, named.
    QString rowsBelowPicked;
    // A partitioned table whose rows are written for the tables of its tree in the dump: only
    // the rows of the tables in this oid[] literal (and their partitions) are written.
    QString rowsOf;
};

// The position of a sequence, written after the rows with setval().
struct CatalogSequencePosition {
    QString sourceQualified;   // for reading last_value, is_called
    QString setvalTarget;      // SQL expression giving the target sequence's regclass
    QString table;             // the table (source name) it comes with; empty: a sequence of its own
};

// The objects of one schema, read from the system catalogs in one go and ordered so that
// every object comes after the objects it depends on. Shared by the dumper and the tools that
// copy or compare schemas.
class CatalogModel {
public:
    struct Options {
        QString sourceSchema;
        QString targetSchema;       // empty = the source schema
        TDumpObjects kinds = kAllDumpObjectsButDatabase;
        QStringList tableNames;     // filter on tables and views (empty = all)
        QStringList objectNames;    // filter on every kind's name (empty = all)
        QHash<QString, QString> tableRenames;   // tables of tableNames written under another name
        bool quoteNames = false;
        bool constraints = true;
        bool withData = false;      // collect tables and sequences for the rows
        bool referencesStay = false;   // foreign keys to tables left out name their real schema
        bool databaseWide = false;     // also the database's own default privileges, and its objects left out
        // The rows of catalog queries read before in the same run (none: read them all). The
        // session's search_path must be the one they were read with.
        CatalogRowCache *reuse = nullptr;
    };

    // Reads the model. The session's search_path must be the source schema alone, so that the
    // server writes that schema's names without the schema (the dumper arranges this).
    // Throws PgError.
    void load(PgConnection &connection, const Options &options);

    // Of a model read for some tables and views (Options::tableNames), the model a read for
    // these of them alone gives, the same objects in the same order, without reading the
    // catalog again; with `withRows` its own tables' rows and sequences too (the model read with
    // withData), without them none. Not for a model whose tables are renamed or whose foreign
    // keys stay in the source (the rules that name a table's neighbours depend on what else is
    // read). The first cut indexes the model.
    CatalogModel forTables(const QStringList &names, bool withRows = true) const;

    const QVector<CatalogObject> &objects() const { return m_objects; }
    const QVector<CatalogTableData> &tables() const { return m_tables; }
    const QVector<CatalogSequencePosition> &sequences() const { return m_sequences; }
    QString targetSchema() const { return m_target; }
    // Objects of the schema that no script of the dumper can make ("foreign table x"); read
    // for whole schemas only.
    const QStringList &leftOut() const { return m_leftOut; }
    // With databaseWide: objects of the database itself that no script of the dumper makes
    // ("event trigger x").
    const QStringList &databaseLeftOut() const { return m_databaseLeftOut; }

private:
    struct Loader;
    QVector<CatalogObject> m_objects;
    QVector<CatalogTableData> m_tables;
    QVector<CatalogSequencePosition> m_sequences;
    QString m_target;
    QStringList m_leftOut;
    QStringList m_databaseLeftOut;
    // for forTables: by owner, the indexes of its objects, rows and sequences
    struct Owned {
        QVector<int> objects, tables, sequences;
    };
    mutable QHash<QString, Owned> m_owned;
};

} // namespace qv
