// The BLOB viewer on a grid of the test server: the pages of each kind of field, Unload,
// Load and Clear written through the grid's dataset, and an HTML page that fetches nothing.
#include "editor/fraecsql.h"
#include "editor/frmblobviewer.h"

#include "common/iformppal.h"
#include "grid/fracxdbgrid.h"
#include "grid/griddatamodel.h"
#include "grid/gridsql.h"
#include "grid/hexview.h"
#include "platform/db/pgconnection.h"
#include "platform/db/pgquery.h"
#include "platform/store/programfolder.h"
#include "support/scriptedprompter.h"
#include "support/pgtestdb.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTemporaryDir>
#include <Qsci/qsciscintilla.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace qv;
using qv::test::ScriptedPrompter;
using qv::test::TempProgramFolders;

namespace {

QByteArray jpegBytes()
{
    QImage image(16, 16, QImage::Format_RGB32);
    image.fill(qRgb(200, 30, 30));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, "JPG"));
    return bytes;
}

QByteArray pngBytes()
{
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::green);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, "PNG"));
    return bytes;
}

QByteArray randomBytes(int size, quint32 seed)
{
    QRandomGenerator random(seed);
    QByteArray bytes(size, '\0');
    for (char &c : bytes)
        c = char(random.bounded(256));
    return bytes;
}

const QByteArray kText = QString::fromUtf8("Grüße aus Köln\n<b>bold</b> and more\n").toUtf8();

class BlobViewer : public ::testing::Test {
protected:
    void SetUp() override
    {
        connection.open(test::serverParams(false, test::freshDatabase(qv::test::runDatabaseName(QStringLiteral("qvt_blobviewer")))));
        main.PgConn = &connection;
        formppal = &main;
        connection.executeCommand("DROP TABLE IF EXISTS blobs, blob_updates");
        connection.executeCommand("CREATE TABLE blobs (id int PRIMARY KEY, data bytea)");
        connection.executeCommand("CREATE TABLE blob_updates (n int)");
        connection.executeCommand(
            "CREATE OR REPLACE FUNCTION count_update() RETURNS trigger LANGUAGE plpgsql AS "
            "$$ BEGIN INSERT INTO blob_updates VALUES (1); RETURN NEW; END $$");
        connection.executeCommand(
            "CREATE TRIGGER blobs_updated BEFORE UPDATE ON blobs FOR EACH ROW EXECUTE FUNCTION count_update()");
        rows = {jpegBytes(), kText, randomBytes(4096, 7), QByteArray(), pngBytes(), jpegBytes().left(120)};
        for (int i = 0; i < int(rows.size()); ++i)
            insert(i + 1, i == 3 ? std::nullopt : std::optional<QByteArray>(rows[i]));
        frame = std::make_unique<TframeCxdbgrid>();
        frame->PgQuery->setSQL("SELECT id, data FROM blobs ORDER BY id");
        frame->OpenDataSet();
        frame->focusRecord(0, 1);
        viewer = std::make_unique<TformBlobViewer>();
        viewer->DTable = frame.get();
        viewer->DColumn = 1;
        viewer->DFileName = "data";
    }
    void TearDown() override
    {
        viewer.reset();
        frame.reset();
        formppal = nullptr;
    }

    void insert(int id, const std::optional<QByteArray> &bytes)
    {
        PgQuery q(&connection);
        q.setSQL("INSERT INTO blobs VALUES (:id, decode(:hex, 'hex'))");
        q.setParam("id", QString::number(id));
        if (bytes)
            q.setParamExact("hex", QString::fromLatin1(bytes->toHex()));
        else
            q.clearParam("hex");
        q.execute();
    }

    QString scalar(const QString &sql)
    {
        PgQuery q(&connection);
        q.setSQL(sql);
        q.open();
        return q.eof() ? QString() : q.fieldText(0);
    }

    QString text() const { return viewer->fraSQL->SynecSQL->text(); }
    bool hasPicture() const { return !viewer->tmspic->pixmap().isNull(); }

    TempProgramFolders folders;
    PgConnection connection;
    IFormPpal main;
    std::vector<QByteArray> rows;
    std::unique_ptr<TframeCxdbgrid> frame;
    std::unique_ptr<TformBlobViewer> viewer;
};

} // namespace

TEST_F(BlobViewer, EachKindOfFieldShowsOnTheRightPages)
{
    EXPECT_EQ(viewer->windowTitle(), "Blob Viewer");
    EXPECT_EQ(viewer->btnSave->text(), "&Unload");
    viewer->GetBlob();
    // 1: a JPEG
    ASSERT_TRUE(hasPicture());
    EXPECT_EQ(viewer->tmspic->pixmap().size(), QSize(16, 16));
    EXPECT_EQ(viewer->MPHexEditorEx->data(), rows[0]);
    // 2: UTF-8 text
    viewer->btnNext->click();
    EXPECT_EQ(frame->focusedRecord(), 1);
    EXPECT_FALSE(hasPicture());
    EXPECT_EQ(text(), QString::fromUtf8(kText));
    EXPECT_EQ(viewer->MPHexEditorEx->rowText(0).left(24), "0x00000000  47 72 c3 bc ");
    EXPECT_EQ(viewer->webViewer->location(), TformBlobViewer::ScratchFileName());
    EXPECT_TRUE(viewer->webViewer->toPlainText().contains("bold and more"));
    // 3: random bytes
    viewer->btnNext->click();
    EXPECT_FALSE(hasPicture());
    EXPECT_EQ(viewer->MPHexEditorEx->data(), rows[2]);
    QFile scratch(TformBlobViewer::ScratchFileName());
    ASSERT_TRUE(scratch.open(QIODevice::ReadOnly));
    EXPECT_EQ(scratch.readAll(), rows[2]);
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(scratch.fileName()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // 4: NULL
    viewer->btnNext->click();
    EXPECT_EQ(text(), "");
    EXPECT_EQ(viewer->MPHexEditorEx->rowCount(), 0);
    EXPECT_FALSE(hasPicture());
    EXPECT_EQ(viewer->webViewer->location(), "about:blank");
    EXPECT_EQ(QFileInfo(TformBlobViewer::ScratchFileName()).size(), 0);
    // 5: a PNG, a kind the image page does not show
    viewer->btnNext->click();
    EXPECT_FALSE(hasPicture());
    EXPECT_EQ(viewer->imageNote(), "");
    EXPECT_EQ(viewer->MPHexEditorEx->data(), rows[4]);
    EXPECT_FALSE(text().isEmpty());
    // back to the text, then on to a truncated JPEG: nothing of the text stays
    viewer->btnPrior->click();
    viewer->btnPrior->click();
    viewer->btnPrior->click();
    EXPECT_EQ(text(), QString::fromUtf8(kText));
    frame->focusRecord(5, 1);
    viewer->GetBlob();
    EXPECT_FALSE(hasPicture());
    EXPECT_FALSE(viewer->imageNote().isEmpty());
    EXPECT_FALSE(text().contains("Köln"));
    EXPECT_EQ(viewer->MPHexEditorEx->data(), rows[5]);
    viewer->btnNext->click();   // at the end: stays
    EXPECT_EQ(frame->focusedRecord(), 5);
}

TEST_F(BlobViewer, UnloadWritesTheBytesAndChangesNoRow)
{
    ScriptedPrompter prompter;
    QTemporaryDir dir;
    frame->focusRecord(2, 1);
    viewer->GetBlob();
    prompter.answerFile(dir.path() + "/random.bin");
    viewer->btnSave->click();
    QFile out(dir.path() + "/random.bin");
    ASSERT_TRUE(out.open(QIODevice::ReadOnly));
    EXPECT_EQ(out.readAll(), rows[2]);
    prompter.answerFile(dir.path() + "/picture");   // no extension: ".jpeg"
    frame->focusRecord(0, 1);
    viewer->btnSave->click();
    EXPECT_TRUE(QFile::exists(dir.path() + "/picture.jpeg"));
    prompter.answerFile("");   // cancelled
    viewer->btnSave->click();
    EXPECT_EQ(scalar("SELECT count(*) FROM blob_updates"), "0");
}

TEST_F(BlobViewer, LoadWritesTheFileIntoTheRowAndClearMakesItNull)
{
    ScriptedPrompter prompter;
    QTemporaryDir dir;
    QByteArray big = randomBytes(2 * 1024 * 1024, 11);
    big[0] = '\0';
    big[1000] = '\0';
    {
        QFile in(dir.path() + "/big.bin");
        ASSERT_TRUE(in.open(QIODevice::WriteOnly));
        in.write(big);
    }
    frame->focusRecord(3, 1);   // the NULL row
    prompter.answerFile(dir.path() + "/big.bin");
    viewer->btnLoad->click();
    EXPECT_EQ(scalar("SELECT md5(data) FROM blobs WHERE id = 4"),
              QString::fromLatin1(QCryptographicHash::hash(big, QCryptographicHash::Md5).toHex()));
    EXPECT_EQ(scalar("SELECT length(data) FROM blobs WHERE id = 4"), QString::number(big.size()));
    EXPECT_EQ(viewer->MPHexEditorEx->data(), big);

    prompter.answerFile("");   // cancelled: nothing changes
    viewer->btnLoad->click();
    EXPECT_EQ(scalar("SELECT length(data) FROM blobs WHERE id = 4"), QString::number(big.size()));

    frame->focusRecord(1, 1);
    viewer->btnClear->click();
    EXPECT_EQ(scalar("SELECT data IS NULL FROM blobs WHERE id = 2"), "t");
    EXPECT_EQ(text(), "");
    EXPECT_EQ(viewer->webViewer->location(), "about:blank");
    EXPECT_EQ(viewer->MPHexEditorEx->rowCount(), 0);
    EXPECT_EQ(scalar("SELECT count(*) FROM blob_updates"), "2");

    // A file that cannot be read: a plain message, the row unchanged.
    prompter.answerFile(dir.path() + "/missing.bin");
    prompter.answerMessage(QMessageBox::Ok);
    viewer->btnLoad->click();
    EXPECT_EQ(scalar("SELECT data IS NULL FROM blobs WHERE id = 2"), "t");
}

TEST_F(BlobViewer, TheGridsBlobButtonOpensTheViewerOnTheFocusedRecord)
{
    ScriptedPrompter prompter;
    InstallBlobViewer();
    frame->focusRecord(1, 1);
    prompter.answerDialog([&](QDialog &d) {
        auto &v = static_cast<TformBlobViewer &>(d);
        EXPECT_EQ(v.DFileName, "data");
        EXPECT_EQ(v.fraSQL->SynecSQL->text(), QString::fromUtf8(kText));
        return int(QDialog::Rejected);
    });
    frame->ShowBlobViewer(1);
    EXPECT_TRUE(prompter.allAnswersUsed());
}

TEST_F(BlobViewer, TheHtmlPageFetchesNothing)
{
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    const QByteArray port = QByteArray::number(server.serverPort());
    const QByteArray page = "<html><head><link rel=\"stylesheet\" href=\"http://127.0.0.1:" + port +
                            "/s.css\"></head><body><img src=\"http://127.0.0.1:" + port +
                            "/x.png\"><img src=\"file:///etc/passwd\"><p>page text</p></body></html>";
    insert(7, page);
    frame->OpenDataSet();
    frame->focusRecord(6, 1);
    viewer->GetBlob();
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_TRUE(viewer->webViewer->toPlainText().contains("page text"));
    EXPECT_FALSE(server.waitForNewConnection(200));
}
