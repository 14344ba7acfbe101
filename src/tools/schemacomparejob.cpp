#include "schemacomparejob.h"
#include "comparescript.h"

#include "platform/db/pgquote.h"
#include "platform/db/pgtoolrun.h"

#include <memory>

namespace qv {

namespace {

// The parts of kSchemaCompareSteps: reading the source, reading the target, comparing.
constexpr int kSourceStep = 0, kTargetStep = 1, kCompareStep = 2;

void stepDone(PgToolJob &job, int step, int percent = 100)
{
    job.progress(kSchemaCompareChannel, qint64(step) * 100 + percent, kSchemaCompareSteps);
    job.checkCancelled();
}

} // namespace

TPgScriptExtract SchemaCompareJob::extractor(PgToolJob &job) const
{
    TPgScriptExtract extract;
    auto log = [&job](const QString &text) { job.log(text); };
    extract.OnLogNextLine = extract.OnErrorMessage = extract.OnDebugMessage = log;
    return extract;
}

QString SchemaCompareJob::dump(PgToolJob &job, const SchemaCompareSide &side, const QString &writtenFor, int step)
{
    PgDumper dump(job.connect(*side.connection));
    dump.GenerateHeader = false;
    dump.Mode = dmSchema;
    dump.AddDrop = false;
    dump.CreateConstraints = dumpConstraints;
    dump.ObjectTypes = dumpObjects;
    dump.SchemaNames = {side.schema};
    dump.TargetSchema = writtenFor;
    dump.OnBackupProgress = [&job, step](const QString &, int percent) { stepDone(job, step, percent * 9 / 10); };
    return dump.Backup();
}

void SchemaCompareJob::run(PgToolJob &job)
{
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
    stepDone(job, kTargetStep);
    TDBComparer comparer;
    comparer.OnLogNextLine = comparer.OnErrorMessage = [&job](const QString &text) { job.log(text); };
    comparer.ObjectTypes = comparedTypes;
    comparer.TargetSchema = targetSchema;
    comparer.CompareDatabases(sourceStructure, targetStructure);
    sourceObjects = int(sourceStructure.objects.size());
    scriptLines = comparer.scriptLines();
    statements = comparer.statements();
    stepDone(job, kCompareStep);
}

void SchemaCompareJob::readOnlineToOnline(PgToolJob &job, TDBStructure &sourceStructure, TDBStructure &targetStructure)
{
    targetSchema = target.schema;
    try {
        sourceDump = dump(job, source, targetSchema, kSourceStep);
        extractor(job).ExtractFromText(sourceDump, sourceStructure);
        stepDone(job, kSourceStep);
        targetDump = dump(job, target, QString(), kTargetStep);
        extractor(job).ExtractFromText(targetDump, targetStructure);
    } catch (const ToolCancelled &) {
        throw;
    } catch (const std::exception &e) {
        job.checkCancelled();   // a cancelled statement fails too: that is the cancel, not a failure
        // what could not be read is logged; the comparison runs on what was
        job.log(QString::fromUtf8(e.what()));
        readWhole = false;
    }
}

void SchemaCompareJob::readOnlineToOffline(PgToolJob &job, TDBStructure &sourceStructure, TDBStructure &targetStructure)
{
    // the target script is read first: its schema is the one the source is written for
    TPgScriptExtract targetExtract = extractor(job);
    targetExtract.ScriptFile = target.scriptFile;
    targetExtract.ExtractFromFile(targetStructure);
    targetSchema = keepComparedSchema(job, targetStructure, source.schema, target.scriptFile);
    stepDone(job, kSourceStep);
    sourceDump = dump(job, source, targetSchema, kTargetStep);
    extractor(job).ExtractFromText(sourceDump, sourceStructure);
}

void SchemaCompareJob::readOfflineToOffline(PgToolJob &job, TDBStructure &sourceStructure, TDBStructure &targetStructure)
{
    TPgScriptExtract sourceExtract = extractor(job);
    sourceExtract.ScriptFile = source.scriptFile;
    sourceExtract.ExtractFromFile(sourceStructure);
    const QStringList sourceSchemas = sourceStructure.schemas();
    const QString sourceSchema = keepComparedSchema(job, sourceStructure, QString(), source.scriptFile);
    stepDone(job, kSourceStep);
    TPgScriptExtract targetExtract = extractor(job);
    targetExtract.ScriptFile = target.scriptFile;
    targetExtract.ExtractFromFile(targetStructure);
    targetSchema = keepComparedSchema(job, targetStructure, sourceSchema, target.scriptFile);
    if (sourceSchema == targetSchema)
        return;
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
