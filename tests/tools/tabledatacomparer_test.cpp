/*
 * Tests TTableDataComparer against two live databases, a master and a target. Each case rebuilds
 * both databases and fills a table on each side. It then points a comparer at the pair, runs
 * CompareTables, and checks the reported insert, update and delete counts or the exact script
 * text. Most cases apply the script to the target in a transaction, check that the target's rows
 * now equal the master's, and run the comparison again, which must yield an empty script. Helpers
 * in anonymous namespaces create the tables, read rows back as text in byte order, and open
 * connections with a chosen client encoding.
 */
#include "tools/tabledatacomparer.h"

#include "platform/db/pgconnection.h"
#include "platform/db/pgquote.h"
#include "platform/db/pgtoolrun.h"
#include "support/pgtestdb.h"
#include "support/qstringprinter.h"
#include "tools/wizardpages.h"

#include <gtest/gtest.h>
#include <optional>

using namespace qv;
using namespace qv::test;

namespace {

// Each case calls recreateDatabase on both names first, so no case sees tables or schemas left by
// an earlier one.
const QString kMasterDb = qv::test::runDatabaseName(QStringLiteral("qvt_tools_tdc_master"));
const QString kTargetDb = qv::test::runDatabaseName(QStringLiteral("qvt_tools_tdc_target"));
// Names that break a statement assembled in more than one substitution step or without quoting.
const QString kSchema = QStringLiteral("Sch\"em %1;");
const QString kTable = QStringLiteral("Ta'b %2\\x");
// createTable makes column 0 text, column 1 int and column 2 text; the digits in SyncCase::key
// index into this list.
const QStringList kColumns = {QStringLiteral("K%3 \"k\""), QStringLiteral("n;%1"), QStringLiteral("V\\al %2'")};

using Cell = std::optional<QString>;
using TestRow = QVector<Cell>;   // one value per column of kColumns, nullopt = NULL

// One scenario for the hostile-name tests: the rows each side starts with and the counts
// CompareTables must report.
struct SyncCase {
    const char *name;
    const char *key;   // column indexes of the primary key, "" = keyless
    QVector<TestRow> master, target;
    // Counts read from the comparer before its script is applied; duplicates in keyless tables
    // count one per surplus or missing copy.
    int inserted, updated, deleted;
};

// Builds a three-cell row in kColumns order; a null pointer becomes a NULL cell, so row(nullptr,
// "2", "%1") gives {nullopt, "2", "%1"}.
TestRow row(const char *k, const char *n, const char *v)
{
    auto cell = [](const char *s) { return s ? Cell(QString::fromUtf8(s)) : Cell(); };
    return {cell(k), cell(n), cell(v)};
}

// Creates the schema, the table and its rows on one side. The schema is created without IF NOT
// EXISTS, so this must run once per freshly recreated database.
void createTable(PgConnection &c, const SyncCase &sc, const QVector<TestRow> &rows)
{
    c.executeCommand(QStringLiteral("CREATE SCHEMA ") + quoteIdent(kSchema));
    QStringList keyColumns;
    // Each character of the key string is a digit index: "0" keys on the text column K, "01" on K
    // and the int column, and "" leaves out the PRIMARY KEY clause entirely.
    for (const char *k = sc.key; *k; ++k)
        keyColumns << quoteIdent(kColumns.at(*k - '0'));
    // Every name goes through quoteIdent or qualified, so the quotes, %n, semicolons and
    // backslashes in kSchema, kTable and kColumns reach the server as written.
    c.executeCommand(QStringLiteral("CREATE TABLE ") + qualified(kSchema, kTable) + QStringLiteral(" (") +
                     quoteIdent(kColumns.at(0)) + QStringLiteral(" text, ") + quoteIdent(kColumns.at(1)) +
                     QStringLiteral(" int, ") + quoteIdent(kColumns.at(2)) + QStringLiteral(" text") +
                     (keyColumns.isEmpty() ? QString()
                                           : QStringLiteral(", PRIMARY KEY (") + keyColumns.join(QStringLiteral(", ")) +
                                                 QLatin1Char(')')) +
                     QLatin1Char(')'));
    // Values are bound as parameters rather than spliced into the SQL text, so hostile text cannot
    // change the statement. NULL cells are written as the literal NULL.
    for (const TestRow &r : rows) {
        QStringList values, params;
        for (const Cell &v : r) {
            if (v)
                params << *v;
            // Parameter numbers count only the non-NULL cells. For row(nullptr, "2", "%1") this
            // gives VALUES (NULL, $1, $2) with params {"2", "%1"}, and the server casts "2" to
            // int.
            values << (v ? QLatin1Char('$') + QString::number(params.size()) : QStringLiteral("NULL"));
        }
        // The insert goes through queryColumn, the call here that accepts a parameter list;
        // RETURNING 1 gives it a column to read back.
        queryColumn(c,
                    QStringLiteral("INSERT INTO ") + qualified(kSchema, kTable) + QStringLiteral(" VALUES (") +
                        values.join(QStringLiteral(", ")) + QStringLiteral(") RETURNING 1"),
                    params);
    }
}

// Each row becomes its composite text form, sorted with COLLATE "C" so the order does not depend
// on the database locale. Equal lists therefore mean equal multisets of rows, duplicates included.
QStringList tableRows(PgConnection &c)
{
    return queryColumn(c, QStringLiteral("SELECT t::text FROM ") + qualified(kSchema, kTable) +
                              QStringLiteral(" t ORDER BY t::text COLLATE \"C\""));
}

// Points both sides at the same hostile schema and table name; the test's connections stay owned
// by the caller.
TTableDataComparer comparer(PgConnection &master, PgConnection &target)
{
    TTableDataComparer c;
    c.MasterConnection = &master;
    c.TargetConnection = &target;
    c.MasterSchema = c.TargetSchema = kSchema;
    c.MasterTableName = c.TargetTableName = kTable;
    return c;
}

} // namespace

// The script makes the target table equal to the master, duplicates counted, for keyless,
// keyed and composite-key tables whose names and values hold %1..%3, quotes, blanks,
// capitals, semicolons and backslashes; comparing again finds nothing to do.
TEST(TableDataComparer, ScriptMakesTheTargetEqualWithHostileNamesAndValues)
{
    // Expected counts traced from the rows. In the second case the target holds the all-NULL-key
    // row three times against one: two deletes, plus the "%2%1" row for a third. In the composite
    // case, (a%1,1) and (b,1) differ only in the value column: two updates. (a%1,2) is missing:
    // one insert. (a%1,3) is surplus: one delete.
    const QVector<SyncCase> cases = {
        // the surplus copy of 'a%3' goes, the good row 'a1' stays
        {"keyless, a surplus row holding %3", "",
         {row("a%3", "1", "x"), row("a1", "1", "x")},
         {row("a%3", "1", "x"), row("a%3", "1", "x"), row("a1", "1", "x")}, 0, 0, 1},
        {"keyless, several surplus copies, NULLs and hostile text", "",
         {row(nullptr, "2", "%1"), row("50%3 off", nullptr, "%3D"), row("it's", "3", "q\"uote;")},
         {row(nullptr, "2", "%1"), row(nullptr, "2", "%1"), row(nullptr, "2", "%1"), row("50%3 off", nullptr, "%3D"),
          row("%2%1", "9", "back\\slash"), row("it's", "3", "q\"uote;")},
         0, 0, 3},
        {"keyless, rows missing from the target", "",
         {row("%1", "1", ""), row("%1", "1", ""), row("Cap %2", nullptr, nullptr)},
         {row("%1", "1", "")}, 2, 0, 0},
        {"keyed on a text column", "0",
         {row("k%1", "1", "v%2"), row("k2", "2", "it's"), row("new %3", "3", "a\\b;")},
         {row("k%1", "1", "old %1"), row("k%3", "5", "gone"), row("k2", "2", "it's")}, 1, 1, 1},
        {"values holding what a statement scanner reads: :name, &macro, $1, $$, a backslash before a quote", "0",
         {row("k :p", "1", "a\\' :p &m $1 $$ x"), row("E'\\'' &m", "2", "-- :q /* &n"), row("&m", "3", ":p")},
         {row("k :p", "1", "old :p"), row("&m", "3", "x")}, 1, 2, 0},
        {"composite key", "01",
         {row("a%1", "1", "x%2"), row("a%1", "2", "y"), row("b", "1", nullptr)},
         {row("a%1", "1", "old"), row("a%1", "3", "gone %3"), row("b", "1", "not null")}, 1, 2, 1},
    };
    // Each case starts from fresh databases, so its counts cannot be affected by an earlier case's
    // leftovers.
    for (const SyncCase &sc : cases) {
        SCOPED_TRACE(sc.name);
        recreateDatabase(kMasterDb);
        recreateDatabase(kTargetDb);
        auto master = connectTo(kMasterDb);
        auto target = connectTo(kTargetDb);
        createTable(*master, sc, sc.master);
        createTable(*target, sc, sc.target);
        const QStringList masterBefore = tableRows(*master);

        TTableDataComparer c = comparer(*master, *target);
        ASSERT_TRUE(c.CompareTables());
        EXPECT_EQ(c.insertedCount(), sc.inserted);
        EXPECT_EQ(c.updatedCount(), sc.updated);
        EXPECT_EQ(c.deletedCount(), sc.deleted);
        // The script lines are joined with newlines into one script and applied to the target
        // inside a transaction.
        applyScriptInTransaction(*target, c.scriptLines().join(QLatin1Char('\n')));

        EXPECT_EQ(tableRows(*target), masterBefore);
        EXPECT_EQ(tableRows(*master), masterBefore);
        // A new comparer against the changed target must find nothing; an empty script proves the
        // target converged, not just that the counts matched.
        TTableDataComparer again = comparer(*master, *target);
        ASSERT_TRUE(again.CompareTables());
        EXPECT_EQ(again.scriptLines(), QStringList());
    }
}

// The script's exact text: quoting of hostile names and values (a quote, a backslash, %1, a
// non-ASCII letter, NULL), the order deletes, updates, inserts, and a keyless run of equal
// surplus rows removed in one statement.
TEST(TableDataComparer, TheScriptTextIsExact)
{
    // Expected quoted table name: the embedded double quote is doubled, while the backslash, %1,
    // space and semicolon stay as they are inside the identifier quotes.
    const QString t = QStringLiteral("\"Sch\"\"em %1;\".\"Ta'b %2\\x\"");
    const QString k = QStringLiteral("\"K%3 \"\"k\"\"\"");
    const QString v = QStringLiteral("\"V\\al %2'\"");
    // Keyed case: c%2 exists only on the target (delete), a differs only in the V column (update),
    // and b\c exists only on the master (insert). d is equal on both sides, NULL included, so it
    // produces no line.
    const QVector<SyncCase> cases = {
        {"keyed", "0",
         {row("a", "1", "na\u00efve 'q'"), row("b\\c", nullptr, "%1"), row("d", "4", nullptr)},
         {row("a", "1", "old"), row("c%2", "3", "gone"), row("d", "4", nullptr)}, 1, 1, 1},
        {"keyless", "", {row("x", "1", "y")}, {row("x", "1", "y"), row("z", nullptr, "it's"), row("z", nullptr, "it's")},
         0, 0, 2},
    };
    // One expected list per case, in the same order as cases. The UPDATE sets only the changed
    // column, and the backslash value becomes an E'' literal with the backslash doubled. The
    // keyless case removes both surplus 'z' rows by (tableoid, ctid) with LIMIT 2, and uses IS
    // NULL for the NULL column.
    const QVector<QStringList> expected = {
        {QStringLiteral("DELETE FROM ONLY ") + t + QStringLiteral(" WHERE ") + k + QStringLiteral(" = 'c%2';"),
         QStringLiteral("UPDATE ONLY ") + t + QStringLiteral(" SET ") + v +
             QStringLiteral(" = 'na\u00efve ''q''' WHERE ") + k + QStringLiteral(" = 'a';"),
         QStringLiteral("INSERT INTO ") + t + QStringLiteral(" (") + k + QStringLiteral(", \"n;%1\", ") + v +
             QStringLiteral(") VALUES (E'b\\\\c', NULL, '%1');")},
        {QStringLiteral("DELETE FROM ONLY ") + t +
         QStringLiteral(" WHERE (tableoid, ctid) IN (SELECT tableoid, ctid FROM ONLY ") + t + QStringLiteral(" WHERE ") + k +
         QStringLiteral("::text COLLATE \"C\" = 'z'::text::text AND \"n;%1\"::text IS NULL AND ") + v +
         QStringLiteral("::text COLLATE \"C\" = 'it''s'::text::text LIMIT 2);")},
    };
    // Indexed so each case can be matched with its entry in the expected list.
    for (int i = 0; i < cases.size(); ++i) {
        const SyncCase &sc = cases.at(i);
        SCOPED_TRACE(sc.name);
        recreateDatabase(kMasterDb);
        recreateDatabase(kTargetDb);
        auto master = connectTo(kMasterDb);
        auto target = connectTo(kTargetDb);
        createTable(*master, sc, sc.master);
        createTable(*target, sc, sc.target);
        TTableDataComparer c = comparer(*master, *target);
        ASSERT_TRUE(c.CompareTables());
        EXPECT_EQ(c.scriptLines(), expected.at(i));
    }
}

// A comparison cancelled while both sides are being read ahead leaves both connections free:
// no transaction or cursor of its own is left, and the next comparison runs to its end.
TEST(TableDataComparer, ACancelledComparisonLeavesBothConnectionsFree)
{
    // 40000 rows on each side keep the comparison busy reading while the cancel check fires.
    recreateDatabase(kMasterDb);
    recreateDatabase(kTargetDb);
    auto master = connectTo(kMasterDb);
    auto target = connectTo(kTargetDb);
    for (PgConnection *c : {master.get(), target.get()}) {
        c->executeCommand(QStringLiteral("CREATE TABLE public.t (id bigint PRIMARY KEY, v text)"));
        c->executeCommand(QStringLiteral("INSERT INTO public.t SELECT g, 'v' || g FROM generate_series(1, 40000) g"));
    }
    // Every 1000th id from 1 to 40000 gets a different value: 40 rows, the update count expected
    // at the end.
    target->executeCommand(QStringLiteral("UPDATE public.t SET v = 'old' WHERE id % 1000 = 0"));
    TTableDataComparer comparer;
    comparer.MasterConnection = master.get();
    comparer.TargetConnection = target.get();
    comparer.MasterSchema = comparer.TargetSchema = QStringLiteral("public");
    comparer.MasterTableName = comparer.TargetTableName = QStringLiteral("t");
    // The callback reports cancellation from the first check, so CompareTables must throw
    // ToolCancelled and not return.
    comparer.Cancelled = [] { return true; };
    EXPECT_THROW(comparer.CompareTables(), ToolCancelled);
    // After the throw, neither connection may still be in a transaction or hold a named cursor.
    // The unnamed one is the portal of the count query itself.
    for (PgConnection *c : {master.get(), target.get()}) {
        EXPECT_FALSE(c->inTransaction());
        EXPECT_EQ(queryValue(*c, QStringLiteral("SELECT count(*) FROM pg_cursors WHERE name <> ''")), QStringLiteral("0"));
    }
    // The same comparer object, with its callback cleared, must then run to the end on the same
    // connections.
    comparer.Cancelled = nullptr;
    ASSERT_TRUE(comparer.CompareTables());
    EXPECT_EQ(comparer.updatedCount(), 40);
}

namespace {

// A table name holding a double quote and %1, placed in public by the tests below.
const QString kTable2 = QStringLiteral("t \"%1\"");

// The client encoding is set in the parameters before open, so the whole session uses it.
std::unique_ptr<PgConnection> connectWithEncoding(const QString &database, const QString &encoding)
{
    PgConnectParams p = serverParams(false, database);
    p.clientEncoding = encoding;
    auto c = std::make_unique<PgConnection>();
    c->open(p);
    return c;
}

// Same byte-ordered text dump as tableRows, for kTable2 in public.
QStringList rowsOf(PgConnection &c)
{
    return queryColumn(c, QStringLiteral("SELECT t::text FROM public.") + quoteIdent(kTable2) +
                              QStringLiteral(" t ORDER BY t::text COLLATE \"C\""));
}

} // namespace

// Tables read in several batches (equal rows and differences across the batch borders) and a
// side whose client encoding is not UTF-8: the applied script makes the target equal.
TEST(TableDataComparer, BatchBordersAndClientEncodingsKeepTheMergeExact)
{
    // Each case names its columns and the SQL run on each side, with @t standing for the table.
    struct Case {
        const char *name;
        const char *columns, *master, *target;
        const char *masterEncoding;
        bool userTransaction;   // the master's connection is inside the user's transaction
        int inserted, updated, deleted;
    };
    // Counts traced from the SQL. Keyless: the target's 21 extra rows (g 4990..5010) are deleted,
    // and the 6 rows with v '1' (g 3..5) or '3333' (g 9999..10001) are reinserted. Keyed: 12 ids
    // that are multiples of 1000 are missing; 15 multiples of 777 up to 12000 differ (none is also
    // a multiple of 1000); ids 20000..20004 are surplus. LATIN1: e and É%1 are inserted, é is
    // updated, f is deleted.
    const QVector<Case> cases = {
        {"keyless, runs of equal rows across batch borders", "(v text, n integer)",
         "INSERT INTO @t SELECT (g / 3)::text, g % 2 FROM generate_series(1, 12000) g",
         "INSERT INTO @t SELECT (g / 3)::text, g % 2 FROM generate_series(1, 12000) g;"
         "INSERT INTO @t SELECT (g / 3)::text, g % 2 FROM generate_series(4990, 5010) g;"
         "DELETE FROM @t WHERE v IN ('3333', '1')",
         "UTF8", false, 6, 0, 21},
        {"keyed on an integer, differences across batch borders", "(id bigint PRIMARY KEY, v text)",
         "INSERT INTO @t SELECT g, 'v' || g FROM generate_series(1, 12000) g",
         "INSERT INTO @t SELECT g, CASE WHEN g % 777 = 0 THEN 'old' ELSE 'v' || g END FROM generate_series(1, 12000) g "
         "WHERE g % 1000 <> 0;"
         "INSERT INTO @t SELECT g, 'extra' FROM generate_series(20000, 20004) g",
         "UTF8", true, 12, 15, 5},
        {"keyed on text, the master read in LATIN1", "(k text PRIMARY KEY, v text)",
         "INSERT INTO @t VALUES ('é', 'à'), ('e', 'ü'), ('z', NULL), ('É%1', 'x')",
         "INSERT INTO @t VALUES ('é', 'a'), ('f', 'ü'), ('z', NULL)",
         "LATIN1", false, 2, 1, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        recreateDatabase(kMasterDb);
        recreateDatabase(kTargetDb);
        // Only the master gets the case's client encoding; the target uses connectTo's default.
        auto master = connectWithEncoding(kMasterDb, QString::fromLatin1(c.masterEncoding));
        auto target = connectTo(kTargetDb);
        const QString table = QStringLiteral("public.") + quoteIdent(kTable2);
        // Both sides get the same table definition and their own rows, with @t replaced by the
        // quoted name.
        for (auto [connection, rows] : {std::pair{master.get(), c.master}, std::pair{target.get(), c.target}}) {
            connection->executeCommand(QStringLiteral("CREATE TABLE ") + table + QString::fromLatin1(c.columns));
            runScript(*connection, QString::fromUtf8(rows).replace(QStringLiteral("@t"), table));
        }
        const QStringList masterBefore = rowsOf(*master);

        TTableDataComparer comparer;
        comparer.MasterConnection = master.get();
        comparer.TargetConnection = target.get();
        comparer.MasterSchema = comparer.TargetSchema = QStringLiteral("public");
        comparer.MasterTableName = comparer.TargetTableName = kTable2;
        // Simulates a user transaction already open on the master, with a transaction-local
        // setting the comparison must leave in place.
        if (c.userTransaction) {
            master->startTransaction();
            runScript(*master, QStringLiteral("SET LOCAL TimeZone = 'Asia/Tokyo'"));
        }
        ASSERT_TRUE(comparer.CompareTables());
        EXPECT_EQ(comparer.insertedCount(), c.inserted);
        EXPECT_EQ(comparer.updatedCount(), c.updated);
        EXPECT_EQ(comparer.deletedCount(), c.deleted);
        // the user's transaction stays open, without our cursor; our own ones are over
        EXPECT_EQ(master->inTransaction(), c.userTransaction);
        EXPECT_EQ(queryValue(*master, QStringLiteral("SELECT count(*) FROM pg_cursors WHERE name <> ''")),
                  QStringLiteral("0"));   // the unnamed one is this query's own
        if (c.userTransaction) {
            // the comparison's own output settings are gone from the user's transaction
            EXPECT_EQ(queryValue(*master, QStringLiteral("SHOW TimeZone")), QStringLiteral("Asia/Tokyo"));
            // Committed before the script runs, so the user's transaction does not stay open into
            // the next case.
            master->commit();
        }
        // The target must not be left in a transaction by the comparison, whichever case ran.
        EXPECT_FALSE(target->inTransaction());
        applyScriptInTransaction(*target, comparer.scriptLines().join(QLatin1Char('\n')));
        EXPECT_EQ(rowsOf(*target), masterBefore);
        // The same comparer object is reused for the second comparison against the updated target.
        ASSERT_TRUE(comparer.CompareTables());
        EXPECT_EQ(comparer.scriptLines(), QStringList());
    }
}

// A server whose text order is not the byte order of UTF-8 (WIN1251: 'ё' before 'я') stops
// the comparison with a message instead of merging on a wrong order.
TEST(TableDataComparer, AnOrderThatIsNotUtf8ByteOrderIsRefused)
{
    // This database is created by hand through an admin connection because it needs its own
    // encoding and a C collation. Its text order is then the byte order of WIN1251.
    const QString database = qv::test::runDatabaseName(QStringLiteral("qvt_tools_tdc_win1251"));
    {
        auto admin = connectTo(QStringLiteral("postgres"), true);
        admin->executeCommand(QStringLiteral("DROP DATABASE IF EXISTS ") + quoteIdent(database) + QStringLiteral(" WITH (FORCE)"));
        admin->executeCommand(QStringLiteral("CREATE DATABASE ") + quoteIdent(database) + QStringLiteral(" OWNER ") +
                              quoteIdent(pgServer().appUser) +
                              QStringLiteral(" ENCODING 'WIN1251' LC_COLLATE 'C' LC_CTYPE 'C' TEMPLATE template0"));
    }
    recreateDatabase(kTargetDb);
    auto master = connectTo(database);
    auto target = connectTo(kTargetDb);
    for (PgConnection *connection : {master.get(), target.get()})
        runScript(*connection, QStringLiteral("CREATE TABLE public.w (v text); INSERT INTO public.w VALUES ('ё'), ('я')"));
    TTableDataComparer comparer;
    comparer.MasterConnection = master.get();
    comparer.TargetConnection = target.get();
    comparer.MasterSchema = comparer.TargetSchema = QStringLiteral("public");
    comparer.MasterTableName = comparer.TargetTableName = QStringLiteral("w");
    // Any std::exception passes if its text mentions "order"; returning normally is recorded as a
    // failure.
    try {
        comparer.CompareTables();
        ADD_FAILURE() << "no error";
    } catch (const std::exception &e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QStringLiteral("order"))) << e.what();
    }
    // A refused comparison leaves no partial script behind and does not leave the master in a
    // transaction.
    EXPECT_EQ(comparer.scriptLines(), QStringList());
    EXPECT_FALSE(master->inTransaction());
}

namespace {

// Every row of a table as one text, read with fixed output settings so that two databases
// configured differently still show the same rows the same way.
QStringList canonicalRows(const QString &database, const QString &table, const QString &columns)
{
    // A new connection per call, so the fixed settings below never reach the test's own master or
    // target sessions.
    auto c = connectTo(database);
    runScript(*c, QStringLiteral("SET TimeZone = 'UTC'; SET DateStyle = 'ISO, YMD'; SET IntervalStyle = 'postgres'; "
                                 "SET bytea_output = 'hex'; SET extra_float_digits = 1"));
    // ROW(columns) lets a case compare a subset of columns, such as "t.a, t.j, t.arr, t.n, t.b"
    // when the target has an extra column in another order.
    return queryColumn(*c, QStringLiteral("SELECT r FROM (SELECT ROW(") + columns + QStringLiteral(")::text AS r FROM ") +
                               table + QStringLiteral(" t) s ORDER BY r COLLATE \"C\""));
}

} // namespace

// Keys and values of many types, and a target database whose session settings (time zone,
// date and bytea output) differ from the master's: the applied script makes the target hold
// the master's rows, and comparing again finds nothing.
TEST(TableDataComparer, TypedKeysValuesAndDifferentSessionSettingsConverge)
{
    // Each case gives both table definitions and both sides' rows, with @t standing for the table.
    struct Case {
        const char *name;
        const char *masterColumns, *targetColumns, *master, *target;
        const char *targetSettings;   // ALTER DATABASE ... SET clauses for the target, ';'-separated
        const char *compared = "t.*";   // the columns both tables must hold alike
        const char *prelude = "";        // run on both sides before the table is made
    };
    // The cases cover keys of several types, a target whose database-level settings change how
    // times, dates and bytea are shown, extra and reordered target columns, a case-blind
    // collation, a type reached only through a session search_path, and empty tables.
    const QVector<Case> cases = {
        {"uuid key", "(k uuid PRIMARY KEY, v text)", "(k uuid PRIMARY KEY, v text)",
         "INSERT INTO @t VALUES ('00000000-0000-0000-0000-000000000001', 'a'), ('ffffffff-0000-0000-0000-000000000000', NULL)",
         "INSERT INTO @t VALUES ('00000000-0000-0000-0000-000000000001', ''), ('aaaaaaaa-0000-0000-0000-000000000000', 'x')", ""},
        {"numeric key with equal values written differently", "(k numeric PRIMARY KEY, v text)", "(k numeric PRIMARY KEY, v text)",
         "INSERT INTO @t VALUES (1.0, 'a'), (-2, 'b'), (10, 'c')",
         "INSERT INTO @t VALUES (1.00, 'a'), (-2, 'x'), (9.99, 'c')", ""},
        {"bigint keys near the limits and negative", "(k bigint PRIMARY KEY, v int)", "(k bigint PRIMARY KEY, v int)",
         "INSERT INTO @t VALUES (-9223372036854775808, 1), (9223372036854775807, 2), (-1, 3), (0, 4)",
         "INSERT INTO @t VALUES (-9223372036854775808, 9), (9223372036854775806, 2), (-10, 3), (0, 4)", ""},
        {"composite text+int key with case, accents and collation-sensitive characters",
         "(k text, n int, v text, PRIMARY KEY (k, n))", "(k text, n int, v text, PRIMARY KEY (k, n))",
         "INSERT INTO @t VALUES ('a', 1, 'x'), ('A', 1, 'y'), ('é', -1, 'z'), ('e', 2, NULL), ('a-b', 1, ''), ('ab', 1, 'q')",
         "INSERT INTO @t VALUES ('a', 1, 'X'), ('É', -1, 'z'), ('e', 2, ''), ('a b', 1, ''), ('ab', 1, 'q')", ""},
        {"timestamptz key and values on a target in another time zone and date style",
         "(k timestamptz PRIMARY KEY, d date, i interval, f float8, b bytea)",
         "(k timestamptz PRIMARY KEY, d date, i interval, f float8, b bytea)",
         "INSERT INTO @t VALUES ('2020-01-02 03:04:05.123456+00', '2020-01-02', '-1 day 02:00', 0.1, '\\x00ff'),"
         " ('infinity', '2020-12-31', '1 mon', 'NaN', '')",
         "INSERT INTO @t VALUES ('2020-01-02 03:04:05.123456+00', '2020-01-02', '-1 day 02:00', 0.1, '\\x00ff'),"
         " ('2021-01-01 00:00:00+00', '2020-02-01', '1 mon', 1, NULL)",
         "TimeZone = 'Asia/Kathmandu';DateStyle = 'SQL, DMY';IntervalStyle = 'sql_standard';bytea_output = 'escape'"},
        {"keyless timestamps and bytea on a target in another time zone",
         "(k timestamptz, b bytea, d date)", "(k timestamptz, b bytea, d date)",
         "INSERT INTO @t VALUES ('2020-01-02 03:04:05+00', '\\x5c27', '2020-01-02'), ('2020-01-02 03:04:05+00', '\\x5c27', '2020-01-02')",
         "INSERT INTO @t VALUES ('2020-01-02 03:04:05+00', '\\x5c27', '2020-01-02'), ('2020-01-02 03:04:05+00', '\\x5c27', '2020-01-02'),"
         " ('2020-01-02 03:04:05+00', '\\x5c27', '2020-01-02'), ('1999-01-02 03:04:05+00', '\\x', '2020-02-01')",
         "TimeZone = 'America/St_Johns';DateStyle = 'German';bytea_output = 'escape'"},
        {"keyless, values of many types, many duplicates, the target with extra columns in another order",
         "(a text, j json, arr int[], n numeric, b bytea)", "(extra int DEFAULT 7, n numeric, arr int[], j json, b bytea, a text)",
         "INSERT INTO @t SELECT CASE WHEN g % 3 = 0 THEN NULL WHEN g % 3 = 1 THEN '' ELSE E'%3 \\' \" \\\\ \\n line' END,"
         " '{\"a\": [1, 2]}', ARRAY[g % 2, NULL], g % 2, decode('00', 'hex') FROM generate_series(1, 300) g",
         "INSERT INTO @t (a, j, arr, n, b) SELECT CASE WHEN g % 3 = 0 THEN NULL WHEN g % 3 = 1 THEN '' ELSE repeat('x', 100000) END,"
         " '{\"a\": [1, 2]}', ARRAY[g % 2, NULL], g % 2, decode('00', 'hex') FROM generate_series(1, 200) g", "",
         "t.a, t.j, t.arr, t.n, t.b"},
        {"keyless text in a case-blind collation: the surplus 'A' goes, not the 'a'", "(v text COLLATE blind)",
         "(v text COLLATE blind)", "INSERT INTO @t VALUES ('a'), ('A')", "INSERT INTO @t VALUES ('a'), ('A'), ('A')", "",
         "t.*", "CREATE COLLATION blind (provider = icu, locale = 'und-u-ks-level2', deterministic = false)"},
        {"keyless, a type of a schema that only the comparing session sees", "(m ty.mood, v text)", "(m ty.mood, v text)",
         "INSERT INTO @t VALUES ('sad', 'a'), ('ok', 'b')", "INSERT INTO @t VALUES ('sad', 'a'), ('sad', 'a'), ('ok', 'c')",
         "", "t.*", "CREATE SCHEMA ty; CREATE TYPE ty.mood AS ENUM ('sad', 'ok'); SET search_path = ty, public"},
        {"keyless composite values whose fields are all NULL beside a NULL", "(p public.pair)", "(p public.pair)",
         "INSERT INTO @t VALUES (ROW(NULL, NULL))", "INSERT INTO @t VALUES (ROW(NULL, NULL)), (NULL)", "", "t.*",
         "CREATE TYPE public.pair AS (a int, b int)"},
        {"an empty master", "(k int PRIMARY KEY, v text)", "(k int PRIMARY KEY, v text)", "",
         "INSERT INTO @t VALUES (1, 'a'), (2, NULL)", ""},
        {"an empty target, keyless", "(k int, v text)", "(k int, v text)",
         "INSERT INTO @t VALUES (1, 'a'), (1, 'a'), (NULL, NULL)", "", ""},
        {"both empty", "(k int, v text)", "(k int, v text)", "", "", ""},
    };
    // Each case rebuilds both databases, so the ALTER DATABASE settings of one case do not carry
    // into the next.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        recreateDatabase(kMasterDb);
        recreateDatabase(kTargetDb);
        {
            // Database-level settings apply to sessions opened afterwards. They are set before the
            // test's own target connection is opened, so that connection sees them.
            auto admin = connectTo(kTargetDb);
            for (const QString &setting : QString::fromUtf8(c.targetSettings).split(QLatin1Char(';'), Qt::SkipEmptyParts))
                admin->executeCommand(QStringLiteral("ALTER DATABASE ") + quoteIdent(kTargetDb) + QStringLiteral(" SET ") +
                                      setting);
        }
        auto master = connectTo(kMasterDb);
        auto target = connectTo(kTargetDb);
        const QString table = QStringLiteral("public.") + quoteIdent(kTable2);
        for (auto [connection, columns, rows] : {std::tuple{master.get(), c.masterColumns, c.master},
                                                 std::tuple{target.get(), c.targetColumns, c.target}}) {
            // Runs on each side's own connection. A SET in the prelude, such as search_path, lasts
            // only for that session.
            if (*c.prelude)
                runScript(*connection, QString::fromUtf8(c.prelude));
            connection->executeCommand(QStringLiteral("CREATE TABLE ") + table + QString::fromLatin1(columns));
            if (*rows)
                runScript(*connection, QString::fromUtf8(rows).replace(QStringLiteral("@t"), table));
        }
        // Column list used by canonicalRows on both sides; "t.*" unless the target's columns
        // differ.
        const QString compared = QString::fromLatin1(c.compared);
        const QStringList masterBefore = canonicalRows(kMasterDb, table, compared);

        TTableDataComparer comparer;
        comparer.MasterConnection = master.get();
        comparer.TargetConnection = target.get();
        comparer.MasterSchema = comparer.TargetSchema = QStringLiteral("public");
        comparer.MasterTableName = comparer.TargetTableName = kTable2;
        ASSERT_TRUE(comparer.CompareTables());
        // the script is run in another session, as a saved script would be
        applyScriptInTransaction(*connectTo(kTargetDb), comparer.scriptLines().join(QLatin1Char('\n')));
        EXPECT_EQ(canonicalRows(kTargetDb, table, compared), masterBefore);
        ASSERT_TRUE(comparer.CompareTables());
        EXPECT_EQ(comparer.scriptLines(), QStringList());
    }
}

// A table that others inherit from is compared and changed on its own rows: the rows of the
// inheriting table are neither read as the parent's nor touched by the script. A partitioned
// target is compared on all its partitions, and a surplus row goes from its own partition
// only (row addresses repeat from one partition to the next).
TEST(TableDataComparer, InheritingTablesAndPartitionsGetExactlyTheirRows)
{
    // Each case gives both table definitions and both sides' SQL, with @t, @c and @c2 standing for
    // the quoted table names.
    struct Case {
        const char *name;
        const char *masterColumns, *targetColumns, *master, *target;
        bool partitioned;   // else the target has an inheriting table "@c" that must stay as it is
    };
    // In the inherited cases the child rows on the target must be neither counted as the parent's
    // nor changed by the script. In the partitioned case the two 'a' rows and the 'z' row sit in
    // different partitions.
    const QVector<Case> cases = {
        {"keyless, inherited", "(v text)", "(v text)", "INSERT INTO @t VALUES ('a')",
         "INSERT INTO @t VALUES ('a'), ('a'); CREATE TABLE @c () INHERITS (@t); INSERT INTO @c VALUES ('z'), ('a'), ('b')",
         false},
        {"keyed, inherited", "(k int PRIMARY KEY, v text)", "(k int PRIMARY KEY, v text)", "INSERT INTO @t VALUES (1, 'new')",
         "INSERT INTO @t VALUES (1, 'old'); CREATE TABLE @c () INHERITS (@t); INSERT INTO @c VALUES (1, 'child'), (2, 'child')",
         false},
        {"keyless, partitioned target", "(v text)", "(v text) PARTITION BY LIST (v)", "INSERT INTO @t VALUES ('a'), ('z')",
         "CREATE TABLE @c PARTITION OF @t FOR VALUES IN ('z'); CREATE TABLE @c2 PARTITION OF @t DEFAULT;"
         "INSERT INTO @t VALUES ('z'), ('a'), ('a')",
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        recreateDatabase(kMasterDb);
        recreateDatabase(kTargetDb);
        auto master = connectTo(kMasterDb);
        auto target = connectTo(kTargetDb);
        const QString table = QStringLiteral("public.") + quoteIdent(kTable2);
        const QString child = QStringLiteral("public.") + quoteIdent(QStringLiteral("Child %1"));
        // @c2 is replaced before @c because @c is a prefix of @c2. The other order would turn
        // "@c2" into the child's name followed by "2".
        auto sql = [&](const char *text) {
            return QString::fromUtf8(text)
                .replace(QStringLiteral("@t"), table)
                .replace(QStringLiteral("@c2"), QStringLiteral("public.") + quoteIdent(QStringLiteral("Child 2")))
                .replace(QStringLiteral("@c"), child);
        };
        master->executeCommand(QStringLiteral("CREATE TABLE ") + table + QString::fromLatin1(c.masterColumns));
        target->executeCommand(QStringLiteral("CREATE TABLE ") + table + QString::fromLatin1(c.targetColumns));
        runScript(*master, sql(c.master));
        runScript(*target, sql(c.target));
        // A partitioned target is read as a whole, all its partitions included; otherwise only the
        // parent's own rows are read, with ONLY.
        const QString targetRows = c.partitioned ? table : QStringLiteral("ONLY ") + table;
        const QStringList masterRows = canonicalRows(kMasterDb, table, QStringLiteral("t.*"));
        const QStringList childRows = canonicalRows(kTargetDb, child, QStringLiteral("t.*"));

        TTableDataComparer comparer;
        comparer.MasterConnection = master.get();
        comparer.TargetConnection = target.get();
        comparer.MasterSchema = comparer.TargetSchema = QStringLiteral("public");
        comparer.MasterTableName = comparer.TargetTableName = kTable2;
        ASSERT_TRUE(comparer.CompareTables());
        applyScriptInTransaction(*target, comparer.scriptLines().join(QLatin1Char('\n')));
        // The target's own rows, read the same way as the master's, must equal the master's rows
        // after the script.
        EXPECT_EQ(canonicalRows(kTargetDb, targetRows, QStringLiteral("t.*")), masterRows);
        if (!c.partitioned) {
            EXPECT_EQ(canonicalRows(kTargetDb, child, QStringLiteral("t.*")), childRows);
        }
        ASSERT_TRUE(comparer.CompareTables());
        EXPECT_EQ(comparer.scriptLines(), QStringList());
    }
}
