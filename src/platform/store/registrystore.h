#pragma once
#include <QMutex>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace qv {

// A value read with the other type than it was stored with (text read as an integer or the
// reverse). The message is "Invalid data type for '<value name>'".
class RegistryTypeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class RegValueType { Text, Integer };

struct RegValue {
    QString name;              // exactly as written (letter case and trailing blanks kept)
    RegValueType type = RegValueType::Text;
    QString text;              // Text values
    quint32 number = 0;        // Integer values (32 bits)
};

// The per-user settings store that stands in for the registry's current-user hive.
//
// Keys form a tree addressed by paths of names separated by "\" (a leading "\" and empty
// names are ignored). Key names and value names are matched without regard to letter case
// and keep the case they were created with. Sub-keys and values keep their creation order.
//
// File format (UTF-8 text, written whole to a temporary file and renamed, mode 0600):
//
//     QUENVALE-REGISTRY 1
//     ; comment lines start with a semicolon
//     [SOFTWARE\OrbiskTech\Quenvale for PostgreSQL\Options]
//     "Menu Skin "="Office XP"
//     "SQL Trace"=dword:00000001
//     [SOFTWARE\OrbiskTech\Quenvale for PostgreSQL\Options\Empty sub-key]
//     END
//
// - The first line names the format; the last line "END" proves the file is whole.
// - One "[path]" line per key, parents before their sub-keys, in creation order; a key with
//   no values still has its line. In key names "%" and control characters are written %XX.
// - Value lines follow their key line in creation order: a quoted name, "=", then either a
//   quoted text or "dword:" and eight hexadecimal digits. Inside quotes \\ \" \n \r \t and
//   \xHH (other control characters) are the escapes.
// A file that does not follow this exactly (garbage, a cut-off write) is moved aside to
// "<file>.corrupt-<timestamp>" and the store starts empty; takeNotice() then returns a text
// for the user, once.
//
// Several instances of the program may share the file: every change is a read-modify-write
// under an exclusive flock() on "<file>.lock", re-reading the file first, so no instance
// loses another's values. Reads re-read the file whenever it changed on disk.
class RegistryStore {
public:
    explicit RegistryStore(const QString &filePath);
    ~RegistryStore();
    RegistryStore(const RegistryStore &) = delete;
    RegistryStore &operator=(const RegistryStore &) = delete;

    // The user's store: configFolder() + "/registry" (follows a test's change of the folder).
    static RegistryStore &user();

    QString filePath() const { return m_path; }

    // Reads. A missing key or value gives nullopt / an empty list. readText on an integer
    // value and readInteger on a text value throw RegistryTypeError.
    bool keyExists(const QString &keyPath);
    std::optional<QString> readText(const QString &keyPath, const QString &valueName);
    std::optional<quint32> readInteger(const QString &keyPath, const QString &valueName);
    std::optional<RegValue> value(const QString &keyPath, const QString &valueName);
    QStringList subKeyNames(const QString &keyPath);
    QStringList valueNames(const QString &keyPath);
    std::vector<RegValue> values(const QString &keyPath);

    // Changes; false when the file cannot be read or written (lastError() says why).
    // Writing a value of the same name replaces it in place (its position and the spelling
    // of its name are kept); a new value goes last. Keys on the path are created as needed.
    bool createKey(const QString &keyPath);
    bool writeText(const QString &keyPath, const QString &valueName, const QString &text);
    bool writeInteger(const QString &keyPath, const QString &valueName, quint32 number);
    bool deleteValue(const QString &keyPath, const QString &valueName);
    // Deletes the key with all its sub-keys; false when it does not exist or on failure.
    bool deleteKey(const QString &keyPath);

    QString lastError() const;
    // The note about a corrupt file moved aside (empty when there is none); cleared by the call.
    QString takeNotice();

    // Splits a key path into its names ("\a\b\" -> a, b).
    static QStringList splitPath(const QString &keyPath);

    struct Key;
    struct FileStamp {
        qint64 inode = -1, size = -1, mtimeNs = -1, ctimeNs = -1;
        bool operator==(const FileStamp &) const = default;
    };

private:
    enum class LoadResult { Ok, Unreadable };

    int statFile(FileStamp &stamp) const;   // 0 or errno

    LoadResult refresh();   // re-reads the file when it changed; caller holds m_mutex
    LoadResult loadFromDisk(bool holdingLock);
    bool moveCorruptFileAside(const QString &reason, bool holdingLock, const FileStamp &stamp);
    template <class Change> bool modify(Change &&change);
    QByteArray serialize() const;

    QString m_path;
    QString m_lastError;
    QString m_notice;
    std::unique_ptr<Key> m_root;
    FileStamp m_stamp;
    bool m_loaded = false;
    bool m_holdingLock = false;   // inside a change: the file lock is already held
    mutable QMutex m_mutex;
};

} // namespace qv
