/*
 * Runs SQL scripts against a live server in three ways. PgScript splits the text into statements,
 * runs them one by one and, on a failure, asks an optional error handler whether to continue or
 * abort. RunScriptInOneTrip sends the whole script at once and reports which statement failed. The
 * shared kScript mixes quoting forms that hide ';', and two of its statements fail.
 * tablesSeenFromOutside uses a second connection, so it reports only work that stayed committed.
 * Further tests check that COPY is refused cleanly and that routine bodies and rule actions are
 * kept as one statement.
 */
#include "dbtestutil.h"
#include "platform/db/pgquery.h"
#include "platform/db/pgquote.h"
#include "platform/db/pgscript.h"

#include <gtest/gtest.h>

using namespace qv;
using namespace qv::test;

namespace {

// Seven statements, the last without a ';'. The ';' inside the dollar quote, the nested block
// comment and the E'' string must not split them. The fourth (missing table) and the sixth (1/0)
// fail.
const char *const kScript =
    "create table s1 (v text);\n"
    "insert into s1 values ($q$a;b$q$); /* nested /* comment; */ still; */\n"
    "insert into s1 values (E'x\\';y');\n"
    "insert into missing_table values (1);\n"
    "create table s2 (v int);\n"
    "insert into s2 values (1/0);\n"
    "create table s3 (v int)";

// What a second connection sees of the schema's tables.
QStringList tablesSeenFromOutside(const QString &schema)
{
    // A second connection sees only committed work, so rows left in an open transaction would not
    // show.
    auto other = connectOwn();
    PgQuery q(other.get());
    q.setSQL(QStringLiteral("SELECT c.relname || ':' || (xpath('/row/c/text()', query_to_xml(format('select count(*) "
                            "as c from %I.%I', n.nspname, c.relname), false, true, '')))[1]::text "
                            "FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
                            "WHERE n.nspname = :s AND c.relkind = 'r' ORDER BY 1"));
    q.setParam(QStringLiteral("s"), schema);
    q.open();
    QStringList out;
    for (; !q.eof(); q.next())
        out << q.fieldText(0);
    return out;
}

} // namespace

// One run of kScript: the handler's answers, whether execute throws, the tables that remain, and
// how many statements failed.
struct ScriptCase {
    const char *name;
    std::vector<ScriptErrorAction> answers;   // empty = no handler
    bool throws;
    // Entries are "name:rowcount", in the order tablesSeenFromOutside sorts them.
    QStringList tables;
    int errors;
};

TEST(PgScript, RunsStatementByStatementWithTheErrorHandler)
{
    // Without a handler, the first failure throws. With Continue twice, s2 is made but its insert
    // fails, so s2:0, and s3 is still made. With Abort, the run stops after s1.
    const ScriptCase cases[] = {
        {"nohandler", {}, true, {"s1:2"}, 1},
        {"continue", {ScriptErrorAction::Continue, ScriptErrorAction::Continue}, false, {"s1:2", "s2:0", "s3:0"}, 2},
        {"terminate", {ScriptErrorAction::Abort}, false, {"s1:2"}, 1},
    };
    for (const ScriptCase &c : cases) {
        // Every case gets its own schema, dropped first so that a rerun starts empty.
        const QString schema = QStringLiteral("script_%1").arg(QString::fromLatin1(c.name));
        auto conn = connectOwn();
        conn->executeCommand(QStringLiteral("DROP SCHEMA IF EXISTS %1 CASCADE").arg(quoteIdent(schema)));
        conn->executeCommand(QStringLiteral("CREATE SCHEMA %1").arg(quoteIdent(schema)));
        conn->setSchema(schema);

        PgScript script(conn.get());
        script.setSQL(QString::fromUtf8(kScript));
        QStringList messages;
        size_t asked = 0;
        if (!c.answers.empty()) {
            script.setErrorHandler([&](const ScriptStatement &statement, const PgError &error) {
                messages << statement.text + QStringLiteral(" -> ") + error.message;
                // Answers are used in order; once they run out, the handler returns Abort.
                return asked < c.answers.size() ? c.answers[asked++] : ScriptErrorAction::Abort;
            });
        }
        bool threw = false;
        try {
            // execute returns false in every case that does not throw, because a statement failed.
            EXPECT_FALSE(script.execute()) << c.name;
        } catch (const PgError &e) {
            threw = true;
            EXPECT_EQ(e.message, QStringLiteral("relation \"missing_table\" does not exist")) << c.name;
        }
        EXPECT_EQ(threw, c.throws) << c.name;
        EXPECT_EQ(script.failedCount(), c.errors) << c.name;
        // s1 keeps its 2 rows even where the run stopped, so the statements before a failure are
        // not rolled back.
        EXPECT_EQ(tablesSeenFromOutside(schema), c.tables) << c.name;
        EXPECT_EQ(conn->transactionStatus(), PgTransactionStatus::Idle) << c.name;
        if (!c.answers.empty()) {
            ASSERT_EQ(messages.size(), c.errors) << c.name;
            // The statement text given to the handler has no trailing ';'.
            EXPECT_EQ(messages[0], QStringLiteral("insert into missing_table values (1) -> relation \"missing_table\" "
                                                  "does not exist"));
            if (c.errors > 1) {
                EXPECT_EQ(messages[1], QStringLiteral("insert into s2 values (1/0) -> division by zero"));
            }
            // aborted is true only when the first answer was Abort.
            EXPECT_EQ(script.aborted(), c.answers.front() == ScriptErrorAction::Abort) << c.name;
        }
    }
}

TEST(PgScript, StoredValuesKeepTheirQuotes)
{
    auto conn = connectOwn();
    conn->executeCommand(QStringLiteral("DROP SCHEMA IF EXISTS script_values CASCADE"));
    conn->executeCommand(QStringLiteral("CREATE SCHEMA script_values"));
    conn->setSchema(QStringLiteral("script_values"));
    PgScript script(conn.get());
    // The first three lines hold the create and both inserts; the comment after the second ';'
    // does not count as a statement, so executedCount is 3.
    script.setSQL(QString::fromUtf8(kScript).section(QLatin1Char('\n'), 0, 2));
    EXPECT_TRUE(script.execute());
    EXPECT_EQ(script.executedCount(), 3);
    PgQuery q(conn.get());
    q.setSQL(QStringLiteral("SELECT string_agg(v, '|' ORDER BY v) FROM s1"));
    q.open();
    // The dollar quote gives a;b, and E'x\';y' gives x';y; ORDER BY puts "a;b" first.
    EXPECT_EQ(q.fieldText(0), QStringLiteral("a;b|x';y"));
}

TEST(PgScript, CopyFromTheClientFailsClearlyAndTheConnectionGoesOn)
{
    auto conn = connectOwn();
    conn->executeCommand(QStringLiteral("CREATE TEMP TABLE copy_t (v int)"));
    // Both directions are refused the same way.
    for (const char *sql : {"COPY copy_t FROM STDIN", "COPY copy_t TO STDOUT"}) {
        try {
            conn->executeCommand(QString::fromLatin1(sql));
            FAIL() << sql;
        } catch (const PgError &e) {
            // 0A000 is PostgreSQL's feature_not_supported SQLSTATE.
            EXPECT_EQ(e.sqlState, QStringLiteral("0A000")) << sql;
            EXPECT_TRUE(e.message.startsWith(QStringLiteral("COPY to or from the client is not supported"))) << sql;
        }
        EXPECT_EQ(conn->transactionStatus(), PgTransactionStatus::Idle);
        // executeCommand returns the number of affected rows, which shows the connection still
        // takes commands after the refusal.
        EXPECT_EQ(conn->executeCommand(QStringLiteral("INSERT INTO copy_t VALUES (1)")), 1);
    }
}

namespace {

// One RunScriptInOneTrip run, with what the error must report and how many nextval() calls ran.
struct OneTripCase {
    const char *label;
    const char *script;
    int failed;            // the failing statement, -1 = none
    const char *sqlState;
    const char *at;        // where in the failing statement its position points ("" = none)
    // This count is compared with trip_seq's last value, and is 0 when nextval was never called.
    int ran;               // nextval() calls that ran
};

} // namespace

// A script sent in one round trip runs up to its first failing statement and no further; the
// failure is that statement's own, its position counted within it (after four-byte characters
// and quoted semicolons in the statements before it); the connection goes on.
TEST(PgScript, OneTripStopsAtTheFailingStatementAndTellsWhich)
{
    // A ';' inside a quoted identifier or literal does not split. The run-time case calls
    // nextval() twice, the second returning 2, so 1 / (2 - 2) fails after both calls ran and
    // carries no position.
    const OneTripCase cases[] = {
        {"every statement runs", "SELECT nextval('trip_seq'); select nextval('trip_seq') AS \"a;b\"", -1, "", "", 2},
        {"the first fails", "SELECT no_such_function(); SELECT nextval('trip_seq')", 0, "42883", "no_such_function", 0},
        {"a middle one fails after wide text",
         "SELECT nextval('trip_seq'), '\xF0\x9F\x98\x80\xC3\xA9;' AS \"x;\xF0\x9F\x98\x80\"; SELECT nextval('trip_seq') + nope;\n"
         "SELECT nextval('trip_seq')",
         1, "42703", "nope", 1},
        {"the last fails at run time", "SELECT nextval('trip_seq'); SELECT 1 / (nextval('trip_seq') - 2)", 1, "22012", "", 2},
    };
    for (const OneTripCase &c : cases) {
        auto conn = connectOwn();
        conn->executeCommand(QStringLiteral("CREATE TEMP SEQUENCE trip_seq"));
        const QString script = QString::fromUtf8(c.script);
        // -2 starts outside the reported range, so a match shows that RunScriptInOneTrip wrote
        // failed; -1 means none failed.
        int failed = -2;
        try {
            // On success the return value is the number of statements run, the same count
            // splitScript gives.
            EXPECT_EQ(RunScriptInOneTrip(*conn, script, &failed), splitScript(script).size()) << c.label;
            EXPECT_EQ(c.failed, -1) << c.label;
        } catch (const PgError &e) {
            ASSERT_GE(c.failed, 0) << c.label << ": " << e.what();
            EXPECT_EQ(e.sqlState, QString::fromLatin1(c.sqlState)) << c.label;
            const QString statement = splitScript(script).value(c.failed).text;
            // The expected position is 1-based within the failing statement's own text, so "nope"
            // is counted from "SELECT nextval", not from the start of the script; 0 means no
            // position.
            const int at = *c.at ? int(statement.indexOf(QString::fromLatin1(c.at))) + 1 : 0;
            EXPECT_EQ(e.position, at) << c.label << ": " << e.what();
        }
        EXPECT_EQ(failed, c.failed) << c.label;
        EXPECT_EQ(conn->transactionStatus(), PgTransactionStatus::Idle) << c.label;
        PgQuery q(conn.get());
        // is_called is false until the first nextval(), so a sequence that was never drawn from
        // reads 0 instead of its start value.
        q.setSQL(QStringLiteral("SELECT CASE WHEN is_called THEN last_value ELSE 0 END FROM trip_seq"));
        q.open();
        EXPECT_EQ(q.fieldText(0), QString::number(c.ran)) << c.label;
    }
}

// A ';' inside a BEGIN ATOMIC body (with CASE ... END and parentheses in it) or inside a rule's
// action list does not end the statement: the server gets it whole, and the DELETE in it never
// runs on its own.
TEST(PgScript, BodiesAndRuleActionsRunAsOneStatement)
{
    struct Case {
        const char *label;
        const char *script;
        // A query that returns 1 when the object exists.
        const char *made;   // counts the object the script makes
    } cases[] = {
        {"procedure, ';' after its END",
         "create procedure archive_staging() language sql\n"
         "begin atomic\n"
         "  insert into archive select * from staging;\n"
         "  delete from staging;\n"
         "end;",
         "select count(*) from pg_proc where proname = 'archive_staging'"},
        {"function with CASE and parentheses, nothing after its END",
         "create or replace function purge_over(p int) returns int language sql\n"
         "begin atomic\n"
         "  delete from staging where id > (select (max(id) + (p)) from staging);\n"
         "  select case when p > 0 then case p when 1 then 1 else 2 end else (0) end;\n"
         "end",
         "select count(*) from pg_proc where proname = 'purge_over'"},
        {"procedure whose body names a column end",
         "create procedure archive_ends() language sql\n"
         "begin atomic\n"
         "  select id as end from archive;\n"
         "  delete from staging;\n"
         "end;",
         "select count(*) from pg_proc where proname = 'archive_ends'"},
        {"rule with an action list",
         "create rule archive_note as on insert to archive do also (\n"
         "  insert into archive_log values (new.id);\n"
         "  delete from staging;\n"
         ")",
         "select count(*) from pg_rules where rulename = 'archive_note'"},
    };
    // Each case starts from a fresh schema with 10 rows in staging. If a ';' split the text, the
    // DELETE would run on its own and empty staging, or the broken halves would fail and reach the
    // handler.
    for (const Case &c : cases) {
        auto conn = connectOwn();
        conn->executeCommand(QStringLiteral("DROP SCHEMA IF EXISTS script_bodies CASCADE"));
        conn->executeCommand(QStringLiteral("CREATE SCHEMA script_bodies"));
        conn->setSchema(QStringLiteral("script_bodies"));
        for (const char *table : {"staging", "archive", "archive_log"})
            conn->executeCommand(QStringLiteral("CREATE TABLE %1 (id int)").arg(QLatin1String(table)));
        conn->executeCommand(QStringLiteral("INSERT INTO staging SELECT generate_series(1, 10)"));
        PgScript script(conn.get());
        script.setSQL(QString::fromUtf8(c.script));
        QStringList failures;
        script.setErrorHandler([&](const ScriptStatement &statement, const PgError &error) {
            failures << statement.text + QStringLiteral(" -> ") + error.message;
            return ScriptErrorAction::Continue;   // what Return on the script error dialog answers
        });
        EXPECT_TRUE(script.execute()) << c.label;
        EXPECT_EQ(failures, QStringList()) << c.label;
        // An executedCount of 1 shows that the whole text reached the server as a single
        // statement.
        EXPECT_EQ(script.executedCount(), 1) << c.label;
        PgQuery q(conn.get());
        q.setSQL(QStringLiteral("select count(*) from staging"));
        q.open();
        // staging still holds 10 rows, so no DELETE ran outside the body.
        EXPECT_EQ(q.fieldText(0), QStringLiteral("10")) << c.label;
        q.close();
        q.setSQL(QString::fromUtf8(c.made));
        q.open();
        EXPECT_EQ(q.fieldText(0), QStringLiteral("1")) << c.label;
    }
}
