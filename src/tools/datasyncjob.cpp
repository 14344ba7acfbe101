/*
 * Compares each listed pair of tables on two connections of the run's own and spools the
 * differences as a script, then can replay such a spool in one transaction. run builds one
 * TTableDataComparer for every pair, changes only its table names and error sink between pairs,
 * and posts each pair's outcome to the window's thread through job.post. applySpooledScript reads
 * the spool in pieces of about kApplyPieceBytes of whole statements, runs each piece as one query,
 * and commits only after the last piece and a final cancel check.
 */
#include "datasyncjob.h"

#include "platform/db/pgquery.h"
#include "platform/db/pgtoolrun.h"
#include "scriptspool.h"
#include "tabledatacomparer.h"

namespace qv {

namespace {

// A round trip carries this much of the script: large enough that the network's turns do
// not count, small enough that a cancel is answered at once.
constexpr qint64 kApplyPieceBytes = 256 * 1024;

} // namespace

void DataSyncCompare::run(PgToolJob &job, ScriptSpool &script) const
{
    PgConnection &master = job.connect(source.params);
    PgConnection &targetConnection = job.connect(target.params);
    TTableDataComparer comparer;
    comparer.MasterConnection = &master;
    comparer.TargetConnection = &targetConnection;
    comparer.MasterSchema = source.schema;
    comparer.TargetSchema = target.schema;
    comparer.ScriptFileName = scriptFileName;
    comparer.BlobFileName = blobFileName;
    comparer.ScriptOutput = &script;
    // These callbacks capture the job by reference; the comparer is local to run, so it never
    // outlives the job they point at.
    comparer.Cancelled = [&job] { return job.cancelled(); };
    comparer.OnProgressUpdateMaster = [&job](int value, int maximum) { job.progress(kSourceRowsChannel, value, maximum); };
    comparer.OnProgressUpdateTarget = [&job](int value, int maximum) { job.progress(kTargetRowsChannel, value, maximum); };
    for (const auto &[sourceTable, targetTable] : pairs) {
        // Checked before each pair, so a cancel that came during the last pair's bookkeeping ends
        // the run before another comparison starts.
        job.checkCancelled();
        DataSyncPairResult result;
        result.source = sourceTable;
        result.target = targetTable;
        comparer.MasterTableName = sourceTable;
        comparer.TargetTableName = targetTable;
        // The error sink is set again for every pair because it points at this iteration's local
        // result; an earlier pair's result is out of scope by then.
        comparer.OnErrorMessage = [&result](const QString &text) { result.error = text; };
        try {
            result.compared = comparer.CompareTables();
            result.inserted = comparer.insertedCount();
            result.deleted = comparer.deletedCount();
            result.updated = comparer.updatedCount();
        } catch (const ToolCancelled &) {
            throw;
        } catch (const std::exception &e) {
            job.checkCancelled();   // a statement cancelled on purpose ends the run, not the pair
            result.error = QString::fromUtf8(e.what());
        }
        // The result is copied into the posted callback, since the local goes out of scope before
        // the window's thread runs it.
        if (pairDone)
            job.post([done = pairDone, result] { done(result); });
    }
}

qint64 applySpooledScript(PgToolJob &job, PgConnection &connection, ScriptSpool &script)
{
    connection.startTransaction();
    qint64 applied = 0;
    const qint64 total = script.statements();
    job.progress(kAppliedChannel, 0, total);
    // Each callback's statement count is added to `applied`, so the progress reaches `total` once
    // every piece has run.
    script.read(kApplyPieceBytes, [&](const QByteArray &piece, int statements) {
        job.checkCancelled();
        PgQuery q(&connection);
        q.setParamCheck(false);
        q.setTypedText(true);   // several statements in one round trip
        q.setSQL(QString::fromUtf8(piece));
        q.execute();
        applied += statements;
        job.progress(kAppliedChannel, applied, total);
        return true;
    });
    // Checked once more after the last piece: a cancel that arrived while it ran still keeps the
    // transaction from being committed.
    job.checkCancelled();
    connection.commit();
    return applied;
}

} // namespace qv
