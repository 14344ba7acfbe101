#pragma once
#include <QByteArray>
#include <QString>
#include <memory>
#include <stdexcept>

typedef struct evp_pkey_st EVP_PKEY;

namespace qv {

// A key that cannot be read, written, generated or used; the message says why.
class SshKeyError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Formats a whole (private) key can be written in.
enum class PrivateKeyFormat {
    OpenSsl,         // traditional PEM ("BEGIN RSA PRIVATE KEY"); Ed25519 keys, which have
                     // none, in the OpenSSH format
    OpenSsh,         // "BEGIN OPENSSH PRIVATE KEY" (Ed25519 only)
    Pkcs8,           // "BEGIN PRIVATE KEY"
    Pkcs8Encrypted,  // "BEGIN ENCRYPTED PRIVATE KEY" (needs a password)
    Der,             // binary PKCS#8
};

// Formats the public part can be written in.
enum class PublicKeyFormat {
    OpenSsh,     // one line: type, Base64 blob, comment
    Ietf,        // RFC 4716 "---- BEGIN SSH2 PUBLIC KEY ----"
    Pem,         // "BEGIN PUBLIC KEY" (SubjectPublicKeyInfo)
    Der,         // binary SubjectPublicKeyInfo
};

// An SSH key (RSA, ECDSA or Ed25519), private or public only, held as an OpenSSL key.
// Files are recognised by their content, never by their extension.
class SshKey {
public:
    SshKey() = default;

    // Reads any supported format: traditional and PKCS#8 PEM, PKCS#8 DER, unencrypted
    // OpenSSH private keys, the ssh.com ("IETF") private format, OpenSSH public lines,
    // RFC 4716 public keys, PEM and DER public keys. Throws SshKeyError.
    static SshKey fromData(const QByteArray &data);
    static SshKey fromFile(const QString &path);
    // algorithm "ssh-rsa" (bits a multiple of 128, at least 2048) or "ssh-ed25519".
    static SshKey generate(const QString &algorithm, int bits);

    bool isNull() const { return !m_key; }
    bool hasPrivate() const { return m_private; }
    QString typeName() const;   // "ssh-rsa", "ssh-ed25519", "ecdsa-sha2-nistp256"...
    int bits() const;
    QByteArray publicBlob() const;
    QString md5Fingerprint() const;      // "aa:bb:..."
    QString sha256Fingerprint() const;   // "SHA256:..." as ssh-keygen shows it
    QString comment() const { return m_comment; }
    void setComment(const QString &comment) { m_comment = comment; }

    // cipher: "TripleDES", "Blowfish", "AES128", "Cast128" (others: TripleDES); used only
    // by the encrypted format.
    QByteArray exportPrivate(PrivateKeyFormat format, const QString &password = QString(),
                             const QString &cipher = QString()) const;
    QByteArray exportPublic(PublicKeyFormat format, const QString &comment = QString()) const;

    EVP_PKEY *pkey() const { return m_key.get(); }

private:
    std::shared_ptr<EVP_PKEY> m_key;
    bool m_private = false;
    QString m_comment;
    friend SshKey wrapKey(EVP_PKEY *key, bool isPrivate);
};

} // namespace qv
