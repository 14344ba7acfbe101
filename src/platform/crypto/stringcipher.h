#pragma once
#include <QByteArray>
#include <QString>
#include <stdexcept>

namespace qv {

// A stored cipher text that cannot be deciphered. The message is one of the two texts the
// account store reports: "Invalid Base64 Character" or "Invalid file format".
class CipherError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// AES-128-CBC with the stored-password layout: a 16-byte initial block written first (the
// chaining value), every whole 16-byte block of the UTF-8 text, then one last block that
// holds the remaining 0..15 bytes zero-filled with their count in byte 15; Base64 (standard
// alphabet, "=" padding, no line breaks) of the whole. The empty text stays empty both ways.
QString encipherText(const QString &plain, const QByteArray &key);
// The same with a given initial block (for known-answer checks).
QString encipherText(const QString &plain, const QByteArray &key, const QByteArray &initialBlock);
// Throws CipherError on malformed text. A wrong key gives garbage or "Invalid file format".
QString decipherText(const QString &cipherText, const QByteArray &key);

// Strict Base64 decoding: any character outside the alphabet (or "=" before the end)
// throws "Invalid Base64 Character"; a length that is not a multiple of 4 throws
// "Invalid file format".
QByteArray decodeBase64Strict(const QString &text);

// The per-user 16-byte key that enciphers stored passwords: configFolder() + "/account.key",
// 16 random bytes, mode 0600, made at first use. Throws std::runtime_error when the file
// exists but is damaged (it is never replaced then: that would lose every stored password).
QByteArray accountKey();
QString accountKeyPath();

} // namespace qv
