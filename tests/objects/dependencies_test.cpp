/*
 * Exercises the dependency view against the test server. DependencyKindWord turns a dependency
 * code into a display word. TframeDependencies fills two grids from the schema, name and oid set
 * before loadref: fraRefUp holds what depends on the object and fraRefDown holds what it depends
 * on. Each test sets all three before loadref, because the oid is what the statements key on; with
 * no oid both statements fail and each raises a message through the prompter. TframeCxGrid is
 * checked for how it copies a selection and for the charset it keeps.
 */
#include "objectstestenv.h"

#include "objects/fracxgrid.h"
#include "objects/fradependencies.h"

#include <QLabel>
#include <QStandardItemModel>
#include <QTableView>
#include <gtest/gtest.h>

namespace qv::test {
namespace {

// Finds a relation's pg_class oid from its schema and relation name, both passed as bound
// parameters, so names holding quotes or semicolons need no escaping; the oid comes back in the
// text form queryValue gives.
QString relationOid(PgConnection &c, const QString &schema, const QString &name)
{
    return queryValue(c,
                      "select c.oid from pg_class c join pg_namespace n on n.oid = c.relnamespace "
                      "where n.nspname = $1 and c.relname = $2",
                      {schema, name});
}

TEST(DependencyKindWord, CodesAreComparedExactly)
{
    // Each pair is a code and its expected word. Matching is exact and case-sensitive: "cf" and "R
    // " with its trailing space fall to Unknown, as do the empty string and codes with no entry.
    // Among two-letter codes, "Cf" and "Cp" are known but "Cc" and "Cu" are not.
    const std::pair<const char *, const char *> cases[] = {
        {"r", "Table"},   {"Cf", "Foreing Key"}, {"Cp", "Primary Key"}, {"y", "Type"},     {"i", "Index"},
        {"S", "Sequence"}, {"v", "View"},        {"c", "Composite"},    {"s", "Special"},  {"t", "TOAST Table"},
        {"n", "Schema"},  {"p", "Function"},     {"T", "Unknown"},      {"d", "Unknown"},  {"l", "Unknown"},
        {"R", "Unknown"}, {"Cc", "Unknown"},     {"Cu", "Unknown"},     {"", "Unknown"},   {"R ", "Unknown"},
        {"cf", "Unknown"},
    };
    for (const auto &[code, word] : cases)
        EXPECT_EQ(DependencyKindWord(QString::fromLatin1(code)), QString::fromLatin1(word)) << code;
}

TEST(TframeDependencies, ListsWhatDependsOnATableAndWhatItDependsOn)
{
    ObjectsMainWindow main;
    ScriptedPrompter prompter;
    TframeDependencies frame;
    frame.setDSchema(kHostileSchema);
    frame.setDObjName(kHostileTable);
    frame.setDoid(relationOid(*main.connection, kHostileSchema, kHostileTable));
    frame.loadref();

    // Each caption reads as the column name followed by its width, so the Up grid has four columns
    // of 80, 80, 300 and 300.
    EXPECT_EQ(gridCaptions(*frame.fraRefUp), QStringList({"Schema 80", "Type 80", "Owner 300", "Reference 300"}));
    // Each row is Schema|Type|Owner|Reference joined by '|', so an empty Owner shows as two bars
    // together.
    const QStringList up = gridRows(*frame.fraRefUp);
    const QString s = kHostileSchema, t = kHostileTable;
    // Rows are checked by membership, not order, and a miss prints the whole grid to show what was
    // found instead.
    for (const QString &row : QStringList{
             s + "|Sequence||Ta\"ble; --_id_seq",   // the serial column's sequence
             s + "|Index||Ix \"1",
             s + "|Primary Key|" + t + "|Ta\"ble; --_pkey",
             s + "|Unknown|" + t + "|chk \"n\"",     // a check constraint
             s + "|Unknown|" + t + "|uq name",       // a unique constraint
             s + "|Foreing Key|Ch ild|fk \"t",
             s + "|Unknown|" + t + "|ru le",         // a rule: its table's schema and name
             s + "|Unknown|V \"w|_RETURN",           // the view's select rule reads the table
             s + "|Unknown||tr\"g",                  // a trigger: its table's schema
             s + "|Type||" + t,                       // the row type
         })
        EXPECT_TRUE(up.contains(row)) << row.toStdString() << "\n" << up.join('\n').toStdString();
    EXPECT_TRUE(frame.fraRefDown->cxGridTable->RecordCount() >= 1);
    // The table's own schema is among what it depends on, listed with an empty owner.
    EXPECT_TRUE(gridRows(*frame.fraRefDown).contains("|Schema||" + s)) << gridRows(*frame.fraRefDown).join('\n').toStdString();
    EXPECT_EQ(frame.cxlaNameTop->text(), "Depend on : " + s + "." + t);
    EXPECT_EQ(frame.cxlaNameBottom->text(), "On depend : " + s + "." + t);
    // A load that succeeds raises no message at all.
    EXPECT_TRUE(prompter.records().empty());
}

TEST(TframeDependencies, APartitionDependsOnAPartitionedTableShownAsATable)
{
    ObjectsMainWindow main;
    ScriptedPrompter prompter;
    TframeDependencies frame;
    frame.setDSchema(kHostileSchema);
    frame.setDObjName("part 1");
    frame.setDoid(relationOid(*main.connection, kHostileSchema, "part 1"));
    frame.loadref();
    // The partition's parent, a partitioned table, is reported with the plain word Table.
    EXPECT_TRUE(gridRows(*frame.fraRefDown).contains(kHostileSchema + "|Table||Par ted"))
        << gridRows(*frame.fraRefDown).join('\n').toStdString();
}

TEST(TframeDependencies, ASecondLoadRefillsTheGridsAndKeepsOneCaptionSuffix)
{
    ObjectsMainWindow main;
    ScriptedPrompter prompter;
    TframeDependencies frame;
    frame.setDSchema(kHostileSchema);
    frame.setDObjName("nothing_here");
    frame.setDoid(relationOid(*main.connection, kHostileSchema, "nothing_here"));
    frame.loadref();
    // These are snapshots taken after the first load. The second load must replace the rows rather
    // than append to them.
    const QStringList up = gridRows(*frame.fraRefUp), down = gridRows(*frame.fraRefDown);
    frame.loadref();
    EXPECT_EQ(gridRows(*frame.fraRefUp), up);
    EXPECT_EQ(gridRows(*frame.fraRefDown), down);
    // Still four columns, so the captions are not added a second time, and the top label keeps a
    // single name.
    EXPECT_EQ(frame.fraRefUp->cxGridTable->ColumnCount(), 4);
    EXPECT_EQ(frame.cxlaNameTop->text(), "Depend on : " + kHostileSchema + ".nothing_here");
}

TEST(TframeDependencies, AnEmptyOidReportsBothRejectedStatementsAndLeavesTheGridsEmpty)
{
    ObjectsMainWindow main;
    ScriptedPrompter prompter;
    // Two Ok answers are queued because setDoid is never called, so each grid's statement fails
    // and raises one message.
    prompter.answerMessage(QMessageBox::Ok);
    prompter.answerMessage(QMessageBox::Ok);
    TframeDependencies frame;
    frame.setDSchema(kHostileSchema);
    frame.setDObjName("missing");
    frame.loadref();
    EXPECT_EQ(prompter.records().size(), 2u);
    EXPECT_EQ(frame.fraRefUp->cxGridTable->RecordCount(), 0);
    EXPECT_EQ(frame.fraRefDown->cxGridTable->RecordCount(), 0);
}

TEST(TframeCxGrid, CopiesTheSelectedCellsAndKeepsTheCharset)
{
    TframeCxGrid grid;
    grid.cxGridTable->AddColumn("A", 50);
    grid.cxGridTable->AddColumn("B", 50);
    // Two rows, with cell (1,1) left unset.
    grid.cxGridTable->setRecordCount(2);
    grid.cxGridTable->setValue(0, 0, "a0");
    grid.cxGridTable->setValue(0, 1, "b0");
    grid.cxGridTable->setValue(1, 0, "a1");
    grid.cxGrid->selectAll();
    // Cells are joined by tabs and rows by newlines, with no trailing newline; the unset cell
    // gives an empty string after its tab.
    EXPECT_EQ(grid.selectedText(), "a0\tb0\na1\t");
    EXPECT_FALSE(grid.cxGridTable->model()->item(0, 0)->flags().testFlag(Qt::ItemIsUserCheckable));
    // 186 is stored and read back unchanged.
    grid.setDCharset(186);
    EXPECT_EQ(grid.DCharset(), 186);
}

} // namespace
} // namespace qv::test
