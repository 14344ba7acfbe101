#pragma once
#include <QString>
#include <QStringList>
#include <functional>
#include <initializer_list>

namespace qv {

class PgConnection;
class ScriptSpool;

// The server version the script is written for (kept for the wizard's choice; the statements
// written are the same for every supported server).
enum TSQLServerVersion { st_PostgreSQL_7x, st_PostgreSQL_8x };

// Compares the rows of a master table with those of a target table and writes the DELETE,
// UPDATE and INSERT statements that make the target equal to the master. Both tables are read
// ordered by the target's primary key and merged as two sorted streams, a batch at a time, so
// memory does not grow with the tables; a target without a primary key among the columns
// written is compared as a sorted multiset of whole rows (duplicates counted). Values are
// compared and written in the server's text form under fixed output settings (UTC, ISO dates,
// hex bytea), so every type round-trips between servers configured differently. Columns the
// server computes are neither compared nor written. A table's rows are its own, not those of
// the tables that inherit from it; a partitioned table's are those of its partitions.
class TTableDataComparer {
public:
    PgConnection *MasterConnection = nullptr, *TargetConnection = nullptr;
    QString MasterSchema, TargetSchema;
    QString MasterTableName, TargetTableName;
    // After each comparison the pair's script and a short report are written (whole) here.
    QString ScriptFileName, BlobFileName;
    TSQLServerVersion SourceServerVersion = st_PostgreSQL_8x, TargetServerVersion = st_PostgreSQL_8x;

    std::function<void(const QString &)> OnErrorMessage;
    std::function<void(int value, int maximum)> OnProgressUpdateMaster, OnProgressUpdateTarget;
    // Asked as the rows are merged: true ends the comparison with ToolCancelled.
    std::function<bool()> Cancelled;
    // When set, the script is appended here (a script of any size in bounded memory) and
    // scriptLines() stays empty.
    ScriptSpool *ScriptOutput = nullptr;

    // Compares the two tables; false (after OnErrorMessage) when a table is missing or the
    // two share no column. Throws PgError when a statement fails.
    bool CompareTables();

    int insertedCount() const { return m_inserted; }
    int updatedCount() const { return m_updated; }
    int deletedCount() const { return m_deleted; }
    // The script of the last comparison, one statement per line (without ScriptOutput).
    const QStringList &scriptLines() const { return m_script; }

private:
    // The statements' sections in order: to ScriptOutput or the kept lines, and to the files.
    void writeScript(std::initializer_list<ScriptSpool *> sections);

    QStringList m_script;
    int m_inserted = 0, m_updated = 0, m_deleted = 0;
};

} // namespace qv
