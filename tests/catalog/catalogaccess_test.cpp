// The catalog lists and look-ups against the fixture database, as the application role.
#include "catalog/catalogaccess.h"
#include "catalogtestenv.h"
#include "common/iformppal.h"
#include "platform/db/pgquery.h"
#include "support/scriptedprompter.h"

#include <functional>
#include <gtest/gtest.h>

using namespace qv;
using namespace qv::test;

namespace {

// An otherwise empty main window object whose PgConn the fixture can set.
struct MainWindowStandIn : IFormPpal {};

class CatalogAccess : public ::testing::Test {
protected:
    void SetUp() override
    {
        connection = connectTo(catalogDatabase());
        ppal.PgConn = connection.get();
        previous = formppal;
        formppal = &ppal;
    }
    void TearDown() override
    {
        formppal = previous;
        // The streamed message is evaluated only when the check fails, so front() is called only
        // on a non-empty record list.
        EXPECT_TRUE(prompter.records().empty()) << "unexpected prompt: " << prompter.records().front().text.toStdString();
    }
    // Returns the query's first value, which here serves for oids as well as for names.
    QString oidOf(const QString &sql) { return queryValue(*connection, sql); }

    std::unique_ptr<PgConnection> connection;
    MainWindowStandIn ppal;
    IFormPpal *previous = nullptr;
    ScriptedPrompter prompter;
};

// The routine name is used only in failure messages. inA and inB are the expected lists for the
// two fixture schemas, and ordered false compares them after sorting.
struct ListCase {
    const char *routine;
    std::function<QStringList(const QString &schema)> list;
    QStringList inA, inB;
    bool ordered = true;
};

// Adapts routines that require an oid out-list: the oids are collected and dropped.
QStringList noOids(const std::function<QStringList(const QString &, QStringList &)> &f, const QString &schema)
{
    QStringList oids;
    return f(schema, oids);
}

} // namespace

// Every schema-bound list holds the fixture's objects of that schema and nothing of the other.
TEST_F(CatalogAccess, ListsHoldTheSchemasObjectsOnly)
{
    const QString tab = QStringLiteral("semi;colon \"tab\"");
    // Overloads such as add_one and same-named triggers must appear once per object. Aggregates
    // show their transition type and operators their operand types, with "none" for a missing left
    // operand. The table named with a semicolon and quotes also names its sequences.
    const std::vector<ListCase> cases = {
        {"GetTables", [](const QString &s) { return GetTables(s); },
         {"MixedCase", "child", "measures", "measures_2024", "measures_rest", "odd_values", "plain", tab},
         {"Other Tab", "plain"}},
        {"GetViews", [](const QString &s) { return GetViews(s); }, {"A first", "Plain View", "checked_view", "view_on_view"}, {"v2"}},
        {"GetSequences", [](const QString &s) { return GetSequences(s); },
         {"Free Seq", "MixedCase_id_seq", tab + "_byd_seq", tab + "_ident_seq"}, {"s2seq"}},
        {"GetIndexes", [](const QString &s) { return GetIndexes(s); },
         {"MixedCase_code_key", "MixedCase_lower_idx", "MixedCase_pkey", "measures_2024_pkey", "measures_2024_v_idx",
          "measures_pkey", "measures_rest_pkey", "measures_rest_v_idx", "measures_v_idx", "odd_values_pkey",
          "plain_note_idx", "plain_pkey"},
         {"other_x_idx", "plain_pkey"}},
        {"GetFunctions", [](const QString &s) { return noOids(GetFunctions, s); },
         {"Odd \"Fn\"; x", "a_caller", "a_procedure", "add_one", "add_one", "b_helper", "count_view", "in_my_lang", "near_int", "neg_int",
          "quote_cat", "rows_of_plain", "sum_final", "sum_state", "touch"},
         {"Tables", "f2"}},
        {"GetTriggers", [](const QString &s) { return GetTriggers(s); },
         {"part_trig", "part_trig", "part_trig", "same trig", "same trig", "upd_of"}, {"same trig"}},
        {"GetDomains", [](const QString &s) { return GetDomains(s); }, {"Weird \"Dom\"", "plaindom", "posint"}, {"dom2"}, false},
        {"GetAggregates", [](const QString &s) { return noOids(GetAggregates, s); },
         {"catq(text)", "mysum(int4)", "wsum(int4)"}, {"agg2(int4)"}},
        {"GetOperators", [](const QString &s) { return noOids(GetOperators, s); },
         {"###(none,int4)", "~~~(int4,int4)"}, {"%%%(int4,int4)"}},
    };
    for (const ListCase &c : cases) {
        // Each routine runs against both schemas, so an object leaking from the other schema shows
        // up as an extra entry.
        for (const auto &[schema, expected] : {std::pair{kSchemaA, c.inA}, std::pair{kSchemaB, c.inB}}) {
            QStringList got = c.list(schema);
            QStringList want = expected;
            if (!c.ordered) {
                got.sort();
                want.sort();
            }
            EXPECT_EQ(got, want) << c.routine << " of " << schema.toStdString();
        }
    }
}

TEST_F(CatalogAccess, OidListsAreAppendedItemForItem)
{
    struct OidCase {
        const char *routine;
        std::function<QStringList(const QString &, QStringList &)> list;
        QString nameOfOid;   // the catalog name of the object of an oid ($1)
    };
    const std::vector<OidCase> cases = {
        {"GetFunctions", GetFunctions, QStringLiteral("SELECT proname FROM pg_proc WHERE oid = %1")},
        {"GetAggregates", GetAggregates,
         QStringLiteral("SELECT p.proname || '(' || t.typname || ')' FROM pg_proc p JOIN pg_aggregate a ON a.aggfnoid = p.oid"
                        " JOIN pg_type t ON t.oid = a.aggtranstype WHERE p.oid = %1")},
        {"GetOperators", GetOperators,
         QStringLiteral("SELECT oprname || '(' || coalesce(format_type(nullif(oprleft, 0), NULL), 'none') || ',' ||"
                        " coalesce(format_type(nullif(oprright, 0), NULL), 'none') || ')' FROM pg_operator WHERE oid = %1")},
        {"GetTables", [](const QString &s, QStringList &oids) { return GetTables(s, &oids); },
         QStringLiteral("SELECT relname FROM pg_class WHERE oid = %1")},
        {"GetViews", [](const QString &s, QStringList &oids) { return GetViews(s, &oids); },
         QStringLiteral("SELECT relname FROM pg_class WHERE oid = %1")},
        {"GetSequences", [](const QString &s, QStringList &oids) { return GetSequences(s, &oids); },
         QStringLiteral("SELECT relname FROM pg_class WHERE oid = %1")},
        {"GetIndexes", [](const QString &s, QStringList &oids) { return GetIndexes(s, &oids); },
         QStringLiteral("SELECT relname FROM pg_class WHERE oid = %1")},
        {"GetDomains", [](const QString &s, QStringList &oids) { return GetDomains(s, &oids); },
         QStringLiteral("SELECT typname FROM pg_type WHERE oid = %1")},
    };
    for (const OidCase &c : cases) {
        // The oid list starts with one entry, to prove the routines append instead of replacing.
        // Oid i+1 must therefore name the object listed at i.
        QStringList oids = {QStringLiteral("kept")};
        const QStringList names = c.list(kSchemaA, oids);
        ASSERT_EQ(oids.size(), names.size() + 1) << c.routine;
        EXPECT_EQ(oids.first(), QStringLiteral("kept"));
        for (int i = 0; i < names.size(); ++i) {
            QString name = oidOf(c.nameOfOid.arg(oids[i + 1]));
            // format_type writes "integer" where the list writes int4, so the catalog name is
            // rewritten before comparing.
            if (QLatin1String(c.routine) == QLatin1String("GetOperators"))
                EXPECT_EQ(name.replace(QStringLiteral("integer"), QStringLiteral("int4")), names[i]) << c.routine;
            else
                EXPECT_EQ(name, names[i]) << c.routine;
        }
    }
    // the two overloads of add_one, each with its own oid
    QStringList oids;
    const QStringList names = GetFunctions(kSchemaA, oids);
    // indexOf finds the first add_one, and the second overload is expected right after it in the
    // list.
    const int first = int(names.indexOf(QStringLiteral("add_one")));
    EXPECT_NE(oids[first], oids[first + 1]);

    QStringList triggerOids;
    const QStringList triggers = GetTriggers(kSchemaB, &triggerOids);
    ASSERT_EQ(triggerOids.size(), 1);
    // The regclass literal quotes the second schema's name, doubling its embedded quotes.
    EXPECT_EQ(triggerOids[0], oidOf(QStringLiteral("SELECT oid FROM pg_trigger WHERE tgrelid = '\"b \"\"q\"\"; s\".\"Other Tab\"'::regclass")));
}

TEST_F(CatalogAccess, DatabaseWideLists)
{
    // Without system schemas, pg_catalog and information_schema are absent; with them, pg_catalog
    // appears.
    const QStringList user = GetSchemas(false);
    EXPECT_TRUE(user.contains(kSchemaA) && user.contains(kSchemaB) && user.contains(QStringLiteral("public")));
    EXPECT_FALSE(user.contains(QStringLiteral("pg_catalog")) || user.contains(QStringLiteral("information_schema")));
    EXPECT_TRUE(GetSchemas(true).contains(QStringLiteral("pg_catalog")));
    EXPECT_TRUE(GetUserSchemas().contains(kSchemaB));
    // Passing the connection explicitly must give the same list as going through the global main
    // window.
    EXPECT_EQ(GetSchemasOf(connection.get(), false), user);
    EXPECT_EQ(GetTablespaces(), (QStringList{QStringLiteral("pg_default"), QStringLiteral("pg_global")}));
    const QStringList users = GetUsers();   // readable by a role without superuser rights
    EXPECT_TRUE(users.contains(pgServer().appUser) && users.contains(pgServer().superUser));
    const QStringList languages = GetLanguages();
    EXPECT_TRUE(languages.contains(QStringLiteral("qv Lang")) && languages.contains(QStringLiteral("plpgsql")));
    EXPECT_EQ(GetRules(QStringLiteral("plain"), kSchemaA), QStringList{QStringLiteral("no delete")});
    EXPECT_EQ(GetRules(QStringLiteral("Other Tab"), kSchemaB), QStringList{QStringLiteral("r2")});
    EXPECT_TRUE(GetRules(QStringLiteral("plain"), QString()).isEmpty());   // no schema: nothing bound, nothing found
    // Columns come in table order, including a quoted name and the keyword "select".
    EXPECT_EQ(GetTableColumns(kSchemaA, QStringLiteral("MixedCase")),
              (QStringList{"id", "Quoted \"Col\"; x", "code", "amount", "select", "doubled", "feeling", "dom", "p",
                           "plain_id"}));
    EXPECT_EQ(GetTableColumns(kSchemaA, QStringLiteral("measures")), (QStringList{"id", "at", "v"}));
}

// A temporary schema of another session is listed (only the five fixed names are left out).
TEST_F(CatalogAccess, AnotherSessionsTemporarySchemaIsListed)
{
    // A second session creates a temporary table, which gives it a temporary schema of its own.
    auto other = connectTo(catalogDatabase());
    other->executeCommand(QStringLiteral("CREATE TEMPORARY TABLE scratch (x integer)"));
    const QString temp = queryValue(*other, QStringLiteral("SELECT nspname FROM pg_namespace WHERE oid = pg_my_temp_schema()"));
    ASSERT_FALSE(temp.isEmpty());
    // The only schema allowed to be missing is pg_temp_1, one of the fixed system names.
    EXPECT_TRUE(GetSchemas(false).contains(temp) || temp == QLatin1String("pg_temp_1"));
}

TEST_F(CatalogAccess, LookUpsFindTheRightObject)
{
    const QString a = QStringLiteral("\"Tables\"."), b = QStringLiteral("\"b \"\"q\"\"; s\".");
    // Resolves a qualified name to its oid through a regclass cast, which is the expected value of
    // each case.
    auto rel = [&](const QString &name) { return oidOf(QStringLiteral("SELECT '%1'::regclass::oid").arg(name)); };
    struct Case {
        QString name, schema, kind, expected;
    };
    const std::vector<Case> cases = {
        {"plain", kSchemaA, "r", rel(a + "plain")},
        {"plain", kSchemaB, "r", rel(b + "plain")},
        {"plain", "public", "r", rel("public.plain")},
        {"mixedcase", "tables", "r", rel(a + "\"MixedCase\"")},   // lower-cased names, as the callers pass them
        {"MixedCase", kSchemaA, "r", rel(a + "\"MixedCase\"")},   // names as they are
        {"measures", kSchemaA, "r", rel(a + "measures")},         // a partitioned table is a table
        {"Plain View", kSchemaA, "v", rel(a + "\"Plain View\"")},
        {"plain", kSchemaA, "v", rel(a + "plain")},               // wrong kind: the second statement still finds it
        {"nothing", kSchemaA, "r", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(GetRelationOid(c.name, c.schema, c.kind), c.expected) << c.name.toStdString() << " in " << c.schema.toStdString();

    // The expected value is the lowest oid of any add_one, whichever of the overloads that is.
    EXPECT_EQ(GetFunctionOid(QStringLiteral("tables"), QStringLiteral("add_one")),
              oidOf(QStringLiteral("SELECT min(oid) FROM pg_proc WHERE proname = 'add_one'")));
    // An unknown function gives an empty string.
    EXPECT_EQ(GetFunctionOid(QStringLiteral("tables"), QStringLiteral("nothing")), QString());
    // the trigger's function lives in the other schema: the table's schema counts
    EXPECT_EQ(GetTriggerOid(kSchemaB, QStringLiteral("same trig")),
              oidOf(QStringLiteral("SELECT oid FROM pg_trigger WHERE tgrelid = '%1'::regclass").arg(b + "\"Other Tab\"")));
    // The lower-cased schema name still finds the type in "Tables".
    EXPECT_EQ(GetTypeOid(QStringLiteral("tables"), QStringLiteral("mood")), oidOf(QStringLiteral("SELECT '\"Tables\".mood'::regtype::oid")));
}

// A failed list statement: a message box for the routines that say so, silence for the others,
// and an empty list (the oid list untouched) either way.
TEST_F(CatalogAccess, FailuresGiveEmptyLists)
{
    // A connection that was never opened, so every statement fails.
    PgConnection closed;
    formppal->PgConn = &closed;
    QStringList oids = {QStringLiteral("kept")};
    // These four routines fail silently: no prompt is recorded.
    EXPECT_TRUE(GetSchemas(false).isEmpty());
    EXPECT_TRUE(GetUsers().isEmpty());
    EXPECT_TRUE(GetLanguages().isEmpty());
    EXPECT_TRUE(GetRules(QStringLiteral("plain"), kSchemaA).isEmpty());
    EXPECT_TRUE(prompter.records().empty());

    // One queued Ok answer for each of the three routines below that show a message box on
    // failure.
    prompter.answerMessage(QMessageBox::Ok);
    prompter.answerMessage(QMessageBox::Ok);
    prompter.answerMessage(QMessageBox::Ok);
    EXPECT_TRUE(GetTables(kSchemaA).isEmpty());
    EXPECT_TRUE(GetFunctions(kSchemaA, oids).isEmpty());
    EXPECT_TRUE(GetTablespaces().isEmpty());
    // The failed call leaves the oid list exactly as it was passed in.
    EXPECT_EQ(oids, QStringList{QStringLiteral("kept")});
    EXPECT_EQ(prompter.records().size(), 3u);
    prompter.clearRecords();

    // This look-up reports failure by throwing, not by returning an empty value.
    EXPECT_THROW(GetFunctionOid(kSchemaA, QStringLiteral("add_one")), std::exception);
}
