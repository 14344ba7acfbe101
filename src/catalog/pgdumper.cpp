#include "pgdumper.h"

#include "catalogmodel.h"
#include "platform/db/pgconnection.h"
#include "platform/db/pgquery.h"
#include "platform/db/pgquote.h"
#include "platform/store/atomicfile.h"

#include <QBuffer>
#include <QDateTime>
#include <QIODevice>
#include <QSet>
#include <stdexcept>

namespace qv {

// The dump reads inside a transaction of its own (one snapshot for the whole dump) or, when
// the caller's transaction is open, inside a savepoint; either way the settings it needs are
// local and vanish at its end, and the session is left as it was.
class DumpSession {
public:
    explicit DumpSession(PgConnection &connection) : m_conn(connection)
    {
        connection.prepareForStatement();   // a result still arriving (a grid's) is read to its end first
        switch (connection.transactionStatus()) {
        case PgTransactionStatus::Idle:
            m_conn.executeCommand(QStringLiteral("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY"));
            m_ownTransaction = true;
            break;
        case PgTransactionStatus::InTransaction:
            m_conn.executeCommand(QStringLiteral("SAVEPOINT qv_dump"));
            break;
        case PgTransactionStatus::InError:
            throw PgError(QStringLiteral("The current transaction is aborted: roll it back before dumping"),
                          QStringLiteral("25P02"));
        default:
            throw PgError(QStringLiteral("The connection is not ready for a dump"));
        }
        m_open = true;
        set(QStringLiteral("DateStyle"), QStringLiteral("ISO, YMD"));
        set(QStringLiteral("IntervalStyle"), QStringLiteral("postgres"));
        set(QStringLiteral("extra_float_digits"), QStringLiteral("3"));
        set(QStringLiteral("bytea_output"), QStringLiteral("hex"));
    }

    ~DumpSession()
    {
        if (!m_open)
            return;
        // Only reached when the dump failed: the failure that is on its way out is the one the
        // caller sees; a second failure while undoing the reads would only hide it.
        try {
            end();
        } catch (const std::exception &) {
        }
    }

    void set(const QString &name, const QString &value)
    {
        m_conn.executeCommand(QStringLiteral("SELECT pg_catalog.set_config($1, $2, true)"), {name, value});
    }

    void end()
    {
        m_open = false;
        if (m_ownTransaction) {
            m_conn.executeCommand(QStringLiteral("ROLLBACK"));
        } else {
            m_conn.executeCommand(QStringLiteral("ROLLBACK TO SAVEPOINT qv_dump"));
            m_conn.executeCommand(QStringLiteral("RELEASE SAVEPOINT qv_dump"));
        }
    }

private:
    PgConnection &m_conn;
    bool m_ownTransaction = false;
    bool m_open = false;
};

namespace {

class Output {
public:
    explicit Output(QIODevice &device) : m_device(device) {}
    void write(const QString &text)
    {
        const QByteArray bytes = text.toUtf8();
        if (!writeWhole(m_device, bytes))
            throw std::runtime_error(QStringLiteral("Cannot write the dump: %1").arg(m_device.errorString()).toStdString());
    }

private:
    QIODevice &m_device;
};

QString literalOrNull(const PgQuery &query, qint64 row, int field)
{
    if (query.isNull(row, field))
        return QStringLiteral("NULL");
    return quoteLiteral(query.value(row, field));
}

void writeDrops(Output &out, const CatalogModel &model)
{
    QString drops;
    const QVector<CatalogObject> &objects = model.objects();
    for (auto it = objects.rbegin(); it != objects.rend(); ++it)
        drops += it->dropSql;
    if (!drops.isEmpty())
        out.write(drops + QLatin1Char('\n'));
}

// Returns the number of rows written.
qint64 writeRows(PgConnection &connection, Output &out, const CatalogTableData &table, bool CompleteInserts, bool QuoteNames)
{
    QStringList select, names;
    QVector<bool> generated;
    bool overriding = false;
    for (const CatalogDataColumn &c : table.columns) {
        overriding = overriding || c.identityAlways;
        if (!c.generated)
            select << quoteIdent(c.name, true);
        if (!c.generated || !CompleteInserts)
            names << quoteIdent(c.name, QuoteNames);
        if (!c.generated || !CompleteInserts)
            generated << c.generated;
    }
    QString head = QStringLiteral("INSERT INTO ") + table.targetQualified;
    if (CompleteInserts)
        head += QStringLiteral(" (") + names.join(QStringLiteral(", ")) + QLatin1Char(')');
    if (overriding)
        head += QStringLiteral(" OVERRIDING SYSTEM VALUE");
    head += QStringLiteral(" VALUES (");
    const bool noValues = names.isEmpty();
    if (noValues)
        head = QStringLiteral("INSERT INTO ") + table.targetQualified + QStringLiteral(" DEFAULT VALUES;\n");

    connection.executeCommand(QStringLiteral("DECLARE qv_dump_rows NO SCROLL CURSOR FOR SELECT ") +
                                select.join(QStringLiteral(", ")) + QStringLiteral(" FROM ONLY ") + table.sourceQualified);
    PgQuery fetch(&connection);
    fetch.setParamCheck(false);
    fetch.setSQL(QStringLiteral("FETCH FORWARD 1000 FROM qv_dump_rows"));
    QString text;
    qint64 written = 0;
    for (;;) {
        fetch.open();
        fetch.fetchAll();
        const qint64 count = fetch.fetchedCount();
        written += count;
        text.clear();
        for (qint64 row = 0; row < count; ++row) {
            if (noValues) {
                text += head;
                continue;
            }
            text += head;
            int field = 0;
            for (int i = 0; i < generated.size(); ++i) {
                if (i > 0)
                    text += QStringLiteral(", ");
                text += generated[i] ? QStringLiteral("DEFAULT") : literalOrNull(fetch, row, field++);
            }
            text += QStringLiteral(");\n");
        }
        fetch.close();
        out.write(text);
        if (count < 1000)
            break;
    }
    connection.executeCommand(QStringLiteral("CLOSE qv_dump_rows"));
    out.write(QStringLiteral("\n"));
    return written;
}

void writeSequencePositions(PgConnection &connection, Output &out, const CatalogModel &model)
{
    QString text;
    for (const CatalogSequencePosition &s : model.sequences()) {
        PgQuery query(&connection);
        query.setParamCheck(false);
        query.setSQL(QStringLiteral("SELECT last_value, is_called FROM ") + s.sourceQualified);
        query.open();
        if (query.eof())
            continue;
        text += QStringLiteral("SELECT pg_catalog.setval(") + s.setvalTarget + QStringLiteral(", ") + query.fieldText(0) +
                QStringLiteral(", ") + (query.fieldText(1) == QLatin1String("t") ? QStringLiteral("true") : QStringLiteral("false")) +
                QStringLiteral(");\n");
        query.close();
    }
    if (!text.isEmpty())
        out.write(text + QLatin1Char('\n'));
}

} // namespace

PgDumper::PgDumper(PgConnection &connection) : m_connection(connection) {}

QString PgDumper::Backup()
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    Backup(buffer);
    return QString::fromUtf8(bytes);
}

QStringList PgDumper::schemasToDump() const
{
    QStringList schemas = SchemaNames;
    if (schemas.isEmpty())
        schemas << m_connection.currentSchema();
    if (!TargetSchema.isEmpty() && schemas.size() != 1)
        throw std::runtime_error("A target schema needs exactly one schema to dump");
    if (!TargetTableName.isEmpty() && TableNames.size() != 1)
        throw std::runtime_error("A new table name needs exactly one table to dump");
    return schemas;
}

QVector<CatalogModel> PgDumper::readModels(DumpSession &session, const QStringList &schemas, bool withData) const
{
    QVector<CatalogModel> models;
    for (const QString &schema : schemas) {
        session.set(QStringLiteral("search_path"), quoteIdent(schema, true));
        CatalogModel::Options options;
        options.sourceSchema = schema;
        options.targetSchema = TargetSchema;
        options.kinds = ObjectTypes;
        if (!models.isEmpty())
            options.kinds &= ~TDumpObjects(doLanguages);   // languages belong to the database: written once
        options.tableNames = TableNames;
        options.objectNames = ObjectNames;
        options.targetTableName = TargetTableName;
        options.quoteNames = QuoteNames;
        options.constraints = CreateConstraints;
        options.withData = withData;
        CatalogModel model;
        model.load(m_connection, options);
        models << model;
    }
    return models;
}

QVector<CatalogModel> PgDumper::ReadModels()
{
    const QStringList schemas = schemasToDump();
    DumpSession session(m_connection);
    QVector<CatalogModel> models = readModels(session, schemas, false);
    session.end();
    return models;
}

void PgDumper::Backup(QIODevice &device)
{
    const QStringList schemas = schemasToDump();
    const bool schemaPart = Mode != dmData;
    const bool dataPart = Mode == dmData || (Mode == dmAll && ObjectTypes.testFlag(doTables));

    DumpSession session(m_connection);
    const QVector<CatalogModel> models = readModels(session, schemas, dataPart);
    ObjectsWritten = 0;
    RowsWritten = 0;

    int total = 0, done = 0;
    for (const CatalogModel &model : models)
        total += (schemaPart ? int(model.objects().size()) : 0) + (dataPart ? int(model.tables().size()) : 0);
    auto progress = [&](const QString &name) {
        ++done;
        if (OnBackupProgress)
            OnBackupProgress(name, total > 0 ? done * 100 / total : 100);
    };

    Output out(device);
    if (GenerateHeader) {
        out.write(QStringLiteral("-- Quenvale for PostgreSQL dump\n-- Server version: %1\n-- Database: %2\n-- Written: %3\n\n")
                      .arg(m_connection.serverVersionText(), m_connection.databaseName(),
                           QDateTime::currentDateTime().toString(Qt::ISODate)));
    }
    if (ObjectTypes.testFlag(doDatabase))
        out.write(QStringLiteral("-- Database: %1\n\n").arg(quoteIdent(m_connection.databaseName())));

    // A function body may name objects created after it (a view, another function): the
    // server checks those only when the function runs, as it does for a restored dump.
    bool functions = false;
    for (const CatalogModel &model : models)
        for (const CatalogObject &o : model.objects())
            functions = functions || o.kind == CatalogKind::Function;
    functions = functions && schemaPart;
    if (functions)
        out.write(QStringLiteral("SET check_function_bodies = false;\n\n"));

    // The expressions the server wrote name the dumped schema's objects without the schema.
    auto searchPath = [&](const CatalogModel &model) {
        out.write(QStringLiteral("SET search_path = ") + quoteIdent(model.targetSchema(), QuoteNames) + QStringLiteral(";\n\n"));
    };
    // Every drop comes before every create, the last created first, so that objects that
    // depend on others (also across the dumped schemas) go first.
    if (schemaPart && AddDrop)
        for (auto m = models.size() - 1; m >= 0; --m) {
            searchPath(models[m]);
            writeDrops(out, models[m]);
        }
    for (int m = 0; m < models.size(); ++m) {
        const CatalogModel &model = models[m];
        session.set(QStringLiteral("search_path"), quoteIdent(schemas[m], true));
        if (schemaPart) {
            searchPath(model);
            for (const CatalogObject &o : model.objects())
                if (!o.postData()) {
                    out.write(o.createSql + QLatin1Char('\n'));
                    ++ObjectsWritten;
                    progress(o.name);
                }
        }
        if (dataPart) {
            for (const CatalogTableData &table : model.tables()) {
                RowsWritten += writeRows(m_connection, out, table, CompleteInserts, QuoteNames);
                progress(table.name);
            }
            writeSequencePositions(m_connection, out, model);
        }
        if (schemaPart)
            for (const CatalogObject &o : model.objects())
                if (o.postData()) {
                    out.write(o.createSql + QLatin1Char('\n'));
                    ++ObjectsWritten;
                    progress(o.name);
                }
    }
    if (functions)
        out.write(QStringLiteral("RESET check_function_bodies;\n"));
    session.end();
}

} // namespace qv
