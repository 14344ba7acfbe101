#include "platform/store/atomicfile.h"
#include "platform/store/programfolder.h"

#include <QDir>
#include <QFile>
#include <sys/resource.h>
#include <unistd.h>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace qv;

TEST(AtomicFile, WritesWholeFilePrivately)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/sub/file.txt";
    writeFileAtomically(path, "first");
    writeFileAtomically(path, "second");
    EXPECT_EQ(readWholeFile(path), QByteArray("second"));
    EXPECT_EQ(QFileInfo(path).permissions() & 0x0077, QFileDevice::Permissions());
}

TEST(AtomicFile, FailureLeavesOldFileAndSaysWhy)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/file.txt";
    writeFileAtomically(path, "kept");
    QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    if (::geteuid() != 0) {   // root ignores folder modes
        EXPECT_THROW(writeFileAtomically(path, "lost"), FileError);
        EXPECT_EQ(readWholeFile(path), QByteArray("kept"));
    }
    QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_THROW(readWholeFile(dir.path() + "/missing"), FileError);
}

// Beyond the file-size limit the write fails with the system's reason and the program lives on
// (the signal the system sends would otherwise end it); the old file and no scratch file stay.
TEST(AtomicFile, AWriteBeyondTheFileSizeLimitFailsWithTheSystemsReason)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/file.txt";
    writeFileAtomically(path, "kept");
    ignoreFileSizeSignal();
    rlimit previous{};
    getrlimit(RLIMIT_FSIZE, &previous);
    rlimit small = previous;
    small.rlim_cur = 1000;
    setrlimit(RLIMIT_FSIZE, &small);
    QString message;
    try {
        writeFileAtomically(path, QByteArray(5000, 'x'));
    } catch (const FileError &e) {
        message = QString::fromUtf8(e.what());
    }
    setrlimit(RLIMIT_FSIZE, &previous);
    EXPECT_TRUE(message.contains("File too large")) << message.toStdString();
    EXPECT_FALSE(message.contains("Unknown error")) << message.toStdString();
    EXPECT_EQ(readWholeFile(path), QByteArray("kept"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

// A file written aside takes the old one's place (and its permissions) only when committed;
// otherwise the old file stays as it was and nothing is left beside it.
TEST(AtomicFile, AnAsideFileReplacesTheOldOneOnlyWhenCommitted)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/dump.sql";
    writeFileAtomically(path, "old", false);
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup);
    for (const bool commit : {false, true}) {
        {
            AsideFile file(path);
            file.open();
            ASSERT_TRUE(writeWhole(file.device(), "new"));
            EXPECT_EQ(readWholeFile(path), QByteArray("old"));   // not yet in place
            EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);
            if (commit)
                file.commit();
        }
        EXPECT_EQ(readWholeFile(path), commit ? QByteArray("new") : QByteArray("old")) << commit;
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"dump.sql"}) << commit;
    }
    const QFileInfo kept(path);   // the old file's mode, not a new file's (which others may read)
    EXPECT_TRUE(kept.permission(QFileDevice::ReadGroup));
    EXPECT_FALSE(kept.permission(QFileDevice::ReadOther));
}

TEST(ProgramFolder, TestsRedirectIt)
{
    QTemporaryDir dir;
    setProgramFolderForTests(dir.path() + "/data");
    EXPECT_EQ(programFolder(), dir.path() + "/data");
    EXPECT_TRUE(QFileInfo(programFolder()).isDir());
    EXPECT_EQ(QFileInfo(programFolder()).permissions() & 0x0077, QFileDevice::Permissions());
    setProgramFolderForTests(QString());
}

TEST(ProgramFolder, ShippedFilesAreCopiedOnceWithoutIconsAndAFailureIsNamed)
{
    QTemporaryDir dir;
    setProgramFolderForTests(dir.path() + "/data");
    installShippedFiles();
    const QString options = programFolder() + "/formatter/conf-formatter.xml";
    EXPECT_TRUE(QFileInfo::exists(options));
    EXPECT_FALSE(QFileInfo::exists(programFolder() + "/icons"));   // built into the program
    writeFileAtomically(options, "mine");
    installShippedFiles();
    EXPECT_EQ(readWholeFile(options), QByteArray("mine"));   // never replaced

    // a file standing where a shipped folder belongs: the copy fails and says where
    QTemporaryDir second;
    setProgramFolderForTests(second.path() + "/data");
    writeFileAtomically(programFolder() + "/formatter", "in the way");
    try {
        installShippedFiles();
        ADD_FAILURE() << "no error";
    } catch (const FileError &e) {
        EXPECT_NE(QString::fromUtf8(e.what()).indexOf("/formatter/conf-formatter.xml"), -1) << e.what();
    }
    setProgramFolderForTests(QString());
}
