/*
 * Maps key names to files in one folder. Each method that takes a name resolves it through pathOf,
 * so checkKeyName runs before any file is touched, and add reuses contains and replace. replace
 * picks the stored form by whether the key holds its private part, and keyNames turns the file
 * list back into names by dropping the suffix.
 */
#include "sshkeystore.h"

#include "platform/store/atomicfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <sys/stat.h>

namespace qv {
namespace {
const QString kSuffix = QStringLiteral(".key");
}

// cleanPath removes a trailing slash and "." or ".." steps, so "/a/b/" becomes "/a/b" and the "/"
// joins in pathOf and knownHostsPath give a single separator.
SshKeyStore::SshKeyStore(const QString &folder) : m_folder(QDir::cleanPath(folder)) {}

QString SshKeyStore::knownHostsPath() const { return m_folder + QStringLiteral("/known_hosts"); }

void SshKeyStore::checkKeyName(const QString &name)
{
    bool bad = name.trimmed().isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")
               || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\'));
    // Control characters here are code points below 0x20 (tab, newline and the like) and DEL,
    // 0x7f.
    for (const QChar c : name)
        bad = bad || c.unicode() < 0x20 || c.unicode() == 0x7f;
    if (bad)
        throw SshKeyError(QStringLiteral("\"%1\" cannot be used as an SSH key name: a key name must not be empty "
                                         "and must not contain \"/\", \"\\\" or control characters.")
                              .arg(name)
                              .toStdString());
}

QString SshKeyStore::pathOf(const QString &name) const
{
    checkKeyName(name);
    return m_folder + QLatin1Char('/') + name + kSuffix;
}

QStringList SshKeyStore::keyNames() const
{
    QStringList names;
    // Only files matching "*.key", sorted by name; "work.key" yields the name "work".
    const QStringList files = QDir(m_folder).entryList({QStringLiteral("*") + kSuffix}, QDir::Files, QDir::Name);
    for (const QString &file : files)
        names << file.chopped(kSuffix.size());
    return names;
}

bool SshKeyStore::contains(const QString &name) const
{
    try {
        // An unusable name counts as absent instead of throwing, so any string can be probed.
        return QFileInfo::exists(pathOf(name));
    } catch (const SshKeyError &) {
        return false;
    }
}

SshKey SshKeyStore::load(const QString &name) const
{
    const QString path = pathOf(name);
    if (!QFileInfo::exists(path))
        throw SshKeyError(QStringLiteral("The SSH key store has no key named %1.").arg(name).toStdString());
    return SshKey::fromFile(path);
}

void SshKeyStore::add(const QString &name, const SshKey &key)
{
    // An unusable name passes this check as absent and then throws from replace through pathOf.
    if (contains(name))
        throw SshKeyError(QStringLiteral("The SSH key store already holds a key named %1.").arg(name).toStdString());
    replace(name, key);
}

void SshKeyStore::replace(const QString &name, const SshKey &key)
{
    // The name is checked before the folder is created, so a bad name leaves nothing behind.
    const QString path = pathOf(name);
    QDir().mkpath(m_folder);
    ::chmod(QFile::encodeName(m_folder).constData(), 0700);
    // No password is passed, so a private key is stored as plain PKCS#8 PEM; a public-only key
    // keeps its comment on its OpenSSH line.
    const QByteArray content = key.hasPrivate() ? key.exportPrivate(PrivateKeyFormat::Pkcs8)
                                                : key.exportPublic(PublicKeyFormat::OpenSsh, key.comment());
    writeFileAtomically(path, content, true);
}

bool SshKeyStore::remove(const QString &name)
{
    const QString path = pathOf(name);
    // False both when no file exists and when removing it fails.
    return QFile::exists(path) && QFile::remove(path);
}

} // namespace qv
