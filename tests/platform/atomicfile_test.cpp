#include "platform/store/atomicfile.h"
#include "platform/store/programfolder.h"

#include <QFile>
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

TEST(ProgramFolder, TestsRedirectIt)
{
    QTemporaryDir dir;
    setProgramFolderForTests(dir.path() + "/data");
    EXPECT_EQ(programFolder(), dir.path() + "/data");
    EXPECT_TRUE(QFileInfo(programFolder()).isDir());
    EXPECT_EQ(QFileInfo(programFolder()).permissions() & 0x0077, QFileDevice::Permissions());
    setProgramFolderForTests(QString());
}
