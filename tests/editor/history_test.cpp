/*
 * Tests the SQL history store. Each fixture test records statements through `history` and then
 * reads the file back through a separate store, so the checks see only what reached disk. The
 * tests cover trimming, moving a repeated statement to the end, the 101-entry cap, cutting the
 * owner to 20 characters, file permissions, a corrupt file being set aside, deletions that
 * persist, the Status switch and masking passwords.
 */
#include "editor/myhistorysql.h"

#include "common/iformppal.h"
#include "platform/store/atomicfile.h"
#include "support/scriptedprompter.h"
#include "support/testenv.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>
#include <gtest/gtest.h>

using namespace qv;

namespace {

struct HistoryFixture : ::testing::Test {
    // Declared before the stores, so it is constructed first and destroyed last.
    test::TempProgramFolders folders;
    test::ScriptedPrompter prompter;
    THsitory history;

    // The entries as the file holds them (a fresh store reads it).
    QVector<QStringList> fileRows()
    {
        // A fresh store that loads from disk shows the file's contents, not the in-memory table of
        // `history`.
        THsitory reader;
        reader.LoadFile();
        return reader.table().rows;
    }
};

TEST_F(HistoryFixture, FirstAdditionCreatesThePrivateFileWithOneEntry)
{
    ASSERT_FALSE(QFileInfo::exists(history.filePath()));
    // The leading blanks and the trailing CR LF are dropped before storing, so the file holds
    // "select 1".
    history.addRecToHistory(QStringLiteral("  select 1\r\n"), QStringLiteral("alice"));
    const auto rows = fileRows();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0][THsitory::fSql], QStringLiteral("select 1"));
    EXPECT_EQ(rows[0][THsitory::fOwner], QStringLiteral("alice"));
    EXPECT_LE(rows[0][THsitory::fDate].size(), 20);
    // Group and other users may neither read nor write the file; only the owner bits may be set.
    const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther;
    EXPECT_FALSE(QFileInfo(history.filePath()).permissions() & others);
}

TEST_F(HistoryFixture, SameTextMovesToTheEndAndLetterCaseCounts)
{
    history.addRecToHistory(QStringLiteral("select 1"), QStringLiteral("u"));
    history.addRecToHistory(QStringLiteral("select 2"), QStringLiteral("u"));
    // "SELECT 2" differs from "select 2" only in letter case, so it becomes a new entry. The next
    // line trims to "select 1", which moves that entry to the end with owner "v".
    history.addRecToHistory(QStringLiteral("SELECT 2"), QStringLiteral("u"));
    history.addRecToHistory(QStringLiteral("\t select 1  "), QStringLiteral("v"));
    const auto rows = fileRows();
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0][THsitory::fSql], QStringLiteral("select 2"));
    EXPECT_EQ(rows[1][THsitory::fSql], QStringLiteral("SELECT 2"));
    EXPECT_EQ(rows[2][THsitory::fSql], QStringLiteral("select 1"));
    EXPECT_EQ(rows[2][THsitory::fOwner], QStringLiteral("v"));
}

TEST_F(HistoryFixture, OneHundredTwentyAdditionsKeepTheNewest101)
{
    // With 101 kept, the 19 oldest entries ("select 0" to "select 18") are dropped, leaving
    // "select 19" to "select 119".
    for (int i = 0; i < 120; ++i)
        history.addRecToHistory(QStringLiteral("select %1").arg(i), QStringLiteral("u"));
    const auto rows = fileRows();
    ASSERT_EQ(rows.size(), 101);
    EXPECT_EQ(rows.front()[THsitory::fSql], QStringLiteral("select 19"));
    EXPECT_EQ(rows.back()[THsitory::fSql], QStringLiteral("select 119"));
}

TEST_F(HistoryFixture, OwnerIsCutTo20Characters)
{
    history.addRecToHistory(QStringLiteral("select 1"), QString(25, u'o'));
    EXPECT_EQ(fileRows()[0][THsitory::fOwner], QString(20, u'o'));
}

TEST_F(HistoryFixture, CorruptFileIsMovedAsideWithAMessageAndTheAdditionHappens)
{
    // The explicit length of 18 keeps the bytes after the leading NUL, which a plain C-string
    // constructor would stop at.
    writeFileAtomically(history.filePath(), QByteArray("\x00\x01TPF0 not a table", 18));
    // The dialog is answered at once with 0. Exactly one prompt must appear, and the original
    // bytes must survive unchanged in the ".bad" file.
    prompter.answerDialog([](QDialog &) { return 0; });
    history.addRecToHistory(QStringLiteral("select 1"), QStringLiteral("u"));
    ASSERT_EQ(prompter.records().size(), 1u);
    EXPECT_TRUE(QFileInfo::exists(history.filePath() + QStringLiteral(".bad")));
    EXPECT_EQ(readWholeFile(history.filePath() + QStringLiteral(".bad")), QByteArray("\x00\x01TPF0 not a table", 18));
    ASSERT_EQ(fileRows().size(), 1);
}

TEST_F(HistoryFixture, DeletedEntryStaysDeletedAfterTheNextAddition)
{
    history.addRecToHistory(QStringLiteral("select 1"), QStringLiteral("u"));
    history.addRecToHistory(QStringLiteral("select 2"), QStringLiteral("u"));
    // Removes "select 1". The next addition must not bring it back from the file, so the file ends
    // as "select 2", "select 3".
    history.deleteEntry(0);
    history.addRecToHistory(QStringLiteral("select 3"), QStringLiteral("u"));
    const auto rows = fileRows();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0][THsitory::fSql], QStringLiteral("select 2"));
}

TEST_F(HistoryFixture, NothingIsRecordedWhileStatusIsOff)
{
    history.Status = false;
    history.addRecToHistory(QStringLiteral("select 1"), QStringLiteral("u"));
    EXPECT_FALSE(QFileInfo::exists(history.filePath()));
}

// Only the literal after PASSWORD becomes eight asterisks, whether quoted, E-quoted, doubled-quote
// or dollar-quoted. NULL, a column named password, a quoted 'password' and a comment before the
// literal are left as they are.
TEST(HistoryPasswords, PasswordStringsAreHidden)
{
    struct Case {
        const char *sql, *stored;
    } cases[] = {
        {"ALTER ROLE bob PASSWORD 'secret'", "ALTER ROLE bob PASSWORD ********"},
        {"create user x with encrypted password 'a''b' login", "create user x with encrypted password ******** login"},
        {"alter user x password E'a\\'b' valid until 'infinity'", "alter user x password ******** valid until 'infinity'"},
        {"ALTER ROLE x PASSWORD $p$sec'ret$p$", "ALTER ROLE x PASSWORD ********"},
        {"ALTER ROLE x PASSWORD NULL", "ALTER ROLE x PASSWORD NULL"},
        {"select 'password', password from t where password = 'x'", "select 'password', password from t where password = 'x'"},
        {"ALTER ROLE x PASSWORD /* c */ 'y'", "ALTER ROLE x PASSWORD /* c */ ********"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(THsitory::hidePasswords(QString::fromUtf8(c.sql)), QString::fromUtf8(c.stored)) << c.sql;
}

TEST_F(HistoryFixture, PasswordNeverReachesTheFile)
{
    history.addRecToHistory(QStringLiteral("ALTER ROLE bob PASSWORD 'Tr0ub4dor'"), QStringLiteral("u"));
    // Searches the raw bytes, so the password may not appear anywhere in the file, not only in the
    // SQL field.
    EXPECT_FALSE(readWholeFile(history.filePath()).contains("Tr0ub4dor"));
}

} // namespace
