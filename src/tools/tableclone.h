#pragma once
#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>

namespace qv {

class PgConnection;

// Copies a table of a schema under a new name into a schema of the same database, with or
// without its rows. A partitioned table comes with its whole partition tree, every level in
// the target schema: a partition named after the table (the table's name and a suffix) gets
// the new name and that suffix, any other the new name, "_" and its own name.
//
// Two connections of the caller's own to the database: the definitions and rows are read on
// `source` (in one snapshot) and written on `target`, the rows by COPY through the row relay.
// Everything is written in one transaction of `target` that copy() leaves open: the caller
// commits it, or rolls it back (closing the connection does too).
class TableClone {
public:
    TableClone(PgConnection &source, PgConnection &target, const QString &schema, const QString &table,
               const QString &targetSchema, const QString &targetName);

    bool Rows = true;
    // Asked between statements and while the rows move: once it says yes, copy() throws
    // ToolCancelled (or the error of the statement it stopped).
    std::function<bool()> Cancelled;

    // The tables of the copy, the table first, then its partitions at every level; and the
    // name each gets. Throws PgError, or std::runtime_error for a partition the copy cannot
    // make (one of another schema, a foreign table).
    void readTree();
    const QStringList &sourceTables() const { return m_tables; }
    QString newName(const QString &table) const;

    // Makes the copy in a transaction of the target left open; returns the rows copied.
    // Reads the tree first when readTree() was not called. Throws PgError, std::runtime_error
    // or ToolCancelled.
    qint64 copy();

private:
    void runStatements(const QString &script);
    bool cancelled() const { return Cancelled && Cancelled(); }

    PgConnection &m_source, &m_target;
    QString m_schema, m_table, m_targetSchema, m_targetName;
    QStringList m_tables;     // the table, then its partitions, parents first
    QStringList m_holdRows;   // the tables among them that hold rows themselves
    QHash<QString, QString> m_newNames;   // the tree's tables by their new names
    bool m_treeRead = false;
};

} // namespace qv
