#include "copytestenv.h"
#include "toolruntestenv.h"

#include "common/frmerrormanagerex.h"
#include "support/scriptedprompter.h"
#include "tools/formcloneobject.h"
#include "tools/fralistviewdata.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace qv;
using namespace qv::test;

namespace {

const QString kSource = qv::test::runDatabaseName(QStringLiteral("qvt_tools2_clone"));

class CloneObjectTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { buildCopySource(kSource); }
    ScriptedPrompter prompter;   // an unexpected prompt fails the test
    CopyMainWindow main{kSource, QStringLiteral("sales")};

    QStringList rows(const QString &schema, const QString &table)
    {
        return queryColumn(*main.connection,
                           QStringLiteral("SELECT t::text FROM %1 t ORDER BY 1").arg(qualified(schema, table)));
    }
    QStringList columns(const QString &schema, const QString &table)
    {
        return queryColumn(*main.connection,
                           QStringLiteral("SELECT column_name || ' ' || data_type || ' ' || is_nullable FROM "
                                          "information_schema.columns WHERE table_schema = $1 AND table_name = $2 "
                                          "ORDER BY ordinal_position"),
                           {schema, table});
    }
    QStringList constraints(const QString &schema, const QString &table)
    {
        return queryColumn(*main.connection,
                           QStringLiteral("SELECT pg_get_constraintdef(c.oid) FROM pg_constraint c JOIN pg_class t "
                                          "ON t.oid = c.conrelid JOIN pg_namespace n ON n.oid = t.relnamespace "
                                          "WHERE n.nspname = $1 AND t.relname = $2 ORDER BY 1"),
                           {schema, table});
    }
};

// Waits (bounded) until the clone's run has ended.
bool cloneEnded(TfrmCloneObject &window) { return toolRunEnded(window.toolRun()); }

QTreeWidgetItem *selectTable(TfrmCloneObject &window, const QString &table)
{
    const auto found = window.fraListView->liviData->findItems(table, Qt::MatchExactly);
    if (found.size() != 1)
        return nullptr;
    window.fraListView->liviData->setCurrentItem(found.first());
    return found.first();
}

} // namespace

TEST_F(CloneObjectTest, CopiesStructureAndRowsUnderNewNameIntoAnotherSchema)
{
    TfrmCloneObject window;
    window.show();
    EXPECT_EQ(window.Ddb, QStringLiteral("sales"));
    EXPECT_EQ(window.cobodb->currentText(), QStringLiteral("sales"));
    EXPECT_EQ(window.fraListView->liviData->topLevelItemCount(), 4);
    EXPECT_EQ(window.fraListView->liviData->headerItem()->text(0), QStringLiteral("Available tables"));
    ASSERT_TRUE(selectTable(window, QStringLiteral("item")));
    EXPECT_EQ(window.ednewname->text(), QStringLiteral("item_new"));   // the default name

    // "item" occurs inside column names and data; "sales" inside a column name and data
    const QString target = QStringLiteral("Other \"Side\"");
    window.cobodb->setCurrentIndex(window.cobodb->findText(target));
    prompter.answerMessage(QMessageBox::Ok);
    window.Button2->click();
    ASSERT_TRUE(cloneEnded(window));
    EXPECT_TRUE(window.DCloneState);
    EXPECT_EQ(prompter.records().back().text,
              QStringLiteral("Table sales.item was cloned as Other \"Side\".item_new with 3 rows."));
    EXPECT_EQ(window.result(), QDialog::Accepted);
    EXPECT_EQ(columns(target, QStringLiteral("item_new")), columns(QStringLiteral("sales"), QStringLiteral("item")));
    EXPECT_EQ(rows(target, QStringLiteral("item_new")), rows(QStringLiteral("sales"), QStringLiteral("item")));
    EXPECT_EQ(constraints(target, QStringLiteral("item_new")), constraints(QStringLiteral("sales"), QStringLiteral("item")));
    EXPECT_EQ(rows(QStringLiteral("sales"), QStringLiteral("item")).size(), 3);
    EXPECT_EQ(main.connection->currentSchema(), QStringLiteral("sales"));
}

// A foreign key of the copy points at the table its original points at, in that table's schema.
TEST_F(CloneObjectTest, AForeignKeyIntoAnotherSchemaKeepsItsReferencedTable)
{
    TfrmCloneObject window;
    window.show();
    ASSERT_TRUE(selectTable(window, QStringLiteral("orders")));
    const QString target = QStringLiteral("Other \"Side\"");
    window.cobodb->setCurrentIndex(window.cobodb->findText(target));
    prompter.answerMessage(QMessageBox::Ok);   // what was cloned
    window.Button2->click();
    ASSERT_TRUE(cloneEnded(window));
    ASSERT_TRUE(window.DCloneState);
    EXPECT_EQ(rows(target, QStringLiteral("orders_new")), rows(QStringLiteral("sales"), QStringLiteral("orders")));
    EXPECT_EQ(queryColumn(*main.connection,
                          QStringLiteral("SELECT n.nspname || '.' || r.relname FROM pg_constraint c JOIN pg_class r ON r.oid = c.confrelid"
                                         " JOIN pg_namespace n ON n.oid = r.relnamespace WHERE c.contype = 'f'"
                                         " AND c.conrelid = '\"Other \"\"Side\"\"\".orders_new'::regclass")),
              QStringList{QStringLiteral("sales.customers")});
}

TEST_F(CloneObjectTest, WithoutDataTheCopyIsEmptyAndKeepsItsOwnSequence)
{
    TfrmCloneObject window;
    window.show();
    ASSERT_TRUE(selectTable(window, QStringLiteral("customers")));
    window.ednewname->setText(QStringLiteral("Customer Copy"));
    window.chkdata->setChecked(false);
    prompter.answerMessage(QMessageBox::Ok);
    window.Button2->click();
    ASSERT_TRUE(cloneEnded(window));
    ASSERT_TRUE(window.DCloneState);
    EXPECT_EQ(prompter.records().back().text,
              QStringLiteral("Table sales.customers was cloned as sales.Customer Copy with no rows."));
    EXPECT_EQ(columns(QStringLiteral("sales"), QStringLiteral("Customer Copy")),
              columns(QStringLiteral("sales"), QStringLiteral("customers")));
    EXPECT_TRUE(rows(QStringLiteral("sales"), QStringLiteral("Customer Copy")).isEmpty());
    // the copy's serial column draws from a sequence of its own
    runScript(*main.connection, QStringLiteral("INSERT INTO sales.\"Customer Copy\" (name) VALUES ('z')"));
    EXPECT_EQ(rows(QStringLiteral("sales"), QStringLiteral("Customer Copy")), QStringList{QStringLiteral("(1,z,none)")});
    EXPECT_EQ(rows(QStringLiteral("sales"), QStringLiteral("customers")).size(), 3);
}

TEST_F(CloneObjectTest, ExistingNameFailsAndLeavesThatTableAsItWas)
{
    runScript(*main.connection, QStringLiteral("DROP TABLE IF EXISTS sales.keep; CREATE TABLE sales.keep (k int); "
                                               "INSERT INTO sales.keep VALUES (42)"));
    QString message;
    prompter.answerDialog([&](QDialog &dialog) {
        message = static_cast<TExceptionDialog &>(dialog).TextLabel->toPlainText();
        return 0;
    });
    TfrmCloneObject window;
    window.show();
    ASSERT_TRUE(selectTable(window, QStringLiteral("orders")));
    window.ednewname->setText(QStringLiteral("keep"));
    window.Button2->click();
    ASSERT_TRUE(cloneEnded(window));
    EXPECT_FALSE(window.DCloneState);
    EXPECT_TRUE(message.contains(QStringLiteral("already exists"))) << message.toStdString();
    EXPECT_EQ(rows(QStringLiteral("sales"), QStringLiteral("keep")), QStringList{QStringLiteral("(42)")});
    EXPECT_FALSE(main.connection->inTransaction());
    EXPECT_EQ(main.connection->currentSchema(), QStringLiteral("sales"));
    runScript(*main.connection, QStringLiteral("DROP TABLE sales.keep"));
}

TEST_F(CloneObjectTest, NoSelectionDoesNothing)
{
    TfrmCloneObject window;
    window.show();
    window.fraListView->liviData->setCurrentItem(nullptr);
    window.Button2->click();
    ASSERT_TRUE(cloneEnded(window));
    EXPECT_FALSE(window.DCloneState);
    EXPECT_TRUE(prompter.records().empty());
}

// Schema, table, copy, column names and values holding %1..%3, quotes, a blank, capitals, a
// semicolon and a backslash: the copy equals the source, and nothing else in the schema changed.
TEST_F(CloneObjectTest, HostileNamesGiveAnEqualCopyAndChangeNothingElse)
{
    const QString schema = QStringLiteral("P%1 ;'x\\\"%2\""), table = QStringLiteral("T%2 ;'x\"\\");
    const QString copy = QStringLiteral("N%1 \"%2\"\\;");
    main.connection->setSchema(schema);
    const QStringList before = schemaSummary(*main.connection, schema);
    TfrmCloneObject window;
    window.show();
    EXPECT_EQ(window.cobodb->currentText(), schema);
    ASSERT_TRUE(selectTable(window, table));
    window.ednewname->setText(copy);
    prompter.answerMessage(QMessageBox::Ok);
    window.Button2->click();
    ASSERT_TRUE(cloneEnded(window));
    ASSERT_TRUE(window.DCloneState);
    // the names travel whole into the closing message, "%1" and all
    EXPECT_EQ(prompter.records().back().text, QStringLiteral("Table ") + schema + QLatin1Char('.') + table +
                                                  QStringLiteral(" was cloned as ") + schema + QLatin1Char('.') + copy +
                                                  QStringLiteral(" with 4 rows."));
    EXPECT_EQ(columns(schema, copy), columns(schema, table));
    EXPECT_EQ(rows(schema, copy), rows(schema, table));
    EXPECT_EQ(constraints(schema, copy), constraints(schema, table));
    EXPECT_EQ(rows(schema, table).size(), 4);
    QStringList after = schemaSummary(*main.connection, schema);
    after.removeIf([&](const QString &line) { return line.contains(copy) || line.contains(quoteIdent(copy)); });
    EXPECT_EQ(after, before);
}

// The clone runs beside the window's event loop; Cancel ends it and no table is created.
TEST_F(CloneObjectTest, CancelWhileTheCloneWaitsCreatesNothing)
{
    TfrmCloneObject window;
    window.show();
    ASSERT_NE(selectTable(window, QStringLiteral("item")), nullptr);
    window.ednewname->setText(QStringLiteral("item_cancelled"));
    auto locker = connectTo(kSource);
    locker->startTransaction();
    locker->executeCommand(QStringLiteral("LOCK TABLE sales.item IN ACCESS EXCLUSIVE MODE"));
    TicksWhileToolRuns ticks(window.toolRun());
    window.Button2->click();
    ASSERT_TRUE(waitForLockWaitOn(kSource));
    // the run is held by the lock: the window's timer fires meanwhile
    EXPECT_TRUE(QTest::qWaitFor([&] { return ticks.count > 0; }, 10000));
    EXPECT_EQ(window.btnClose->text(), QStringLiteral("&Cancel"));
    prompter.answerMessage(QMessageBox::Ok);
    window.btnClose->click();
    ASSERT_TRUE(cloneEnded(window));
    locker->rollback();
    EXPECT_FALSE(window.DCloneState);
    EXPECT_EQ(prompter.records().back().text, QStringLiteral("The clone was cancelled: no table was created."));
    EXPECT_EQ(queryValue(*main.connection, QStringLiteral("SELECT to_regclass('sales.item_cancelled') IS NULL")),
              QStringLiteral("t"));
    EXPECT_TRUE(prompter.allAnswersUsed());
}
