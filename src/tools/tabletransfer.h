#pragma once
#include "catalog/pgdumper.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>

namespace qv {

class PgConnection;
struct RowCopyStatements;

// Moves the tables of a schema into a schema of another connection, a unit at a time (a table,
// or a partition tree): its definitions from the dumper (drops first), its rows by COPY from
// the source straight into the target, then its indexes, constraints, triggers and sequence
// positions; all in one transaction of the target, so a unit arrives whole or not at all. What
// needs another table (foreign keys, rules, policies, a materialized view's rows) is made once
// every unit has its rows, as a dump orders them. The target hears of a table once (its script with its
// rows in the middle) where the table is made from the source's definition of built-in types,
// else three times: its definitions (with the BEGIN), its rows, and what follows them (with the
// COMMIT); after prepare() the source hears only of its rows (and sequences).
class TableTransfer {
public:
    // `dumper` reads the source (its ObjectTypes say whether tables and views are written); it
    // reads the source's catalog once for every table this mover transfers (ReadCatalogOnce);
    // `targetSchema` empty = the source schema's name.
    TableTransfer(PgDumper &dumper, PgConnection &source, PgConnection &target, const QString &sourceSchema,
                  const QString &targetSchema);

    bool Definitions = true;   // write the definitions (dropping what is there); false = rows only
    bool Rows = true;          // move the rows
    // Another session of the source database whose open transaction the transfer must not wait
    // for (the user's main connection, when the transfer runs on connections of its own).
    int UserSessionPid = 0;
    // Asked while the rows move and before the target commits: once it says yes the table is
    // rolled back and transfer() throws ToolCancelled.
    std::function<bool()> Cancelled;

    // Throws std::runtime_error when the target schema is the source schema itself (the same
    // database of the same server): each table would be dropped and read back at once.
    // Throws PgError.
    void refuseTransferOntoItself();

    // The tables with the partitions of the partitioned ones among them (at every level; their
    // rows live there), those of the source schema added after the given ones; the partitions
    // of other schemas, whose rows stay behind, in `behind`. Throws PgError.
    QStringList withPartitions(const QStringList &tables, QStringList &behind);

    // Of these names, the tables and views the target schema already has: the ones a transfer
    // with definitions replaces. Throws PgError.
    QStringList existingInTarget(const QStringList &tables);

    // A foreign key of a table of the target that a transfer does not replace, into one it does.
    struct KeyInto {
        QString name, table;   // table: qualified as the target names it
        QString dropSql;
    };
    // The foreign keys of other tables of the target into these tables of the target schema.
    // Throws PgError.
    QVector<KeyInto> keysInto(const QStringList &replaced);
    // These tables and views of the target (existingInTarget) are dropped together, those keys
    // into them first, in the transaction of the first unit that arrives (until one does, each
    // unit's transaction carries the drops and its rollback undoes them). Throws PgError.
    void replaceTogether(const QStringList &replaced, const QVector<KeyInto> &keys);
    // Whether those drops are still to be made: no unit has arrived yet.
    bool replacesPending() const { return !m_pendingDrops.isEmpty(); }

    // The tables in the order a transfer makes them: a table after the tables of the list it
    // references or inherits from, otherwise in the given order (tables that need each other
    // keep it). Throws PgError.
    QStringList inTransferOrder(const QStringList &tables);
    // The tables of the list in units a transfer moves whole, in transfer order: a partitioned
    // table with its partitions of the list (at every level; as withPartitions found them), any
    // other table alone. Throws PgError.
    QList<QStringList> inTransferUnits(const QStringList &tables);

    // Before a run over these tables (in any order, one transfer() each): reads once what
    // every transfer() of them needs of the source, their definitions (PgDumper::PrepareTables)
    // and their columns, so that a table costs its own statements and no read of the schema.
    // Where the read fails, each table reads its own again (and its transfer tells the failure).
    // Throws PgError when the source was lost.
    void prepare(const QStringList &tables);

    // Transfers the unit (a table, or a partition tree: its definitions, then its rows, then its
    // indexes, constraints and triggers) in one transaction of the target; returns the number of
    // rows moved. What needs other tables (foreign keys, rules, policies, the rows of a
    // materialized view) waits for makeHeldBack(). Throws PgError or std::runtime_error after
    // rolling the target back.
    qint64 transfer(const QStringList &unit);
    qint64 transfer(const QString &table) { return transfer(QStringList{table}); }

    // What the units transferred so far held back, made once every one of them has its rows:
    // all in one transaction, or where that fails one by one. Returns what could not be made,
    // each with the server's reason. Throws PgError when the target was lost.
    struct NotMade {
        QString what;     // e.g. "foreign key fk of table t"
        QString table;    // the table that is transferred without it
        QString reason;
    };
    QVector<NotMade> makeHeldBack();
    // The tables whose held-back objects are not made yet (after makeHeldBack threw, those it
    // could not reach), each once.
    QStringList tablesHeldBack() const;

    // The columns COPY names of a relation.
    struct CopyColumns {
        QStringList names;
        QHash<QString, QString> types;   // column name -> type, through domains
        QString kind, oid;               // of the relation (empty when it was not found)
        bool binary = true;              // every column's type has a binary form that means the same
        bool madeAlike = true;           // a table made from its definition has these very types
    };
    // The relations of the schema with these names (by name). Throws PgError.
    static QHash<QString, CopyColumns> ReadCopyColumns(PgConnection &connection, const QString &schema,
                                                       const QStringList &tables);
    // The COPY statements for the relation `read` describes; `targetMadeAlike`: the target table
    // was just made from the source's definition (its types are not read when the source's are
    // built-in). Throws PgError.
    static RowCopyStatements PlanRowCopy(PgConnection &source, const QString &sourceSchema, const QString &table,
                                         const CopyColumns &read, PgConnection &target, const QString &targetSchema,
                                         const QString &targetTable, bool targetMadeAlike);

private:
    qint64 copyRows(const QString &table);
    const CopyColumns &columnsOf(const QString &table);
    bool makesTables() const;
    void setDumpTarget();
    bool sameDatabase();
    void refuseLockWaits(const QString &table, const QString &sourceOid);

    QString dropsOf(const QStringList &replaced);

    int m_sameDatabase = -1;   // not known yet
    QHash<QString, QString> m_treeOf;   // partition -> the partitioned table of the list above it
    QString m_pendingDrops;              // replaceTogether's, until a unit commits
    QVector<HeldBackObject> m_heldBack;  // of the units committed
    QString m_sourcePid;
    QHash<QString, CopyColumns> m_columns;   // of the tables read so far
    QSet<QString> m_columnsRead;

    PgDumper &m_dumper;
    PgConnection &m_source, &m_target;
    QString m_sourceSchema, m_targetSchema;
};

// The COPY statements that move the rows of a table into a table of the same columns (by name)
// through the row relay (CopyRowsBetween): every column but those the server computes, in
// binary where every column's type has a binary form that means the same on the target (the
// built-in types and enums, through domains; the same server major version) and the target's
// columns have the same types, as text otherwise.
struct RowCopyStatements {
    QString copyOut, copyIn;   // COPY ... TO STDOUT on the source, COPY ... FROM STDIN on the target
    QString kind, oid;         // the source relation's kind and oid
    bool holdsRows() const { return kind == QLatin1String("r"); }   // views and partitioned tables hold none
};
// Throws PgError.
RowCopyStatements PlanRowCopy(PgConnection &source, const QString &sourceSchema, const QString &table, PgConnection &target,
                              const QString &targetSchema, const QString &targetTable);

// Of these tables of the schema, the order in which scripts of one table each make them: a table
// after the tables of the list it references or inherits from, otherwise in the given order
// (tables that need each other keep it). Throws PgError.
QStringList TablesInCreationOrder(PgConnection &connection, const QString &schema, const QStringList &tables);

} // namespace qv
