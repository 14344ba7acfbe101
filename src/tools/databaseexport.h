#pragma once
#include "catalog/pgdumper.h"
#include "platform/db/pgconnection.h"

#include <QString>
#include <QStringList>
#include <functional>

namespace qv {

class PgToolJob;

// What the export window asks for, taken from its controls before the run starts.
struct DatabaseExportOrder {
    TDumpMode mode = dmAll;
    TDumpObjects objectTypes;
    bool completeInserts = false;
    bool createConstraints = false;
    QString schema;
    bool everyTable = true;   // the whole schema; otherwise only `tables`
    QStringList tables;
    QString path;             // the script file; empty = the script is kept as text
};

// What a finished export wrote.
struct DatabaseExportResult {
    QString text;             // the script, when no file was asked for
    int objects = 0;
    qint64 rows = 0;
    QStringList leftOut;      // objects the script cannot make
    QStringList warnings;     // rows not written, and what may not load (rows, keys to schemas left out)
};

// Called on the worker thread after each object the dump wrote.
using ExportObjectDone = std::function<void(const QString &objectName, int percent)>;

// The export's work, run on a tool run's worker thread on a connection of the run's own made
// with `params`: dumps the schema (or its ticked tables) into a file written aside and renamed
// over the old one only when the dump succeeded, or into the result's text. A cancel stops it
// after the statement or object in progress; the old file is then left as it was.
void runDatabaseExport(PgToolJob &job, const PgConnectParams &params, const DatabaseExportOrder &order,
                       DatabaseExportResult &result, const ExportObjectDone &objectDone = {});

} // namespace qv
