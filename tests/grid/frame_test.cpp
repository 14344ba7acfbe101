// The data grid frame: options read at creation, the charset table, columns and their
// editors, record count, the card view, and the clipboard keys.
#include "common/guard.h"
#include "common/options.h"
#include "grid/fracxdbgrid.h"
#include "grid/gridclipcx.h"
#include "grid/gridgroup.h"
#include "gridtestenv.h"
#include "platform/db/pgquery.h"
#include "support/pgtestdb.h"
#include "support/qstringprinter.h"
#include "support/testenv.h"

#include <QImage>
#include <QAction>
#include <QHeaderView>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace qv;
using namespace qv::test;

namespace {

// Each listed name maps to its number, and the match is case-sensitive: "baltic" and "DEFAULT" get
// 0, the same as the empty and unknown names. "Default" maps to 1, so a name that is not found can
// be told apart from Default.
TEST(GridFontCharset, Table)
{
    // The last row has text after a run of blanks and still yields 128, because only the text
    // before the first blank is compared.
    const QList<QPair<QString, int>> cases = {
        {"Default", 1},      {"Western", 0},     {"Russian", 204},      {"Hebrew", 177},     {"Arabic", 178},
        {"Greek", 161},      {"Turkish", 162},   {"Baltic", 186},       {"Central Europe", 238}, {"Vietnamese", 163},
        {"JOHAB", 130},      {"THAI", 222},      {"GB2312", 134},       {"CHINESEBIG5", 136}, {"SHIFTJI", 128},
        {"HANGEUL", 129},    {"MAC", 77},        {"OEM", 255},          {"Symbol", 2},
        {"", 0},             {"baltic", 0},      {"DEFAULT", 0},        {"Klingon", 0},
        // the account list's item text is matched by its text up to the first blank
        {"SHIFTJI  (Japanese shift-JIS characters)", 128},
    };
    // The name is streamed into the failure message so that a failing row can be identified among
    // the many cases.
    for (const auto &c : cases)
        EXPECT_EQ(GridFontCharset(c.first), c.second) << c.first.toStdString();
}

// gtest builds a new fixture for each TEST_F. The members are constructed in declaration order and
// destroyed in reverse, so the folders outlive the main object and the prompter.
struct FrameFixture : ::testing::Test {
    TempProgramFolders folders;
    // main gives the checks their own way to read server state (value, exec, connection),
    // independent of what the frame shows. It also holds DSSH, which is set before a frame is
    // built.
    GridMain main;
    // The expected dialogs and answers are queued here, through expectErrorDialog and
    // answerMessage. records() lists what was shown, so records().empty() means no dialog
    // appeared.
    ScriptedPrompter prompter;
};

// The frame's options and tab setup are checked on a newly constructed frame, before any data is
// opened.
TEST_F(FrameFixture, DefaultsAndGridMode)
{
    TframeCxdbgrid frame;
    const TGridOptions &o = frame.options();
    EXPECT_TRUE(o.GridMode);
    EXPECT_TRUE(o.RowSizing);
    EXPECT_TRUE(o.StandardGroupRows);
    EXPECT_TRUE(frame.UseCalendar);
    EXPECT_FALSE(frame.UseRowNumber);
    EXPECT_EQ(frame.cxPacoData->tabText(0), QStringLiteral("Data"));
    EXPECT_EQ(frame.cxPacoData->tabText(1), QStringLiteral("&Form"));
    EXPECT_EQ(frame.cxPacoData->tabPosition(), QTabWidget::South);
    // The statement orders by descending id, so the view's first row shows whether the grid kept
    // the server's order.
    frame.PgQuery->setSQL(QStringLiteral("SELECT * FROM big ORDER BY id DESC"));
    frame.OpenDataSet();
    frame.show();
    // In grid mode the open reads only the first 50 records, not all 100000 rows of big.
    EXPECT_EQ(frame.model()->rowCount(), 50);
    // the view keeps the statement's order until the user sorts
    EXPECT_EQ(frame.cxGridDBTable->model()->index(0, 0).data().toString(), QStringLiteral("100000"));
    // A column sort needs every record, so it starts reading the rest of the result. The wait
    // below continues until that read ends, with readProgress used as the progress measure.
    frame.cxGridDBTable->sortByColumn(0, Qt::AscendingOrder);   // sorting reads every record first
    ASSERT_TRUE(waitWhileProgressing([&] { return !frame.isFetchingAll(); }, [&] { return readProgress(frame); }));
    EXPECT_EQ(frame.model()->rowCount(), 100000);
    // After the full read, row 0 is id 1 in ascending order, and the count has grown from 50 to
    // 100000.
    EXPECT_EQ(frame.cxGridDBTable->model()->index(0, 0).data().toString(), QStringLiteral("1"));
}

TEST_F(FrameFixture, TunnelFetchesEveryRowWhateverTheOption)
{
    // DSSH is set, and fetch-all is turned off, before the frame exists, because the frame reads
    // both when it is constructed.
    main.DSSH = true;
    opt::FetchAllRecordsGrid.write(false);
    TframeCxdbgrid frame;
    // Grid mode is off, which is why the open below reads everything at once rather than only the
    // first 50 records.
    EXPECT_FALSE(frame.options().GridMode);
    frame.PgQuery->setSQL(QStringLiteral("SELECT * FROM big"));
    frame.OpenDataSet();
    EXPECT_EQ(frame.model()->rowCount(), 100000);
    // fetchedCount confirms that the query itself read all 100000 rows, not just the model.
    EXPECT_EQ(frame.PgQuery->fetchedCount(), 100000);
}

TEST_F(FrameFixture, TypedKeysSearchAfterTheGridWasBusy)
{
    // With auto search on, typed keys go to the search and must not open an editor.
    opt::AutoSearch.write(true);
    TframeCxdbgrid frame;
    frame.PgQuery->setSQL(QStringLiteral("SELECT * FROM big"));
    frame.OpenDataSet();
    // AnyKeyPressed must be off both before and after the busy period. Otherwise typing a letter
    // would start an edit instead of a search.
    EXPECT_FALSE(frame.cxGridDBTable->editTriggers() & QAbstractItemView::AnyKeyPressed);
    frame.cxGridDBTable->sortByColumn(0, Qt::AscendingOrder);   // busy while every record is read
    ASSERT_TRUE(waitWhileProgressing([&] { return !frame.isFetchingAll(); }, [&] { return readProgress(frame); }));
    // After the busy sort, the triggers are restored to what auto search needs: double click
    // edits, and typed keys stay off.
    EXPECT_FALSE(frame.cxGridDBTable->editTriggers() & QAbstractItemView::AnyKeyPressed);
    EXPECT_TRUE(frame.cxGridDBTable->editTriggers() & QAbstractItemView::DoubleClicked);
}

TEST_F(FrameFixture, RowNumbersInAnIndicatorOfTheGivenWidth)
{
    struct Case {
        const char *size;
        int width;
    };
    // Row numbers are on, so the indicator column is sized from the RowSize text.
    opt::RowNumber.write(true);
    // "32" sets a width of 32, while "abc" and the empty text both fall back to 20.
    for (const Case c : {Case{"32", 32}, Case{"abc", 20}, Case{"", 20}}) {
        opt::RowSize.write(QString::fromLatin1(c.size));
        // The frame is built inside the loop, after the option is written, because the options are
        // read at creation.
        TframeCxdbgrid frame;   // a text that is no number does not stop the frame
        frame.PgQuery->setSQL(QStringLiteral("SELECT id FROM big ORDER BY id LIMIT 5"));
        frame.OpenDataSet();
        frame.resize(400, 300);
        frame.show();
        TGridIndicator *indicator = frame.cxGridDBTable->indicator();
        EXPECT_EQ(indicator->indicatorWidth(), c.width) << c.size;
        EXPECT_EQ(indicator->width(), c.width) << c.size;
        // The numbering starts at 0: row 0 shows "0" and row 2 shows "2", one less than the id in
        // that row.
        EXPECT_EQ(indicator->cellText(0), QStringLiteral("0"));
        EXPECT_EQ(indicator->cellText(2), QStringLiteral("2"));
    }
}

// With "Row Number" off the indicator shows no numbers at all (neither its own nor the model's);
// with it on every data row shows its number.
TEST_F(FrameFixture, RowNumbersOnlyWhenTheOptionIsOn)
{
    // The frame is rebuilt for each setting, since RowNumber is read only when a frame is created.
    for (const bool on : {false, true}) {
        opt::RowNumber.write(on);
        opt::RowSize.write(QStringLiteral("32"));
        TframeCxdbgrid frame;
        frame.PgQuery->setSQL(QStringLiteral("SELECT id FROM big ORDER BY id LIMIT 12"));
        frame.OpenDataSet();
        frame.resize(400, 400);
        frame.show();
        TGridIndicator *indicator = frame.cxGridDBTable->indicator();
        // grab renders the indicator into a pixmap, so the drawn text can be checked pixel by
        // pixel.
        const QImage image = indicator->grab().toImage();
        // dark pixels inside a section, away from its frame: the drawn number
        auto inked = [&](int row) {
            const int top = indicator->sectionViewportPosition(row);
            int dark = 0;
            for (int y = top + 4; y < top + indicator->sectionSize(row) - 4; ++y)
                for (int x = 4; x < image.width() - 4; ++x)
                    dark += qGray(image.pixel(x, y)) < 128 ? 1 : 0;
            return dark;
        };
        // The picture must reach past the bottom of row 6, or the scan of row 6 would read outside
        // the image.
        ASSERT_GT(image.height(), indicator->sectionViewportPosition(6) + indicator->sectionSize(6));
        // Rows 0, 3 and 6 sample the start and the middle of the 12 rows. All three must be blank
        // when the option is off and inked when it is on.
        for (int row : {0, 3, 6})
            EXPECT_EQ(inked(row) > 0, on) << "row " << row << (on ? " with" : " without") << " the option";
    }
}

TEST_F(FrameFixture, DefaultColumnsGetTheirEditors)
{
    for (const bool calendar : {true, false}) {
        // Both calendar settings are run, because the date-time delegate takes its calendar flag
        // from this option.
        opt::UserCalendarEditorGrid.write(calendar);
        TframeCxdbgrid frame;
        // Best fit is set before the columns are built, so column widths follow the content; the
        // width check at the end depends on it.
        frame.setDBestFit(true);
        frame.PgQuery->setSQL(QStringLiteral("SELECT data, note, at, d, n FROM kinds"));
        // The query is opened directly, and GetDefaultColumns then builds the columns and
        // delegates from the open result's field types.
        frame.PgQuery->open();
        frame.GetDefaultColumns(QString());
        QTableView *view = frame.cxGridDBTable;
        EXPECT_TRUE(qobject_cast<TGridBlobDelegate *>(view->itemDelegateForColumn(0)));
        // A BLOB column is not sortable, while the timestamp column is.
        EXPECT_FALSE(frame.proxy()->isColumnSortable(0));
        EXPECT_TRUE(qobject_cast<TGridMemoDelegate *>(view->itemDelegateForColumn(1)));
        auto *dateTime = qobject_cast<TGridDateTimeDelegate *>(view->itemDelegateForColumn(2));
        ASSERT_TRUE(dateTime);
        EXPECT_EQ(dateTime->calendar(), calendar);
        EXPECT_TRUE(frame.proxy()->isColumnSortable(2));
        // The date column d does not get the date-time delegate.
        EXPECT_FALSE(qobject_cast<TGridDateTimeDelegate *>(view->itemDelegateForColumn(3)));   // date keeps its own
        // The number column n gets no column delegate, so the view's default delegate applies.
        EXPECT_EQ(view->itemDelegateForColumn(4), nullptr);
        // A BLOB cell shows the fixed text "(BLOB)" rather than its bytes.
        EXPECT_EQ(frame.model()->displayText(0, 0), QStringLiteral("(BLOB)"));
        // Best fit has to make the timestamp column wider than a date alone.
        EXPECT_GT(view->columnWidth(2), view->fontMetrics().horizontalAdvance(QStringLiteral("2024-05-06")));
    }
}

TEST_F(FrameFixture, BlobButtonCallsTheViewerWithTheColumn)
{
    int shown = -1;
    // The hook replaces the viewer and records the column index it is handed.
    TframeCxdbgrid::SetBlobViewerHook([&](TframeCxdbgrid &, int column) { shown = column; });
    TframeCxdbgrid frame;
    // Both x columns are the same data under the same name. Only the index passed to the viewer
    // can tell them apart.
    frame.PgQuery->setSQL(QStringLiteral("SELECT n, data AS x, data AS x FROM kinds"));
    frame.OpenDataSet();
    frame.GetDefaultColumns(QString());
    // Index 2 is the second x. If the viewer were found by name, it could report 1 instead.
    frame.ShowBlobViewer(2);   // duplicate names: the column index tells them apart
    EXPECT_EQ(shown, 2);
    TframeCxdbgrid::SetBlobViewerHook({});
    // The error expectation is queued before the call, so the prompter can match the dialog when
    // it appears.
    expectErrorDialog(prompter, QStringLiteral("BLOB viewer is not available"));
    guarded([&] { frame.ShowBlobViewer(1); });
}

TEST_F(FrameFixture, BlobCellsShowTheirButtonOnBothPages)
{
    QList<int> shown;
    // Each click is appended, so the order and the number of viewer calls can be checked at the
    // end.
    TframeCxdbgrid::SetBlobViewerHook([&](TframeCxdbgrid &, int column) { shown << column; });
    // a writable result, and one without its key (read-only): the viewer also shows those
    for (const char *sql : {"SELECT n, data FROM kinds", "SELECT n, data FROM kinds k, nokey LIMIT 1"}) {
        TframeCxdbgrid frame;
        frame.PgQuery->setSQL(QString::fromLatin1(sql));
        frame.PgQuery->open();
        frame.GetDefaultColumns(QString());
        frame.resize(600, 300);
        frame.show();
        QTableView *view = frame.cxGridDBTable;
        const QModelIndex cell = view->model()->index(0, 1);
        // The BLOB button becomes the cell's index widget only once the cell is clicked.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(cell).center());
        auto *button = qobject_cast<QPushButton *>(view->indexWidget(cell));
        ASSERT_TRUE(button) << sql;
        EXPECT_EQ(button->objectName(), QStringLiteral("btnBlob"));
        button->click();

        // On the card page, each field of the focused record is a row. Card row 1 is therefore the
        // data field (column 1 of the record).
        frame.cxPacoData->setCurrentWidget(frame.cxTabForm);
        QTableView *card = frame.cxGriddbgrDataCardView;
        const QModelIndex field = card->model()->index(1, 0);
        QTest::mouseClick(card->viewport(), Qt::LeftButton, {}, card->visualRect(field).center());
        button = qobject_cast<QPushButton *>(card->indexWidget(field));
        ASSERT_TRUE(button) << sql;
        button->click();
    }
    // There are four calls, each for column 1: two statements, with two pages each.
    EXPECT_EQ(shown, QList<int>({1, 1, 1, 1}));
    TframeCxdbgrid::SetBlobViewerHook({});

    // without the default columns (a host that only shows the result) a BLOB cell opens no
    // text editor on its hexadecimal text
    TframeCxdbgrid plain;
    plain.PgQuery->setSQL(QStringLiteral("SELECT n, data FROM kinds"));
    plain.OpenDataSet();
    plain.show();
    const QModelIndex blob = plain.cxGridDBTable->model()->index(0, 1);
    plain.cxGridDBTable->setCurrentIndex(blob);
    plain.cxGridDBTable->edit(blob);
    EXPECT_EQ(plain.cxGridDBTable->indexWidget(blob), nullptr);
}

TEST_F(FrameFixture, ReadOnlyResultsSayWhyBeforeTheUserTypes)
{
    struct Case {
        const char *sql;
        // A reason is a fragment that must appear in every action's tooltip after the read-only
        // prefix.
        const char *reason;   // "" : the result can be written
    };
    // The third case can only be judged once the last row has been read, so the loop waits for
    // Edit to be disabled before checking.
    const Case cases[] = {
        {"SELECT * FROM nokey", "has no primary key"},
        {"SELECT 1 AS one", "none of its columns is a table column"},
        {"SELECT name FROM big", "has no primary key or unique key"},   // known once every row arrived
        {"SELECT * FROM uniq", ""},
    };
    for (const Case &c : cases) {
        TframeCxdbgrid frame;
        frame.PgQuery->setSQL(QString::fromLatin1(c.sql));
        frame.OpenDataSet();
        frame.show();
        const QString reason = QString::fromLatin1(c.reason);
        if (!reason.isEmpty()) {
            // qWaitFor polls while events are processed, so the late reason for the third case has
            // time to arrive.
            EXPECT_TRUE(QTest::qWaitFor([&] { return !frame.DataSetEdit1->isEnabled(); })) << c.sql;
            for (QAction *a : {frame.DataSetInsert1, frame.DataSetEdit1, frame.DataSetDelete1, frame.actDeleteRecords,
                               frame.actPasteRowToGrid, frame.actImport, frame.actClearCell}) {
                EXPECT_FALSE(a->isEnabled()) << c.sql;
                // The tooltip starts with the action's own text followed by ": The result is
                // read-only", and then contains the reason.
                EXPECT_TRUE(a->toolTip().startsWith(a->text() + QStringLiteral(": The result is read-only")))
                    << a->toolTip().toStdString();
                EXPECT_TRUE(a->toolTip().contains(reason)) << a->toolTip().toStdString();
            }
            // typing into a cell opens no editor
            frame.focusRecord(0, 0);
            QTest::keyClick(frame.cxGridDBTable, 'x');
            EXPECT_EQ(frame.cxGridDBTable->indexWidget(frame.cxGridDBTable->currentIndex()), nullptr) << c.sql;
        } else {
            for (QAction *a : {frame.DataSetInsert1, frame.DataSetEdit1, frame.DataSetDelete1, frame.actDeleteRecords,
                               frame.actPasteRowToGrid, frame.actImport, frame.actClearCell}) {
                EXPECT_TRUE(a->isEnabled()) << c.sql;
                // On a writable result the tooltip is just the action's text, with no reason
                // appended.
                EXPECT_EQ(a->toolTip(), a->text());
            }
        }
        // Neither branch may leave the model in an edit state.
        EXPECT_EQ(frame.model()->state(), TGridDataModel::State::Browse);
    }
}

TEST_F(FrameFixture, InsideATransactionTheKeyIsNotLookedUpBeforeAnEdit)
{
    // The transaction is started before the frame opens, so the frame's reads run inside it.
    main.connection->startTransaction();
    TframeCxdbgrid frame;
    // a text of two statements cannot be described; asking would abort the transaction
    frame.PgQuery->setTypedText(true);
    // Two statements in one text; the rows shown come from the second statement, which reads
    // nokey.
    frame.PgQuery->setSQL(QStringLiteral("SELECT 1; SELECT * FROM nokey"));
    frame.OpenDataSet();
    // nokey holds 2 rows, matching the count checked just below.
    EXPECT_EQ(frame.model()->rowCount(), 2);
    // Edit is still enabled, because the key lookup is deferred until an edit actually starts.
    EXPECT_TRUE(frame.DataSetEdit1->isEnabled());
    // The count succeeds, so the open did not abort the transaction.
    EXPECT_EQ(main.value(QStringLiteral("SELECT count(*) FROM nokey")), QStringLiteral("2"));   // still usable
    // an edit asks, and the transaction survives the answer
    expectErrorDialog(prompter, QStringLiteral("base table cannot be found"));
    frame.DataSetEdit1->trigger();
    // The transaction is still in progress rather than aborted; the count that follows runs inside
    // it.
    EXPECT_EQ(main.connection->transactionStatus(), PgTransactionStatus::InTransaction);
    EXPECT_EQ(main.value(QStringLiteral("SELECT count(*) FROM nokey")), QStringLiteral("2"));
    // Rolling back ends the transaction opened at the start.
    main.connection->rollback();
}

TEST_F(FrameFixture, ANewStatementShowsTheServersOrder)
{
    TframeCxdbgrid frame;
    frame.PgQuery->setSQL(QStringLiteral("SELECT id FROM big WHERE id <= 5 ORDER BY id"));
    frame.OpenDataSet();
    frame.show();
    QTableView *view = frame.cxGridDBTable;
    // A descending sort puts id 5 first, against the statement's ascending order.
    view->sortByColumn(0, Qt::DescendingOrder);
    EXPECT_EQ(view->model()->index(0, 0).data().toString(), QStringLiteral("5"));
    // Refreshing runs the same statement again, and the user's sort survives.
    frame.DataSetRefresh1->trigger();   // the same statement again keeps the sort
    EXPECT_EQ(view->model()->index(0, 0).data().toString(), QStringLiteral("5"));
    frame.PgQuery->setSQL(QStringLiteral("SELECT id, name FROM big WHERE id <= 5 ORDER BY id"));
    // A different statement text drops the sort: id 1 is first again, and no section carries the
    // sort indicator (-1).
    frame.OpenDataSet();
    EXPECT_EQ(view->model()->index(0, 0).data().toString(), QStringLiteral("1"));
    EXPECT_EQ(view->horizontalHeader()->sortIndicatorSection(), -1);
}

TEST_F(FrameFixture, NumbersSortAsTheServerSortsThem)
{
    // digits beyond a double's precision, NaN above every number, infinities, minus zero
    struct Case {
        QString type, values;
    };
    const Case cases[] = {
        {"numeric", "'12345678901234567890.2', '12345678901234567890.1', 'NaN', '3', '-1', '-0.5', '0', '100', '-100.25'"},
        {"bigint", "9007199254740993, 9007199254740992, -9007199254740993, 1, -9007199254740992"},
        {"double precision", "'NaN', 'Infinity', '-Infinity', '1e+300', '-0', '1.5', '-1e-300', '2'"},
        {"real", "'NaN', '3.5', '-Infinity', '1', 'NaN', '0.25'"},
        {"money", "'-1234.5', '5', '-0.25', '1000', '12', '-3'"},
    };
    for (const Case &c : cases) {
        // For bigint, this builds "SELECT v::bigint AS v FROM unnest(ARRAY[...]::bigint[]) v", so
        // every value is sent as that exact type.
        const QString values = QStringLiteral("SELECT v::") + c.type + QStringLiteral(" AS v FROM unnest(ARRAY[") +
                               c.values + QStringLiteral("]::") + c.type + QStringLiteral("[]) v");
        TframeCxdbgrid frame;
        frame.PgQuery->setSQL(values);
        frame.OpenDataSet();
        frame.show();
        QTableView *view = frame.cxGridDBTable;
        for (const Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder}) {
            // Both orders are checked against the server, because NaN and the infinities must end
            // up at opposite ends in each direction.
            view->sortByColumn(0, order);
            QStringList shown;
            for (int r = 0; r < view->model()->rowCount(); ++r)
                shown << view->model()->index(r, 0).data().toString();
            // The direction is appended to the server's ORDER BY, so the reference order uses the
            // same direction as the view.
            const QString direction = order == Qt::AscendingOrder ? QStringLiteral("") : QStringLiteral(" DESC");
            // -0 and 0 are equal numbers: the server's text of each is compared, in its place
            EXPECT_EQ(shown.join(QLatin1Char(' ')),
                      main.value(QStringLiteral("SELECT string_agg(v::text, ' ' ORDER BY v") + direction +
                                 QStringLiteral(") FROM (") + values + QStringLiteral(") s")))
                << c.type.toStdString();
        }
    }
}

TEST_F(FrameFixture, RecordCountQuotesItsNames)
{
    TframeCxdbgrid frame;
    // With no table set there is nothing to count, so the action stays disabled.
    EXPECT_FALSE(frame.actrecordcounts->isEnabled());   // no table: nothing to count
    struct Case {
        QString schema, table, message;
    };
    const Case cases[] = {
        {"MySchema", "Orders", "Records for table myschema.orders : 3"},
        {"public", "t; drop table victim; --", "Records for table public.t; drop table victim; -- : 2"},
    };
    for (const Case &c : cases) {
        // Setting a schema and a table enables the action.
        frame.setTableName(c.schema, c.table);
        EXPECT_TRUE(frame.actrecordcounts->isEnabled());
        // The OK answer is queued before the trigger, because the count's result arrives as a
        // message box.
        prompter.answerMessage(QMessageBox::Ok);
        frame.actrecordcounts->trigger();
        // The count runs without blocking, so readSettled waits for it before the message is read.
        ASSERT_TRUE(readSettled(frame));   // the count runs without blocking
        ASSERT_FALSE(prompter.records().empty());
        // The mixed-case names are reported in lower case, here with a count of 3. The second name
        // is reported verbatim, semicolon and all.
        EXPECT_EQ(prompter.records().back().text, c.message);
    }
    // victim still answers a count of 0, so the text in the second name was handled as part of a
    // name and never run as a statement.
    EXPECT_EQ(main.value(QStringLiteral("SELECT count(*) FROM victim")), QStringLiteral("0"));   // still there
    // A dotted name gives the same schema and table as the pair form, and so the same message.
    frame.setDTABLENAME(QStringLiteral("MySchema.Orders"));
    prompter.answerMessage(QMessageBox::Ok);
    frame.actrecordcounts->trigger();
    ASSERT_TRUE(readSettled(frame));
    EXPECT_EQ(prompter.records().back().text, QStringLiteral("Records for table myschema.orders : 3"));
    frame.setDTABLENAME(QStringLiteral("public.missing"));
    // A missing table shows the server's error text as an error dialog, not a count.
    expectErrorDialog(prompter, QStringLiteral("relation \"public.missing\" does not exist"));
    frame.actrecordcounts->trigger();
    ASSERT_TRUE(readSettled(frame));
    // Every queued answer and expectation must have been used, including the error dialog.
    EXPECT_TRUE(prompter.allAnswersUsed());
}

TEST_F(FrameFixture, CardViewFollowsAndEditsTheFocusedRecord)
{
    // cards is recreated with a key, so edits made through the card view can be written back.
    main.exec(QStringLiteral("DROP TABLE IF EXISTS cards; CREATE TABLE cards (id int PRIMARY KEY, name varchar(20), n int);"
                             "INSERT INTO cards VALUES (1, 'one', 1), (2, 'two', 2)"));
    TframeCxdbgrid frame;
    frame.PgQuery->setSQL(QStringLiteral("SELECT * FROM cards ORDER BY id"));
    frame.OpenDataSet();
    frame.show();
    // Record 1 is id 2 ('two').
    frame.focusRecord(1, 0);
    frame.cxPacoData->setCurrentWidget(frame.cxTabForm);
    QAbstractItemModel *card = frame.cxGriddbgrDataCardView->model();
    // The card shows one row per field: id, name and n.
    EXPECT_EQ(card->rowCount(), 3);
    // The vertical header gives the field name for each card row.
    EXPECT_EQ(card->headerData(1, Qt::Vertical).toString(), QStringLiteral("name"));
    EXPECT_EQ(card->index(1, 0).data().toString(), QStringLiteral("two"));
    // The edit goes through the card's model. Posting it then writes it to the focused grid
    // record.
    ASSERT_TRUE(card->setData(card->index(1, 0), QStringLiteral("deux"), Qt::EditRole));
    frame.DataSetPost1->trigger();
    // Writes are asynchronous, so writesSettled waits before the server is read.
    ASSERT_TRUE(writesSettled(frame));
    EXPECT_EQ(main.value(QStringLiteral("SELECT name FROM cards WHERE id = 2")), QStringLiteral("deux"));
    // clear cell: NULL in a number column, the empty text in a text column
    frame.cxGriddbgrDataCardView->setCurrentIndex(card->index(2, 0));
    frame.actClearCell->trigger();
    frame.cxGriddbgrDataCardView->setCurrentIndex(card->index(1, 0));
    frame.actClearCell->trigger();
    frame.DataSetPost1->trigger();
    ASSERT_TRUE(writesSettled(frame));
    // Both conditions true concatenate to "truetrue". Any other result shows which of the two
    // clears went wrong.
    EXPECT_EQ(main.value(QStringLiteral("SELECT (name = '')::text || (n IS NULL)::text FROM cards WHERE id = 2")),
              QStringLiteral("truetrue"));
    // paste cell on the card view sets the focused field
    QApplication::clipboard()->setText(QStringLiteral("pasted"));
    // Card row 1 (name) is still current, so the clipboard text goes into name.
    frame.actpasteCell->trigger();
    // A paste leaves the record in Edit and enables Post. The value reaches the server only after
    // the post below.
    EXPECT_EQ(frame.model()->state(), TGridDataModel::State::Edit);
    EXPECT_TRUE(frame.DataSetPost1->isEnabled());
    frame.DataSetPost1->trigger();
    ASSERT_TRUE(writesSettled(frame));
    EXPECT_EQ(main.value(QStringLiteral("SELECT name FROM cards WHERE id = 2")), QStringLiteral("pasted"));
}

TEST_F(FrameFixture, CopyAndPasteKeysReachOnlyTheFocusedWidget)
{
    QMainWindow window;
    int windowCopies = 0;
    // A window-level Copy competes for Ctrl+C. windowCopies counts how often the window's action
    // fires instead of the focused widget's handling.
    auto *windowCopy = new QAction(QStringLiteral("Copy"), &window);
    windowCopy->setShortcut(QKeySequence::Copy);
    window.addAction(windowCopy);
    QObject::connect(windowCopy, &QAction::triggered, [&] { ++windowCopies; });
    auto *central = new QWidget(&window);
    auto *layout = new QVBoxLayout(central);
    auto *other = new QLineEdit(QStringLiteral("editor text"), central);
    auto *frame = new TframeCxdbgrid(central);
    layout->addWidget(other);
    layout->addWidget(frame);
    window.setCentralWidget(central);
    frame->PgQuery->setSQL(QStringLiteral("SELECT id, name FROM big ORDER BY id"));
    frame->OpenDataSet();
    window.show();
    // The window must be active, or the simulated keys would reach no focused widget.
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    QApplication::clipboard()->clear();
    // Row 2, column 1 is the name of id 3, which the copy must put on the clipboard as "name 3".
    frame->focusRecord(2, 1);
    frame->cxGridDBTable->setFocus();
    QTest::keyClick(frame->cxGridDBTable, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("name 3"));
    // The grid handled Ctrl+C itself, and the window's Copy did not fire.
    EXPECT_EQ(windowCopies, 0);

    // Ctrl+V on the table view changes no data
    QTest::keyClick(frame->cxGridDBTable, Qt::Key_V, Qt::ControlModifier);
    // Ctrl+V on the table view changes no data, so the model stays in Browse.
    EXPECT_EQ(frame->model()->state(), TGridDataModel::State::Browse);

    // another widget with the focus gets its own copy, the grid's cell action does not run
    other->setFocus();
    other->selectAll();
    // With the line edit focused, Ctrl+C copies its selected text. The clipboard then holds
    // "editor text" rather than a grid cell.
    QTest::keyClick(other, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("editor text"));
    EXPECT_EQ(windowCopies, 0);
}

TEST_F(FrameFixture, MenusInTheirOrder)
{
    TframeCxdbgrid frame;
    // A separator becomes "-". An entry with a submenu is listed by the submenu's title, or by the
    // action's text when that title is empty.
    auto names = [](QMenu *menu) {
        QStringList list;
        for (QAction *a : menu->actions())
            list << (a->isSeparator() ? QStringLiteral("-") : a->menu() ? a->menu()->title().isEmpty() ? a->text() : a->menu()->title() : a->text());
        return list;
    };
    // The grid's context menu, in order, without separators.
    EXPECT_EQ(names(frame.popCxGrid).join(u'|'),
              QStringLiteral("Copy cell|Paste cell|Clear cell|Copy rows to grid|Copy all records to clipboard|"
                             "Delete records|Paste rows to grid|Record count|Quick export|Full collapse|Full expand|"
                             "Columns best fit|Columns customization|Restore columns|View report"));
    // The card view's menu has only the three cell actions.
    EXPECT_EQ(names(frame.popCxCardGrid).join(u'|'), QStringLiteral("Copy cell|Paste cell|Clear cell"));
    EXPECT_EQ(names(frame.tsbAdvOptions).join(u'|'),
              QStringLiteral("Select all records|Copy all records to clipboard|Copy rows to grid|Paste rows to grid|"
                             "Record count|-|Delete records|-|Full collapse|Full expand|Columns customization|"
                             "Restore columns|-|Custom excel export|Custom HTML export|Custom XML export|"
                             "Custom text export"));
    QStringList toolbar;
    for (QAction *a : frame.TBToolbar2->actions())
        toolbar << a->objectName();
    // Only the first 15 toolbar actions, by objectName, are compared. Anything after them is not
    // checked here.
    EXPECT_EQ(toolbar.mid(0, 15).join(u' '),
              QStringLiteral("DataSetFirst1 DataSetPrior1 DataSetNext1 DataSetLast1 DataSetInsert1 DataSetDelete1 "
                             "DataSetEdit1 DataSetPost1 DataSetCancel1 DataSetRefresh1 actExport actImport "
                             "actViewReport actDesignReport actPrintReport"));
}

TEST_F(FrameFixture, ActionsThatDoNotFitTheToolbarAreOneClickAway)
{
    TframeCxdbgrid frame;
    // At 600 wide the toolbar cannot show all its actions, so the extension button appears.
    frame.resize(600, 300);   // narrower than the toolbar
    frame.show();
    // qt_toolbar_ext_button is the object name QToolBar gives its extension button.
    auto *extension = frame.TBToolbar2->findChild<QToolButton *>(QStringLiteral("qt_toolbar_ext_button"));
    ASSERT_TRUE(extension);
    // The toolbar is laid out after the show, so the button's visibility is polled rather than
    // read at once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return extension->isVisible(); }));
    // the button's menu lists what did not fit; a submenu is an action with a menu, which
    // that list can hold (a widget placed on the toolbar it cannot)
    QMenu *overflow = extension->menu();
    ASSERT_TRUE(overflow);
    QStringList shown;
    for (QAction *a : overflow->actions())
        shown << a->text();
    // The report actions at the end of the toolbar are the ones that overflow.
    EXPECT_TRUE(shown.contains(QStringLiteral("Print report"))) << shown.join(u'|').toStdString();
    EXPECT_FALSE(shown.contains(QStringLiteral("First")));   // what fits is not repeated
    ASSERT_FALSE(overflow->actions().isEmpty());
    // The last overflow entry is the advanced-options submenu, reached as an action that carries a
    // menu.
    EXPECT_EQ(overflow->actions().last()->menu(), frame.tsbAdvOptions);
}

TEST_F(FrameFixture, GroupingNumbersWithinGroupsAndExportsEveryRecord)
{
    // Row numbers are on, so the numbering inside the groups can be checked.
    opt::RowNumber.write(true);
    main.exec(QStringLiteral("DROP TABLE IF EXISTS grp; CREATE TABLE grp (id int PRIMARY KEY, city varchar(10));"
                             "INSERT INTO grp VALUES (1, 'Oslo'), (2, 'Rome'), (3, 'Oslo'), (4, 'Oslo'), (5, 'Rome')"));
    TframeCxdbgrid frame;
    frame.PgQuery->setSQL(QStringLiteral("SELECT * FROM grp ORDER BY id"));
    frame.OpenDataSet();
    frame.show();
    // Grouping by column 1 (city) gives an Oslo group with ids 1, 3 and 4, and a Rome group with
    // ids 2 and 5.
    frame.setGroupColumn(1);
    TGridGroupProxy *group = frame.groupProxy();
    EXPECT_EQ(group->groupCount(), 2);
    // There are 7 rows: 2 group headers plus 5 data rows, all expanded.
    ASSERT_EQ(group->rowCount(), 7);
    QStringList indicator;
    for (int r = 0; r < group->rowCount(); ++r)
        indicator << frame.cxGridDBTable->indicator()->cellText(r);
    // Header rows show no number, and the numbering restarts at 0 in each group. This gives
    // ",0,1,2,,0,1".
    EXPECT_EQ(indicator.join(u','), QStringLiteral(",0,1,2,,0,1"));
    // The header text shows the expanded marker "-", the column, the value and the row count.
    EXPECT_EQ(group->index(0, 0).data().toString(), QStringLiteral("- city : Oslo (3)"));
    // A header row spans both columns.
    EXPECT_EQ(frame.cxGridDBTable->columnSpan(0, 0), 2);

    frame.actFullCollapse->trigger();
    // Fully collapsed, only the 2 headers remain.
    EXPECT_EQ(group->rowCount(), 2);
    // exports write every record with every group expanded
    const GridExportSource source = frame.viewSource();
    QStringList ids;
    for (int r : source.rows)
        ids << frame.model()->displayText(r, 0);
    EXPECT_EQ(ids.join(u','), QStringLiteral("1,3,4,2,5"));
    frame.actFullExpand->trigger();
    EXPECT_EQ(group->rowCount(), 7);

    // a data row of a group edits its own record
    frame.focusRecord(2, 1);   // id 3
    const QModelIndex current = frame.cxGridDBTable->currentIndex();
    // GridSourceRow maps the grouped view index back to source row 2.
    EXPECT_EQ(GridSourceRow(current), 2);
    // Ungrouping (-1) puts the sort proxy back on the view, and the focus stays on record 2.
    frame.setGroupColumn(-1);
    EXPECT_EQ(frame.cxGridDBTable->model(), frame.proxy());
    EXPECT_EQ(frame.focusedRecord(), 2);
}

TEST_F(FrameFixture, LeavingAnEditedRecordPostsIt)
{
    // n is NOT NULL, so the NULL written later must fail on the server.
    main.exec(QStringLiteral("DROP TABLE IF EXISTS lv; CREATE TABLE lv (id int PRIMARY KEY, n int NOT NULL);"
                             "INSERT INTO lv VALUES (1, 1), (2, 2)"));
    TframeCxdbgrid frame;
    frame.PgQuery->setSQL(QStringLiteral("SELECT * FROM lv ORDER BY id"));
    frame.OpenDataSet();
    frame.show();
    frame.focusRecord(0, 1);
    // Setting a field puts record 0 into Edit. The value is not written until the record is left.
    frame.model()->setFieldValue(0, 1, QStringLiteral("10"));
    // Moving the focus to record 1 posts record 0, and writesSettled waits for that write to
    // finish.
    frame.focusRecord(1, 1);
    ASSERT_TRUE(writesSettled(frame));
    EXPECT_EQ(main.value(QStringLiteral("SELECT n FROM lv WHERE id = 1")), QStringLiteral("10"));

    // A NULL in n is accepted locally and fails only when the record is posted.
    frame.model()->setFieldValue(1, 1, GridValue());
    expectErrorDialog(prompter, QStringLiteral("null value in column \"n\""));
    frame.focusRecord(0, 1);
    ASSERT_TRUE(writesSettled(frame));
    // After the failed post, the focus returns to record 1, which still holds the unwritten
    // change.
    ASSERT_TRUE(QTest::qWaitFor([&] { return frame.focusedRecord() == 1; }));   // back on the record that could not be written
    EXPECT_EQ(frame.model()->state(), TGridDataModel::State::Edit);
    // Cancel discards the change, and the cell shows 2 again.
    frame.DataSetCancel1->trigger();
    EXPECT_EQ(frame.model()->displayText(1, 1), QStringLiteral("2"));
}

// Pictures of the grouped table view and the card view (saved when QV_SCREENSHOT_DIR is set;
// run under Xvfb with QT_QPA_PLATFORM=xcb for real window-system pictures).
TEST_F(FrameFixture, Screenshots)
{
    // Row numbers with a width of 28 make the indicator column visible in the pictures.
    opt::RowNumber.write(true);
    opt::RowSize.write(QStringLiteral("28"));
    // There are 12 rows. The city is picked by 1 + g % 3, so g = 1 gives index 2 (Rome), g = 2
    // gives Lima, and g = 3 gives Oslo.
    main.exec(QStringLiteral("DROP TABLE IF EXISTS shot; CREATE TABLE shot (id int PRIMARY KEY, city varchar(12), "
                             "amount numeric(8,2), at timestamp, note text);"
                             "INSERT INTO shot SELECT g, (ARRAY['Oslo','Rome','Lima'])[1 + g % 3], g * 12.5, "
                             "timestamp '2024-03-01 09:00' + g * interval '5 hours', 'note ' || g FROM generate_series(1, 12) g"));
    TframeCxdbgrid frame;
    frame.setDBestFit(true);
    frame.PgQuery->setSQL(QStringLiteral("SELECT * FROM shot ORDER BY id"));
    frame.OpenDataSet();
    frame.GetDefaultColumns(QString());
    frame.resize(720, 420);
    frame.show();
    frame.setGroupColumn(1);
    // Group 2 is collapsed, so the picture shows a collapsed header next to expanded ones.
    frame.groupProxy()->setExpanded(2, false);
    // Pending layout and paint events are run, so the grab shows the grouped state.
    QCoreApplication::processEvents();
    const QPixmap grouped = frame.grab();
    frame.focusRecord(4, 0);
    frame.cxPacoData->setCurrentWidget(frame.cxTabForm);
    QCoreApplication::processEvents();
    const QPixmap card = frame.grab();
    EXPECT_FALSE(grouped.isNull());
    EXPECT_FALSE(card.isNull());
    // The files are written only when the variable is set. Otherwise the test only checks that
    // both pictures are non-null.
    const QString folder = qEnvironmentVariable("QV_SCREENSHOT_DIR");
    if (!folder.isEmpty()) {
        EXPECT_TRUE(grouped.save(folder + QStringLiteral("/grid-grouped.png")));
        EXPECT_TRUE(card.save(folder + QStringLiteral("/grid-card.png")));
    }
}

// A focused grid showing the first rows of a result whose row 150 makes the server sleep for a
// minute (rows wide enough for the server to send the first ones before it sleeps).
void openResultThatStallsAtRow150(TframeCxdbgrid &frame)
{
    // The window must be shown, active and focused, or the Esc key sent later would reach no
    // widget.
    frame.show();
    frame.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&frame));
    frame.cxGridDBTable->setFocus();
    // Rows of 2000 characters fill the server's send buffer. The first rows therefore arrive
    // before row 150 makes the server sleep.
    frame.PgQuery->setSQL(QStringLiteral("SELECT g, repeat('x', 2000) AS w, CASE WHEN g = 150 THEN pg_sleep(60) END AS s "
                                         "FROM generate_series(1, 200) g"));
    frame.OpenDataSet();
    // This waits for the first 50 rows (the first page), up to 30 seconds. A failed ASSERT returns
    // only from this helper, which is why its callers check HasFatalFailure.
    ASSERT_TRUE(QTest::qWaitFor([&] { return frame.PgQuery->fetchedCount() >= 50; }, 30000));
}

// Sorting needs every record: they are read without blocking, under the busy state, and the
// reading can be cancelled, leaving the rows unsorted and the connection usable.
TEST_F(FrameFixture, ReadingEveryRecordForASortIsCancelled)
{
    TframeCxdbgrid frame;
    openResultThatStallsAtRow150(frame);
    // The helper's fatal failure does not end the test by itself, so this return does.
    if (HasFatalFailure())
        return;
    // A sort needs every record, so this starts the full read, which then stalls at row 150.
    frame.cxGridDBTable->sortByColumn(0, Qt::DescendingOrder);
    ASSERT_TRUE(frame.isFetchingAll());
    EXPECT_TRUE(frame.actCancelFetch->isEnabled());
    // Waiting until the server is inside pg_sleep makes sure the cancel below hits a running
    // statement.
    ASSERT_TRUE(waitForRunningStatement(main.connection->databaseName(), main.connection->backendPid(), "pg_sleep"));
    // While the read is running, the same connection must refuse another statement with a PgError.
    // A normal return means it ran.
    try {
        main.connection->executeCommand(QStringLiteral("select 1"));
        ADD_FAILURE() << "the busy connection ran another statement";
    } catch (const PgError &) {
    }
    // Esc cancels the full read.
    QTest::keyClick(frame.cxGridDBTable, Qt::Key_Escape);
    ASSERT_TRUE(waitWhileProgressing([&] { return !frame.isFetchingAll(); }, [&] { return readProgress(frame); }));
    EXPECT_TRUE(prompter.records().empty());   // a cancel is no error to report
    // The rows stay in the server's order: row 0 is 1, and no sort indicator is set.
    EXPECT_EQ(frame.cxGridDBTable->model()->index(0, 0).data().toString(), QStringLiteral("1"));   // not sorted
    EXPECT_EQ(frame.cxGridDBTable->horizontalHeader()->sortIndicatorSection(), -1);
    // The cancelled statement has to finish before the connection is used again for the check
    // below.
    ASSERT_TRUE(waitWhileProgressing([&] { return frame.PgQuery->fetchFinished(); }, [&] { return readProgress(frame); }));
    EXPECT_EQ(main.value(QStringLiteral("SELECT 1")), QStringLiteral("1"));
}

// A result large enough to be sorted off the event loop, in the server's order until sorted.
constexpr const char *kLargeSelect = "SELECT g, md5(g::text) AS t FROM generate_series(1, 300000) g";

// Both the action and its toolbar widget must be visible. widgetForAction returns null for an
// action that is not on the toolbar.
bool cancelButtonShown(TframeCxdbgrid &frame)
{
    QWidget *button = frame.TBToolbar2->widgetForAction(frame.actCancelBusy);
    return frame.actCancelBusy->isVisible() && button && button->isVisible();
}

TEST_F(FrameFixture, ALargeSortRunsOffTheEventLoop)
{
    TframeCxdbgrid frame;
    frame.resize(1200, 400);
    frame.show();
    frame.PgQuery->setSQL(QString::fromLatin1(kLargeSelect));
    frame.OpenDataSet();
    EXPECT_FALSE(cancelButtonShown(frame));
    frame.cxGridDBTable->sortByColumn(1, Qt::DescendingOrder);
    // This waits until the proxy is sorting, so the checks that follow run during the sort.
    ASSERT_TRUE(waitWhileProgressing([&] { return frame.proxy()->isSorting(); }, [&] { return readProgress(frame); }));
    // the event loop runs meanwhile; the rows cannot be changed or sorted otherwise
    bool firedWhileSorting = false;
    // A zero timer fires on the next event loop pass. If it sees the sort still running, the loop
    // kept turning while the sort was under way.
    QTimer::singleShot(0, &frame, [&] { firedWhileSorting = frame.proxy()->isSorting(); });
    EXPECT_TRUE(cancelButtonShown(frame));
    EXPECT_FALSE(frame.DataSetEdit1->isEnabled());
    // No edit triggers are allowed during the sort, so no row can change under it.
    EXPECT_EQ(frame.cxGridDBTable->editTriggers(), QAbstractItemView::NoEditTriggers);
    // A second sort is refused while one is running, so the indicator stays on column 1.
    frame.cxGridDBTable->sortByColumn(0, Qt::AscendingOrder);   // refused
    EXPECT_EQ(frame.cxGridDBTable->horizontalHeader()->sortIndicatorSection(), 1);
    ASSERT_TRUE(waitWhileProgressing([&] { return !frame.isFetchingAll(); }, [&] { return readProgress(frame); }));
    EXPECT_TRUE(firedWhileSorting);
    EXPECT_FALSE(cancelButtonShown(frame));
    EXPECT_TRUE(frame.DataSetEdit1->isEnabled());
    EXPECT_NE(frame.cxGridDBTable->editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_EQ(frame.cxGridDBTable->horizontalHeader()->sortIndicatorSection(), 1);
    EXPECT_EQ(frame.cxGridDBTable->horizontalHeader()->sortIndicatorOrder(), Qt::DescendingOrder);
    QAbstractItemModel *view = frame.cxGridDBTable->model();
    ASSERT_EQ(view->rowCount(), 300000);
    // md5 yields lowercase hex text. The server's max under the C collation is the byte-wise
    // largest value, the same one a QString comparison puts first when sorting descending.
    EXPECT_EQ(view->index(0, 1).data().toString(),
              main.value(QStringLiteral("SELECT max(md5(g::text) COLLATE \"C\") FROM generate_series(1, 300000) g")));
    QString previous = view->index(0, 1).data().toString();
    int outOfOrder = 0;
    for (int r = 1; r < view->rowCount(); ++r) {
        const QString t = view->index(r, 1).data().toString();
        // Any row greater than the row before it breaks the descending order. All 299999 neighbor
        // pairs must give 0.
        outOfOrder += t > previous;
        previous = t;
    }
    EXPECT_EQ(outOfOrder, 0);
}

TEST_F(FrameFixture, ACancelledSortLeavesThePreviousOrder)
{
    // Each case pairs a label for the trace with whether the toolbar button is clicked (true) or
    // Esc is pressed (false).
    const QList<QPair<const char *, bool>> cases = {{"the toolbar's Cancel", true}, {"Esc", false}};
    for (const auto &[how, button] : cases) {
        SCOPED_TRACE(how);
        TframeCxdbgrid frame;
        frame.resize(1200, 400);
        frame.show();
        frame.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&frame));
        frame.cxGridDBTable->setFocus();
        frame.PgQuery->setSQL(QString::fromLatin1(kLargeSelect));
        frame.OpenDataSet();
        frame.cxGridDBTable->sortByColumn(1, Qt::AscendingOrder);
        ASSERT_TRUE(waitWhileProgressing([&] { return frame.proxy()->isSorting(); }, [&] { return readProgress(frame); }));
        if (button) {
            ASSERT_TRUE(cancelButtonShown(frame));
            // The click goes to the action's toolbar widget, the same widget cancelButtonShown
            // checks.
            QTest::mouseClick(frame.TBToolbar2->widgetForAction(frame.actCancelBusy), Qt::LeftButton);
        } else {
            QTest::keyClick(frame.cxGridDBTable, Qt::Key_Escape);
        }
        // A cancel takes effect immediately, with no wait: the read is stopped and the button is
        // hidden.
        EXPECT_FALSE(frame.isFetchingAll());
        EXPECT_FALSE(cancelButtonShown(frame));
        EXPECT_TRUE(prompter.records().empty());
        EXPECT_EQ(frame.cxGridDBTable->model()->rowCount(), 300000);
        // Rows 0 and 299999 hold 1 and 300000, the unsorted order of generate_series.
        EXPECT_EQ(frame.cxGridDBTable->model()->index(0, 0).data().toString(), QStringLiteral("1"));
        EXPECT_EQ(frame.cxGridDBTable->model()->index(299999, 0).data().toString(), QStringLiteral("300000"));
        EXPECT_EQ(frame.cxGridDBTable->horizontalHeader()->sortIndicatorSection(), -1);
        // The proxy's own sort column is cleared as well as the header's indicator.
        EXPECT_EQ(frame.proxy()->sortColumn(), -1);
        // the grid sorts again afterwards
        frame.cxGridDBTable->sortByColumn(0, Qt::DescendingOrder);
        ASSERT_TRUE(waitWhileProgressing([&] { return !frame.isFetchingAll(); }, [&] { return readProgress(frame); }));
        EXPECT_EQ(frame.cxGridDBTable->model()->index(0, 0).data().toString(), QStringLiteral("300000"));
    }
}

} // namespace

// Last needs every record too: the rest is read as a statement that can be cancelled, and the
// last record is focused once it is there.
TEST_F(FrameFixture, LastReadsTheRemainingRecordsWithoutBlocking)
{
    TframeCxdbgrid frame;
    openResultThatStallsAtRow150(frame);
    if (HasFatalFailure())
        return;
    // Last needs the last record, so it starts reading the rest without blocking. That read stalls
    // at row 150.
    frame.DataSetLast1->trigger();   // returns at once: the server is still sleeping
    ASSERT_TRUE(frame.isFetchingAll());
    ASSERT_TRUE(waitForRunningStatement(main.connection->databaseName(), main.connection->backendPid(), "pg_sleep"));
    // Esc cancels the read. No dialog is expected, and the fetch must finish before the next open.
    QTest::keyClick(frame.cxGridDBTable, Qt::Key_Escape);
    ASSERT_TRUE(waitWhileProgressing([&] { return !frame.isFetchingAll(); }, [&] { return readProgress(frame); }));
    EXPECT_TRUE(prompter.records().empty());
    ASSERT_TRUE(waitWhileProgressing([&] { return frame.PgQuery->fetchFinished(); }, [&] { return readProgress(frame); }));

    // 3000 wide rows with no sleep, so the read for Last runs to the end.
    frame.PgQuery->setSQL(QStringLiteral("SELECT g, repeat('x', 2000) AS w FROM generate_series(1, 3000) g"));
    frame.OpenDataSet();
    frame.DataSetLast1->trigger();
    // Both the grid's read and the query's fetch must be done before the focus is checked.
    ASSERT_TRUE(waitWhileProgressing([&] { return !frame.isFetchingAll() && frame.PgQuery->fetchFinished(); },
                                     [&] { return readProgress(frame); }));
    // The focus is moved to the last row only once all rows are there, so this is polled for up to
    // 30 seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return frame.cxGridDBTable->currentIndex().row() ==
                                             frame.cxGridDBTable->model()->rowCount() - 1; }, 30000));
    EXPECT_EQ(frame.cxGridDBTable->model()->rowCount(), 3000);
    // The focused row's first column is 3000, the last value of generate_series.
    EXPECT_EQ(frame.cxGridDBTable->currentIndex().siblingAtColumn(0).data().toString(), QStringLiteral("3000"));
}
