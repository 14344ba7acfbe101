// The trigger, domain, aggregate, operator and language windows against the test server:
// the DDL each shows, the dependencies by the object's oid, overloaded aggregates and
// operators told apart by the oid their opener gives.
#include "objwin2testenv.h"

#include "objects/fracxgrid.h"
#include "objects/fradependencies.h"
#include "objects/frmagregates.h"
#include "objects/frmdomain.h"
#include "objects/frmlanguages.h"
#include "objects/frmoperators.h"
#include "objects/frmtrigger.h"

#include "browser/objectwindows.h"
#include "browser/treeutils.h"
#include "editor/fraecsql.h"
#include "objects/frmfunction.h"
#include "objects/objectwindowfactory.h"

#include <QCoreApplication>
#include <QEvent>
#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QTabWidget>
#include <Qsci/qsciscintilla.h>
#include <gtest/gtest.h>

namespace qv::test {
namespace {

// Shows the window (freed at the end of the test) and checks the shape every member shares.
template <class W> std::unique_ptr<W> shown(W *window, int pages)
{
    // Takes ownership of a raw new window. Delete-on-close is turned off so closing cannot free it
    // under the unique_ptr.
    std::unique_ptr<W> owned(window);
    owned->setAttribute(Qt::WA_DeleteOnClose, false);
    owned->show();
    QTabWidget *pc = owned->pageControl();
    EXPECT_EQ(pc->count(), pages);
    EXPECT_EQ(pc->tabText(0), "&Source");
    // Only windows with more than one page have a Dependencies tab second; the language window has
    // a single page.
    if (pages > 1) {
        EXPECT_EQ(pc->tabText(1), "&Dependencies");
    }
    EXPECT_EQ(pc->tabPosition(), QTabWidget::South);
    EXPECT_EQ(pc->currentIndex(), 0);
    // The source page only shows DDL and cannot be edited.
    EXPECT_TRUE(owned->fraSQL->SynecSQL->isReadOnly());
    return owned;
}

class SourceWindows : public ::testing::Test {
protected:
    ObjWin2Main main;
    ScriptedPrompter prompter;
};

TEST_F(SourceWindows, TheDomainWindowShowsItsDDLAndTheTableThatUsesIt)
{
    // The constructor resolves the oid by schema and name, since the oid argument is empty.
    auto w = shown(new TformDomain(nullptr, QString(), kOddSchema, "Do\"m", main.PgConn), 2);
    EXPECT_EQ(w->objectName(), "formDomain");
    EXPECT_EQ(w->pageControl()->objectName(), "cxpacoDomain");
    EXPECT_EQ(w->windowTitle(), kOddSchema + ".Do\"m");
    EXPECT_EQ(w->Doid(), regOid(*main.connection, "regtype", "\"Odd \"\"Schema\".\"Do\"\"m\""));
    EXPECT_TRUE(w->sourceText().contains("CREATE DOMAIN \"Odd \"\"Schema\".\"Do\"\"m\"")) << w->sourceText().toStdString();
    EXPECT_TRUE(w->sourceText().contains("VALUE > 0")) << w->sourceText().toStdString();
    // Domain windows set charset 186 on both dependency grids.
    EXPECT_EQ(w->fraRef->fraRefUp->DCharset(), 186);
    EXPECT_EQ(w->fraRef->fraRefDown->DCharset(), 186);

    // Dependencies load when page 1 is shown; the Up grid lists the table that uses the domain.
    w->pageControl()->setCurrentIndex(1);
    const QStringList up = gridRows(*w->fraRef->fraRefUp);
    EXPECT_TRUE(up.contains(kOddSchema + "|Table||Ta\"ble")) << up.join('\n').toStdString();
    EXPECT_TRUE(w->fraRef->cxlaNameTop->text().endsWith(" " + kOddSchema + ".Do\"m"));
}

TEST_F(SourceWindows, TheTriggerWindowDumpsAUserTriggerAndKeepsTheDefaultGridCharset)
{
    auto w = shown(new TformTrigger(nullptr, QString(), kOddSchema, "Tr \"g", main.PgConn), 2);
    EXPECT_EQ(w->pageControl()->objectName(), "cxpacoTrigger");
    // The trigger's oid is taken from pg_trigger by trigger name alone.
    EXPECT_EQ(w->Doid(), queryValue(*main.connection, "SELECT oid FROM pg_trigger WHERE tgname = $1", {"Tr \"g"}));
    const QString source = w->sourceText();
    EXPECT_TRUE(source.contains("CREATE TRIGGER \"Tr \"\"g\"")) << source.toStdString();
    EXPECT_TRUE(source.contains("\"Odd \"\"Schema\".\"Ta\"\"ble\"")) << source.toStdString();
    // Trigger windows leave both grids at charset 1.
    EXPECT_EQ(w->fraRef->fraRefUp->DCharset(), 1);
    EXPECT_EQ(w->fraRef->fraRefDown->DCharset(), 1);

    w->pageControl()->setCurrentIndex(1);
    // A trigger depends on both its table and its trigger function.
    const QStringList down = gridRows(*w->fraRef->fraRefDown);
    EXPECT_TRUE(down.contains(kOddSchema + "|Table||Ta\"ble")) << down.join('\n').toStdString();
    EXPECT_TRUE(down.contains(kOddSchema + "|Function||Stamp \"It")) << down.join('\n').toStdString();
}

TEST_F(SourceWindows, ATriggerInASystemSchemaShowsTheServersDefinition)
{
    // Listing the schema as a system schema makes the window show the server's pg_get_triggerdef
    // text; only containment is checked.
    main.systemSchemas << kOddSchema;
    auto w = shown(new TformTrigger(nullptr, QString(), kOddSchema, "Tr \"g", main.PgConn), 2);
    const QString definition =
        queryValue(*main.connection, "SELECT pg_get_triggerdef(oid) FROM pg_trigger WHERE tgname = $1", {"Tr \"g"});
    ASSERT_FALSE(definition.isEmpty());
    EXPECT_TRUE(w->sourceText().contains(definition)) << w->sourceText().toStdString();
}

TEST_F(SourceWindows, AggregatesAndOperatorsAreTheOnesTheirOidNames)
{
    // The two aggregates share a name and differ only by argument type, so the oid alone chooses
    // which one a window shows. int4pl and textcat in the source tell them apart.
    const QString intAgg = regOid(*main.connection, "regprocedure", "\"Odd \"\"Schema\".\"Tot \"\"al\"(integer)");
    const QString textAgg = regOid(*main.connection, "regprocedure", "\"Odd \"\"Schema\".\"Tot \"\"al\"(text)");
    auto a1 = shown(new TformAgregates(nullptr, intAgg, kOddSchema, "Tot \"al(int4)", main.PgConn), 2);
    auto a2 = shown(new TformAgregates(nullptr, textAgg, kOddSchema, "Tot \"al(text)", main.PgConn), 2);
    EXPECT_EQ(a1->pageControl()->objectName(), "cxpacoAgregates");
    EXPECT_EQ(a1->windowTitle(), kOddSchema + ".Tot \"al(int4)");
    EXPECT_EQ(a1->Doid(), intAgg);
    EXPECT_TRUE(a1->sourceText().contains("int4pl")) << a1->sourceText().toStdString();
    EXPECT_FALSE(a1->sourceText().contains("textcat"));
    EXPECT_TRUE(a2->sourceText().contains("textcat")) << a2->sourceText().toStdString();
    EXPECT_EQ(a2->fraRef->fraRefUp->DCharset(), 186);
    a2->pageControl()->setCurrentIndex(1);
    EXPECT_TRUE(gridRows(*a2->fraRef->fraRefDown).contains("|Schema||" + kOddSchema))
        << gridRows(*a2->fraRef->fraRefDown).join('\n').toStdString();

    // The two operators are overloaded the same way, and their functions int_close and text_close
    // tell them apart.
    const QString intOp = regOid(*main.connection, "regoperator", "\"Odd \"\"Schema\".=~=(integer,integer)");
    const QString textOp = regOid(*main.connection, "regoperator", "\"Odd \"\"Schema\".=~=(text,text)");
    auto o1 = shown(new TformOperators(nullptr, intOp, kOddSchema, "=~=(int4,int4)", main.PgConn), 2);
    auto o2 = shown(new TformOperators(nullptr, textOp, kOddSchema, "=~=(text,text)", main.PgConn), 2);
    EXPECT_EQ(o1->pageControl()->objectName(), "cxpacoOperators");
    EXPECT_TRUE(o1->sourceText().contains("int_close")) << o1->sourceText().toStdString();
    EXPECT_TRUE(o2->sourceText().contains("text_close")) << o2->sourceText().toStdString();
    o1->pageControl()->setCurrentIndex(1);
    const QStringList down = gridRows(*o1->fraRef->fraRefDown);
    // An operator depends on the function that implements it.
    EXPECT_TRUE(down.contains(kOddSchema + "|Function||int_close")) << down.join('\n').toStdString();
}

TEST_F(SourceWindows, TheLanguageWindowHasNoDependenciesPage)
{
    // The second argument becomes the title's prefix. A single page means no dependency frame, so
    // fraRef is null.
    auto w = shown(new TformLanguages(nullptr, QString(), "PostgreSQL Server", "plpgsql", main.PgConn), 1);
    EXPECT_EQ(w->pageControl()->objectName(), "cxpacoLanguages");
    EXPECT_EQ(w->windowTitle(), "PostgreSQL Server.plpgsql");
    EXPECT_EQ(w->fraRef, nullptr);
    EXPECT_TRUE(w->sourceText().contains("plpgsql")) << w->sourceText().toStdString();
    EXPECT_TRUE(w->sourceText().contains("LANGUAGE")) << w->sourceText().toStdString();
}

TEST_F(SourceWindows, AnObjectThatIsNotFoundShowsTheRejectedDependencyStatements)
{
    // Every message is answered Ok. The failed lookup already happens in the constructor, so
    // records are cleared before page 1 to count only the two dependency statements.
    prompter.setDefaultMessageAnswer(QMessageBox::Ok);
    auto w = shown(new TformDomain(nullptr, QString(), kOddSchema, "no_such_domain", main.PgConn), 2);
    EXPECT_EQ(w->Doid(), "");
    prompter.clearRecords();
    w->pageControl()->setCurrentIndex(1);
    EXPECT_EQ(prompter.records().size(), 2u);   // one per grid
    EXPECT_EQ(w->fraRef->fraRefUp->cxGridTable->RecordCount(), 0);
}

TEST_F(SourceWindows, AClosedWindowIsFreed)
{
    // QPointer turns null once the widget is deleted, which shows that closing these windows frees
    // them after deferred deletes run.
    QPointer<TformDomain> w = new TformDomain(nullptr, QString(), kOddSchema, "Do\"m", main.PgConn);
    w->show();
    w->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(w.isNull());
}

// Every top-level window of that class, freed by closing.
template <class W> QList<W *> windowsOf()
{
    // Finds windows by class among the top-level widgets; the test frees them by closing, not
    // through ownership.
    QList<W *> found;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *window = qobject_cast<W *>(w))
            found << window;
    return found;
}

TEST_F(SourceWindows, TheFactoryOpensEachKindWithWhatTheBrowserGives)
{
    auto open = [&](int kind, const QString &schema, const QString &name, const QString &oid) {
        // A failing ASSERT_TRUE returns from this lambda only, not from the test.
        const auto request = ObjectWindowFor(kind, schema, name, oid, main.PgConn);
        ASSERT_TRUE(request.has_value());
        objectWindows().openObjectWindow(nullptr, *request);
    };
    const QString textAgg = regOid(*main.connection, "regprocedure", "\"Odd \"\"Schema\".\"Tot \"\"al\"(text)");
    const QString textOp = regOid(*main.connection, "regoperator", "\"Odd \"\"Schema\".=~=(text,text)");
    const QString swapPair = regOid(*main.connection, "regproc", "\"Odd \"\"Schema\".swap_pair");
    open(nkFunction, kOddSchema, "swap_pair", swapPair);   // the node carries the function's oid
    // Trigger, domain and language requests carry an empty oid and are looked up by name.
    // Function, aggregate and operator requests pass the oid that picks the overload.
    open(nkTrigger, kOddSchema, "Tr \"g", "");
    open(nkDomain, kOddSchema, "Do\"m", "");
    open(nkAggregate, kOddSchema, "Tot \"al(text)", textAgg);
    open(nkOperator, kOddSchema, "=~=(text,text)", textOp);
    open(nkLanguage, kOddSchema, "sql", "");
    const auto functions = windowsOf<TformFunction>();
    ASSERT_EQ(functions.size(), 1);
    EXPECT_EQ(functions[0]->Doid(), swapPair);
    EXPECT_TRUE(functions[0]->isVisible());
    ASSERT_EQ(windowsOf<TformTrigger>().size(), 1);
    ASSERT_EQ(windowsOf<TformDomain>().size(), 1);
    ASSERT_EQ(windowsOf<TformAgregates>().size(), 1);
    EXPECT_EQ(windowsOf<TformAgregates>()[0]->Doid(), textAgg);
    ASSERT_EQ(windowsOf<TformOperators>().size(), 1);
    EXPECT_TRUE(windowsOf<TformOperators>()[0]->sourceText().contains("text_close"));
    const auto languages = windowsOf<TformLanguages>();
    ASSERT_EQ(languages.size(), 1);
    // The language was requested with kOddSchema, yet its title reads "PostgreSQL Server.sql".
    EXPECT_EQ(languages[0]->windowTitle(), "PostgreSQL Server.sql");
    for (QWidget *w : QApplication::topLevelWidgets())
        if (qobject_cast<TformObjectSource *>(w))
            w->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(windowsOf<TformObjectSource>().isEmpty());
}

} // namespace
} // namespace qv::test
