// Each schema-browser node opens the object it lists: two triggers of one name on two tables,
// and tables, indexes, sequences and domains whose names differ only in case.
#include "objectstestenv.h"

#include "browser/postgresqltree.h"
#include "browser/treeutils.h"
#include "editor/fraecsql.h"
#include "objects/frmdomain.h"
#include "objects/frmindex.h"
#include "objects/frmsequences.h"
#include "objects/frmtable.h"
#include "objects/frmtrigger.h"
#include "objects/objectwindowfactory.h"

#include <QApplication>
#include <QCoreApplication>
#include <QPointer>
#include <QSet>
#include <QTreeWidget>
#include <gtest/gtest.h>
#include <type_traits>

namespace qv::test {
namespace {

// The database is built once per run from objects_twins.sql; kTwins names the schema under which
// every node of both trees is looked up.
const QString kTwinsDb = qv::test::runDatabaseName(QStringLiteral("qvt_objects_twins"));
const QString kTwins = QStringLiteral("twins");

struct TwinsMain : ObjectsFixtureMain {
    TwinsMain() : ObjectsFixtureMain(kTwinsDb, QStringLiteral("objects_twins.sql")) {}
};

// Scans only the direct children and compares column 0 exactly, so case matters: "MiXed" and
// "mixed" are two different hits. The first match wins, and no match gives nullptr.
QTreeWidgetItem *childNamed(QTreeWidgetItem *parent, const QString &caption)
{
    for (int i = 0; i < parent->childCount(); ++i)
        if (parent->child(i)->text(0) == caption)
            return parent->child(i);
    return nullptr;
}

// The folder of the schema, filled from the catalog as an expanding node is.
QTreeWidgetItem *filledFolder(QTreeWidget &tree, const QString &folderCaption)
{
    // The path runs root, then the twins schema, then the folder. Each step can miss, and the
    // ternary keeps a missing schema from being dereferenced.
    QTreeWidgetItem *schema = childNamed(EnsureRootNode(&tree), kTwins);
    QTreeWidgetItem *folder = schema ? childNamed(schema, folderCaption) : nullptr;
    // A missing folder and a failed catalog fill both give nullptr, so callers need only one
    // assertion.
    if (!folder || !FillFolderFromCatalog(&tree, folder))
        return nullptr;
    return folder;
}

// What the window a node opens shows: its oid and its DDL.
struct Shown {
    QString oid, source;
};

// Reads the non-modal window of type W that opening a node left as a top-level widget, then
// deletes it so a later case cannot pick it up. With several open, the last one's values remain;
// with none, both strings stay empty.
template <class W> Shown takeDocument()
{
    Shown shown;
    QList<QPointer<W>> opened;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *window = qobject_cast<W *>(w))
            opened << window;
    for (const QPointer<W> &window : opened) {
        shown = {window->Doid(), QString()};
        // A table window's source is not read here, so the table cases use an empty sourceMark,
        // which every string contains.
        if constexpr (!std::is_same_v<W, TformTable>)
            shown.source = window->sourceText();
        delete window.data();
    }
    return shown;
}

// Index and sequence windows run modally inside openObjectWindow, so their oid and DDL must be
// read in the scripted answer. FormShow loads the object, and Rejected closes the dialog. The
// answer has to be registered before the window opens.
template <class D> void answerWithOid(ScriptedPrompter &prompter, Shown &shown)
{
    prompter.answerDialog([&shown](QDialog &dialog) {
        auto &window = static_cast<D &>(dialog);
        window.FormShow();
        shown = {window.Doid(), window.sourceText()};
        return int(QDialog::Rejected);
    });
}

Shown openNode(QTreeWidgetItem *node, ScriptedPrompter &prompter)
{
    // The second ancestor is the schema node, since the tree runs schema, folder, object. The
    // node's own oid text goes along so that two objects of one name stay apart.
    const auto request = ObjectWindowFor(NodeKind(node), AncestorCaption(node, 2), node->text(0), NodeOidText(node),
                                         formppal->PgConn);
    Shown shown;
    if (!request)
        return shown;
    if (request->window == ObjectWindow::TformIndex)
        answerWithOid<TformIndex>(prompter, shown);
    if (request->window == ObjectWindow::TformSequences)
        answerWithOid<TformSequences>(prompter, shown);
    objectWindows().openObjectWindow(nullptr, *request);
    // Modal windows were already read by their answer, so only the non-modal kinds are collected
    // here; other kinds return what the answer filled in, or empty strings if none was.
    switch (request->window) {
    case ObjectWindow::TformTable: return takeDocument<TformTable>();
    case ObjectWindow::TformTrigger: return takeDocument<TformTrigger>();
    case ObjectWindow::TformDomain: return takeDocument<TformDomain>();
    default: return shown;
    }
}

TEST(NodeWindows, EachNodeOpensTheObjectItLists)
{
    TwinsMain main;
    ScriptedPrompter prompter;
    QTreeWidget objects, development;
    BuildObjectsTree(QString(), {kTwins}, &objects);
    BuildDevelopmentTree(QString(), {kTwins}, &development);
    struct Case {
        QTreeWidget *tree;
        QString folder, caption, oidSql, sourceMark;
    };
    // %1 takes a quoted literal: relation.arg("'twins.ix'") gives SELECT
    // 'twins.ix'::regclass::oid. Unquoted names fold to lowercase and quoted ones keep their case,
    // so each pair resolves to two oids.
    const QString relation = QStringLiteral("SELECT %1::regclass::oid");
    // Index and domain twins are also told apart by content, a different column or check. Domains
    // are types, not relations, so their oids come from regtype.
    const Case cases[] = {
        {&objects, "Tables", "MiXed", relation.arg("'twins.\"MiXed\"'"), ""},
        {&objects, "Tables", "mixed", relation.arg("'twins.mixed'"), ""},
        {&objects, "Index", "IX", relation.arg("'twins.\"IX\"'"), "(label)"},
        {&objects, "Index", "ix", relation.arg("'twins.ix'"), "(note)"},
        {&objects, "Sequences", "SQ", relation.arg("'twins.\"SQ\"'"), ""},
        {&objects, "Sequences", "sq", relation.arg("'twins.sq'"), ""},
        {&development, "Domains", "DM", "SELECT 'twins.\"DM\"'::regtype::oid", "VALUE <> ''::text"},
        {&development, "Domains", "dm", "SELECT 'twins.dm'::regtype::oid", "VALUE > 0"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE((c.folder + ' ' + c.caption).toStdString());
        QTreeWidgetItem *folder = filledFolder(*c.tree, c.folder);
        ASSERT_NE(folder, nullptr);
        QTreeWidgetItem *node = childNamed(folder, c.caption);
        ASSERT_NE(node, nullptr);
        const Shown shown = openNode(node, prompter);
        EXPECT_EQ(shown.oid, queryValue(*main.connection, c.oidSql, {}));
        EXPECT_TRUE(shown.source.contains(c.sourceMark)) << shown.source.toStdString();
    }
}

TEST(NodeWindows, TwoTriggersOfOneNameOpenEachItsOwn)
{
    TwinsMain main;
    ScriptedPrompter prompter;
    QTreeWidget development;
    BuildDevelopmentTree(QString(), {kTwins}, &development);
    QTreeWidgetItem *folder = filledFolder(development, "Triggers");
    ASSERT_NE(folder, nullptr);
    // Both triggers share a name, so they cannot be found by caption; exactly two children lets
    // the loop take each by position.
    ASSERT_EQ(folder->childCount(), 2);
    // A set makes the node order irrelevant. If both nodes opened the same trigger, the two oids
    // would collapse into one and fail the comparison.
    QSet<QString> opened;
    QStringList sources;
    for (int i = 0; i < 2; ++i) {
        const Shown shown = openNode(folder->child(i), prompter);
        opened << shown.oid;
        sources << shown.source;
    }
    const QSet<QString> expected{
        queryValue(*main.connection, "SELECT oid FROM pg_trigger WHERE tgrelid = 'twins.mixed'::regclass", {}),
        queryValue(*main.connection, "SELECT oid FROM pg_trigger WHERE tgrelid = 'twins.\"MiXed\"'::regclass", {})};
    EXPECT_EQ(opened, expected);
    const QString both = sources.join('\n');
    EXPECT_TRUE(both.contains("BEFORE INSERT ON twins.mixed")) << both.toStdString();
    EXPECT_TRUE(both.contains("BEFORE UPDATE ON twins.\"MiXed\"")) << both.toStdString();
}

// The Default cell of a generated column shows its generation, of an identity column its
// identity: never the expression as a default.
TEST(NodeWindows, TheColumnsPageSaysWhatAColumnIs)
{
    TwinsMain main;
    ScriptedPrompter prompter;
    const QString oid = queryValue(*main.connection, "SELECT 'twins.\"MiXed\"'::regclass::oid");
    auto window = std::make_unique<TformTable>(nullptr, "SELECT * FROM twins.\"MiXed\"", kTwins, "TABLE", "MiXed",
                                               main.PgConn, oid);
    // Making the columns page current is what fills fraColumns. The fifth cell is the Default, so
    // generation and identity text appear there, and only plain_default shows a real default.
    window->cxpacoTable->setCurrentIndex(TformTable::pgColumns);
    EXPECT_EQ(gridRows(*window->fraColumns),
              QStringList({"id|int4||Yes||", "label|text||No||", "doubled|int4||No|GENERATED ALWAYS AS ((id * 2)) STORED|",
                           "ticket|int4||Yes|GENERATED BY DEFAULT AS IDENTITY|",
                           "serial_no|int8||Yes|GENERATED ALWAYS AS IDENTITY|", "plain_default|text||No|'x'::text|"}));
}

} // namespace
} // namespace qv::test
