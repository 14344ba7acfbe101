// Copy all and the exports build the text of every record on the grid's worker: the event loop
// runs meanwhile, the busy state's Cancel stops them (the clipboard and the old file stay as they
// were), what would drop the rows waits for the worker, and the text is the one the writers
// build when called directly.
#include "grid/fracxdbgrid.h"
#include "grid/griddatamodel.h"
#include "grid/gridexport.h"
#include "grid/gridexportdialog.h"
#include "gridtestenv.h"
#include "platform/db/pgquery.h"
#include "platform/store/atomicfile.h"
#include "support/errordialogs.h"
#include "support/qstringprinter.h"
#include "support/testenv.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QCryptographicHash>
#include <QDialogButtonBox>
#include <QDir>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace qv;
using namespace qv::test;

namespace {

constexpr int kRecords = 100000;

struct TextJobFixture : ::testing::Test {
    TempProgramFolders folders;
    GridMain main;
    ScriptedPrompter prompter;
    QTemporaryDir dir;
    TframeCxdbgrid frame;

    static void SetUpTestSuite()
    {
        GridMain main;
        main.exec(QStringLiteral("DROP TABLE IF EXISTS tj_big; CREATE TABLE tj_big (g int PRIMARY KEY, t text);"
                                 "INSERT INTO tj_big SELECT g, md5(g::text) FROM generate_series(1, %1) g;"
                                 "DROP TABLE IF EXISTS tj_h; CREATE TABLE tj_h (id int PRIMARY KEY, t text, b bool, n numeric);"
                                 "INSERT INTO tj_h VALUES (1, NULL, NULL, NULL), (2, '', true, 1.50),"
                                 "(3, 'say \"hi\" it''s', false, 0), (4, E'a\\tb\\nc', NULL, 'NaN'),"
                                 "(5, 'Grüße ✓ 日本 <&>', true, 0.001), (6, repeat('x', 100000), false, -12)")
                      .arg(kRecords));
    }

    void SetUp() override
    {
        QApplication::clipboard()->setText(QStringLiteral("before"));
        frame.window()->resize(900, 400);
        frame.window()->show();
        frame.window()->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(frame.window()));
        frame.cxGridDBTable->setFocus();
    }

    // Opens `sql` with every record read, so a command builds its text at once.
    void openAll(const QString &sql)
    {
        frame.PgQuery->setSQL(sql);
        frame.OpenDataSet();
        frame.actSelectAllRecords->trigger();
        ASSERT_TRUE(readSettled(frame));
    }

    QString path(const QString &name) const { return dir.filePath(name); }
    QStringList entries() const
    {
        return QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }
};

// The last record of tj_big as the clipboard writes it.
QString lastBigLine()
{
    return QString::number(kRecords) + u'\t' +
           QString::fromLatin1(QCryptographicHash::hash(QByteArray::number(kRecords), QCryptographicHash::Md5).toHex());
}

TEST_F(TextJobFixture, CopyAllBuildsItsTextWhileTheEventLoopRuns)
{
    openAll(QStringLiteral("SELECT * FROM tj_big ORDER BY g"));
    int ticksWhileBuilding = 0;
    QTimer heartbeat;
    heartbeat.setInterval(0);
    QObject::connect(&heartbeat, &QTimer::timeout, [&] {
        if (frame.isBuildingText())
            ++ticksWhileBuilding;
    });
    heartbeat.start();
    prompter.answerMessage(QMessageBox::Yes);
    frame.actCopyAllRecordsToClip->trigger();
    EXPECT_TRUE(frame.isBuildingText());
    EXPECT_FALSE(frame.actPasteRowToGrid->isEnabled());   // the rows may not change meanwhile
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("before"));
    ASSERT_TRUE(readSettled(frame));
    EXPECT_GT(ticksWhileBuilding, 0);
    const QStringList lines = QApplication::clipboard()->text().split(QStringLiteral("\r\n"));
    ASSERT_EQ(lines.size(), kRecords + 1);
    EXPECT_EQ(lines.first(), QStringLiteral("g\tt"));
    EXPECT_EQ(lines.last(), lastBigLine());
}

TEST_F(TextJobFixture, CopyAllOfHostileValuesIsTheTextItWasBefore)
{
    openAll(QStringLiteral("SELECT * FROM tj_h ORDER BY id"));
    frame.cxGridDBTable->horizontalHeader()->moveSection(3, 1);   // the view's column order is copied
    const QString expected = QStringLiteral("id\tn\tt\tb\r\n1\t\t\t\r\n2\t1.50\t\tTrue\r\n3\t0\tsay \"hi\" it's\tFalse\r\n"
                                            "4\tNaN\ta b c\t\r\n5\t0.001\tGrüße ✓ 日本 <&>\tTrue\r\n6\t-12\t") +
                             QString(100000, u'x') + QStringLiteral("\tFalse");
    EXPECT_EQ(frame.AllRecordsText(), expected);   // the text built at once
    prompter.answerMessage(QMessageBox::Yes);
    prompter.answerMessage(QMessageBox::Ok);
    frame.actCopyAllRecordsToClip->trigger();
    ASSERT_TRUE(readSettled(frame));
    EXPECT_EQ(QApplication::clipboard()->text(), expected);
    // an empty text and one with a TAB and a line break do not paste back as they were: said so
    EXPECT_TRUE(prompter.records().back().text.contains(QStringLiteral("row 2, t")));
    EXPECT_TRUE(prompter.records().back().text.contains(QStringLiteral("row 4, t")));
}

// Each file export of the grid writes the bytes its writer writes when called directly on the
// same view (sorted, a column moved, one hidden).
struct FileCase {
    const char *name;
    const char *file;
    std::function<void(TextJobFixture &, const QString &)> start;
    std::function<void(const QString &, const GridExportSource &)> direct;
};

void answerExportDialog(TextJobFixture &t, int format, const QString &file, const QString &table = QString())
{
    t.prompter.answerDialog([format, file, table](QDialog &d) {
        auto &dialog = dynamic_cast<TGridExportDialog &>(d);
        dialog.cboFormat->setCurrentIndex(format);
        dialog.edFileName->setText(file);
        if (!table.isEmpty())
            dialog.edTableName->setText(table);
        dialog.findChild<QDialogButtonBox *>("buttons")->button(QDialogButtonBox::Ok)->click();
        return dialog.result();
    });
}

const std::vector<FileCase> &fileCases()
{
    static const std::vector<FileCase> table = {
        {"text", "g.txt",
         [](TextJobFixture &t, const QString &p) {
             t.prompter.answerFile(p);
             t.frame.actExpText->trigger();
         },
         [](const QString &p, const GridExportSource &s) { ExportText(p, s); }},
        {"HTML", "g.html",
         [](TextJobFixture &t, const QString &p) {
             t.prompter.answerFile(p);
             t.frame.actExpCustomHTML->trigger();
         },
         [](const QString &p, const GridExportSource &s) { ExportHtml(p, s); }},
        {"XML", "g.xml",
         [](TextJobFixture &t, const QString &p) {
             t.prompter.answerFile(p);
             t.frame.actExpCustomXML->trigger();
         },
         [](const QString &p, const GridExportSource &s) { ExportXml(p, s); }},
        {"CSV through the dialog", "g.csv",
         [](TextJobFixture &t, const QString &p) {
             answerExportDialog(t, TGridExportDialog::fmtCSV, p);
             t.frame.actExport->trigger();
         },
         [](const QString &p, const GridExportSource &s) { ExportDelimited(p, s, u',', u'"', true); }},
        {"SQL through the dialog", "g.sql",
         [](TextJobFixture &t, const QString &p) {
             answerExportDialog(t, TGridExportDialog::fmtSQL, p, QStringLiteral("tj_h"));
             t.frame.actExport->trigger();
         },
         [](const QString &p, const GridExportSource &s) {
             ExportSqlScript(p, s, QString(), QStringLiteral("tj_h"));
         }},
    };
    return table;
}

TEST_F(TextJobFixture, EachExportWritesWhatItsWriterWrites)
{
    openAll(QStringLiteral("SELECT * FROM tj_h"));
    frame.proxy()->sort(0, Qt::DescendingOrder);
    ASSERT_TRUE(readSettled(frame));
    frame.cxGridDBTable->horizontalHeader()->moveSection(1, 3);
    frame.cxGridDBTable->setColumnHidden(2, true);
    const GridExportSource source = frame.viewSource();
    ASSERT_EQ(source.columns, (QVector<int>{0, 3, 1}));
    for (const FileCase &c : fileCases()) {
        SCOPED_TRACE(c.name);
        const QString viaGrid = path(QString::fromLatin1(c.file)), direct = path(QStringLiteral("direct"));
        c.start(*this, viaGrid);
        ASSERT_TRUE(readSettled(frame));
        c.direct(direct, source);
        EXPECT_EQ(readWholeFile(viaGrid), readWholeFile(direct));
        EXPECT_GT(readWholeFile(viaGrid).size(), 100000);
    }
}

// A run stopped while its text is built leaves the clipboard and the old file as they were,
// and no temporary file beside it.
struct CancelCase {
    const char *name;
    const char *file;   // nullptr: the clipboard
    std::function<void(TextJobFixture &, const QString &)> start;
    std::function<void(TextJobFixture &)> cancel;
};

void pressEsc(TextJobFixture &t) { QTest::keyClick(t.frame.cxGridDBTable, Qt::Key_Escape); }

const std::vector<CancelCase> &cancelCases()
{
    static const std::vector<CancelCase> table = {
        {"copy all, Esc", nullptr,
         [](TextJobFixture &t, const QString &) {
             t.prompter.answerMessage(QMessageBox::Yes);
             t.frame.actCopyAllRecordsToClip->trigger();
         },
         pressEsc},
        {"text export, the grid's Cancel", "old.txt",
         [](TextJobFixture &t, const QString &p) {
             t.prompter.answerFile(p);
             t.frame.actExpText->trigger();
         },
         [](TextJobFixture &t) { t.frame.actCancelBusy->trigger(); }},
        {"Excel export, Esc", "old.xlsx",
         [](TextJobFixture &t, const QString &p) {
             t.prompter.answerFile(p);
             t.frame.actExpCustomExcel->trigger();
         },
         pressEsc},
        {"CSV through the dialog, its Cancel", "old.csv",
         [](TextJobFixture &t, const QString &p) {
             t.prompter.answerDialog([&t, p](QDialog &d) {
                 auto &dialog = dynamic_cast<TGridExportDialog &>(d);
                 dialog.cboFormat->setCurrentIndex(TGridExportDialog::fmtCSV);
                 dialog.edFileName->setText(p);
                 auto *buttons = dialog.findChild<QDialogButtonBox *>("buttons");
                 buttons->button(QDialogButtonBox::Ok)->click();
                 EXPECT_TRUE(t.frame.isBuildingText());
                 EXPECT_FALSE(buttons->button(QDialogButtonBox::Ok)->isEnabled());
                 buttons->button(QDialogButtonBox::Cancel)->click();   // stops the writing, stays open
                 EXPECT_TRUE(QTest::qWaitFor([&] { return !t.frame.isBuildingText(); }, 180000));
                 EXPECT_TRUE(buttons->button(QDialogButtonBox::Ok)->isEnabled());
                 EXPECT_EQ(dialog.result(), int(QDialog::Rejected));
                 return int(QDialog::Rejected);
             });
             t.frame.actExport->trigger();
         },
         [](TextJobFixture &) {}},
    };
    return table;
}

TEST_F(TextJobFixture, ACancelledRunLeavesTheClipboardAndTheOldFile)
{
    openAll(QStringLiteral("SELECT * FROM tj_big ORDER BY g"));
    const QByteArray old("the old file\r\n");
    for (const CancelCase &c : cancelCases()) {
        SCOPED_TRACE(c.name);
        const QString file = c.file ? path(QString::fromLatin1(c.file)) : QString();
        if (c.file)
            writeFileAtomically(file, old, false);
        const QStringList before = entries();
        c.start(*this, file);
        c.cancel(*this);
        ASSERT_TRUE(readSettled(frame));
        EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("before"));
        if (c.file) {
            EXPECT_EQ(readWholeFile(file), old);
        }
        EXPECT_EQ(entries(), before);
    }
    // the grid works on: the next copy is whole
    prompter.answerMessage(QMessageBox::Yes);
    frame.actCopyAllRecordsToClip->trigger();
    ASSERT_TRUE(readSettled(frame));
    EXPECT_TRUE(QApplication::clipboard()->text().endsWith(lastBigLine()));
}

// The form view of the record is read-only too while the records are copied: a key typed
// there starts no edit, which would have stopped the copy.
TEST_F(TextJobFixture, TheFormViewStartsNoEditWhileTheRecordsAreCopied)
{
    openAll(QStringLiteral("SELECT * FROM tj_big ORDER BY g"));
    frame.cxPacoData->setCurrentIndex(1);
    QTableView *card = frame.cxGriddbgrDataCardView;
    card->setCurrentIndex(card->model()->index(1, 0));
    card->setFocus();
    prompter.answerMessage(QMessageBox::Yes);
    frame.actCopyAllRecordsToClip->trigger();
    ASSERT_TRUE(frame.isBuildingText());
    QTest::keyClick(card, Qt::Key_X);
    QTest::keyClick(card, Qt::Key_Return);
    ASSERT_TRUE(readSettled(frame));
    EXPECT_EQ(frame.model()->state(), TGridDataModel::State::Browse);
    EXPECT_TRUE(QApplication::clipboard()->text().endsWith(lastBigLine()));
    frame.cxPacoData->setCurrentIndex(0);
}

// A sheet holds 1,048,576 rows, the header's among them: a record more is refused, not
// dropped from a file said to be written.
TEST_F(TextJobFixture, AnExcelExportOfMoreRecordsThanASheetHoldsIsRefused)
{
    openAll(QStringLiteral("SELECT g FROM generate_series(1, 1048576) g"));
    const QString file = path(QStringLiteral("big.xlsx"));
    const QByteArray old("the old file\r\n");
    writeFileAtomically(file, old, false);
    prompter.answerFile(file);
    expectErrorDialog(prompter, QStringLiteral("1,048,576 records"));
    frame.actExpCustomExcel->trigger();
    ASSERT_TRUE(readSettled(frame));
    EXPECT_TRUE(prompter.allAnswersUsed());
    EXPECT_EQ(readWholeFile(file), old);
    EXPECT_EQ(entries(), QStringList{QStringLiteral("big.xlsx")});
}

TEST_F(TextJobFixture, WhatWouldDropTheRowsIsRefusedOrWaitsForTheWorker)
{
    openAll(QStringLiteral("SELECT * FROM tj_big ORDER BY g"));
    const QString file = path(QStringLiteral("rows.txt"));
    prompter.answerFile(file);
    frame.actExpText->trigger();
    ASSERT_TRUE(frame.isBuildingText());
    // a refresh and a second command are refused while the text is built
    expectErrorDialog(prompter, QStringLiteral("are still being copied or exported"));
    frame.DataSetRefresh1->trigger();
    expectErrorDialog(prompter, QStringLiteral("are still being copied or exported"));
    frame.actSelectAllRecords->trigger();
    EXPECT_TRUE(frame.isBuildingText());
    // the rows dropped under it (the host closes the query): the worker stops first
    frame.PgQuery->close();
    EXPECT_FALSE(frame.isBuildingText());
    ASSERT_TRUE(readSettled(frame));
    EXPECT_TRUE(entries().isEmpty());

    // a frame closed while it copies: it stops the worker and waits for it
    auto other = std::make_unique<TframeCxdbgrid>();
    other->PgQuery->setSQL(QStringLiteral("SELECT * FROM tj_big ORDER BY g"));
    other->OpenDataSet();
    other->actSelectAllRecords->trigger();
    ASSERT_TRUE(readSettled(*other));
    prompter.answerMessage(QMessageBox::Yes);
    other->actCopyAllRecordsToClip->trigger();
    ASSERT_TRUE(other->isBuildingText());
    other.reset();
    QTest::qWait(0);   // the worker's end, queued, finds no frame
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("before"));
}

} // namespace
