#include "platform/ssh/sshkeystore.h"
#include "support/testenv.h"
#include "testtools.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>

using namespace qv;
using qv::test::runTool;

namespace {

void writeFile(const QString &path, const QByteArray &data)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
    f.close();
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
}

// What ssh-keygen says about a key file: "<bits> MD5:<hex> ..." -> (bits, hex).
std::pair<int, QString> keygenMd5(const QString &path)
{
    const QList<QByteArray> parts = runTool(QStringLiteral("ssh-keygen"), {"-l", "-E", "md5", "-f", path}).split(' ');
    return {parts.at(0).toInt(), QString::fromLatin1(parts.at(1).mid(4))};
}

// The unencrypted ssh.com private file of an RSA key, built from its numbers.
QByteArray sshComPrivate(const SshKey &key)
{
    auto u32 = [](QByteArray &out, quint32 v) {
        out.append(char(v >> 24)).append(char(v >> 16)).append(char(v >> 8)).append(char(v));
    };
    auto str = [&](QByteArray &out, const QByteArray &s) { u32(out, quint32(s.size())); out += s; };
    auto num = [&](QByteArray &out, const char *name) {
        BIGNUM *bn = nullptr;
        EVP_PKEY_get_bn_param(key.pkey(), name, &bn);
        QByteArray b(BN_num_bytes(bn), '\0');
        BN_bn2bin(bn, reinterpret_cast<unsigned char *>(b.data()));
        u32(out, quint32(BN_num_bits(bn)));
        out += b;
        BN_free(bn);
    };
    QByteArray numbers;
    for (const char *name : {OSSL_PKEY_PARAM_RSA_E, OSSL_PKEY_PARAM_RSA_D, OSSL_PKEY_PARAM_RSA_N,
                             OSSL_PKEY_PARAM_RSA_COEFFICIENT1, OSSL_PKEY_PARAM_RSA_FACTOR2, OSSL_PKEY_PARAM_RSA_FACTOR1})
        num(numbers, name);
    QByteArray inner;
    u32(inner, quint32(numbers.size()));
    inner += numbers;
    QByteArray body;
    str(body, "if-modn{sign{rsa-pkcs1-sha1},encrypt{rsa-pkcs1v2-oaep}}");
    str(body, "none");
    str(body, inner);
    QByteArray blob;
    u32(blob, 0x3f6ff9ebu);
    u32(blob, quint32(body.size() + 8));
    blob += body;
    QByteArray out("---- BEGIN SSH2 ENCRYPTED PRIVATE KEY ----\nComment: \"made for the test\"\n");
    const QByteArray b64 = blob.toBase64();
    for (qsizetype i = 0; i < b64.size(); i += 64)
        out += b64.mid(i, 64) + '\n';
    return out + "---- END SSH2 ENCRYPTED PRIVATE KEY ----\n";
}

} // namespace

TEST(SshKey, ImportsEveryFormatByContent)
{
    QTemporaryDir dir;
    const QString d = dir.path() + QLatin1Char('/');
    runTool("openssl", {"genpkey", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:2048", "-out", d + "rsa.pem"});
    runTool("openssl", {"rsa", "-in", d + "rsa.pem", "-traditional", "-out", d + "rsa.ssl"});
    runTool("openssl", {"pkcs8", "-topk8", "-nocrypt", "-in", d + "rsa.pem", "-outform", "DER", "-out", d + "rsa.der"});
    runTool("openssl", {"pkey", "-in", d + "rsa.pem", "-pubout", "-out", d + "rsa.pubpem"});
    QFile::setPermissions(d + "rsa.pem", QFile::ReadOwner | QFile::WriteOwner);
    writeFile(d + "rsa.pub", runTool("ssh-keygen", {"-y", "-f", d + "rsa.pem"}));
    writeFile(d + "rsa.ietfpub", runTool("ssh-keygen", {"-e", "-f", d + "rsa.pub"}));
    runTool("ssh-keygen", {"-q", "-t", "ed25519", "-N", "", "-C", "ed", "-f", d + "ed"});
    runTool("ssh-keygen", {"-q", "-t", "ecdsa", "-b", "384", "-N", "", "-C", "ec", "-f", d + "ec"});
    runTool("ssh-keygen", {"-q", "-t", "rsa", "-b", "3072", "-N", "", "-C", "rsa3072", "-f", d + "ossh"});
    writeFile(d + "rsa.ietf", sshComPrivate(SshKey::fromFile(d + "rsa.pem")));

    const auto [rsaBits, rsaMd5] = keygenMd5(d + "rsa.pub");
    struct Case { QString file; bool isPrivate; QString expectFrom; QString type; };
    const Case cases[] = {
        {"rsa.ssl", true, "rsa.pub", "ssh-rsa"},        {"rsa.pem", true, "rsa.pub", "ssh-rsa"},
        {"rsa.der", true, "rsa.pub", "ssh-rsa"},        {"rsa.ietf", true, "rsa.pub", "ssh-rsa"},
        {"rsa.pub", false, "rsa.pub", "ssh-rsa"},       {"rsa.ietfpub", false, "rsa.pub", "ssh-rsa"},
        {"rsa.pubpem", false, "rsa.pub", "ssh-rsa"},    {"ed", true, "ed.pub", "ssh-ed25519"},
        {"ec", true, "ec.pub", "ecdsa-sha2-nistp384"},  {"ossh", true, "ossh.pub", "ssh-rsa"},
        {"ed.pub", false, "ed.pub", "ssh-ed25519"},
    };
    EXPECT_EQ(rsaBits, 2048);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        const SshKey key = SshKey::fromFile(d + c.file);
        const auto [bits, md5] = keygenMd5(d + c.expectFrom);
        EXPECT_EQ(key.hasPrivate(), c.isPrivate);
        EXPECT_EQ(key.typeName(), c.type);
        EXPECT_EQ(key.md5Fingerprint(), md5);
        EXPECT_EQ(key.bits(), bits);
    }
    EXPECT_EQ(SshKey::fromFile(d + "ed").comment(), QStringLiteral("ed"));
    EXPECT_EQ(SshKey::fromFile(d + "rsa.ietf").comment(), QStringLiteral("made for the test"));

    // Unreadable things give an error, not a key.
    writeFile(d + "junk.pem", "-----BEGIN PRIVATE KEY-----\nnot base64\n-----END PRIVATE KEY-----\n");
    writeFile(d + "text.txt", "hello");
    runTool("ssh-keygen", {"-q", "-t", "ed25519", "-N", "pass phrase", "-f", d + "locked"});
    for (const char *bad : {"junk.pem", "text.txt", "locked", "missing"})
        EXPECT_THROW(SshKey::fromFile(d + bad), SshKeyError) << bad;
}

TEST(SshKey, GeneratedKeyExportsInEveryOfferedFormat)
{
    QTemporaryDir dir;
    const QString d = dir.path() + QLatin1Char('/');
    const SshKey key = SshKey::generate(QStringLiteral("ssh-rsa"), 2048);
    EXPECT_EQ(key.bits(), 2048);
    writeFile(d + "k.pub", key.exportPublic(PublicKeyFormat::OpenSsh, QStringLiteral("my comment")));
    EXPECT_EQ(keygenMd5(d + "k.pub").second, key.md5Fingerprint());
    EXPECT_TRUE(runTool("ssh-keygen", {"-l", "-f", d + "k.pub"}).contains(key.sha256Fingerprint().toLatin1()));
    EXPECT_TRUE(runTool("ssh-keygen", {"-l", "-f", d + "k.pub"}).contains("my comment"));

    writeFile(d + "k.ietfpub", key.exportPublic(PublicKeyFormat::Ietf, QStringLiteral("c")));
    const QByteArray converted = runTool("ssh-keygen", {"-i", "-f", d + "k.ietfpub"});
    EXPECT_TRUE(converted.startsWith(key.exportPublic(PublicKeyFormat::OpenSsh).trimmed()));

    writeFile(d + "k.spki", key.exportPublic(PublicKeyFormat::Pem));
    runTool("openssl", {"pkey", "-pubin", "-in", d + "k.spki", "-noout"});
    writeFile(d + "k.spkider", key.exportPublic(PublicKeyFormat::Der));
    runTool("openssl", {"pkey", "-pubin", "-inform", "DER", "-in", d + "k.spkider", "-noout"});

    const QByteArray traditional = key.exportPrivate(PrivateKeyFormat::OpenSsl);
    EXPECT_TRUE(traditional.startsWith("-----BEGIN RSA PRIVATE KEY-----"));
    writeFile(d + "k.ssl", traditional);
    EXPECT_EQ(runTool("ssh-keygen", {"-y", "-f", d + "k.ssl"}).trimmed(),
              key.exportPublic(PublicKeyFormat::OpenSsh).trimmed());

    for (const auto format : {PrivateKeyFormat::OpenSsl, PrivateKeyFormat::Pkcs8, PrivateKeyFormat::Der}) {
        const SshKey back = SshKey::fromData(key.exportPrivate(format));
        EXPECT_TRUE(back.hasPrivate());
        EXPECT_EQ(back.md5Fingerprint(), key.md5Fingerprint());
    }
    for (const QString cipher : {"TripleDES", "Blowfish", "AES128", "Cast128"}) {
        SCOPED_TRACE(cipher.toStdString());
        const QByteArray locked = key.exportPrivate(PrivateKeyFormat::Pkcs8Encrypted, QStringLiteral("pw"), cipher);
        EXPECT_TRUE(locked.startsWith("-----BEGIN ENCRYPTED PRIVATE KEY-----"));
        writeFile(d + "locked.pem", locked);
        runTool("openssl", {"pkey", "-provider", "legacy", "-provider", "default", "-in", d + "locked.pem",
                            "-passin", "pass:pw", "-noout"});
        EXPECT_THROW(SshKey::fromData(locked), SshKeyError);
    }
    EXPECT_THROW(SshKey::generate(QStringLiteral("ssh-rsa"), 1024), SshKeyError);
    EXPECT_THROW(SshKey::generate(QStringLiteral("ssh-dss"), 2048), SshKeyError);
}

TEST(SshKeyStore, KeepsKeysPrivateAndInsideItsFolder)
{
    QTemporaryDir dir;
    SshKeyStore store(dir.path() + QStringLiteral("/keys"));
    const SshKey key = SshKey::generate(QStringLiteral("ssh-ed25519"), 0);
    store.add(QStringLiteral("client"), key);
    EXPECT_EQ(store.keyNames(), QStringList{QStringLiteral("client")});
    EXPECT_THROW(store.add(QStringLiteral("client"), key), SshKeyError);
    EXPECT_EQ(qv::test::fileMode(store.folder() + QStringLiteral("/client.key")), 0600);
    EXPECT_EQ(qv::test::fileMode(store.folder()), 0700);
    EXPECT_EQ(store.load(QStringLiteral("client")).md5Fingerprint(), key.md5Fingerprint());

    for (const QString &bad : QStringList{"", " ", ".", "..", "../evil", "a/b", "a\\b", "a\nb"}) {
        EXPECT_THROW(store.replace(bad, key), SshKeyError) << bad.toStdString();
        EXPECT_FALSE(store.contains(bad));
    }
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 0);   // nothing written beside the folder
    EXPECT_TRUE(store.remove(QStringLiteral("client")));
    EXPECT_FALSE(store.remove(QStringLiteral("client")));
    EXPECT_THROW(store.load(QStringLiteral("client")), SshKeyError);
}
