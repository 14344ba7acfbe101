#include "copytestenv.h"
#include "toolruntestenv.h"

#include "common/frmerrormanagerex.h"
#include "support/qstringprinter.h"
#include "support/scriptedprompter.h"
#include "support/stoppedprocess.h"
#include "tools/formcloneobject.h"
#include "tools/tableclone.h"
#include "platform/db/pgtoolrun.h"
#include "tools/fralistviewdata.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace qv;
using namespace qv::test;

namespace {

const QString kSource = qv::test::runDatabaseName(QStringLiteral("qvt_tools2_clone"));

class CloneObjectTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { buildCopySource(kSource); }
    ScriptedPrompter prompter;   // an unexpected prompt fails the test
    CopyMainWindow main{kSource, QStringLiteral("sales")};

    QStringList rows(const QString &schema, const QString &table)
    {
        return queryColumn(*main.connection,
                           QStringLiteral("SELECT t::text FROM %1 t ORDER BY 1").arg(qualified(schema, table)));
    }
    QStringList columns(const QString &schema, const QString &table)
    {
        return queryColumn(*main.connection,
                           QStringLiteral("SELECT column_name || ' ' || data_type || ' ' || is_nullable FROM "
                                          "information_schema.columns WHERE table_schema = $1 AND table_name = $2 "
                                          "ORDER BY ordinal_position"),
                           {schema, table});
    }
    QStringList constraints(const QString &schema, const QString &table)
    {
        return queryColumn(*main.connection,
                           QStringLiteral("SELECT pg_get_constraintdef(c.oid) FROM pg_constraint c JOIN pg_class t "
                                          "ON t.oid = c.conrelid JOIN pg_namespace n ON n.oid = t.relnamespace "
                                          "WHERE n.nspname = $1 AND t.relname = $2 ORDER BY 1"),
                           {schema, table});
    }
};

// Waits (bounded) until the clone's run has ended.
bool cloneEnded(TfrmCloneObject &window) { return toolRunEnded(window.toolRun()); }

QTreeWidgetItem *selectTable(TfrmCloneObject &window, const QString &table)
{
    const auto found = window.fraListView->liviData->findItems(table, Qt::MatchExactly);
    if (found.size() != 1)
        return nullptr;
    window.fraListView->liviData->setCurrentItem(found.first());
    return found.first();
}

} // namespace

TEST_F(CloneObjectTest, CopiesStructureAndRowsUnderNewNameIntoAnotherSchema)
{
    TfrmCloneObject window;
    window.show();
    EXPECT_EQ(window.Ddb, QStringLiteral("sales"));
    EXPECT_EQ(window.cobodb->currentText(), QStringLiteral("sales"));
    EXPECT_EQ(window.fraListView->liviData->topLevelItemCount(), 4);
    EXPECT_EQ(window.fraListView->liviData->headerItem()->text(0), QStringLiteral("Available tables"));
    ASSERT_TRUE(selectTable(window, QStringLiteral("item")));
    EXPECT_EQ(window.ednewname->text(), QStringLiteral("item_new"));   // the default name

    // "item" occurs inside column names and data; "sales" inside a column name and data
    const QString target = QStringLiteral("Other \"Side\"");
    window.cobodb->setCurrentIndex(window.cobodb->findText(target));
    prompter.answerMessage(QMessageBox::Ok);
    window.Button2->click();
    ASSERT_TRUE(cloneEnded(window));
    EXPECT_TRUE(window.DCloneState);
    EXPECT_EQ(prompter.records().back().text,
              QStringLiteral("Table sales.item was cloned as Other \"Side\".item_new with 3 rows."));
    EXPECT_EQ(window.result(), QDialog::Accepted);
    EXPECT_EQ(columns(target, QStringLiteral("item_new")), columns(QStringLiteral("sales"), QStringLiteral("item")));
    EXPECT_EQ(rows(target, QStringLiteral("item_new")), rows(QStringLiteral("sales"), QStringLiteral("item")));
    EXPECT_EQ(constraints(target, QStringLiteral("item_new")), constraints(QStringLiteral("sales"), QStringLiteral("item")));
    EXPECT_EQ(rows(QStringLiteral("sales"), QStringLiteral("item")).size(), 3);
    EXPECT_EQ(main.connection->currentSchema(), QStringLiteral("sales"));
}

// A foreign key of the copy points at the table its original points at, in that table's schema.
TEST_F(CloneObjectTest, AForeignKeyIntoAnotherSchemaKeepsItsReferencedTable)
{
    TfrmCloneObject window;
    window.show();
    ASSERT_TRUE(selectTable(window, QStringLiteral("orders")));
    const QString target = QStringLiteral("Other \"Side\"");
    window.cobodb->setCurrentIndex(window.cobodb->findText(target));
    prompter.answerMessage(QMessageBox::Ok);   // what was cloned
    window.Button2->click();
    ASSERT_TRUE(cloneEnded(window));
    ASSERT_TRUE(window.DCloneState);
    EXPECT_EQ(rows(target, QStringLiteral("orders_new")), rows(QStringLiteral("sales"), QStringLiteral("orders")));
    EXPECT_EQ(queryColumn(*main.connection,
                          QStringLiteral("SELECT n.nspname || '.' || r.relname FROM pg_constraint c JOIN pg_class r ON r.oid = c.confrelid"
                                         " JOIN pg_namespace n ON n.oid = r.relnamespace WHERE c.contype = 'f'"
                                         " AND c.conrelid = '\"Other \"\"Side\"\"\".orders_new'::regclass")),
              QStringList{QStringLiteral("sales.customers")});
}

TEST_F(CloneObjectTest, WithoutDataTheCopyIsEmptyAndKeepsItsOwnSequence)
{
    TfrmCloneObject window;
    window.show();
    ASSERT_TRUE(selectTable(window, QStringLiteral("customers")));
    window.ednewname->setText(QStringLiteral("Customer Copy"));
    window.chkdata->setChecked(false);
    prompter.answerMessage(QMessageBox::Ok);
    window.Button2->click();
    ASSERT_TRUE(cloneEnded(window));
    ASSERT_TRUE(window.DCloneState);
    EXPECT_EQ(prompter.records().back().text,
              QStringLiteral("Table sales.customers was cloned as sales.Customer Copy with no rows."));
    EXPECT_EQ(columns(QStringLiteral("sales"), QStringLiteral("Customer Copy")),
              columns(QStringLiteral("sales"), QStringLiteral("customers")));
    EXPECT_TRUE(rows(QStringLiteral("sales"), QStringLiteral("Customer Copy")).isEmpty());
    // the copy's serial column draws from a sequence of its own
    runScript(*main.connection, QStringLiteral("INSERT INTO sales.\"Customer Copy\" (name) VALUES ('z')"));
    EXPECT_EQ(rows(QStringLiteral("sales"), QStringLiteral("Customer Copy")), QStringList{QStringLiteral("(1,z,none)")});
    EXPECT_EQ(rows(QStringLiteral("sales"), QStringLiteral("customers")).size(), 3);
}

TEST_F(CloneObjectTest, ExistingNameFailsAndLeavesThatTableAsItWas)
{
    runScript(*main.connection, QStringLiteral("DROP TABLE IF EXISTS sales.keep; CREATE TABLE sales.keep (k int); "
                                               "INSERT INTO sales.keep VALUES (42)"));
    QString message;
    prompter.answerDialog([&](QDialog &dialog) {
        message = static_cast<TExceptionDialog &>(dialog).TextLabel->toPlainText();
        return 0;
    });
    TfrmCloneObject window;
    window.show();
    ASSERT_TRUE(selectTable(window, QStringLiteral("orders")));
    window.ednewname->setText(QStringLiteral("keep"));
    window.Button2->click();
    ASSERT_TRUE(cloneEnded(window));
    EXPECT_FALSE(window.DCloneState);
    EXPECT_TRUE(message.contains(QStringLiteral("already exists"))) << message.toStdString();
    EXPECT_EQ(rows(QStringLiteral("sales"), QStringLiteral("keep")), QStringList{QStringLiteral("(42)")});
    EXPECT_FALSE(main.connection->inTransaction());
    EXPECT_EQ(main.connection->currentSchema(), QStringLiteral("sales"));
    runScript(*main.connection, QStringLiteral("DROP TABLE sales.keep"));
}

TEST_F(CloneObjectTest, NoSelectionDoesNothing)
{
    TfrmCloneObject window;
    window.show();
    window.fraListView->liviData->setCurrentItem(nullptr);
    window.Button2->click();
    ASSERT_TRUE(cloneEnded(window));
    EXPECT_FALSE(window.DCloneState);
    EXPECT_TRUE(prompter.records().empty());
}

// Schema, table, copy, column names and values holding %1..%3, quotes, a blank, capitals, a
// semicolon and a backslash: the copy equals the source, and nothing else in the schema changed.
TEST_F(CloneObjectTest, HostileNamesGiveAnEqualCopyAndChangeNothingElse)
{
    const QString schema = QStringLiteral("P%1 ;'x\\\"%2\""), table = QStringLiteral("T%2 ;'x\"\\");
    const QString copy = QStringLiteral("N%1 \"%2\"\\;");
    main.connection->setSchema(schema);
    const QStringList before = schemaSummary(*main.connection, schema);
    TfrmCloneObject window;
    window.show();
    EXPECT_EQ(window.cobodb->currentText(), schema);
    ASSERT_TRUE(selectTable(window, table));
    window.ednewname->setText(copy);
    prompter.answerMessage(QMessageBox::Ok);
    window.Button2->click();
    ASSERT_TRUE(cloneEnded(window));
    ASSERT_TRUE(window.DCloneState);
    // the names travel whole into the closing message, "%1" and all
    EXPECT_EQ(prompter.records().back().text, QStringLiteral("Table ") + schema + QLatin1Char('.') + table +
                                                  QStringLiteral(" was cloned as ") + schema + QLatin1Char('.') + copy +
                                                  QStringLiteral(" with 4 rows."));
    EXPECT_EQ(columns(schema, copy), columns(schema, table));
    EXPECT_EQ(rows(schema, copy), rows(schema, table));
    EXPECT_EQ(constraints(schema, copy), constraints(schema, table));
    EXPECT_EQ(rows(schema, table).size(), 4);
    QStringList after = schemaSummary(*main.connection, schema);
    after.removeIf([&](const QString &line) { return line.contains(copy) || line.contains(quoteIdent(copy)); });
    EXPECT_EQ(after, before);
}

// The clone runs beside the window's event loop; Cancel ends it and no table is created.
TEST_F(CloneObjectTest, CancelWhileTheCloneWaitsCreatesNothing)
{
    TfrmCloneObject window;
    window.show();
    ASSERT_NE(selectTable(window, QStringLiteral("item")), nullptr);
    window.ednewname->setText(QStringLiteral("item_cancelled"));
    auto locker = connectTo(kSource);
    locker->startTransaction();
    locker->executeCommand(QStringLiteral("LOCK TABLE sales.item IN ACCESS EXCLUSIVE MODE"));
    TicksWhileToolRuns ticks(window.toolRun());
    window.Button2->click();
    ASSERT_TRUE(waitForLockWaitOn(kSource));
    // the run is held by the lock: the window's timer fires meanwhile
    EXPECT_TRUE(QTest::qWaitFor([&] { return ticks.count > 0; }, 10000));
    EXPECT_EQ(window.btnClose->text(), QStringLiteral("&Cancel"));
    prompter.answerMessage(QMessageBox::Ok);
    window.btnClose->click();
    ASSERT_TRUE(cloneEnded(window));
    locker->rollback();
    EXPECT_FALSE(window.DCloneState);
    EXPECT_EQ(prompter.records().back().text, QStringLiteral("The clone was cancelled: no table was created."));
    EXPECT_EQ(queryValue(*main.connection, QStringLiteral("SELECT to_regclass('sales.item_cancelled') IS NULL")),
              QStringLiteral("t"));
    EXPECT_TRUE(prompter.allAnswersUsed());
}

namespace {

const QString kTree = qv::test::runDatabaseName(QStringLiteral("qvt_tools2_clonetree"));
// Names with a quote, a double quote, a blank and capitals.
const QString kTreeSchema = QStringLiteral("Src \"Q\" s'"), kTreeTarget = QStringLiteral("Tgt S");

// A table partitioned on two levels with default partitions and hostile names; a table of
// values that a copy could change; a table whose rows load slowly into its copy (each row's
// domain check waits a moment and counts itself, once "slow" is switched on).
const QString kTreeFixture = QStringLiteral(R"SQL(
CREATE TABLE "Measure" (id integer NOT NULL, region text NOT NULL, at date NOT NULL, v numeric,
    "Odd ""col""" text, PRIMARY KEY (region, at, id)) PARTITION BY LIST (region);
CREATE TABLE "Measure_north" PARTITION OF "Measure" FOR VALUES IN ('north') PARTITION BY RANGE (at);
CREATE TABLE "Measure_north_2024" PARTITION OF "Measure_north" FOR VALUES FROM ('2024-01-01') TO ('2025-01-01');
CREATE TABLE "Odd 'part" PARTITION OF "Measure_north" DEFAULT;
CREATE TABLE "south ""S""" PARTITION OF "Measure" FOR VALUES IN ('south');
CREATE TABLE "Measure_rest" PARTITION OF "Measure" DEFAULT;
INSERT INTO "Measure" SELECT g, (ARRAY['north', 'south', 'east'])[1 + g % 3], DATE '2023-10-01' + g, g * 1.5,
    CASE WHEN g % 7 = 0 THEN NULL ELSE 'r' || g END FROM generate_series(1, 900) g;

CREATE TABLE "Pc" (id integer, k text) PARTITION BY LIST (k);
CREATE TABLE "Pc_a" PARTITION OF "Pc" FOR VALUES IN ('x');
CREATE TABLE a PARTITION OF "Pc" FOR VALUES IN ('y');
INSERT INTO "Pc" VALUES (1, 'x'), (2, 'y');

CREATE TABLE "Vals" (id integer GENERATED ALWAYS AS IDENTITY PRIMARY KEY, t text, b bytea, ts timestamptz, d date,
    j jsonb, twice integer GENERATED ALWAYS AS (id * 2) STORED);
INSERT INTO "Vals" (t, b, ts, d, j) VALUES (NULL, NULL, NULL, NULL, NULL),
    ('', '\x', 'infinity', '-infinity', '{}'),
    (E'tab\there \\ "q" ''s'' %1', '\x00ff005c2700', '2024-02-29 13:14:15.123456+05:30', '4713-01-01 BC',
     '{"b": null, "a": [1, 2.50, "\u00e9"]}');

CREATE TABLE slow_switch (slow boolean);
INSERT INTO slow_switch VALUES (false);
CREATE SEQUENCE slow_seen;
CREATE FUNCTION slow_ok(v integer) RETURNS boolean LANGUAGE plpgsql SET search_path FROM CURRENT AS $$
BEGIN
    IF (SELECT slow FROM slow_switch) THEN
        PERFORM nextval('slow_seen');
        PERFORM pg_sleep(0.002);
    END IF;
    RETURN v IS NULL OR v >= 0;
END $$;
CREATE DOMAIN slow_int AS integer CHECK (slow_ok(VALUE));
CREATE TABLE "Slow" (id integer, v slow_int);
INSERT INTO "Slow" SELECT g, g FROM generate_series(1, 3000) g;
CREATE TABLE "Slow wide" (id integer, v slow_int, pad text);
INSERT INTO "Slow wide" SELECT g, g, repeat('w', 2000) FROM generate_series(1, 3000) g;
UPDATE slow_switch SET slow = true;
)SQL");

class CloneTreeTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        recreateDatabase(kTree);
        auto c = connectTo(kTree);
        runScript(*c, QStringLiteral("CREATE SCHEMA ") + quoteIdent(kTreeSchema) + QStringLiteral("; CREATE SCHEMA ") +
                          quoteIdent(kTreeTarget) + QStringLiteral("; SET search_path = ") + quoteIdent(kTreeSchema) +
                          QStringLiteral(";") + kTreeFixture);
    }
    ScriptedPrompter prompter;
    CopyMainWindow main{kTree, kTreeSchema};

    // The rows of a table (with its partitions') counted and summed up.
    QString digest(const QString &schema, const QString &table)
    {
        return queryValue(*main.connection, QStringLiteral("SELECT count(*) || ' ' || coalesce(md5(string_agg(t::text, E'\\n' "
                                                           "ORDER BY t::text)), '') FROM ") +
                                                qualified(schema, table) + QStringLiteral(" t"));
    }
    bool exists(const QString &schema, const QString &table)
    {
        return queryValue(*main.connection, QStringLiteral("SELECT to_regclass($1) IS NOT NULL"),
                          {qualified(schema, table)}) == u"t";
    }
    // How many rows of "Slow" the copies have checked so far.
    qint64 slowRowsSeen()
    {
        return queryValue(*main.connection, QStringLiteral("SELECT CASE WHEN is_called THEN last_value ELSE 0 END FROM ")
                                                + qualified(kTreeSchema, QStringLiteral("slow_seen"))).toLongLong();
    }
    // Starts a clone of "Slow" and waits until its rows are on their way into the copy.
    void startSlowClone(TfrmCloneObject &window, const QString &table, const QString &copy)
    {
        window.show();
        ASSERT_NE(selectTable(window, table), nullptr);
        window.ednewname->setText(copy);
        window.Button2->click();
        auto watcher = connectTo(QString());
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return queryValue(*watcher, QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE datname = $1 "
                                                           "AND state = 'active' AND query LIKE 'COPY % FROM STDIN%'"),
                                  {kTree}) != u"0";
            },
            60000));
    }
};

} // namespace

// The whole tree is copied into the target schema, every partition under its new name and
// with the same bounds, and each one's rows are those of its original.
TEST_F(CloneTreeTest, APartitionedTableClonesWithEveryPartitionAndItsRows)
{
    TfrmCloneObject window;
    window.show();
    ASSERT_NE(selectTable(window, QStringLiteral("Measure")), nullptr);
    window.ednewname->setText(QStringLiteral("M copy"));
    window.cobodb->setCurrentIndex(window.cobodb->findText(kTreeTarget));
    prompter.answerMessage(QMessageBox::Ok);
    window.Button2->click();
    ASSERT_TRUE(cloneEnded(window));
    ASSERT_TRUE(window.DCloneState);
    EXPECT_EQ(prompter.records().back().text, QStringLiteral("Table ") + kTreeSchema +
                                                  QStringLiteral(".Measure was cloned as Tgt S.M copy with 900 rows."));
    const struct {
        const char *original, *copy;
    } tables[] = {
        {"Measure", "M copy"},
        {"Measure_north", "M copy_north"},
        {"Measure_north_2024", "M copy_north_2024"},
        {"Odd 'part", "M copy_Odd 'part"},
        {"south \"S\"", "M copy_south \"S\""},
        {"Measure_rest", "M copy_rest"},
    };
    const QString layout = QStringLiteral(
        "SELECT coalesce(pg_get_expr(c.relpartbound, c.oid), '') || ' ' || coalesce(pg_get_partkeydef(c.oid), '') || ' ' || "
        "coalesce((SELECT p.relname FROM pg_inherits i JOIN pg_class p ON p.oid = i.inhparent WHERE i.inhrelid = c.oid), '') "
        "FROM pg_class c WHERE c.oid = $1::regclass");
    for (const auto &t : tables) {
        const QString original = QString::fromUtf8(t.original), copy = QString::fromUtf8(t.copy);
        ASSERT_TRUE(exists(kTreeTarget, copy)) << t.copy;
        EXPECT_EQ(digest(kTreeTarget, copy), digest(kTreeSchema, original)) << t.copy;
        // the same bounds and key, under the parent's new name
        QString expected = queryValue(*main.connection, layout, {qualified(kTreeSchema, original)});
        for (const auto &p : tables)
            if (expected.endsWith(QLatin1Char(' ') + QString::fromUtf8(p.original)))
                expected = expected.left(expected.size() - qsizetype(strlen(p.original))) + QString::fromUtf8(p.copy);
        EXPECT_EQ(queryValue(*main.connection, layout, {qualified(kTreeTarget, copy)}), expected) << t.copy;
    }
    EXPECT_TRUE(digest(kTreeTarget, QStringLiteral("M copy")).startsWith(QLatin1String("900 ")));
    // nothing else of the copy left the target schema, and the original tree is as it was
    EXPECT_EQ(queryValue(*main.connection, QStringLiteral("SELECT count(*) FROM pg_class c JOIN pg_namespace n ON n.oid = "
                                                          "c.relnamespace WHERE c.relname LIKE 'M copy%' AND c.relkind IN "
                                                          "('r', 'p') AND n.nspname <> $1"),
                         {kTreeTarget}),
              QStringLiteral("0"));
    EXPECT_EQ(queryValue(*main.connection, QStringLiteral("SELECT count(*) FROM pg_partition_tree($1::regclass)"),
                         {qualified(kTreeSchema, QStringLiteral("Measure"))}),
              QStringLiteral("6"));
}

// Two partitions whose new names would be the same ("Pc_a" and "a" both "P2_a") get names of
// their own, and the copy is made whole.
TEST_F(CloneTreeTest, PartitionsWhoseNewNamesMeetGetNamesOfTheirOwn)
{
    TfrmCloneObject window;
    window.show();
    ASSERT_NE(selectTable(window, QStringLiteral("Pc")), nullptr);
    window.ednewname->setText(QStringLiteral("P2"));
    prompter.answerMessage(QMessageBox::Ok);
    window.Button2->click();
    ASSERT_TRUE(cloneEnded(window));
    ASSERT_TRUE(window.DCloneState);
    EXPECT_EQ(digest(kTreeSchema, QStringLiteral("P2")), digest(kTreeSchema, QStringLiteral("Pc")));
    EXPECT_EQ(digest(kTreeSchema, QStringLiteral("P2_a")), digest(kTreeSchema, QStringLiteral("Pc_a")));
    EXPECT_EQ(digest(kTreeSchema, QStringLiteral("P2_a_2")), digest(kTreeSchema, QStringLiteral("a")));
}

// A partition's copy would take the rows of its original's range: the server refuses it, and
// the window says why and leaves nothing behind.
TEST_F(CloneTreeTest, APartitionAloneIsRefusedWithTheReason)
{
    QString message;
    prompter.answerDialog([&](QDialog &dialog) {
        message = static_cast<TExceptionDialog &>(dialog).TextLabel->toPlainText();
        return 0;
    });
    TfrmCloneObject window;
    window.show();
    ASSERT_NE(selectTable(window, QStringLiteral("Measure_north_2024")), nullptr);
    window.Button2->click();
    ASSERT_TRUE(cloneEnded(window));
    EXPECT_FALSE(window.DCloneState);
    EXPECT_TRUE(message.contains(QStringLiteral("would overlap partition"))) << message.toStdString();
    EXPECT_FALSE(exists(kTreeSchema, QStringLiteral("Measure_north_2024_new")));
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(prompter.allAnswersUsed());
}

// NULL and '', a bytea with NULs, infinities, microseconds in another zone, jsonb, an identity
// column the server always fills and a computed column: the copy's rows are the same, and it
// numbers new rows on from its original.
TEST_F(CloneTreeTest, HostileValuesArriveEqual)
{
    TfrmCloneObject window;
    window.show();
    ASSERT_NE(selectTable(window, QStringLiteral("Vals")), nullptr);
    prompter.answerMessage(QMessageBox::Ok);
    window.Button2->click();
    ASSERT_TRUE(cloneEnded(window));
    ASSERT_TRUE(window.DCloneState);
    const QString digestOriginal = digest(kTreeSchema, QStringLiteral("Vals"));
    EXPECT_TRUE(digestOriginal.startsWith(QLatin1String("3 ")));
    EXPECT_EQ(digest(kTreeSchema, QStringLiteral("Vals_new")), digestOriginal);
    EXPECT_EQ(queryValue(*main.connection, QStringLiteral("INSERT INTO ") + qualified(kTreeSchema, QStringLiteral("Vals_new")) +
                                               QStringLiteral(" (t) VALUES ('next') RETURNING id || ' ' || twice")),
              QStringLiteral("4 8"));
}

// Cancel while the rows move and the server takes no cancel request: the run stops sending rows,
// reads what its source still sends and ends; nothing waits for the requests.
TEST_F(CloneTreeTest, CancelEndsTheCloneWhenTheServerTakesNoCancelRequest)
{
    TfrmCloneObject window;
    startSlowClone(window, QStringLiteral("Slow wide"), QStringLiteral("Wide unheard"));
    SilentPostmaster silent(*main.connection);
    ASSERT_TRUE(silent.stopped());
    prompter.answerMessage(QMessageBox::Ok);
    window.btnClose->click();
    EXPECT_TRUE(cloneEnded(window)) << "the run waited for a cancel request the server does not take";
    EXPECT_FALSE(window.DCloneState);
    EXPECT_FALSE(exists(kTreeSchema, QStringLiteral("Wide unheard")));
}

// Cancel while the clone waits for a lock and the server takes no cancel request: the run does
// not wait for the server, it ends as cancelled and creates nothing.
TEST_F(CloneTreeTest, CancelEndsTheCloneThatWaitsOnASilentServer)
{
    auto holder = connectTo(kTree);
    holder->executeCommand(QStringLiteral("BEGIN"));
    holder->executeCommand(QStringLiteral("LOCK TABLE ") + qualified(kTreeSchema, QStringLiteral("Vals")) +
                           QStringLiteral(" IN ACCESS EXCLUSIVE MODE"));
    TfrmCloneObject window;
    window.show();
    ASSERT_NE(selectTable(window, QStringLiteral("Vals")), nullptr);
    window.ednewname->setText(QStringLiteral("Vals unheard"));
    window.Button2->click();
    ASSERT_TRUE(waitForLockWaitOn(kTree));
    {
        SilentPostmaster silent(*main.connection);
        ASSERT_TRUE(silent.stopped());
        prompter.answerMessage(QMessageBox::Ok);
        window.btnClose->click();
        EXPECT_TRUE(cloneEnded(window)) << "the run waited for a server that does not answer";
    }
    holder->executeCommand(QStringLiteral("ROLLBACK"));
    EXPECT_FALSE(window.DCloneState);
    ASSERT_FALSE(prompter.records().empty());
    EXPECT_EQ(prompter.records().back().text, QStringLiteral("The clone was cancelled: no table was created."));
    EXPECT_FALSE(exists(kTreeSchema, QStringLiteral("Vals unheard")));
}

// A cancel no server acts on (none is sent here, as none arrives at a server gone quiet): the
// clone's own check between the chunks ends the target's COPY, so the rows stop at once, the
// copy fails with the COPY's cancel and the rest of the rows never load.
TEST_F(CloneTreeTest, ACancelNoServerActsOnStopsTheRowsThroughTheClonesOwnCheck)
{
    const qint64 seenBefore = slowRowsSeen();
    auto source = connectTo(kTree), target = connectTo(kTree);
    TableClone clone(*source, *target, kTreeSchema, QStringLiteral("Slow wide"), kTreeSchema, QStringLiteral("Wide self-stopped"));
    // yes once the target has begun to check the rows it was sent
    clone.Cancelled = [&] { return slowRowsSeen() > seenBefore; };
    QString sqlState;
    try {
        clone.copy();
        ADD_FAILURE() << "the clone was not stopped";
    } catch (const PgError &e) {
        sqlState = e.sqlState;
    } catch (const ToolCancelled &) {
        sqlState = QStringLiteral("cancelled once every row was loaded");
    }
    EXPECT_EQ(sqlState, QStringLiteral("57014"));
    EXPECT_LT(slowRowsSeen() - seenBefore, 3000) << "the rows went on loading after the cancel";
    if (target->isConnected() && target->inTransaction())
        target->rollback();
    EXPECT_FALSE(exists(kTreeSchema, QStringLiteral("Wide self-stopped")));
}

// Cancel while the rows load: the run ends without loading the rest, and no table is left.
TEST_F(CloneTreeTest, CancelWhileTheRowsMoveEndsAtOnceAndLeavesNoTable)
{
    const qint64 seenBefore = slowRowsSeen();
    TfrmCloneObject window;
    startSlowClone(window, QStringLiteral("Slow"), QStringLiteral("Slow cancelled"));
    prompter.answerMessage(QMessageBox::Ok);
    window.btnClose->click();
    ASSERT_TRUE(cloneEnded(window));
    EXPECT_FALSE(window.DCloneState);
    EXPECT_EQ(prompter.records().back().text, QStringLiteral("The clone was cancelled: no table was created."));
    EXPECT_LT(slowRowsSeen() - seenBefore, 3000) << "the rows went on loading after the cancel";
    EXPECT_FALSE(exists(kTreeSchema, QStringLiteral("Slow cancelled")));
    EXPECT_TRUE(window.isVisible());
}

// Closing the window while the rows load does not wait for the run on the event loop: the
// window closes once the run has stopped, silently, and no table is left.
TEST_F(CloneTreeTest, ClosingTheWindowWhileTheRowsMoveCancelsWithoutBlocking)
{
    const qint64 seenBefore = slowRowsSeen();
    TfrmCloneObject window;
    startSlowClone(window, QStringLiteral("Slow"), QStringLiteral("Slow closed"));
    window.close();
    EXPECT_TRUE(window.toolRun()->isRunning()) << "closing waited for the run on the event loop";
    EXPECT_TRUE(window.isVisible());
    ASSERT_TRUE(cloneEnded(window));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window.isVisible(); }, 10000));
    EXPECT_EQ(window.result(), QDialog::Rejected);
    EXPECT_FALSE(window.DCloneState);
    EXPECT_LT(slowRowsSeen() - seenBefore, 3000) << "the rows went on loading after the window was closed";
    EXPECT_FALSE(exists(kTreeSchema, QStringLiteral("Slow closed")));
    EXPECT_TRUE(prompter.records().empty());   // nothing to answer after closing
}
