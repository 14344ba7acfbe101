#pragma once
#include "platform/db/pgconnection.h"

#include <QString>
#include <QVector>
#include <functional>

namespace qv {

class PgToolJob;
class ScriptSpool;

// The progress channels of a synchronisation run.
enum DataSyncChannel { kSourceRowsChannel = 0, kTargetRowsChannel = 1, kAppliedChannel = 2 };

// One side of the synchronisation: where to connect (a connection of the run's own) and the
// schema of its tables.
struct DataSyncSide {
    PgConnectParams params;
    QString schema;
};

// What comparing one pair of tables found.
struct DataSyncPairResult {
    QString source, target;
    bool compared = false;   // false: `error` says why
    QString error;
    int inserted = 0, deleted = 0, updated = 0;
};

// The data synchronisation's Compare step as its wizard runs it on a worker thread
// (PgToolRun): every pair of tables compared on connections of the run's own, the script
// appended to a spool so that a script of any size stays out of memory. A pair that fails is
// logged and the next one compared; a cancel ends the run.
class DataSyncCompare {
public:
    DataSyncSide source, target;
    QVector<std::pair<QString, QString>> pairs;   // source and target table names
    QString scriptFileName, blobFileName;         // each pair's script and report, as last written
    // Called on the window's thread after each pair.
    std::function<void(const DataSyncPairResult &)> pairDone;

    void run(PgToolJob &job, ScriptSpool &script) const;
};

// Applies a spooled script on `connection` in one transaction, a piece of whole statements
// per round trip, reporting kAppliedChannel. Cancelled or failed, nothing is committed (the
// run closes its connection, which rolls the transaction back). Returns the statements run.
qint64 applySpooledScript(PgToolJob &job, PgConnection &connection, ScriptSpool &script);

} // namespace qv
