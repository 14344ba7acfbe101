// The grid's commands that need every record of a large result: the rest is read without
// blocking (the event loop runs), under the busy state, and the command runs once it is all
// there; Esc stops the reading and the command then does nothing; a second command meanwhile
// is refused.
#include "grid/fracxdbgrid.h"
#include "grid/gridgroup.h"
#include "gridtestenv.h"
#include "support/pgtestdb.h"
#include "support/qstringprinter.h"
#include "support/testenv.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QCryptographicHash>
#include <QFile>
#include <QItemSelectionModel>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace qv;
using namespace qv::test;

namespace {

constexpr int kRecords = 200000;

struct ReadAllFixture : ::testing::Test {
    TempProgramFolders folders;
    GridMain main;
    ScriptedPrompter prompter;
    QTemporaryDir dir;
    QString exportPath;

    void SetUp() override
    {
        main.exec(QStringLiteral("DROP TABLE IF EXISTS ra; CREATE TABLE ra (g int PRIMARY KEY, t text, r int);"
                                 "INSERT INTO ra SELECT g, md5(g::text), g % 3 FROM generate_series(1, %1) g")
                      .arg(kRecords));
        exportPath = dir.filePath(QStringLiteral("rows.txt"));
        QApplication::clipboard()->setText(QStringLiteral("before"));
    }

    // Shows `frame` focused (Esc reaches its Cancel) and opens `sql` in it.
    static void open(TframeCxdbgrid &frame, const QString &sql)
    {
        frame.window()->resize(900, 400);
        frame.window()->show();
        frame.window()->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(frame.window()));
        frame.cxGridDBTable->setFocus();
        frame.setTableName(QStringLiteral("public"), QStringLiteral("ra"));
        frame.PgQuery->setSQL(sql);
        frame.OpenDataSet();
    }

    QStringList clipboardLines() const { return QApplication::clipboard()->text().split(QStringLiteral("\r\n")); }
};

// A command, the answer to what it asks before reading and the one after, how to see that it
// ran on every record, and that it did nothing.
struct ReadAllCommand {
    const char *name;
    std::function<void(ReadAllFixture &)> answerBefore;
    std::function<void(ReadAllFixture &)> answerAfter;
    std::function<void(TframeCxdbgrid &)> run;
    std::function<void(ReadAllFixture &, TframeCxdbgrid &)> ranOnEveryRecord;
    std::function<void(ReadAllFixture &, TframeCxdbgrid &)> didNothing;
};

// The last record as the clipboard and the text export write it.
QString lastText()
{
    const QByteArray md5 = QCryptographicHash::hash(QByteArray::number(kRecords), QCryptographicHash::Md5).toHex();
    return QString::number(kRecords) + u'\t' + QString::fromLatin1(md5) + u'\t' + QString::number(kRecords % 3);
}

const std::vector<ReadAllCommand> &commands()
{
    static const std::vector<ReadAllCommand> table = {
        {"Last", nullptr, nullptr, [](TframeCxdbgrid &f) { f.DataSetLast1->trigger(); },
         [](ReadAllFixture &, TframeCxdbgrid &f) {
             EXPECT_EQ(f.cxGridDBTable->currentIndex().row(), kRecords - 1);
             EXPECT_EQ(f.cxGridDBTable->currentIndex().siblingAtColumn(0).data().toString(), QString::number(kRecords));
         },
         [](ReadAllFixture &, TframeCxdbgrid &f) { EXPECT_EQ(f.cxGridDBTable->currentIndex().row(), 0); }},
        {"Select all records", nullptr, nullptr, [](TframeCxdbgrid &f) { f.actSelectAllRecords->trigger(); },
         [](ReadAllFixture &, TframeCxdbgrid &f) {
             EXPECT_TRUE(f.cxGridDBTable->selectionModel()->isRowSelected(kRecords - 1, QModelIndex()));
             EXPECT_TRUE(f.cxGridDBTable->selectionModel()->isRowSelected(0, QModelIndex()));
         },
         [](ReadAllFixture &, TframeCxdbgrid &f) {
             EXPECT_FALSE(f.cxGridDBTable->selectionModel()->isRowSelected(1, QModelIndex()));
         }},
        {"Copy all records to clipboard", [](ReadAllFixture &x) { x.prompter.answerMessage(QMessageBox::Yes); }, nullptr,
         [](TframeCxdbgrid &f) { f.actCopyAllRecordsToClip->trigger(); },
         [](ReadAllFixture &x, TframeCxdbgrid &) {
             const QStringList lines = x.clipboardLines();
             ASSERT_EQ(lines.size(), kRecords + 1);
             EXPECT_EQ(lines.first(), QStringLiteral("g\tt\tr"));
             EXPECT_EQ(lines.last(), lastText());
         },
         [](ReadAllFixture &, TframeCxdbgrid &) {
             EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("before"));
         }},
        {"Custom text export", [](ReadAllFixture &x) { x.prompter.answerFile(x.exportPath); }, nullptr,
         [](TframeCxdbgrid &f) { f.actExpText->trigger(); },
         [](ReadAllFixture &x, TframeCxdbgrid &) {
             QFile file(x.exportPath);
             ASSERT_TRUE(file.open(QIODevice::ReadOnly));
             const QStringList lines = QString::fromUtf8(file.readAll()).split(QStringLiteral("\r\n"));
             ASSERT_EQ(lines.size(), kRecords + 2);   // the header, every record, and the last line's end
             EXPECT_EQ(lines.at(kRecords), lastText());
         },
         [](ReadAllFixture &x, TframeCxdbgrid &) { EXPECT_FALSE(QFile::exists(x.exportPath)); }},
        {"Group by", nullptr, nullptr, [](TframeCxdbgrid &f) {
             const int item = f.cxGroupBy->findData(2);   // as the user picks it
             f.cxGroupBy->setCurrentIndex(item);
             emit f.cxGroupBy->activated(item);
         },
         [](ReadAllFixture &, TframeCxdbgrid &f) {
             EXPECT_EQ(f.groupProxy()->groupCount(), 3);
             EXPECT_EQ(f.cxGridDBTable->model()->rowCount(), kRecords + 3);
             EXPECT_EQ(f.cxGroupBy->currentData().toInt(), 2);
         },
         [](ReadAllFixture &, TframeCxdbgrid &f) {
             EXPECT_EQ(f.groupColumn(), -1);
             EXPECT_EQ(f.cxGridDBTable->model(), f.proxy());
             EXPECT_EQ(f.cxGroupBy->currentData().toInt(), -1);
         }},
        {"Record count", nullptr, [](ReadAllFixture &x) { x.prompter.answerMessage(QMessageBox::Ok); },
         [](TframeCxdbgrid &f) { f.actrecordcounts->trigger(); },
         [](ReadAllFixture &x, TframeCxdbgrid &) {
             ASSERT_FALSE(x.prompter.records().empty());
             EXPECT_EQ(x.prompter.records().back().text, QStringLiteral("Records for table public.ra : %1").arg(kRecords));
         },
         [](ReadAllFixture &x, TframeCxdbgrid &) { EXPECT_TRUE(x.prompter.records().empty()); }},
        {"Insert", nullptr, nullptr, [](TframeCxdbgrid &f) { f.DataSetInsert1->trigger(); },
         [](ReadAllFixture &, TframeCxdbgrid &f) {
             EXPECT_EQ(f.model()->rowCount(), kRecords + 1);
             EXPECT_EQ(f.model()->state(), TGridDataModel::State::Insert);
             EXPECT_EQ(f.focusedRecord(), kRecords);
             f.DataSetCancel1->trigger();
         },
         [](ReadAllFixture &, TframeCxdbgrid &f) { EXPECT_EQ(f.model()->state(), TGridDataModel::State::Browse); }},
    };
    return table;
}

TEST_F(ReadAllFixture, EachCommandReadsTheRestWhileTheWindowLivesThenRuns)
{
    for (const ReadAllCommand &command : commands()) {
        SCOPED_TRACE(command.name);
        prompter.clearRecords();
        QFile::remove(exportPath);
        TframeCxdbgrid frame;
        open(frame, QStringLiteral("SELECT g, t, r FROM ra ORDER BY g"));
        if (HasFatalFailure())
            return;
        ASSERT_FALSE(frame.PgQuery->fetchFinished());
        for (const auto &answer : {command.answerBefore, command.answerAfter}) {
            if (answer)
                answer(*this);
        }
        command.run(frame);
        ASSERT_TRUE(frame.isFetchingAll());   // the command waits for the rest, the window does not
        EXPECT_TRUE(frame.actCancelFetch->isEnabled());
        bool firedWhileReading = false;
        QTimer::singleShot(0, &frame, [&] { firedWhileReading = frame.isFetchingAll(); });
        ASSERT_TRUE(QTest::qWaitFor([&] { return !frame.isFetchingAll(); }, 120000));
        EXPECT_TRUE(firedWhileReading);
        EXPECT_TRUE(frame.PgQuery->fetchFinished());
        command.ranOnEveryRecord(*this, frame);
        EXPECT_TRUE(prompter.allAnswersUsed());
    }
}

// The result stops at its 150th row (the server sleeps): the reading is still going when Esc
// comes, and the command then does nothing and says nothing.
constexpr const char *kStallingSelect =
    "SELECT g, md5(g::text) AS t, g % 3 AS r, CASE WHEN g = 150 THEN pg_sleep(60) END AS s "
    "FROM generate_series(1, 200) g";

TEST_F(ReadAllFixture, EscDuringTheReadingCancelsTheCommand)
{
    for (const ReadAllCommand &command : commands()) {
        SCOPED_TRACE(command.name);
        prompter.clearRecords();
        QFile::remove(exportPath);
        TframeCxdbgrid frame;
        open(frame, QString::fromLatin1(kStallingSelect));
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(QTest::qWaitFor([&] { return frame.PgQuery->fetchedCount() >= 50; }, 30000));
        if (command.answerBefore)
            command.answerBefore(*this);
        command.run(frame);
        ASSERT_TRUE(frame.isFetchingAll());
        ASSERT_TRUE(waitForRunningStatement(main.connection->databaseName(), main.connection->backendPid(), "pg_sleep"));
        EXPECT_TRUE(prompter.allAnswersUsed());
        prompter.clearRecords();   // what was asked before the reading
        QTest::keyClick(frame.cxGridDBTable, Qt::Key_Escape);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !frame.isFetchingAll(); }, 30000));
        ASSERT_TRUE(QTest::qWaitFor([&] { return frame.PgQuery->fetchFinished(); }, 30000));
        QCoreApplication::processEvents();
        EXPECT_TRUE(prompter.records().empty());   // a cancel is no error to report
        command.didNothing(*this, frame);
        EXPECT_EQ(main.value(QStringLiteral("SELECT 1")), QStringLiteral("1"));   // the connection is usable
    }
}

// One statement at a time: while the grid reads, another command that needs the connection is
// refused with the message that names the busy window (the document window the grid is part
// of, not the main window around it), and the reading goes on.
TEST_F(ReadAllFixture, ASecondCommandWhileReadingIsRefused)
{
    QWidget mainWindow;
    mainWindow.setWindowTitle(QStringLiteral("Main"));
    auto *document = new QWidget(&mainWindow);
    document->setWindowTitle(QStringLiteral("Query \"1\""));
    auto *layout = new QVBoxLayout(document);
    auto *grid = new TframeCxdbgrid(document);
    layout->addWidget(grid);
    TframeCxdbgrid &frame = *grid;
    open(frame, QString::fromLatin1(kStallingSelect));
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(QTest::qWaitFor([&] { return frame.PgQuery->fetchedCount() >= 50; }, 30000));
    frame.DataSetLast1->trigger();
    ASSERT_TRUE(frame.isFetchingAll());
    expectErrorDialog(prompter, QStringLiteral("The database connection is busy with the statement running in the window "
                                               "\"Query \"1\"\""));
    frame.actSelectAllRecords->trigger();
    EXPECT_TRUE(prompter.allAnswersUsed());
    EXPECT_TRUE(frame.isFetchingAll());
    QTest::keyClick(frame.cxGridDBTable, Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !frame.isFetchingAll(); }, 30000));
    EXPECT_FALSE(frame.cxGridDBTable->selectionModel()->isRowSelected(1, QModelIndex()));
}

} // namespace
