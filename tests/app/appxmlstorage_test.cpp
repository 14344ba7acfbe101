// The "ide_settings.xml" store: exact round trips, the Boolean words, damaged files.
#include "platform/store/appxmlstorage.h"
#include "platform/store/atomicfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using qv::AppXmlStorage;

namespace {

// Each StoreFile has a temporary folder of its own, removed with it, holding the store's file and
// any copies the store moved aside.
struct StoreFile {
    QTemporaryDir dir;
    QString path() const { return dir.path() + QStringLiteral("/ide_settings.xml"); }
    QStringList asideFiles() const
    {
        // A damaged file is expected to be moved to a name that starts with the store file's name
        // followed by .corrupt-, and this lists those files.
        return QDir(dir.path()).entryList({QStringLiteral("ide_settings.xml.corrupt-*")}, QDir::Files);
    }
};

} // namespace

TEST(AppXmlStorage, ValuesRoundTripExactly)
{
    StoreFile file;
    // The values cover XML special characters, non-ASCII text, blanks at either end, every
    // line-ending form, control characters and an empty value. The paths use backslashes between
    // levels and dots inside names.
    const std::vector<std::pair<QString, QString>> values = {
        {QStringLiteral("General\\Plain"), QStringLiteral("text")},
        {QStringLiteral("General\\Special"), QStringLiteral("<a & \"b\" 'c'>")},
        {QStringLiteral("General\\NonAscii"), QStringLiteral("Größe – Ωmega – 日本語 – 😀")},
        {QStringLiteral("General\\Blanks"), QStringLiteral("  two leading, three trailing   ")},
        {QStringLiteral("General\\Lines"), QStringLiteral("line1\nline2\r\nline3\rend")},
        {QStringLiteral("General\\Control"), QString::fromUtf16(u"a\u0001b\u001fc\td")},
        {QStringLiteral("General\\Empty"), QString()},
        {QStringLiteral("General\\tbmMRU.MRUList\\MRU1"), QStringLiteral("/tmp/x.sql")},
        {QStringLiteral("ParamsManager\\chkOldParam.Checked"), QStringLiteral("TRUE")},
    };
    {
        // The inner block ends the first store before the file is read again, so the second store
        // sees only what flush wrote.
        AppXmlStorage store(file.path());
        ASSERT_TRUE(store.reload());
        for (const auto &[path, value] : values)
            store.writeString(path, value);
        store.flush();
    }
    const QFileDevice::Permissions mode = QFileInfo(file.path()).permissions();   // 0600
    // Only owner read and write may be set: no execute bit, and nothing for group or others.
    EXPECT_TRUE(mode.testFlags(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    EXPECT_FALSE(mode & (QFileDevice::ExeOwner | QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                         QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::WriteOther |
                         QFileDevice::ExeOther));
    const QByteArray raw = qv::readWholeFile(file.path());
    // The raw bytes show the root element, plus a section element named after the first part of a
    // path.
    EXPECT_TRUE(raw.contains("<Configuration>"));
    EXPECT_TRUE(raw.contains("<ParamsManager>"));

    AppXmlStorage again(file.path());
    ASSERT_TRUE(again.reload());
    for (const auto &[path, value] : values) {
        EXPECT_TRUE(again.valueExists(path)) << path.toStdString();
        // The fallback "default" would show through if any value, the empty one included, had not
        // been stored.
        EXPECT_EQ(again.readString(path, QStringLiteral("default")), value) << path.toStdString();
    }
    // childNames lists the names directly under a path.
    EXPECT_EQ(again.childNames(QStringLiteral("General\\tbmMRU.MRUList")), QStringList{QStringLiteral("MRU1")});
    EXPECT_FALSE(again.valueExists(QStringLiteral("General")));   // a section is not a value
}

TEST(AppXmlStorage, BooleansIntegersAndMissingValues)
{
    StoreFile file;
    AppXmlStorage store(file.path());
    store.writeBoolean(QStringLiteral("ParamsManager\\chkSaveValue.Checked"), true);
    store.writeBoolean(QStringLiteral("ParamsManager\\chkOldParam.Checked"), false);
    EXPECT_EQ(store.readString(QStringLiteral("ParamsManager\\chkSaveValue.Checked")), QStringLiteral("TRUE"));
    EXPECT_EQ(store.readString(QStringLiteral("ParamsManager\\chkOldParam.Checked")), QStringLiteral("FALSE"));

    const std::vector<std::pair<QString, int>> words = {   // 1 true, 0 false, -1 not a Boolean
        {QStringLiteral("TRUE"), 1}, {QStringLiteral("yes"), 1}, {QStringLiteral("Y"), 1},
        {QStringLiteral("False"), 0}, {QStringLiteral("NO"), 0}, {QStringLiteral("n"), 0},
        {QStringLiteral("1"), -1},    {QStringLiteral(""), -1},
    };
    // Words are matched whatever their case.
    for (const auto &[word, expected] : words) {
        store.writeString(QStringLiteral("X\\B"), word);
        // Reading each word with both defaults shows the rule: a true word gives true, a false
        // word gives false, and a -1 word gives the default. So "1" reads true, then false.
        EXPECT_EQ(store.readBoolean(QStringLiteral("X\\B"), true), expected != 0) << word.toStdString();
        EXPECT_EQ(store.readBoolean(QStringLiteral("X\\B"), false), expected == 1) << word.toStdString();
    }
    store.writeInteger(QStringLiteral("General\\Left"), -42);
    EXPECT_EQ(store.readInteger(QStringLiteral("General\\Left"), 7), -42);
    store.writeString(QStringLiteral("General\\Top"), QStringLiteral("abc"));
    // A value that is not an integer gives the default 7.
    EXPECT_EQ(store.readInteger(QStringLiteral("General\\Top"), 7), 7);
    EXPECT_EQ(store.readString(QStringLiteral("General\\Missing"), QStringLiteral("d")), QStringLiteral("d"));
    // A missing section gives the default as well.
    EXPECT_TRUE(store.readBoolean(QStringLiteral("Nowhere\\Missing"), true));

    // deleteSubTree removes the General section with everything under it and leaves other sections
    // alone.
    store.deleteSubTree(QStringLiteral("General"));
    EXPECT_FALSE(store.valueExists(QStringLiteral("General\\Left")));
    EXPECT_TRUE(store.valueExists(QStringLiteral("ParamsManager\\chkOldParam.Checked")));
}

TEST(AppXmlStorage, InvalidNameCharactersBecomeUnderscores)
{
    // Characters not allowed in an element name become underscores, and a name starting with a
    // digit gets one in front, so "1st" becomes "_1st"; the dot stays.
    EXPECT_EQ(AppXmlStorage::elementName(QStringLiteral("tbtDbBar.CurrentDock")), QStringLiteral("tbtDbBar.CurrentDock"));
    EXPECT_EQ(AppXmlStorage::elementName(QStringLiteral("a b<c>")), QStringLiteral("a_b_c_"));
    EXPECT_EQ(AppXmlStorage::elementName(QStringLiteral("1st")), QStringLiteral("_1st"));

    StoreFile file;
    AppXmlStorage store(file.path());
    store.writeString(QStringLiteral("Sec tion\\va lue"), QStringLiteral("v"));
    store.flush();
    AppXmlStorage again(file.path());
    ASSERT_TRUE(again.reload());
    // Both spellings read the same value, so paths are renamed the same way when read as when
    // written.
    EXPECT_EQ(again.readString(QStringLiteral("Sec tion\\va lue")), QStringLiteral("v"));
    EXPECT_EQ(again.readString(QStringLiteral("Sec_tion\\va_lue")), QStringLiteral("v"));
}

TEST(AppXmlStorage, MissingFileIsEmptyAndNotAnError)
{
    StoreFile file;
    AppXmlStorage store(file.path());
    // A missing file loads as an empty store with no error, and loading creates no file.
    EXPECT_TRUE(store.reload());
    EXPECT_TRUE(store.lastError().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(file.path()));
}

TEST(AppXmlStorage, DamagedFileGivesDefaultsAndIsKeptAside)
{
    // Each entry is damaged in a different way: cut short, bytes that are not XML, another root,
    // mismatched tags, and two roots.
    const std::vector<QByteArray> damaged = {
        QByteArray("<?xml version=\"1.0\"?>\n<Configuration><General><Width>12"),   // truncated
        QByteArray("\x00\xff\xfe garbage \x01\x02", 12),
        QByteArray("<Other><General><Width>12</Width></General></Other>"),          // wrong root
        QByteArray("<Configuration><a></b></Configuration>"),
        QByteArray("<Configuration/><Configuration/>"),
    };
    // Each case gets its own folder, so exactly one aside copy is expected.
    for (const QByteArray &content : damaged) {
        StoreFile file;
        QFile out(file.path());
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(content);
        out.close();

        AppXmlStorage store(file.path());
        // Loading fails and leaves no values, and the error text mentions the default layout.
        EXPECT_FALSE(store.reload()) << content.toStdString();
        EXPECT_FALSE(store.valueExists(QStringLiteral("General\\Width")));
        EXPECT_TRUE(store.lastError().contains(QStringLiteral("default layout")));
        ASSERT_EQ(file.asideFiles().size(), 1);
        // The aside copy holds the damaged bytes unchanged.
        EXPECT_EQ(qv::readWholeFile(file.dir.path() + QLatin1Char('/') + file.asideFiles().front()), content);

        store.writeString(QStringLiteral("General\\Width"), QStringLiteral("5"));   // usable afterwards
        store.flush();
        AppXmlStorage again(file.path());
        // Flushing writes a new file in the store's place, and that file loads without error.
        EXPECT_TRUE(again.reload());
        EXPECT_EQ(again.readInteger(QStringLiteral("General\\Width"), 0), 5);
    }
}
