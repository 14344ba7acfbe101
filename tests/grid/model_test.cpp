// The grid model against the server: lazy record window, editing through the row's key,
// read-only results, failed posts.
#include "grid/fracxdbgrid.h"
#include "grid/griddatamodel.h"
#include "gridtestenv.h"
#include "platform/db/pgquery.h"

#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

using namespace qv;
using namespace qv::test;

namespace {

// Each test gets a fresh GridMain, so formppal and PgConn point at the grid database. It also gets
// a prompter that answers the error dialogs a test announces, and a query on the main connection.
// Members are built in declaration order, so main must stay above query, which takes main's
// connection.
struct ModelFixture : ::testing::Test {
    GridMain main;
    ScriptedPrompter prompter;
    PgQuery query{main.connection.get()};
    TGridDataModel model;

    void open(const QString &sql)
    {
        // A first batch of 50 rows is what the big-table test counts on: exactly 50 rows in the
        // model and no more fetched.
        query.setFirstBatch(50);
        query.setSQL(sql);
        query.open();
        // The query is opened before it is attached, so the model is handed a result that is
        // already running.
        model.setQuery(&query);
    }
    void makeTable()
    {
        // Dropping and recreating the table resets the serial, so Ann, Bob and Cid get ids 1, 2
        // and 3. The tests rely on this: row 1 is Bob, and the next insert gets id 4.
        main.exec(QStringLiteral("DROP TABLE IF EXISTS people; CREATE TABLE people (id serial PRIMARY KEY, "
                                 "name varchar(40) NOT NULL, age integer, photo bytea);"
                                 "INSERT INTO people (name, age) VALUES ('Ann', 30), ('Bob', 40), ('Cid', 50);"));
    }
    // Scans only the rows already in the model, comparing column 1 (name in the people queries).
    // Returns -1 when no row matches.
    int rowOf(const QString &name)
    {
        for (int r = 0; r < model.rowCount(); ++r)
            if (model.value(r, 1) == name)
                return r;
        return -1;
    }
};

TEST_F(ModelFixture, BigTableOpensWithTheFirstWindowAndScrollsToTheEnd)
{
    open(QStringLiteral("SELECT * FROM big ORDER BY id"));
    // Only the first window of 50 rows is in the model, while canFetchMore reports that the
    // 100000-row result goes on.
    EXPECT_EQ(model.rowCount(), 50);
    EXPECT_LE(query.fetchedCount(), 50);   // nothing beyond the window was waited for
    EXPECT_TRUE(model.canFetchMore(QModelIndex()));

    TGridTableView view;
    view.setModel(&model);
    view.resize(400, 300);
    view.show();
    // scrolling to the end asks for window after window until the result ends (rows arrive
    // from the event loop: the wait lasts as long as rows keep arriving, however slowly)
    ASSERT_TRUE(waitWhileProgressing(
        [&] {
            // Scrolling again on every poll is needed because each new window moves the bottom
            // further down.
            view.scrollToBottom();
            // Lets the view's fetch requests and the arriving rows be handled before checking
            // whether the result is exhausted.
            QCoreApplication::processEvents();
            return !model.canFetchMore(QModelIndex());
        },
        [&] { return model.rowCount(); }));
    EXPECT_EQ(model.rowCount(), 100000);
    // Column 0 is id, so with ORDER BY id the last of 100000 rows reads "100000".
    EXPECT_EQ(model.value(99999, 0), QStringLiteral("100000"));
    // the connection is free: no transaction was left open by the grid
    EXPECT_FALSE(main.connection->inTransaction());
}

// A huge value: the grid paints and measures a bounded prefix; editors, copy and export get it whole.
TEST_F(ModelFixture, AHugeValueIsShownAsABoundedPrefix)
{
    // 50 MiB is 52428800 characters, far beyond kShownChars.
    constexpr int kHuge = 50 * 1024 * 1024;
    open(QStringLiteral("SELECT repeat('x', %1) AS huge, repeat('ä€', 3000) AS wide, 'short' AS small, "
                        "NULL::text AS none, true AS flag")
             .arg(kHuge));
    ASSERT_EQ(model.rowCount(), 1);
    const QString shown = model.data(model.index(0, 0)).toString();
    // The display text is kShownChars characters plus one ellipsis (U+2026) marking the cut.
    EXPECT_EQ(shown.size(), TGridDataModel::kShownChars + 1);
    EXPECT_TRUE(shown.endsWith(QChar(0x2026)));
    EXPECT_EQ(shown.left(3), QStringLiteral("xxx"));
    const QString wide = model.data(model.index(0, 1)).toString();
    // Both ä and € are single UTF-16 units, so this checks that the prefix is cut by QString
    // characters, not by bytes.
    EXPECT_EQ(wide, QString(QStringLiteral("ä€").repeated(3000)).left(TGridDataModel::kShownChars) + QChar(0x2026));
    EXPECT_EQ(model.data(model.index(0, 2)).toString(), QStringLiteral("short"));
    // NULL displays as an empty string, and boolean true displays as "True".
    EXPECT_EQ(model.data(model.index(0, 3)).toString(), QString());
    EXPECT_EQ(model.data(model.index(0, 4)).toString(), QStringLiteral("True"));
    // Only display is cut: EditRole and exportText return all 52428800 characters.
    EXPECT_EQ(model.data(model.index(0, 0), Qt::EditRole).toString().size(), kHuge);   // the editor's value is whole
    EXPECT_EQ(model.exportText(0, 0).size(), kHuge);
}

TEST_F(ModelFixture, OtherStatementsRunWhileTheWindowIsOpen)
{
    open(QStringLiteral("SELECT * FROM big ORDER BY id"));
    // While the big result is only partly read, a separate statement on the same connection still
    // runs and returns nokey's 2 rows. fetchAllRows then reads the rest.
    EXPECT_EQ(main.value(QStringLiteral("SELECT count(*) FROM nokey")), QStringLiteral("2"));
    model.fetchAllRows();
    EXPECT_EQ(model.rowCount(), 100000);
}

TEST_F(ModelFixture, EditPostChangesExactlyThatRow)
{
    makeTable();
    open(QStringLiteral("SELECT id, name, age FROM people ORDER BY id"));
    EXPECT_FALSE(model.isReadOnly()) << model.readOnlyReason().toStdString();
    // Row 1 is Bob and column 2 is age. setData only moves the model into Edit: the server still
    // says 40 until post.
    ASSERT_TRUE(model.setData(model.index(1, 2), QStringLiteral("41")));
    EXPECT_EQ(model.state(), TGridDataModel::State::Edit);
    EXPECT_EQ(main.value(QStringLiteral("SELECT age FROM people WHERE name = 'Bob'")), QStringLiteral("40"));
    // post writes through the row's key, so only Bob changes, and the model returns to Browse
    // showing the new value.
    model.post();
    EXPECT_EQ(model.state(), TGridDataModel::State::Browse);
    EXPECT_EQ(main.value(QStringLiteral("SELECT string_agg(name || '=' || age, ',' ORDER BY id) FROM people")),
              QStringLiteral("Ann=30,Bob=41,Cid=50"));
    EXPECT_EQ(model.displayText(1, 2), QStringLiteral("41"));
}

TEST_F(ModelFixture, CancelDropsTheEdit)
{
    makeTable();
    open(QStringLiteral("SELECT id, name, age FROM people ORDER BY id"));
    // setFieldValue changes only the model's copy. cancel restores the value that was read, and
    // the server row is never touched.
    model.setFieldValue(0, 1, QStringLiteral("Zed"));
    EXPECT_EQ(model.displayText(0, 1), QStringLiteral("Zed"));
    model.cancel();
    EXPECT_EQ(model.displayText(0, 1), QStringLiteral("Ann"));
    EXPECT_EQ(main.value(QStringLiteral("SELECT name FROM people WHERE id = 1")), QStringLiteral("Ann"));
}

TEST_F(ModelFixture, InsertAndDelete)
{
    makeTable();
    open(QStringLiteral("SELECT id, name, age, photo FROM people ORDER BY id"));
    // append adds a row after the three rows read, so its index is 3.
    const int row = model.append();
    EXPECT_EQ(row, 3);
    model.setFieldValue(row, 1, QStringLiteral("Dee"));
    // \x00ff is bytea's hex text form; the server check below shows it stored as the two bytes 00
    // ff.
    model.setFieldValue(row, 3, QStringLiteral("\\x00ff"));
    // age was never set, so it is inserted as NULL. The server-assigned serial id is read back
    // into column 0.
    model.post();
    EXPECT_EQ(model.value(row, 0), QStringLiteral("4"));   // the serial came back
    EXPECT_EQ(main.value(QStringLiteral("SELECT encode(photo, 'hex') || (age IS NULL)::text FROM people WHERE name = 'Dee'")),
              QStringLiteral("00fftrue"));   // bytea written as binary; age NULL

    // Deleting removes the row on the server and in the model, so later rows shift up: Cid moves
    // from row 2 to row 1.
    model.deleteRow(rowOf(QStringLiteral("Bob")));
    EXPECT_EQ(main.value(QStringLiteral("SELECT string_agg(name, ',' ORDER BY id) FROM people")),
              QStringLiteral("Ann,Cid,Dee"));
    EXPECT_EQ(model.rowCount(), 3);
    EXPECT_EQ(model.value(1, 1), QStringLiteral("Cid"));
}

TEST_F(ModelFixture, UniqueNotNullIndexServesAsKey)
{
    main.exec(QStringLiteral("DROP TABLE IF EXISTS uk; CREATE TABLE uk (code varchar(5) NOT NULL UNIQUE, v int);"
                             "INSERT INTO uk VALUES ('a', 1), ('b', 2)"));
    // uk has no primary key, so the NOT NULL UNIQUE code column, which is in the result,
    // identifies the row. Row 1 is b, and column 0 is v.
    open(QStringLiteral("SELECT v, code FROM uk ORDER BY code"));
    model.setFieldValue(1, 0, QStringLiteral("20"));
    model.post();
    EXPECT_EQ(main.value(QStringLiteral("SELECT string_agg(code || v, ',' ORDER BY code) FROM uk")), QStringLiteral("a1,b20"));
}

TEST_F(ModelFixture, ResultsWithoutKeyAreReadOnlyWithAMessage)
{
    struct Case {
        const char *sql;
        const char *reason;
    };
    // Each case lacks a usable key in a different way: a table without a primary key, a keyed
    // table whose key is not selected, and a result with no table column at all.
    const Case cases[] = {
        {"SELECT * FROM nokey", "has no primary key"},
        {"SELECT name FROM big", "has no primary key or unique key"},   // the key is not in the result
        {"SELECT 1 AS one", "none of its columns is a table column"},
    };
    for (const Case &c : cases) {
        open(QString::fromLatin1(c.sql));
        EXPECT_TRUE(model.isReadOnly()) << c.sql;
        EXPECT_TRUE(model.readOnlyReason().contains(QString::fromLatin1(c.reason))) << model.readOnlyReason().toStdString();
        // The dialog must be expected before setData is called, because the refused edit shows the
        // read-only reason.
        expectErrorDialog(prompter, QString::fromLatin1(c.reason));
        EXPECT_FALSE(model.setData(model.index(0, 0), QStringLiteral("9")));
        EXPECT_EQ(model.state(), TGridDataModel::State::Browse);
    }
    // nokey keeps its original values, so no refused edit reached the server.
    EXPECT_EQ(main.value(QStringLiteral("SELECT string_agg(a::text, ',' ORDER BY a) FROM nokey")), QStringLiteral("1,2"));
}

TEST_F(ModelFixture, JoinWritesOnlyTheKeyedTableColumns)
{
    makeTable();
    // The result joins keyed people with unkeyed nokey. It stays editable, but only people's
    // columns can be written.
    open(QStringLiteral("SELECT p.id, p.name, n.b FROM people p JOIN nokey n ON n.a = p.id ORDER BY p.id"));
    EXPECT_FALSE(model.isReadOnly());
    // Column 2 is nokey.b, so editing it is refused with this dialog, while column 1, people.name,
    // is accepted.
    expectErrorDialog(prompter, QStringLiteral("cannot be modified"));
    EXPECT_FALSE(model.setData(model.index(0, 2), QStringLiteral("zz")));
    EXPECT_TRUE(model.setData(model.index(0, 1), QStringLiteral("Anne")));
    model.post();
    EXPECT_EQ(main.value(QStringLiteral("SELECT name FROM people WHERE id = 1")), QStringLiteral("Anne"));
}

TEST_F(ModelFixture, FailedPostShowsTheServerErrorAndKeepsTheEdit)
{
    makeTable();
    open(QStringLiteral("SELECT id, name, age FROM people ORDER BY id"));
    // Text in an integer column makes the server reject the post with SQLSTATE 22P02, and the
    // PgError reaches the caller.
    model.setFieldValue(0, 2, QStringLiteral("not a number"));
    try {
        model.post();
        FAIL() << "post succeeded";
    } catch (const PgError &e) {
        EXPECT_EQ(e.sqlState, QStringLiteral("22P02"));
    }
    // After the failure the model stays in Edit with the typed text, so the value can be corrected
    // and posted again.
    EXPECT_EQ(model.state(), TGridDataModel::State::Edit);
    EXPECT_EQ(model.displayText(0, 2), QStringLiteral("not a number"));
    model.setFieldValue(0, 2, QStringLiteral("31"));
    model.post();
    EXPECT_EQ(main.value(QStringLiteral("SELECT age FROM people WHERE id = 1")), QStringLiteral("31"));
}

TEST_F(ModelFixture, FrameShowsAFailedPostAndStaysOnTheRecord)
{
    makeTable();
    TframeCxdbgrid frame;
    frame.PgQuery->setSQL(QStringLiteral("SELECT id, name, age FROM people ORDER BY id"));
    frame.OpenDataSet();
    frame.show();
    frame.model()->setFieldValue(0, 1, QString());   // NOT NULL name -> NULL
    // The second write, a default GridValue, is what the server rejects as a null in the NOT NULL
    // name column.
    frame.model()->setFieldValue(0, 1, GridValue());
    expectErrorDialog(prompter, QStringLiteral("null value in column \"name\""));
    // The post action does not block, so the checks below run only after writesSettled.
    frame.DataSetPost1->trigger();
    ASSERT_TRUE(writesSettled(frame));
    EXPECT_EQ(frame.model()->state(), TGridDataModel::State::Edit);
    // Every scripted answer used means the announced error dialog was really shown.
    EXPECT_TRUE(prompter.allAnswersUsed());
    EXPECT_EQ(main.value(QStringLiteral("SELECT name FROM people WHERE id = 1")), QStringLiteral("Ann"));
    // closing the frame tries to write the record once more and says why it could not
    expectErrorDialog(prompter, QStringLiteral("null value in column \"name\""));
}

TEST_F(ModelFixture, AFailedKeyLookUpIsAskedAgainLater)
{
    makeTable();
    open(QStringLiteral("SELECT id, name, age FROM people ORDER BY id"));
    // A failed statement inside the transaction leaves the shared connection aborted, so the
    // model's key look-up fails too.
    main.connection->startTransaction();
    EXPECT_THROW(main.connection->executeCommand(QStringLiteral("SELECT 1/0")), PgError);
    EXPECT_TRUE(model.isReadOnly());
    EXPECT_TRUE(model.readOnlyReason().contains(QStringLiteral("current transaction is aborted")));
    // After rollback the key is looked up again rather than the earlier failure being kept, so the
    // row can be edited and posted.
    main.connection->rollback();
    EXPECT_FALSE(model.isReadOnly()) << model.readOnlyReason().toStdString();
    model.setFieldValue(0, 2, QStringLiteral("33"));
    model.post();
    EXPECT_EQ(main.value(QStringLiteral("SELECT age FROM people WHERE id = 1")), QStringLiteral("33"));
}

// The first column's values, blank-separated, after sorting by `column`.
std::string idsSortedBy(TGridSortFilterProxy &proxy, int column, Qt::SortOrder direction)
{
    // Sorting again on every call makes the order follow the current values, including a value
    // just posted. Rows are read in proxy order through the display role.
    proxy.sort(column, direction);
    QStringList ids;
    for (int r = 0; r < proxy.rowCount(); ++r)
        ids << proxy.index(r, 0).data().toString();
    return ids.join(QLatin1Char(' ')).toStdString();
}

// One expected ordering: the column, the direction and the ids it should yield.
struct SortCase {
    int column;
    Qt::SortOrder direction;
    const char *ids;
};

// Sorting by the proxy: whole numbers exactly (beyond a double's precision), floats with the
// server's NaN and infinities, text in the order of its UTF-16 form (characters beyond U+FFFF
// before U+E000..U+FFFF), NULL after every value; a value changed here sorts by its new text.
TEST_F(ModelFixture, SortKeysFollowTheColumnType)
{
    // 9007199254740993 and 9007199254740992 differ only beyond a double's 53-bit precision, so
    // their order proves exact integer keys.
    main.exec(QStringLiteral("DROP TABLE IF EXISTS sorted; CREATE TABLE sorted (id int PRIMARY KEY, b bigint, f float8, t text);"
                             "INSERT INTO sorted VALUES (1, 9007199254740993, 'NaN', 'b'), (2, 9007199254740992, 'Infinity', U&'\\FFFD'),"
                             "(3, -5, '-Infinity', U&'\\+01F600'), (4, NULL, 2.5, NULL), (5, 10, NULL, 'B'), (6, 2, 1e-3, 'é')"));
    open(QStringLiteral("SELECT id, b, f, t FROM sorted ORDER BY id"));
    TGridSortFilterProxy proxy;
    proxy.setSourceModel(&model);
    proxy.setSortRole(TGridDataModel::SortRole);
    auto order = [&](int column, Qt::SortOrder direction) { return idsSortedBy(proxy, column, direction); };
    // Float ascending traces as -Infinity (3), 0.001 (6), 2.5 (4), Infinity (2), NaN (1), then
    // NULL (5). Text traces as B, b, é, U+1F600, U+FFFD, then NULL. Descending reverses all of it,
    // so NULL comes first.
    const SortCase cases[] = {
        {1, Qt::AscendingOrder, "3 6 5 2 1 4"},
        {1, Qt::DescendingOrder, "4 1 2 5 6 3"},
        {2, Qt::AscendingOrder, "3 6 4 2 1 5"},
        {3, Qt::AscendingOrder, "5 1 6 3 2 4"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(order(c.column, c.direction), std::string(c.ids)) << c.column;
    // The last row is id 6. Changing its text to "A" and posting makes it sort before B.
    model.setFieldValue(model.rowCount() - 1, 3, QStringLiteral("A"));   // id 6
    model.post();
    EXPECT_EQ(order(3, Qt::AscendingOrder), "6 5 1 3 2 4");
}

// Numbers the server writes in full: numeric exactly whatever its digits (beyond a double's
// precision and range), its NaN after every number; money by its amount, not its text; bigint
// at both ends of its range; dates with infinity.
TEST_F(ModelFixture, SortKeysOrderNumericMoneyAndLimitsExactly)
{
    // lc_monetary 'C' makes the server write money in the C locale's format, whatever its default.
    main.exec(QStringLiteral("SET lc_monetary = 'C'; DROP TABLE IF EXISTS exact;"
                             "CREATE TABLE exact (id int PRIMARY KEY, n numeric, m money, b bigint, d date);"
                             "INSERT INTO exact VALUES"
                             "(1, 12345678901234567890123456789.2, 10, 9223372036854775807, 'infinity'),"
                             "(2, 12345678901234567890123456789.1, 9.5, -9223372036854775808, '2024-01-01'),"
                             "(3, 1e400, -92233720368547758.08, 0, '-infinity'),"
                             "(4, -1e400, 92233720368547758.07, NULL, NULL),"
                             "(5, 'NaN', -5, -9223372036854775807, '2023-12-31'),"
                             "(6, -0.25, NULL, 9223372036854775806, '2024-01-02'),"
                             "(7, -0.5, 0.01, 1, '2024-01-05'),"
                             "(8, NULL, -0.01, -1, '2024-01-03'),"
                             "(9, 0.000, 100, 2, '1999-12-31'),"
                             "(10, -12345678901234567890123456789.2, 1000, 3, '2000-01-01')"));
    open(QStringLiteral("SELECT id, n, m, b, d FROM exact ORDER BY id"));
    TGridSortFilterProxy proxy;
    proxy.setSourceModel(&model);
    proxy.setSortRole(TGridDataModel::SortRole);
    auto order = [&](int column, Qt::SortOrder direction) { return idsSortedBy(proxy, column, direction); };
    // Numeric ascending traces as -1e400 (4), the negative 29-digit value (10), -0.5, -0.25, 0,
    // the .1 and .2 values (2, 1), 1e400 (3), NaN (5), then NULL (8). Money runs from its minimum
    // (3) to its maximum (4) by amount. Bigint runs from its minimum (2) to its maximum (1). Dates
    // run from -infinity (3) to infinity (1), with NULL last.
    const SortCase cases[] = {
        {1, Qt::AscendingOrder, "4 10 7 6 9 2 1 3 5 8"},
        {1, Qt::DescendingOrder, "8 5 3 1 2 9 6 7 10 4"},
        {2, Qt::AscendingOrder, "3 5 8 7 2 1 9 10 4 6"},
        {3, Qt::AscendingOrder, "2 5 8 3 7 9 10 6 1 4"},
        {4, Qt::AscendingOrder, "3 9 10 5 2 6 8 7 1 4"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(order(c.column, c.direction), std::string(c.ids)) << c.column;
}

} // namespace
