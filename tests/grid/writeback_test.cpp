// Edits land where the user meant them: cell editors that write nothing unless changed, date
// and time values kept to the microsecond, hostile names and composite keys in the write-back
// statements.
#include "grid/fracxdbgrid.h"
#include "grid/griddatamodel.h"
#include "gridtestenv.h"
#include "platform/db/pgquery.h"
#include "support/errordialogs.h"
#include "support/pgtestdb.h"
#include "support/qstringprinter.h"
#include "support/statementrecorder.h"
#include "support/stoppedprocess.h"
#include "support/testenv.h"

#include <QAction>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace qv;
using namespace qv::test;

namespace {

QStringList writes(const StatementRecorder &recorder)
{
    QStringList out;
    for (const QString &s : recorder.built)
        if (s.startsWith(QLatin1String("UPDATE")) || s.startsWith(QLatin1String("INSERT")) ||
            s.startsWith(QLatin1String("DELETE")))
            out << s;
    return out;
}

struct EditFixture : ::testing::Test {
    TempProgramFolders folders;
    GridMain main;
    ScriptedPrompter prompter;
    TframeCxdbgrid frame;

    void open(const QString &sql)
    {
        frame.PgQuery->setSQL(sql);
        frame.PgQuery->open();
        frame.GetDefaultColumns(QString());
        frame.resize(900, 400);
        frame.show();
    }
    // Opens the cell's editor as a double click would.
    QWidget *openEditor(int row, int column)
    {
        frame.focusRecord(row, column);
        const QModelIndex index = frame.cxGridDBTable->currentIndex();
        frame.cxGridDBTable->edit(index);
        return frame.cxGridDBTable->indexWidget(index);
    }
    // Enter in the editor, then wait until the view closed it.
    void pressEnter(QWidget *editor)
    {
        QPointer<QWidget> guard = editor;
        QTest::keyClick(editor, Qt::Key_Return);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !guard || !guard->isVisible(); }));
    }
    QString table(const QString &name)
    {
        return main.value(QStringLiteral("SELECT string_agg(t::text, ';' ORDER BY t::text) FROM ") + name +
                          QStringLiteral(" t"));
    }
};

TEST_F(EditFixture, DateTimeCellsWriteOnlyWhatTheUserChanged)
{
    main.exec(QStringLiteral(
        "SET TIME ZONE 'Asia/Kolkata';"
        "DROP TABLE IF EXISTS dt; CREATE TABLE dt (id int PRIMARY KEY, ts timestamp, tz timestamptz);"
        "INSERT INTO dt VALUES (1, 'infinity', '-infinity'), (2, NULL, NULL),"
        " (3, '0044-03-15 10:00:00 BC', '2024-02-29 13:45:01.123456+05:30'),"
        " (4, '2024-02-29 13:45:01.123456', '2024-03-31 02:30:00+05:30'), (5, '2024-01-01', '2024-01-01')"));
    enum Kind { Text, Calendar };
    struct Case {
        int row, column;
        Kind editor;
        std::function<void(QWidget *)> change;
        QString stored;   // the cell as text after the change
    };
    auto type = [](const QString &text) {
        return [text](QWidget *w) {
            auto *edit = qobject_cast<QLineEdit *>(w);
            ASSERT_TRUE(edit);
            edit->selectAll();
            QTest::keyClicks(edit, text);
        };
    };
    auto step = [](QDateTimeEdit::Section section, int by) {
        return [section, by](QWidget *w) {
            auto *edit = qobject_cast<QDateTimeEdit *>(w);
            ASSERT_TRUE(edit);
            edit->setCurrentSection(section);
            edit->stepBy(by);
        };
    };
    const Case cases[] = {
        {0, 1, Text, type(QStringLiteral("2024-01-02 03:04:05")), QStringLiteral("2024-01-02 03:04:05")},
        {0, 2, Text, type(QStringLiteral("infinity")), QStringLiteral("infinity")},
        {1, 1, Calendar,
         [](QWidget *w) { qobject_cast<QDateTimeEdit *>(w)->setDateTime(QDateTime(QDate(2020, 5, 6), QTime(7, 8, 9), Qt::UTC)); },
         QStringLiteral("2020-05-06 07:08:09")},
        {2, 1, Text, type(QStringLiteral("0044-03-16 10:00:00 BC")), QStringLiteral("0044-03-16 10:00:00 BC")},
        {2, 2, Calendar, step(QDateTimeEdit::HourSection, 1), QStringLiteral("2024-02-29 14:45:01.123456+05:30")},
        {3, 1, Calendar, step(QDateTimeEdit::MinuteSection, 1), QStringLiteral("2024-02-29 13:46:01.123456")},
        // a wall-clock time that some local zones skip is kept as it is
        {3, 2, Calendar, step(QDateTimeEdit::DaySection, -1), QStringLiteral("2024-03-30 02:30:00+05:30")},
    };
    open(QStringLiteral("SELECT * FROM dt ORDER BY id"));
    const QString before = table(QStringLiteral("dt"));
    StatementRecorder recorder;
    // opening each editor and leaving it with Enter changes nothing
    for (const Case &c : cases) {
        QWidget *editor = openEditor(c.row, c.column);
        ASSERT_TRUE(editor) << c.row << "," << c.column;
        EXPECT_EQ(c.editor == Calendar, qobject_cast<QDateTimeEdit *>(editor) != nullptr) << c.row << "," << c.column;
        pressEnter(editor);
        EXPECT_EQ(frame.model()->state(), TGridDataModel::State::Browse) << c.row << "," << c.column;
        EXPECT_FALSE(frame.DataSetPost1->isEnabled());
        EXPECT_FALSE(frame.DataSetCancel1->isEnabled());
    }
    frame.focusRecord(4, 0);
    EXPECT_EQ(writes(recorder), QStringList());
    EXPECT_EQ(table(QStringLiteral("dt")), before);

    // changing one part stores exactly that change
    for (const Case &c : cases) {
        const QString column = c.column == 1 ? QStringLiteral("ts") : QStringLiteral("tz");
        const QString id = QString::number(c.row + 1);
        const QString others = main.value(QStringLiteral("SELECT string_agg(t::text, ';' ORDER BY t::text) FROM dt t WHERE id <> ") + id);
        QWidget *editor = openEditor(c.row, c.column);
        ASSERT_TRUE(editor);
        c.change(editor);
        pressEnter(editor);
        frame.focusRecord(4, 0);   // leaving the record posts it
        ASSERT_TRUE(writesSettled(frame));
        EXPECT_EQ(frame.model()->state(), TGridDataModel::State::Browse);
        EXPECT_EQ(main.value(QStringLiteral("SELECT ") + column + QStringLiteral("::text FROM dt WHERE id = ") + id), c.stored)
            << c.row << "," << c.column;
        EXPECT_EQ(main.value(QStringLiteral("SELECT string_agg(t::text, ';' ORDER BY t::text) FROM dt t WHERE id <> ") + id), others);
    }
    EXPECT_EQ(main.value(QStringLiteral("SELECT tz::text FROM dt WHERE id = 1")), QStringLiteral("infinity"));
    EXPECT_EQ(main.value(QStringLiteral("SELECT (tz IS NULL)::text FROM dt WHERE id = 2")), QStringLiteral("true"));
}

// The calendar shows a time stamp with zone in the session's zone; moved across a daylight-saving
// change, it keeps the wall-clock time the user chose (not the old offset).
TEST_F(EditFixture, ACalendarChangeAcrossADaylightSavingChangeKeepsTheChosenTime)
{
    main.exec(QStringLiteral("SET TIME ZONE 'America/New_York';"
                             "DROP TABLE IF EXISTS dst; CREATE TABLE dst (id int PRIMARY KEY, tz timestamptz);"
                             "INSERT INTO dst VALUES (1, '2024-01-15 12:00:00.25-05'), (2, '2024-11-03 01:30:00-04')"));
    open(QStringLiteral("SELECT * FROM dst ORDER BY id"));
    const struct {
        int row;
        QDateTime chosen;
        QString stored;
    } cases[] = {
        {0, QDateTime(QDate(2024, 7, 15), QTime(12, 0, 0), Qt::UTC), QStringLiteral("2024-07-15 12:00:00.25-04")},
        // within the same hour the old offset still tells the two 01:30 of that night apart
        {1, QDateTime(QDate(2024, 11, 3), QTime(1, 45, 0), Qt::UTC), QStringLiteral("2024-11-03 01:45:00-04")},
    };
    for (const auto &c : cases) {
        auto *editor = qobject_cast<QDateTimeEdit *>(openEditor(c.row, 1));
        ASSERT_TRUE(editor);
        editor->setDateTime(c.chosen);
        pressEnter(editor);
        frame.focusRecord(1 - c.row, 0);   // leaving the record posts it
        ASSERT_TRUE(writesSettled(frame));
        EXPECT_EQ(main.value(QStringLiteral("SELECT tz::text FROM dst WHERE id = ") + QString::number(c.row + 1)), c.stored);
    }
}

TEST_F(EditFixture, TextEditorsWriteNothingUnchangedAndEmptyNumbersAreNull)
{
    main.exec(QStringLiteral("DROP TABLE IF EXISTS te; CREATE TABLE te (id int PRIMARY KEY, name varchar(20), n int, "
                             "d date, t time, tt timetz, i interval);"
                             "INSERT INTO te VALUES (1, NULL, NULL, NULL, NULL, NULL, NULL),"
                             " (2, 'x', 7, '2024-02-29', '13:45:01.123456', '13:45:01.5+05:30', '1 mon 2 days 00:00:01.5')"));
    open(QStringLiteral("SELECT * FROM te ORDER BY id"));
    const QString before = table(QStringLiteral("te"));
    StatementRecorder recorder;
    for (int row : {0, 1})
        for (int column = 1; column < 7; ++column)
            pressEnter(openEditor(row, column));
    frame.focusRecord(0, 0);
    EXPECT_EQ(writes(recorder), QStringList());
    EXPECT_EQ(table(QStringLiteral("te")), before);

    // emptying a number cell makes it NULL, emptying a text cell makes it ''
    for (int column : {1, 2}) {
        auto *edit = qobject_cast<QLineEdit *>(openEditor(1, column));
        ASSERT_TRUE(edit);
        edit->clear();
        pressEnter(edit);
    }
    frame.DataSetPost1->trigger();
    ASSERT_TRUE(writesSettled(frame));
    EXPECT_EQ(main.value(QStringLiteral("SELECT concat_ws('/', name = '', n IS NULL, d) FROM te WHERE id = 2")),
              QStringLiteral("t/t/2024-02-29"));
}

TEST_F(EditFixture, AnEmptiedCellIsEmptyTextOnlyWhereTheTypeIsText)
{
    main.exec(QStringLiteral(
        "DROP TABLE IF EXISTS em; DROP TYPE IF EXISTS em_mood; DROP DOMAIN IF EXISTS em_text;"
        "CREATE TYPE em_mood AS ENUM ('ok', 'sad'); CREATE DOMAIN em_text AS text;"
        "CREATE TABLE em (id int PRIMARY KEY, u uuid, j jsonb, i inet, a int[], e em_mood, t text, v varchar(5),"
        " c char(3), d em_text, x xml);"
        "INSERT INTO em VALUES (1, 'a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11', '{\"k\": 1}', '10.0.0.1', '{1,2}', 'ok',"
        " 't', 'v', 'c', 'd', '<p/>')"));
    open(QStringLiteral("SELECT * FROM em"));
    for (int column = 1; column <= 10; ++column) {
        QWidget *editor = openEditor(0, column);
        ASSERT_TRUE(editor) << column;
        if (auto *line = qobject_cast<QLineEdit *>(editor)) {
            line->clear();
        } else {
            auto *memo = qobject_cast<TGridMemoEditor *>(editor);
            ASSERT_TRUE(memo) << column;
            memo->text()->clear();
            memo->okButton()->click();
            continue;
        }
        pressEnter(editor);
    }
    frame.DataSetPost1->trigger();
    ASSERT_TRUE(writesSettled(frame));
    EXPECT_EQ(frame.model()->state(), TGridDataModel::State::Browse);
    // NULL where '' is no value of the type; '' where it is a text of its own
    EXPECT_EQ(main.value(QStringLiteral("SELECT concat_ws(',', u IS NULL, j IS NULL, i IS NULL, a IS NULL, e IS NULL,"
                                        " t = '', v = '', c = '', d = '', x::text = '') FROM em")),
              QStringLiteral("t,t,t,t,t,t,t,t,t,t"));
}

TEST_F(EditFixture, TypingReplacesTheCellAndTheMemoKeepsReturnForNewLines)
{
    main.exec(QStringLiteral("DROP TABLE IF EXISTS ty; CREATE TABLE ty (id int PRIMARY KEY, name varchar(20), note text);"
                             "INSERT INTO ty VALUES (1, 'old', 'old memo')"));
    open(QStringLiteral("SELECT * FROM ty ORDER BY id"));
    TGridTableView *view = frame.cxGridDBTable;
    frame.focusRecord(0, 1);
    QTest::keyClick(view, 'N');
    auto *line = qobject_cast<QLineEdit *>(view->indexWidget(view->currentIndex()));
    ASSERT_TRUE(line);
    QTest::keyClicks(line, QStringLiteral("ew"));
    EXPECT_EQ(line->text(), QStringLiteral("New"));
    // the first typed key puts the record in Edit state
    EXPECT_EQ(frame.model()->state(), TGridDataModel::State::Edit);
    EXPECT_TRUE(frame.DataSetPost1->isEnabled());
    pressEnter(line);

    frame.focusRecord(0, 2);
    QTest::keyClick(view, 'M');
    auto *memo = qobject_cast<TGridMemoEditor *>(view->indexWidget(view->currentIndex()));
    ASSERT_TRUE(memo);
    EXPECT_EQ(memo->text()->toPlainText(), QStringLiteral("M"));
    EXPECT_TRUE(memo->text()->toolTip().contains(QStringLiteral("Shift+Return")));
    QTest::keyClick(memo->text(), Qt::Key_Return, Qt::ShiftModifier);   // a new line, the edit goes on
    QTest::keyClicks(memo->text(), QStringLiteral("two"));
    ASSERT_TRUE(view->indexWidget(view->currentIndex()));
    QPointer<QWidget> guard = memo;
    QTest::keyClick(memo->text(), Qt::Key_Return);   // Return finishes the edit
    EXPECT_TRUE(QTest::qWaitFor([&] { return !guard || !guard->isVisible(); }));
    frame.DataSetPost1->trigger();
    ASSERT_TRUE(writesSettled(frame));
    EXPECT_EQ(table(QStringLiteral("ty")), QStringLiteral("(1,New,\"M\ntwo\")"));

    // the OK button finishes too; Escape drops the edit
    auto *again = qobject_cast<TGridMemoEditor *>(openEditor(0, 2));
    ASSERT_TRUE(again);
    QTest::keyClicks(again->text(), QStringLiteral("gone"));
    QTest::keyClick(again->text(), Qt::Key_Escape);
    EXPECT_EQ(frame.model()->state(), TGridDataModel::State::Browse);
    again = qobject_cast<TGridMemoEditor *>(openEditor(0, 2));
    ASSERT_TRUE(again);
    QTest::keyClicks(again->text(), QStringLiteral("by button"));
    again->okButton()->click();
    frame.DataSetPost1->trigger();
    ASSERT_TRUE(writesSettled(frame));
    EXPECT_EQ(main.value(QStringLiteral("SELECT note FROM ty")), QStringLiteral("by button"));
    // Post and Cancel with the memo still open: what was typed is written, or dropped
    again = qobject_cast<TGridMemoEditor *>(openEditor(0, 2));
    ASSERT_TRUE(again);
    QTest::keyClicks(again->text(), QStringLiteral("posted"));
    QTest::keyClick(again->text(), Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_TRUE(frame.DataSetPost1->isEnabled());
    frame.DataSetPost1->trigger();
    ASSERT_TRUE(writesSettled(frame));
    EXPECT_EQ(main.value(QStringLiteral("SELECT note FROM ty")), QStringLiteral("posted\n"));
    again = qobject_cast<TGridMemoEditor *>(openEditor(0, 2));
    ASSERT_TRUE(again);
    QTest::keyClicks(again->text(), QStringLiteral("dropped"));
    frame.DataSetCancel1->trigger();
    EXPECT_EQ(frame.model()->state(), TGridDataModel::State::Browse);
    EXPECT_EQ(frame.model()->displayText(0, 2), QStringLiteral("posted\n"));
    // leaving the memo for another control keeps what was typed
    again = qobject_cast<TGridMemoEditor *>(openEditor(0, 2));
    ASSERT_TRUE(again);
    QTest::keyClicks(again->text(), QStringLiteral("left"));
    QPointer<QWidget> leaving = again;
    frame.cxGroupBy->setFocus();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !leaving || !leaving->isVisible(); }));
    frame.DataSetPost1->trigger();
    ASSERT_TRUE(writesSettled(frame));
    EXPECT_EQ(main.value(QStringLiteral("SELECT note FROM ty")), QStringLiteral("left"));
}

TEST_F(EditFixture, ReturnInAMemoOpenedToLookAtItKeepsTheValue)
{
    main.exec(QStringLiteral("DROP TABLE IF EXISTS mr; CREATE TABLE mr (id int PRIMARY KEY, note text);"
                             "INSERT INTO mr VALUES (1, 'keep me'), (2, NULL)"));
    open(QStringLiteral("SELECT * FROM mr ORDER BY id"));
    const QString before = table(QStringLiteral("mr"));
    StatementRecorder recorder;
    // opened as a double click opens it, the whole value selected: Return closes it unchanged
    for (int row : {0, 1}) {
        auto *memo = qobject_cast<TGridMemoEditor *>(openEditor(row, 1));
        ASSERT_TRUE(memo);
        EXPECT_EQ(frame.model()->state(), TGridDataModel::State::Browse) << row;   // looking changes nothing
        EXPECT_FALSE(frame.DataSetPost1->isEnabled());
        QPointer<QWidget> guard = memo;
        QTest::keyClick(memo->text(), Qt::Key_Return);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !guard || !guard->isVisible(); })) << row;
        EXPECT_EQ(frame.model()->state(), TGridDataModel::State::Browse) << row;
    }
    frame.focusRecord(0, 0);
    EXPECT_EQ(writes(recorder), QStringList());
    EXPECT_EQ(table(QStringLiteral("mr")), before);
    // with the cursor placed in the text, Shift+Return starts a new line there
    auto *memo = qobject_cast<TGridMemoEditor *>(openEditor(0, 1));
    ASSERT_TRUE(memo);
    QTest::keyClick(memo->text(), Qt::Key_End, Qt::ControlModifier);
    QTest::keyClick(memo->text(), Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClicks(memo->text(), QStringLiteral("too"));
    memo->okButton()->click();
    frame.DataSetPost1->trigger();
    ASSERT_TRUE(writesSettled(frame));
    EXPECT_EQ(main.value(QStringLiteral("SELECT note FROM mr WHERE id = 1")), QStringLiteral("keep me\ntoo"));
    // a value typed in and finished with Return has no line break at its end
    frame.focusRecord(1, 1);
    QTest::keyClick(frame.cxGridDBTable, 'a');
    memo = qobject_cast<TGridMemoEditor *>(frame.cxGridDBTable->indexWidget(frame.cxGridDBTable->currentIndex()));
    ASSERT_TRUE(memo);
    QPointer<QWidget> guard = memo;
    QTest::keyClick(memo->text(), Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !guard || !guard->isVisible(); }));
    frame.DataSetPost1->trigger();
    ASSERT_TRUE(writesSettled(frame));
    EXPECT_EQ(main.value(QStringLiteral("SELECT note FROM mr WHERE id = 2")), QStringLiteral("a"));
}

TEST_F(EditFixture, EnterMovesToTheNextCellWhenTheOptionSaysSo)
{
    main.exec(QStringLiteral("DROP TABLE IF EXISTS en; CREATE TABLE en (id int PRIMARY KEY, a int, b int, c int);"
                             "INSERT INTO en VALUES (1, 1, 1, 1)"));
    for (const bool next : {false, true}) {
        frame.cxGridDBTable->enterNextCell = next;
        open(QStringLiteral("SELECT * FROM en"));
        QWidget *editor = openEditor(0, 1);
        ASSERT_TRUE(editor);
        pressEnter(editor);
        EXPECT_EQ(frame.focusedColumn(), next ? 2 : 1);
    }
}

TEST_F(EditFixture, WriteBackNamesTheColumnAndKeyWhateverTheyHold)
{
    for (const QString &key : {QStringLiteral("k%1"), QStringLiteral("k%2")}) {
        main.exec(QStringLiteral("DROP TABLE IF EXISTS \"h%2\"; CREATE TABLE \"h%2\" (\"") + key +
                  QStringLiteral("\" int PRIMARY KEY, \"a%2\" text, a1 text, \"\"\"Q\"\"\" text, k1 int, k2 int);"
                                 "INSERT INTO \"h%2\" VALUES (1, 'x1', 'y1', 'q1', 2, 2), (2, 'x2', 'y2', 'q2', 1, 1)"));
        open(QStringLiteral("SELECT * FROM \"h%2\" ORDER BY 1"));
        TGridDataModel *m = frame.model();
        ASSERT_FALSE(m->isReadOnly()) << m->readOnlyReason().toStdString();
        // one changed column: the key is the statement's second parameter
        m->setFieldValue(0, 1, QStringLiteral("new"));
        m->post();
        EXPECT_EQ(table(QStringLiteral("\"h%2\"")), QStringLiteral("(1,new,y1,q1,2,2);(2,x2,y2,q2,1,1)")) << key.toStdString();
        m->setFieldValue(0, 3, QStringLiteral("q%1"));
        m->setFieldValue(0, 2, QStringLiteral("a%2"));
        m->post();
        EXPECT_EQ(table(QStringLiteral("\"h%2\"")), QStringLiteral("(1,new,a%2,q%1,2,2);(2,x2,y2,q2,1,1)")) << key.toStdString();
        m->deleteRow(1);
        EXPECT_EQ(table(QStringLiteral("\"h%2\"")), QStringLiteral("(1,new,a%2,q%1,2,2)")) << key.toStdString();
    }
}

TEST_F(EditFixture, GeneratedColumnsAreNotEditable)
{
    main.exec(QStringLiteral("DROP TABLE IF EXISTS gq; CREATE TABLE gq (id int PRIMARY KEY, a int,"
                             " g int GENERATED ALWAYS AS (a * 2) STORED); INSERT INTO gq (id, a) VALUES (1, 3)"));
    open(QStringLiteral("SELECT id, g, a FROM gq"));
    TGridDataModel *m = frame.model();
    ASSERT_FALSE(m->isReadOnly());
    EXPECT_TRUE(m->flags(m->index(0, 2)) & Qt::ItemIsEditable);
    EXPECT_FALSE(m->flags(m->index(0, 1)) & Qt::ItemIsEditable);
    EXPECT_FALSE(openEditor(0, 1));
    StatementRecorder recorder;
    try {
        m->setFieldValue(0, 1, QStringLiteral("9"));
        FAIL() << "a generated column took a value";
    } catch (const EGridError &e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QStringLiteral("generated"))) << e.what();
    }
    m->cancel();
    // a new record leaves it to the server, and shows what the server computed
    m->setFieldValue(m->append(), 0, QStringLiteral("2"));
    m->setFieldValue(1, 2, QStringLiteral("5"));
    m->post();
    EXPECT_EQ(m->displayText(1, 1), QStringLiteral("10"));
    EXPECT_EQ(table(QStringLiteral("gq")), QStringLiteral("(1,3,6);(2,5,10)"));
}

TEST_F(EditFixture, CompositeKeyUsesEveryKeyColumn)
{
    main.exec(QStringLiteral("DROP TABLE IF EXISTS ck; CREATE TABLE ck (a int, b int, v text, PRIMARY KEY (a, b));"
                             "INSERT INTO ck VALUES (1, 1, 'p'), (1, 2, 'q'), (2, 1, 'r')"));
    open(QStringLiteral("SELECT v, b, a FROM ck ORDER BY a, b"));
    TGridDataModel *m = frame.model();
    m->setFieldValue(1, 0, QStringLiteral("Q"));
    m->post();
    EXPECT_EQ(table(QStringLiteral("ck")), QStringLiteral("(1,1,p);(1,2,Q);(2,1,r)"));
    m->deleteRow(0);
    EXPECT_EQ(table(QStringLiteral("ck")), QStringLiteral("(1,2,Q);(2,1,r)"));
    // a changed key part finds the row by its old values
    m->setFieldValue(1, 1, QStringLiteral("5"));
    m->post();
    EXPECT_EQ(table(QStringLiteral("ck")), QStringLiteral("(1,2,Q);(2,5,r)"));
}

} // namespace

// A Post that waits on another session's row lock leaves the window alive: Esc cancels it,
// the edit stays in the grid, nothing was written, and the connection runs the next statement.
// The same holds for a Delete.
TEST_F(EditFixture, AWriteWaitingOnARowLockIsCancelledAndTheEditKept)
{
    main.exec(QStringLiteral("DROP TABLE IF EXISTS locked; CREATE TABLE locked (id int PRIMARY KEY, v text);"
                             "INSERT INTO locked VALUES (1, 'a'), (2, 'z')"));
    open(QStringLiteral("SELECT * FROM locked ORDER BY id"));
    frame.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&frame));
    frame.cxGridDBTable->setFocus();
    auto other = gridConnection();
    other->executeCommand(QStringLiteral("BEGIN"));
    other->executeCommand(QStringLiteral("SELECT * FROM locked FOR UPDATE"));
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(10);
    const auto cancelWhileItWaits = [&](const char *statement) {
        ASSERT_TRUE(frame.isWriting());
        ASSERT_TRUE(waitForRunningStatement(main.connection->databaseName(), main.connection->backendPid(),
                                            QString::fromLatin1(statement)));
        const int before = ticks;
        ASSERT_TRUE(QTest::qWaitFor([&] { return ticks > before; }));   // the event loop runs meanwhile
        EXPECT_TRUE(frame.actCancelFetch->isEnabled());
        EXPECT_FALSE(frame.DataSetPost1->isEnabled());
        QTest::keyClick(frame.cxGridDBTable, Qt::Key_Escape);
        ASSERT_TRUE(writesSettled(frame));
    };

    frame.focusRecord(0, 1);
    frame.model()->setFieldValue(0, 1, QStringLiteral("b"));
    frame.DataSetPost1->trigger();
    // a Refresh meanwhile is refused, naming the window, and drops neither rows nor the edit
    ASSERT_TRUE(waitForRunningStatement(main.connection->databaseName(), main.connection->backendPid(),
                                        QStringLiteral("UPDATE")));
    expectErrorDialog(prompter, QStringLiteral("The database connection is busy"));
    frame.DataSetRefresh1->trigger();
    prompter.clearRecords();
    EXPECT_EQ(frame.model()->rowCount(), 2);
    cancelWhileItWaits("UPDATE");
    EXPECT_TRUE(prompter.records().empty());   // a cancel is no error to report
    EXPECT_EQ(frame.model()->state(), TGridDataModel::State::Edit);
    EXPECT_EQ(frame.model()->displayText(0, 1), QStringLiteral("b"));
    EXPECT_TRUE(frame.DataSetPost1->isEnabled());
    frame.DataSetCancel1->trigger();
    EXPECT_EQ(frame.model()->displayText(0, 1), QStringLiteral("a"));

    frame.focusRecord(1, 1);
    frame.DataSetDelete1->trigger();
    cancelWhileItWaits("DELETE");
    EXPECT_EQ(frame.model()->rowCount(), 2);

    other->executeCommand(QStringLiteral("ROLLBACK"));
    EXPECT_EQ(table(QStringLiteral("locked")), QStringLiteral("(1,a);(2,z)"));
    frame.focusRecord(0, 1);
    frame.model()->setFieldValue(0, 1, QStringLiteral("b"));
    frame.DataSetPost1->trigger();
    ASSERT_TRUE(writesSettled(frame));
    EXPECT_EQ(frame.model()->state(), TGridDataModel::State::Browse);
    EXPECT_EQ(table(QStringLiteral("locked")), QStringLiteral("(1,b);(2,z)"));
}

// A write whose server does not act on the cancel (its backend stopped): the window cannot close
// while it writes, and the connection is busy, so a second Esc asks whether to drop the
// connection. No keeps waiting, and the write ends once the server goes on; Yes drops the
// connection at once and the write ends with the edit kept. The event loop runs throughout.
TEST_F(EditFixture, ASecondEscOffersToDropAConnectionWhoseServerDoesNotStopTheWrite)
{
    main.exec(QStringLiteral("DROP TABLE IF EXISTS unheard; CREATE TABLE unheard (id int PRIMARY KEY, v text);"
                             "INSERT INTO unheard VALUES (1, 'a')"));
    open(QStringLiteral("SELECT * FROM unheard"));
    frame.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&frame));
    frame.cxGridDBTable->setFocus();
    auto other = gridConnection();
    other->executeCommand(QStringLiteral("BEGIN"));
    other->executeCommand(QStringLiteral("SELECT * FROM unheard FOR UPDATE"));
    const int backend = main.connection->backendPid();
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(5);
    const auto loopRuns = [&] {
        const int before = ticks;
        return QTest::qWaitFor([&] { return ticks > before + 3; }, 10000);
    };
    const QString question = QStringLiteral("The server has not stopped the statement.\n"
                                            "Drop the connection to the database? Any open transaction is rolled back; the statement "
                                            "may still complete if the server goes on.");
    const auto escTwiceWhileTheServerIsQuiet = [&](StoppedProcess &quiet, QMessageBox::StandardButton answer) {
        ASSERT_TRUE(quiet.stopped());
        QTest::keyClick(frame.cxGridDBTable, Qt::Key_Escape);   // the cancel nobody acts on
        ASSERT_TRUE(loopRuns());
        ASSERT_TRUE(frame.isWriting());
        prompter.answerMessage(answer);
        QTest::keyClick(frame.cxGridDBTable, Qt::Key_Escape);
        EXPECT_FALSE(quiet.rescued()) << "the window waited on the quiet server";
        ASSERT_FALSE(prompter.records().empty());
        EXPECT_EQ(prompter.records().back().text, question);
        EXPECT_EQ(prompter.records().back().defaultButton, QMessageBox::No);
        EXPECT_TRUE(loopRuns());
    };

    frame.focusRecord(0, 1);
    frame.model()->setFieldValue(0, 1, QStringLiteral("b"));
    frame.DataSetPost1->trigger();
    ASSERT_TRUE(waitForLockWait(*other, backend));
    {
        StoppedProcess quiet(backend, std::chrono::seconds(30));
        escTwiceWhileTheServerIsQuiet(quiet, QMessageBox::No);

        EXPECT_TRUE(frame.isWriting());
    }
    ASSERT_TRUE(writesSettled(frame));   // the cancel that reached the backend stops the write
    EXPECT_EQ(frame.model()->state(), TGridDataModel::State::Edit);
    EXPECT_TRUE(main.connection->isConnected());

    frame.DataSetPost1->trigger();
    ASSERT_TRUE(waitForLockWait(*other, backend));
    {
        StoppedProcess quiet(backend, std::chrono::seconds(30));
        escTwiceWhileTheServerIsQuiet(quiet, QMessageBox::Yes);
        EXPECT_FALSE(main.connection->isConnected());
        EXPECT_FALSE(frame.isWriting());
        EXPECT_EQ(frame.model()->state(), TGridDataModel::State::Edit);   // nothing typed is lost
        EXPECT_EQ(frame.model()->displayText(0, 1), QStringLiteral("b"));
    }
    // Once it goes on, the backend takes the cancel it was sent, finds the connection gone and
    // ends, while the row is still locked: the write never lands.
    EXPECT_TRUE(waitForBackendGone(*other, backend));
    other->executeCommand(QStringLiteral("ROLLBACK"));
    EXPECT_EQ(queryValue(*other, QStringLiteral("SELECT string_agg(t::text, ';') FROM unheard t")), QStringLiteral("(1,a)"));
    EXPECT_TRUE(prompter.allAnswersUsed());
    frame.DataSetCancel1->trigger();   // the edit is the user's to drop; nothing is left running
    EXPECT_EQ(frame.model()->state(), TGridDataModel::State::Browse);
}

// Closing a window with an edited record writes the record first, without holding the event
// loop: a write waiting on a row lock keeps the window open, cancellable and the edit kept;
// once the record is written the window closes.
TEST_F(EditFixture, ClosingAWindowWritesItsEditWithoutFreezing)
{
    main.exec(QStringLiteral("DROP TABLE IF EXISTS closing; CREATE TABLE closing (id int PRIMARY KEY, v text);"
                             "INSERT INTO closing VALUES (1, 'a')"));
    QWidget form;
    auto *grid = new TframeCxdbgrid(&form);
    (new QVBoxLayout(&form))->addWidget(grid);
    grid->PgQuery->setSQL(QStringLiteral("SELECT * FROM closing"));
    grid->PgQuery->open();
    grid->GetDefaultColumns(QString());
    form.show();
    auto other = gridConnection();
    other->executeCommand(QStringLiteral("BEGIN"));
    other->executeCommand(QStringLiteral("SELECT * FROM closing FOR UPDATE"));
    grid->model()->setFieldValue(0, 1, QStringLiteral("b"));

    EXPECT_FALSE(form.close());
    ASSERT_TRUE(grid->isWriting());
    ASSERT_TRUE(waitForRunningStatement(main.connection->databaseName(), main.connection->backendPid(),
                                        QStringLiteral("UPDATE")));
    grid->actCancelFetch->trigger();
    ASSERT_TRUE(writesSettled(*grid));
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(grid->model()->state(), TGridDataModel::State::Edit);
    EXPECT_EQ(grid->model()->displayText(0, 1), QStringLiteral("b"));
    EXPECT_EQ(table(QStringLiteral("closing")), QStringLiteral("(1,a)"));

    other->executeCommand(QStringLiteral("ROLLBACK"));
    form.close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form.isVisible(); }));
    EXPECT_EQ(table(QStringLiteral("closing")), QStringLiteral("(1,b)"));
}

// A grid that goes with an edited record after its connection has gone (the program ending)
// cannot write it: it says so, naming the reason, rather than crashing.
TEST_F(EditFixture, AnEditLeftWithoutItsConnectionIsReportedNotWritten)
{
    main.exec(QStringLiteral("DROP TABLE IF EXISTS orphan; CREATE TABLE orphan (id int PRIMARY KEY, v text);"
                             "INSERT INTO orphan VALUES (1, 'a')"));
    auto connection = gridConnection();
    auto grid = std::make_unique<TframeCxdbgrid>();
    grid->PgQuery->setConnection(connection.get());
    grid->PgQuery->setSQL(QStringLiteral("SELECT * FROM orphan"));
    grid->PgQuery->open();
    grid->GetDefaultColumns(QString());
    grid->model()->setFieldValue(0, 1, QStringLiteral("b"));
    connection.reset();
    expectErrorDialog(prompter, QStringLiteral("not written"));
    grid.reset();
    EXPECT_TRUE(prompter.allAnswersUsed());
    EXPECT_EQ(table(QStringLiteral("orphan")), QStringLiteral("(1,a)"));
}

// A value too long for a cell editor is refused at once with the reason, whichever editor the
// column has; nothing goes into edit state and nothing is written.
TEST_F(EditFixture, AHugeValueIsRefusedByTheCellEditorWithTheReason)
{
    main.exec(QStringLiteral("DROP TABLE IF EXISTS huge; CREATE TABLE huge (id int PRIMARY KEY, name varchar, note text);"
                             "INSERT INTO huge VALUES (1, repeat('n', 3000000), repeat('m', 3000000))"));
    open(QStringLiteral("SELECT * FROM huge"));
    StatementRecorder recorder;
    for (int column : {1, 2}) {
        prompter.clearRecords();
        prompter.answerMessage(QMessageBox::Ok);
        EXPECT_EQ(openEditor(0, column), nullptr) << column;
        ASSERT_TRUE(QTest::qWaitFor([&] { return !prompter.records().empty(); })) << column;
        EXPECT_TRUE(prompter.records().front().text.contains(QStringLiteral("3.0 MB long: too long to edit")))
            << prompter.records().front().text.toStdString();
        EXPECT_EQ(frame.model()->state(), TGridDataModel::State::Browse);
    }
    EXPECT_EQ(writes(recorder), QStringList());
    // under a megabyte the limit is told in kilobytes
    main.exec(QStringLiteral("UPDATE huge SET note = repeat('m', 300000)"));
    open(QStringLiteral("SELECT * FROM huge"));
    prompter.clearRecords();
    prompter.answerMessage(QMessageBox::Ok);
    EXPECT_EQ(openEditor(0, 2), nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !prompter.records().empty(); }));
    EXPECT_TRUE(prompter.records().front().text.contains(QStringLiteral("293 KB long: too long to edit")))
        << prompter.records().front().text.toStdString();
    // a value under the limit opens; one line too long to wrap quickly is shown unwrapped
    // (wrapping a long run without blanks takes minutes), lines of the usual length wrap
    const struct {
        const char *value;
        QPlainTextEdit::LineWrapMode wrap;
    } cases[] = {{"repeat('m', 200000)", QPlainTextEdit::NoWrap},
                 {"repeat('a line of text' || chr(10), 10000)", QPlainTextEdit::WidgetWidth},
                 {"'short'", QPlainTextEdit::WidgetWidth}};
    for (const auto &c : cases) {
        main.exec(QStringLiteral("UPDATE huge SET note = ") + QString::fromLatin1(c.value));
        open(QStringLiteral("SELECT * FROM huge"));
        QWidget *editor = openEditor(0, 2);
        ASSERT_NE(editor, nullptr) << c.value;
        auto *text = editor->findChild<QPlainTextEdit *>(QStringLiteral("memoText"));
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text->lineWrapMode(), c.wrap) << c.value;
        QTest::keyClick(editor, Qt::Key_Escape);
    }
}

// Refresh posts an edited record before it reloads: a written one is read back with the new
// rows; one the server refuses shows the error and stays in the grid as typed, not reloaded.
// A second Refresh after the refusal tries the post again rather than dropping the edit.
TEST_F(EditFixture, RefreshPostsTheEditedRecordFirst)
{
    main.exec(QStringLiteral("DROP TABLE IF EXISTS refreshed; CREATE TABLE refreshed (id int PRIMARY KEY, "
                             "v text CHECK (v <> 'bad')); INSERT INTO refreshed VALUES (1, 'a')"));
    open(QStringLiteral("SELECT * FROM refreshed ORDER BY id"));
    struct Case {
        QString typed;
        int refreshes;
        QString stored;
        bool kept;
    };
    const Case cases[] = {
        {QStringLiteral("bad"), 2, QStringLiteral("a"), true},
        {QStringLiteral("b"), 1, QStringLiteral("b"), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        frame.model()->setFieldValue(0, 1, c.typed);
        ASSERT_TRUE(frame.DataSetPost1->isEnabled());
        main.exec(QStringLiteral("INSERT INTO refreshed VALUES (2, 'other') ON CONFLICT DO NOTHING"));
        for (int i = 0; i < c.refreshes; ++i) {
            if (c.kept)
                expectErrorDialog(prompter, QStringLiteral("refreshed_v_check"));
            frame.DataSetRefresh1->trigger();
            ASSERT_TRUE(writesSettled(frame));
        }
        EXPECT_TRUE(prompter.allAnswersUsed());
        EXPECT_EQ(main.value(QStringLiteral("SELECT v FROM refreshed WHERE id = 1")), c.stored);
        EXPECT_EQ(frame.model()->state() != TGridDataModel::State::Browse, c.kept);
        EXPECT_EQ(frame.model()->displayText(0, 1), c.typed);
        // reloaded only once the edit was written: the other session's row shows then
        EXPECT_EQ(frame.model()->rowCount(), c.kept ? 1 : 2);
        if (c.kept)
            frame.DataSetCancel();
    }
}
