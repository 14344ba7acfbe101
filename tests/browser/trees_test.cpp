// The three trees: their structure after building, the fillers, and every folder filled from
// the fixture database.
#include "browser/postgresqltree.h"
#include "browser/treeutils.h"
#include "browsertestenv.h"
#include "support/scriptedprompter.h"

#include <gtest/gtest.h>

using namespace qv;
using namespace qv::test;

namespace {

// Folder captions in the order the builders create them, spelled as the trees show them.
const QStringList kDevFolders{"Functions", "Triggers", "Domains", "Agregates", "Operators"};
const QStringList kObjFolders{"Tables", "Views", "Index", "Sequences"};

// An unfilled folder has the folder kind, state -1 and exactly one child, the placeholder, which
// the expanding tests later see replaced by the real contents.
void expectFolder(QTreeWidgetItem *node, const QString &caption)
{
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->text(0), caption);
    EXPECT_EQ(NodeKind(node), nkFolder);
    EXPECT_EQ(NodeState(node), -1);
    // An ASSERT failure here returns only from this helper; the calling test goes on to its next
    // check.
    ASSERT_EQ(node->childCount(), 1) << caption.toStdString();
    EXPECT_EQ(node->child(0)->text(0), kPlaceholderCaption);
}

} // namespace

TEST(BrowserTrees, BuildersMakeSchemaNodesAndUnfilledFolders)
{
    QTreeWidget dev, obj, sec;
    // A schema named "Tables" shares its caption with a folder, so the builders must treat it as
    // an ordinary schema.
    const QStringList schemas{"s1", "Tables"};
    BuildDevelopmentTree(QStringLiteral("db"), schemas, &dev);
    BuildObjectsTree(QStringLiteral("db"), schemas, &obj);
    BuildSecurityTree(QStringLiteral("db"), &sec);

    for (QTreeWidget *tree : {&dev, &obj, &sec}) {
        ASSERT_EQ(tree->topLevelItemCount(), 1);
        EXPECT_EQ(tree->topLevelItem(0)->text(0), "PostgreSQL Server");
        EXPECT_EQ(NodeKind(tree->topLevelItem(0)), nkRoot);
    }
    QTreeWidgetItem *devRoot = dev.topLevelItem(0);
    // On the development page, schemas come first in list order, and the Languages folder is added
    // last, directly under the root.
    EXPECT_EQ(childCaptions(devRoot), (QStringList{"s1", "Tables", "Languages"}));
    for (int i = 0; i < 2; ++i) {
        QTreeWidgetItem *schema = devRoot->child(i);
        EXPECT_EQ(NodeKind(schema), nkSchema);
        // Built schema nodes carry state 1, unlike folders, which carry -1.
        EXPECT_EQ(NodeState(schema), 1);
        ASSERT_EQ(childCaptions(schema), kDevFolders);
        for (int f = 0; f < kDevFolders.size(); ++f)
            expectFolder(schema->child(f), kDevFolders.at(f));
    }
    expectFolder(devRoot->child(2), "Languages");

    QTreeWidgetItem *objRoot = obj.topLevelItem(0);
    // The objects root holds only the schemas: it has no Languages folder.
    EXPECT_EQ(childCaptions(objRoot), schemas);
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(childCaptions(objRoot->child(i)), kObjFolders);
        for (int f = 0; f < kObjFolders.size(); ++f)
            expectFolder(objRoot->child(i)->child(f), kObjFolders.at(f));
    }
    QTreeWidgetItem *secRoot = sec.topLevelItem(0);
    ASSERT_EQ(childCaptions(secRoot), (QStringList{"Tablespaces", "Users"}));
    expectFolder(secRoot->child(0), "Tablespaces");
    expectFolder(secRoot->child(1), "Users");
}

TEST(BrowserTrees, FillersReplaceTheFolderContents)
{
    QTreeWidget tree;
    QTreeWidgetItem *root = EnsureRootNode(&tree);
    AddFolderNode(&tree, root, QStringLiteral("Tables"));
    QTreeWidgetItem *tables = root->child(0);

    // Names and oids are parallel lists: the i-th oid belongs to the i-th name.
    FillTableNodes({"b", "a \"x\""}, {"16390", "16385"}, &tree, tables);
    ASSERT_EQ(childCaptions(tables), (QStringList{"b", "a \"x\""}));   // list order, captions unchanged
    const qint64 oids[] = {16390, 16385};
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(NodeKind(tables->child(i)), nkTable);
        EXPECT_EQ(NodeState(tables->child(i)), oids[i]);   // the table's oid: the window opens that table
        ASSERT_EQ(tables->child(i)->childCount(), 1);
        // Every table node gets its own unfilled Rules folder as its only child.
        expectFolder(tables->child(i)->child(0), "Rules");
    }
    FillTableNodes({}, {}, &tree, tables);   // a refill with no rows leaves the folder empty
    EXPECT_EQ(tables->childCount(), 0);
}

TEST(BrowserTrees, OidsAboveTwoToThe31StayAndABadOidSkipsOnlyItsEntry)
{
    QTreeWidget tree;
    QTreeWidgetItem *root = EnsureRootNode(&tree);
    AddFolderNode(&tree, root, QStringLiteral("Functions"));
    QTreeWidgetItem *folder = root->child(0);
    // "12x" is not a number, so only g is dropped, and the names after it keep their order. The
    // duplicate f stays as a separate node. 4294967295 is 2^32-1 and still fits the 64-bit state.
    FillFunctionNodes({"f", "g", "h", "f"}, {"3000000000", "12x", "4294967295", "16384"}, &tree, folder);
    ASSERT_EQ(childCaptions(folder), (QStringList{"f", "h", "f"}));
    // The oid text is read back unchanged from the node.
    EXPECT_EQ(NodeState(folder->child(0)), 3000000000LL);
    EXPECT_EQ(NodeOidText(folder->child(0)), "3000000000");
    EXPECT_EQ(NodeState(folder->child(1)), 4294967295LL);
    EXPECT_EQ(NodeState(folder->child(2)), 16384);
    EXPECT_EQ(NodeKind(folder->child(2)), nkFunction);

    // A negative oid yields no node. 2147483648, one above the largest 32-bit int, is accepted and
    // stored whole.
    EXPECT_EQ(AddNodeWithState(&tree, root, nkOperator, QStringLiteral("-1"), QStringLiteral("op")), nullptr);
    QTreeWidgetItem *op = AddNodeWithState(&tree, root, nkOperator, QStringLiteral("2147483648"), QStringLiteral("op"));
    ASSERT_NE(op, nullptr);
    EXPECT_EQ(NodeState(op), 2147483648LL);
    EXPECT_EQ(NodeKind(op), nkOperator);
}

// ---------------------------------------------------------------- against the fixture database

class BrowserTreesDb : public ::testing::Test {
protected:
    // The fixture database is recreated once for the whole suite, before its first test.
    static void SetUpTestSuite() { recreateBrowserDatabase(); }

    void SetUp() override
    {
        connection = connectTo(kBrowserDb, false);
        main.PgConn = connection.get();
        main.Schema = QStringLiteral("all");
        main.IncSysSchemas = false;
    }
    // TearDown runs before the members are destroyed, so the main window never holds a pointer to
    // the freed connection.
    void TearDown() override { main.PgConn = nullptr; }

    // Returns the query's single column sorted, for comparison with folders whose order is not
    // fixed.
    QStringList oidsOf(const QString &sql, const QStringList &params)
    {
        QStringList oids = queryColumn(*connection, sql, params);
        oids.sort();
        return oids;
    }

    static QStringList sorted(QStringList list)
    {
        list.sort();
        return list;
    }

    TestMainWindow main;
    std::unique_ptr<PgConnection> connection;
    ScriptedPrompter prompter;
};

TEST_F(BrowserTreesDb, EveryFolderFillsWithExactlyTheFixtureObjects)
{
    BrowserHarness h;
    h.browser->BuildSchemaBrowser();
    // Expected in exactly this order on the objects page; the development page adds Languages
    // after them.
    const QStringList schemas{"S p", "Tables", "empty_one", "public"};
    EXPECT_EQ(childCaptions(h.trvObjects->topLevelItem(0)), schemas);
    EXPECT_EQ(childCaptions(h.trvDevelopment->topLevelItem(0)), QStringList(schemas) << "Languages");
    // After a build, the development root is left expanded.
    EXPECT_TRUE(h.trvDevelopment->topLevelItem(0)->isExpanded());

    struct Case {
        QTreeWidget *tree;
        QStringList path;
        QStringList captions;
        int kind;
        bool ordered;   // the catalog statement orders its rows
    };
    const QStringList noObjects;
    // Captions with quotes, semicolons, colons, ampersands and spaces check that fills keep names
    // unchanged. The table "Rules" in schema "Tables" and the view's "_RETURN" rule cover names
    // that clash with folder captions. Cases marked unordered are compared after sorting.
    // Duplicate names, such as F and trg, must appear as separate nodes.
    const std::vector<Case> cases = {
        {h.trvObjects, {"S p", "Tables"},
         {"Data \"x\"", "MixedCase", "We\"ird; --", "a:b&c", "child", "mixedcase", "plain"}, nkTable, true},
        {h.trvObjects, {"S p", "Views"}, {"V iew"}, nkView, true},
        {h.trvObjects, {"S p", "Index"}, {"IdX", "We\"ird; --_pkey"}, nkIndex, true},
        {h.trvObjects, {"S p", "Sequences"}, {"Seq\"1"}, nkSequence, true},
        {h.trvObjects, {"S p", "Views", "V iew", "Rules"}, {"_RETURN", "r One"}, nkRule, true},
        {h.trvObjects, {"S p", "Tables", "plain", "Rules"}, {"r2"}, nkRule, true},
        {h.trvObjects, {"S p", "Tables", "We\"ird; --", "Rules"}, noObjects, nkRule, true},
        {h.trvObjects, {"Tables", "Tables"}, {"Rules"}, nkTable, true},
        {h.trvObjects, {"Tables", "Tables", "Rules", "Rules"}, noObjects, nkRule, true},
        {h.trvObjects, {"Tables", "Views"}, noObjects, nkView, true},
        {h.trvObjects, {"empty_one", "Tables"}, noObjects, nkTable, true},
        {h.trvObjects, {"empty_one", "Index"}, noObjects, nkIndex, true},
        {h.trvObjects, {"public", "Sequences"}, noObjects, nkSequence, true},
        {h.trvDevelopment, {"S p", "Functions"}, {"F", "F", "Pro c", "trgfn"}, nkFunction, false},
        {h.trvDevelopment, {"S p", "Triggers"}, {"trg", "trg"}, nkTrigger, true},
        {h.trvDevelopment, {"S p", "Domains"}, {"Dom Ain"}, nkDomain, false},
        {h.trvDevelopment, {"S p", "Agregates"}, {"Sum It(int4)"}, nkAggregate, true},
        {h.trvDevelopment, {"S p", "Operators"}, {"===(int4,int4)", "===(text,text)"}, nkOperator, false},
        {h.trvDevelopment, {"Tables", "Functions"}, {"trgfn"}, nkFunction, true},
        {h.trvDevelopment, {"Tables", "Triggers"}, {"trg"}, nkTrigger, true},
        {h.trvDevelopment, {"Tables", "Domains"}, {"plaindom"}, nkDomain, true},
        {h.trvDevelopment, {"Tables", "Agregates"}, noObjects, nkAggregate, true},
        {h.trvDevelopment, {"empty_one", "Operators"}, noObjects, nkOperator, true},
        {h.trvDevelopment, {"Languages"}, {"c", "internal", "plpgsql", "qvb Lang", "sql"}, nkLanguage, false},
        {h.trvSecurity, {"Tablespaces"}, {"pg_default", "pg_global"}, nkTablespace, true},
        {h.trvSecurity, {"Users"}, queryColumn(*connection, "SELECT usename FROM pg_user ORDER BY usename"), nkUser,
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path.join(" / ").toStdString());
        // Expanding each node on the path triggers the fills; the last node on the path is
        // returned.
        QTreeWidgetItem *folder = expandAt(c.tree, c.path);
        ASSERT_NE(folder, nullptr);
        QStringList captions = childCaptions(folder), expected = c.captions;
        if (c.kind == nkUser) {
            // roles belong to the whole server: those the suite's other tests make and drop
            // meanwhile are left out on both sides
            auto othersLeftOut = [](const QStringList &roles) {
                QStringList kept;
                for (const QString &role : roles)
                    if (!role.startsWith(QLatin1String("qvt_")) || role == kBrowserUser)
                        kept << role;
                return kept;
            };
            captions = othersLeftOut(captions);
            expected = othersLeftOut(expected);
        }
        // Only the actual captions are sorted, because the expected lists of the unordered cases
        // are already written in sorted order.
        EXPECT_EQ(c.ordered ? captions : sorted(captions), expected);
        for (int i = 0; i < folder->childCount(); ++i) {
            EXPECT_EQ(NodeKind(folder->child(i)), c.kind);
            // Only table and view nodes get a Rules folder; every other filled node has no
            // children.
            const bool withRules = c.kind == nkTable || c.kind == nkView;
            EXPECT_EQ(childCaptions(folder->child(i)), withRules ? QStringList{"Rules"} : QStringList());
        }
    }
    // The browser's own role must appear among the users whatever the filter above dropped.
    EXPECT_TRUE(childCaptions(nodeAt(h.trvSecurity, {"Users"})).contains(kBrowserUser));
}

TEST_F(BrowserTreesDb, OidNodesCarryTheirCatalogOids)
{
    BrowserHarness h;
    h.browser->BuildSchemaBrowser();
    // Expands the folder and collects each child's oid text; a path that finds no folder gives an
    // empty list.
    auto nodeOids = [&](const QStringList &path) {
        QTreeWidgetItem *folder = expandAt(h.trvDevelopment, path);
        QStringList oids;
        for (int i = 0; folder && i < folder->childCount(); ++i)
            oids << NodeOidText(folder->child(i));
        return oids;
    };
    const QStringList sp{"S p"};
    // the overloads are two nodes with different oids
    EXPECT_EQ(sorted(nodeOids({"S p", "Functions"})),
              oidsOf("SELECT p.oid::text FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace "
                     "WHERE n.nspname = $1 AND p.prokind IN ('f', 'p')",
                     sp));
    // same-named triggers in list order (by table name)
    EXPECT_EQ(nodeOids({"S p", "Triggers"}),
              queryColumn(*connection,
                          "SELECT t.oid::text FROM pg_trigger t JOIN pg_class c ON c.oid = t.tgrelid "
                          "JOIN pg_namespace n ON n.oid = c.relnamespace WHERE n.nspname = $1 AND NOT t.tgisinternal "
                          "ORDER BY c.relname",
                          sp));
    // The schema has a single aggregate, so no sorting is needed on this side.
    EXPECT_EQ(nodeOids({"S p", "Agregates"}),
              oidsOf("SELECT p.oid::text FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace "
                     "WHERE n.nspname = $1 AND p.prokind = 'a'",
                     sp));
    // Operators are compared after sorting because their folder order is not fixed.
    EXPECT_EQ(sorted(nodeOids({"S p", "Operators"})),
              oidsOf("SELECT o.oid::text FROM pg_operator o JOIN pg_namespace n ON n.oid = o.oprnamespace "
                     "WHERE n.nspname = $1",
                     sp));
}

TEST_F(BrowserTreesDb, ANodeNamedLikeAFolderIsNotFilledAsOne)
{
    BrowserHarness h;
    h.browser->BuildSchemaBrowser();
    // the schema "Tables" keeps its four folders when it expands
    QTreeWidgetItem *schema = expandAt(h.trvObjects, {"Tables"});
    ASSERT_NE(schema, nullptr);
    // Expanding the schema "Tables" must not fill it as a Tables folder: it keeps its four
    // folders, and its own Tables folder still holds only the placeholder.
    EXPECT_EQ(childCaptions(schema), kObjFolders);
    EXPECT_EQ(childCaptions(schema->child(0)), QStringList{kPlaceholderCaption});
    // the table "Rules" keeps its own "Rules" folder
    expandAt(h.trvObjects, {"Tables", "Tables"});
    // The path is schema "Tables", folder "Tables", then the table named "Rules". That node must
    // stay a table whose Rules folder is still unfilled.
    QTreeWidgetItem *table = expandAt(h.trvObjects, {"Tables", "Tables", "Rules"});
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(NodeKind(table), nkTable);
    EXPECT_EQ(childCaptions(table), QStringList{"Rules"});
    EXPECT_EQ(childCaptions(table->child(0)), QStringList{kPlaceholderCaption});
}

TEST_F(BrowserTreesDb, EachConnectRebuildsTheTreesFromScratch)
{
    BrowserHarness h;
    h.browser->BuildSchemaBrowser();
    expandAt(h.trvObjects, {"S p", "Tables"});
    expandAt(h.trvSecurity, {"Users"});
    h.browser->ClearSchemaBrowser();   // what a disconnect does
    for (QTreeWidget *tree : {h.trvDevelopment, h.trvObjects, h.trvSecurity}) {
        ASSERT_EQ(tree->topLevelItemCount(), 1);
        // Clearing keeps each tree's root but removes everything under it.
        EXPECT_EQ(tree->topLevelItem(0)->childCount(), 0);
    }
    h.browser->BuildSchemaBrowser();
    h.browser->BuildSchemaBrowser();   // building twice still gives one set of nodes
    EXPECT_EQ(childCaptions(h.trvObjects->topLevelItem(0)), (QStringList{"S p", "Tables", "empty_one", "public"}));
    // Earlier expansions are not carried over: the rebuilt Tables folder is back to its
    // placeholder.
    EXPECT_EQ(childCaptions(nodeAt(h.trvObjects, {"S p", "Tables"})), QStringList{kPlaceholderCaption});
    EXPECT_EQ(childCaptions(h.trvSecurity->topLevelItem(0)), (QStringList{"Tablespaces", "Users"}));
    // The development root holds four schemas plus Languages, so five children.
    EXPECT_EQ(h.trvDevelopment->topLevelItem(0)->childCount(), 5);
}

TEST_F(BrowserTreesDb, TheSchemaListFollowsTheConnectionChoice)
{
    BrowserHarness h;
    // Naming a single schema limits both schema pages to it, while Languages still follows on the
    // development page.
    main.Schema = QStringLiteral("public");
    h.browser->BuildSchemaBrowser();
    EXPECT_EQ(childCaptions(h.trvObjects->topLevelItem(0)), QStringList{"public"});
    EXPECT_EQ(childCaptions(h.trvDevelopment->topLevelItem(0)), (QStringList{"public", "Languages"}));

    main.Schema = QStringLiteral("all");
    // "all" together with system schemas adds pg_catalog and information_schema next to the user
    // schemas.
    main.IncSysSchemas = true;
    h.browser->BuildSchemaBrowser();
    const QStringList withSystem = childCaptions(h.trvObjects->topLevelItem(0));
    EXPECT_TRUE(withSystem.contains("pg_catalog"));
    EXPECT_TRUE(withSystem.contains("information_schema"));
    EXPECT_TRUE(withSystem.contains("S p"));
}

// Every node kind and navigator tab shows an icon of the bundled theme.
TEST(TreeIcons, EveryKindHasAThemeIcon)
{
    // Besides every node kind, the list covers the three navigator tab images.
    for (int kind : {int(nkRoot), int(nkSchema), int(nkFolder), int(nkTable), int(nkUser), int(nkIndex), int(nkFunction),
                     int(nkView), int(nkLanguage), int(nkAggregate), int(nkOperator), int(nkDomain), int(nkTrigger),
                     int(nkRule), int(nkSequence), int(nkTablespace), kDevelopmentTabImage, kSchemaTabImage,
                     kSecurityTabImage}) {
        const QIcon icon = NodeIcon(kind);
        // Each icon must offer a 16x16 size and render a non-null pixmap at that size.
        EXPECT_TRUE(icon.availableSizes().contains(QSize(16, 16))) << kind;
        EXPECT_FALSE(icon.pixmap(16, 16).toImage().isNull()) << kind;
    }
}
