#pragma once
#include "catalog/pgdumper.h"
#include "dbcomparer.h"
#include "platform/db/pgconnection.h"

#include <QString>
#include <QStringList>
#include <QVector>
#include <atomic>
#include <functional>
#include <optional>

namespace qv {

class PgToolJob;

// The progress channels of a comparison: the whole (reading both sides and comparing, as parts
// of kSchemaCompareSteps: the percents of the two sides read, then the comparison), and each
// side's reading on its own (0 to 100), since an online pair is read at the same time.
constexpr int kSchemaCompareChannel = 0;
constexpr qint64 kSchemaCompareSteps = 300;
constexpr int kSchemaCompareSourceChannel = 1, kSchemaCompareTargetChannel = 2;

enum class SchemaCompareMode { None, OnlineToOnline, OnlineToOffline, OfflineToOffline };

// One side of a schema comparison: a schema of a live database (read on a connection of the
// run's own) or a script file. An offline side needs no connection.
struct SchemaCompareSide {
    std::optional<PgConnectParams> connection;   // online: where it is read
    QString schema;       // online: the schema dumped
    QString scriptFile;   // offline: the script read
};

// The schema comparison's Compare step as its wizard runs it on a worker thread (PgToolRun):
// each side read (a live schema dumped from its catalog, or a script file), both structures
// compared, the script written. What was read and the result are kept here for the window.
// Two live schemas are read at the same time, the target on a second thread, each on its own
// connection into its own structure.
class SchemaCompareJob {
public:
    // Both sides online, a failure while reading one side is logged, the other side's reading
    // stopped, and the comparison still runs, on nothing: a script made against half a side
    // would create or drop what the other half holds. Otherwise a failure ends the run. No
    // mode: nothing is read and two empty structures are compared.
    SchemaCompareMode mode = SchemaCompareMode::None;
    SchemaCompareSide source, target;
    TDumpObjects dumpObjects;
    bool dumpConstraints = true;
    QVector<TDBObjectType> comparedTypes;

    // The results (read on the window's thread once the run has succeeded).
    QString sourceDump, targetDump;   // the dumps of the online sides
    bool readWhole = true;            // false: a side could not be read (logged)
    QString readFailure;              // the first side's failure, when not read whole
    QString targetSchema;             // the schema the script works in
    int sourceObjects = 0;            // objects of the source structure compared
    QStringList scriptLines;
    QVector<TScriptStatement> statements;
    int scriptStatements = 0;         // the statements the script runs, as the log counts them

    void run(PgToolJob &job);

private:
    struct SideRead;
    // Dumps and reads one live side; what fails is kept in `side`, nothing is thrown.
    void readLiveSide(PgToolJob &job, SideRead &side, SideRead &other) noexcept;
    // A side's reading has reached `percent`: its bar and the whole's.
    void sideProgress(PgToolJob &job, int channel, int percent);
    QString dump(PgToolJob &job, PgConnection &connection, const SchemaCompareSide &side, const QString &writtenFor,
                 int channel, const std::function<void()> &goOn);
    void readOnlineToOnline(PgToolJob &job, TDBStructure &sourceStructure, TDBStructure &targetStructure);
    void readOnlineToOffline(PgToolJob &job, TDBStructure &sourceStructure, TDBStructure &targetStructure);
    void readOfflineToOffline(PgToolJob &job, TDBStructure &sourceStructure, TDBStructure &targetStructure);
    // The schema of a script that is compared (chosen, or asked for on the window's thread),
    // its objects alone kept.
    QString keepComparedSchema(PgToolJob &job, TDBStructure &structure, const QString &preferred,
                               const QString &fileName);
    TPgScriptExtract extractor(PgToolJob &job, const QString &prefix = QString()) const;

    std::atomic<int> m_sourcePercent{0}, m_targetPercent{0};   // each side's reading so far
    PgConnection *m_targetConnection = nullptr;   // a live target's connection of the run, once read
};

} // namespace qv
