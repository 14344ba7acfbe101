#pragma once
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVector>

namespace qv {

class CatalogRowCache;
class PgConnection;

// A foreign key of a table that points at the table itself: its columns and the ones they
// reference, in the key's order (exact names).
struct SelfReference {
    QStringList columns, referenced;
};

// The rows of a partition tree whose partitions' keys reference the partitioned table above
// them: a row's parent may sit in another partition than the row, so no order of the partitions
// loads; the tree's rows go as one block into its partitioned table instead, parents first over
// the whole tree (the server routes each row to its partition).
struct RowTree {
    quint32 root = 0;                   // the partitioned table the rows are written into
    QString rootSchema, rootName;       // its exact names
    QVector<quint32> members;           // the tables of the dump in its tree, in the given order
    QVector<SelfReference> references;  // the keys the rows' order follows
};

// The keys that order the rows of some tables within themselves.
struct SelfReferences {
    QHash<quint32, QVector<SelfReference>> ofTable;   // a table's keys to itself (tables outside trees)
    QVector<RowTree> trees;
    QHash<quint32, int> treeOf;                       // a table of a tree -> its index in trees
};

// Of these tables, their keys to themselves and the partition trees their keys make; the whole
// answer from at most two catalog queries (through `cache` when given). Throws PgError.
SelfReferences ReadSelfReferences(PgConnection &connection, CatalogRowCache *cache, const QVector<quint32> &tables);

// A SELECT of the columns (already quoted) of the rows of `from` ("ONLY s.t" or "s.t", read as
// alias t) that satisfy `where` (empty: all), parents before their children at any depth: a
// walk from the rows that reference no other row, done by the server (it sorts, the client
// only streams). Its first column is the row's depth, NULL for a row that no walk reaches
// (it references a row of a cycle); those come last.
QString ParentsFirstQuery(const QString &from, const QStringList &columns, const QVector<SelfReference> &references,
                          const QString &where);

// Of the tables, those that need themselves through the others (`needs`: a table to the tables
// whose rows it needs first).
QSet<quint32> TablesOnCycles(const QHash<quint32, QSet<quint32>> &needs);

} // namespace qv
