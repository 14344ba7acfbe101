/*
 * Tests the view window against the test database, using a schema and view whose names are hostile
 * to quoting. The first test opens the view and steps through each page in turn by setting the
 * page control's index: data, columns, source, dependencies and rules. It checks every page's
 * content and that no prompt was shown. The second test checks that a view that cannot be read is
 * refused with an error.
 */
#include "objectstestenv.h"

#include "browser/objectwindows.h"
#include "browser/treeutils.h"
#include "editor/fraecsql.h"
#include "grid/fracxdbgrid.h"
#include "objects/fracxgrid.h"
#include "objects/fradependencies.h"
#include "objects/frmview.h"

#include <QTabWidget>
#include <Qsci/qsciscintilla.h>
#include <gtest/gtest.h>

namespace qv::test {
namespace {

// Opens a view window through the shared relation-window helper, with the kind fixed to views.
std::unique_ptr<TformView> openView(const QString &schema, const QString &name)
{
    return openRelationWindow<TformView>(nkView, schema, name);
}

TEST(TformView, ShowsEveryPageOfAViewWithAHostileName)
{
    ObjectsMainWindow main;
    ScriptedPrompter prompter;
    auto window = openView(kHostileSchema, kHostileView);
    EXPECT_EQ(window->windowTitle(), kHostileSchema + "." + kHostileView);
    // A freshly opened view window starts on its data page.
    EXPECT_EQ(window->cxpacoView->currentIndex(), TformView::pgData);
    EXPECT_FALSE(window->Doid().isEmpty());
    ASSERT_EQ(window->fradata->model()->rowCount(), 1);   // the rows with n > 1
    EXPECT_EQ(window->fradata->model()->index(0, 1).data().toString(), "se'cond");
    EXPECT_EQ(window->fraRules->DCharset(), 186);

    window->cxpacoView->setCurrentIndex(TformView::pgColumns);
    // gridRows joins each row's cells with '|', so the empty fields stand for empty cells, such as
    // the second column's missing comment.
    EXPECT_EQ(gridRows(*window->fraColumns), QStringList({"id|int4||No||view id", "Na me|varchar|20|No||"}));

    window->cxpacoView->setCurrentIndex(TformView::pgSource);
    const QString ddl = window->fraSQL->SynecSQL->text();
    // The identifiers must come out double-quoted, with embedded quotes doubled, or the generated
    // DDL would not parse.
    EXPECT_TRUE(ddl.contains("CREATE VIEW \"S \"\"p\".\"V \"\"w\"")) << ddl.toStdString();
    EXPECT_TRUE(ddl.contains("WHERE")) << ddl.toStdString();
    EXPECT_TRUE(window->fraSQL->SynecSQL->isReadOnly());

    window->cxpacoView->setCurrentIndex(TformView::pgDependencies);
    // The view's select rule makes the view depend on itself through _RETURN.
    EXPECT_TRUE(gridRows(*window->fraRef->fraRefUp).contains(kHostileSchema + "|Unknown|" + kHostileView + "|_RETURN"))
        << gridRows(*window->fraRef->fraRefUp).join('\n').toStdString();

    window->cxpacoView->setCurrentIndex(TformView::pgRules);   // the view's own select rule
    const QStringList rules = gridRows(*window->fraRules);
    ASSERT_EQ(rules.size(), 1);
    EXPECT_TRUE(rules[0].startsWith("_RETURN|1|t|CREATE RULE \"_RETURN\" AS")) << rules[0].toStdString();
    // Any dialog raised while opening or switching pages would be recorded by the prompter.
    EXPECT_TRUE(prompter.records().empty());
}

TEST(TformView, AViewThatCannotBeReadIsNotOpened)
{
    ObjectsMainWindow main;
    ScriptedPrompter prompter;
    // The failed read propagates as PgError out of construction, so no window is returned.
    EXPECT_THROW(openView(kHostileSchema, "no such view"), PgError);
}

} // namespace
} // namespace qv::test
