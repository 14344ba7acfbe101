#include "schemacomparejob.h"
#include "comparescript.h"
#include "comparetargetcatalog.h"

#include "platform/db/pgquote.h"
#include "platform/db/pgtoolrun.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace qv {

namespace {

// The whole's parts once both sides are read: comparing.
constexpr int kCompareStep = 2;

void stepDone(PgToolJob &job, int step, int percent = 100)
{
    job.progress(kSchemaCompareChannel, qint64(step) * 100 + percent, kSchemaCompareSteps);
    job.checkCancelled();
}

// Thrown inside a side's reading once the other side failed: this side's reading ends.
class SideStopped : public std::runtime_error {
public:
    SideStopped() : std::runtime_error("stopped") {}
};

} // namespace

// One live side read on its own connection (the source on the worker, the target on a thread
// of its own): dumped, then the dump read into its structure.
struct SchemaCompareJob::SideRead {
    SideRead(const SchemaCompareSide &side, const QString &writtenFor, int channel, const QString &name,
             TDBStructure &structure)
        : side(side), writtenFor(writtenFor), channel(channel), name(name), structure(structure)
    {
    }

    const SchemaCompareSide &side;
    const QString writtenFor;   // the schema the dump is written for ("" = its own)
    const int channel;
    const QString name;         // "source", "target": named in the failure's message
    TDBStructure &structure;
    PgConnection *connection = nullptr;
    PGconn *handle = nullptr;   // the connection's, for a stop from the other side's thread
    std::shared_ptr<std::atomic<bool>> cancelOnItsWay = std::make_shared<std::atomic<bool>>(false);
    std::atomic<bool> stopped{false};   // the other side failed: this one need not go on
    QString dump;
    QString failure;                    // why it could not be read (empty: read whole)

    // Stops this side's reading: at its next object or statement, and its running statement
    // cancelled on the server. The request goes from a thread of its own that nobody waits
    // for (a server gone quiet may hold it for ever), one at a time: the next is sent once the
    // last has been taken. A stopped side's connection is used for nothing more.
    void stop(PgToolJob &job)
    {
        stopped = true;
        if (!handle || cancelOnItsWay->exchange(true))
            return;
        auto onItsWay = cancelOnItsWay;
        if (!job.cancelStatementOn(handle, [onItsWay](bool, const QString &) { onItsWay->store(false); }))
            onItsWay->store(false);
    }
    void finish()
    {
        std::lock_guard lock(m_mutex);
        m_ended = true;
        m_endedChanged.notify_all();
    }
    // Waits until this side's reading has ended, stopping it first when `stopIt` or once the
    // run is cancelled. A cancel sent between two statements reaches none, so it is sent
    // again until the side has ended.
    void waitForEnd(bool stopIt, PgToolJob &job)
    {
        std::unique_lock lock(m_mutex);
        while (!m_ended) {
            if (stopIt || job.cancelled()) {
                lock.unlock();
                stop(job);
                lock.lock();
            }
            m_endedChanged.wait_for(lock, std::chrono::milliseconds(100), [this] { return m_ended; });
        }
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_endedChanged;
    bool m_ended = false;
};

TPgScriptExtract SchemaCompareJob::extractor(PgToolJob &job, const QString &prefix) const
{
    TPgScriptExtract extract;
    auto log = [&job, prefix](const QString &text) { job.log(prefix + text); };
    extract.OnLogNextLine = extract.OnErrorMessage = extract.OnDebugMessage = log;
    return extract;
}

void SchemaCompareJob::sideProgress(PgToolJob &job, int channel, int percent)
{
    (channel == kSchemaCompareSourceChannel ? m_sourcePercent : m_targetPercent) = percent;
    job.progress(channel, percent, 100);
    job.progress(kSchemaCompareChannel, m_sourcePercent + m_targetPercent, kSchemaCompareSteps);
}

QString SchemaCompareJob::dump(PgToolJob &job, PgConnection &connection, const SchemaCompareSide &side,
                               const QString &writtenFor, int channel, const std::function<void()> &goOn)
{
    PgDumper dump(connection);
    dump.GenerateHeader = false;
    dump.Mode = dmSchema;
    dump.AddDrop = false;
    dump.CreateConstraints = dumpConstraints;
    dump.ObjectTypes = dumpObjects;
    dump.SchemaNames = {side.schema};
    dump.TargetSchema = writtenFor;
    dump.OnBackupProgress = [&](const QString &, int percent) {
        sideProgress(job, channel, percent * 9 / 10);
        goOn();
    };
    return dump.Backup();
}

void SchemaCompareJob::run(PgToolJob &job)
{
    m_sourcePercent = m_targetPercent = 0;
    m_targetConnection = nullptr;
    TDBStructure sourceStructure, targetStructure;
    switch (mode) {
    case SchemaCompareMode::OnlineToOnline:
        readOnlineToOnline(job, sourceStructure, targetStructure);
        break;
    case SchemaCompareMode::OnlineToOffline:
        readOnlineToOffline(job, sourceStructure, targetStructure);
        break;
    case SchemaCompareMode::OfflineToOffline:
        readOfflineToOffline(job, sourceStructure, targetStructure);
        break;
    case SchemaCompareMode::None:
        break;
    }
    sideProgress(job, kSchemaCompareSourceChannel, 100);
    sideProgress(job, kSchemaCompareTargetChannel, 100);
    job.checkCancelled();
    TDBComparer comparer;
    comparer.OnLogNextLine = comparer.OnErrorMessage = [&job](const QString &text) { job.log(text); };
    comparer.ObjectTypes = comparedTypes;
    comparer.TargetSchema = targetSchema;
    std::optional<TCompareTargetCatalog> targetCatalog;
    if (m_targetConnection) {
        targetCatalog.emplace(*m_targetConnection, targetSchema);
        comparer.TargetCatalog = &*targetCatalog;
    }
    comparer.CompareDatabases(sourceStructure, targetStructure);
    sourceObjects = int(sourceStructure.objects.size());
    scriptLines = comparer.scriptLines();
    statements = comparer.statements();
    scriptStatements = comparer.scriptStatementCount();
    stepDone(job, kCompareStep);
}

void SchemaCompareJob::readLiveSide(PgToolJob &job, SideRead &side, SideRead &other) noexcept
{
    auto goOn = [&] {
        job.checkCancelled();
        if (side.stopped)
            throw SideStopped();
    };
    bool failed = false;
    QString why;
    try {
        side.dump = dump(job, *side.connection, side.side, side.writtenFor, side.channel, goOn);
        goOn();
        // the two sides log at the same time: each line says whose it is
        TPgScriptExtract extract = extractor(job, QStringLiteral("The ") + side.name + QStringLiteral(": "));
        extract.OnNextStatement = [&] {
            if (job.cancelled() || side.stopped)
                throw ScriptReadStopped();
        };
        extract.ExtractFromText(side.dump, side.structure);
        sideProgress(job, side.channel, 100);
    } catch (const std::exception &e) {
        failed = true;
        why = QStringLiteral(": ") + QString::fromUtf8(e.what());
    } catch (...) {
        failed = true;
        why = QStringLiteral(".");
    }
    if (failed && (job.cancelled() || side.stopped))
        side.structure.clear();   // a cancelled or stopped statement fails too: a side stopped halfway is not compared
    else if (failed)
        side.failure = QStringLiteral("The ") + side.name + QStringLiteral(" could not be read") + why;
    side.finish();
    if (failed)
        other.waitForEnd(true, job);   // the run is cancelled or this side failed: the other goes no further
}

void SchemaCompareJob::readOnlineToOnline(PgToolJob &job, TDBStructure &sourceStructure, TDBStructure &targetStructure)
{
    targetSchema = target.schema;
    SideRead sourceRead{source, targetSchema, kSchemaCompareSourceChannel, QStringLiteral("source"), sourceStructure};
    SideRead targetRead{target, QString(), kSchemaCompareTargetChannel, QStringLiteral("target"), targetStructure};
    for (SideRead *side : {&sourceRead, &targetRead}) {
        try {
            side->connection = &job.connect(*side->side.connection);
        } catch (const ToolCancelled &) {
            throw;
        } catch (const std::exception &e) {
            job.checkCancelled();
            readFailure = QStringLiteral("The ") + side->name + QStringLiteral(" could not be read: ") + QString::fromUtf8(e.what());
            job.log(readFailure);
            readWhole = false;
            return;   // neither side is read
        }
        side->handle = side->connection->handle();
    }
    {
        // the target is read on a thread of its own while this one reads the source; the
        // thread is joined before anything here can leave
        std::thread targetThread([&] { readLiveSide(job, targetRead, sourceRead); });
        readLiveSide(job, sourceRead, targetRead);
        targetRead.waitForEnd(false, job);
        targetThread.join();
    }
    job.checkCancelled();
    sourceDump = sourceRead.dump;
    targetDump = targetRead.dump;
    m_targetConnection = targetRead.connection;
    for (const SideRead *side : {&sourceRead, &targetRead}) {
        if (side->failure.isEmpty())
            continue;
        job.log(side->failure);
        if (readWhole)
            readFailure = side->failure;
        readWhole = false;
    }
    if (!readWhole) {
        // what could not be read is logged; half of a side is not compared
        m_targetConnection = nullptr;
        sourceStructure.clear();
        targetStructure.clear();
    }
}

void SchemaCompareJob::readOnlineToOffline(PgToolJob &job, TDBStructure &sourceStructure, TDBStructure &targetStructure)
{
    // the target script is read first: its schema is the one the source is written for
    TPgScriptExtract targetExtract = extractor(job);
    targetExtract.ScriptFile = target.scriptFile;
    targetExtract.ExtractFromFile(targetStructure);
    targetSchema = keepComparedSchema(job, targetStructure, source.schema, target.scriptFile);
    if (targetSchema != source.schema)
        job.log(QStringLiteral("The source schema %1 is compared with schema %2 of the target script %3.")
                    .arg(quoteIdent(source.schema), quoteIdent(targetSchema), target.scriptFile));
    sideProgress(job, kSchemaCompareTargetChannel, 100);
    job.checkCancelled();
    sourceDump = dump(job, job.connect(*source.connection), source, targetSchema, kSchemaCompareSourceChannel,
                      [&job] { job.checkCancelled(); });
    extractor(job).ExtractFromText(sourceDump, sourceStructure);
}

void SchemaCompareJob::readOfflineToOffline(PgToolJob &job, TDBStructure &sourceStructure, TDBStructure &targetStructure)
{
    TPgScriptExtract sourceExtract = extractor(job);
    sourceExtract.ScriptFile = source.scriptFile;
    sourceExtract.ExtractFromFile(sourceStructure);
    const QStringList sourceSchemas = sourceStructure.schemas();
    const QString sourceSchema = keepComparedSchema(job, sourceStructure, QString(), source.scriptFile);
    sideProgress(job, kSchemaCompareSourceChannel, 100);
    job.checkCancelled();
    TPgScriptExtract targetExtract = extractor(job);
    targetExtract.ScriptFile = target.scriptFile;
    targetExtract.ExtractFromFile(targetStructure);
    targetSchema = keepComparedSchema(job, targetStructure, sourceSchema, target.scriptFile);
    if (sourceSchema == targetSchema)
        return;
    job.log(QStringLiteral("Schema %1 of the source script %2 is compared with schema %3 of the target script %4.")
                .arg(sourceSchema.isEmpty() ? QStringLiteral("(unqualified names)") : quoteIdent(sourceSchema),
                     source.scriptFile, quoteIdent(targetSchema), target.scriptFile));
    if (sourceSchemas.contains(targetSchema))
        throw ScriptReadError(QStringLiteral("The script %1 holds schema %2 besides %3: the two cannot be told apart "
                                             "once %3 is read as the target's %2.")
                                  .arg(source.scriptFile, quoteIdent(targetSchema), quoteIdent(sourceSchema))
                                  .toStdString());
    if (!sourceSchema.isEmpty()) {
        // the source script read again as if written for the target's schema
        sourceExtract.RenameFrom = sourceSchema;
        sourceExtract.RenameTo = targetSchema;
        sourceExtract.ExtractFromFile(sourceStructure);
    }
    sourceStructure.keepSchema(targetSchema);
}

QString SchemaCompareJob::keepComparedSchema(PgToolJob &job, TDBStructure &structure, const QString &preferred,
                                             const QString &fileName)
{
    const QStringList schemas = structure.schemas();
    QString schema;
    if (scriptSchemaIsAsked(schemas, preferred)) {
        // the question is the window's to ask; the answer is kept where the run can read it
        auto answer = std::make_shared<QString>();
        job.waitOnWindow([answer, schemas, preferred, fileName] { *answer = chooseScriptSchema(schemas, preferred, fileName); });
        schema = *answer;
    } else {
        schema = chooseScriptSchema(schemas, preferred, fileName);
    }
    const int leftOut = structure.keepSchema(schema);
    if (leftOut > 0)
        job.log(QStringLiteral("%1: %2 objects outside schema %3 are left out of the comparison")
                    .arg(fileName, QString::number(leftOut), quoteIdent(schema)));
    return schema;
}

} // namespace qv
