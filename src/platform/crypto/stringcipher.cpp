/*
 * Enciphers short texts with AES-128-CBC into the Base64 layout described with encipherText(),
 * deciphers them back, and keeps the per-user key file. runAes() accepts only whole 16-byte
 * blocks. So encipherText() builds its own last block that carries the length in byte 15, and
 * decipherText() reads that count back to cut the text. decodeBase64Strict() rejects input that
 * QByteArray::fromBase64 would skip silently.
 */
#include "stringcipher.h"

#include "platform/store/atomicfile.h"
#include "platform/store/programfolder.h"

#include <QFile>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <memory>

namespace qv {
namespace {

constexpr int kBlock = 16;
const char *const kInvalidCharacter = "Invalid Base64 Character";
const char *const kInvalidFormat = "Invalid file format";

using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

// Runs AES-128 over whole blocks with no padding of its own, in CBC mode or plain ECB.
QByteArray runAes(const QByteArray &input, const QByteArray &key, const QByteArray &iv, bool encrypt, bool cbc)
{
    if (key.size() != kBlock)
        throw std::runtime_error("the password key must be 16 bytes long");
    CipherCtx ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    const EVP_CIPHER *cipher = cbc ? EVP_aes_128_cbc() : EVP_aes_128_ecb();
    const auto *k = reinterpret_cast<const unsigned char *>(key.constData());
    const auto *v = cbc ? reinterpret_cast<const unsigned char *>(iv.constData()) : nullptr;
    if (!ctx || EVP_CipherInit_ex(ctx.get(), cipher, nullptr, k, v, encrypt ? 1 : 0) != 1)
        throw std::runtime_error("the AES cipher could not be set up");
    // With padding off, input that is not a whole number of blocks makes EVP_CipherFinal_ex fail,
    // which is reported as "the AES cipher failed".
    EVP_CIPHER_CTX_set_padding(ctx.get(), 0);
    // One block of slack over the input length bounds what EVP can write; the buffer is cut to the
    // real size below.
    QByteArray out(input.size() + kBlock, Qt::Uninitialized);
    int written = 0, last = 0;
    auto *o = reinterpret_cast<unsigned char *>(out.data());
    if (EVP_CipherUpdate(ctx.get(), o, &written, reinterpret_cast<const unsigned char *>(input.constData()),
                         int(input.size())) != 1
        || EVP_CipherFinal_ex(ctx.get(), o + written, &last) != 1)
        throw std::runtime_error("the AES cipher failed");
    out.truncate(written + last);
    return out;
}

// Only the standard alphabet is accepted: "=", "-", "_", spaces and line breaks all give -1.
int base64Value(QChar c)
{
    const ushort u = c.unicode();
    if (u >= 'A' && u <= 'Z') return u - 'A';
    if (u >= 'a' && u <= 'z') return u - 'a' + 26;
    if (u >= '0' && u <= '9') return u - '0' + 52;
    if (u == '+') return 62;
    if (u == '/') return 63;
    return -1;
}

} // namespace

QByteArray decodeBase64Strict(const QString &text)
{
    int padding = 0;
    // Once a "=" has appeared, any later non-"=" character throws, so "QQ=A" fails.
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('=')) {
            ++padding;
            continue;
        }
        if (base64Value(c) < 0 || padding > 0)
            throw CipherError(kInvalidCharacter);
    }
    if (padding > 2)
        throw CipherError(kInvalidCharacter);
    // The length is checked after the characters, so "QQ?" reports a bad character while "QQ"
    // reports a bad format.
    if (text.size() % 4 != 0)
        throw CipherError(kInvalidFormat);
    return QByteArray::fromBase64(text.toLatin1());
}

QString encipherText(const QString &plain, const QByteArray &key, const QByteArray &initialBlock)
{
    // An empty text gives an empty result without using the key or the initial block.
    if (plain.isEmpty())
        return QString();
    if (initialBlock.size() != kBlock)
        throw std::runtime_error("the initial block must be 16 bytes long");
    QByteArray data = plain.toUtf8();
    // For "abc", rest is 3 and the last block holds a, b, c, eleven zero bytes and 3 in byte 15.
    // For a 16-byte text, rest is 0 and a whole extra block of zeros with count 0 is added.
    const int rest = int(data.size() % kBlock);
    QByteArray lastBlock(kBlock, '\0');
    std::copy(data.constEnd() - rest, data.constEnd(), lastBlock.begin());
    lastBlock[kBlock - 1] = char(rest);
    data.chop(rest);
    data += lastBlock;
    // The initial block is both the CBC chaining value and the first 16 bytes of the output, so
    // three text bytes give 32 bytes, or 44 Base64 characters.
    return QString::fromLatin1((initialBlock + runAes(data, key, initialBlock, true, true)).toBase64());
}

QString encipherText(const QString &plain, const QByteArray &key)
{
    QByteArray seed(kBlock, Qt::Uninitialized);
    if (RAND_bytes(reinterpret_cast<unsigned char *>(seed.data()), kBlock) != 1)
        throw std::runtime_error("no random bytes for the cipher");
    // The initial block is the random seed enciphered once with the key.
    return encipherText(plain, key, runAes(seed, key, QByteArray(), true, false));
}

QString decipherText(const QString &cipherText, const QByteArray &key)
{
    if (cipherText.isEmpty())
        return QString();
    const QByteArray bytes = decodeBase64Strict(cipherText);
    // At least the initial block plus one data block, in whole blocks only; 32 bytes is the
    // minimum.
    if (bytes.size() < 2 * kBlock || bytes.size() % kBlock != 0)
        throw CipherError(kInvalidFormat);
    QByteArray plain = runAes(bytes.mid(kBlock), key, bytes.left(kBlock), false, true);
    // Byte 15 of the last block holds the count of text bytes in that block. A count of 3 chops 13
    // bytes; a count of 0 chops the whole block. A count of 16 or more cannot come from
    // encipherText, and a wrong key often lands here.
    const int count = static_cast<unsigned char>(plain.at(plain.size() - 1));
    if (count >= kBlock)
        throw CipherError(kInvalidFormat);
    plain.chop(kBlock - count);
    return QString::fromUtf8(plain);
}

QString accountKeyPath() { return configFolder() + QStringLiteral("/account.key"); }

QByteArray accountKey()
{
    const QString path = accountKeyPath();
    // An existing file is never rewritten. A wrong size throws rather than replacing the key.
    if (QFile::exists(path)) {
        const QByteArray key = readWholeFile(path);
        if (key.size() != kBlock)
            throw std::runtime_error(QStringLiteral("The password key file %1 is damaged (it must hold 16 bytes); "
                                                    "stored passwords cannot be deciphered.")
                                         .arg(path)
                                         .toStdString());
        return key;
    }
    // On first use the random key is written to disk before it is returned, so later calls read
    // the same key.
    QByteArray key(kBlock, Qt::Uninitialized);
    if (RAND_bytes(reinterpret_cast<unsigned char *>(key.data()), kBlock) != 1)
        throw std::runtime_error("no random bytes for the password key");
    writeFileAtomically(path, key, true);
    return key;
}

} // namespace qv
