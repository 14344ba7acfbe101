// A whole database through the dumper's tool and back: dump every user schema with qvdump,
// load the script into an empty database with psql (stopping at the first error), then the
// server's own pg_dump of both databases must describe the same schema, every table must hold
// the same rows, and a dump of the copy must equal the first dump.
#include "catalog/pgdumper.h"
#include "platform/db/pgmonitor.h"
#include "platform/db/pgquery.h"
#include "platform/db/pgquote.h"
#include "support/pgtestdb.h"
#include "support/qstringprinter.h"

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

// The script written to `path`, then loaded into the database by psql, stopping at the first error.
ToolRun loadScript(const QString &database, const QString &path, const QByteArray &script)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(script) != script.size()) {
        ADD_FAILURE() << "cannot write " << path.toStdString() << ": " << file.errorString().toStdString();
        return {};
    }
    file.close();
    return run(pgBin("psql"), serverArguments(database) << QStringLiteral("-X") << QStringLiteral("-q") << QStringLiteral("-v")
                                                        << QStringLiteral("ON_ERROR_STOP=1") << QStringLiteral("-f") << path);
}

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

    const ToolRun first = run(QStringLiteral(QV_QVDUMP), {conninfo(source)});
    ASSERT_EQ(first.exitCode, 0) << first.err.toStdString();

    const ToolRun load = loadScript(copy, dir.filePath(QStringLiteral("dump.sql")), first.out);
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
    const QString source = fixtureDatabase(qv::test::runDatabaseName(QStringLiteral("qvt_roundtrip")), QStringLiteral("roundtrip.sql"), true);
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
    // a child attached in its parent's column order keeps its own defaults, none where it had none
    EXPECT_EQ(queryValue(*copy, QStringLiteral("INSERT INTO sales.kid DEFAULT VALUES RETURNING coalesce(x::text, 'null') || ' ' || y")),
              QStringLiteral("null kid"));
    // the function that PUBLIC lost stays out of its reach
    EXPECT_EQ(queryValue(*copy, QStringLiteral("SELECT has_function_privilege('public', 'sales.secret()', 'EXECUTE')")),
              QStringLiteral("f"));
}

// The rows alone load into the tables a schema-only script made, foreign keys and all.
TEST(DumpRoundTrip, RowsAloneLoadIntoTheSchemaMadeBefore)
{
    const QString source = fixtureDatabase(qv::test::runDatabaseName(QStringLiteral("qvt_roundtrip")), QStringLiteral("roundtrip.sql"), true);
    const QString copy = source + QStringLiteral("_parts");
    recreateDatabase(copy);
    QTemporaryDir dir;
    for (const QString &part : {QStringLiteral("--schema-only"), QStringLiteral("--data-only")}) {
        const ToolRun dump = run(QStringLiteral(QV_QVDUMP), {part, conninfo(source)});
        ASSERT_EQ(dump.exitCode, 0) << dump.err.toStdString();
        const ToolRun load = loadScript(copy, dir.filePath(part.mid(2) + QStringLiteral(".sql")), dump.out);
        ASSERT_EQ(load.exitCode, 0) << part.toStdString() << ": " << load.err.toStdString();
    }
    EXPECT_EQ(rowChecksums(copy), rowChecksums(source));
}

// Rows alone into the tables of their schema, where the foreign keys are in place: a table
// whose rows reference each other is written parents first (at any depth, whatever the order
// on disk), and so is a partition tree whose rows do, across its partitions; tables whose keys
// form a cycle, and rows of a table or tree in a cycle, cannot be, and are named on standard
// error and in the script.
TEST(DumpRoundTrip, RowsAloneLoadParentsFirstAndCyclesAreNamed)
{
    const QString source = qv::test::runDatabaseName(QStringLiteral("qvt_roundtrip_cycles")), copy = source + QStringLiteral("_copy");
    recreateDatabase(source);
    recreateDatabase(copy);
    auto c = connectTo(source, true);
    runScript(*c, QStringLiteral(
                      "CREATE TABLE public.pair_a (id integer PRIMARY KEY, b integer);"
                      "CREATE TABLE public.pair_b (id integer PRIMARY KEY, a integer REFERENCES public.pair_a);"
                      "ALTER TABLE public.pair_a ADD FOREIGN KEY (b) REFERENCES public.pair_b;"
                      "CREATE TABLE public.ring (id integer PRIMARY KEY, next integer REFERENCES public.ring);"
                      "INSERT INTO public.ring VALUES (1, NULL), (2, NULL); UPDATE public.ring SET next = 3 - id;"
                      // two keys to itself, children first on disk: one row needs both its parents first
                      "CREATE TABLE public.\"Two Keys\" (k text, \"Up\" text, other text, PRIMARY KEY (k),"
                      " FOREIGN KEY (\"Up\") REFERENCES public.\"Two Keys\", FOREIGN KEY (other) REFERENCES public.\"Two Keys\");"
                      "INSERT INTO public.\"Two Keys\" VALUES ('r', NULL, NULL), ('s', 'r', NULL), ('t', 's', 'r');"
                      "UPDATE public.\"Two Keys\" SET other = other WHERE k IN ('s', 'r');"
                      // a partitioned table whose rows reference each other on two levels, parents in
                      // other partitions than their children, the children's partitions first
                      "CREATE SCHEMA \"Tree s\"; SET search_path = \"Tree s\";"
                      "CREATE TABLE pt (id integer, k integer, parent integer, PRIMARY KEY (id, k),"
                      " FOREIGN KEY (parent, k) REFERENCES pt) PARTITION BY LIST (k);"
                      "CREATE TABLE pt_1 PARTITION OF pt FOR VALUES IN (1) PARTITION BY RANGE (id);"
                      "CREATE TABLE pt_1a PARTITION OF pt_1 FOR VALUES FROM (0) TO (100);"
                      "CREATE TABLE pt_1b PARTITION OF pt_1 FOR VALUES FROM (100) TO (MAXVALUE);"
                      "CREATE TABLE pt_2 PARTITION OF pt FOR VALUES IN (2);"
                      "INSERT INTO pt VALUES (3, 1, NULL), (150, 1, NULL), (7, 1, NULL), (200, 1, NULL), (20, 2, NULL), (10, 2, NULL);"
                      "UPDATE pt SET parent = CASE id WHEN 3 THEN 150 WHEN 150 THEN 7 WHEN 7 THEN 200 WHEN 20 THEN 10 END"
                      " WHERE id IN (3, 150, 7, 20);"
                      "UPDATE pt SET parent = parent WHERE id IN (10, 200);"
                      // its rows in a cycle across its partitions
                      "CREATE TABLE loop (id integer, k integer, parent integer, PRIMARY KEY (id, k),"
                      " FOREIGN KEY (parent, k) REFERENCES loop) PARTITION BY RANGE (id);"
                      "CREATE TABLE loop_a PARTITION OF loop FOR VALUES FROM (0) TO (10);"
                      "CREATE TABLE loop_b PARTITION OF loop FOR VALUES FROM (10) TO (20);"
                      "INSERT INTO loop VALUES (1, 0, NULL), (11, 0, NULL), (2, 0, NULL); UPDATE loop SET parent = 12 - id WHERE id <> 2;"
                      "RESET search_path"));
    QTemporaryDir dir;
    const ToolRun schema = run(QStringLiteral(QV_QVDUMP), {QStringLiteral("--schema-only"), conninfo(source)});
    ASSERT_EQ(schema.exitCode, 0) << schema.err.toStdString();
    ASSERT_EQ(loadScript(copy, dir.filePath(QStringLiteral("schema.sql")), schema.out).exitCode, 0);
    const ToolRun data = run(QStringLiteral(QV_QVDUMP), {QStringLiteral("--data-only"), conninfo(source)});
    ASSERT_EQ(data.exitCode, 0) << data.err.toStdString();
    EXPECT_TRUE(data.err.contains("qvdump: warning: the foreign keys of these tables form a cycle, so no order of their rows "
                                  "satisfies them: public.pair_a, public.pair_b;"))
        << data.err.toStdString();
    EXPECT_TRUE(data.err.contains("qvdump: warning: rows of table public.ring reference each other in a cycle: 2 row(s)"))
        << data.err.toStdString();
    EXPECT_TRUE(data.err.contains("qvdump: warning: rows of table \"Tree s\".loop reference each other in a cycle: 2 row(s)"))
        << data.err.toStdString();
    for (const char *loads : {"Two Keys", "\"Tree s\".pt"})
        EXPECT_FALSE(data.err.contains(loads)) << data.err.toStdString();
    EXPECT_TRUE(data.out.contains("-- Warning: the foreign keys of these tables form a cycle")) << data.out.toStdString();
    // the rows that can load, do: the copy without the cycles holds the same rows
    auto restored = connectTo(copy, true);
    runScript(*restored, QStringLiteral("ALTER TABLE public.pair_a DROP CONSTRAINT pair_a_b_fkey;"
                                        "ALTER TABLE public.ring DROP CONSTRAINT ring_next_fkey;"
                                        "ALTER TABLE \"Tree s\".loop DROP CONSTRAINT loop_parent_k_fkey"));
    const ToolRun load = loadScript(copy, dir.filePath(QStringLiteral("data.sql")), data.out);
    ASSERT_EQ(load.exitCode, 0) << load.err.toStdString();
    EXPECT_EQ(rowChecksums(copy), rowChecksums(source));
}

// Some tables of a schema, a partitioned table and its partitions among them: one script
// makes every table before any row, each row is written once into the table that holds it,
// and the rows of partitions that are not in the script are named, not written.
TEST(DumpRoundTrip, SomeTablesWithTheirPartitionsLoad)
{
    const QString source = qv::test::runDatabaseName(QStringLiteral("qvt_roundtrip_parts")), copy = source + QStringLiteral("_copy");
    recreateDatabase(source);
    recreateDatabase(copy);
    auto c = connectTo(source, true);
    runScript(*c, QStringLiteral(
                      "CREATE SCHEMA \"Part s\"; CREATE SCHEMA far; SET search_path = \"Part s\";"
                      "CREATE TABLE measure (day date NOT NULL, v integer) PARTITION BY RANGE (day);"
                      "CREATE TABLE m1 PARTITION OF measure FOR VALUES FROM ('2023-01-01') TO ('2024-01-01');"
                      "CREATE TABLE m2 PARTITION OF measure FOR VALUES FROM ('2024-01-01') TO ('2025-01-01') PARTITION BY RANGE (v);"
                      "CREATE TABLE m2a PARTITION OF m2 FOR VALUES FROM (MINVALUE) TO (100);"
                      "CREATE TABLE m2b PARTITION OF m2 FOR VALUES FROM (100) TO (MAXVALUE);"
                      "CREATE TABLE far.m0 PARTITION OF measure FOR VALUES FROM ('2022-01-01') TO ('2023-01-01');"
                      "CREATE TABLE plain (x integer);"
                      "INSERT INTO measure VALUES ('2022-02-02', 1), ('2023-03-03', 2), ('2024-04-04', 3), ('2024-05-05', 300);"
                      "INSERT INTO plain VALUES (1); RESET search_path"));
    PgDumper dump(*c);
    dump.GenerateHeader = false;
    dump.SchemaNames = {QStringLiteral("Part s")};
    dump.TableNames = {QStringLiteral("measure"), QStringLiteral("m1"), QStringLiteral("m2"), QStringLiteral("m2a"),
                       QStringLiteral("plain")};
    const QString script = dump.Backup();
    const QString warnings = dump.Warnings.join(QLatin1Char('\n'));
    EXPECT_EQ(dump.Warnings.size(), 2) << warnings.toStdString();
    EXPECT_TRUE(warnings.contains(QStringLiteral("the rows of table \"Part s\".measure in partitions that are not in this dump"
                                                 " are not written: far.m0")))
        << warnings.toStdString();
    EXPECT_TRUE(warnings.contains(QStringLiteral("the rows of table \"Part s\".m2 in partitions that are not in this dump"
                                                 " are not written: m2b")))
        << warnings.toStdString();
    EXPECT_TRUE(script.contains(QStringLiteral("-- Warning: the rows of table \"Part s\".measure")));
    EXPECT_EQ(dump.RowsWritten, 3);
    QTemporaryDir dir;
    const ToolRun load = loadScript(copy, dir.filePath(QStringLiteral("tables.sql")),
                                    "CREATE SCHEMA \"Part s\";\n" + script.toUtf8());
    ASSERT_EQ(load.exitCode, 0) << load.err.toStdString() << script.toStdString();
    auto restored = connectTo(copy, true);
    EXPECT_EQ(queryColumn(*restored, QStringLiteral("SELECT c.relname || ' ' || t::text FROM \"Part s\".measure t"
                                                    " JOIN pg_class c ON c.oid = t.tableoid ORDER BY 1")),
              (QStringList{QStringLiteral("m1 (2023-03-03,2)"), QStringLiteral("m2a (2024-04-04,3)")}));
    EXPECT_EQ(queryValue(*restored, QStringLiteral("SELECT count(*) FROM \"Part s\".plain")), QStringLiteral("1"));
}

// A schema dumped without the schema its foreign key points into: the script cannot load alone,
// and says so before its first statement, as the tool does on standard error; with both
// schemas, or rows alone (the keys are not made), nothing is said.
TEST(DumpRoundTrip, AKeyIntoASchemaLeftOutIsNamed)
{
    const QString source = qv::test::runDatabaseName(QStringLiteral("qvt_roundtrip_keys"));
    recreateDatabase(source);
    auto c = connectTo(source, true);
    runScript(*c, QStringLiteral("CREATE SCHEMA s1; CREATE SCHEMA \"S2\"; CREATE TABLE \"S2\".u (id integer PRIMARY KEY);"
                                 "CREATE TABLE s1.t (id integer PRIMARY KEY, u integer CONSTRAINT \"t to u\" REFERENCES \"S2\".u)"));
    const QByteArray warning = "warning: foreign key \"t to u\" of table s1.t references table \"S2\".u of schema \"S2\", which"
                               " this dump does not make: the script loads only where that schema and its table exist";
    struct Case {
        QStringList arguments;
        bool warned;
    };
    const QString s1 = QStringLiteral("s1"), s2 = QStringLiteral("S2");
    for (const Case &k : {Case{{QStringLiteral("--schema"), s1}, true},
                          Case{{QStringLiteral("--schema-only"), QStringLiteral("--schema"), s1}, true},
                          Case{{QStringLiteral("--data-only"), QStringLiteral("--schema"), s1}, false},
                          Case{{QStringLiteral("--schema"), s1, QStringLiteral("--schema"), s2}, false}}) {
        const ToolRun dump = run(QStringLiteral(QV_QVDUMP), QStringList(k.arguments) << conninfo(source));
        ASSERT_EQ(dump.exitCode, 0) << dump.err.toStdString();
        const std::string label = k.arguments.join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(dump.err.contains("qvdump: " + warning + "\n"), k.warned) << label << ": " << dump.err.toStdString();
        const qsizetype said = dump.out.indexOf("-- W" + warning.mid(1) + "\n");
        EXPECT_EQ(said >= 0, k.warned) << label << ": " << dump.out.toStdString();
        if (k.warned) {
            EXPECT_LT(said, dump.out.indexOf("CREATE TABLE")) << label;
        }
    }
}

// A schema whose objects need objects of a schema left out of the dump (a column's domain, a
// parent table, a default's sequence and function, a check's function, a view's table): each is
// named before anything runs, the script and the tool alike; with both schemas, or rows alone,
// nothing is said.
TEST(DumpRoundTrip, WhatASchemaLeftOutHoldsIsNamed)
{
    const QString source = qv::test::runDatabaseName(QStringLiteral("qvt_roundtrip_needs"));
    recreateDatabase(source);
    auto c = connectTo(source, true);
    runScript(*c, QStringLiteral(
                      "CREATE SCHEMA \"Ty pes\"; CREATE SCHEMA a;"
                      "CREATE DOMAIN \"Ty pes\".short3 AS varchar(3);"
                      "CREATE TABLE \"Ty pes\".parent (p integer);"
                      "CREATE SEQUENCE \"Ty pes\".s;"
                      "CREATE FUNCTION \"Ty pes\".f() RETURNS integer LANGUAGE sql IMMUTABLE AS 'SELECT 7';"
                      "CREATE FUNCTION \"Ty pes\".g() RETURNS integer LANGUAGE sql IMMUTABLE AS 'SELECT 100';"
                      "CREATE TABLE \"Ty pes\".src (x integer);"
                      "CREATE TABLE a.t (code \"Ty pes\".short3, n bigint DEFAULT nextval('\"Ty pes\".s'),"
                      " m integer DEFAULT \"Ty pes\".f(), CHECK (m < \"Ty pes\".g())) INHERITS (\"Ty pes\".parent);"
                      "CREATE VIEW a.v AS SELECT x FROM \"Ty pes\".src;"
                      "CREATE FUNCTION \"Ty pes\".trf() RETURNS trigger LANGUAGE plpgsql AS 'BEGIN RETURN NEW; END';"
                      "CREATE TRIGGER tr BEFORE INSERT ON a.t FOR EACH ROW EXECUTE FUNCTION \"Ty pes\".trf();"
                      "CREATE TABLE a.own (id integer)"));
    const QStringList needed = {
        QStringLiteral("table column a.t.code needs type \"Ty pes\".short3 of schema \"Ty pes\""),
        QStringLiteral("table a.t needs table \"Ty pes\".parent of schema \"Ty pes\""),
        QStringLiteral("default value for a.t.n needs sequence \"Ty pes\".s of schema \"Ty pes\""),
        QStringLiteral("default value for a.t.m needs function \"Ty pes\".f() of schema \"Ty pes\""),
        QStringLiteral("table constraint t_m_check on a.t needs function \"Ty pes\".g() of schema \"Ty pes\""),
        QStringLiteral("view a.v needs table \"Ty pes\".src of schema \"Ty pes\""),
        QStringLiteral("trigger tr on a.t needs function \"Ty pes\".trf() of schema \"Ty pes\"")};
    const QString a = QStringLiteral("a"), types = QStringLiteral("Ty pes");
    struct Case {
        QStringList arguments;
        bool warned;
    };
    for (const Case &k : {Case{{QStringLiteral("--schema"), a}, true},
                          Case{{QStringLiteral("--schema-only"), QStringLiteral("--schema"), a}, true},
                          Case{{QStringLiteral("--data-only"), QStringLiteral("--schema"), a}, false},
                          Case{{QStringLiteral("--schema"), a, QStringLiteral("--schema"), types}, false}}) {
        const ToolRun dump = run(QStringLiteral(QV_QVDUMP), QStringList(k.arguments) << conninfo(source));
        ASSERT_EQ(dump.exitCode, 0) << dump.err.toStdString();
        const std::string label = k.arguments.join(QLatin1Char(' ')).toStdString();
        const QString err = QString::fromUtf8(dump.err), out = QString::fromUtf8(dump.out);
        for (const QString &need : needed) {
            EXPECT_EQ(err.contains(QStringLiteral("qvdump: warning: ") + need + QStringLiteral(", which this dump does not make")),
                      k.warned)
                << label << ": " << need.toStdString() << "\n" << dump.err.toStdString();
            const qsizetype said = out.indexOf(QStringLiteral("-- Warning: ") + need);
            EXPECT_EQ(said >= 0, k.warned) << label << ": " << need.toStdString();
            if (k.warned) {
                EXPECT_LT(said, out.indexOf(QStringLiteral("CREATE TABLE"))) << label;
            }
        }
        EXPECT_FALSE(err.contains(QStringLiteral("a.own"))) << label << ": " << dump.err.toStdString();
    }
    // a dump of some tables names only what those tables need
    PgDumper some(*c);
    some.WarnNeedsOutside = true;
    some.SchemaNames = {a};
    some.TableNames = {QStringLiteral("own")};
    some.Backup();
    EXPECT_TRUE(some.Warnings.isEmpty()) << some.Warnings.join(QLatin1Char('\n')).toStdString();
}

// The demo database: a view grouped by its table's key needs that key before the view.
TEST(DumpRoundTrip, TheDemoDatabaseComesBackTheSame)
{
    expectRoundTrip(fixtureDatabase(qv::test::runDatabaseName(QStringLiteral("qvt_roundtrip_demo")), QStringLiteral("demo.sql"), true));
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

// A dump of some tables or of a schema brings the extensions they use, and no other.
TEST(DumpRoundTrip, ATableBringsTheExtensionOfItsColumns)
{
    const QString source = fixtureDatabase(qv::test::runDatabaseName(QStringLiteral("qvt_roundtrip")), QStringLiteral("roundtrip.sql"), true);
    auto c = connectTo(source, true);
    const QString create = QStringLiteral("CREATE EXTENSION IF NOT EXISTS citext WITH SCHEMA public;");
    struct Case {
        QString schema, table;   // no table: the whole schema
        bool wanted;
    };
    const Case cases[] = {{QStringLiteral("sales"), QStringLiteral("customers"), true},
                          {QStringLiteral("sales"), QStringLiteral("audit_log"), false},
                          {QStringLiteral("Archive Q"), QStringLiteral("tagged"), true},   // a default calls its function
                          {QStringLiteral("Archive Q"), QString(), true}};
    for (const Case &k : cases) {
        PgDumper dump(*c);
        dump.GenerateHeader = false;
        dump.SchemaNames = {k.schema};
        if (!k.table.isEmpty())
            dump.TableNames = {k.table};
        EXPECT_EQ(dump.Backup().contains(create), k.wanted) << k.schema.toStdString() << "." << k.table.toStdString();
    }
}

// Objects of the database itself that the dumper does not write are named, never dropped silently.
TEST(DumpRoundTrip, TheToolNamesTheDatabaseObjectsItLeavesOut)
{
    const QString database = qv::test::runDatabaseName(QStringLiteral("qvt_roundtrip_leftout"));
    recreateDatabase(database);
    auto c = connectTo(database, true);
    for (const char *sql : {"CREATE FUNCTION public.on_ddl() RETURNS event_trigger LANGUAGE plpgsql AS $$BEGIN END$$",
                            "CREATE EVENT TRIGGER \"on ddl\" ON ddl_command_start EXECUTE FUNCTION public.on_ddl()",
                            "CREATE TYPE public.pt AS (a integer)", "CREATE CAST (public.pt AS text) WITH INOUT",
                            "CREATE PUBLICATION every_table FOR ALL TABLES", "CREATE FOREIGN DATA WRAPPER nowhere",
                            "CREATE SERVER far FOREIGN DATA WRAPPER nowhere", "SELECT lo_from_bytea(0, 'a file')",
                            "SELECT lo_from_bytea(0, 'another')"})
        c->executeCommand(QString::fromUtf8(sql));
    const ToolRun dump = run(QStringLiteral(QV_QVDUMP), {conninfo(database)});
    ASSERT_EQ(dump.exitCode, 0) << dump.err.toStdString();
    for (const char *what : {"qvdump: not written: database: event trigger on ddl\n",
                             "qvdump: not written: database: publication every_table\n",
                             "qvdump: not written: database: cast (pt AS text)\n",
                             "qvdump: not written: database: foreign-data wrapper nowhere\n",
                             "qvdump: not written: database: foreign server far\n",
                             "qvdump: not written: database: 2 large object(s)\n"})
        EXPECT_TRUE(dump.err.contains(what)) << what << dump.err.toStdString();
    EXPECT_TRUE(dump.out.contains("--   database: event trigger on ddl\n"));
}

// The script is UTF-8 and says so: loaded into a database of another encoding, names and
// values keep their letters.
TEST(DumpRoundTrip, TheScriptSaysItsEncoding)
{
    const QString source = qv::test::runDatabaseName(QStringLiteral("qvt_roundtrip_latin1")), copy = source + QStringLiteral("_copy");
    {
        auto admin = connectTo(QStringLiteral("postgres"), true);
        for (const QString &database : {source, copy}) {
            admin->executeCommand(QStringLiteral("DROP DATABASE IF EXISTS ") + quoteIdent(database) + QStringLiteral(" WITH (FORCE)"));
            admin->executeCommand(QStringLiteral("CREATE DATABASE ") + quoteIdent(database) +
                                  QStringLiteral(" ENCODING 'LATIN1' LC_COLLATE 'C' LC_CTYPE 'C' TEMPLATE template0"));
        }
    }
    auto c = connectTo(source, true);
    runScript(*c, QStringLiteral("CREATE TABLE public.\"grüße\" (\"straße\" text); INSERT INTO public.\"grüße\" VALUES ('Ärger ½');"
                                 "COMMENT ON TABLE public.\"grüße\" IS 'für'"));
    QTemporaryDir dir;
    const ToolRun dump = run(QStringLiteral(QV_QVDUMP), {conninfo(source)});
    ASSERT_EQ(dump.exitCode, 0) << dump.err.toStdString();
    const ToolRun load = loadScript(copy, dir.filePath(QStringLiteral("dump.sql")), dump.out);
    ASSERT_EQ(load.exitCode, 0) << load.err.toStdString();
    auto restored = connectTo(copy, true);
    EXPECT_EQ(queryValue(*restored, QStringLiteral("SELECT \"straße\" || ' ' || obj_description('public.\"grüße\"'::regclass, 'pg_class')"
                                                   " FROM public.\"grüße\"")),
              QStringLiteral("Ärger ½ für"));
}

// A run over many tables reads their model once and cuts each table's dump from it: the parts
// around each table's and view's rows, and its rows-only part, are the texts a dump of it alone
// writes, with the same counts and warnings (identity and serial sequences, partitions of both
// schemas, inheritance, a typed table, policies, rules, statistics, grants on tables, columns
// and sequences, an extension a default uses); and the cut dumps send the source nothing but
// reads of sequence positions.
TEST(DumpRoundTrip, DumpsCutFromOneModelEqualTheDumpsOfEachTableAlone)
{
    const QString database = fixtureDatabase(qv::test::runDatabaseName(QStringLiteral("qvt_roundtrip")), QStringLiteral("roundtrip.sql"), true);
    auto source = connectTo(database, true);
    auto settle = [](PgDumper &dump, const QString &schema) {
        dump.GenerateHeader = false;
        dump.SchemaNames = {schema};
        dump.TargetSchema = QStringLiteral("Else \"where\"");
        dump.ObjectTypes = kAllDumpObjectsButDatabase;
    };
    int compared = 0;
    for (const QString &schema : {QStringLiteral("sales"), QStringLiteral("Archive Q")}) {
        const QStringList relations = queryColumn(
            *source, QStringLiteral("SELECT c.relname FROM pg_class c WHERE c.relnamespace = $1::regnamespace"
                                    " AND c.relkind IN ('r', 'p', 'v', 'm') ORDER BY c.relname DESC"),
            {quoteIdent(schema)});
        ASSERT_GE(relations.size(), 3) << schema.toStdString();
        PgDumper prepared(*source);
        settle(prepared, schema);
        prepared.PrepareTables(relations);
        for (const QString &relation : relations)
            for (const TDumpMode mode : {dmAll, dmSchema, dmData}) {
                const std::string label = schema.toStdString() + "." + relation.toStdString() + " mode " + std::to_string(mode);
                PgDumper alone(*source);
                settle(alone, schema);
                QStringList sent;
                PgMonitor::instance().setActive(true);
                const QMetaObject::Connection link = QObject::connect(
                    &PgMonitor::instance(), &PgMonitor::sql, [&](QObject *, const QString &text, PgTraceKind kind) {
                        if (kind == PgTraceKind::Execute || kind == PgTraceKind::Statement)
                            sent << text;
                    });
                QString texts[2][2];
                int objects[2] = {0, 0};
                QStringList warnings[2];
                for (int cut = 0; cut < 2; ++cut) {
                    PgDumper &dump = cut ? prepared : alone;
                    dump.TableNames = {relation};
                    dump.Mode = mode;
                    if (cut)
                        sent.clear();
                    if (mode == dmData) {
                        dump.Section = dsPostData;
                        texts[cut][1] = dump.Backup();
                        dump.Section = dsAll;
                    } else {
                        dump.BackupAroundRows(texts[cut][0], texts[cut][1]);
                    }
                    objects[cut] = dump.ObjectsWritten;
                    warnings[cut] = dump.Warnings;
                }
                QObject::disconnect(link);
                PgMonitor::instance().setActive(false);
                EXPECT_EQ(texts[1][0], texts[0][0]) << label;
                EXPECT_EQ(texts[1][1], texts[0][1]) << label;
                EXPECT_EQ(objects[1], objects[0]) << label;
                EXPECT_EQ(warnings[1], warnings[0]) << label;
                for (const QString &text : std::as_const(sent))
                    EXPECT_TRUE(text.startsWith(QLatin1String("SELECT last_value, is_called FROM "))) << label << ": " << text.toStdString();
                compared += texts[0][0].contains(QLatin1String("CREATE ")) ? 1 : 0;
            }
    }
    EXPECT_GE(compared, 20);
    EXPECT_EQ(source->transactionStatus(), PgTransactionStatus::Idle);
}
