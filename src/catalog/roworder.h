#pragma once
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVector>

namespace qv {

class PgConnection;

// A foreign key of a table that points at the table itself: its columns and the ones they
// reference, in the key's order (exact names).
struct SelfReference {
    QStringList columns, referenced;
};

// The table's foreign keys to itself. Throws PgError.
QVector<SelfReference> SelfReferencesOf(PgConnection &connection, quint32 tableOid);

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
