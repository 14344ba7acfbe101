// DDL texts and signatures: every text runs and makes the same object; drops by signature
// remove exactly the object meant.
#include "catalog/catalogaccess.h"
#include "catalog/catalogddl.h"
#include "catalogtestenv.h"
#include "common/iformppal.h"
#include "platform/db/pgquery.h"
#include "support/scriptedprompter.h"

#include <gtest/gtest.h>

using namespace qv;
using namespace qv::test;

namespace {

// Empty implementation of IFormPpal; SetUp sets only its PgConn and points the global formppal at
// it for the length of one test.
struct MainWindowStandIn : IFormPpal {};

// All rows of a statement, fields joined by '|', rows by '\n'.
QString rowsOf(PgConnection &c, const QString &sql)
{
    PgQuery q(&c);
    q.setParamCheck(false);
    q.setSQL(sql);
    q.open();
    QStringList rows;
    // Reads every row until eof; a NULL field becomes the word NULL so that it differs from an
    // empty string, e.g. a row (1, NULL, '') gives "1|NULL|".
    while (!q.eof()) {
        QStringList fields;
        for (int i = 0; i < q.fieldCount(); ++i)
            fields << (q.isNull(i) ? QStringLiteral("NULL") : q.fieldText(i));
        rows << fields.join(QLatin1Char('|'));
        q.next();
    }
    // One row of one column yields just that text, which is how value() reads single results such
    // as an oid or a count.
    return rows.join(QLatin1Char('\n'));
}

class CatalogDdl : public ::testing::Test {
protected:
    void SetUp() override
    {
        // superUser() is virtual and SetUp runs after construction, so CatalogDdlAsSuperuser gets
        // its superuser connection here.
        connection = connectTo(catalogDatabase(), superUser());
        ppal.PgConn = connection.get();
        // The global formppal is saved and replaced so that code reading formppal->PgConn sees
        // this test's connection; TearDown puts the saved pointer back.
        previous = formppal;
        formppal = &ppal;
    }
    void TearDown() override
    {
        // A test that fails or throws between startTransaction and rollback leaves the transaction
        // open; rolling it back here keeps the fixture database unchanged for later tests.
        if (connection->inTransaction())
            connection->rollback();
        formppal = previous;
        // gtest builds the streamed message only when the check fails, so front() is reached only
        // when a record exists; any prompt the scripted prompter recorded fails the test.
        EXPECT_TRUE(prompter.records().empty()) << "unexpected prompt: " << prompter.records().front().text.toStdString();
    }
    virtual bool superUser() const { return false; }
    QString value(const QString &sql) { return rowsOf(*connection, sql); }

    // Runs the text with the object renamed, in a transaction that the test's end rolls back,
    // and compares the new object's catalog description with the original's.
    void expectSameObject(const QString &ddl, const QString &from, const QString &to, const QString &describe,
                          const QString &original, const QString &copy)
    {
        // Without the name in the text, the replace would change nothing and the run would not
        // make a copy, so the test stops here.
        ASSERT_TRUE(ddl.contains(from)) << ddl.toStdString();
        QString renamed = ddl;
        // Every occurrence is replaced, so a COMMENT ON that names the object follows the copy
        // too.
        renamed.replace(from, to);
        connection->startTransaction();
        runScript(*connection, renamed);
        // describe is a query template whose %1 takes a signature or name; the copy's rows must
        // match the original's, text for text.
        EXPECT_EQ(value(describe.arg(copy)).toStdString(), value(describe.arg(original)).toStdString()) << renamed.toStdString();
        // Rolling back removes the copy, so each call starts from the fixture as built.
        connection->rollback();
    }

    std::unique_ptr<PgConnection> connection;
    MainWindowStandIn ppal;
    IFormPpal *previous = nullptr;
    ScriptedPrompter prompter;
};

// The same fixture run over a superuser connection, for objects that only a superuser may create,
// such as functions in untrusted languages like internal or C.
class CatalogDdlAsSuperuser : public CatalogDdl {
    bool superUser() const override { return true; }
};

// btrim strips spaces and newlines around the body because the generated text wraps it, e.g.
// "$body$ \n SELECT x + y + 1\n $body$" stores " \n SELECT x + y + 1\n " as the copy's prosrc,
// which the original's need not have.
const QString kDescribeFunction = QStringLiteral(
    "SELECT p.prorettype::regtype, p.proretset, pg_get_function_arguments(p.oid), p.proisstrict, l.lanname,"
    " btrim(p.prosrc, E' \\n') FROM pg_proc p JOIN pg_language l ON l.oid = p.prolang"
    " WHERE p.oid = '%1'::regprocedure");

} // namespace

TEST_F(CatalogDdl, FunctionTextFromTheCatalogRuns)
{
    // the last overload (by argument types) wins; a function that is not strict stays so
    const QString ddl = GetFunctionDDL(kSchemaA, QStringLiteral("add_one"), true);
    // With true, only the two-argument overload appears, with quoted schema and name, the body
    // between $body$ tags and LANGUAGE after it.
    EXPECT_TRUE(ddl.startsWith(QStringLiteral("CREATE OR REPLACE FUNCTION \"Tables\".\"add_one\" (x integer, y integer)"
                                              " RETURNS integer AS \n $body$ \n SELECT x + y + 1\n $body$ \n LANGUAGE sql")))
        << ddl.toStdString();
    EXPECT_TRUE(ddl.endsWith(QStringLiteral(" CALLED ON NULL INPUT; ")));
    // The quoted name occurs only where the object is named, so the copy gets a new name while the
    // body and the argument list stay the same.
    expectSameObject(ddl, QStringLiteral("\"add_one\""), QStringLiteral("\"add_one copy\""), kDescribeFunction,
                     QStringLiteral("\"Tables\".add_one(integer, integer)"),
                     QStringLiteral("\"Tables\".\"add_one copy\"(integer, integer)"));

    // a set-returning plpgsql function whose body holds the usual dollar tag and a semicolon
    const QString setof = GetFunctionDDL(kSchemaA, QStringLiteral("Odd \"Fn\"; x"), true);
    EXPECT_TRUE(setof.contains(QStringLiteral(" RETURNS setof text AS "))) << setof.toStdString();
    // Inside a quoted identifier an embedded quote is doubled, so the name Odd "Fn"; x appears in
    // the text as "Odd ""Fn""; x".
    expectSameObject(setof, QStringLiteral("\"Odd \"\"Fn\"\"; x\""), QStringLiteral("\"Odd2\""), kDescribeFunction,
                     QStringLiteral("\"Tables\".\"Odd \"\"Fn\"\"; x\"(text)"), QStringLiteral("\"Tables\".\"Odd2\"(text)"));

    // a strict one, and an unknown name gives nothing
    EXPECT_TRUE(GetFunctionDDL(kSchemaA, QStringLiteral("neg_int"), true).endsWith(QStringLiteral(" STRICT; ")));
    EXPECT_EQ(GetFunctionDDL(kSchemaA, QStringLiteral("nothing"), true), QString());
}

TEST_F(CatalogDdlAsSuperuser, SystemFunctionTextRuns)
{
    // an internal function: its body is a symbol name that must stay exact
    const QString ddl = GetFunctionDDL(QStringLiteral("pg_catalog"), QStringLiteral("int4pl"), true);
    // Matching the quoted, schema-qualified name moves the copy into public and leaves the
    // unquoted symbol int4pl in the body untouched, which the prosrc comparison then checks.
    expectSameObject(ddl, QStringLiteral("\"pg_catalog\".\"int4pl\""), QStringLiteral("\"public\".\"int4pl_copy\""),
                     kDescribeFunction, QStringLiteral("pg_catalog.int4pl(integer, integer)"),
                     QStringLiteral("public.int4pl_copy(integer, integer)"));
}

TEST_F(CatalogDdl, FunctionTextFromTheDumper)
{
    // With false, the text holds both add_one overloads and a DROP FUNCTION IF EXISTS for the
    // one-argument one, with add_one written unquoted.
    const QString ddl = GetFunctionDDL(kSchemaA, QStringLiteral("add_one"), false);
    EXPECT_EQ(ddl.count(QStringLiteral("CREATE OR REPLACE FUNCTION \"Tables\".add_one(")), 2) << ddl.toStdString();
    EXPECT_TRUE(ddl.contains(QStringLiteral("DROP FUNCTION IF EXISTS \"Tables\".add_one(x integer);")));
    // the words inside a body stay as they are
    const QString odd = GetFunctionDDL(kSchemaA, QStringLiteral("Odd \"Fn\"; x"), false);
    EXPECT_TRUE(odd.contains(QStringLiteral("and the words create function"))) << odd.toStdString();
    // This checks only that both texts run without error; the rollback leaves both functions as
    // they were.
    connection->startTransaction();
    runScript(*connection, ddl);
    runScript(*connection, odd);
    connection->rollback();
}

TEST_F(CatalogDdl, TriggerText)
{
    // value() joins rows with newlines, so this relies on the fixture holding a single trigger
    // named upd_of.
    const QString oid = value(QStringLiteral("SELECT oid FROM pg_trigger WHERE tgname = 'upd_of'"));
    const QString ddl = GetTriggerDDL(kSchemaA, QStringLiteral("upd_of"), oid);
    // The trigger's own name is replaced by x in pg_get_triggerdef so that copy and original can
    // compare equal; tgattr shows the columns of an UPDATE OF.
    const QString describe = QStringLiteral("SELECT tgrelid::regclass, tgfoid::regproc, tgtype, tgattr::text,"
                                            " replace(pg_get_triggerdef(oid), tgname, 'x') FROM pg_trigger WHERE tgname = '%1'");
    // Matching "TRIGGER upd_of" renames the created trigger but leaves the table and function it
    // refers to unchanged.
    expectSameObject(ddl, QStringLiteral("TRIGGER upd_of"), QStringLiteral("TRIGGER upd_copy"), describe,
                     QStringLiteral("upd_of"), QStringLiteral("upd_copy"));
    // without an oid, the dumper writes every trigger of that name in the schema
    const QString dumped = GetTriggerDDL(kSchemaA, QStringLiteral("same trig"), QString());
    // Two CREATE TRIGGER lines are expected, one for each trigger of that name.
    EXPECT_EQ(dumped.count(QStringLiteral("CREATE TRIGGER \"same trig\"")), 2) << dumped.toStdString();
}

// The texts the object windows and the browser's Edit show: the one object meant, whole.
TEST_F(CatalogDdl, TextsOfOneObject)
{
    // Oids come back as text through the regprocedure cast and are passed on as the argument that
    // picks a single object.
    const QString addOne = value(QStringLiteral("SELECT '\"Tables\".add_one(integer)'::regprocedure::oid"));
    const QString absInteger = value(QStringLiteral("SELECT 'pg_catalog.abs(integer)'::regprocedure::oid"));
    const QString plainTrigger = value(QStringLiteral(
        "SELECT oid FROM pg_trigger WHERE tgname = 'same trig' AND tgrelid = '\"Tables\".plain'::regclass"));
    // what labels the failure messages; each string in present must occur in text, and none in
    // absent may.
    struct Case {
        const char *what;
        QString text;
        QStringList present, absent;
    };
    // The absent strings catch a text that holds more than the chosen object: "y integer" belongs
    // to the two-argument add_one, and numeric and bigint to other abs overloads.
    const Case cases[] = {
        {"one overload by its oid", GetFunctionDDL(kSchemaA, QStringLiteral("add_one"), false, addOne),
         {QStringLiteral("CREATE OR REPLACE FUNCTION \"Tables\".add_one(x integer)"),
          QStringLiteral("COMMENT ON FUNCTION \"Tables\".\"add_one\"(x integer) IS 'adds one';")},
         {QStringLiteral("y integer")}},
        {"one trigger by its oid", GetTriggerDDL(kSchemaA, QStringLiteral("same trig"), plainTrigger),
         {QStringLiteral("CREATE TRIGGER \"same trig\" BEFORE INSERT OR UPDATE ON \"Tables\".plain")},
         {QStringLiteral("MixedCase")}},
        {"a C function of a system schema", GetFunctionDDL(QStringLiteral("pg_catalog"), QStringLiteral("plpgsql_call_handler"), true),
         {QStringLiteral("'$libdir/plpgsql', $body$plpgsql_call_handler$body$"), QStringLiteral(" LANGUAGE c ")},
         {}},
        {"one overload of a system schema by its oid", GetFunctionDDL(QStringLiteral("pg_catalog"), QStringLiteral("abs"), true, absInteger),
         {QStringLiteral("CREATE OR REPLACE FUNCTION \"pg_catalog\".\"abs\" (integer) RETURNS integer AS")},
         {QStringLiteral("numeric"), QStringLiteral("bigint")}},
    };
    for (const Case &c : cases) {
        for (const QString &p : c.present)
            EXPECT_TRUE(c.text.contains(p)) << c.what << ":\n" << c.text.toStdString();
        for (const QString &a : c.absent)
            EXPECT_FALSE(c.text.contains(a)) << c.what << ":\n" << c.text.toStdString();
    }
    // the texts of user objects run as they are
    connection->startTransaction();
    // Only the two user-object texts are run; the system-schema texts are only inspected.
    runScript(*connection, cases[0].text);
    // The trigger text is a plain CREATE TRIGGER, so the existing trigger is dropped first in the
    // same script, or the create would fail on the duplicate name.
    runScript(*connection, QStringLiteral("DROP TRIGGER \"same trig\" ON \"Tables\".plain;") + cases[1].text);
    connection->rollback();
}

TEST_F(CatalogDdl, DomainTexts)
{
    // Compares the base type with its modifier, NOT NULL, the default, the collation, the comment
    // and every constraint by name and definition.
    const QString describe = QStringLiteral(
        "SELECT format_type(t.typbasetype, t.typtypmod), t.typnotnull, t.typdefault, t.typcollation,"
        " obj_description(t.oid, 'pg_type'),"
        " (SELECT string_agg(conname || ' ' || pg_get_constraintdef(c.oid), ', ') FROM pg_constraint c WHERE c.contypid = t.oid)"
        " FROM pg_type t WHERE t.oid = '%1'::regtype");
    // Although the lookup uses tables and posint, the text spells the schema Tables, as the
    // catalog has it.
    const QString posint = GetDomainDDL(QStringLiteral("tables"), QStringLiteral("posint"));
    EXPECT_EQ(posint, QStringLiteral("CREATE DOMAIN \"Tables\".\"posint\" AS \n integer DEFAULT 0 NOT NULL"
                                     " CONSTRAINT \"posint_check\" CHECK ((VALUE >= 0));\n"
                                     "COMMENT ON DOMAIN \"Tables\".\"posint\" IS 'positive; \"int\"';"));
    // "posint_check" does not contain "posint" with both of its quotes, so the copy keeps that
    // constraint name, which the describe query compares.
    expectSameObject(posint, QStringLiteral("\"posint\""), QStringLiteral("\"posint2\""), describe,
                     QStringLiteral("\"Tables\".posint"), QStringLiteral("\"Tables\".posint2"));
    // The lowercase lookup name weird "dom" gives a text naming Weird "Dom", so the replacement
    // searches for that quoted, doubled form.
    const QString weird = GetDomainDDL(QStringLiteral("tables"), QStringLiteral("weird \"dom\""));
    expectSameObject(weird, QStringLiteral("\"Weird \"\"Dom\"\"\""), QStringLiteral("\"Weird2\""), describe,
                     QStringLiteral("\"Tables\".\"Weird \"\"Dom\"\"\""), QStringLiteral("\"Tables\".\"Weird2\""));
    // no default, no description
    EXPECT_EQ(GetDomainDDL(QStringLiteral("tables"), QStringLiteral("plaindom")),
              QStringLiteral("CREATE DOMAIN \"Tables\".\"plaindom\" AS \n integer NULL;"));
}

TEST_F(CatalogDdl, AggregateTexts)
{
    // Turns a signature into its oid text through regprocedure, because GetAggregateDDL takes the
    // oid.
    auto oidOf = [&](const char *signature) { return value(QStringLiteral("SELECT '%1'::regprocedure::oid").arg(QLatin1String(signature))); };
    // Compares the transition and final functions, the state type, the initial value and the
    // argument types.
    const QString describe = QStringLiteral(
        "SELECT a.aggtransfn::regproc, a.aggfinalfn::regproc, a.aggtranstype::regtype, a.agginitval, p.proargtypes::regtype[]"
        " FROM pg_aggregate a JOIN pg_proc p ON p.oid = a.aggfnoid WHERE p.oid = '%1'::regprocedure");
    // no final function, no initial value: ends with the transition type, LF, ");"
    EXPECT_EQ(GetAggregateDDL(oidOf("\"Tables\".mysum(integer)")),
              QStringLiteral("CREATE AGGREGATE \"Tables\".\"mysum\" ( BASETYPE = integer,\n"
                             "SFUNC =  \"pg_catalog\".\"int4pl\", STYPE =  \"pg_catalog\".\"int4\"\n);"));
    // two arguments and a final function
    const QString wsum = GetAggregateDDL(oidOf("\"Tables\".wsum(integer, integer)"));
    expectSameObject(wsum, QStringLiteral("\"wsum\""), QStringLiteral("\"wsum2\""), describe,
                     QStringLiteral("\"Tables\".wsum(integer, integer)"), QStringLiteral("\"Tables\".wsum2(integer, integer)"));
    // an initial value holding a quote
    const QString catq = GetAggregateDDL(oidOf("\"Tables\".catq(text)"));
    // INITCOND is written as a literal with the quote in it's doubled, and the double space after
    // = is part of the expected text.
    EXPECT_TRUE(catq.contains(QStringLiteral(",INITCOND =  'it''s'"))) << catq.toStdString();
    expectSameObject(catq, QStringLiteral("\"catq\""), QStringLiteral("\"catq2\""), describe,
                     QStringLiteral("\"Tables\".catq(text)"), QStringLiteral("\"Tables\".catq2(text)"));
}

TEST_F(CatalogDdl, OperatorTexts)
{
    // Operators are found by regoperator signature, where NONE stands for the missing operand.
    auto oidOf = [&](const char *op) { return value(QStringLiteral("SELECT '%1'::regoperator::oid").arg(QLatin1String(op))); };
    // oprcom = oid checks that the operator is its own commutator instead of comparing commutator
    // oids, which differ between original and copy.
    const QString describe = QStringLiteral(
        "SELECT oprkind, oprleft::regtype, oprright::regtype, oprresult::regtype, oprcode::regproc, oprcom = oid,"
        " oprnegate, oprrest::regproc, oprjoin::regproc, oprcanhash, oprcanmerge FROM pg_operator WHERE oid = '%1'::regoperator");
    // only a right operand
    const QString prefix = GetOperatorDDL(oidOf("\"Tables\".###(NONE, integer)"));
    EXPECT_EQ(prefix, QStringLiteral("CREATE OPERATOR \"Tables\".### ( PROCEDURE = \"Tables\".\"neg_int\"\n"
                                     ",RIGHTARG =  \"pg_catalog\".\"int4\"\n);"));
    // The signature joins the operand types without a space and keeps NONE for the missing left
    // operand.
    EXPECT_EQ(GetOperatorSignature(oidOf("\"Tables\".###(NONE, integer)")), QStringLiteral("\"Tables\".###(NONE,integer)"));
    // moved to another schema, the operator is its own commutator there too
    const QString binary = GetOperatorDDL(oidOf("\"Tables\".~~~(integer, integer)"));
    connection->startTransaction();
    // The schema exists only inside this transaction and is removed by the rollback.
    connection->executeCommand(QStringLiteral("CREATE SCHEMA \"qv copy\""));
    QString moved = binary;
    EXPECT_TRUE(binary.contains(QStringLiteral(",COMMUTATOR =  OPERATOR(\"Tables\".~~~)\n"))) << binary.toStdString();
    // Replacing every "Tables".~~~ renames both the operator and its COMMUTATOR reference, so the
    // copy commutes with itself and not with the original.
    moved.replace(QStringLiteral("\"Tables\".~~~"), QStringLiteral("\"qv copy\".~~~"));
    runScript(*connection, moved);
    EXPECT_EQ(value(describe.arg(QStringLiteral("\"qv copy\".~~~(integer, integer)"))).toStdString(),
              value(describe.arg(QStringLiteral("\"Tables\".~~~(integer, integer)"))).toStdString())
        << moved.toStdString();
    connection->rollback();
}

TEST_F(CatalogDdlAsSuperuser, LanguageText)
{
    // The lookup name qv lang gives the catalog's spelling qv Lang in the text, and the quote in
    // the comment is doubled.
    const QString ddl = GetLanguageDDL(QStringLiteral("qv lang"));
    EXPECT_EQ(ddl, QStringLiteral("CREATE TRUSTED LANGUAGE \"qv Lang\" HANDLER \"pg_catalog\".\"plpgsql_call_handler\""
                                  " VALIDATOR \"pg_catalog\".\"plpgsql_validator\" ;\n"
                                  "COMMENT ON LANGUAGE  \"qv Lang\"\nIS 'a language''s note'"));
    // This describe query matches lanname as plain text, so original and copy are passed unquoted.
    expectSameObject(ddl, QStringLiteral("\"qv Lang\""), QStringLiteral("\"qv Lang2\""),
                     QStringLiteral("SELECT lanispl, lanpltrusted, lanplcallfoid, laninline, lanvalidator,"
                                    " obj_description(oid, 'pg_language') FROM pg_language WHERE lanname = '%1'"),
                     QStringLiteral("qv Lang"), QStringLiteral("qv Lang2"));
}

// Drops by signature remove exactly the object meant, whatever its name holds.
TEST_F(CatalogDdl, SignaturesDropExactlyTheObjectMeant)
{
    auto count = [&](const QString &sql) { return value(sql).toInt(); };
    // All drops below happen in one transaction that is rolled back before the last check, so the
    // fixture keeps every object for other tests.
    connection->startTransaction();

    // the same trigger name on tables of both schemas: only the chosen one goes
    const QString onPlain = value(QStringLiteral("SELECT oid FROM pg_trigger WHERE tgname = 'same trig'"
                                                 " AND tgrelid = '\"Tables\".plain'::regclass"));
    const QString signature = GetTriggerSignature(onPlain);
    // The signature quotes the trigger name and qualifies the table, so DROP TRIGGER reaches only
    // the trigger on "Tables".plain.
    EXPECT_EQ(signature, QStringLiteral("\"same trig\" ON  \"Tables\".\"plain\""));
    const int before = count(QStringLiteral("SELECT count(*) FROM pg_trigger WHERE tgname = 'same trig'"));
    connection->executeCommand(QStringLiteral("DROP TRIGGER ") + signature);
    // Exactly one trigger of that name is gone, and it is the one whose oid was chosen.
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM pg_trigger WHERE tgname = 'same trig'")), before - 1);
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM pg_trigger WHERE oid = %1").arg(onPlain)), 0);

    // a function whose name holds a quote and a semicolon, and one overload of two
    const QString odd = value(QStringLiteral("SELECT '\"Tables\".\"Odd \"\"Fn\"\"; x\"(text)'::regprocedure::oid"));
    // The function signature carries no schema, so the caller prefixes "Tables". before dropping.
    EXPECT_EQ(GetFunctionSignature(odd), QStringLiteral("\"Odd \"\"Fn\"\"; x\"(text)"));
    connection->executeCommand(QStringLiteral("DROP FUNCTION \"Tables\".") + GetFunctionSignature(odd));
    const QString overload = value(QStringLiteral("SELECT '\"Tables\".add_one(integer)'::regprocedure::oid"));
    connection->executeCommand(QStringLiteral("DROP FUNCTION \"Tables\".") + GetFunctionSignature(overload));
    // Of the two add_one overloads, only the two-argument one remains.
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM pg_proc WHERE proname = 'add_one'")), 1);

    // an operator of a schema that is not on the search path
    const QString op = value(QStringLiteral("SELECT '\"b \"\"q\"\"; s\".%%%(integer, integer)'::regoperator::oid"));
    // Unlike the function signature, the operator signature carries its quoted schema, with the
    // embedded quotes doubled.
    EXPECT_EQ(GetOperatorSignature(op), QStringLiteral("\"b \"\"q\"\"; s\".%%%(integer,integer)"));
    connection->executeCommand(QStringLiteral("DROP OPERATOR ") + GetOperatorSignature(op));
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM pg_operator WHERE oprname = '%%%'")), 0);
    connection->rollback();

    // nothing found: the recipe with empty columns
    EXPECT_EQ(GetFunctionSignature(QStringLiteral("1")), QStringLiteral("()"));
}
