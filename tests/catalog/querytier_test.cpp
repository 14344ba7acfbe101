// The query tier: binding rules and the four ways a failure is reported.
#include "catalog/querytier.h"
#include "catalogtestenv.h"
#include "common/iformppal.h"
#include "platform/db/pgconnection.h"
#include "support/scriptedprompter.h"

#include <QDialog>
#include <QPlainTextEdit>
#include <gtest/gtest.h>

using namespace qv;
using namespace qv::test;

namespace {

// Each test run gets its own database for this suite.
const QString kDatabase = qv::test::runDatabaseName(QStringLiteral("qvt_querytier"));

QString ownDatabase()
{
    // The static lambda runs only on the first call: it recreates the database and fills schema
    // qt. Later calls just return the name. The functions give overloads of f, g with unnamed, OUT
    // and INOUT arguments, h with assorted types, a procedure p and a name "Mixed" that needs
    // quoting.
    static const bool made = [] {
        recreateDatabase(kDatabase);
        auto c = connectTo(kDatabase);
        runScript(*c, QStringLiteral(
            "CREATE SCHEMA qt;\n"
            "CREATE TABLE qt.t (id int, name text);\n"
            "INSERT INTO qt.t VALUES (1, 'one'), (2, 'two');\n"
            "CREATE FUNCTION qt.f(a int) RETURNS text LANGUAGE sql AS $$ SELECT 'x' $$;\n"
            "CREATE FUNCTION qt.f(a int, b text) RETURNS int LANGUAGE sql AS $$ SELECT 1 $$;\n"
            "CREATE FUNCTION qt.g(int8, varchar, OUT o numeric, INOUT io date) LANGUAGE sql AS $$ SELECT 1.0, "
            "current_date $$;\n"
            "CREATE FUNCTION qt.h(bytea, json, refcursor, timestamptz, point) RETURNS void LANGUAGE sql AS $$ $$;\n"
            "CREATE PROCEDURE qt.p(x text) LANGUAGE sql AS $$ SELECT 1 $$;\n"
            "CREATE FUNCTION qt.\"Mixed\"() RETURNS float8 LANGUAGE sql AS $$ SELECT 1.0::float8 $$;\n"));
        return true;
    }();
    (void)made;
    return kDatabase;
}

// Nothing is added to IFormPpal; the tests install it as formppal so the query routines find the
// connection through its PgConn.
struct MainWindowStandIn : IFormPpal {};

// The main connection of these tests, and a prompter that fails on any unexpected prompt.
class QueryTier : public ::testing::Test {
protected:
    void SetUp() override
    {
        connection = connectTo(ownDatabase());
        connection->setSchema(QStringLiteral("qt"));
        ppal.PgConn = connection.get();
        previous = formppal;
        formppal = &ppal;
    }
    void TearDown() override { formppal = previous; }

    // Expects one Error Manager dialog and returns its text.
    void expectErrorDialog(QString *text)
    {
        // Registers one answer for the next dialog: checks it is TExceptionDialog, copies the text
        // of its TextLabel child out and accepts it.
        prompter.answerDialog([text](QDialog &d) {
            EXPECT_EQ(d.objectName(), QStringLiteral("TExceptionDialog"));
            if (auto *label = d.findChild<QPlainTextEdit *>(QStringLiteral("TextLabel")))
                *text = label->toPlainText();
            return int(QDialog::Accepted);
        });
    }
    // Counts the prompter's records of one kind, for example "message" or "dialog".
    int promptsOf(const QString &kind) const
    {
        int n = 0;
        for (const PromptRecord &r : prompter.records())
            n += r.kind == kind;
        return n;
    }

    std::unique_ptr<PgConnection> connection;
    MainWindowStandIn ppal;
    IFormPpal *previous = nullptr;
    ScriptedPrompter prompter;
};

// Joins a row's fields with '|', writing NULL as the word so that NULL and an empty string stay
// apart.
QString row(PgQuery &q)
{
    QStringList fields;
    for (int i = 0; i < q.fieldCount(); ++i)
        fields << (q.isNull(i) ? QStringLiteral("NULL") : q.fieldText(i));
    return fields.join(QLatin1Char('|'));
}

const QString kTwoParams = QStringLiteral("SELECT :a::text, :b::text");
// coalesce turns a NULL or unbound parameter into the text NULL, so one value shows which of the
// three were bound.
const QString kThreeParams = QStringLiteral("SELECT coalesce(:a::text, 'NULL') || '/' || coalesce(:b::text, 'NULL') "
                                            "|| '/' || coalesce(:c::text, 'NULL')");

} // namespace

TEST_F(QueryTier, BindsOnlyNonEmptyValues)
{
    // An empty value is not bound, so the parameter is NULL and IS NULL gives t.
    auto q = OpenQueryParam(QStringLiteral("SELECT :v::text IS NULL"), QStringLiteral("v"), QString(), false);
    EXPECT_EQ(row(*q), QStringLiteral("t"));
    q = OpenQueryParam(QStringLiteral("SELECT :v::text IS NULL"), QStringLiteral("v"), QStringLiteral("x"), false);
    EXPECT_EQ(row(*q), QStringLiteral("f"));

    const struct {
        QString first, second, expected;
    } pairs[] = {
        {"", "y", "NULL|NULL"},   // an empty first value binds neither
        {"x", "y", "x|y"},
        {"x", "", "x|NULL"},      // both bound; an empty value is NULL
    };
    for (const auto &p : pairs) {
        q = OpenQueryParams2(kTwoParams, QStringLiteral("a"), QStringLiteral("b"), p.first, p.second, false);
        EXPECT_EQ(row(*q), p.expected) << p.first.toStdString() << "," << p.second.toStdString();
    }

    EXPECT_EQ(QueryValueParams2(QStringLiteral("SELECT coalesce(:a::text, 'NULL') || '/' || coalesce(:b::text, 'NULL')"),
                                QStringLiteral("a"), QStringLiteral("b"), QString(), QStringLiteral("y"), 0),
              QStringLiteral("NULL/y"));
    // An empty first value binds none of the three, even though y and z are not empty.
    EXPECT_EQ(QueryValueParams3(kThreeParams, "a", "b", "c", QString(), "y", "z", 0), QStringLiteral("NULL/NULL/NULL"));
    EXPECT_EQ(QueryValueParams3(kThreeParams, "a", "b", "c", "x", "y", "z", 0), QStringLiteral("x/y/z"));

    EXPECT_EQ(QueryValue(QStringLiteral("SELECT name FROM qt.t WHERE id = 2"), 0), QStringLiteral("two"));
    // A query returning no row gives an empty string, not an error.
    EXPECT_EQ(QueryValue(QStringLiteral("SELECT name FROM qt.t WHERE false"), 0), QString());
    EXPECT_EQ(QueryValueParams2(QStringLiteral("SELECT name FROM qt.t WHERE id = :a AND name <> :b"), "a", "b", "7", "",
                                0),
              QString());
    // None of these calls showed a message or a dialog.
    EXPECT_EQ(promptsOf(QStringLiteral("message")) + promptsOf(QStringLiteral("dialog")), 0);
}

TEST_F(QueryTier, OidsAreReadAsUnsignedAndTheOtherConnectionIsUsed)
{
    // 4294967295 is the largest unsigned 32-bit value; it must come back intact and typed
    // ftLargeint.
    auto q = OpenQueryParam(QStringLiteral("SELECT :o::oid"), QStringLiteral("o"), QStringLiteral("4294967295"), true);
    EXPECT_EQ(q->fieldText(0), QStringLiteral("4294967295"));
    EXPECT_EQ(q->fieldType(0), FieldType::ftLargeint);

    auto other = connectTo(ownDatabase());
    // With no main connection, the routines taking a connection of their own still work.
    formppal->PgConn = nullptr;   // no main connection: the routines on the given one still work
    q = OpenQueryOn(QStringLiteral("SELECT count(*) FROM qt.t"), other.get());
    EXPECT_EQ(q->fieldText(0), QStringLiteral("2"));
    q = OpenQueryParamOn(QStringLiteral("SELECT name FROM qt.t WHERE id = :id"), QStringLiteral("id"),
                         QStringLiteral("1"), false, other.get());
    EXPECT_EQ(q->fieldText(0), QStringLiteral("one"));
}

TEST_F(QueryTier, FailureModeOneIsTheErrorDialogAndFalse)
{
    QString shown;
    expectErrorDialog(&shown);
    // ExecuteSQL shows the server's message in the error dialog and returns false.
    EXPECT_FALSE(ExecuteSQL(QStringLiteral("SELECT * FROM no_such_table")));
    EXPECT_EQ(shown, QStringLiteral("relation \"no_such_table\" does not exist"));

    expectErrorDialog(&shown);   // two statements in one call are refused, none runs
    // Both statements are refused together; qt.t still holding two rows shows the DROP never ran.
    EXPECT_FALSE(ExecuteSQL(QStringLiteral("CREATE TABLE qt.made_by_exec (x int); DROP TABLE qt.t")));
    EXPECT_TRUE(shown.contains(QStringLiteral("cannot insert multiple commands")));
    EXPECT_EQ(QueryValue(QStringLiteral("SELECT count(*) FROM qt.t"), 0), QStringLiteral("2"));
    // Creating made_by_exec succeeds here, showing the refused call did not create it either.
    EXPECT_TRUE(ExecuteSQL(QStringLiteral("CREATE TABLE qt.made_by_exec (x int)")));

    // A connection that was never opened makes DumpObjectScript fail; it shows the dialog and
    // returns an empty string.
    PgConnection closed;
    formppal->PgConn = &closed;
    expectErrorDialog(&shown);
    EXPECT_EQ(DumpObjectScript(QStringLiteral("t"), QStringLiteral("qt"), QStringLiteral("table")), QString());
    EXPECT_FALSE(shown.isEmpty());
    // Three dialogs in all: the missing table, the two statements and the closed connection.
    EXPECT_EQ(promptsOf(QStringLiteral("dialog")), 3);
    EXPECT_EQ(promptsOf(QStringLiteral("message")), 0);
    EXPECT_TRUE(prompter.allAnswersUsed());
}

TEST_F(QueryTier, ExecuteScriptKeepsTheStatementsBeforeTheFailure)
{
    QString shown;
    expectErrorDialog(&shown);
    // Semicolons sit inside a default, a dollar-quoted string and an escaped string, so splitting
    // the script must follow quoting; the third statement fails.
    const QString script = QStringLiteral(
        "CREATE TABLE qt.s1 (v text DEFAULT ';');\n"
        "INSERT INTO qt.s1 VALUES ($b$a;b$b$), (E'\\';');\n"
        "INSERT INTO qt.missing VALUES (1);\n"
        "CREATE TABLE qt.s2 (v int);");
    EXPECT_FALSE(ExecuteScript(script));
    EXPECT_EQ(shown, QStringLiteral("relation \"qt.missing\" does not exist"));
    auto other = connectTo(ownDatabase());
    // A second connection sees s1 with both rows and no s2: the statements before the failure were
    // committed, the one after never ran.
    auto q = OpenQueryOn(QStringLiteral("SELECT count(*), to_regclass('qt.s2') IS NULL FROM qt.s1"), other.get());
    EXPECT_EQ(row(*q), QStringLiteral("2|t"));
    EXPECT_EQ(promptsOf(QStringLiteral("dialog")), 1);
}

TEST_F(QueryTier, FailureModeTwoIsAPlainMessageBoxAndAClosedQuery)
{
    prompter.setDefaultMessageAnswer(QMessageBox::Ok);
    auto q = OpenQueryParam(QStringLiteral("SELECT * FROM no_such_table WHERE x = :x"), QStringLiteral("x"),
                            QStringLiteral("1"), false);
    // This mode returns a query, not null, that is closed and at eof; reading a field of it throws
    // IndexError.
    ASSERT_TRUE(q);
    EXPECT_FALSE(q->isOpen());
    EXPECT_TRUE(q->eof());
    EXPECT_THROW(q->fieldText(0), IndexError);
    q = OpenQueryParamOn(QStringLiteral("SELECT 1/0"), QString(), QString(), false, connection.get());
    EXPECT_FALSE(q->isOpen());

    // the joined tail must be a number: nothing else is ever joined into a statement
    q = OpenQueryJoin(QStringLiteral("SELECT relname FROM pg_class WHERE oid = "), QStringLiteral("1259"), false);
    EXPECT_EQ(q->fieldText(0), QStringLiteral("pg_class"));
    // A tail that is not a number is refused and nothing runs, so qt.t keeps its two rows.
    q = OpenQueryJoin(QStringLiteral("SELECT relname FROM pg_class WHERE oid = "),
                      QStringLiteral("1259; DROP TABLE qt.t"), false);
    EXPECT_FALSE(q->isOpen());
    EXPECT_EQ(QueryValue(QStringLiteral("SELECT count(*) FROM qt.t"), 0), QStringLiteral("2"));

    // Three messages: the missing table, the division by zero and the refused tail.
    ASSERT_EQ(promptsOf(QStringLiteral("message")), 3);
    EXPECT_EQ(prompter.records().at(0).text, QStringLiteral("relation \"no_such_table\" does not exist"));
    EXPECT_EQ(prompter.records().at(1).text, QStringLiteral("division by zero"));
    EXPECT_EQ(promptsOf(QStringLiteral("dialog")), 0);
}

TEST_F(QueryTier, FailureModeThreeIsSilent)
{
    const QString bad = QStringLiteral("SELECT * FROM no_such_table");
    EXPECT_FALSE(OpenQuery(bad)->isOpen());
    EXPECT_FALSE(OpenQueryOn(bad, connection.get())->isOpen());
    EXPECT_FALSE(OpenQueryParams2(bad + QStringLiteral(" WHERE :a = :b"), "a", "b", "1", "2", false)->isOpen());
    EXPECT_EQ(QueryValue(bad, 0), QString());
    // A field index past the row's one field also gives an empty string.
    EXPECT_EQ(QueryValue(QStringLiteral("SELECT 1"), 5), QString());   // a bad field index too
    EXPECT_TRUE(OpenQuery(bad)->eof());
    // Nothing was shown for any of these failures.
    EXPECT_TRUE(prompter.records().empty());
}

TEST_F(QueryTier, FailureModeFourPassesTheException)
{
    // These routines throw instead: PgError for server errors, IndexError for a bad field index,
    // and an exception for a closed connection.
    EXPECT_THROW(QueryValueParams2(QStringLiteral("SELECT * FROM no_such_table"), "a", "b", "", "", 0), PgError);
    EXPECT_THROW(QueryValueParams3(QStringLiteral("SELECT 1/0"), "a", "b", "c", "", "", "", 0), PgError);
    EXPECT_THROW(QueryValueParams2(QStringLiteral("SELECT 1"), "a", "b", "", "", 3), IndexError);
    PgConnection closed;
    formppal->PgConn = &closed;
    EXPECT_THROW(DumpTableData(QStringLiteral("qt"), QStringLiteral("t")), std::exception);
    EXPECT_THROW(GetProcParams(QStringLiteral("f")), PgError);
    // Exceptions are passed on without any prompt being shown.
    EXPECT_TRUE(prompter.records().empty());
}

TEST_F(QueryTier, ProcParamsOfTheVisibleOverloadWithTheFewestArguments)
{
    const struct {
        const char *name;
        QStringList lines;
    } cases[] = {
        {"f", {"a Integer", "RESULT Memo"}},
        {"qt.f", {"a Integer", "RESULT Memo"}},
        {"QT.F", {"a Integer", "RESULT Memo"}},
        {"g", {"$1 Integer", "$2 String", "o Float", "io Date"}},
        {"h", {"$1 BLOB", "$2 Memo", "$3 Cursor", "$4 TimeStamp", "$5 Unknown"}},
        {"p", {"x Memo"}},
        {"\"Mixed\"", {"RESULT Float"}},
        {"public.f", {}},
        {"no_such_function", {}},
        {"", {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(GetProcParams(QString::fromUtf8(c.name)), c.lines) << c.name;
    EXPECT_TRUE(prompter.records().empty());
}

TEST_F(QueryTier, DumpsGoThroughTheDumper)
{
    // The table name contains a double quote, so it must be quoted with the quote doubled wherever
    // it is written.
    ASSERT_TRUE(ExecuteSQL(QStringLiteral("CREATE TABLE qt.\"Odd\"\"Name\" (id int, v text)")));
    ASSERT_TRUE(ExecuteSQL(QStringLiteral("INSERT INTO qt.\"Odd\"\"Name\" VALUES (1, 'it''s')")));
    const QString ddl = DumpObjectScript(QStringLiteral("Odd\"Name"), QStringLiteral("qt"), QStringLiteral("table"));
    EXPECT_TRUE(ddl.contains(QStringLiteral("\"Odd\"\"Name\""))) << ddl.toStdString();
    EXPECT_TRUE(ddl.contains(QStringLiteral("DROP TABLE"))) << ddl.toStdString();
    // The data dump doubles the quote in the value and holds no DROP.
    const QString data = DumpTableData(QStringLiteral("qt"), QStringLiteral("Odd\"Name"));
    EXPECT_TRUE(data.contains(QStringLiteral("'it''s'"))) << data.toStdString();
    EXPECT_FALSE(data.contains(QStringLiteral("DROP"))) << data.toStdString();
    EXPECT_TRUE(prompter.records().empty());
}

namespace {

// A stand-in for the parameter manager: answers from a list, with DAbort set on request.
struct FakeParamsManager {
    // Names the dialogs asked for, in order, as filled in by the prompter's answers.
    QStringList asked;
};

} // namespace

TEST(QueryTierMacros, CancellingTheSecondOfThreeMacrosAborts)
{
    ScriptedPrompter prompter;
    FakeParamsManager fake;
    // The factory makes a plain QDialog; the prompter's answers set the properties the macro
    // routine reads back.
    SetParamsManagerFactory([](QWidget *) { return std::make_unique<QDialog>(); });
    const struct {
        QString value;
        bool abort;
    } answers[] = {{QStringLiteral("'first'"), false}, {QStringLiteral("partial"), true}};
    for (const auto &a : answers) {
        // Answers are used in order; the second sets DAbort and rejects, ending the loop over the
        // macros.
        prompter.answerDialog([&fake, a](QDialog &d) {
            EXPECT_TRUE(d.property("DFormatTypes").toBool());
            fake.asked << d.property("DVarName").toString();
            d.setProperty("DVarValue", a.value);
            d.setProperty("DAbort", a.abort);
            return int(a.abort ? QDialog::Rejected : QDialog::Accepted);
        });
    }
    PgMacros macros;
    macros.scan(QStringLiteral("select &one, &two, &three"));
    // The third macro is given a value beforehand, to show a cancelled run leaves it alone.
    macros[2].value = QStringLiteral("untouched");
    bool aborted = false;
    try {
        AskMacroValues(macros, aborted);
        FAIL() << "no abort";
    } catch (const OperationAborted &e) {
        EXPECT_STREQ(e.what(), "Operation aborted");
    }
    EXPECT_TRUE(aborted);
    // Only the first two macros were asked, and the cancelled one still keeps the value its dialog
    // set.
    EXPECT_EQ(fake.asked, (QStringList{"one", "two"}));
    EXPECT_EQ(macros[0].value, QStringLiteral("'first'"));
    EXPECT_EQ(macros[1].value, QStringLiteral("partial"));
    EXPECT_EQ(macros[2].value, QStringLiteral("untouched"));
    // With no factory, AskMacroValues throws a runtime_error.
    SetParamsManagerFactory(nullptr);
    EXPECT_THROW(AskMacroValues(macros, aborted), std::runtime_error);
}

TEST(QueryTierWords, FieldTypeNames)
{
    // ftBoolean and ftLargeint have no word of their own and come out as Unknown.
    const std::pair<FieldType, const char *> words[] = {
        {FieldType::ftString, "String"}, {FieldType::ftInteger, "Integer"}, {FieldType::ftFloat, "Float"},
        {FieldType::ftDate, "Date"},     {FieldType::ftBlob, "BLOB"},       {FieldType::ftMemo, "Memo"},
        {FieldType::ftCursor, "Cursor"}, {FieldType::ftTimeStamp, "TimeStamp"}, {FieldType::ftBoolean, "Unknown"},
        {FieldType::ftLargeint, "Unknown"},
    };
    for (const auto &[type, word] : words)
        EXPECT_EQ(FieldTypeName(type), QString::fromLatin1(word));
}
