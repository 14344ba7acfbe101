#pragma once
#include <QFlags>
#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

#include <QVector>

class QIODevice;

namespace qv {

class PgConnection;
class CatalogModel;
class CatalogRowCache;
class DumpSession;
enum class CatalogKind;

// An object of the part after the rows that a dump held back (PgDumper::HoldBackKinds).
struct HeldBackObject {
    CatalogKind kind;
    QString name, table;   // its catalog name and its table's, in the source
    QString createSql;     // its statements, written for the target schema
};

// What a dump writes.
enum TDumpMode { dmAll, dmData, dmSchema };   // schema and data, data only, schema only

// Which part of a dump is written: all of it; the drops and the objects the rows need; or what
// follows the rows (sequence positions, indexes, constraints, triggers, rules, policies,
// privileges). A caller that moves the rows itself writes the first, moves them, then the last.
enum TDumpSection { dsAll, dsPreData, dsPostData };

// The object kinds a dump can hold, in this order.
enum TDumpObject {
    doDatabase = 0x001,     // a comment line naming the database (no CREATE DATABASE)
    doDomains = 0x002,
    doIndexes = 0x004,
    doLanguages = 0x008,    // procedural languages created in this database
    doSchemas = 0x010,
    doSequences = 0x020,    // stand-alone sequences (a table always brings its own)
    doStoredProcs = 0x040,  // functions, procedures, aggregates and operators
    doTables = 0x080,
    doTriggers = 0x100,
    doTypes = 0x200,        // enum and composite types
    doViews = 0x400,        // views and materialized views
};
Q_DECLARE_FLAGS(TDumpObjects, TDumpObject)
Q_DECLARE_OPERATORS_FOR_FLAGS(TDumpObjects)

// Every kind but the database itself.
constexpr TDumpObjects kAllDumpObjectsButDatabase =
    TDumpObjects::fromInt(0x7FE);
constexpr TDumpObjects kAllDumpObjects = TDumpObjects::fromInt(0x7FF);

// Our own dumper: it reads the system catalogs of the given connection (so it sees that
// session's uncommitted work) and writes an SQL script that runs: dump a schema, restore
// the script into an empty database, dump again, and the two texts are equal.
//
// Names are exact catalog names (never pre-quoted); every identifier in the output goes
// through the server's quoting rules, every value is a literal. The output is written under
// a target schema (and, for one table, a target name) given as settings, so callers never
// rewrite a script by text replacement.
//
// Layout: optional header; DROP ... IF EXISTS statements (AddDrop, never CASCADE) in reverse
// creation order; the schema; objects in dependency order; table rows as INSERT statements;
// sequence positions; indexes; constraints (CreateConstraints); triggers.
// The script sets search_path to the target schema first (schema modes), because the
// expressions the server writes (defaults, checks, view bodies) name the dumped schema's
// objects without the schema; with functions it turns check_function_bodies off until its
// end (a body may name objects created after the function).
class PgDumper {
public:
    explicit PgDumper(PgConnection &connection);

    TDumpMode Mode = dmAll;
    TDumpObjects ObjectTypes = kAllDumpObjectsButDatabase;
    QStringList SchemaNames;   // schemas to dump (exact names); empty = the connection's current schema
    QStringList TableNames;    // when not empty, only these tables (exact names)
    QStringList ObjectNames;   // when not empty, only objects of these names (all kinds but tables)
    bool AddDrop = true;
    bool QuoteNames = false;   // true: quote every identifier; false: only where the server's rules need it
    bool GenerateHeader = true;
    bool CreateConstraints = true;  // primary key, unique, check, exclusion and foreign key constraints
    bool CompleteInserts = true;    // INSERT with its column list
    TDumpSection Section = dsAll;
    // Kinds of the part after the rows that a dump leaves out and lists in HeldBack instead: a
    // caller that moves many tables makes them once every table has its rows (a foreign key
    // needs the rows of the table it references).
    QList<CatalogKind> HoldBackKinds;

    // Write the objects into this schema instead of their own (empty = keep). Applies when
    // one schema is dumped; references to that schema's objects follow it.
    QString TargetSchema;
    // With exactly one table in TableNames: write that table under this name. Its own
    // sequences, indexes and index-backed constraints whose names begin with the table's
    // name get the new name in its place (others get it as a prefix), so a copy can live
    // beside its original.
    QString TargetTableName;
    // Tables of TableNames written under other names (old name -> new name), with the same
    // rule for the names beside each; a renamed table's partitions and children name it by
    // its new name. A partitioned table and its partitions are copied this way.
    QHash<QString, QString> TargetTableNames;
    // Foreign keys to tables that are not dumped keep naming the source schema's tables (a copy
    // in the same database); otherwise they name tables of the target schema (a copy of the
    // schema somewhere else).
    bool ReferencesStayInSource = false;
    // Scripts meant to load elsewhere (a dump, an export): name at their top every object of a
    // schema the dump does not make that a written object needs (a column's type, a parent
    // table, a function or sequence of a default or check, a relation a view reads).
    bool WarnNeedsOutside = false;

    // The schemas are every user schema of the database: the dump also holds the database's own
    // default privileges (after everything else) and names the database objects it cannot write.
    bool WholeDatabase = false;

    // After Backup: the objects of the dumped schemas that the script could not make, each as
    // "schema: kind name"; with WholeDatabase the database's own as "database: kind name".
    // The script names them in a comment at its end too.
    QStringList LeftOut;
    // After Backup: what may not load, or was not written: foreign keys to tables of schemas
    // the dump does not make, and with WarnNeedsOutside any other object needed from them; into tables that have their foreign keys (rows only), tables whose
    // foreign keys form a cycle and rows of a table (or of a partition tree) that reference each
    // other in a cycle; rows of partitions a dump of a partitioned table does not make. The
    // script says the same in comments.
    QStringList Warnings;
    // After Backup: the objects of HoldBackKinds it did not write, in the order it would have.
    QVector<HeldBackObject> HeldBack;
    // What the last Backup wrote: objects created (tables, views, functions, indexes, ...)
    // and table rows.
    int ObjectsWritten = 0;
    qint64 RowsWritten = 0;

    // A run of dumps over many tables (a transfer, a clone of several tables): true = the
    // catalog is read by the first dump and its rows serve every later dump of this dumper,
    // whatever its tables, target, mode or section, so the run costs what its tables cost and not
    // its tables times the schema. Changes to the schemas after the first dump are not seen
    // (ForgetCatalog() makes the next dump read them); the rows are still read by each dump.
    bool ReadCatalogOnce = false;
    void ForgetCatalog();

    // A run of dumps over some of these tables (and views) of one schema, one or a few at a
    // time (a transfer): their model is read once, in one session, with the settings as they
    // are now; every later dump with the same settings whose TableNames are among them and that
    // writes no rows itself (BackupAroundRows, a Section other than dsAll, a schema-only dump)
    // is cut from it: no session, no catalog read, only what those tables own. Does nothing
    // where a cut would differ from a dump of those tables alone (tables written under other
    // names, foreign keys that stay in the source, a filter by object name, whole databases,
    // other than one schema). Changes to the schema after it are not seen (ForgetCatalog()
    // drops the model). Throws PgError.
    void PrepareTables(const QStringList &tables);

    // Called after each object is written: the object's name and the percentage done.
    std::function<void(const QString &objectName, int percent)> OnBackupProgress;

    // Runs the dump and returns the whole script. Throws PgError (catalog or data errors)
    // or std::runtime_error (a setting that cannot be honoured).
    QString Backup();
    // Runs the dump, writing the script to the device as it goes (large exports).
    void Backup(QIODevice &out);
    // For a caller that moves the rows itself: from one read of the catalog, the part before
    // the rows as a schema-only dump writes it (Section dsPreData) and the part after them as
    // this Mode writes it (Section dsPostData).
    void BackupAroundRows(QString &beforeRows, QString &afterRows);

    // The catalog model of each schema to dump, read with these settings (no rows): the
    // objects in creation order with their DDL, for tools that compare or copy schemas.
    QVector<CatalogModel> ReadModels();

private:
    QStringList schemasToDump() const;
    void prepareCatalog();
    QVector<CatalogModel> readModels(DumpSession &session, const QStringList &schemas, bool withData,
                                     const QStringList &tables) const;
    QString cutSettings() const;
    bool cutFromPrepared(const QStringList &schemas, bool rowsWritten, QVector<CatalogModel> &models);
    QVector<CatalogModel> startDump(DumpSession &session, const QStringList &requested, QStringList &schemas);
    bool withRows(TDumpMode mode) const;
    int stepsOf(const QVector<CatalogModel> &models, TDumpMode mode, TDumpSection section) const;
    QStringList needsOutside(const QStringList &schemas, const QVector<CatalogModel> &models, bool before, bool after) const;
    void writeScript(QIODevice &device, DumpSession *session, const QStringList &schemas, const QVector<CatalogModel> &models,
                     TDumpMode mode, TDumpSection section, const std::function<void(const QString &)> &progress);

    PgConnection &m_connection;
    std::shared_ptr<CatalogRowCache> m_catalog;   // with ReadCatalogOnce: the run's catalog rows
    struct Prepared;
    std::shared_ptr<Prepared> m_prepared;         // PrepareTables: the model dumps are cut from
};

} // namespace qv
