// A whole database through the dumper's tool and back: dump every user schema with qvdump,
// load the script into an empty database with psql (stopping at the first error), then the
// server's own pg_dump of both databases must describe the same schema, every table must hold
// the same rows, and a dump of the copy must equal the first dump.
#include "catalog/pgdumper.h"
#include "platform/db/pgquery.h"
#include "support/pgtestdb.h"

#include <QDir>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace qv;
using namespace qv::test;

namespace {

struct ToolRun {
    int exitCode = -1;
    QByteArray out, err;
};

ToolRun run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PGPASSWORD"), pgServer().superPassword);
    process.setProcessEnvironment(env);
    process.start(program, arguments);
    ToolRun result;
    if (!process.waitForFinished(300000)) {
        result.err = "did not finish: " + process.errorString().toUtf8();
        return result;
    }
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    return result;
}

QString conninfo(const QString &database)
{
    const PgServer s = pgServer();
    return QStringLiteral("host=%1 port=%2 user=%3 dbname=%4")
        .arg(s.host, QString::number(s.port), s.superUser, database);
}

QStringList serverArguments(const QString &database)
{
    const PgServer s = pgServer();
    return {QStringLiteral("-h"), s.host, QStringLiteral("-p"), QString::number(s.port), QStringLiteral("-U"), s.superUser,
            QStringLiteral("-d"), database};
}

QString pgBin(const char *tool) { return requireEnv("PGBIN") + QLatin1Char('/') + QLatin1String(tool); }

// pg_dump --schema-only without comments, SET lines, blank lines and its session keys, sorted.
QStringList oracleSchema(const QString &database)
{
    const ToolRun dump = run(pgBin("pg_dump"), serverArguments(database) << QStringLiteral("--schema-only"));
    EXPECT_EQ(dump.exitCode, 0) << dump.err.toStdString();
    QStringList lines;
    for (const QString &line : QString::fromUtf8(dump.out).split(QLatin1Char('\n'))) {
        if (line.isEmpty() || line.startsWith(QLatin1String("--")) || line.startsWith(QLatin1String("SET ")) ||
            line.startsWith(QLatin1String("\\restrict")) || line.startsWith(QLatin1String("\\unrestrict")))
            continue;
        lines << line;
    }
    lines.sort();
    return lines;
}

// Every table's and materialized view's rows as one checksum of their sorted text.
QMap<QString, QString> rowChecksums(const QString &database)
{
    auto c = connectTo(database, true);
    QMap<QString, QString> sums;
    const QStringList tables = queryColumn(
        *c, QStringLiteral("SELECT c.oid::pg_catalog.regclass::text FROM pg_catalog.pg_class c"
                           " JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace"
                           " WHERE c.relkind IN ('r', 'm') AND n.nspname <> 'information_schema' AND n.nspname !~ '^pg_'"));
    for (const QString &table : tables)
        sums.insert(table, queryValue(*c, QStringLiteral("SELECT count(*) || ' ' || md5(coalesce(string_agg(x::text, "
                                                         "E'\\n' ORDER BY x::text), '')) FROM ") +
                                              table + QStringLiteral(" x")));
    return sums;
}

void expectRoundTrip(const QString &source)
{
    const QString copy = source + QStringLiteral("_copy");
    recreateDatabase(copy);
    QTemporaryDir dir;
    const QString script = dir.filePath(QStringLiteral("dump.sql"));

    const ToolRun first = run(QStringLiteral(QV_QVDUMP), {conninfo(source)});
    ASSERT_EQ(first.exitCode, 0) << first.err.toStdString();
    QFile file(script);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(first.out);
    file.close();

    const ToolRun load = run(pgBin("psql"), serverArguments(copy) << QStringLiteral("-X") << QStringLiteral("-q")
                                                              << QStringLiteral("-v") << QStringLiteral("ON_ERROR_STOP=1")
                                                              << QStringLiteral("-f") << script);
    ASSERT_EQ(load.exitCode, 0) << load.err.toStdString();

    const QStringList original = oracleSchema(source), restored = oracleSchema(copy);
    EXPECT_GT(original.size(), 20);
    EXPECT_EQ(restored.join(QLatin1Char('\n')).toStdString(), original.join(QLatin1Char('\n')).toStdString());
    EXPECT_EQ(rowChecksums(copy), rowChecksums(source));

    const ToolRun second = run(QStringLiteral(QV_QVDUMP), {conninfo(copy)});
    ASSERT_EQ(second.exitCode, 0) << second.err.toStdString();
    EXPECT_EQ(second.out.toStdString(), first.out.toStdString());
}

} // namespace

// Security settings, an extension's type, a range type, rules, collations, statistics,
// partitions across schemas with a foreign key to their parent, a materialized view with its
// index, an inherited default dropped, identity in a partitioned table, fresh and used sequences.
TEST(DumpRoundTrip, EveryKindOfObjectComesBackTheSame)
{
    const QString source = fixtureDatabase(QStringLiteral("qvt_roundtrip"), QStringLiteral("roundtrip.sql"), true);
    expectRoundTrip(source);

    // counters go on where they were: a fresh sequence does not skip its first value, and the
    // next identity of a partitioned table follows the copied rows
    auto copy = connectTo(source + QStringLiteral("_copy"), true);
    EXPECT_EQ(queryValue(*copy, QStringLiteral("SELECT nextval('sales.fresh_seq')")), QStringLiteral("1"));
    EXPECT_EQ(queryValue(*copy, QStringLiteral("SELECT nextval('sales.reset_seq')")), QStringLiteral("42"));
    EXPECT_EQ(queryValue(*copy, QStringLiteral("SELECT nextval('sales.used_seq')")), QStringLiteral("16"));
    EXPECT_EQ(queryValue(*copy, QStringLiteral("INSERT INTO sales.orders (customer_id, placed) VALUES (1, '2024-05-05')"
                                               " RETURNING id")),
              QStringLiteral("4"));
    // the function that PUBLIC lost stays out of its reach
    EXPECT_EQ(queryValue(*copy, QStringLiteral("SELECT has_function_privilege('public', 'sales.secret()', 'EXECUTE')")),
              QStringLiteral("f"));
}

// The demo database: a view grouped by its table's key needs that key before the view.
TEST(DumpRoundTrip, TheDemoDatabaseComesBackTheSame)
{
    expectRoundTrip(fixtureDatabase(QStringLiteral("qvt_roundtrip_demo"), QStringLiteral("demo.sql"), true));
}

TEST(DumpRoundTrip, TheToolSaysWhyItFailed)
{
    const ToolRun missing = run(QStringLiteral(QV_QVDUMP), {conninfo(QStringLiteral("qvt_no_such_database"))});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_TRUE(missing.err.startsWith("qvdump: ")) << missing.err.toStdString();
    EXPECT_TRUE(missing.err.contains("qvt_no_such_database")) << missing.err.toStdString();
    EXPECT_TRUE(missing.out.isEmpty());

    const ToolRun schema = run(QStringLiteral(QV_QVDUMP), {QStringLiteral("--schema"), QStringLiteral("no such schema"),
                                                       conninfo(pgServer().database)});
    EXPECT_EQ(schema.exitCode, 1);
    EXPECT_TRUE(schema.err.contains("no such schema")) << schema.err.toStdString();
}

// A dump of some tables brings the extensions those tables use, and no other.
TEST(DumpRoundTrip, ATableBringsTheExtensionOfItsColumns)
{
    const QString source = fixtureDatabase(QStringLiteral("qvt_roundtrip"), QStringLiteral("roundtrip.sql"), true);
    auto c = connectTo(source, true);
    const QString create = QStringLiteral("CREATE EXTENSION IF NOT EXISTS citext WITH SCHEMA public;");
    for (const auto &[table, wanted] : {std::pair{QStringLiteral("customers"), true}, std::pair{QStringLiteral("audit_log"), false}}) {
        PgDumper dump(*c);
        dump.GenerateHeader = false;
        dump.SchemaNames = {QStringLiteral("sales")};
        dump.TableNames = {table};
        EXPECT_EQ(dump.Backup().contains(create), wanted) << table.toStdString();
    }
}
