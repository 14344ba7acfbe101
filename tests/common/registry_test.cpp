/*
 * These tests cover the user store helpers and the option vocabulary built on them, each on a
 * fresh store from TempProgramFolders. Reads create their key and fall back to the caller's
 * default, booleans are stored as integers, and a value of the wrong type throws unless an
 * OrDefault reader is used. Key paths and value names match without regard to case or a leading
 * backslash, and only the current-user root works. A store that cannot be opened or is damaged
 * yields defaults, and its failure is reported through a single "Error Manager" dialog that
 * ScriptedPrompter answers. Option readers keep their own defaults and exact stored names and
 * types.
 */
#include "common/options.h"
#include "common/registry.h"
#include "platform/store/registrystore.h"
#include "support/scriptedprompter.h"
#include "support/testenv.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <gtest/gtest.h>

using namespace qv;
using qv::test::ScriptedPrompter;
using qv::test::TempProgramFolders;

namespace {

// Queues count accepting answers for upcoming dialogs and returns count.
int answerAndCount(ScriptedPrompter &prompter, int count)
{
    for (int i = 0; i < count; ++i)
        prompter.answerDialog([](QDialog &) { return QDialog::Accepted; });
    return count;
}

// Counts only recorded dialogs titled "Error Manager"; any other prompt is ignored.
int errorDialogsShown(const ScriptedPrompter &prompter)
{
    int shown = 0;
    for (const auto &r : prompter.records())
        shown += r.kind == "dialog" && r.title == "Error Manager";
    return shown;
}

} // namespace

// Reading a missing value returns the default and creates its key without writing a value;
// reloading the file shows that the empty key was saved.
TEST(Registry, ReadingCreatesTheKeyAndMissingValuesGiveTheDefault)
{
    TempProgramFolders folders;
    EXPECT_EQ(ReadUserString("Menu Skin ", "fallback", kOptionsKey), "fallback");
    EXPECT_TRUE(ReadUserBool("SQL Trace", true, kOptionsKey));
    RegistryStore reloaded(folders.configFolder() + "/registry");
    EXPECT_TRUE(reloaded.keyExists(kOptionsKey));
    EXPECT_TRUE(reloaded.valueNames(kOptionsKey).isEmpty());
}

// WriteUserBool stores 1 or 0, and an integer 5 written directly still reads as true because any
// non-zero value counts.
TEST(Registry, BooleansAreIntegersAndAnyNonZeroReadsTrue)
{
    TempProgramFolders folders;
    WriteUserBool("SQL Trace", true, kOptionsKey);
    WriteUserBool("Row Number", false, kOptionsKey);
    EXPECT_EQ(RegistryStore::user().readInteger(kOptionsKey, "SQL Trace"), 1u);
    EXPECT_EQ(RegistryStore::user().readInteger(kOptionsKey, "Row Number"), 0u);
    RegistryStore::user().writeInteger(kOptionsKey, "Cell Hints", 5);
    EXPECT_TRUE(ReadUserBool("Cell Hints", false, kOptionsKey));
    EXPECT_FALSE(ReadUserBool("Row Number", true, kOptionsKey));
}

// A value stored as text and read as a bool throws RegistryTypeError, and so does the reverse,
// while the OrDefault readers return the caller's default instead.
TEST(Registry, WrongTypeThrowsUnlessTheCallerAsksForItsDefault)
{
    TempProgramFolders folders;
    WriteUserString("SQL Trace", "1", kOptionsKey);
    WriteUserBool("Menu Skin ", true, kOptionsKey);
    EXPECT_THROW(ReadUserBool("SQL Trace", false, kOptionsKey), RegistryTypeError);
    EXPECT_THROW(ReadUserString("Menu Skin ", "", kOptionsKey), RegistryTypeError);
    EXPECT_TRUE(ReadUserBoolOrDefault("SQL Trace", true, kOptionsKey));
    EXPECT_EQ(ReadUserStringOrDefault("Menu Skin ", "x", kOptionsKey), "x");
    EXPECT_TRUE(opt::SQLTrace.readOrDefault() == opt::SQLTrace.defaultValue);
}

// Path pieces are joined before matching: "\\software" and "\\tovrel\\syn" list the subkey "Main"
// in its stored case, and deleting a key also removes its subkeys, so a second delete returns
// false.
TEST(Registry, PathsMatchWithoutLeadingBackslashAndCase)
{
    TempProgramFolders folders;
    WriteUserString("LastTemplate", "SQL", "Software\\Tovrel\\syn\\Main");
    EXPECT_EQ(ReadUserString("lasttemplate", "", "\\SOFTWARE\\TOVREL\\Syn\\main"), "SQL");
    QStringList names;
    EXPECT_TRUE(RegKeyNames(HKEY_CURRENT_USER, "\\software", "\\tovrel\\syn", names));
    EXPECT_EQ(names, QStringList({"Main"}));
    EXPECT_TRUE(RegValueNames(HKEY_CURRENT_USER, "\\software\\tovrel", "\\syn\\main", names));
    EXPECT_EQ(names, QStringList({"LastTemplate"}));
    EXPECT_TRUE(RegDeleteKey(HKEY_CURRENT_USER, "\\SOFTWARE\\Tovrel"));
    EXPECT_FALSE(RegDeleteKey(HKEY_CURRENT_USER, "\\SOFTWARE\\Tovrel"));
    EXPECT_EQ(ReadUserString("LastTemplate", "none", "Software\\Tovrel\\syn\\Main"), "none");
}

// Any root other than the current user fails: writes return false, reads return the default, and
// listing returns false and clears the names list.
TEST(Registry, OnlyTheCurrentUserRootExists)
{
    TempProgramFolders folders;
    QStringList names{"stale"};
    EXPECT_FALSE(RegWriteString(HKEY_LOCAL_MACHINE, kOptionsKey, "a", "b"));
    EXPECT_FALSE(RegWriteBool(HKEY_USERS, kOptionsKey, "a", true));
    EXPECT_EQ(RegReadString(HKEY_LOCAL_MACHINE, kOptionsKey, "a", "d"), "d");
    EXPECT_TRUE(RegReadBool(HKEY_CLASSES_ROOT, kOptionsKey, "a", true));
    EXPECT_FALSE(RegKeyNames(HKEY_LOCAL_MACHINE, kOptionsKey, "", names));
    EXPECT_TRUE(names.isEmpty());
    EXPECT_FALSE(RegDeleteKey(HKEY_LOCAL_MACHINE, kOptionsKey));
}

// Making the store path a directory means it cannot be opened: reads give defaults and listing
// fails with an empty list, and across all three failed writes only one "Error Manager" dialog is
// recorded.
TEST(Registry, StoreThatCannotBeOpenedGivesDefaultsAndReportsAFailedWriteOnce)
{
    TempProgramFolders folders;
    ScriptedPrompter prompter;
    ASSERT_TRUE(QDir().mkdir(folders.configFolder() + "/registry"));   // not a file: cannot be opened
    EXPECT_EQ(ReadUserString("Menu Skin ", "d", kOptionsKey), "d");
    QStringList names{"stale"};
    EXPECT_FALSE(RegKeyNames(HKEY_CURRENT_USER, kOptionsKey, "", names));
    EXPECT_TRUE(names.isEmpty());
    EXPECT_FALSE(RegWriteString(HKEY_CURRENT_USER, kOptionsKey, "a", "b"));
    answerAndCount(prompter, 1);
    WriteUserString("a", "b", kOptionsKey);
    WriteUserBool("c", true, kOptionsKey);   // the same failure again: not shown twice
    EXPECT_EQ(errorDialogsShown(prompter), 1);
}

TEST(Registry, DamagedFileIsReportedOnceAndDefaultsApply)
{
    TempProgramFolders folders;
    ScriptedPrompter prompter;
    QFile file(folders.configFolder() + "/registry");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The file is cut off in the middle of a value name, so it cannot be parsed.
    file.write("QUENVALE-REGISTRY 1\n[SOFTWARE\\OrbiskTech\\Quenvale for PostgreSQL\\Options]\n\"SQL Tr");
    file.close();
    QString shownMessage;
    prompter.answerDialog([&](QDialog &dialog) {
        shownMessage = dialog.findChild<QObject *>("TextLabel")->property("plainText").toString();
        return QDialog::Accepted;
    });
    // Both readers fall back to their defaults, the damage is reported once with a message naming
    // "registry.corrupt-", and a later write is read back.
    EXPECT_FALSE(opt::SQLTrace.read());
    EXPECT_TRUE(opt::FetchAllRecordsDialog.read());
    EXPECT_EQ(errorDialogsShown(prompter), 1);
    EXPECT_TRUE(shownMessage.contains("registry.corrupt-")) << shownMessage.toStdString();
    opt::SQLTrace.write(true);
    EXPECT_TRUE(opt::SQLTrace.read());
}

// Readers sharing a stored value name can have different defaults, and the folder defaults are
// built on programFolder(); once a value is stored, every reader of that name returns it.
TEST(Options, ReadersWithDifferentDefaults)
{
    TempProgramFolders folders;
    const struct {
        QString name;
        bool dialog, other;
    } bools[] = {
        {"FetchAll Records", opt::FetchAllRecordsDialog.read(), opt::FetchAllRecordsGrid.read()},
        {"User calendar editor", opt::UserCalendarEditorDialog.read(), opt::UserCalendarEditorGrid.read()},
    };
    EXPECT_TRUE(bools[0].dialog);
    EXPECT_FALSE(bools[0].other);
    EXPECT_FALSE(bools[1].dialog);
    EXPECT_TRUE(bools[1].other);
    EXPECT_EQ(opt::AddObjectListStyleDialog.read(), "List style");
    EXPECT_EQ(opt::AddObjectListStyleQueryBuilder.read(), "Icon style");
    EXPECT_EQ(opt::CertificatesPathMainWindow.read(), ".");
    EXPECT_EQ(opt::CertificatesPathKeyGeneration.read(), folders.programFolder() + "/keys/");
    EXPECT_EQ(opt::CertificatesPathKeyDialog.read(), "");
    EXPECT_EQ(opt::ProjectDirectory.read(), folders.programFolder() + "/Projects/");
    EXPECT_EQ(opt::BackupDirectory.read(), folders.programFolder() + "/Backups/");
    // a stored value wins over every reader's default
    opt::FetchAllRecordsGrid.write(true);
    EXPECT_TRUE(opt::FetchAllRecordsGrid.read());
    EXPECT_TRUE(opt::FetchAllRecordsDialog.read());
}

// Writes every option with a non-default value, checks that 14 value names end in a blank, then
// reloads the file and checks each value's exact name, its Integer or Text type, and that the
// store holds no values beyond the vocabulary.
TEST(Options, VocabularyRoundTripKeepsExactNamesAndTypes)
{
    TempProgramFolders folders;
    QSet<QString> trailingBlank;
    for (const auto &o : opt::allBoolOptions()) {
        o.write(!o.defaultValue);
        if (o.valueName().endsWith(' '))
            trailingBlank << o.valueName();
    }
    for (const auto &o : opt::allTextOptions()) {
        o.write("text of " + o.valueName());
        if (o.valueName().endsWith(' '))
            trailingBlank << o.valueName();
    }
    EXPECT_EQ(trailingBlank.size(), 14);
    // Each of these names, spelled exactly as given, must exist under one of the two keys.
    for (const char *misspelt : {"Focus Firts cell on new record", "Value List for Foreing Keys", "Expand uery Nodes"})
        EXPECT_TRUE(RegistryStore::user().value(kOptionsKey, misspelt) || RegistryStore::user().value(kAqbKey, misspelt))
            << misspelt;

    RegistryStore raw(folders.configFolder() + "/registry");
    for (const auto &o : opt::allBoolOptions()) {
        const auto v = raw.value(opt::keyPath(o.key), o.valueName());
        ASSERT_TRUE(v) << o.valueName().toStdString();
        EXPECT_EQ(v->name, o.valueName());
        EXPECT_EQ(v->type, RegValueType::Integer);
        EXPECT_EQ(o.read(), !o.defaultValue);
    }
    for (const auto &o : opt::allTextOptions()) {
        const auto v = raw.value(opt::keyPath(o.key), o.valueName());
        ASSERT_TRUE(v) << o.valueName().toStdString();
        EXPECT_EQ(v->name, o.valueName());
        EXPECT_EQ(v->type, RegValueType::Text);
        EXPECT_EQ(o.read(), "text of " + o.valueName());
    }
    EXPECT_EQ(raw.valueNames(kOptionsKey).size() + raw.valueNames(kAqbKey).size(),
              qsizetype(opt::allBoolOptions().size() + opt::allTextOptions().size()));
}

// RowSize and SkinType are stored as text; on an empty store readInteger gives their defaults of
// 20 and 1, and non-numeric text throws EConvertError with this exact message.
TEST(Options, NumbersStoredAsTextRaiseAConversionErrorWhenNoNumber)
{
    TempProgramFolders folders;
    EXPECT_EQ(opt::RowSize.readInteger(), 20);
    EXPECT_EQ(opt::SkinType.readInteger(), 1);
    opt::RowSize.write("abc");
    try {
        opt::RowSize.readInteger();
        ADD_FAILURE() << "no conversion error";
    } catch (const EConvertError &e) {
        EXPECT_STREQ(e.what(), "'abc' is not a valid integer value");
    }
}
