#pragma once
#include "sshkey.h"

#include <QString>
#include <QStringList>

namespace qv {

// The SSH key store: one file per key, "<folder>/<name>.key" (a private key as PKCS#8 PEM,
// a public-only key as one OpenSSH line), mode 0600 in a 0700 folder, and the known server
// host keys in "<folder>/known_hosts" (OpenSSH layout, by host and port).
// Key names never become paths outside the folder (see checkKeyName).
class SshKeyStore {
public:
    explicit SshKeyStore(const QString &folder);

    QString folder() const { return m_folder; }
    QString knownHostsPath() const;

    QStringList keyNames() const;   // sorted
    bool contains(const QString &name) const;
    // The stored key; throws SshKeyError when it is missing or unreadable.
    SshKey load(const QString &name) const;
    // Adds a new key; throws SshKeyError when the name is taken.
    void add(const QString &name, const SshKey &key);
    // Writes the key under the name, replacing what the name held.
    void replace(const QString &name, const SshKey &key);
    // Deletes the key's file; false when there was none.
    bool remove(const QString &name);

    // Throws SshKeyError unless the name is usable as a key file name: not empty, not "."
    // or "..", no "/" or "\", no control characters.
    static void checkKeyName(const QString &name);

private:
    QString pathOf(const QString &name) const;
    QString m_folder;
};

} // namespace qv
