#include "catalog/pgdumper.h"
#include "platform/db/pgerror.h"
#include "platform/db/pgmonitor.h"
#include "platform/db/pgquote.h"
#include "platform/db/pgtoolrun.h"
#include "support/pgtestdb.h"
#include "support/qstringprinter.h"
#include "tools/copyrelay.h"
#include "tools/tabletransfer.h"

#include <QObject>
#include <gtest/gtest.h>

using namespace qv;
using namespace qv::test;

namespace {

const QString kSource = qv::test::runDatabaseName(QStringLiteral("qvt_relay_src"));
const QString kTarget = qv::test::runDatabaseName(QStringLiteral("qvt_relay_dst"));
const QString kSchema = QStringLiteral("Odd \"s\";%1 'x'");
const QString kTable = QStringLiteral("Row;s \"%1\" 'T'");

class RelayTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        recreateDatabase(kSource);
        recreateDatabase(kTarget);
        source = connectTo(kSource);
        target = connectTo(kTarget);
    }

    std::unique_ptr<PgConnection> source, target;
};

// `count` tables t0, t1, ... of the schema many, each with a serial key, an index and two rows
// and each but the first referencing the one before; their names are appended to `names`.
QString chainOfTables(int count, QStringList &names)
{
    QString tables;
    for (int i = 0; i < count; ++i) {
        const QString name = QStringLiteral("t") + QString::number(i);
        names << name;
        tables += QStringLiteral("CREATE TABLE many.") + name + QStringLiteral(" (id serial PRIMARY KEY, v text") +
                  (i > 0 ? QStringLiteral(", up integer REFERENCES many.t") + QString::number(i - 1) : QString()) +
                  QStringLiteral("); CREATE INDEX ON many.") + name + QStringLiteral(" (v); INSERT INTO many.") + name +
                  QStringLiteral(" (v) VALUES ('a'), ('b');");
    }
    return tables;
}

// Every row of the table as text, in key order, summed up: equal sums, equal tables.
QString tableDigest(PgConnection &c)
{
    return queryValue(c, QStringLiteral("SELECT count(*) || ' ' || coalesce(md5(string_agg(t::text, E'\\n' ORDER BY t.id)), '')"
                                        " FROM ") + qualified(kSchema, kTable) + QStringLiteral(" t"));
}

// The COPY statements the connections sent while alive.
struct CopyStatements {
    CopyStatements()
    {
        PgMonitor::instance().setActive(true);
        link = QObject::connect(&PgMonitor::instance(), &PgMonitor::sql, [this](QObject *, const QString &text, PgTraceKind) {
            if (text.startsWith(QLatin1String("COPY ")))
                seen << text;
        });
    }
    ~CopyStatements()
    {
        QObject::disconnect(link);
        PgMonitor::instance().setActive(false);
    }
    QStringList seen;
    QMetaObject::Connection link;
};

// Values that a format could change on the way: NULL and '', infinities, microseconds in other
// time zones, NaN and 30 digits, a NUL in bytea, arrays with NULL and quotes, json, tabs,
// backslashes, newlines; an enum and a domain of the database.
const QString kHostileRows = QStringLiteral(
    " VALUES"
    " (1, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL),"
    " (2, '', '\\x', 'infinity', '-infinity', 'NaN', '{}', '\"\"', '{}', 'ok', 0, 'NaN', '0', ''),"
    " (3, E'tab\\there\\\\back\\nnew \"q\" ''s'' %1', '\\x00ff005c27', '2024-02-29 13:14:15.123456+05:30', 'infinity',"
    "  '-123456789012345678901234567890.123456789', '{NULL,\"a,b\",\"q\\\"uote\",\"\"}', '{\"k\": [1, 2.50, \"\\u00e9\"]}',"
    "  '{\"b\": null, \"a\": \"x\\ty\"}', 'it''s late', 42, '-Infinity', '1 year -2 days 00:00:00.000001', E'\\\\N'),"
    " (4, repeat('long ', 20000), decode(repeat('00', 70000), 'hex'), '-infinity', '4713-01-01 BC',"
    "  '1e-30', '{x}', '[]', '[]', 'new', -7, '1e-300', '-178000000 years', '\\.')");

struct FormatCase {
    const char *label;
    QString extraColumn;     // a column that decides the format, or none
    QString extraValue;
    bool binary;
};

class RelayFormats : public RelayTest, public ::testing::WithParamInterface<FormatCase> {};

} // namespace

// The rows arrive equal, in binary where every column's type allows it and as text otherwise.
TEST_P(RelayFormats, HostileValuesArriveEqual)
{
    const FormatCase &c = GetParam();
    const QString types = QStringLiteral("CREATE SCHEMA %1; CREATE TYPE %1.mood AS ENUM ('new', 'ok', 'it''s late');"
                                         " CREATE DOMAIN %1.\"Small\" AS integer CHECK (VALUE > -10);")
                              .arg(quoteIdent(kSchema));
    runScript(*source, types);
    runScript(*target, types);
    runScript(*source, QStringLiteral("SET search_path = ") + quoteIdent(kSchema) + QStringLiteral("; CREATE TABLE ") +
                           quoteIdent(kTable) +
                           QStringLiteral(" (id integer PRIMARY KEY, \"Te;xt %1\" text, b bytea, ts timestamptz, d date, n numeric,"
                                          " arr text[], j json, jb jsonb, m mood, s \"Small\", f float8, iv interval, \"q'\"\"\" text") +
                           (c.extraColumn.isEmpty() ? QString() : QStringLiteral(", ") + c.extraColumn) + QLatin1Char(')'));
    runScript(*source, QStringLiteral("INSERT INTO ") + qualified(kSchema, kTable) + kHostileRows);
    if (!c.extraColumn.isEmpty())
        source->executeCommand(QStringLiteral("UPDATE ") + qualified(kSchema, kTable) + QStringLiteral(" SET extra = ") + c.extraValue);

    CopyStatements copies;
    PgDumper dumper(*source);
    dumper.ObjectTypes = doTables;
    TableTransfer mover(dumper, *source, *target, kSchema, QString());
    EXPECT_EQ(mover.transfer(kTable), 4) << c.label;

    ASSERT_EQ(copies.seen.size(), 2) << c.label;
    for (const QString &copy : copies.seen)
        EXPECT_EQ(copy.endsWith(QLatin1String(" (FORMAT binary)")), c.binary) << c.label << ": " << copy.toStdString();
    const QString digest = tableDigest(*source);
    EXPECT_TRUE(digest.startsWith(QLatin1String("4 "))) << digest.toStdString();
    EXPECT_EQ(tableDigest(*target), digest) << c.label;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RelayFormats,
    ::testing::Values(FormatCase{"built-in types, an enum and a domain", QString(), QString(), true},
                      // access privileges have no binary form in a stock server
                      FormatCase{"a type without binary input", QStringLiteral("extra aclitem[]"),
                                 QStringLiteral("pg_catalog.acldefault('r', (SELECT oid FROM pg_roles WHERE rolname = current_user))"),
                                 false},
                      // an array's binary form names its element type, whose oid differs between databases
                      FormatCase{"an array of the database's enum", QStringLiteral("extra mood[]"),
                                 QStringLiteral("'{new,NULL,\"it''s late\"}'"), false},
                      // an object's oid in its binary form names another object, or none, in another database
                      FormatCase{"a column naming a relation", QStringLiteral("extra regclass"),
                                 quoteLiteral(qualified(kSchema, kTable)) + QStringLiteral("::regclass"),
                                 false},
                      FormatCase{"an array naming types", QStringLiteral("extra regtype[]"),
                                 QStringLiteral("ARRAY[") + quoteLiteral(qualified(kSchema, QStringLiteral("mood"))) +
                                     QStringLiteral("::regtype, 'integer'::regtype, NULL]"), false}),
    [](const ::testing::TestParamInfo<FormatCase> &info) { return std::to_string(info.index); });

// Rows moved into a table of the target whose columns have other types: each value arrives as
// the target's type reads its text (a binary form would be read as bytes of another type).
TEST_F(RelayTest, RowsIntoColumnsOfOtherTypesArriveConverted)
{
    runScript(*source, QStringLiteral("CREATE TABLE moved (id integer PRIMARY KEY, big bigint, small integer, at timestamp);"
                                      "INSERT INTO moved VALUES (1, 12345, 7, '2024-02-29 13:14:15.123456'), (2, NULL, -1, 'infinity')"));
    target->executeCommand(QStringLiteral("CREATE TABLE moved (id integer PRIMARY KEY, big double precision, small bigint, at text)"));
    PgDumper dumper(*source);
    dumper.ObjectTypes = doTables;
    TableTransfer mover(dumper, *source, *target, QStringLiteral("public"), QString());
    mover.Definitions = false;
    EXPECT_EQ(mover.transfer(QStringLiteral("moved")), 2);
    const QString rows = QStringLiteral("SELECT string_agg(id || ' ' || coalesce(big::text, '-') || ' ' || small || ' ' || at, ',' ORDER BY id) FROM moved");
    EXPECT_EQ(queryValue(*target, rows), QStringLiteral("1 12345 7 2024-02-29 13:14:15.123456,2 - -1 infinity"));
}

// A table with no column COPY can name (none at all, or only computed ones) still has rows.
TEST_F(RelayTest, RowsOfATableWithoutCopiedColumnsArrive)
{
    runScript(*source, QStringLiteral("CREATE TABLE \"Only computed\" (g integer GENERATED ALWAYS AS (7) STORED);"
                                      "INSERT INTO \"Only computed\" DEFAULT VALUES; INSERT INTO \"Only computed\" DEFAULT VALUES;"
                                      "CREATE TABLE nothing (); INSERT INTO nothing DEFAULT VALUES"));
    PgDumper dumper(*source);
    dumper.ObjectTypes = doTables;
    TableTransfer mover(dumper, *source, *target, QStringLiteral("public"), QString());
    EXPECT_EQ(mover.transfer(QStringLiteral("Only computed")), 2);
    EXPECT_EQ(mover.transfer(QStringLiteral("nothing")), 1);
    EXPECT_EQ(queryValue(*target, QStringLiteral("SELECT count(*) || ' ' || sum(g) FROM \"Only computed\"")), QStringLiteral("2 14"));
    EXPECT_EQ(queryValue(*target, QStringLiteral("SELECT count(*) FROM nothing")), QStringLiteral("1"));
}

// A transfer of many tables reads the source's catalog once: what the source is sent again
// for every table is that table's own (the reading session with its settings, the table's
// columns and rows), never a read of the whole schema.
TEST_F(RelayTest, ManyTablesReadTheCatalogOnce)
{
    constexpr int kTables = 12;
    QString tables = QStringLiteral("CREATE SCHEMA many;");
    QStringList names;
    tables += chainOfTables(kTables, names);
    runScript(*source, tables);
    target->executeCommand(QStringLiteral("CREATE SCHEMA many"));
    QHash<QString, int> sent;   // statement -> times the source was sent it
    PgMonitor::instance().setActive(true);
    const QMetaObject::Connection link =
        QObject::connect(&PgMonitor::instance(), &PgMonitor::sql, [&](QObject *from, const QString &text, PgTraceKind kind) {
            if (from == source.get() && (kind == PgTraceKind::Execute || kind == PgTraceKind::Statement))
                sent[text] += 1;
        });
    PgDumper dumper(*source);
    dumper.ObjectTypes = doTables;
    TableTransfer mover(dumper, *source, *target, QStringLiteral("many"), QString());
    for (const QString &table : mover.inTransferOrder(names))
        EXPECT_EQ(mover.transfer(table), 2) << table.toStdString();
    EXPECT_TRUE(mover.makeHeldBack().isEmpty());
    QObject::disconnect(link);
    PgMonitor::instance().setActive(false);

    auto tableOwn = [](const QString &text) {
        return text.startsWith(QLatin1String("BEGIN")) || text == QLatin1String("ROLLBACK") ||
               text.contains(QLatin1String("pg_catalog.set_config(")) ||
               text.contains(QLatin1String("n.nspname = $1 AND c.relname = ANY ($2::pg_catalog.text[])"));   // the columns of one table
    };
    QStringList repeated;
    for (auto it = sent.cbegin(); it != sent.cend(); ++it)
        if (it.value() > 2 && !tableOwn(it.key()))
            repeated << QString::number(it.value()) + QStringLiteral("x ") + it.key().left(200);
    EXPECT_TRUE(repeated.isEmpty()) << repeated.join(QLatin1Char('\n')).toStdString();
    EXPECT_GT(sent.size(), 10);
    // and every table arrived whole, keys included
    EXPECT_EQ(queryValue(*target, QStringLiteral("SELECT count(*) FROM pg_catalog.pg_constraint WHERE contype = 'f'"
                                                 " AND connamespace = 'many'::regnamespace")),
              QString::number(kTables - 1));
    EXPECT_EQ(queryValue(*target, QStringLiteral("SELECT count(*) FROM many.t11")), QStringLiteral("2"));
}

// A transfer prepared for its tables sends each side only what is the table's own: the source
// its rows and its sequence's position, the target its script (in one round trip with BEGIN,
// one with COMMIT) and its rows; no read of the catalog per table on either side, but for the
// one table whose column is of a domain the target defines otherwise: its values still arrive,
// converted from their text.
TEST_F(RelayTest, PreparedTransferSendsEachSideOnlyTheTablesOwn)
{
    constexpr int kTables = 8;
    QString tables = QStringLiteral("CREATE SCHEMA many; CREATE DOMAIN many.small AS integer;"
                                    "CREATE TABLE many.dom (id integer PRIMARY KEY, s many.small); INSERT INTO many.dom VALUES (1, 7), (2, NULL);");
    QStringList names = {QStringLiteral("dom")};
    tables += chainOfTables(kTables, names);
    runScript(*source, tables);
    runScript(*target, QStringLiteral("CREATE SCHEMA many; CREATE DOMAIN many.small AS text"));
    PgDumper dumper(*source);
    dumper.ObjectTypes = doTables;
    TableTransfer mover(dumper, *source, *target, QStringLiteral("many"), QString());
    mover.refuseTransferOntoItself();   // as a run does first: it asks the target once
    const QStringList ordered = mover.inTransferOrder(names);
    mover.prepare(ordered);
    QHash<QObject *, QStringList> sent;
    PgMonitor::instance().setActive(true);
    const QMetaObject::Connection link =
        QObject::connect(&PgMonitor::instance(), &PgMonitor::sql, [&](QObject *from, const QString &text, PgTraceKind kind) {
            if (kind == PgTraceKind::Execute || kind == PgTraceKind::Statement)
                sent[from] << text;
        });
    for (const QString &table : ordered)
        EXPECT_EQ(mover.transfer(table), 2) << table.toStdString();
    QObject::disconnect(link);
    PgMonitor::instance().setActive(false);
    EXPECT_TRUE(mover.makeHeldBack().isEmpty());   // the keys, once every table has its rows

    int copies = 0;
    for (const QString &text : sent.value(source.get())) {
        copies += text.startsWith(QLatin1String("COPY ")) ? 1 : 0;
        EXPECT_TRUE(text.startsWith(QLatin1String("COPY ")) || text.startsWith(QLatin1String("SELECT last_value, is_called FROM ")))
            << text.toStdString();
    }
    EXPECT_EQ(copies, kTables + 1);
    QStringList catalogReads;
    for (const QString &text : sent.value(target.get()))
        if (text.contains(QLatin1String("pg_catalog.pg_attribute")))
            catalogReads << text;
    EXPECT_EQ(catalogReads.size(), 1) << catalogReads.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(sent.value(target.get()).filter(QStringLiteral("COPY many.dom ")).value(0).endsWith(QLatin1String(" FROM STDIN")), true);
    EXPECT_EQ(queryValue(*target, QStringLiteral("SELECT string_agg(id || ':' || coalesce(s, '-') || ':' ||"
                                                 " (pg_typeof(s) = 'many.small'::regtype)::text, ',' ORDER BY id) FROM many.dom")),
              QStringLiteral("1:7:true,2:-:true"));
    EXPECT_EQ(queryValue(*target, QStringLiteral("SELECT count(*) FROM pg_catalog.pg_constraint WHERE contype = 'f'"
                                                 " AND connamespace = 'many'::regnamespace")),
              QString::number(kTables - 1));
    EXPECT_EQ(queryValue(*target, QStringLiteral("SELECT nextval('many.t7_id_seq')")), QStringLiteral("3"));
    EXPECT_EQ(target->transactionStatus(), PgTransactionStatus::Idle);
}

namespace {

struct ScriptFailureCase {
    const char *label;
    QString targetFirst;   // made in the target's schema before the transfer
    QString sqlState;      // of the failure thrown
};

class OneTripFailures : public RelayTest, public ::testing::WithParamInterface<ScriptFailureCase> {};

} // namespace

// A table sent in one round trip whose script fails before its rows or after them is rolled
// back whole: the failure thrown is the failing statement's own, the source's COPY begun for it
// is ended, and both connections go on with the next table.
TEST_P(OneTripFailures, RollBackTheTableAndGoOn)
{
    const ScriptFailureCase &c = GetParam();
    runScript(*source, QStringLiteral("CREATE SCHEMA many; CREATE TABLE many.b (id integer PRIMARY KEY); INSERT INTO many.b VALUES (1), (2);"
                                      "CREATE TABLE many.a (id serial PRIMARY KEY, v text, up integer REFERENCES many.b);"
                                      "CREATE INDEX a_v_idx ON many.a (v); INSERT INTO many.a (v) SELECT 'v' || g FROM generate_series(1, 5000) g"));
    runScript(*target, QStringLiteral("CREATE SCHEMA many; ") + c.targetFirst);
    PgDumper dumper(*source);
    dumper.ObjectTypes = doTables;
    TableTransfer mover(dumper, *source, *target, QStringLiteral("many"), QString());
    mover.prepare({QStringLiteral("a"), QStringLiteral("b")});
    const QString before = queryValue(*target, QStringLiteral("SELECT string_agg(relname || ':' || relkind::text, ',' ORDER BY relname)"
                                                              " FROM pg_class WHERE relnamespace = 'many'::regnamespace"));
    try {
        mover.transfer(QStringLiteral("a"));
        ADD_FAILURE() << c.label << ": no error";
    } catch (const PgError &e) {
        EXPECT_EQ(e.sqlState, c.sqlState) << c.label << ": " << e.what();
    }
    EXPECT_EQ(target->transactionStatus(), PgTransactionStatus::Idle) << c.label;
    EXPECT_EQ(queryValue(*target, QStringLiteral("SELECT string_agg(relname || ':' || relkind::text, ',' ORDER BY relname)"
                                                 " FROM pg_class WHERE relnamespace = 'many'::regnamespace")),
              before)
        << c.label;
    EXPECT_EQ(queryValue(*source, QStringLiteral("SELECT 'answers'")), QStringLiteral("answers")) << c.label;
    EXPECT_EQ(mover.transfer(QStringLiteral("b")), 2) << c.label;
    EXPECT_EQ(queryValue(*target, QStringLiteral("SELECT sum(id) FROM many.b")), QStringLiteral("3")) << c.label;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OneTripFailures,
    ::testing::Values(
        // DROP TABLE meets a view of that name: before the rows
        ScriptFailureCase{"before the rows", QStringLiteral("CREATE VIEW many.a AS SELECT 1 AS id"), QStringLiteral("42809")},
        // another table's index holds the name of its key: after the rows
        ScriptFailureCase{"after the rows", QStringLiteral("CREATE TABLE many.c (v text); CREATE UNIQUE INDEX a_pkey ON many.c (v)"),
                          QStringLiteral("42P07")}),
    [](const ::testing::TestParamInfo<ScriptFailureCase> &info) { return std::to_string(info.index); });

// A cancel at any point of a table's one round trip, the last rows sent included, rolls the
// table back and says so; once none comes the table arrives whole. (A cancelled run drops its
// source connection, which a cancel request still on its way may reach: each try has its own.)
TEST_F(RelayTest, ACancelAtAnyPointOfTheOneTripRollsTheTableBack)
{
    runScript(*source, QStringLiteral("CREATE TABLE moved (id integer PRIMARY KEY, v text);"
                                      "INSERT INTO moved SELECT g, repeat('x', 100) FROM generate_series(1, 3000) g"));
    int from = 1, asked = 0;
    for (;; ++from) {
        source = connectTo(kSource);
        PgDumper dumper(*source);
        dumper.ObjectTypes = doTables;
        TableTransfer mover(dumper, *source, *target, QStringLiteral("public"), QString());
        mover.prepare({QStringLiteral("moved")});
        mover.Cancelled = [&] { return ++asked >= from; };
        asked = 0;
        try {
            EXPECT_EQ(mover.transfer(QStringLiteral("moved")), 3000);
            break;
        } catch (const ToolCancelled &) {
            EXPECT_EQ(queryValue(*target, QStringLiteral("SELECT count(*) FROM pg_class WHERE relname = 'moved'")), QStringLiteral("0"))
                << "cancelled at question " << from;
        }
        ASSERT_LT(from, 1000);
    }
    EXPECT_GE(from, 2);
    EXPECT_EQ(queryValue(*target, QStringLiteral("SELECT count(*) || ' ' || sum(id) FROM moved")), QStringLiteral("3000 4501500"));
    EXPECT_EQ(queryValue(*source, QStringLiteral("SELECT 'answers'")), QStringLiteral("answers"));
}

namespace {

struct FailureCase {
    const char *label;
    QString targetTable;
    QString copyOut;          // %1: the target's backend pid
    int cancelAfterChunks;    // 0 = never
    QString sqlState;         // of the error thrown ("" = any)
    bool targetLost;
};

class RelayFailures : public RelayTest, public ::testing::WithParamInterface<FailureCase> {};

} // namespace

// A source that fails, a target that refuses a row or is lost, and a cancel, each in the middle
// of the stream: the error is thrown, the target keeps none of the rows, and the connections
// that were not lost answer again (the source opened anew when its rows were stopped), but
// for the source of a cancelled run.
TEST_P(RelayFailures, EndBothSidesAndKeepNothing)
{
    const FailureCase &c = GetParam();
    // no transaction around it: only the target's COPY itself keeps the rows out
    target->executeCommand(QStringLiteral("CREATE TABLE moved ") + c.targetTable);
    int asked = 0;
    std::function<bool()> cancelled;
    if (c.cancelAfterChunks > 0)
        cancelled = [&] { return ++asked > c.cancelAfterChunks; };
    const QString copyOut = c.targetLost ? c.copyOut.arg(target->backendPid()) : c.copyOut;
    try {
        CopyRowsBetween(*source, copyOut, *target, QStringLiteral("COPY moved FROM STDIN"), cancelled);
        ADD_FAILURE() << c.label << ": no error";
    } catch (const PgError &e) {
        if (!c.sqlState.isEmpty()) {
            EXPECT_EQ(e.sqlState, c.sqlState) << c.label << ": " << e.what();
        }
    }
    if (c.cancelAfterChunks > 0) {
        // a cancelled relay drops its source (a cancel request could come late and stop a later
        // statement) and leaves it closed, as the run ends
        EXPECT_FALSE(source->isConnected()) << c.label;
    } else {
        EXPECT_EQ(queryValue(*source, QStringLiteral("SELECT 'answers'")), QStringLiteral("answers")) << c.label;
    }
    if (c.targetLost) {
        target = connectTo(kTarget);
    } else {
        EXPECT_EQ(queryValue(*target, QStringLiteral("SELECT 'answers'")), QStringLiteral("answers")) << c.label;
    }
    EXPECT_EQ(queryValue(*target, QStringLiteral("SELECT count(*) FROM moved")), QStringLiteral("0")) << c.label;
    if (c.cancelAfterChunks > 0) {
        EXPECT_EQ(asked, c.cancelAfterChunks + 1) << c.label;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RelayFailures,
    ::testing::Values(
        FailureCase{"the source fails", QStringLiteral("(a integer, b integer)"),
                    QStringLiteral("COPY (SELECT g, 1 / (60000 - g) FROM generate_series(1, 100000) g) TO STDOUT"), 0,
                    QStringLiteral("22012"), false},
        FailureCase{"the target refuses a row", QStringLiteral("(a integer CHECK (a < 60000), b integer)"),
                    QStringLiteral("COPY (SELECT g, g FROM generate_series(1, 100000) g) TO STDOUT"), 0,
                    QStringLiteral("23514"), false},
        FailureCase{"the target is lost", QStringLiteral("(a integer, b boolean)"),
                    QStringLiteral("COPY (SELECT g, g = 60000 AND pg_catalog.pg_terminate_backend(%1) FROM generate_series(1, 400000) g)"
                                   " TO STDOUT"),
                    0, QString(), true},
        FailureCase{"the run is cancelled", QStringLiteral("(a integer, b text)"),
                    QStringLiteral("COPY (SELECT g, repeat('x', 50) FROM generate_series(1, 3000000) g) TO STDOUT"), 3,
                    QStringLiteral("57014"), false}),
    [](const ::testing::TestParamInfo<FailureCase> &info) { return std::to_string(info.index); });
