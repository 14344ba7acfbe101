#pragma once
#include "catalog/pgdumper.h"
#include "dbcomparer.h"
#include "platform/db/pgconnection.h"

#include <QString>
#include <QStringList>
#include <QVector>
#include <optional>

namespace qv {

class PgToolJob;

// The progress channel of a comparison: the reading of both sides and the comparison, as
// parts of kSchemaCompareSteps.
constexpr int kSchemaCompareChannel = 0;
constexpr qint64 kSchemaCompareSteps = 300;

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
class SchemaCompareJob {
public:
    // Both sides online, a failure while reading them is logged and the comparison still runs
    // (on what was read); otherwise it ends the run. No mode: nothing is read and two empty
    // structures are compared.
    SchemaCompareMode mode = SchemaCompareMode::None;
    SchemaCompareSide source, target;
    TDumpObjects dumpObjects;
    bool dumpConstraints = true;
    QVector<TDBObjectType> comparedTypes;

    // The results (read on the window's thread once the run has succeeded).
    QString sourceDump, targetDump;   // the dumps of the online sides
    bool readWhole = true;            // false: a side could not be read (logged)
    QString targetSchema;             // the schema the script works in
    int sourceObjects = 0;            // objects of the source structure compared
    QStringList scriptLines;
    QVector<TScriptStatement> statements;

    void run(PgToolJob &job);

private:
    QString dump(PgToolJob &job, const SchemaCompareSide &side, const QString &targetSchema, int step);
    void readOnlineToOnline(PgToolJob &job, TDBStructure &sourceStructure, TDBStructure &targetStructure);
    void readOnlineToOffline(PgToolJob &job, TDBStructure &sourceStructure, TDBStructure &targetStructure);
    void readOfflineToOffline(PgToolJob &job, TDBStructure &sourceStructure, TDBStructure &targetStructure);
    // The schema of a script that is compared (chosen, or asked for on the window's thread),
    // its objects alone kept.
    QString keepComparedSchema(PgToolJob &job, TDBStructure &structure, const QString &preferred,
                               const QString &fileName);
    TPgScriptExtract extractor(PgToolJob &job) const;
};

} // namespace qv
