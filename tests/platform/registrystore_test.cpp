/*
 * Tests a store that keeps keys and typed values in one text file, with keys written as
 * backslash-separated paths. The tests check that order, exact spelling and type survive a reload,
 * that lookups ignore case, and that keys and values can be deleted. They also check that a
 * damaged file is moved aside once with one notice, that a path which cannot be read is left
 * untouched, and that separate instances writing the same file lose no writes. Each test works in
 * its own QTemporaryDir, so no state is shared between tests.
 */
#include "platform/store/registrystore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <thread>

using namespace qv;

namespace {

// A failed open records a non-fatal failure and returns an empty array, so the test goes on and
// fails at the comparison instead.
QByteArray fileText(const QString &path)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return f.readAll();
}

// The file is truncated first, so the content is exactly the given bytes; a failed ASSERT only
// returns from this helper, not from the calling test.
void writeRaw(const QString &path, const QByteArray &content)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(content);
}

// Copies moved aside all carry the "registry.corrupt-" prefix; the tests expect exactly one copy
// for each damaged file.
QStringList corruptCopies(const QTemporaryDir &dir)
{
    return QDir(dir.path()).entryList({QStringLiteral("registry.corrupt-*")}, QDir::Files);
}

// Written with a leading backslash; other tests spell the same key without it, in other cases or
// with a trailing backslash, and expect the same result.
const QString kOptions = QStringLiteral("\\SOFTWARE\\Maker\\Product\\Options");

} // namespace

// "Menu Skin " and "Menu Skin" are two values, so trailing blanks are part of a name, while case
// is not. Names with quotes, backslashes and control characters, an empty text and the largest
// 32-bit integer all come back as written. Subkeys are listed in creation order: Options exists
// before Accounts because writeText created it.
TEST(RegistryStore, KeepsOrderTypesExactNamesAndCaseInsensitiveLookupAcrossReload)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/registry";
    {
        RegistryStore store(path);
        ASSERT_TRUE(store.writeText(kOptions, "Menu Skin ", "Office XP"));
        ASSERT_TRUE(store.writeInteger(kOptions, "SQL Trace", 1));
        ASSERT_TRUE(store.writeText(kOptions, "Menu Skin", "no blank"));
        ASSERT_TRUE(store.writeText(kOptions, "Zeta \"quoted\"\\back\nline\ttab\x01", "välue \"x\"\r\n"));
        ASSERT_TRUE(store.writeText(kOptions, "Alpha", ""));
        ASSERT_TRUE(store.writeInteger(kOptions, "Big", 0xFFFFFFFFu));
        ASSERT_TRUE(store.createKey("SOFTWARE\\Maker\\Product\\Accounts\\b 100% ]x\n"));
        ASSERT_TRUE(store.createKey("SOFTWARE\\Maker\\Product\\Accounts\\A"));
    }
    RegistryStore reloaded(path);
    EXPECT_EQ(reloaded.valueNames(kOptions),
              QStringList({"Menu Skin ", "SQL Trace", "Menu Skin", "Zeta \"quoted\"\\back\nline\ttab\x01", "Alpha", "Big"}));
    EXPECT_EQ(reloaded.readText("software\\maker\\PRODUCT\\options\\", "MENU SKIN "), QString("Office XP"));
    EXPECT_EQ(reloaded.readText(kOptions, "menu skin"), QString("no blank"));
    EXPECT_EQ(reloaded.readText(kOptions, "zeta \"QUOTED\"\\back\nline\ttab\x01"), QString("välue \"x\"\r\n"));
    EXPECT_EQ(reloaded.readText(kOptions, "Alpha"), QString(""));
    EXPECT_EQ(reloaded.readInteger(kOptions, "sql trace"), 1u);
    EXPECT_EQ(reloaded.readInteger(kOptions, "Big"), 0xFFFFFFFFu);
    EXPECT_EQ(reloaded.readText(kOptions, "Missing"), std::nullopt);
    EXPECT_EQ(reloaded.subKeyNames("\\software\\maker\\product"), QStringList({"Options", "Accounts"}));
    EXPECT_EQ(reloaded.subKeyNames("SOFTWARE\\Maker\\Product\\Accounts"), QStringList({"b 100% ]x\n", "A"}));

    // A key is written in brackets without its leading backslash, text in quotes, and integers as
    // dword: with eight hex digits (1 becomes 00000001). The file ends with an END line.
    const QByteArray raw = fileText(path);
    EXPECT_TRUE(raw.contains("[SOFTWARE\\Maker\\Product\\Options]\n\"Menu Skin \"=\"Office XP\"\n"
                             "\"SQL Trace\"=dword:00000001\n"));
    EXPECT_TRUE(raw.endsWith("\nEND\n"));
    // Mask 0x0077 covers the group and other permission bits, so the file must allow no access to
    // anyone but its owner.
    EXPECT_EQ(QFileInfo(path).permissions() & 0x0077, QFileDevice::Permissions());
}

// Rewriting "accounts\ONE"/"PORT" updates the existing "Port" in place, keeping its position and
// first spelling; a new name is added after all the others. A second instance reads the change
// from disk.
TEST(RegistryStore, RewritingKeepsPositionAndNameNewValuesGoLast)
{
    QTemporaryDir dir;
    RegistryStore store(dir.path() + "/registry");
    for (const char *name : {"Server", "Port", "Login"})
        ASSERT_TRUE(store.writeText("Accounts\\one", name, "x"));
    ASSERT_TRUE(store.writeText("accounts\\ONE", "PORT", "5433"));
    ASSERT_TRUE(store.writeText("Accounts\\one", "Password", "p"));
    RegistryStore other(dir.path() + "/registry");
    EXPECT_EQ(other.valueNames("Accounts\\one"), QStringList({"Server", "Port", "Login", "Password"}));
    EXPECT_EQ(other.readText("Accounts\\one", "port"), QString("5433"));
}

// The name in the message is the name as the caller spelled it ('flag'), not the stored 'Flag'.
TEST(RegistryStore, WrongTypeThrows)
{
    QTemporaryDir dir;
    RegistryStore store(dir.path() + "/registry");
    store.writeText(kOptions, "Text", "1");
    store.writeInteger(kOptions, "Flag", 1);
    EXPECT_THROW(store.readInteger(kOptions, "Text"), RegistryTypeError);
    EXPECT_THROW(store.readText(kOptions, "Flag"), RegistryTypeError);
    // If readText returned instead of throwing, the catch block would not run and this part would
    // pass silently; the EXPECT_THROW above is what checks that it throws.
    try {
        store.readText(kOptions, "flag");
    } catch (const RegistryTypeError &e) {
        EXPECT_STREQ(e.what(), "Invalid data type for 'flag'");
    }
}

// Deleting "a\b" ignores case and removes subkey C with it; deleting it again, or deleting a value
// that is already gone, returns false. The reload shows these deletions were written to the file.
TEST(RegistryStore, DeletesKeysWithSubKeysAndValues)
{
    QTemporaryDir dir;
    RegistryStore store(dir.path() + "/registry");
    store.writeText("A\\B\\C", "v", "1");
    store.writeText("A\\D", "v", "1");
    store.writeText("A\\D", "w", "2");
    EXPECT_TRUE(store.deleteKey("a\\b"));
    EXPECT_FALSE(store.keyExists("A\\B\\C"));
    EXPECT_FALSE(store.deleteKey("A\\B"));
    EXPECT_TRUE(store.deleteValue("A\\D", "V"));
    EXPECT_FALSE(store.deleteValue("A\\D", "v"));
    RegistryStore reloaded(dir.path() + "/registry");
    EXPECT_EQ(reloaded.subKeyNames("A"), QStringList({"D"}));
    EXPECT_EQ(reloaded.valueNames("A\\D"), QStringList({"w"}));
}

// The good file from seed is damaged in several ways. "cut in a value" keeps three letters of
// "Office"; "without end line" drops the final four bytes "END\n". The other cases are a foreign
// format, a value before any key, a non-hex dword, two names that differ only in case, and an
// unknown escape. Each must count as damaged.
TEST(RegistryStore, DamagedFileGivesEmptyStoreIsMovedAsideAndNotedOnce)
{
    QTemporaryDir seed;
    {
        RegistryStore store(seed.path() + "/registry");
        store.writeText(kOptions, "Menu Skin ", "Office XP");
        store.writeInteger(kOptions, "SQL Trace", 1);
    }
    const QByteArray good = fileText(seed.path() + "/registry");
    const struct {
        const char *what;
        QByteArray content;
    } cases[] = {
        {"empty", ""},
        {"cut in a value", good.left(good.indexOf("Office") + 3)},
        {"cut at a line end", good.left(good.indexOf("\"SQL Trace\""))},
        {"without end line", good.left(good.size() - 4)},
        {"garbage", QByteArray("\x00\xff\xfe garbage \x01", 13)},
        {"foreign text", "[Options]\nMenu=1\n"},
        {"value before key", "QUENVALE-REGISTRY 1\n\"a\"=\"b\"\nEND\n"},
        {"bad integer", "QUENVALE-REGISTRY 1\n[K]\n\"a\"=dword:xyz\nEND\n"},
        {"duplicate value", "QUENVALE-REGISTRY 1\n[K]\n\"a\"=\"1\"\n\"A\"=\"2\"\nEND\n"},
        {"bad escape", "QUENVALE-REGISTRY 1\n[K]\n\"a\"=\"\\q\"\nEND\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        const QString path = dir.path() + "/registry";
        writeRaw(path, c.content);
        // With a write as the first access, the write still succeeds on an empty store and one
        // copy is moved aside. That copy is then removed and the damaged bytes restored, so the
        // read path below starts from the same state.
        RegistryStore writer(path);   // a change as the first access
        EXPECT_TRUE(writer.writeText("Other", "x", "1"));
        EXPECT_FALSE(writer.takeNotice().isEmpty());
        ASSERT_EQ(corruptCopies(dir).size(), 1);
        QFile::remove(dir.path() + "/" + corruptCopies(dir)[0]);
        writeRaw(path, c.content);

        // With a read as the first access, the store reads as empty. The copy holds the damaged
        // bytes unchanged, and the notice names that copy only once. A later write and reload work
        // without making a second copy.
        RegistryStore store(path);   // a read as the first access
        EXPECT_EQ(store.readText(kOptions, "Menu Skin "), std::nullopt);
        EXPECT_FALSE(store.keyExists(kOptions));
        const QStringList aside = corruptCopies(dir);
        ASSERT_EQ(aside.size(), 1);
        EXPECT_EQ(fileText(dir.path() + "/" + aside[0]), c.content);
        const QString notice = store.takeNotice();
        EXPECT_TRUE(notice.contains(aside[0])) << notice.toStdString();
        EXPECT_TRUE(store.takeNotice().isEmpty());
        EXPECT_TRUE(store.writeText(kOptions, "Menu Skin ", "Windows XP"));
        EXPECT_EQ(RegistryStore(path).readText(kOptions, "menu skin "), QString("Windows XP"));
        EXPECT_EQ(corruptCopies(dir).size(), 1);
    }
}

// A directory stands where the file should be. Reads give nullopt, and the write fails with
// lastError set. The directory is neither moved aside nor replaced.
TEST(RegistryStore, UnreadablePathIsNeitherMovedNorOverwritten)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/registry";
    ASSERT_TRUE(QDir().mkdir(path));   // a folder where the file should be: unreadable as a file
    RegistryStore store(path);
    EXPECT_EQ(store.readText(kOptions, "x"), std::nullopt);
    EXPECT_FALSE(store.writeText(kOptions, "x", "1"));
    EXPECT_FALSE(store.lastError().isEmpty());
    EXPECT_TRUE(QFileInfo(path).isDir());
    EXPECT_TRUE(corruptCopies(dir).isEmpty());
}

// The two instances interleave on one thread, and each write keeps the other's earlier writes (20
// + 20 = 40 names). Each instance also reads what the other wrote.
TEST(RegistryStore, TwoInstancesInterleavingLoseNothing)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/registry";
    RegistryStore first(path), second(path);
    for (int i = 0; i < 20; ++i) {
        ASSERT_TRUE(first.writeText(kOptions, QString("first %1").arg(i), "1"));
        ASSERT_TRUE(second.writeInteger(kOptions, QString("second %1").arg(i), i));
    }
    EXPECT_EQ(first.valueNames(kOptions).size(), 40);
    EXPECT_EQ(first.readInteger(kOptions, "second 19"), 19u);
    EXPECT_EQ(second.readText(kOptions, "first 19"), QString("1"));

    // the same at full speed from two threads, each with its own store object
    auto writer = [&path](const QString &prefix) {
        RegistryStore store(path);
        for (int i = 0; i < 60; ++i)
            ASSERT_TRUE(store.writeText("Threads", prefix + QString::number(i), "v"));
    };
    std::thread a(writer, QString("a")), b(writer, QString("b"));
    a.join();
    b.join();
    EXPECT_EQ(RegistryStore(path).valueNames("Threads").size(), 120);
}
