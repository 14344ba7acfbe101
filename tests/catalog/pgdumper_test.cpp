/*
 * Exercises PgDumper against the fixture catalog database. Each test builds a dumper on a
 * connection and sets its public fields: schemas, tables, mode, object kinds, section and target
 * names. It then calls Backup, ReadModels or BackupAroundRows and checks the returned text, the
 * session settings and the transaction status left behind. Tests that create objects open a
 * transaction first and roll it back at the end, so the shared fixture stays as it was. Produced
 * scripts are run back through runScript, and dumping again must give the same text.
 */
#include "catalog/catalogmodel.h"
#include "catalog/pgdumper.h"
#include "catalogtestenv.h"
#include "platform/db/pgquery.h"
#include "platform/db/pgquote.h"
#include "platform/store/atomicfile.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/resource.h>

using namespace qv;
using namespace qv::test;

namespace {

// Turns GenerateHeader off, the form every text comparison in this file uses, and returns Backup's
// whole script for the given schemas.
QString dumpSchemas(PgConnection &c, const QStringList &schemas)
{
    PgDumper dump(c);
    dump.GenerateHeader = false;
    dump.SchemaNames = schemas;
    return dump.Backup();
}

} // namespace

// Dump both fixture schemas (as the application role, under a session DateStyle that would
// change how dates read), restore into an empty database as the superuser, dump again: equal.
TEST(PgDumper, RoundTripThroughAnEmptyDatabaseGivesTheSameDump)
{
    // The DateStyle and search_path set here are session settings the dump must neither depend on
    // nor change; the checks after the dump read them back.
    auto app = connectTo(catalogDatabase());
    app->executeCommand(QStringLiteral("SET DateStyle = 'SQL, DMY'"));
    app->executeCommand(QStringLiteral("SET search_path = public"));
    const QString first = dumpSchemas(*app, {kSchemaA, kSchemaB});

    // the session is as it was
    EXPECT_EQ(queryValue(*app, QStringLiteral("SHOW DateStyle")), QStringLiteral("SQL, DMY"));
    EXPECT_EQ(queryValue(*app, QStringLiteral("SHOW search_path")), QStringLiteral("public"));
    // Idle shows the dump left no transaction of its own open on the application connection.
    EXPECT_EQ(app->transactionStatus(), PgTransactionStatus::Idle);

    // the data values came out exactly
    EXPECT_TRUE(first.contains(QStringLiteral("VALUES ('1', 'one');")));
    EXPECT_TRUE(first.contains(QStringLiteral("VALUES ('2', NULL);")));
    EXPECT_TRUE(first.contains(QStringLiteral("VALUES ('3', '');")));
    EXPECT_TRUE(first.contains(QStringLiteral("E'it''s \\\\ back'")));
    EXPECT_TRUE(first.contains(QStringLiteral("'2024-02-29 13:14:15.123456'")));
    EXPECT_TRUE(first.contains(QStringLiteral("E'\\\\x00ff5c27'")));
    EXPECT_TRUE(first.contains(QStringLiteral("'1e-300'")));
    EXPECT_TRUE(first.contains(QStringLiteral("'NaN'")));
    // The script must hold no CASCADE anywhere, in its drops or elsewhere.
    EXPECT_FALSE(first.contains(QStringLiteral("CASCADE")));

    // The copy gets a database name for this run and is recreated empty; the second argument to
    // connectTo gives the superuser connection the restore runs under.
    const QString copyDb = qv::test::runDatabaseName(QStringLiteral("qvt_catalog_copy"));
    recreateDatabase(copyDb);
    auto copy = connectTo(copyDb, true);
    runScript(*copy, first);
    // Dumping the restored copy must give the same text, so any object or value the first dump
    // missed or altered shows up as a difference here.
    const QString second = dumpSchemas(*copy, {kSchemaA, kSchemaB});
    EXPECT_EQ(first, second);
    // and nothing was left out: the same objects of each kind in both databases
    const QString census = QStringLiteral(
        "SELECT n.nspname,"
        " (SELECT count(*) FROM pg_class c WHERE c.relnamespace = n.oid),"
        " (SELECT count(*) FROM pg_proc p WHERE p.pronamespace = n.oid),"
        " (SELECT count(*) FROM pg_type t WHERE t.typnamespace = n.oid),"
        " (SELECT count(*) FROM pg_operator o WHERE o.oprnamespace = n.oid),"
        " (SELECT count(*) FROM pg_constraint k WHERE k.connamespace = n.oid),"
        " (SELECT count(*) FROM pg_trigger g JOIN pg_class c ON c.oid = g.tgrelid WHERE c.relnamespace = n.oid),"
        " (SELECT count(*) FROM pg_description d JOIN pg_class c ON c.oid = d.objoid WHERE c.relnamespace = n.oid)"
        " FROM pg_namespace n WHERE n.nspname IN ('Tables', 'b \"q\"; s') ORDER BY 1");
    // The census rows of each database are flattened into one string, so the two databases can be
    // compared in a single expectation.
    QString original, restored;
    // The same query runs on the application connection and on the copy, and appends through the
    // pair's pointer into original or restored.
    for (auto [c, text] : {std::pair{app.get(), &original}, std::pair{copy.get(), &restored}}) {
        PgQuery q(c);
        q.setParamCheck(false);
        q.setSQL(census);
        q.open();
        while (!q.eof()) {
            for (int i = 0; i < q.fieldCount(); ++i)
                *text += q.fieldText(i) + QLatin1Char(' ');
            *text += QLatin1Char('\n');
            q.next();
        }
    }
    // Compared as std::string so that a failing check prints both censuses readably.
    EXPECT_EQ(restored.toStdString(), original.toStdString());

    // running the script again over the restored objects works too (drops first)
    runScript(*copy, first);
    EXPECT_EQ(dumpSchemas(*copy, {kSchemaA, kSchemaB}), first);
}

// Inside the caller's transaction the dump sees uncommitted work and leaves the transaction open.
TEST(PgDumper, SeesAndKeepsTheCallersTransaction)
{
    auto app = connectTo(catalogDatabase());
    app->startTransaction();
    // The table exists only inside this uncommitted transaction, so the dump can only see it by
    // running on the same transaction.
    app->executeCommand(QStringLiteral("CREATE TABLE \"Tables\".uncommitted (x integer)"));
    PgDumper dump(*app);
    dump.GenerateHeader = false;
    dump.SchemaNames = {kSchemaA};
    dump.TableNames = {QStringLiteral("uncommitted")};
    const QString text = dump.Backup();
    EXPECT_TRUE(text.contains(QStringLiteral("CREATE TABLE \"Tables\".uncommitted (\n    x integer\n);")));
    // Still InTransaction: the dump neither committed nor rolled back the caller's work.
    EXPECT_EQ(app->transactionStatus(), PgTransactionStatus::InTransaction);
    // The count succeeding shows the transaction is usable and the uncommitted table still there.
    EXPECT_EQ(queryValue(*app, QStringLiteral("SELECT count(*) FROM \"Tables\".uncommitted")), QStringLiteral("0"));
    // Rolling back removes the table, leaving the fixture schema as it was.
    app->rollback();
}

// Rows are read in batches: every row of a table larger than one batch, in order.
TEST(PgDumper, RowsOfALargeTableComeInFull)
{
    auto app = connectTo(catalogDatabase());
    app->startTransaction();
    // s has g % 7 letters, so neighbouring rows differ: g=1000 gives 1000 % 7 = 6 letters, g=1001
    // gives 0 (an empty string), g=2500 gives 2500 % 7 = 1.
    app->executeCommand(QStringLiteral("CREATE TABLE \"Tables\".big AS SELECT g AS n, repeat('x', g % 7) AS s"
                                       " FROM generate_series(1, 2500) g ORDER BY g"));
    PgDumper dump(*app);
    dump.GenerateHeader = false;
    dump.Mode = dmData;
    dump.SchemaNames = {kSchemaA};
    dump.TableNames = {QStringLiteral("big")};
    // Without the column list every row line begins with the same prefix, which the count below
    // relies on.
    dump.CompleteInserts = false;
    const QString text = dump.Backup();
    // Exactly 2500 means no row was lost or repeated where one batch ends and the next begins.
    EXPECT_EQ(text.count(QStringLiteral("INSERT INTO \"Tables\".big VALUES (")), 2500);
    // Rows 1000 and 1001 next to each other show the rows keep their order across batches.
    EXPECT_TRUE(text.contains(QStringLiteral("VALUES ('1000', 'xxxxxx');\nINSERT INTO \"Tables\".big VALUES ('1001', '');")));
    EXPECT_TRUE(text.contains(QStringLiteral("VALUES ('2500', 'x');")));
    app->rollback();
}

// A grid's result still arriving on the same connection does not stop a dump.
TEST(PgDumper, AResultStillArrivingDoesNotStopADump)
{
    auto app = connectTo(catalogDatabase());
    PgQuery grid(app.get());
    // With a first batch of 10, most of the 100000-row result is still pending on the connection
    // when the dump starts.
    grid.setFirstBatch(10);
    grid.setSQL(QStringLiteral("SELECT g FROM generate_series(1, 100000) g"));
    grid.open();
    PgDumper dump(*app);
    dump.GenerateHeader = false;
    dump.Mode = dmData;
    dump.SchemaNames = {kSchemaA};
    dump.TableNames = {QStringLiteral("plain")};
    // The plain table's row with non-ASCII text must come out whole while the grid's result is
    // still outstanding.
    EXPECT_TRUE(dump.Backup().contains(QStringLiteral("'ünï ☃'")));
    // The grid still receives every one of its rows after the dump has used the connection.
    EXPECT_EQ(grid.recordCount(), 100000);
    EXPECT_EQ(app->transactionStatus(), PgTransactionStatus::Idle);
}

// The model of a schema: its objects in creation order, each with its statements.
TEST(PgDumper, ModelOfASchema)
{
    auto app = connectTo(catalogDatabase());
    PgDumper dump(*app);
    dump.SchemaNames = {kSchemaB};
    // ReadModels gives one model per schema name; with one schema there must be exactly one.
    const QVector<CatalogModel> models = dump.ReadModels();
    ASSERT_EQ(models.size(), 1);
    QStringList seen;
    // Each object becomes a "kind name" string, so kind and order are compared together in one
    // list.
    for (const CatalogObject &o : models[0].objects())
        seen << QString::number(int(o.kind)) + QLatin1Char(' ') + o.name;
    auto k = [](CatalogKind kind, const char *name) { return QString::number(int(kind)) + QLatin1Char(' ') + QLatin1String(name); };
    using K = CatalogKind;
    // Creation order: schema, language, types and domains, sequences, tables, functions,
    // aggregates, operators, views, indexes, constraints, foreign keys, triggers and rules. One
    // function shares the first fixture schema's name, "Tables".
    const QStringList expected = {
        k(K::Schema, "b \"q\"; s"), k(K::Language, "qv Lang"), k(K::EnumType, "t2"), k(K::Domain, "dom2"),
        k(K::Sequence, "s2seq"), k(K::Table, "Other Tab"), k(K::Table, "plain"), k(K::Function, "Tables"),
        k(K::Function, "f2"), k(K::Aggregate, "agg2"), k(K::Operator, "%%%"), k(K::View, "v2"),
        k(K::Index, "other_x_idx"), k(K::Constraint, "plain_pkey"), k(K::ForeignKey, "plain_ref_fkey"),
        k(K::Trigger, "same trig"), k(K::Rule, "r2")};
    EXPECT_EQ(seen, expected);
    EXPECT_TRUE(models[0].tables().isEmpty());   // rows are the dump's, not the model's
    EXPECT_EQ(app->transactionStatus(), PgTransactionStatus::Idle);
}

// An extension's objects are the extension's: only what the user made is written.
TEST(PgDumper, ExtensionObjectsAreLeftOut)
{
    auto app = connectTo(catalogDatabase());
    app->startTransaction();
    app->executeCommand(QStringLiteral("CREATE SCHEMA ext"));
    // The extension's functions, operators, types and other objects all land in schema ext, next
    // to the user's table.
    app->executeCommand(QStringLiteral("CREATE EXTENSION citext SCHEMA ext"));
    app->executeCommand(QStringLiteral("CREATE TABLE ext.words (w ext.citext)"));
    PgDumper dump(*app);
    dump.GenerateHeader = false;
    dump.SchemaNames = {QStringLiteral("ext")};
    const QString text = dump.Backup();
    // The user's table is written, with its column type given without the ext qualifier.
    EXPECT_TRUE(text.contains(QStringLiteral("CREATE TABLE ext.words (\n    w citext\n);"))) << text.toStdString();
    // None of the extension's own objects may appear as a CREATE statement.
    for (const char *kind : {"FUNCTION", "OPERATOR", "AGGREGATE", "TYPE", "DOMAIN"})
        EXPECT_FALSE(text.contains(QStringLiteral("CREATE ") + QLatin1String(kind))) << kind << "\n" << text.toStdString();
    app->rollback();
}

// A failed dump inside the caller's transaction leaves that transaction usable.
TEST(PgDumper, FailureLeavesTheCallersTransactionUsable)
{
    auto app = connectTo(catalogDatabase());
    app->startTransaction();
    PgDumper dump(*app);
    // A schema name that does not exist makes Backup throw a PgError.
    dump.SchemaNames = {QStringLiteral("no such schema")};
    try {
        dump.Backup();
        ADD_FAILURE() << "a missing schema was dumped";
    } catch (const PgError &e) {
        // 3F000 is PostgreSQL's SQLSTATE for an invalid schema name.
        EXPECT_EQ(e.sqlState, QStringLiteral("3F000"));
        EXPECT_TRUE(e.message.contains(QStringLiteral("no such schema")));
    }
    EXPECT_EQ(app->transactionStatus(), PgTransactionStatus::InTransaction);
    // The query running shows the caller's transaction is not left aborted by the failure.
    EXPECT_EQ(queryValue(*app, QStringLiteral("SELECT 1")), QStringLiteral("1"));
    app->rollback();
}

// The tables' rows are read in one query: a table among them that cannot be read fails the
// dump with the server's reason, and the caller's transaction stays usable.
TEST(PgDumper, ATableThatCannotBeReadAmongOthersLeavesTheCallersTransactionUsable)
{
    auto app = connectTo(catalogDatabase());
    app->startTransaction();
    // Tables a and c hold 5000 rows each; b is empty but its SELECT right is revoked from the
    // current user, so reading its rows fails.
    runScript(*app, QStringLiteral("CREATE SCHEMA rows3; CREATE TABLE rows3.a AS SELECT g FROM generate_series(1, 5000) g;"
                                   " CREATE TABLE rows3.b (x integer); CREATE TABLE rows3.c AS SELECT g FROM generate_series(1, 5000) g;"
                                   " REVOKE SELECT ON rows3.b FROM CURRENT_USER"));
    PgDumper dump(*app);
    dump.Mode = dmData;
    dump.SchemaNames = {QStringLiteral("rows3")};
    try {
        dump.Backup();
        ADD_FAILURE() << "an unreadable table was dumped";
    } catch (const PgError &e) {
        // 42501 is PostgreSQL's SQLSTATE for insufficient privilege; the message names table b.
        EXPECT_EQ(e.sqlState, QStringLiteral("42501"));
        EXPECT_TRUE(e.message.contains(QStringLiteral("permission denied for table b"))) << e.message.toStdString();
    }
    EXPECT_EQ(app->transactionStatus(), PgTransactionStatus::InTransaction);
    // The same dumper is reused after the failure; with b left out it writes 5000 + 5000 = 10000
    // inserts.
    dump.TableNames = {QStringLiteral("a"), QStringLiteral("c")};
    EXPECT_EQ(dump.Backup().count(QStringLiteral("INSERT INTO rows3.")), 10000);
    app->rollback();
}

// A script that cannot be written stops the dump with the system's reason (more rows than the
// writer holds are still on their way), and the connection is usable again.
TEST(PgDumper, AScriptThatCannotBeWrittenStopsTheDumpAndFreesTheConnection)
{
    auto app = connectTo(catalogDatabase());
    app->startTransaction();
    // Two tables of 60000 rows with 100-character strings each, far more text than the 100000-byte
    // limit set below.
    runScript(*app, QStringLiteral("CREATE SCHEMA big2; CREATE TABLE big2.a AS SELECT g, repeat('x', 100) AS s FROM generate_series(1, 60000) g;"
                                   " CREATE TABLE big2.b AS TABLE big2.a"));
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("dump.sql")));
    // Unbuffered makes each write reach the file as it is issued, so the size limit fails a write
    // during the dump.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    PgDumper dump(*app);
    dump.Mode = dmData;
    dump.SchemaNames = {QStringLiteral("big2")};
    // Going past RLIMIT_FSIZE raises SIGXFSZ, which ends the process by default; with it ignored,
    // the write fails with EFBIG, "File too large", instead.
    ignoreFileSizeSignal();
    rlimit previous{};
    getrlimit(RLIMIT_FSIZE, &previous);
    rlimit small = previous;
    // Only the soft limit is lowered, to 100000 bytes; the saved limit is put back right after the
    // dump so later tests can write files.
    small.rlim_cur = 100000;
    setrlimit(RLIMIT_FSIZE, &small);
    QString message;
    try {
        dump.Backup(file);
    } catch (const std::runtime_error &e) {
        message = QString::fromUtf8(e.what());
    }
    setrlimit(RLIMIT_FSIZE, &previous);
    EXPECT_TRUE(message.contains(QStringLiteral("File too large"))) << message.toStdString();
    // After the write failure the caller's transaction stays open and a further query on it still
    // runs.
    EXPECT_EQ(app->transactionStatus(), PgTransactionStatus::InTransaction);
    EXPECT_EQ(queryValue(*app, QStringLiteral("SELECT count(*) FROM big2.b")), QStringLiteral("60000"));
    app->rollback();
}

// With every name quoted the script still runs and makes the same schema.
TEST(PgDumper, QuotedNamesMakeTheSameSchema)
{
    auto app = connectTo(catalogDatabase());
    PgDumper dump(*app);
    dump.GenerateHeader = false;
    dump.SchemaNames = {kSchemaA};
    // Every object kind except the database and languages is dumped, so the quoted and plain
    // scripts cover the same objects.
    dump.ObjectTypes = kAllDumpObjectsButDatabase & ~TDumpObjects(doLanguages);
    const QString plain = dump.Backup();
    // QuoteNames quotes every identifier and TargetSchema writes all objects under "quoted", so
    // the script runs beside the original schema.
    dump.QuoteNames = true;
    dump.TargetSchema = QStringLiteral("quoted");
    const QString quoted = dump.Backup();
    EXPECT_TRUE(quoted.contains(QStringLiteral("CREATE TABLE \"quoted\".\"plain\" (\n    \"id\" integer NOT NULL")))
        << quoted.toStdString();
    app->startTransaction();
    runScript(*app, quoted);
    dump.QuoteNames = false;
    dump.SchemaNames = {QStringLiteral("quoted")};
    // Dumping "quoted" back under the first name, unquoted, must give the plain dump exactly; only
    // names may differ between the two scripts.
    dump.TargetSchema = kSchemaA;
    EXPECT_EQ(dump.Backup(), plain);
    app->rollback();
}

// A copy of the schema under another name: its dump written back under the first name equals
// the first schema's dump.
TEST(PgDumper, TargetSchemaMovesEveryReference)
{
    auto app = connectTo(catalogDatabase());
    PgDumper dump(*app);
    dump.GenerateHeader = false;
    dump.SchemaNames = {kSchemaA};
    dump.ObjectTypes = kAllDumpObjectsButDatabase & ~TDumpObjects(doLanguages);
    const QString original = dump.Backup();

    // The target name holds a space and double quotes, so it can only be written as a quoted
    // identifier.
    dump.TargetSchema = QStringLiteral("Copy of \"Tables\"");
    const QString moved = dump.Backup();
    // Inner double quotes are doubled inside the quoted schema name.
    EXPECT_TRUE(moved.contains(QStringLiteral("CREATE TABLE \"Copy of \"\"Tables\"\"\".plain (")));

    app->startTransaction();
    runScript(*app, moved);
    PgDumper back(*app);
    back.GenerateHeader = false;
    back.SchemaNames = {QStringLiteral("Copy of \"Tables\"")};
    back.ObjectTypes = dump.ObjectTypes;
    back.TargetSchema = kSchemaA;
    // The copy dumped back under the first name equals the original, so no reference in the moved
    // script still pointed at the first schema.
    EXPECT_EQ(back.Backup(), original);
    app->rollback();
}

// A table cloned beside itself under a new name: its own sequence and index names, its rows.
TEST(PgDumper, CloneUnderNewNameBesideTheOriginal)
{
    auto app = connectTo(catalogDatabase());
    PgDumper dump(*app);
    dump.GenerateHeader = false;
    dump.SchemaNames = {kSchemaA};
    dump.TableNames = {QStringLiteral("MixedCase")};
    // TargetTableName writes the chosen table under this new name; only tables and indexes are
    // dumped.
    dump.TargetTableName = QStringLiteral("MixedCase_new");
    dump.ObjectTypes = doTables | doIndexes;
    const QString script = dump.Backup();
    // The quoted old name followed by a space would be a reference to the original table; the new
    // name never matches it.
    EXPECT_FALSE(script.contains(QStringLiteral("\"MixedCase\" ")));

    app->startTransaction();
    runScript(*app, script);
    // IS NOT DISTINCT FROM treats two NULLs as equal, so both copied rows match their originals
    // even where code or doubled is NULL.
    EXPECT_EQ(queryValue(*app, QStringLiteral("SELECT count(*) FROM \"Tables\".\"MixedCase_new\" n JOIN \"Tables\".\"MixedCase\" o"
                                          " ON o.id = n.id AND o.code IS NOT DISTINCT FROM n.code"
                                          " AND o.doubled IS NOT DISTINCT FROM n.doubled")),
              QStringLiteral("2"));
    // The new table's serial column is tied to a sequence named after the new table, not to the
    // original's.
    EXPECT_EQ(queryValue(*app, QStringLiteral("SELECT pg_get_serial_sequence('\"Tables\".\"MixedCase_new\"', 'id')")),
              QStringLiteral("\"Tables\".\"MixedCase_new_id_seq\""));
    // Three indexes on the new table, each under its own name.
    EXPECT_EQ(queryValue(*app, QStringLiteral("SELECT count(*) FROM pg_indexes WHERE schemaname = 'Tables'"
                                          " AND tablename = 'MixedCase_new'")),
              QStringLiteral("3"));
    // the copy's sequence goes on from where the original's was
    EXPECT_EQ(queryValue(*app, QStringLiteral("SELECT nextval('\"Tables\".\"MixedCase_new_id_seq\"')")), QStringLiteral("3"));
    app->rollback();
}

// One case of the parameterised suite: label names the case in failure messages, mode and kinds go
// to the dumper, tables and objects filter by name, and present and absent list fragments the text
// must and must not hold.
struct ModeCase {
    const char *label;
    TDumpMode mode;
    TDumpObjects kinds;
    QStringList tables, objects;
    QStringList present, absent;
    bool selfContained = false;   // runs in an empty schema
};

// The fixture adds nothing; every case comes from INSTANTIATE_TEST_SUITE_P below.
class PgDumperModes : public ::testing::TestWithParam<ModeCase> {};

TEST_P(PgDumperModes, WritesWhatWasAskedAndNothingElse)
{
    const ModeCase &c = GetParam();
    auto app = connectTo(catalogDatabase());
    PgDumper dump(*app);
    dump.GenerateHeader = false;
    dump.SchemaNames = {kSchemaA};
    dump.Mode = c.mode;
    dump.ObjectTypes = c.kinds;
    dump.TableNames = c.tables;
    dump.ObjectNames = c.objects;
    QStringList seen;
    int last = 0;
    // Records each name reported and checks the percentage never goes down.
    dump.OnBackupProgress = [&](const QString &name, int percent) {
        seen << name;
        EXPECT_GE(percent, last);
        last = percent;
    };
    const QString text = dump.Backup();
    for (const QString &p : c.present)
        EXPECT_TRUE(text.contains(p)) << c.label << ": missing " << p.toStdString() << "\n" << text.toStdString();
    for (const QString &a : c.absent)
        EXPECT_FALSE(text.contains(a)) << c.label << ": unexpected " << a.toStdString() << "\n" << text.toStdString();
    EXPECT_FALSE(seen.isEmpty()) << c.label;
    // The last percentage reported must be 100.
    EXPECT_EQ(last, 100) << c.label;

    if (!c.selfContained)
        return;
    // the text runs in an empty schema (inside a transaction that is rolled back)
    dump.TargetSchema = QStringLiteral("qv scratch");
    // Cleared because the second Backup's progress starts low again and would fail EXPECT_GE
    // against last, which is already 100.
    dump.OnBackupProgress = nullptr;
    app->startTransaction();
    app->executeCommand(QStringLiteral("CREATE SCHEMA \"qv scratch\""));
    runScript(*app, dump.Backup());
    app->rollback();
}

// The cases check that both add_one overloads appear but not the other function; that one trigger
// name on two tables gives both triggers; that data only has no DDL; that a single table keeps its
// primary key; that identity values and the setval survive; that a sequence can be named alone;
// and that view_on_view is followed directly by "A first", so views do not come in name order.
INSTANTIATE_TEST_SUITE_P(
    Cases, PgDumperModes,
    ::testing::Values(
        ModeCase{"one function's overloads", dmSchema, doStoredProcs, {}, {QStringLiteral("add_one")},
                 {QStringLiteral("DROP FUNCTION IF EXISTS \"Tables\".add_one(x integer);"),
                  QStringLiteral("CREATE OR REPLACE FUNCTION \"Tables\".add_one(x integer)\n"),
                  QStringLiteral("CREATE OR REPLACE FUNCTION \"Tables\".add_one(x integer, y integer)\n"),
                  QStringLiteral("COMMENT ON FUNCTION \"Tables\".add_one(x integer) IS 'adds one';")},
                 {QStringLiteral("CREATE TABLE"), QStringLiteral("INSERT"), QStringLiteral("sum_state")}, true},
        ModeCase{"one trigger name on two tables", dmSchema, doTriggers, {}, {QStringLiteral("same trig")},
                 {QStringLiteral("DROP TRIGGER IF EXISTS \"same trig\" ON \"Tables\".plain;"),
                  QStringLiteral("CREATE TRIGGER \"same trig\" BEFORE INSERT ON \"MixedCase\"")},
                 {QStringLiteral("upd_of"), QStringLiteral("CREATE TABLE")}},
        ModeCase{"table data only", dmData, kAllDumpObjectsButDatabase, {QStringLiteral("plain")}, {},
                 {QStringLiteral("INSERT INTO \"Tables\".plain (id, note) VALUES ('5', 'ünï ☃');")},
                 {QStringLiteral("CREATE"), QStringLiteral("DROP"), QStringLiteral("SET search_path"),
                  QStringLiteral("MixedCase")}},
        ModeCase{"one table", dmSchema, doTables, {QStringLiteral("plain")}, {},
                 {QStringLiteral("CREATE TABLE \"Tables\".plain (\n    id integer NOT NULL,\n    note text\n);"),
                  QStringLiteral("ALTER TABLE \"Tables\".plain ADD CONSTRAINT plain_pkey PRIMARY KEY (id);")},
                 {QStringLiteral("INSERT"), QStringLiteral("TRIGGER"),
                  QStringLiteral("\"Plain View\"")}, true},
        ModeCase{"identity rows keep their values", dmAll, doTables, {QStringLiteral("semi;colon \"tab\"")}, {},
                 {QStringLiteral("INSERT INTO \"Tables\".\"semi;colon \"\"tab\"\"\" (ident, byd, label, created)"
                                 " OVERRIDING SYSTEM VALUE VALUES ('10', '1', 'first', "),
                  QStringLiteral("GENERATED ALWAYS AS IDENTITY (START WITH 10 INCREMENT BY 2"),
                  QStringLiteral("SELECT pg_catalog.setval(pg_catalog.pg_get_serial_sequence(")},
                 {QStringLiteral("CREATE SEQUENCE")}, true},
        ModeCase{"a table's own sequence by name", dmSchema, doSequences, {}, {QStringLiteral("MixedCase_id_seq")},
                 {QStringLiteral("CREATE SEQUENCE \"Tables\".\"MixedCase_id_seq\" AS integer START WITH 1")},
                 {QStringLiteral("CREATE TABLE"), QStringLiteral("OWNED BY"), QStringLiteral("setval")}, true},
        ModeCase{"views in dependency order", dmSchema, doViews, {}, {},
                 {QStringLiteral("CREATE VIEW \"Tables\".view_on_view AS\nSELECT count(*) AS n\n   FROM \"Plain View\";\n\n"
                                 "CREATE VIEW \"Tables\".\"A first\" AS")},
                 {QStringLiteral("CREATE TABLE")}}));

// The parts before and after a table's rows, read from the catalog once, are the texts the two
// sections dumped one after the other give: for tables with sequences, indexes, triggers,
// partitions and a parent, under another schema name, with and without the rows' part.
TEST(PgDumper, PartsAroundTheRowsEqualTheSectionsDumpedApart)
{
    auto app = connectTo(catalogDatabase());
    // All tables of the first fixture schema, at least five, so that both modes see tables with
    // sequences, indexes, triggers, partitions and a parent.
    const QStringList tables = queryColumn(*app, QStringLiteral("SELECT tablename FROM pg_tables WHERE schemaname = $1 ORDER BY 1"),
                                           {kSchemaA});
    ASSERT_GE(tables.size(), 5);
    bool setvals = false, indexes = false;
    for (const TDumpMode mode : {dmAll, dmSchema})
        for (const QString &table : tables) {
            PgDumper dump(*app);
            dump.GenerateHeader = false;
            dump.SchemaNames = {kSchemaA};
            dump.TableNames = {table};
            dump.ObjectTypes = doTables | doTriggers | doIndexes | doSequences;
            // Both texts are written under another schema name, so the renaming must match between
            // the separate and the single reading.
            dump.TargetSchema = QStringLiteral("Else where");
            // The pre-data text is always taken in schema mode, while post-data follows the loop's
            // mode; BackupAroundRows must match both in one call.
            dump.Mode = dmSchema;
            dump.Section = dsPreData;
            const QString before = dump.Backup();
            dump.Mode = mode;
            dump.Section = dsPostData;
            const QString after = dump.Backup();
            dump.Section = dsAll;
            int last = 0;
            dump.OnBackupProgress = [&](const QString &, int percent) {
                EXPECT_GE(percent, last);
                last = percent;
            };
            QString oneBefore, oneAfter;
            // With Section back to dsAll, one call fills both parts and reports progress once
            // through.
            dump.BackupAroundRows(oneBefore, oneAfter);
            EXPECT_EQ(oneBefore, before) << table.toStdString();
            EXPECT_EQ(oneAfter, after) << table.toStdString();
            EXPECT_TRUE(before.contains(QStringLiteral("CREATE TABLE"))) << table.toStdString();
            EXPECT_EQ(last, 100) << table.toStdString();
            // These flags prove that at least one table had a setval (in dmAll) and one an index
            // in its after part, so the comparisons were not all passing on empty text.
            setvals = setvals || (mode == dmAll && after.contains(QStringLiteral("pg_catalog.setval(")));
            indexes = indexes || after.contains(QStringLiteral("CREATE INDEX"));
        }
    EXPECT_TRUE(setvals);
    EXPECT_TRUE(indexes);
    EXPECT_EQ(app->transactionStatus(), PgTransactionStatus::Idle);
}
