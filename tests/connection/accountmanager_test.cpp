/*
 * These tests cover account records under kAccountsKey, one subkey per account, holding values
 * named by accountValueNames. SaveAccount takes an account name and fourteen values, enciphering
 * both passwords with a per-user key, and LoadAccount returns the values by position. Shorter
 * records with six or twelve values still load at their own length, and saving them again writes
 * all fourteen. Account names match without case, DeleteAccount removes the whole key, and invalid
 * names throw.
 */
#include "common/registry.h"
#include "connection/accountmanager.h"
#include "platform/crypto/stringcipher.h"
#include "platform/store/registrystore.h"
#include "support/testenv.h"
#include "testtools.h"

#include <gtest/gtest.h>

using namespace qv;

namespace {

// An account's key path is kAccountsKey, a backslash, then the account name.
QString accountPath(const QString &name) { return kAccountsKey + QLatin1Char('\\') + name; }

// An older record written value by value, as an earlier program generation left it.
void writeOldRecord(const QString &name, int count)
{
    // Values are written in accountValueNames order, and count limits them to the first names, so
    // 6 or 12 give the shorter record shapes.
    const QStringList values = {"olduser", EncryptPassword("oldpass"), "db.example.org", "5433", "olddb", "public",
                                "ssh.example.org", "tunnel", EncryptPassword("sshpass"), "2222", "", "0"};
    for (int i = 0; i < count; ++i)
        ASSERT_TRUE(RegistryStore::user().writeText(accountPath(name), accountValueNames().at(i), values.at(i)));
}

} // namespace

// LoadAccount returns fourteen values, with the passwords at positions 1 and 8 still enciphered.
TEST(AccountManager, SaveAndLoadRoundTripEveryField)
{
    qv::test::TempProgramFolders folders;
    SaveAccount("Prüfung ☃", "bénédicte", "pässwörd ☃", "sérveur", "données", "5432", "Schéma", "ssh.host",
                "ssh-ürser", "ssh pässwörd", "22", "client_pub", "1", "LATIN1 ", "Central Europe");
    EXPECT_EQ(GetAccountNames(kAccountsKey, QString()), QStringList{"Prüfung ☃"});
    EXPECT_EQ(GetAccountValueNames(accountPath("Prüfung ☃"), QString()), accountValueNames());
    const QStringList values = LoadAccount(accountPath("Prüfung ☃"), QString());
    ASSERT_EQ(values.size(), 14);
    const QStringList expected = {"bénédicte", "", "sérveur", "5432", "données", "Schéma", "ssh.host",
                                  "ssh-ürser", "", "22", "client_pub", "1", "LATIN1 ", "Central Europe"};
    for (int i : {0, 2, 3, 4, 5, 6, 7, 9, 10, 11, 12, 13})
        EXPECT_EQ(values.at(i), expected.at(i)) << i;
    // The passwords are stored enciphered, and only the user's key deciphers them.
    EXPECT_NE(values.at(1), QStringLiteral("pässwörd ☃"));
    EXPECT_FALSE(values.at(1).contains(QStringLiteral("pässw")));
    EXPECT_EQ(DecryptPassword(values.at(1)), QStringLiteral("pässwörd ☃"));
    EXPECT_EQ(DecryptPassword(values.at(8)), QStringLiteral("ssh pässwörd"));
    // Flipping one bit of the key must not recover the password; decipherText may throw
    // CipherError instead, and either outcome passes.
    QByteArray otherKey = accountKey();
    otherKey[3] = char(otherKey[3] ^ 0x40);
    try {
        EXPECT_NE(decipherText(values.at(1), otherKey), QStringLiteral("pässwörd ☃"));
    } catch (const CipherError &) {
    }
    // The store file and the key file must both have mode 0600.
    EXPECT_EQ(qv::test::fileMode(RegistryStore::user().filePath()), 0600);
    EXPECT_EQ(qv::test::fileMode(accountKeyPath()), 0600);

    // Empty passwords stay empty texts.
    SaveAccount("empty", "u", "", "h", "d", "1", "ALL", "", "", "", "22", "", "0", "Default", "Default");
    const QStringList empty = LoadAccount(accountPath("empty"), QString());
    EXPECT_EQ(empty.at(1), QString());
    EXPECT_EQ(empty.at(8), QString());
}

// Shorter records load at their stored length, and values keep their positions even when one in
// the middle is missing.
TEST(AccountManager, OlderGenerationsLoadByPositionAndResaveAsFourteen)
{
    qv::test::TempProgramFolders folders;
    writeOldRecord("six", 6);
    writeOldRecord("twelve", 12);
    EXPECT_EQ(LoadAccount(accountPath("six"), QString()).size(), 6);
    EXPECT_EQ(LoadAccount(accountPath("twelve"), QString()).size(), 12);
    EXPECT_EQ(LoadAccount(accountPath("twelve"), QString()).at(9), QStringLiteral("2222"));

    // A record missing a value in the middle keeps every later value in its position.
    ASSERT_TRUE(RegistryStore::user().deleteValue(accountPath("twelve"), "Server"));
    const QStringList gap = LoadAccount(accountPath("twelve"), QString());
    EXPECT_EQ(gap.at(2), QString());
    EXPECT_EQ(gap.at(4), QStringLiteral("olddb"));

    // A record with fewer than five values reads as 6 positions (missing ones empty).
    ASSERT_TRUE(RegistryStore::user().writeText(accountPath("two"), "Login", "x"));
    EXPECT_EQ(LoadAccount(accountPath("two"), QString()).size(), 6);

    SaveAccount("six", "u", "p", "s", "d", "5432", "ALL", "", "", "", "22", "", "0", "Default", "Default");
    EXPECT_EQ(GetAccountValueNames(accountPath("six"), QString()), accountValueNames());
    EXPECT_EQ(LoadAccount(accountPath("six"), QString()).size(), 14);
}

// Saving "prod" after "Prod" overwrites the existing record and keeps the first spelling; deleting
// "PROD" removes it. A name that is empty, blank, or contains either slash throws and writes
// nothing.
TEST(AccountManager, NamesMatchWithoutCaseAndDeleteRemovesEverything)
{
    qv::test::TempProgramFolders folders;
    SaveAccount("Prod", "a", "", "h", "d", "5432", "ALL", "", "", "", "22", "", "0", "Default", "Default");
    SaveAccount("prod", "b", "", "h", "d", "5432", "ALL", "", "", "", "22", "", "0", "Default", "Default");
    EXPECT_EQ(GetAccountNames(kAccountsKey, QString()), QStringList{"Prod"});
    EXPECT_EQ(LoadAccount(accountPath("Prod"), QString()).at(0), QStringLiteral("b"));
    EXPECT_TRUE(DeleteAccount("PROD"));
    EXPECT_TRUE(GetAccountNames(kAccountsKey, QString()).isEmpty());
    EXPECT_FALSE(RegistryStore::user().keyExists(accountPath("Prod")));
    EXPECT_FALSE(DeleteAccount("Prod"));
    for (const QString &bad : {QString(), QStringLiteral(" "), QStringLiteral("a\\b"), QStringLiteral("a/b")})
        EXPECT_THROW(SaveAccount(bad, "", "", "", "", "", "", "", "", "", "", "", "", "", ""), std::runtime_error);
    EXPECT_TRUE(GetAccountNames(kAccountsKey, QString()).isEmpty());
    EXPECT_TRUE(GetAccountValueNames(kAccountsKey, QString()).isEmpty());
}
