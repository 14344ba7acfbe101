#include "sshkey.h"

#include "platform/store/atomicfile.h"

#include <QCryptographicHash>
#include <QFile>
#include <QList>
#include <QStringList>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/pem.h>
#include <openssl/provider.h>
#include <openssl/x509.h>
#include <mutex>

namespace qv {

SshKey wrapKey(EVP_PKEY *key, bool isPrivate)
{
    SshKey k;
    k.m_key.reset(key, &EVP_PKEY_free);
    k.m_private = isPrivate;
    return k;
}

namespace {

using Bio = std::unique_ptr<BIO, decltype(&BIO_free)>;
using Bn = std::unique_ptr<BIGNUM, decltype(&BN_free)>;

[[noreturn]] void fail(const QString &message) { throw SshKeyError(message.toStdString()); }

Bn makeBn(BIGNUM *b) { return Bn(b, &BN_free); }

Bio memoryBio(const QByteArray &data)
{
    return Bio(BIO_new_mem_buf(data.constData(), int(data.size())), &BIO_free);
}

Bio writeBio() { return Bio(BIO_new(BIO_s_mem()), &BIO_free); }

QByteArray bioBytes(BIO *bio)
{
    char *data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    return QByteArray(data, int(size));
}

// No prompt for a passphrase: an encrypted file fails to load instead.
int noPassword(char *, int, int, void *) { return 0; }

// ---- SSH wire form ---------------------------------------------------------------

class WireReader {
public:
    explicit WireReader(const QByteArray &data) : m_data(data) {}
    quint32 u32()
    {
        need(4);
        const auto *p = reinterpret_cast<const unsigned char *>(m_data.constData() + m_pos);
        m_pos += 4;
        return (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | quint32(p[3]);
    }
    QByteArray bytes(qsizetype n)
    {
        need(n);
        const QByteArray out = m_data.mid(m_pos, n);
        m_pos += n;
        return out;
    }
    QByteArray string() { return bytes(u32()); }
    Bn mpint()
    {
        const QByteArray b = string();
        return makeBn(BN_bin2bn(reinterpret_cast<const unsigned char *>(b.constData()), int(b.size()), nullptr));
    }
    // The ssh.com integer: a bit count, then the big-endian bytes.
    Bn bitsMpint()
    {
        const quint32 bits = u32();
        const QByteArray b = bytes((qsizetype(bits) + 7) / 8);
        return makeBn(BN_bin2bn(reinterpret_cast<const unsigned char *>(b.constData()), int(b.size()), nullptr));
    }
    bool atEnd() const { return m_pos >= m_data.size(); }

private:
    void need(qsizetype n) const
    {
        if (n < 0 || m_pos + n > m_data.size())
            fail(QStringLiteral("The key data is truncated."));
    }
    QByteArray m_data;
    qsizetype m_pos = 0;
};

void putU32(QByteArray &out, quint32 v)
{
    out.append(char(v >> 24)).append(char(v >> 16)).append(char(v >> 8)).append(char(v));
}
void putString(QByteArray &out, const QByteArray &s)
{
    putU32(out, quint32(s.size()));
    out.append(s);
}
void putMpint(QByteArray &out, const BIGNUM *bn)
{
    QByteArray b(BN_num_bytes(bn), '\0');
    BN_bn2bin(bn, reinterpret_cast<unsigned char *>(b.data()));
    if (!b.isEmpty() && (static_cast<unsigned char>(b.at(0)) & 0x80))
        b.prepend('\0');
    putString(out, b);
}

QByteArray wrapped(const QByteArray &text, int width)
{
    QByteArray out;
    for (qsizetype i = 0; i < text.size(); i += width)
        out += text.mid(i, width) + '\n';
    return out;
}

Bn bnParam(EVP_PKEY *key, const char *name)
{
    BIGNUM *bn = nullptr;
    if (EVP_PKEY_get_bn_param(key, name, &bn) != 1)
        fail(QStringLiteral("The key lacks its %1 value.").arg(QLatin1String(name)));
    return makeBn(bn);
}

QByteArray octetParam(EVP_PKEY *key, const char *name)
{
    size_t len = 0;
    if (EVP_PKEY_get_octet_string_param(key, name, nullptr, 0, &len) != 1)
        fail(QStringLiteral("The key lacks its %1 value.").arg(QLatin1String(name)));
    QByteArray out(qsizetype(len), '\0');
    EVP_PKEY_get_octet_string_param(key, name, reinterpret_cast<unsigned char *>(out.data()), len, &len);
    return out;
}

// OpenSSL group names and the SSH curve names.
struct Curve {
    const char *ssh;
    const char *openssl;
};
const Curve kCurves[] = {{"nistp256", "prime256v1"}, {"nistp384", "secp384r1"}, {"nistp521", "secp521r1"}};

QString ecGroup(EVP_PKEY *key)
{
    char name[64] = {};
    size_t len = 0;
    EVP_PKEY_get_utf8_string_param(key, OSSL_PKEY_PARAM_GROUP_NAME, name, sizeof name, &len);
    return QString::fromLatin1(name);
}

QByteArray sshCurveName(EVP_PKEY *key)
{
    const QString group = ecGroup(key);
    for (const Curve &c : kCurves)
        if (group == QLatin1String(c.openssl) || group == QLatin1String(c.ssh))
            return c.ssh;
    fail(QStringLiteral("The elliptic curve %1 is not usable with SSH.").arg(group));
}

const char *opensslCurveName(const QByteArray &ssh)
{
    for (const Curve &c : kCurves)
        if (ssh == c.ssh)
            return c.openssl;
    fail(QStringLiteral("The elliptic curve %1 is not supported.").arg(QString::fromLatin1(ssh)));
}

EVP_PKEY *keyFromParams(const char *type, OSSL_PARAM_BLD *bld, bool isPrivate)
{
    OSSL_PARAM *params = OSSL_PARAM_BLD_to_param(bld);
    EVP_PKEY_CTX *ctx = EVP_PKEY_CTX_new_from_name(nullptr, type, nullptr);
    EVP_PKEY *key = nullptr;
    const bool ok = params && ctx && EVP_PKEY_fromdata_init(ctx) == 1
                    && EVP_PKEY_fromdata(ctx, &key, isPrivate ? EVP_PKEY_KEYPAIR : EVP_PKEY_PUBLIC_KEY, params) == 1;
    EVP_PKEY_CTX_free(ctx);
    OSSL_PARAM_free(params);
    if (!ok)
        fail(QStringLiteral("The key values do not form a valid key."));
    return key;
}

using ParamBld = std::unique_ptr<OSSL_PARAM_BLD, decltype(&OSSL_PARAM_BLD_free)>;
ParamBld newBld() { return ParamBld(OSSL_PARAM_BLD_new(), &OSSL_PARAM_BLD_free); }

// An RSA key from n, e, d, p, q; the CRT values are computed here.
EVP_PKEY *rsaPrivate(const BIGNUM *n, const BIGNUM *e, const BIGNUM *d, const BIGNUM *p, const BIGNUM *q)
{
    std::unique_ptr<BN_CTX, decltype(&BN_CTX_free)> bnctx(BN_CTX_new(), &BN_CTX_free);
    Bn one = makeBn(BN_new()), p1 = makeBn(BN_new()), q1 = makeBn(BN_new());
    Bn dmp1 = makeBn(BN_new()), dmq1 = makeBn(BN_new()), iqmp = makeBn(BN_new());
    BN_one(one.get());
    BN_sub(p1.get(), p, one.get());
    BN_sub(q1.get(), q, one.get());
    BN_mod(dmp1.get(), d, p1.get(), bnctx.get());
    BN_mod(dmq1.get(), d, q1.get(), bnctx.get());
    if (!BN_mod_inverse(iqmp.get(), q, p, bnctx.get()))
        fail(QStringLiteral("The RSA key values are inconsistent."));
    ParamBld bld = newBld();
    OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_RSA_N, n);
    OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_RSA_E, e);
    OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_RSA_D, d);
    OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_RSA_FACTOR1, p);
    OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_RSA_FACTOR2, q);
    OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_RSA_EXPONENT1, dmp1.get());
    OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_RSA_EXPONENT2, dmq1.get());
    OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_RSA_COEFFICIENT1, iqmp.get());
    return keyFromParams("RSA", bld.get(), true);
}

EVP_PKEY *ecKey(const QByteArray &curve, const QByteArray &point, const BIGNUM *priv)
{
    ParamBld bld = newBld();
    OSSL_PARAM_BLD_push_utf8_string(bld.get(), OSSL_PKEY_PARAM_GROUP_NAME, opensslCurveName(curve), 0);
    OSSL_PARAM_BLD_push_octet_string(bld.get(), OSSL_PKEY_PARAM_PUB_KEY, point.constData(), size_t(point.size()));
    if (priv)
        OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_PRIV_KEY, priv);
    return keyFromParams("EC", bld.get(), priv != nullptr);
}

EVP_PKEY *publicFromBlob(const QByteArray &blob)
{
    WireReader r(blob);
    const QByteArray type = r.string();
    if (type == "ssh-rsa") {
        Bn e = r.mpint(), n = r.mpint();
        ParamBld bld = newBld();
        OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_RSA_N, n.get());
        OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_RSA_E, e.get());
        return keyFromParams("RSA", bld.get(), false);
    }
    if (type == "ssh-ed25519") {
        const QByteArray pub = r.string();
        EVP_PKEY *key = EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                                    reinterpret_cast<const unsigned char *>(pub.constData()),
                                                    size_t(pub.size()));
        if (!key)
            fail(QStringLiteral("The Ed25519 public key is invalid."));
        return key;
    }
    if (type.startsWith("ecdsa-sha2-")) {
        const QByteArray curve = r.string();
        return ecKey(curve, r.string(), nullptr);
    }
    fail(QStringLiteral("The key type %1 is not supported.").arg(QString::fromLatin1(type)));
}

// ---- text armours ----------------------------------------------------------------

// The Base64 body between the armour lines, without RFC 4716 header lines.
QByteArray armouredBody(const QByteArray &data, const QByteArray &begin, const QByteArray &end)
{
    const qsizetype from = data.indexOf(begin);
    const qsizetype to = data.indexOf(end, from);
    if (from < 0 || to < 0)
        fail(QStringLiteral("The key file has no end line."));
    const QList<QByteArray> lines = data.mid(from + begin.size(), to - from - begin.size()).split('\n');
    QByteArray body;
    bool continued = false;
    for (QByteArray line : lines) {
        line = line.trimmed();
        const bool header = continued || line.contains(':');
        continued = header && line.endsWith('\\');
        if (!header)
            body += line;
    }
    return QByteArray::fromBase64(body);
}

QString rfc4716Comment(const QByteArray &data)
{
    for (const QByteArray &line : data.split('\n')) {
        if (line.trimmed().toLower().startsWith("comment:")) {
            QString value = QString::fromUtf8(line.mid(line.indexOf(':') + 1)).trimmed();
            if (value.size() >= 2 && value.startsWith(QLatin1Char('"')) && value.endsWith(QLatin1Char('"')))
                value = value.mid(1, value.size() - 2);
            return value;
        }
    }
    return QString();
}

EVP_PKEY *readOpenSshPrivate(const QByteArray &data, QString &comment)
{
    const QByteArray raw = armouredBody(data, "-----BEGIN OPENSSH PRIVATE KEY-----", "-----END OPENSSH PRIVATE KEY-----");
    static const QByteArray magic("openssh-key-v1", 15);
    if (!raw.startsWith(magic))
        fail(QStringLiteral("The OpenSSH key file is damaged."));
    WireReader r(raw.mid(magic.size()));
    if (r.string() != "none")
        fail(QStringLiteral("The key file is protected by a passphrase; keys can only be imported without one."));
    r.string();                // kdf name
    r.string();                // kdf options
    if (r.u32() != 1)
        fail(QStringLiteral("The OpenSSH key file holds more than one key."));
    r.string();                // public blob
    WireReader p(r.string());
    if (p.u32() != p.u32())
        fail(QStringLiteral("The OpenSSH key file is damaged."));
    const QByteArray type = p.string();
    EVP_PKEY *key = nullptr;
    if (type == "ssh-ed25519") {
        p.string();
        const QByteArray secret = p.string();
        if (secret.size() != 64)
            fail(QStringLiteral("The Ed25519 key is damaged."));
        key = EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr,
                                           reinterpret_cast<const unsigned char *>(secret.constData()), 32);
    } else if (type == "ssh-rsa") {
        Bn n = p.mpint(), e = p.mpint(), d = p.mpint(), iqmp = p.mpint(), pp = p.mpint(), q = p.mpint();
        key = rsaPrivate(n.get(), e.get(), d.get(), pp.get(), q.get());
    } else if (type.startsWith("ecdsa-sha2-")) {
        const QByteArray curve = p.string();
        const QByteArray point = p.string();
        Bn priv = p.mpint();
        key = ecKey(curve, point, priv.get());
    } else {
        fail(QStringLiteral("The key type %1 is not supported.").arg(QString::fromLatin1(type)));
    }
    if (!key)
        fail(QStringLiteral("The OpenSSH key could not be read."));
    comment = QString::fromUtf8(p.string());
    return key;
}

// The ssh.com ("IETF") private key file, unencrypted.
EVP_PKEY *readIetfPrivate(const QByteArray &data, QString &comment)
{
    comment = rfc4716Comment(data);
    WireReader r(armouredBody(data, "---- BEGIN SSH2 ENCRYPTED PRIVATE KEY ----", "---- END SSH2 ENCRYPTED PRIVATE KEY ----"));
    if (r.u32() != 0x3f6ff9ebu)
        fail(QStringLiteral("The IETF key file is damaged."));
    r.u32();   // total length
    const QByteArray type = r.string();
    if (r.string() != "none")
        fail(QStringLiteral("The key file is protected by a password; keys can only be imported without one."));
    WireReader k(r.string());
    k.u32();   // length of the rest
    if (type.startsWith("if-modn{sign{rsa")) {
        Bn e = k.bitsMpint(), d = k.bitsMpint(), n = k.bitsMpint(), u = k.bitsMpint(), p = k.bitsMpint(),
           q = k.bitsMpint();
        return rsaPrivate(n.get(), e.get(), d.get(), p.get(), q.get());
    }
    fail(QStringLiteral("The IETF key type %1 is not supported.").arg(QString::fromLatin1(type)));
}

EVP_PKEY *readPem(const QByteArray &data, bool &isPrivate)
{
    if (data.contains("ENCRYPTED"))
        fail(QStringLiteral("The key file is protected by a password; keys can only be imported without one."));
    Bio bio = memoryBio(data);
    if (EVP_PKEY *key = PEM_read_bio_PrivateKey(bio.get(), nullptr, noPassword, nullptr)) {
        isPrivate = true;
        return key;
    }
    bio = memoryBio(data);
    if (EVP_PKEY *key = PEM_read_bio_PUBKEY(bio.get(), nullptr, noPassword, nullptr)) {
        isPrivate = false;
        return key;
    }
    fail(QStringLiteral("The PEM file holds no key that can be read."));
}

EVP_PKEY *readDer(const QByteArray &data, bool &isPrivate)
{
    const auto *p = reinterpret_cast<const unsigned char *>(data.constData());
    if (EVP_PKEY *key = d2i_AutoPrivateKey(nullptr, &p, long(data.size()))) {
        isPrivate = true;
        return key;
    }
    p = reinterpret_cast<const unsigned char *>(data.constData());
    if (EVP_PKEY *key = d2i_PUBKEY(nullptr, &p, long(data.size()))) {
        isPrivate = false;
        return key;
    }
    fail(QStringLiteral("The binary file holds no key that can be read."));
}

void loadLegacyCiphers()
{
    static std::once_flag once;
    std::call_once(once, [] {
        OSSL_PROVIDER_load(nullptr, "legacy");
        OSSL_PROVIDER_load(nullptr, "default");
    });
}

const EVP_CIPHER *cipherFor(const QString &name)
{
    if (name == QLatin1String("AES128"))
        return EVP_aes_128_cbc();
    if (name == QLatin1String("Blowfish") || name == QLatin1String("Cast128")) {
        loadLegacyCiphers();
        if (const EVP_CIPHER *c = EVP_get_cipherbyname(name == QLatin1String("Blowfish") ? "BF-CBC" : "CAST5-CBC"))
            return c;
        fail(QStringLiteral("The cipher %1 is not available.").arg(name));
    }
    return EVP_des_ede3_cbc();
}


// The unencrypted OpenSSH private file of an Ed25519 key.
QByteArray openSshEd25519(EVP_PKEY *key, const QByteArray &publicBlob, const QString &comment)
{
    QByteArray seed(32, '\0'), pub(32, '\0');
    size_t len = 32;
    if (EVP_PKEY_get_raw_private_key(key, reinterpret_cast<unsigned char *>(seed.data()), &len) != 1)
        fail(QStringLiteral("The Ed25519 key has no private part."));
    len = 32;
    EVP_PKEY_get_raw_public_key(key, reinterpret_cast<unsigned char *>(pub.data()), &len);
    QByteArray priv;
    putU32(priv, 0x51f1e5d7u);
    putU32(priv, 0x51f1e5d7u);
    putString(priv, "ssh-ed25519");
    putString(priv, pub);
    putString(priv, seed + pub);
    putString(priv, comment.toUtf8());
    for (char pad = 1; priv.size() % 8 != 0; ++pad)
        priv.append(pad);
    QByteArray raw("openssh-key-v1", 15);
    putString(raw, "none");
    putString(raw, "none");
    putString(raw, QByteArray());
    putU32(raw, 1);
    putString(raw, publicBlob);
    putString(raw, priv);
    priv.fill('\0');
    seed.fill('\0');
    return "-----BEGIN OPENSSH PRIVATE KEY-----\n" + wrapped(raw.toBase64(), 70) + "-----END OPENSSH PRIVATE KEY-----\n";
}

} // namespace

SshKey SshKey::fromData(const QByteArray &data)
{
    const QByteArray text = data.trimmed();
    QString comment;
    bool isPrivate = false;
    EVP_PKEY *key = nullptr;
    if (text.isEmpty())
        fail(QStringLiteral("The key file is empty."));
    if (text.startsWith("-----BEGIN OPENSSH PRIVATE KEY-----")) {
        key = readOpenSshPrivate(text, comment);
        isPrivate = true;
    } else if (text.startsWith("---- BEGIN SSH2 ENCRYPTED PRIVATE KEY ----")) {
        key = readIetfPrivate(text, comment);
        isPrivate = true;
    } else if (text.startsWith("---- BEGIN SSH2 PUBLIC KEY ----")) {
        comment = rfc4716Comment(text);
        key = publicFromBlob(armouredBody(text, "---- BEGIN SSH2 PUBLIC KEY ----", "---- END SSH2 PUBLIC KEY ----"));
    } else if (text.startsWith("-----BEGIN ")) {
        key = readPem(text, isPrivate);
    } else if (static_cast<unsigned char>(data.at(0)) == 0x30) {
        key = readDer(data, isPrivate);
    } else if (text.startsWith("ssh-") || text.startsWith("ecdsa-sha2-")) {
        const QList<QByteArray> parts = text.split('\n').first().simplified().split(' ');
        if (parts.size() < 2)
            fail(QStringLiteral("The public key line is incomplete."));
        key = publicFromBlob(QByteArray::fromBase64(parts.at(1)));
        comment = QString::fromUtf8(parts.mid(2).join(' '));
    } else {
        fail(QStringLiteral("The file is not a key in a known format."));
    }
    SshKey result = wrapKey(key, isPrivate);
    result.m_comment = comment;
    result.typeName();   // refuses kinds SSH cannot use (DSA, other curves)
    return result;
}

SshKey SshKey::fromFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        fail(QStringLiteral("The key file %1 cannot be read: %2").arg(path, file.errorString()));
    return fromData(file.readAll());
}

SshKey SshKey::generate(const QString &algorithm, int bits)
{
    EVP_PKEY *key = nullptr;
    if (algorithm == QLatin1String("ssh-rsa")) {
        if (bits < 2048 || bits % 128 != 0)
            fail(QStringLiteral("RSA keys need at least 2048 bits in steps of 128; current SSH servers refuse "
                                "shorter ones."));
        key = EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", size_t(bits));
    } else if (algorithm == QLatin1String("ssh-ed25519")) {
        key = EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519");
    } else {
        fail(QStringLiteral("The algorithm %1 is not offered: current SSH servers refuse it.").arg(algorithm));
    }
    if (!key)
        fail(QStringLiteral("The key pair could not be generated."));
    return wrapKey(key, true);
}

QString SshKey::typeName() const
{
    if (!m_key)
        return QString();
    switch (EVP_PKEY_get_base_id(m_key.get())) {
    case EVP_PKEY_RSA: return QStringLiteral("ssh-rsa");
    case EVP_PKEY_ED25519: return QStringLiteral("ssh-ed25519");
    case EVP_PKEY_EC: return QStringLiteral("ecdsa-sha2-") + QString::fromLatin1(sshCurveName(m_key.get()));
    case EVP_PKEY_DSA: fail(QStringLiteral("DSA keys are not supported: current SSH servers refuse them."));
    default: fail(QStringLiteral("This kind of key cannot be used with SSH."));
    }
}

int SshKey::bits() const { return m_key ? EVP_PKEY_get_bits(m_key.get()) : 0; }

QByteArray SshKey::publicBlob() const
{
    if (!m_key)
        fail(QStringLiteral("No key."));
    QByteArray out;
    const QString type = typeName();
    putString(out, type.toLatin1());
    switch (EVP_PKEY_get_base_id(m_key.get())) {
    case EVP_PKEY_RSA:
        putMpint(out, bnParam(m_key.get(), OSSL_PKEY_PARAM_RSA_E).get());
        putMpint(out, bnParam(m_key.get(), OSSL_PKEY_PARAM_RSA_N).get());
        break;
    case EVP_PKEY_ED25519: {
        QByteArray pub(32, '\0');
        size_t len = 32;
        EVP_PKEY_get_raw_public_key(m_key.get(), reinterpret_cast<unsigned char *>(pub.data()), &len);
        putString(out, pub);
        break;
    }
    default:
        putString(out, sshCurveName(m_key.get()));
        putString(out, octetParam(m_key.get(), OSSL_PKEY_PARAM_PUB_KEY));
    }
    return out;
}

QString SshKey::md5Fingerprint() const
{
    const QByteArray hash = QCryptographicHash::hash(publicBlob(), QCryptographicHash::Md5);
    return QString::fromLatin1(hash.toHex(':'));
}

QString SshKey::sha256Fingerprint() const
{
    const QByteArray hash = QCryptographicHash::hash(publicBlob(), QCryptographicHash::Sha256);
    return QStringLiteral("SHA256:")
           + QString::fromLatin1(hash.toBase64(QByteArray::Base64Encoding | QByteArray::OmitTrailingEquals));
}

QByteArray SshKey::exportPrivate(PrivateKeyFormat format, const QString &password, const QString &cipher) const
{
    if (!m_private)
        fail(QStringLiteral("The key has no private part to export."));
    Bio bio = writeBio();
    int ok = 0;
    switch (format) {
    case PrivateKeyFormat::OpenSsl:
        if (EVP_PKEY_get_base_id(m_key.get()) == EVP_PKEY_ED25519)
            return exportPrivate(PrivateKeyFormat::OpenSsh);
        ok = PEM_write_bio_PrivateKey_traditional(bio.get(), m_key.get(), nullptr, nullptr, 0, nullptr, nullptr);
        break;
    case PrivateKeyFormat::OpenSsh:
        if (EVP_PKEY_get_base_id(m_key.get()) != EVP_PKEY_ED25519)
            fail(QStringLiteral("Only Ed25519 keys are written in the OpenSSH format."));
        return openSshEd25519(m_key.get(), publicBlob(), m_comment);
    case PrivateKeyFormat::Pkcs8:
        ok = PEM_write_bio_PKCS8PrivateKey(bio.get(), m_key.get(), nullptr, nullptr, 0, nullptr, nullptr);
        break;
    case PrivateKeyFormat::Pkcs8Encrypted: {
        if (password.isEmpty())
            fail(QStringLiteral("The encrypted PKCS8 format needs a password."));
        QByteArray pass = password.toUtf8();
        ok = PEM_write_bio_PKCS8PrivateKey(bio.get(), m_key.get(), cipherFor(cipher), pass.data(), int(pass.size()),
                                           nullptr, nullptr);
        pass.fill('\0');
        break;
    }
    case PrivateKeyFormat::Der:
        ok = i2d_PKCS8PrivateKey_bio(bio.get(), m_key.get(), nullptr, nullptr, 0, nullptr, nullptr);
        break;
    }
    if (ok != 1)
        fail(QStringLiteral("The private key could not be written in this format."));
    return bioBytes(bio.get());
}

QByteArray SshKey::exportPublic(PublicKeyFormat format, const QString &comment) const
{
    switch (format) {
    case PublicKeyFormat::OpenSsh: {
        QByteArray line = typeName().toLatin1() + ' ' + publicBlob().toBase64();
        if (!comment.isEmpty())
            line += ' ' + comment.toUtf8();
        return line + '\n';
    }
    case PublicKeyFormat::Ietf: {
        QByteArray out("---- BEGIN SSH2 PUBLIC KEY ----\n");
        if (!comment.isEmpty()) {
            QString escaped = comment;
            escaped.replace(QLatin1Char('"'), QLatin1String("'"));
            out += "Comment: \"" + escaped.toUtf8() + "\"\n";
        }
        out += wrapped(publicBlob().toBase64(), 70);
        return out + "---- END SSH2 PUBLIC KEY ----\n";
    }
    case PublicKeyFormat::Pem:
    case PublicKeyFormat::Der: {
        Bio bio = writeBio();
        const int ok = format == PublicKeyFormat::Pem ? PEM_write_bio_PUBKEY(bio.get(), m_key.get())
                                                      : i2d_PUBKEY_bio(bio.get(), m_key.get());
        if (ok != 1)
            fail(QStringLiteral("The public key could not be written."));
        return bioBytes(bio.get());
    }
    }
    return QByteArray();
}

} // namespace qv
