#include "databaseexport.h"

#include "platform/db/pgtoolrun.h"
#include "platform/store/atomicfile.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>

namespace qv {

namespace {

// The dump goes to a file beside `path`, renamed over it at the end: a failed or cancelled run
// leaves no half-written script and the old file as it was. A cancel that comes once the file
// is about to be put in place no longer stops it: the export is then done.
void dumpToFile(PgToolJob &job, PgDumper &dump, const QString &path)
{
    AsideFile file(path);
    file.open();
    try {
        dump.Backup(file.device());
    } catch (const PgError &) {
        throw;
    } catch (const std::exception &) {
        if (file.device().error() != QFileDevice::NoError)
            throw FileError(QStringLiteral("Cannot write \"%1\": %2")
                                .arg(QDir::toNativeSeparators(path), file.device().errorString())
                                .toStdString());
        throw;
    }
    job.passCancelPoint();
    file.commit();
}

} // namespace

void runDatabaseExport(PgToolJob &job, const PgConnectParams &params, const DatabaseExportOrder &order,
                       DatabaseExportResult &result, const ExportObjectDone &objectDone)
{
    result = DatabaseExportResult();
    if (!order.everyTable && order.tables.isEmpty()) {   // nothing ticked: an empty script
        if (!order.path.isEmpty())
            writeFileAtomically(order.path, QByteArray(), false);
        return;
    }
    PgConnection &connection = job.connect(params);
    PgDumper dump(connection);
    dump.Mode = order.mode;
    dump.ObjectTypes = order.objectTypes;
    dump.GenerateHeader = false;
    dump.CompleteInserts = order.completeInserts;
    dump.CreateConstraints = order.createConstraints;
    dump.WarnNeedsOutside = true;
    dump.SchemaNames = QStringList{order.schema};
    dump.TableNames = order.everyTable ? QStringList() : order.tables;
    dump.OnBackupProgress = [&](const QString &name, int percent) {
        job.checkCancelled();   // between objects; a statement running is cancelled by the server
        if (objectDone)
            objectDone(name, percent);
    };
    if (order.path.isEmpty()) {
        result.text = dump.Backup();
        job.passCancelPoint();
    } else {
        dumpToFile(job, dump, order.path);
    }
    result.objects = dump.ObjectsWritten;
    result.rows = dump.RowsWritten;
    result.leftOut = dump.LeftOut;
    result.warnings = dump.Warnings;
}

} // namespace qv
