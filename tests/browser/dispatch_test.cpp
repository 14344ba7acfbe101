// Without a server: the double-click dispatch table, the enabling of the node commands, the
// kind words and the system-schema test.
#include "browser/objectwindows.h"
#include "browser/treeutils.h"
#include "browsertestenv.h"

#include <gtest/gtest.h>

using namespace qv;
using namespace qv::test;

namespace {

class RecordingFactory : public ObjectWindowFactory {
public:
    RecordingFactory() { SetObjectWindowFactory(this); }
    // Clearing the registration on destruction keeps the global factory slot from pointing at this
    // object once the test's stack frame is gone; the factory is declared after the harness, so it
    // is destroyed, and unregistered, first.
    ~RecordingFactory() override { SetObjectWindowFactory(nullptr); }
    // Records the owner and the request instead of opening a window, so each test can compare
    // every field the browser put into the request.
    void openObjectWindow(QWidget *owner, const ObjectWindowRequest &request) override
    {
        // The password path below appends to the same owner list, so owners.back() is always the
        // owner of the most recent call of either kind.
        owners.push_back(owner);
        requests.push_back(request);
    }
    // Password changes go to their own list and leave requests untouched, so the dispatch loop's
    // request count is not disturbed by them.
    void changeUserPassword(QWidget *owner, const QString &DUsername) override
    {
        owners.push_back(owner);
        passwordUsers << DUsername;
    }
    std::vector<QWidget *> owners;
    std::vector<ObjectWindowRequest> requests;
    QStringList passwordUsers;
};

// Returns a real widget as the main widget, so the test can check that every window is opened with
// the main window as its owner.
struct MainWithWindow : TestMainWindow {
    QWidget window;
    QWidget *mainWidget() override { return &window; }
};

// The schema caption holds a space and embedded double quotes. The expected SQL therefore shows
// the quoting rule: each quote is doubled and the whole name is wrapped, giving "S ""p""".
const QString kSchema = QStringLiteral("S \"p\"");

// Every kind of node under its usual parent, in the tree of its page.
struct HandBuiltTrees {
    // Hangs hand-made nodes under the root node each tree of the harness already has. The child(0)
    // and child(1) look-ups rely on insertion order: the first folder added under a parent is
    // child 0.
    explicit HandBuiltTrees(BrowserHarness &h)
    {
        QTreeWidgetItem *root = h.trvObjects->topLevelItem(0);
        QTreeWidgetItem *schema = AddNode(h.trvObjects, root, nkSchema, kSchema, 1);
        AddFolderNode(h.trvObjects, schema, QStringLiteral("Tables"));
        QTreeWidgetItem *tables = schema->child(0);
        // The oid is passed as text before the caption, and the caption carries a quote so the
        // dispatched SQL must quote it.
        QTreeWidgetItem *table = AddNodeWithState(h.trvObjects, tables, nkTable, QStringLiteral("16401"), QStringLiteral("T\"1"));
        AddFolderNode(h.trvObjects, table, QStringLiteral("Rules"));
        AddNode(h.trvObjects, table->child(0), nkRule, QStringLiteral("r"), nkRule);
        AddNodeWithState(h.trvObjects, tables, nkView, QStringLiteral("16402"), QStringLiteral("V"));
        AddNodeWithState(h.trvObjects, tables, nkIndex, QStringLiteral("16403"), QStringLiteral("IdX"));
        // This oid and the operator oid 2147483650 are above 2^31-1. The expected requests compare
        // them as the exact text, so a 32-bit truncation anywhere in dispatch would fail the case.
        AddNodeWithState(h.trvObjects, tables, nkSequence, QStringLiteral("3000000004"), QStringLiteral("Sq"));

        QTreeWidgetItem *devRoot = h.trvDevelopment->topLevelItem(0);
        QTreeWidgetItem *devSchema = AddNode(h.trvDevelopment, devRoot, nkSchema, kSchema, 1);
        AddFolderNode(h.trvDevelopment, devSchema, QStringLiteral("Functions"));
        QTreeWidgetItem *folder = devSchema->child(0);
        AddNodeWithState(h.trvDevelopment, folder, nkFunction, QStringLiteral("3000000001"), QStringLiteral("fn"));
        AddNodeWithState(h.trvDevelopment, folder, nkTrigger, QStringLiteral("77"), QStringLiteral("tg"));
        AddNodeWithState(h.trvDevelopment, folder, nkDomain, QStringLiteral("16405"), QStringLiteral("Dm"));
        AddNodeWithState(h.trvDevelopment, folder, nkAggregate, QStringLiteral("16500"), QStringLiteral("ag(int4)"));
        AddNodeWithState(h.trvDevelopment, folder, nkOperator, QStringLiteral("2147483650"), QStringLiteral("+(a,b)"));
        // The Languages folder is the second child of the development root, after the schema,
        // hence devRoot->child(1) on the next line.
        AddFolderNode(h.trvDevelopment, devRoot, QStringLiteral("Languages"));
        AddNode(h.trvDevelopment, devRoot->child(1), nkLanguage, QStringLiteral("plpgsql"), nkLanguage);

        QTreeWidgetItem *secRoot = h.trvSecurity->topLevelItem(0);
        // Tablespaces is added before Users, so it is secRoot->child(0) and Users is child(1).
        AddFolderNode(h.trvSecurity, secRoot, QStringLiteral("Tablespaces"));
        AddFolderNode(h.trvSecurity, secRoot, QStringLiteral("Users"));
        AddNode(h.trvSecurity, secRoot->child(0), nkTablespace, QStringLiteral("pg_default"), nkTablespace);
        AddNode(h.trvSecurity, secRoot->child(1), nkUser, QStringLiteral("Bob \"B\""), nkUser);
    }
};

// Builds the expected request for a non-modal window. Fields it does not set keep their defaults,
// so the comparison also proves that modal is false and that caption, DObjName and DSchema stay
// empty for these windows.
ObjectWindowRequest mdi(ObjectWindow window, const QString &schema, const QString &name, PgConnection *connection,
                        const QString &sql = {}, const QString &type = {}, const QString &oid = {})
{
    ObjectWindowRequest r;
    r.window = window;
    r.InSQL = sql;
    r.inDSchema = schema;
    r.inDObjectType = type;
    r.inDObject = name;
    r.Iniod = oid;
    r.inDatabase = connection;
    return r;
}

// Builds the expected request for a modal window. The fields only mdi() sets stay at their
// defaults, so no SQL, object type or connection may be passed to the modal windows.
ObjectWindowRequest modal(ObjectWindow window, const QString &caption, const QString &name, const QString &schema,
                          const QString &oid = {})
{
    ObjectWindowRequest r;
    r.Iniod = oid;
    r.window = window;
    r.modal = true;
    r.caption = caption;
    r.DObjName = name;
    r.DSchema = schema;
    return r;
}

} // namespace

TEST(BrowserDispatch, EachNodeKindOpensItsWindowWithItsArguments)
{
    MainWithWindow main;
    // The connection pointer is the only thing compared, through inDatabase.
    PgConnection connection;   // never opened: the windows get the pointer
    main.PgConn = &connection;
    BrowserHarness h;
    HandBuiltTrees trees(h);
    RecordingFactory factory;

    // An empty expected value means the double-click must open nothing at all.
    struct Case {
        QTreeWidget *tree;
        QStringList path;
        std::optional<ObjectWindowRequest> expected;
    };
    const QStringList fn{kSchema, "Functions"};
    // Tables and views get a SELECT of the whole relation, with schema and name quoted ("S
    // ""p"""."T""1"), plus their kind word and oid. Functions, triggers, domains, aggregates and
    // operators carry only the oid. Languages get the root caption as their schema and no oid.
    // Indexes and sequences open modally, captioned schema.name without quoting. Tablespaces and
    // users have no schema. The last four cases cover the empty path, a schema, a folder and a
    // rule, and none of them opens a window.
    const std::vector<Case> cases = {
        {h.trvObjects, {kSchema, "Tables", "T\"1"},
         mdi(ObjectWindow::TformTable, kSchema, "T\"1", &connection, "SELECT * from \"S \"\"p\"\"\".\"T\"\"1\"", "TABLE",
             "16401")},
        {h.trvObjects, {kSchema, "Tables", "V"},
         mdi(ObjectWindow::TformView, kSchema, "V", &connection, "SELECT * from \"S \"\"p\"\"\".\"V\"", "VIEW", "16402")},
        {h.trvDevelopment, QStringList(fn) << "fn",
         mdi(ObjectWindow::TformFunction, kSchema, "fn", &connection, {}, {}, "3000000001")},
        {h.trvDevelopment, QStringList(fn) << "tg", mdi(ObjectWindow::TformTrigger, kSchema, "tg", &connection, {}, {}, "77")},
        {h.trvDevelopment, QStringList(fn) << "Dm", mdi(ObjectWindow::TformDomain, kSchema, "Dm", &connection, {}, {}, "16405")},
        {h.trvDevelopment, QStringList(fn) << "ag(int4)",
         mdi(ObjectWindow::TformAgregates, kSchema, "ag(int4)", &connection, {}, {}, "16500")},
        {h.trvDevelopment, QStringList(fn) << "+(a,b)",
         mdi(ObjectWindow::TformOperators, kSchema, "+(a,b)", &connection, {}, {}, "2147483650")},
        {h.trvDevelopment, {"Languages", "plpgsql"},
         mdi(ObjectWindow::TformLanguages, "PostgreSQL Server", "plpgsql", &connection)},
        {h.trvObjects, {kSchema, "Tables", "IdX"}, modal(ObjectWindow::TformIndex, kSchema + ".IdX", "IdX", kSchema, "16403")},
        {h.trvObjects, {kSchema, "Tables", "Sq"}, modal(ObjectWindow::TformSequences, kSchema + ".Sq", "Sq", kSchema, "3000000004")},
        {h.trvSecurity, {"Tablespaces", "pg_default"},
         modal(ObjectWindow::TformTableSpace, "pg_default", "pg_default", {})},
        {h.trvSecurity, {"Users", "Bob \"B\""}, modal(ObjectWindow::TformUser, "Bob \"B\"", "Bob \"B\"", {})},
        {h.trvObjects, {}, std::nullopt},
        {h.trvObjects, {kSchema}, std::nullopt},
        {h.trvObjects, {kSchema, "Tables"}, std::nullopt},
        {h.trvObjects, {kSchema, "Tables", "T\"1", "Rules", "r"}, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path.join(" / ").toStdString());
        // Only the request list is cleared, so the size check counts this double-click alone;
        // owners keep growing, and only their last entry is checked.
        factory.requests.clear();
        QTreeWidgetItem *node = h.select(c.tree, c.path);
        ASSERT_NE(node, nullptr);
        // Emitting the signal runs the browser's double-click handling directly, without
        // synthesising mouse input.
        emit c.tree->itemDoubleClicked(node, 0);
        if (!c.expected) {
            EXPECT_TRUE(factory.requests.empty());
            continue;
        }
        ASSERT_EQ(factory.requests.size(), 1u);
        const ObjectWindowRequest &r = factory.requests.front();
        // The enum is compared as an int so that gtest can print both values on a mismatch.
        EXPECT_EQ(int(r.window), int(c.expected->window));
        EXPECT_EQ(r.modal, c.expected->modal);
        EXPECT_EQ(r.InSQL, c.expected->InSQL);
        EXPECT_EQ(r.inDSchema, c.expected->inDSchema);
        EXPECT_EQ(r.inDObjectType, c.expected->inDObjectType);
        EXPECT_EQ(r.inDObject, c.expected->inDObject);
        EXPECT_EQ(r.Iniod, c.expected->Iniod);
        EXPECT_EQ(r.inDatabase, c.expected->inDatabase);
        EXPECT_EQ(r.caption, c.expected->caption);
        EXPECT_EQ(r.DObjName, c.expected->DObjName);
        EXPECT_EQ(r.DSchema, c.expected->DSchema);
        EXPECT_EQ(factory.owners.back(), &main.window);
    }

    // The password command works on the current node: it must pass the user's caption verbatim,
    // quotes included, to the factory.
    h.select(h.trvSecurity, {"Users", "Bob \"B\""});
    h.actUserChangePassword.trigger();
    EXPECT_EQ(factory.passwordUsers, QStringList{"Bob \"B\""});
}

TEST(BrowserDispatch, ClickingANodeEnablesItsCommands)
{
    TestMainWindow main;
    BrowserHarness h;
    HandBuiltTrees trees(h);
    // Drop, Edit, Export data clipboard, Record count, Truncate table, Rename, Change password
    struct Case {
        QTreeWidget *tree;
        QStringList path;
        QString on;   // one letter per command, '1' on
    };
    const QStringList fn{kSchema, "Functions"};
    const std::vector<Case> cases = {
        {h.trvObjects, {kSchema, "Tables", "T\"1"}, "1011110"},
        {h.trvObjects, {kSchema, "Tables", "V"}, "1000010"},
        {h.trvObjects, {kSchema, "Tables", "IdX"}, "1000010"},
        {h.trvObjects, {kSchema, "Tables", "Sq"}, "1000010"},
        {h.trvSecurity, {"Tablespaces", "pg_default"}, "1000000"},
        {h.trvDevelopment, {"Languages", "plpgsql"}, "1000000"},
        {h.trvSecurity, {"Users", "Bob \"B\""}, "1000001"},
        {h.trvDevelopment, QStringList(fn) << "fn", "1100000"},
        {h.trvDevelopment, QStringList(fn) << "tg", "1100000"},
        {h.trvDevelopment, QStringList(fn) << "Dm", "1100000"},
        {h.trvDevelopment, QStringList(fn) << "ag(int4)", "1100000"},
        {h.trvDevelopment, QStringList(fn) << "+(a,b)", "1100000"},
        {h.trvObjects, {}, "0000000"},
        {h.trvObjects, {kSchema}, "0000000"},
        {h.trvObjects, {kSchema, "Tables"}, "0000000"},
        {h.trvObjects, {kSchema, "Tables", "T\"1", "Rules", "r"}, "0000000"},
    };
    // The action order matches the command list above and the letter positions of each expected
    // string. For example, the table's "1011110" means Drop, Export, Record count, Truncate and
    // Rename are on, and Edit and Change password are off.
    QAction *actions[] = {&h.actDeleteObject, &h.actEditObjet,     &h.actExportToClip,       &h.actRecordCount,
                          &h.actTruncateTable, &h.actRename, &h.actUserChangePassword};
    // Reads the seven enabled flags into a string of '1' and '0', in the same order as the array.
    auto state = [&] {
        QString s;
        for (QAction *a : actions)
            s += a->isEnabled() ? u'1' : u'0';
        return s;
    };
    // Each case starts every command in the state opposite to its expectation: all off if any
    // letter is '1', otherwise all on. A handler that never ran therefore cannot pass by leaving
    // things unchanged.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path.join(" / ").toStdString());
        for (QAction *a : actions)
            a->setEnabled(!c.on.contains(u'1'));   // the opposite of what is expected
        QTreeWidgetItem *node = h.select(c.tree, c.path);   // a keyboard move changes the current node
        ASSERT_NE(node, nullptr);
        // Changing the current node alone must already set the commands. The reset and the
        // explicit click that follow check the click path separately.
        EXPECT_EQ(state(), c.on);
        for (QAction *a : actions)
            a->setEnabled(!c.on.contains(u'1'));
        emit c.tree->itemClicked(node, 0);
        EXPECT_EQ(state(), c.on);
    }
    // a page whose tree has no current node turns everything off
    h.select(h.trvObjects, {kSchema, "Tables", "T\"1"});
    // With no current item in the security tree, switching to its page must turn every command
    // off, even though the objects tree still has a table selected.
    h.trvSecurity->setCurrentItem(nullptr);
    h.pageNav.setCurrentWidget(h.trvSecurity);
    EXPECT_EQ(state(), "0000000");
    // The active browser tree follows the shown page, not the tree that was last clicked.
    EXPECT_EQ(h.browser->ActiveBrowserTree(), h.trvSecurity);
}

// Without any build, the development page is shown first, and each tree holds exactly one root
// captioned "PostgreSQL Server". The indentation, mouse tracking and frame values pin the look of
// the trees.
TEST(BrowserDispatch, TheTreesStartWithTheirRootAndLook)
{
    BrowserHarness h;
    EXPECT_EQ(h.pageNav.currentWidget(), h.trvDevelopment);
    for (QTreeWidget *tree : {h.trvDevelopment, h.trvObjects, h.trvSecurity}) {
        ASSERT_EQ(tree->topLevelItemCount(), 1);
        EXPECT_EQ(tree->topLevelItem(0)->text(0), "PostgreSQL Server");
        EXPECT_EQ(NodeKind(tree->topLevelItem(0)), nkRoot);
    }
    EXPECT_EQ(h.trvDevelopment->indentation(), 19);
    EXPECT_EQ(h.trvObjects->indentation(), 19);
    EXPECT_EQ(h.trvSecurity->indentation(), 27);
    EXPECT_TRUE(h.trvDevelopment->hasMouseTracking());
    EXPECT_TRUE(h.trvSecurity->hasMouseTracking());
    EXPECT_EQ(h.trvSecurity->frameShape(), QFrame::NoFrame);
    // Each of the three navigator tabs must carry an icon.
    for (int page = 0; page < 3; ++page)
        EXPECT_FALSE(h.pageNav.tabIcon(page).isNull());
}

TEST(BrowserDispatch, KindWordsAndSystemSchemas)
{
    // The aggregate word is expected with a trailing space. Root, schema, folder and rule nodes
    // have no word at all.
    const std::vector<std::pair<int, QString>> words = {
        {nkTable, "TABLE"},         {nkUser, "USER"},          {nkIndex, "INDEX"},      {nkFunction, "FUNCTION"},
        {nkView, "VIEW"},           {nkLanguage, "LANGUAGE"},  {nkAggregate, "AGGREGATE "},
        {nkOperator, "OPERATOR"},   {nkDomain, "DOMAIN"},      {nkTrigger, "TRIGGER"},  {nkSequence, "SEQUENCE"},
        {nkTablespace, "TABLESPACE"}, {nkRoot, ""},            {nkSchema, ""},          {nkFolder, ""},
        {nkRule, ""}};
    for (const auto &[kind, word] : words)
        EXPECT_EQ(ObjectKindWord(kind), word) << kind;

    // The match is exact and case-sensitive: pg_temp_1 counts as a system schema, but pg_temp_2,
    // pg_toast_temp_1, upper-case PG_CATALOG and "pg_catalog " with a trailing space do not.
    for (const char *name : {"information_schema", "pg_catalog", "pg_temp_1", "pg_toast"})
        EXPECT_TRUE(isSystemSchema(QString::fromLatin1(name))) << name;
    for (const char *name : {"PG_CATALOG", "pg_temp_2", "pg_toast_temp_1", "public", "", "pg_catalog "})
        EXPECT_FALSE(isSystemSchema(QString::fromLatin1(name))) << name;
}
