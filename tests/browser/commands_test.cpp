// The commands on schema-browser nodes against the fixture database: each acts on exactly the
// chosen object, asks its confirmations, and leaves the tree as it was when the server refuses.
#include "browser/objectwindows.h"
#include "browser/treeutils.h"
#include "browsertestenv.h"
#include "common/frmerrormanagerex.h"
#include "platform/db/pgquote.h"
#include "support/scriptedprompter.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <gtest/gtest.h>

using namespace qv;
using namespace qv::test;

namespace {

// The schema name holds a blank, so every command on its objects must quote it.
const QString kSp = QStringLiteral("S p");

// Members are destroyed in reverse order, so the harness and its browser go before the prompter,
// the connection and the main window they use.
class BrowserCommands : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The database is rebuilt before every test because most tests drop, rename or truncate
        // fixture objects.
        recreateBrowserDatabase();
        connection = connectTo(kBrowserDb, true);   // drops of users and languages need the superuser
        // The main window keeps a raw pointer into connection. TearDown clears it before the
        // fixture's members are destroyed.
        main.PgConn = connection.get();
        main.Schema = QStringLiteral("all");
        h.browser->BuildSchemaBrowser();
    }
    void TearDown() override { main.PgConn = nullptr; }

    // Expands the folders along the path and selects its last node.
    QTreeWidgetItem *pick(QTreeWidget *tree, const QStringList &path)
    {
        // Each proper prefix is expanded in turn. For {kSp,"Tables","plain"} that is {kSp}, then
        // {kSp,"Tables"}, so the parent of the last node is filled before select looks the node
        // up. The last node itself is not expanded.
        for (int i = 1; i < path.size(); ++i)
            expandAt(tree, path.mid(0, i));
        return h.select(tree, path);
    }

    int relations(const QString &schema, const QString &name)
    {
        // The schema and name are passed as parameters, so names with quotes, blanks or capitals
        // match byte for byte. The result is 1 while the relation exists and 0 once it is gone.
        return queryValue(*connection,
                          "SELECT count(*) FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
                          "WHERE n.nspname = $1 AND c.relname = $2",
                          {schema, name})
            .toInt();
    }

    int count(const QString &sql, const QStringList &params = {})
    {
        return queryValue(*connection, sql, params).toInt();
    }

    // Answers the next error dialog and keeps its title and message.
    void answerErrorDialog(QString &title, QString &message)
    {
        // The callback holds references to the caller's strings, so they must still exist when the
        // dialog comes. Every dialog sets the title. Only a TExceptionDialog sets the message, so
        // for other dialogs the message keeps its old value.
        prompter.answerDialog([&title, &message](QDialog &dialog) {
            title = dialog.windowTitle();
            if (auto *errorDialog = qobject_cast<TExceptionDialog *>(&dialog))
                message = errorDialog->TextLabel->toPlainText();
            return int(QDialog::Accepted);
        });
    }

    QString lastMessage() const
    {
        // The records are read newest first, so this is the latest message box's text, whether it
        // was a confirmation or a result. With no message it is empty.
        for (auto it = prompter.records().rbegin(); it != prompter.records().rend(); ++it)
            if (it->kind == u"message")
                return it->text;
        return QString();
    }

    TestMainWindow main;
    std::unique_ptr<PgConnection> connection;
    ScriptedPrompter prompter;
    BrowserHarness h;
};

} // namespace

TEST_F(BrowserCommands, DropActsOnExactlyTheChosenObject)
{
    // The oid identifies the trigger on "MixedCase" exactly. The trigger case below needs it
    // because other triggers in the schema share the name "trg".
    const QString mixedOid = queryValue(*connection, "SELECT t.oid FROM pg_trigger t WHERE t.tgrelid = '\"S p\".\"MixedCase\"'::regclass");
    struct Case {
        QTreeWidget *tree;
        QStringList path;
        QString confirmation;
        QString goneSql;   // 0 after the drop (1 before)
        QString keptSql;   // what must stay: its count before and after
        QStringList params;
    };
    const QString rel = QStringLiteral(
        "SELECT count(*) FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace WHERE n.nspname = $1 AND c.relname = $2");
    const QString procs = QStringLiteral(
        "SELECT count(*) FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace WHERE n.nspname = $1 AND p.proname = $2");
    // The cases run in this order against one database, so each case sees the earlier drops. For
    // example, the trigger case runs before its table "MixedCase" is dropped. The "SELECT 1" kept
    // query of the sequence case is constant, so for that case the kept check always holds.
    const std::vector<Case> cases = {
        {h.trvObjects, {kSp, "Tables", "We\"ird; --"}, "Drop TABLE We\"ird; -- ?", rel,
         "SELECT count(*) FROM pg_class WHERE relname = 'child'", {kSp, "We\"ird; --"}},
        {h.trvObjects, {kSp, "Views", "V iew"}, "Drop VIEW V iew ?", rel,
         "SELECT count(*) FROM pg_class WHERE relname = 'plain'", {kSp, "V iew"}},
        {h.trvObjects, {kSp, "Index", "IdX"}, "Drop INDEX IdX ?", rel,
         "SELECT count(*) FROM pg_class WHERE relname = 'plain'", {kSp, "IdX"}},
        {h.trvObjects, {kSp, "Sequences", "Seq\"1"}, "Drop SEQUENCE Seq\"1 ?", rel, "SELECT 1", {kSp, "Seq\"1"}},
        {h.trvDevelopment, {kSp, "Domains", "Dom Ain"}, "Drop DOMAIN Dom Ain ?",
         "SELECT count(*) FROM pg_type t JOIN pg_namespace n ON n.oid = t.typnamespace WHERE n.nspname = $1 AND t.typname = $2",
         "SELECT count(*) FROM pg_type WHERE typname = 'plaindom'", {kSp, "Dom Ain"}},
        // a procedure is listed with the functions and dropped like one
        {h.trvDevelopment, {kSp, "Functions", "Pro c"}, "Drop FUNCTION \"Pro c\"(integer) ?", procs,
         "SELECT count(*) FROM pg_proc WHERE proname = 'F'", {kSp, "Pro c"}},
        {h.trvDevelopment, {kSp, "Agregates", "Sum It(int4)"}, "Drop AGGREGATE  \"Sum It\"(integer) ?", procs,
         "SELECT count(*) FROM pg_proc WHERE proname = 'F'", {kSp, "Sum It"}},
        // the first "trg" of the schema is the one on "MixedCase" (by table name)
        {h.trvDevelopment, {kSp, "Triggers", "trg"}, "Drop TRIGGER \"trg\" ON  \"S p\".\"MixedCase\" ?",
         "SELECT count(*) FROM pg_trigger WHERE oid = $1::oid",
         "SELECT count(*) FROM pg_trigger WHERE tgname = 'trg' AND tgrelid <> '\"S p\".\"MixedCase\"'::regclass",
         {mixedOid}},
        // capitals: the exact-case table goes, its lower-case namesake stays
        {h.trvObjects, {kSp, "Tables", "MixedCase"}, "Drop TABLE MixedCase ?", rel,
         "SELECT count(*) FROM pg_class WHERE relname = 'mixedcase'", {kSp, "MixedCase"}},
        {h.trvDevelopment, {"Languages", "qvb Lang"}, "Drop LANGUAGE qvb Lang ?",
         "SELECT count(*) FROM pg_language WHERE lanname = $1", "SELECT count(*) FROM pg_language WHERE lanname = 'plpgsql'",
         {"qvb Lang"}},
        {h.trvSecurity, {"Users", kBrowserUser}, "Drop USER " + kBrowserUser + " ?",
         "SELECT count(*) FROM pg_roles WHERE rolname = $1", "SELECT count(*) FROM pg_roles WHERE rolname = 'qv_app'",
         {kBrowserUser}},
    };
    for (const Case &c : cases) {
        // Labels any failure inside the loop with the path of its case.
        SCOPED_TRACE(c.path.join(" / ").toStdString());
        QTreeWidgetItem *node = pick(c.tree, c.path);
        ASSERT_NE(node, nullptr);
        QTreeWidgetItem *folder = node->parent();
        const int siblings = folder->childCount();
        const int index = folder->indexOfChild(node);
        // The next sibling is noted before the drop, and the test expects it to become current
        // afterwards. When the dropped node was last, the current item is not checked.
        QTreeWidgetItem *expectedNext = index + 1 < siblings ? folder->child(index + 1) : nullptr;
        // An ASSERT here stops the test if a fixture object is missing, instead of passing on a
        // count that goes from 0 to 0.
        ASSERT_EQ(count(c.goneSql, c.params), 1);
        // Taken per case, since an earlier case may already have changed this count.
        const int kept = count(c.keptSql);

        // Answers are queued before the action runs, in the order its prompts come. Here that is
        // the single drop confirmation.
        prompter.answerMessage(QMessageBox::Yes);
        h.actDeleteObject.trigger();

        EXPECT_EQ(lastMessage(), c.confirmation);
        EXPECT_EQ(count(c.goneSql, c.params), 0);
        EXPECT_EQ(count(c.keptSql), kept);
        EXPECT_EQ(folder->childCount(), siblings - 1);
        if (expectedNext) {
            EXPECT_EQ(c.tree->currentItem(), expectedNext);
        }
    }
    // the other "trg" of the schema and the one of "Tables" stay; so does the lower-case table
    EXPECT_EQ(count("SELECT count(*) FROM pg_trigger WHERE tgname = 'trg'"), 2);
    EXPECT_EQ(relations(kSp, "mixedcase"), 1);
    // Every queued Yes was consumed, so each case asked its confirmation.
    EXPECT_TRUE(prompter.allAnswersUsed());
}

TEST_F(BrowserCommands, DropOfOneOverloadOrOperatorKeepsTheOther)
{
    for (const QString &folderName : {QStringLiteral("Functions"), QStringLiteral("Operators")}) {
        SCOPED_TRACE(folderName.toStdString());
        // "F" has two overloads and nodeAt returns the first. Its oid ties the expected signature
        // to exactly that overload, built from the argument types in pg_proc.
        const bool function = folderName == u"Functions";
        QTreeWidgetItem *node = pick(h.trvDevelopment, {kSp, folderName, function ? "F" : "===(int4,int4)"});
        ASSERT_NE(node, nullptr);
        const QString oid = NodeOidText(node);
        const QString signature =
            function ? queryValue(*connection, "SELECT '\"F\"(' || oidvectortypes(proargtypes) || ')' FROM pg_proc WHERE oid = $1::oid", {oid})
                     : QStringLiteral("\"S p\".===(integer,integer)");
        const QString table = function ? "pg_proc" : "pg_operator";
        const QString name = function ? "proname = 'F'" : "oprname = '==='";

        prompter.answerMessage(QMessageBox::Yes);
        h.browser->actDeleteObjectExecute();

        EXPECT_EQ(lastMessage(), "Drop " + QString(function ? "FUNCTION " : "OPERATOR ") + signature + " ?");
        EXPECT_EQ(count("SELECT count(*) FROM " + table + " WHERE oid = $1::oid", {oid}), 0);
        // The other overload or operator with the same name is still there.
        EXPECT_EQ(count("SELECT count(*) FROM " + table + " WHERE " + name), 1);
    }
}

TEST_F(BrowserCommands, DroppingATableCascadesToItsDependants)
{
    // The view "V iew" and the index "IdX" are expected to go with "plain"; the unrelated
    // "MixedCase" stays.
    pick(h.trvObjects, {kSp, "Tables", "plain"});
    prompter.answerMessage(QMessageBox::Yes);
    h.browser->actDeleteObjectExecute();
    EXPECT_EQ(relations(kSp, "plain"), 0);
    EXPECT_EQ(relations(kSp, "V iew"), 0);
    EXPECT_EQ(relations(kSp, "IdX"), 0);
    EXPECT_EQ(relations(kSp, "MixedCase"), 1);
}

TEST_F(BrowserCommands, DecliningAConfirmationRunsNothing)
{
    QTreeWidgetItem *node = pick(h.trvObjects, {kSp, "Tables", "MixedCase"});
    const QString before = treeText(h.trvObjects);
    // Made after pick, so the queries caused by the expansions are not what it checks.
    StatementRecorder recorder;
    prompter.answerMessage(QMessageBox::No);
    h.browser->actDeleteObjectExecute();
    prompter.answerMessage(QMessageBox::No);
    h.browser->actTruncateTableExecute();
    // Rename asks for the new name first and then for confirmation, so the input is queued before
    // the No.
    prompter.answerInput(QStringLiteral("other"));
    prompter.answerMessage(QMessageBox::No);
    h.browser->actRenameExecute();
    EXPECT_EQ(recorder.statements, QStringList());
    EXPECT_EQ(treeText(h.trvObjects), before);
    EXPECT_EQ(h.trvObjects->currentItem(), node);
    // The table still has its 2 fixture rows, so the truncate did not run.
    EXPECT_EQ(count("SELECT count(*) FROM \"S p\".\"MixedCase\""), 2);
}

TEST_F(BrowserCommands, ARefusedDropLeavesTheTreeAndShowsTheServerError)
{
    // the index backs the primary key
    QTreeWidgetItem *node = pick(h.trvObjects, {kSp, "Index", "We\"ird; --_pkey"});
    ASSERT_NE(node, nullptr);
    const QString before = treeText(h.trvObjects);
    QString title, message;
    prompter.answerMessage(QMessageBox::Yes);
    answerErrorDialog(title, message);
    // The Yes confirms the drop. The error dialog queued just before then records the server's
    // refusal.
    h.browser->actDeleteObjectExecute();
    EXPECT_EQ(title, "Error Manager");
    EXPECT_TRUE(message.contains("cannot drop index")) << message.toStdString();
    EXPECT_EQ(treeText(h.trvObjects), before);
    EXPECT_EQ(h.trvObjects->currentItem(), node);
    EXPECT_EQ(relations(kSp, "We\"ird; --_pkey"), 1);
    EXPECT_TRUE(prompter.allAnswersUsed());
}

TEST_F(BrowserCommands, RenameQuotesTheNewNameAndActsOnTheChosenRelation)
{
    struct Case {
        QStringList path;
        QString newName;
        QString confirmation;
    };
    // The new names hold quotes, semicolons and a whole DROP statement. Each must become exactly
    // one identifier, which the oid check below confirms. The confirmation shows the new name
    // unquoted.
    const std::vector<Case> cases = {
        {{kSp, "Tables", "We\"ird; --"}, "New \"name\"; x", "RENAME TABLE S p.\"We\"\"ird; --\" to New \"name\"; x ?"},
        {{kSp, "Views", "V iew"}, "View; DROP TABLE plain; --", "RENAME VIEW S p.\"V iew\" to View; DROP TABLE plain; -- ?"},
        {{kSp, "Index", "IdX"}, "idx:&new", "RENAME INDEX S p.\"IdX\" to idx:&new ?"},
        {{kSp, "Sequences", "Seq\"1"}, "SEQ 2", "RENAME SEQUENCE S p.\"Seq\"\"1\" to SEQ 2 ?"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.newName.toStdString());
        QTreeWidgetItem *node = pick(h.trvObjects, c.path);
        ASSERT_NE(node, nullptr);
        const QString oldName = c.path.last();
        // Taken before the rename, so the new name is checked on this same relation through its
        // oid.
        const QString oid = queryValue(*connection,
                                       "SELECT c.oid FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
                                       "WHERE n.nspname = $1 AND c.relname = $2",
                                       {kSp, oldName});
        prompter.answerInput(c.newName);
        prompter.answerMessage(QMessageBox::Yes);
        h.actRename.trigger();
        EXPECT_EQ(lastMessage(), c.confirmation);
        EXPECT_EQ(queryValue(*connection, "SELECT relname FROM pg_class WHERE oid = $1::oid", {oid}), c.newName);
        EXPECT_EQ(relations(kSp, oldName), 0);
        // The caption of the same tree node is expected to change in place.
        EXPECT_EQ(node->text(0), c.newName);
    }
    // The view case's new name contained "DROP TABLE plain", yet plain still exists.
    EXPECT_EQ(relations(kSp, "plain"), 1);
    // The first record is the first case's name prompt.
    EXPECT_EQ(prompter.records().front().title, "Rename object ");
    EXPECT_EQ(prompter.records().front().text, "New name : ");
}

TEST_F(BrowserCommands, RenameWithCancelEmptyOrUnchangedRunsNothing)
{
    QTreeWidgetItem *node = pick(h.trvObjects, {kSp, "Tables", "MixedCase"});
    StatementRecorder recorder;
    // The four answers are: cancelled (no value), empty, only blanks, and the unchanged name. None
    // may lead to a statement or a confirmation.
    for (const std::optional<QString> &answer : {std::optional<QString>(), std::optional<QString>(QString()),
                                                 std::optional<QString>(QStringLiteral("  ")),
                                                 std::optional<QString>(QStringLiteral("MixedCase"))}) {
        prompter.answerInput(answer);
        h.browser->actRenameExecute();
    }
    EXPECT_EQ(recorder.statements, QStringList());
    EXPECT_EQ(node->text(0), "MixedCase");
    for (const PromptRecord &r : prompter.records())
        EXPECT_EQ(r.kind, "input");   // no confirmation was asked
}

TEST_F(BrowserCommands, ARefusedRenameKeepsTheCaption)
{
    QTreeWidgetItem *node = pick(h.trvObjects, {kSp, "Tables", "MixedCase"});
    QString title, message;
    // "plain" already exists in the schema, so the server refuses the rename with "already
    // exists".
    prompter.answerInput(QStringLiteral("plain"));
    prompter.answerMessage(QMessageBox::Yes);
    answerErrorDialog(title, message);
    h.browser->actRenameExecute();
    EXPECT_TRUE(message.contains("already exists")) << message.toStdString();
    EXPECT_EQ(node->text(0), "MixedCase");
    EXPECT_EQ(relations(kSp, "MixedCase"), 1);
}

TEST_F(BrowserCommands, TruncateAndRecordCountActOnTheChosenTable)
{
    pick(h.trvObjects, {kSp, "Tables", "We\"ird; --"});
    // The record count shows its result in a box, answered Ok, as "name : count". The fixture
    // table has 3 rows.
    prompter.answerMessage(QMessageBox::Ok);
    h.actRecordCount.trigger();
    EXPECT_EQ(lastMessage(), "We\"ird; -- : 3");

    pick(h.trvObjects, {kSp, "Tables", "MixedCase"});
    const QString before = treeText(h.trvObjects);
    prompter.answerMessage(QMessageBox::Yes);
    h.actTruncateTable.trigger();
    EXPECT_EQ(lastMessage(), "TRUNCATE TABLE MixedCase ?");
    EXPECT_EQ(count("SELECT count(*) FROM \"S p\".\"MixedCase\""), 0);
    EXPECT_EQ(count("SELECT count(*) FROM \"S p\".\"We\"\"ird; --\""), 3);
    // Truncate changes rows only, so the tree text is unchanged.
    EXPECT_EQ(treeText(h.trvObjects), before);
    prompter.answerMessage(QMessageBox::Ok);
    h.actRecordCount.trigger();
    EXPECT_EQ(lastMessage(), "MixedCase : 0");

    // a refused truncate (the table is referenced by a foreign key) keeps the rows
    pick(h.trvObjects, {kSp, "Tables", "We\"ird; --"});
    QString title, message;
    prompter.answerMessage(QMessageBox::Yes);
    answerErrorDialog(title, message);
    h.browser->actTruncateTableExecute();
    EXPECT_TRUE(message.contains("foreign key")) << message.toStdString();
    EXPECT_EQ(count("SELECT count(*) FROM \"S p\".\"We\"\"ird; --\""), 3);
    EXPECT_TRUE(prompter.allAnswersUsed());
}

TEST_F(BrowserCommands, TableCommandsDoNothingForOtherKinds)
{
    pick(h.trvObjects, {kSp, "Views", "V iew"});
    StatementRecorder recorder;
    // On a view node none of these table or user commands may run a statement or prompt. The
    // schema node then checks delete and rename the same way.
    h.browser->actTruncateTableExecute();
    h.browser->actRecordCountExecute();
    h.browser->actExportToClipExecute();
    h.browser->actUserChangePasswordExecute();
    h.select(h.trvObjects, {kSp});
    h.browser->actDeleteObjectExecute();
    h.browser->actRenameExecute();
    EXPECT_EQ(recorder.statements, QStringList());
    EXPECT_TRUE(prompter.records().empty());
}

TEST_F(BrowserCommands, ExportDataToClipboardReloadsToTheSameRows)
{
    // Each row is rendered with quote_nullable and the rows are ordered by id, so NULLs, quotes
    // and order all take part in the comparison.
    const QString rows = QStringLiteral("SELECT string_agg(format('%s|%s|%s|%s|%s', id, quote_nullable(t), "
                                        "quote_nullable(b), quote_nullable(n), quote_nullable(at)), E'\\n' ORDER BY id) "
                                        "FROM \"S p\".\"Data \"\"x\"\"\"");
    const QString before = queryValue(*connection, rows);
    // Guards against the table being empty, where empty would equal empty.
    ASSERT_FALSE(before.isEmpty());
    pick(h.trvObjects, {kSp, "Tables", "Data \"x\""});
    h.actExportToClip.trigger();
    const QString script = QGuiApplication::clipboard()->text();
    ASSERT_TRUE(script.contains("INSERT")) << script.toStdString();

    // The table is emptied behind the browser's back. Only the copied script then refills it.
    connection->executeCommand(QStringLiteral("TRUNCATE \"S p\".\"Data \"\"x\"\"\""));
    runScript(*connection, script);
    EXPECT_EQ(queryValue(*connection, rows), before);
}

TEST_F(BrowserCommands, CopyTreeValuePutsTheCaptionOnTheClipboard)
{
    pick(h.trvObjects, {kSp, "Tables", "We\"ird; --"});
    h.actCopyTreeValue.trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "We\"ird; --");
}

TEST_F(BrowserCommands, RefreshRefillsTheFolder)
{
    QTreeWidgetItem *tables = expandAt(h.trvObjects, {kSp, "Tables"});
    const int before = tables->childCount();
    // 1. the folder itself
    connection->executeCommand(QStringLiteral("CREATE TABLE \"S p\".zz1 (x int)"));
    // With the folder selected, refresh is expected to append the new table as its last child.
    h.select(h.trvObjects, {kSp, "Tables"});
    h.actRefresh.trigger();
    EXPECT_EQ(tables->childCount(), before + 1);
    EXPECT_EQ(tables->child(before)->text(0), "zz1");
    // 2. an object in it
    connection->executeCommand(QStringLiteral("CREATE TABLE \"S p\".zz2 (x int)"));
    h.select(h.trvObjects, {kSp, "Tables", "plain"});
    // With an object selected, refresh refills the folder that holds it.
    h.browser->actRefreshExecute();
    EXPECT_EQ(childCaptions(tables).mid(before), (QStringList{"zz1", "zz2"}));
    // 3. a folder left empty by its last fill
    QTreeWidgetItem *empty = expandAt(h.trvObjects, {"empty_one", "Tables"});
    ASSERT_EQ(empty->childCount(), 0);
    connection->executeCommand(QStringLiteral("CREATE TABLE empty_one.\"New\" (x int)"));
    h.select(h.trvObjects, {"empty_one", "Tables"});
    h.browser->actRefreshExecute();
    EXPECT_EQ(childCaptions(empty), QStringList{"New"});
    EXPECT_TRUE(empty->isExpanded());
    // anything else: nothing
    StatementRecorder recorder;
    // A schema node is not refreshed: no statements may run.
    h.select(h.trvObjects, {"empty_one"});
    h.browser->actRefreshExecute();
    EXPECT_EQ(recorder.statements, QStringList());
}

TEST_F(BrowserCommands, EditOpensTheDdlInAPlpgsqlEditor)
{
    struct Opened {
        QString text, status, caption;
    };
    std::vector<Opened> opened;
    // The opener records each call instead of opening an editor. It captures the local vector, so
    // it is reset at the end of the test.
    SetPgSQLEditorOpener([&](QWidget *, const QString &text, const QString &status, const QString &caption) {
        opened.push_back({text, status, caption});
    });
    struct Case {
        QStringList path;
        QString expectedText;
    };
    const std::vector<Case> cases = {
        {{kSp, "Functions", "trgfn"}, "FUNCTION"},
        {{kSp, "Triggers", "trg"}, "CREATE TRIGGER trg"},
        {{kSp, "Domains", "Dom Ain"}, "CREATE DOMAIN \"S p\".\"Dom Ain\""},
        {{kSp, "Agregates", "Sum It(int4)"}, "CREATE AGGREGATE \"S p\".\"Sum It\""},
        {{kSp, "Operators", "===(int4,int4)"}, "CREATE OPERATOR \"S p\".==="},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path.join(" / ").toStdString());
        opened.clear();
        ASSERT_NE(pick(h.trvDevelopment, c.path), nullptr);
        h.actEditObjet.trigger();
        ASSERT_EQ(opened.size(), 1u);
        EXPECT_TRUE(opened[0].text.contains(c.expectedText)) << opened[0].text.toStdString();
        // The status is expected to be "schema.caption" and the caption the node's text.
        EXPECT_EQ(opened[0].status, kSp + "." + c.path.last());
        EXPECT_EQ(opened[0].caption, c.path.last());
    }
    opened.clear();
    // A table in the Schema tree opens no editor.
    pick(h.trvObjects, {kSp, "Tables", "plain"});
    h.browser->actEditObjetExecute();
    EXPECT_TRUE(opened.empty());
    SetPgSQLEditorOpener(nullptr);
}

TEST_F(BrowserCommands, LoadObjectNamesFillsTheCompletionCacheForTheCurrentSchema)
{
    // The stale entries show that the lists are replaced rather than appended to.
    main.ObjectNames = QStringList{"stale"};
    main.ObjectKinds = QStringList{"Table"};
    // The cache is built for the connection's current schema, here "S p".
    connection->setSchema(kSp);
    h.browser->LoadObjectNames();
    // Tables come first, in this order with capital-initial names before lower-case ones, then the
    // one view.
    QStringList expectedNames{"Data \"x\"", "MixedCase", "We\"ird; --", "a:b&c", "child", "mixedcase", "plain",
                              "V iew"};
    QStringList expectedKinds;
    for (int i = 0; i < 7; ++i)
        expectedKinds << "Table";
    expectedKinds << "View";
    // At least 15 entries guards the at(12) and mid calls. Matching mid(13) to four schemas then
    // fixes the total at 17.
    ASSERT_GE(main.ObjectNames.size(), 15);
    EXPECT_EQ(main.ObjectNames.mid(0, 8), expectedNames);
    EXPECT_EQ(main.ObjectKinds.mid(0, 8), expectedKinds);
    // The order of the functions is not fixed, so they are sorted before comparing. "F" appears
    // twice, once per overload.
    QStringList functions = main.ObjectNames.mid(8, 4);
    functions.sort();
    EXPECT_EQ(functions, (QStringList{"F", "F", "Pro c", "trgfn"}));
    EXPECT_EQ(main.ObjectKinds.mid(8, 4), (QStringList{"Function", "Function", "Function", "Function"}));
    EXPECT_EQ(main.ObjectNames.at(12), "Seq\"1");
    EXPECT_EQ(main.ObjectKinds.at(12), "Sequence");
    EXPECT_EQ(main.ObjectNames.mid(13), (QStringList{"S p", "Tables", "empty_one", "public"}));
    EXPECT_EQ(main.ObjectKinds.mid(13), (QStringList{"Schema", "Schema", "Schema", "Schema"}));
}

TEST_F(BrowserCommands, ObjectsDroppedBehindTheTreesBackGiveAClearMessage)
{
    // All three nodes are picked first, so their folders are filled before the objects are
    // dropped.
    QTreeWidgetItem *function = pick(h.trvDevelopment, {kSp, "Functions", "trgfn"});
    QTreeWidgetItem *trigger = pick(h.trvDevelopment, {kSp, "Triggers", "trg"});
    QTreeWidgetItem *table = pick(h.trvObjects, {kSp, "Tables", "a:b&c"});
    ASSERT_TRUE(function && trigger && table);
    connection->executeCommand(QStringLiteral("DROP FUNCTION \"S p\".trgfn() CASCADE"));   // the triggers go too
    connection->executeCommand(QStringLiteral("DROP TABLE \"S p\".\"a:b&c\""));

    StatementRecorder recorder;
    QString title, message;
    answerErrorDialog(title, message);
    h.select(h.trvDevelopment, {kSp, "Functions", "trgfn"});
    h.browser->actDeleteObjectExecute();
    // The function is already gone, so a clear message is expected instead of a confirmation.
    EXPECT_EQ(message, "The function trgfn no longer exists. Refresh the folder.");
    answerErrorDialog(title, message);
    h.select(h.trvDevelopment, {kSp, "Triggers", "trg"});
    h.browser->actDeleteObjectExecute();
    EXPECT_EQ(message, "The trigger trg no longer exists. Refresh the folder.");
    // No DROP statement may reach the server for the vanished objects.
    for (const QString &statement : recorder.statements)
        EXPECT_FALSE(statement.startsWith("DROP")) << statement.toStdString();
    // The stale node stays in the tree until its folder is refreshed.
    EXPECT_EQ(childCaptions(nodeAt(h.trvDevelopment, {kSp, "Functions"})).count("trgfn"), 1);

    // a count of a vanished table shows the server's error, not a count
    answerErrorDialog(title, message);
    h.select(h.trvObjects, {kSp, "Tables", "a:b&c"});
    h.browser->actRecordCountExecute();
    EXPECT_EQ(title, "Error Manager");
    EXPECT_TRUE(message.contains("does not exist")) << message.toStdString();
    EXPECT_TRUE(prompter.allAnswersUsed());
    // No message box of any kind: neither a confirmation nor a count.
    for (const PromptRecord &r : prompter.records())
        EXPECT_NE(r.kind, "message");   // no confirmation, no count box
}

TEST_F(BrowserCommands, AConnectionLostWhileAFolderFillsLeavesTheEmptiedTreesAlone)
{
    // what the main window does when the connection goes away
    QObject::connect(connection.get(), &PgConnection::disconnected, [this] { h.browser->ClearSchemaBrowser(); });
    // A second superuser session is used to end the first one's backend from outside.
    auto admin = connectTo(kBrowserDb, true);
    expandAt(h.trvObjects, {kSp, "Tables"});
    QTreeWidgetItem *rules = nodeAt(h.trvObjects, {kSp, "Tables", "plain", "Rules"});
    ASSERT_NE(rules, nullptr);
    admin->executeCommand(QStringLiteral("SELECT pg_terminate_backend($1::int)"),
                          {QString::number(connection->backendPid())});
    // A default answer covers however many failure boxes the fill shows.
    prompter.setDefaultMessageAnswer(QMessageBox::Ok);   // the catalog routine's failure box
    // Expanding Rules fills it over the dead connection. The disconnect clears the trees, and the
    // failed fill must leave them empty.
    rules->setExpanded(true);
    EXPECT_FALSE(connection->isConnected());
    EXPECT_EQ(h.trvObjects->topLevelItem(0)->childCount(), 0);
}

// Names and values holding %1..%3, a quote, a double quote, a blank, a capital, a semicolon and a
// backslash: each command changes exactly the chosen table (the relations of every schema and
// the rows of every table compared before and after).
TEST_F(BrowserCommands, CommandsOnPercentAndBackslashNamesChangeExactlyTheChosenTable)
{
    const QString schema = QStringLiteral("%2 S\\;x");
    const QString target = QStringLiteral("%1 T'b \"%3\"");
    // "other" is exactly the first part of the target's name. If a command misread the target's
    // name, it would land on this table and the snapshot would show that.
    const QString other = QStringLiteral("%1");   // what the target's name would become if re-read
    for (const QString &sql : {
             QStringLiteral("CREATE SCHEMA \"%2 S\\;x\""),
             QStringLiteral("CREATE TABLE \"%2 S\\;x\".\"%1 T'b \"\"%3\"\"\" (v text)"),
             QStringLiteral("CREATE TABLE \"%2 S\\;x\".\"%1\" (v text)"),
             QStringLiteral("CREATE TABLE \"%2 S\\;x\".\"%2 S\\;x\" (v text)"),
             QStringLiteral("INSERT INTO \"%2 S\\;x\".\"%1 T'b \"\"%3\"\"\" VALUES ('%1'), ('a\\b'), (NULL), "
                            "(E'it''s \"%2\";')"),
             QStringLiteral("INSERT INTO \"%2 S\\;x\".\"%1\" VALUES ('keep %3')"),
             QStringLiteral("INSERT INTO \"%2 S\\;x\".\"%2 S\\;x\" VALUES ('keep too')"),
         })
        connection->executeCommand(sql);
    h.browser->BuildSchemaBrowser();
    // Comparing UTF-8 bytes keeps the order of the snapshot lines free of locale collation.
    const auto byBytes = [](const QString &a, const QString &b) { return a.toUtf8() < b.toUtf8(); };
    // every table of the user's schemas with its rows, as text
    auto snapshot = [this, byBytes] {
        QStringList lines;
        const QStringList tables = queryColumn(
            *connection, "SELECT format('%I.%I', n.nspname, c.relname) FROM pg_class c JOIN pg_namespace n "
                         "ON n.oid = c.relnamespace WHERE c.relkind = 'r' AND n.nspname NOT LIKE 'pg\\_%' "
                         "AND n.nspname <> 'information_schema'");
        for (const QString &t : tables)
            lines << t + QStringLiteral(": ") +
                         queryValue(*connection, QStringLiteral("SELECT string_agg(quote_nullable(x::text), ',' ORDER BY "
                                                                "x::text COLLATE \"C\") FROM ") + t + QStringLiteral(" x"));
        std::sort(lines.begin(), lines.end(), byBytes);
        return lines;
    };
    const QString quotedTarget = qualified(schema, target), quotedOther = qualified(schema, other);

    pick(h.trvObjects, {schema, "Tables", target});
    prompter.answerMessage(QMessageBox::Ok);
    h.actRecordCount.trigger();
    // 4 rows were inserted into the target above.
    EXPECT_EQ(lastMessage(), target + QStringLiteral(" : 4"));

    // export to the clipboard, empty the table behind the tree's back, reload: the same rows
    QStringList before = snapshot();
    h.actExportToClip.trigger();
    connection->executeCommand(QStringLiteral("TRUNCATE ") + quotedTarget);
    runScript(*connection, QGuiApplication::clipboard()->text());
    EXPECT_EQ(snapshot(), before);

    // truncate: only the target's rows go
    QStringList expected = before;
    // An emptied table aggregates to nothing, so its line becomes just the quoted name, a colon
    // and a blank.
    for (QString &line : expected)
        if (line.startsWith(quotedTarget + QLatin1Char(':')))
            line = quotedTarget + QStringLiteral(": ");
    prompter.answerMessage(QMessageBox::Yes);
    h.actTruncateTable.trigger();
    EXPECT_EQ(snapshot(), expected);

    // rename to a name that holds %2 and a backslash
    const QString newName = QStringLiteral("N%2 \"x\"\\");
    before = snapshot();
    prompter.answerInput(newName);
    prompter.answerMessage(QMessageBox::Yes);
    h.actRename.trigger();
    expected = before;
    for (QString &line : expected)
        if (line.startsWith(quotedTarget + QLatin1Char(':')))
            line.replace(0, quotedTarget.size(), qualified(schema, newName));
    std::sort(expected.begin(), expected.end(), byBytes);
    EXPECT_EQ(snapshot(), expected);

    // drop the table named "%1": the others stay
    pick(h.trvObjects, {schema, "Tables", other});
    before = snapshot();
    prompter.answerMessage(QMessageBox::Yes);
    h.actDeleteObject.trigger();
    expected = before;
    // Removing the line of "%1" is the only expected change. The size check confirms that exactly
    // one table went.
    expected.removeIf([&](const QString &line) { return line.startsWith(quotedOther + QLatin1Char(':')); });
    EXPECT_EQ(snapshot(), expected);
    EXPECT_EQ(before.size(), expected.size() + 1);
    EXPECT_TRUE(prompter.allAnswersUsed());
}
