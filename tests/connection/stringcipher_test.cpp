#include "platform/crypto/stringcipher.h"
#include "support/testenv.h"
#include "testtools.h"

#include <QFileInfo>
#include <gtest/gtest.h>

using namespace qv;

namespace {
QByteArray testKey() { return QByteArray::fromHex("000102030405060708090a0b0c0d0e0f"); }
}

TEST(StringCipher, KnownAnswerMatchesOpenSslCbcOverTheHandPaddedBlock)
{
    // openssl enc -aes-128-cbc -nopad -K 0001..0f -iv 1011..1f over "password" + 7 zeros + 0x08
    const QByteArray iv = QByteArray::fromHex("101112131415161718191a1b1c1d1e1f");
    EXPECT_EQ(encipherText(QStringLiteral("password"), testKey(), iv),
              QStringLiteral("EBESExQVFhcYGRobHB0eH2ACEXk8ezGTaJf/7NVG/V4="));
    EXPECT_EQ(decipherText(QStringLiteral("EBESExQVFhcYGRobHB0eH2ACEXk8ezGTaJf/7NVG/V4="), testKey()),
              QStringLiteral("password"));
}

TEST(StringCipher, RoundTripAndLengthFormula)
{
    struct Case { QString plain; int base64Length; };
    const Case cases[] = {
        {QString(), 0},
        {QStringLiteral("a"), 44},
        {QString(15, QLatin1Char('x')), 44},
        {QString(16, QLatin1Char('x')), 64},
        {QString(17, QLatin1Char('x')), 64},
        {QString(31, QLatin1Char('x')), 64},
        {QString(32, QLatin1Char('x')), 88},
        {QStringLiteral("Pässwörd ☃ 秘密"), 64},   // 24 UTF-8 bytes
    };
    for (const Case &c : cases) {
        const QString once = encipherText(c.plain, testKey());
        const QString twice = encipherText(c.plain, testKey());
        EXPECT_EQ(once.size(), c.base64Length) << c.plain.toStdString();
        EXPECT_EQ(decipherText(once, testKey()), c.plain);
        EXPECT_EQ(decipherText(twice, testKey()), c.plain);
        if (!c.plain.isEmpty()) {
            EXPECT_NE(once, twice) << "the initial block must be random";
        }
    }
}

TEST(StringCipher, MalformedTextGivesTheStoredErrorTexts)
{
    const QString good = encipherText(QStringLiteral("secret"), testKey());
    QByteArray otherKey = testKey();
    otherKey[0] = char(0x55);
    struct Case { QString text; const char *error; };
    const Case cases[] = {
        {QStringLiteral(" ") + good.mid(1), "Invalid Base64 Character"},
        {QStringLiteral("-") + good.mid(1), "Invalid Base64 Character"},
        {QStringLiteral("AA=A") + good.mid(4), "Invalid Base64 Character"},
        {QString::fromLatin1(QByteArray(16, 'a').toBase64()), "Invalid file format"},   // one block
        {QString::fromLatin1(QByteArray(40, 'a').toBase64()), "Invalid file format"},   // not whole blocks
        {good.left(good.size() - 1), "Invalid file format"},                            // length not 4n
    };
    for (const Case &c : cases) {
        try {
            decipherText(c.text, testKey());
            ADD_FAILURE() << "no error for " << c.text.toStdString();
        } catch (const CipherError &e) {
            EXPECT_STREQ(e.what(), c.error) << c.text.toStdString();
        }
    }
    // A wrong key gives garbage or "Invalid file format", never the clear text.
    int formatErrors = 0;
    for (int i = 0; i < 20; ++i) {
        const QString text = encipherText(QStringLiteral("secret"), testKey());
        try {
            EXPECT_NE(decipherText(text, otherKey), QStringLiteral("secret"));
        } catch (const CipherError &e) {
            EXPECT_STREQ(e.what(), "Invalid file format");
            ++formatErrors;
        }
    }
    EXPECT_GT(formatErrors, 10);
}

TEST(StringCipher, AccountKeyIsMadeOncePrivateAndRandom)
{
    qv::test::TempProgramFolders folders;
    const QByteArray first = accountKey();
    EXPECT_EQ(first.size(), 16);
    EXPECT_EQ(accountKey(), first);
    EXPECT_EQ(qv::test::fileMode(accountKeyPath()), 0600);
    {
        qv::test::TempProgramFolders other;
        EXPECT_NE(accountKey(), first);
    }
}
