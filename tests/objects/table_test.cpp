/*
 * Opens table windows as the schema browser does, through ObjectWindowFor, on the
 * objects_relations fixture. It checks every tab page: data, columns, source, indexes,
 * dependencies, check constraints, rules and triggers. Schema and table names with quotes, spaces,
 * a semicolon and a comment marker must reach the server quoted and unchanged. Pages other than
 * data are read when their tab becomes current, so each test switches cxpacoTable before reading a
 * grid. Error dialogs and messages go through a ScriptedPrompter, scripted before the action that
 * raises them.
 */
#include "objectstestenv.h"

#include "browser/objectwindows.h"
#include "browser/treeutils.h"
#include "editor/fraecsql.h"
#include "grid/fracxdbgrid.h"
#include "objects/fracxgrid.h"
#include "objects/fradependencies.h"
#include "objects/frmtable.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTabWidget>
#include <Qsci/qsciscintilla.h>
#include <gtest/gtest.h>

namespace qv::test {
namespace {

std::unique_ptr<TformTable> openTable(const QString &schema, const QString &name)
{
    return openRelationWindow<TformTable>(nkTable, schema, name);
}

// Reads each cell's display data from the model, so values come out as the grid shows them, e.g.
// "1.50".
QStringList dataRows(TframeCxdbgrid &grid)
{
    QStringList rows;
    for (int r = 0; r < grid.model()->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < grid.model()->columnCount(); ++c)
            cells << grid.model()->index(r, c).data().toString();
        rows << cells.join(u'|');
    }
    return rows;
}

TEST(TformTable, ShowsEveryPageOfATableWithHostileNames)
{
    ObjectsMainWindow main;
    ScriptedPrompter prompter;
    auto window = openTable(kHostileSchema, kHostileTable);
    EXPECT_EQ(window->windowTitle(), kHostileSchema + "." + kHostileTable);
    // The regclass literal doubles each inner quote: S "p becomes "S ""p".
    EXPECT_EQ(window->Doid(), queryValue(*main.connection, "select '\"S \"\"p\".\"Ta\"\"ble; --\"'::regclass::oid::text"));
    // The window opens on its data page, which is already filled at construction.
    EXPECT_EQ(window->cxpacoTable->currentIndex(), TformTable::pgData);
    EXPECT_EQ(dataRows(*window->fraData), QStringList({"1|first|1.50", "2|se'cond|2.25"}));
    EXPECT_EQ(window->fraData->DTABLENAME(), kHostileSchema + "." + kHostileTable);
    EXPECT_EQ(window->fraColumns->DCharset(), 186);   // "Baltic"
    EXPECT_EQ(window->fraRef->fraRefDown->DCharset(), 186);

    window->cxpacoTable->setCurrentIndex(TformTable::pgColumns);
    EXPECT_EQ(gridCaptions(*window->fraColumns),
              QStringList({"Name 150", "Type 80", "Length 80", "Not null 80", "Default 150", "Comment 250"}));
    // The id default names the serial sequence, whose name is the table's with _id_seq appended,
    // quoted the same way.
    EXPECT_EQ(gridRows(*window->fraColumns),
              QStringList({"id|int4||Yes|nextval('\"S \"\"p\".\"Ta\"\"ble; --_id_seq\"'::regclass)|",
                           "Na me|varchar|20|Yes|'x''y'::character varying|the name",
                           "n|numeric|10,2|No||"}));

    window->cxpacoTable->setCurrentIndex(TformTable::pgSource);
    const QString ddl = window->fraSQL->SynecSQL->text();
    EXPECT_TRUE(ddl.contains("CREATE TABLE \"S \"\"p\".\"Ta\"\"ble; --\"")) << ddl.toStdString();
    EXPECT_TRUE(window->fraSQL->SynecSQL->isReadOnly());

    window->cxpacoTable->setCurrentIndex(TformTable::pgIndexes);
    EXPECT_EQ(gridRows(*window->fraIndex), QStringList({"Ix \"1|btree|3 1|f|f|by n",
                                                         "Ta\"ble; --_pkey|btree|1|t|t|",
                                                         "uq name|btree|2|f|t|"}));

    window->cxpacoTable->setCurrentIndex(TformTable::pgDependencies);
    // The upward grid lists the foreign key from the child table.
    EXPECT_TRUE(gridRows(*window->fraRef->fraRefUp).contains(kHostileSchema + "|Foreing Key|Ch ild|fk \"t"));
    EXPECT_EQ(window->fraRef->DSchema(), kHostileSchema);
    EXPECT_EQ(window->fraRef->Doid(), window->Doid());

    window->cxpacoTable->setCurrentIndex(TformTable::pgConstraints);   // check constraints only
    EXPECT_EQ(gridRows(*window->fraConstrains), QStringList({"chk \"n\"|CHECK ((n > (0)::numeric))|"}));

    window->cxpacoTable->setCurrentIndex(TformTable::pgRules);
    EXPECT_EQ(gridRows(*window->fraRules),
              QStringList({"ru le|2|f|CREATE RULE \"ru le\" AS\n    ON UPDATE TO \"S \"\"p\".\"Ta\"\"ble; --\" DO NOTHING;|"}));

    window->cxpacoTable->setCurrentIndex(TformTable::pgTriggers);
    const QStringList triggers = gridRows(*window->fraTriggers);   // the foreign key's own triggers too
    // Of the three rows, the first is one of the foreign key's internal RI triggers and the last
    // is the table's own.
    ASSERT_EQ(triggers.size(), 3);
    EXPECT_EQ(triggers[2], "tr\"g|7|O|");
    EXPECT_TRUE(triggers[0].startsWith("RI_ConstraintTrigger_a_"));
    EXPECT_TRUE(prompter.records().empty());
}

TEST(TformTable, FindsAMixedCaseTableAndQuotesItsNameUnchanged)
{
    ObjectsMainWindow main;
    ScriptedPrompter prompter;
    auto window = openTable(kHostileSchema, "MiXed");
    EXPECT_FALSE(window->Doid().isEmpty());
    EXPECT_EQ(dataRows(*window->fraData), QStringList({"7"}));
    window->cxpacoTable->setCurrentIndex(TformTable::pgColumns);
    EXPECT_EQ(gridRows(*window->fraColumns), QStringList({"a|int4||No||"}));
}

TEST(TformTable, PagesWithoutRowsAreReadAgainAtEveryVisit)
{
    ObjectsMainWindow main;
    ScriptedPrompter prompter;
    auto window = openTable(kHostileSchema, "nothing_here");
    // The recorder starts after the window is built, so the data query run at construction is not
    // counted. Six statements over two visits mean the pages that stay empty are queried on each
    // visit.
    StatementRecorder counter;
    for (int visit = 0; visit < 2; ++visit)
        for (int page : {TformTable::pgIndexes, TformTable::pgConstraints, TformTable::pgTriggers, TformTable::pgData}) {
            window->cxpacoTable->setCurrentIndex(page);
            EXPECT_EQ(window->fraIndex->cxGridTable->RecordCount() + window->fraConstrains->cxGridTable->RecordCount() +
                          window->fraTriggers->cxGridTable->RecordCount(),
                      0);
        }
    EXPECT_EQ(counter.statements.size(), 6) << counter.statements.join("\n").toStdString();
    // a page with rows is not read again
    window->cxpacoTable->setCurrentIndex(TformTable::pgColumns);
    window->cxpacoTable->setCurrentIndex(TformTable::pgData);
    window->cxpacoTable->setCurrentIndex(TformTable::pgColumns);
    // Seven, because the columns page is read on its first visit only; its return visit adds
    // nothing.
    EXPECT_EQ(counter.statements.size(), 7);
}

TEST(TformTable, ATableTheUserMayNotReadOpensWithTheErrorShownAndTheOtherPagesWorking)
{
    ObjectsMainWindow main;
    ScriptedPrompter prompter;
    // This is scripted before opening, because the refused data query runs in the constructor.
    expectErrorDialog(prompter, "permission denied");
    auto window = openTable("public", "Sec ret");
    EXPECT_TRUE(prompter.allAnswersUsed());
    EXPECT_EQ(window->fraData->model()->rowCount(), 0);
    window->cxpacoTable->setCurrentIndex(TformTable::pgColumns);
    // The columns page comes from the catalog, not the table, so it still fills.
    EXPECT_EQ(gridRows(*window->fraColumns), QStringList({"a|int4||No||"}));
}

TEST(TformTable, AMissingTableLeavesTheGridsEmptyAndTheDependenciesReportTheRejectedStatements)
{
    ObjectsMainWindow main;
    ScriptedPrompter prompter;
    expectErrorDialog(prompter, "does not exist");
    auto window = openTable(kHostileSchema, "gone");
    EXPECT_TRUE(window->Doid().isEmpty());
    window->cxpacoTable->setCurrentIndex(TformTable::pgColumns);
    EXPECT_EQ(window->fraColumns->cxGridTable->RecordCount(), 0);
    // Two message boxes are scripted, one for each statement the dependencies page reports as
    // rejected for the missing table.
    prompter.answerMessage(QMessageBox::Ok);
    prompter.answerMessage(QMessageBox::Ok);
    window->cxpacoTable->setCurrentIndex(TformTable::pgDependencies);
    EXPECT_TRUE(prompter.allAnswersUsed());
}

TEST(TformTable, ClosingClosesTheDataQueryAndFreesTheWindow)
{
    ObjectsMainWindow main;
    ScriptedPrompter prompter;
    // Released into a QPointer so the window's own deletion can be observed; the data query is
    // watched the same way.
    QPointer<TformTable> window = openTable(kHostileSchema, kHostileTable).release();
    QPointer<PgQuery> query = window->fraData->PgQuery;
    ASSERT_TRUE(query->isOpen());
    window->show();
    window->close();
    // Either the query is gone or close() closed it.
    EXPECT_FALSE(query && query->isOpen());
    // Runs the deferred deletion that close() posted, after which the window pointer must be null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window.isNull());
}

} // namespace
} // namespace qv::test
