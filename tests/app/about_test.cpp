// The About box and the "Visual Compare" dialog with a stub compare program.
#include "app/formaboutbox.h"
#include "app/frmcompare.h"
#include "app/frmppal.h"

#include "common/netwatch.h"
#include "platform/store/programfolder.h"
#include "support/scriptedprompter.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

TEST(AboutBox, ShowsNameVersionAndEditionAndClosesOnEveryWay)
{
    qv::test::ScriptedPrompter prompter;
    // Removing the settings file before the window is made lets the window start with no saved
    // settings.
    QFile::remove(qv::Tformppal::settingsFilePath());
    qv::Tformppal window;
    window.NetWatch->setUrl(QString());
    // This answer runs on the About box when the window opens it, and allAnswersUsed at the end
    // proves the box was opened.
    prompter.answerDialog([](QDialog &d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("About"));
        EXPECT_TRUE(d.windowFlags() & Qt::FramelessWindowHint);
        // The box is shown first so that the visibility checks after the click and after Escape
        // mean something.
        d.show();
        EXPECT_EQ(d.findChild<QLabel *>(QStringLiteral("lblVer"))->text(), QStringLiteral(" Quenvale for PostgreSQL"));
        EXPECT_EQ(d.findChild<QLabel *>(QStringLiteral("lblAppName"))->text(), QStringLiteral("6.0 (6.0.2.0) "));
        EXPECT_TRUE(d.findChild<QLabel *>(QStringLiteral("lblProdVer"))->text().startsWith(QLatin1Char(' ')));
        auto *close = d.findChild<QPushButton *>(QStringLiteral("btnclose"));
        EXPECT_TRUE(close->isDefault());
        // A left click on the picture label closes the box; after it is reopened, Escape closes it
        // too.
        QTest::mouseClick(d.findChild<QLabel *>(QStringLiteral("Image1")), Qt::LeftButton);
        EXPECT_FALSE(d.isVisible()) << "a click on the picture closes the box";
        d.show();
        QTest::keyClick(&d, Qt::Key_Escape);
        EXPECT_FALSE(d.isVisible());
        // The dialog's own result is handed back as the answer.
        return d.result();
    });
    window.tbisubAboutClick();
    EXPECT_TRUE(prompter.allAnswersUsed());
}

class VisualCompare : public testing::Test {
protected:
    QString path(const QString &name) const { return QDir(dir.path()).filePath(name); }
    void writeFile(const QString &file, const QByteArray &bytes, bool executable = false)
    {
        QFile f(file);
        // ASSERT_TRUE inside this void helper returns only from the helper, so a failed write does
        // not end the test by itself.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        f.close();
        if (executable)
            f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
    }
    qv::test::ScriptedPrompter prompter;
    QTemporaryDir dir;
};

TEST_F(VisualCompare, CompareIsEnabledOnlyForTwoExistingFiles)
{
    writeFile(path("a one.sql"), "SELECT 1;");
    writeFile(path("b two.sql"), "SELECT 2;");
    qv::TforVisualCompare dialog;
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Visual Compare"));
    EXPECT_EQ(dialog.Label1->text(), QStringLiteral("Archive &1"));
    EXPECT_EQ(dialog.Label2->text(), QStringLiteral("Archive &2"));
    EXPECT_FALSE(dialog.buCompare->isEnabled());
    dialog.FileNameSrc->setText(path("a one.sql"));
    EXPECT_FALSE(dialog.buCompare->isEnabled());
    dialog.FileNameDst->setText(path("missing.sql"));
    EXPECT_FALSE(dialog.buCompare->isEnabled());
    dialog.FileNameDst->setText(dir.path());   // a folder is not a file
    EXPECT_FALSE(dialog.buCompare->isEnabled());
    // The answer queued here is what the browse button's file prompt returns.
    prompter.answerFile(path("b two.sql"));   // through the browse button
    dialog.FileNameDstButton->click();
    EXPECT_EQ(dialog.FileNameDst->text(), path("b two.sql"));
    EXPECT_TRUE(dialog.buCompare->isEnabled());
}

TEST_F(VisualCompare, TheProgramGetsThreeArgumentsAndAMissingProgramSaysSo)
{
    writeFile(path("a one.sql"), "SELECT 1;");
    // The second name holds spaces and a semicolon, so it arrives as one piece only if the program
    // gets an argument list rather than a line for a shell to split.
    writeFile(path("b two; rm -rf x.sql"), "SELECT 2;");
    qv::TforVisualCompare dialog;
    dialog.FileNameSrc->setText(path("a one.sql"));
    dialog.FileNameDst->setText(path("b two; rm -rf x.sql"));

    const QString program = qv::TforVisualCompare::compareProgram();
    // With the program gone, the click must report an error whose text names the program's path.
    QFile::remove(program);
    QString message;
    prompter.answerDialog([&](QDialog &d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Error Manager"));
        if (auto *text = d.findChild<QPlainTextEdit *>(QStringLiteral("TextLabel")))
            message = text->toPlainText();
        // The error box is answered Accepted so the test can go on.
        return int(QDialog::Accepted);
    });
    dialog.buCompare->click();
    EXPECT_TRUE(message.contains(program)) << message.toStdString();

    // A stub compare program writes each argument on a line of its own.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(program).absolutePath()));
    const QString out = path("argv.txt");
    // (written aside and renamed, so the file is whole as soon as it exists)
    writeFile(program, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + out.toUtf8() + ".part' && mv '" +
                           out.toUtf8() + ".part' '" + out.toUtf8() + "'\n", true);
    dialog.buCompare->click();
    // The stub runs outside the test, so its output file is awaited for up to ten seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(out); }, 10000));
    QFile result(out);
    ASSERT_TRUE(result.open(QIODevice::ReadOnly));
    const QStringList args = QString::fromUtf8(result.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // The program gets three arguments: the first file after /s:, the second after /t:, and
    // /autostart.
    EXPECT_EQ(args, (QStringList{QStringLiteral("/s:") + path("a one.sql"),
                                 QStringLiteral("/t:") + path("b two; rm -rf x.sql"), QStringLiteral("/autostart")}));
    // Starting the program does not close the dialog with a result.
    EXPECT_EQ(dialog.result(), 0);
    // The stub is removed so no later test finds it in the program folder.
    QFile::remove(program);
}

} // namespace
