// "ide_settings.xml" through the main window: geometry, toolbar docking and recent files come
// back on the next start; the parameter manager's section survives; a damaged file is harmless.
#include "app/frmppal.h"
#include "app/recentfiles.h"

#include "platform/store/appxmlstorage.h"
#include "platform/store/atomicfile.h"
#include "support/scriptedprompter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMainWindow>
#include <QScreen>
#include <QToolBar>
#include <gtest/gtest.h>

using qv::AppXmlStorage;
using qv::Tformppal;

namespace {

// Each test starts and ends with no settings file, and with no file whose name begins with the
// settings file's name. Nothing saved by one test can therefore shape the layout of the next. The
// prompter member collects the dialogs the window raises, which the tests check through its
// records.
class IdeSettingsTest : public ::testing::Test {
protected:
    void SetUp() override { removeFiles(); }
    void TearDown() override { removeFiles(); }
    static void removeFiles()
    {
        const QFileInfo settings(Tformppal::settingsFilePath());
        QDir folder = settings.dir();
        // The pattern is the settings file name followed by "*". It therefore also removes the
        // ".corrupt-" copies kept by the damaged-file test. QDir::Files keeps folders out of the
        // match.
        for (const QString &name : folder.entryList({settings.fileName() + QStringLiteral("*")}, QDir::Files))
            folder.remove(name);
    }
    static QStringList asideFiles()
    {
        const QFileInfo settings(Tformppal::settingsFilePath());
        // Lists only the copies named after the settings file plus ".corrupt-" and a suffix. The
        // damaged-file test expects exactly one such copy per round.
        return settings.dir().entryList({settings.fileName() + QStringLiteral(".corrupt-*")}, QDir::Files);
    }
    qv::test::ScriptedPrompter prompter;
};

// Builds twenty paths, more than the fifteen the recent list keeps. Each path holds non-ASCII
// letters, angle brackets, an ampersand and double quotes, so writing them into XML and reading
// them back must escape them and restore them. .arg fills both %1 places with the same index.
QStringList manyPaths()
{
    QStringList paths;
    for (int i = 0; i < 20; ++i)
        paths.append(QStringLiteral("/home/user/scripts/Größe <%1> & \"quoted\" 日本/file%1.sql").arg(i));
    return paths;
}

} // namespace

TEST_F(IdeSettingsTest, LayoutComesBackOnTheNextStart)
{
    {
        // Writes two values into the parameter manager's section before any window runs. Once the
        // window has saved its own values, the test checks that this section is still there.
        AppXmlStorage params(Tformppal::settingsFilePath());   // the parameter manager's values
        params.writeBoolean(QStringLiteral("ParamsManager\\chkOldParam.Checked"), true);
        params.writeBoolean(QStringLiteral("ParamsManager\\chkSaveValue.Checked"), false);
        params.flush();
    }
    const QRect bounds(40, 60, 820, 610);
    {
        // Scoping the first window means it is closed and destroyed before the file is reloaded
        // below. Everything it saves is therefore on disk by then.
        Tformppal first;
        first.show();
        first.setGeometry(bounds);
        first.addToolBar(Qt::RightToolBarArea, first.tbtDbBar);
        first.addToolBar(Qt::BottomToolBarArea, first.tbtSerchBar);
        first.tbtEditBar->hide();
        first.recentFiles()->setItems(manyPaths());
        // setItems keeps only the first fifteen of the twenty paths.
        EXPECT_EQ(first.recentFiles()->items().size(), 15);
        EXPECT_TRUE(first.close());
    }
    AppXmlStorage file(Tformppal::settingsFilePath());
    ASSERT_TRUE(file.reload());
    // A bar moved to the right area is stored as "tbdoRight" and one moved to the bottom as
    // "TBDock1". A bar left at the top is stored as "TopDock". DefaultDock stays "TopDock" even
    // for the bar that was moved.
    EXPECT_EQ(file.readString(QStringLiteral("General\\tbtDbBar.CurrentDock")), QStringLiteral("tbdoRight"));
    EXPECT_EQ(file.readString(QStringLiteral("General\\tbtSerchBar.CurrentDock")), QStringLiteral("TBDock1"));
    EXPECT_EQ(file.readString(QStringLiteral("General\\tbtbarFile.CurrentDock")), QStringLiteral("TopDock"));
    EXPECT_EQ(file.readString(QStringLiteral("General\\tbtDbBar.DefaultDock")), QStringLiteral("TopDock"));
    EXPECT_EQ(file.readString(QStringLiteral("General\\tbmMRU.MRUList\\MRU1")), manyPaths().front());
    // Only MRU1 to MRU15 are written, so the sixteenth key must not exist.
    EXPECT_FALSE(file.valueExists(QStringLiteral("General\\tbmMRU.MRUList\\MRU16")));
    EXPECT_TRUE(file.readBoolean(QStringLiteral("ParamsManager\\chkOldParam.Checked"), false));
    EXPECT_FALSE(file.readBoolean(QStringLiteral("ParamsManager\\chkSaveValue.Checked"), true));

    Tformppal second;
    EXPECT_TRUE(second.recentFiles()->items().isEmpty());   // read when first shown
    second.show();
    // Once the second window is shown, its geometry matches the stored bounds exactly, and so do
    // the docks, the hidden edit bar and the recent list below.
    EXPECT_EQ(second.geometry(), bounds);
    EXPECT_EQ(second.toolBarArea(second.tbtDbBar), Qt::RightToolBarArea);
    EXPECT_EQ(second.toolBarArea(second.tbtSerchBar), Qt::BottomToolBarArea);
    EXPECT_EQ(second.toolBarArea(second.tbtbarFile), Qt::TopToolBarArea);
    EXPECT_FALSE(second.tbtEditBar->isVisible());
    EXPECT_TRUE(second.tbtbarFile->isVisible());
    EXPECT_EQ(second.recentFiles()->items(), manyPaths().mid(0, 15));
    // A sound settings file raises no prompt at all.
    EXPECT_TRUE(prompter.records().empty());
}

TEST_F(IdeSettingsTest, PlainDockValuesAloneMoveTheBars)
{
    {
        AppXmlStorage file(Tformppal::settingsFilePath());   // no Qt layout blob, only the named docks
        file.writeString(QStringLiteral("General\\tbtEditBar.CurrentDock"), QStringLiteral("tbdoRight"));
        file.writeString(QStringLiteral("General\\tbtMdi.DefaultDock"), QStringLiteral("TopDock"));
        file.flush();
    }
    // With no layout blob, showing the window applies the named docks alone. tbtEditBar goes to
    // the right because of its CurrentDock. tbtMdi has only a DefaultDock of "TopDock" and goes to
    // the top.
    Tformppal window;
    window.show();
    EXPECT_EQ(window.toolBarArea(window.tbtEditBar), Qt::RightToolBarArea);
    EXPECT_EQ(window.toolBarArea(window.tbtMdi), Qt::TopToolBarArea);
}

TEST_F(IdeSettingsTest, MaximisedStartKeepsTheStoredNormalBounds)
{
    // The bounds are stored as separate Left, Top, Width and Height integers.
    const QRect bounds(30, 50, 700, 500);
    {
        AppXmlStorage file(Tformppal::settingsFilePath());
        file.writeInteger(QStringLiteral("General\\Left"), bounds.x());
        file.writeInteger(QStringLiteral("General\\Top"), bounds.y());
        file.writeInteger(QStringLiteral("General\\Width"), bounds.width());
        file.writeInteger(QStringLiteral("General\\Height"), bounds.height());
        file.flush();
    }
    Tformppal window;
    window.showMaximized();
    EXPECT_TRUE(window.isMaximized());
    // While the window is maximised, its normal geometry must still be the stored bounds.
    EXPECT_EQ(window.normalGeometry(), bounds);
    window.close();
    AppXmlStorage file(Tformppal::settingsFilePath());
    ASSERT_TRUE(file.reload());
    // Closing a maximised window saves the normal bounds, so Width reads back as 700 rather than
    // the maximised width.
    EXPECT_EQ(file.readInteger(QStringLiteral("General\\Width"), 0), bounds.width());
    EXPECT_EQ(file.readInteger(QStringLiteral("General\\Left"), 0), bounds.x());
}

TEST_F(IdeSettingsTest, DamagedFileGivesTheDesignLayoutWithANote)
{
    // There are two kinds of damage: XML cut off inside an element, and bytes that are not XML at
    // all.
    const std::vector<QByteArray> damaged = {
        QByteArray("<?xml version=\"1.0\"?><Configuration><General><Width>900</Width><Height>7"),
        QByteArray("garbage \x01\x02\x03 not xml at all"),
    };
    for (const QByteArray &content : damaged) {
        // Clearing at the start of each round means exactly one aside copy can be found for that
        // round's content.
        removeFiles();
        qv::writeFileAtomically(Tformppal::settingsFilePath(), content);
        prompter.clearRecords();
        // The default Ok and the dialog answer of 1 let the error note finish without a real user.
        prompter.setDefaultMessageAnswer(QMessageBox::Ok);
        prompter.answerDialog([](QDialog &) { return 1; });

        Tformppal window;
        // The size set before show must stand, because nothing of the damaged file is applied. The
        // Width of 900 in the cut-off XML must not be used.
        window.resize(640, 480);
        window.show();
        EXPECT_EQ(window.size(), QSize(640, 480));
        EXPECT_TRUE(window.recentFiles()->items().isEmpty());
        EXPECT_EQ(window.toolBarArea(window.tbtDbBar), Qt::TopToolBarArea);

        ASSERT_EQ(prompter.records().size(), 1u);   // one note in the error dialog
        ASSERT_EQ(asideFiles().size(), 1);          // the damaged file is kept
        // The copy kept aside holds the damaged bytes unchanged.
        EXPECT_EQ(qv::readWholeFile(QFileInfo(Tformppal::settingsFilePath()).dir().filePath(asideFiles().front())),
                  content);
        window.close();
        AppXmlStorage file(Tformppal::settingsFilePath());
        EXPECT_TRUE(file.reload());   // a sound file again
        EXPECT_EQ(file.readInteger(QStringLiteral("General\\Width"), 0), 640);
        // Clears the default answer so it does not carry past this round.
        prompter.setDefaultMessageAnswer(std::nullopt);
    }
}

TEST_F(IdeSettingsTest, BoundsOnAScreenThatIsGoneAreCentred)
{
    {
        AppXmlStorage file(Tformppal::settingsFilePath());   // saved beside a monitor that is unplugged now
        // The test takes this position to lie off every screen now attached.
        file.writeInteger(QStringLiteral("General\\Left"), 5000);
        file.writeInteger(QStringLiteral("General\\Top"), 4000);
        file.writeInteger(QStringLiteral("General\\Width"), 600);
        file.writeInteger(QStringLiteral("General\\Height"), 540);
        file.flush();
    }
    Tformppal window;
    window.show();
    EXPECT_EQ(window.size(), QSize(600, 540));
    // The stored size is kept, but the window is centred on the primary screen's available area.
    EXPECT_EQ(window.geometry().center(), QGuiApplication::primaryScreen()->availableGeometry().center());
}
