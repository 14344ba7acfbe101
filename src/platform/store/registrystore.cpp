/*
 * Keeps a tree of keys and typed values in memory and mirrors it to a line-based text file that
 * several processes may share. Every public read takes m_mutex and calls refresh(), which compares
 * the file's inode, size and change times with the stamp of the last load and re-parses only when
 * they differ. Every change goes through modify(): it takes m_mutex and an exclusive flock on the
 * path plus ".lock", re-reads the file, applies the change to m_root, writes the whole serialized
 * tree atomically and records the new stamp. A file that fails to parse is renamed aside and the
 * tree starts empty, leaving a notice for takeNotice().
 */
#include "registrystore.h"

#include "atomicfile.h"
#include "programfolder.h"

#include <QDateTime>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qv {

// One node of the tree, holding its name as first spelled and its values and sub-keys in creation
// order. Each node owns its children through unique_ptr, so erasing an entry from children frees
// the whole subtree below it.
struct RegistryStore::Key {
    QString name;
    std::vector<RegValue> values;
    std::vector<std::unique_ptr<Key>> children;

    // Linear, case-insensitive search. Because parse and findKey reuse a match before adding, a
    // repeated "[path]" line in a file reopens the existing key instead of creating a second one.
    Key *child(const QString &childName)
    {
        for (auto &c : children)
            if (QString::compare(c->name, childName, Qt::CaseInsensitive) == 0)
                return c.get();
        return nullptr;
    }
    // Appends without looking for an existing name, so callers check with child() first.
    Key *addChild(const QString &childName)
    {
        children.push_back(std::make_unique<Key>());
        children.back()->name = childName;
        return children.back().get();
    }
    // The returned pointer points into the values vector and is valid only until that vector grows
    // or shrinks.
    RegValue *value(const QString &valueName)
    {
        for (auto &v : values)
            if (QString::compare(v.name, valueName, Qt::CaseInsensitive) == 0)
                return &v;
        return nullptr;
    }
};

namespace {

// The file must begin with this line and end with kEnd on a line of its own; parse checks both
// before reading anything else.
const QByteArray kMagic = "QUENVALE-REGISTRY 1";
const QByteArray kEnd = "END";

using Key = RegistryStore::Key;

// Key paths split on "\" (names cannot hold a backslash: it separates them everywhere).
QStringList splitKeyLine(const QString &path) { return path.split(QLatin1Char('\\'), Qt::SkipEmptyParts); }

// Walks the names from the root; an empty list yields the root itself. Example: with only "a"
// present, {a, b} gives nullptr when create is false, and adds "b" under "a" when it is true.
Key *findKey(Key &root, const QStringList &names, bool create)
{
    Key *key = &root;
    for (const QString &name : names) {
        Key *next = key->child(name);
        if (!next) {
            if (!create)
                return nullptr;
            next = key->addChild(name);
        }
        key = next;
    }
    return key;
}

// ---- text escapes -------------------------------------------------------------------------

QString quote(const QString &text)
{
    // Example: a tab becomes \t, and code 0x01 becomes \x01. Characters from 0x80 upward pass
    // unchanged and become UTF-8 when the line is encoded.
    QString out = QStringLiteral("\"");
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '\\': out += QLatin1String("\\\\"); break;
        case '"': out += QLatin1String("\\\""); break;
        case '\n': out += QLatin1String("\\n"); break;
        case '\r': out += QLatin1String("\\r"); break;
        case '\t': out += QLatin1String("\\t"); break;
        default:
            if (c.unicode() < 0x20 || c.unicode() == 0x7f)
                out += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
            else
                out += c;
        }
    }
    out += QLatin1Char('"');
    return out;
}

// Reads a quoted text starting at line[pos] == '"'; pos ends after the closing quote.
bool unquote(const QString &line, qsizetype &pos, QString &out)
{
    // Fails unless pos is on an opening quote; on success out holds the unescaped text.
    if (pos >= line.size() || line[pos] != QLatin1Char('"'))
        return false;
    out.clear();
    for (++pos; pos < line.size(); ++pos) {
        const QChar c = line[pos];
        if (c == QLatin1Char('"')) {
            ++pos;
            return true;
        }
        if (c != QLatin1Char('\\')) {
            out += c;
            continue;
        }
        // A backslash as the last character of the line cannot start an escape, so the line is
        // rejected.
        if (++pos >= line.size())
            return false;
        switch (line[pos].unicode()) {
        case '\\': out += QLatin1Char('\\'); break;
        case '"': out += QLatin1Char('"'); break;
        case 'n': out += QLatin1Char('\n'); break;
        case 'r': out += QLatin1Char('\r'); break;
        case 't': out += QLatin1Char('\t'); break;
        // \x takes exactly the next two characters as a hexadecimal code.
        case 'x': {
            bool ok = false;
            const int code = line.mid(pos + 1, 2).toInt(&ok, 16);
            if (!ok || pos + 2 >= line.size())
                return false;
            out += QChar(code);
            pos += 2;
            break;
        }
        default: return false;
        }
    }
    // The line ended without a closing quote.
    return false;
}

// Only "%" and control characters are escaped, because a key line ends at "]" and splits on "\".
// Example: "50%" becomes "50%25".
QString encodeKeyName(const QString &name)
{
    QString out;
    for (const QChar c : name) {
        if (c == QLatin1Char('%') || c.unicode() < 0x20 || c.unicode() == 0x7f)
            out += QStringLiteral("%%1").arg(c.unicode(), 2, 16, QLatin1Char('0')).toUpper();
        else
            out += c;
    }
    return out;
}

// Every "%" must be followed by two hexadecimal digits, or the key line counts as unreadable.
bool decodeKeyName(const QString &encoded, QString &out)
{
    out.clear();
    for (qsizetype i = 0; i < encoded.size(); ++i) {
        if (encoded[i] != QLatin1Char('%')) {
            out += encoded[i];
            continue;
        }
        bool ok = false;
        const int code = encoded.mid(i + 1, 2).toInt(&ok, 16);
        if (!ok || i + 2 >= encoded.size())
            return false;
        out += QChar(code);
        i += 2;
    }
    return true;
}

// ---- parsing ---------------------------------------------------------------------------------

struct ParseError {
    // Goes into the user notice as the parenthesised cause.
    QString reason;
};

// Example: "\"SQL Trace\"=dword:00000001" gives the name SQL Trace, then rest "dword:00000001" of
// 14 characters (6 for the prefix, 8 digits), so the value is the integer 1. A text value must end
// exactly at the end of the line.
bool parseValueLine(const QString &line, RegValue &value)
{
    qsizetype pos = 0;
    if (!unquote(line, pos, value.name) || pos >= line.size() || line[pos] != QLatin1Char('='))
        return false;
    ++pos;
    if (pos < line.size() && line[pos] == QLatin1Char('"')) {
        value.type = RegValueType::Text;
        return unquote(line, pos, value.text) && pos == line.size();
    }
    const QString rest = line.mid(pos);
    if (!rest.startsWith(QLatin1String("dword:")) || rest.size() != 14)
        return false;
    bool ok = false;
    value.type = RegValueType::Integer;
    // Eight hexadecimal digits always fit a quint32; toUInt accepts either letter case.
    value.number = rest.mid(6).toUInt(&ok, 16);
    return ok;
}

// The header and trailer are checked on the raw bytes first, so a write cut off midway is reported
// as incomplete rather than as a bad line.
std::unique_ptr<Key> parse(const QByteArray &content)
{
    if (!content.startsWith(kMagic + '\n'))
        throw ParseError{QStringLiteral("it does not start with the settings header")};
    if (!content.endsWith('\n' + kEnd + '\n'))
        throw ParseError{QStringLiteral("it is incomplete")};
    const QStringList lines = QString::fromUtf8(content).split(QLatin1Char('\n'));
    // lines: header, ..., "END", "" (after the final line break)
    auto root = std::make_unique<Key>();
    Key *current = nullptr;
    // Skips the header at index 0 and the last two entries, "END" and the empty string after the
    // final newline. Example: "header\nEND\n" splits into three entries, so the loop never runs
    // and the tree is empty.
    for (qsizetype i = 1; i < lines.size() - 2; ++i) {
        const QString &line = lines[i];
        const auto fail = [&] { return ParseError{QStringLiteral("line %1 cannot be read").arg(i + 1)}; };
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')))
            continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            QStringList names;
            for (const QString &encoded : splitKeyLine(line.mid(1, line.size() - 2))) {
                QString name;
                if (!decodeKeyName(encoded, name))
                    throw fail();
                names << name;
            }
            // "[]" or "[\]" yields no names and would address the root, which has no line of its
            // own.
            if (names.isEmpty())
                throw fail();
            // Creating along the way lets a sub-key's line appear before its parent's, and lets a
            // repeated path reopen the existing key.
            current = findKey(*root, names, true);
            continue;
        }
        RegValue value;
        // Rejects a value before any key line, a malformed value line, and a second value whose
        // name matches an earlier one in the same key regardless of letter case.
        if (!current || !parseValueLine(line, value) || current->value(value.name))
            throw fail();
        current->values.push_back(std::move(value));
    }
    return root;
}

// Writes depth-first, each key before its sub-keys, with its full path from the root. The root
// itself gets no line.
void serializeKey(const Key &key, const QString &path, QByteArray &out)
{
    for (const auto &child : key.children) {
        const QString childPath = path.isEmpty() ? encodeKeyName(child->name)
                                                 : path + QLatin1Char('\\') + encodeKeyName(child->name);
        // A key with no values still gets its line, so empty keys survive a round trip.
        out += '[' + childPath.toUtf8() + "]\n";
        for (const RegValue &v : child->values) {
            QString line = quote(v.name) + QLatin1Char('=');
            if (v.type == RegValueType::Text)
                line += quote(v.text);
            else
                line += QStringLiteral("dword:%1").arg(v.number, 8, 16, QLatin1Char('0'));
            out += line.toUtf8() + '\n';
        }
        serializeKey(*child, childPath, out);
    }
}

// ---- the lock beside the file ---------------------------------------------------------------

class FileLock {
public:
    // Opens or creates the lock file with mode 0600 and blocks until the exclusive flock is
    // granted, retrying when a signal interrupts the wait. On any failure m_error holds the
    // system's message and m_fd stays -1, so locked() reports false.
    explicit FileLock(const QString &path)
    {
        m_fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (m_fd < 0) {
            m_error = QString::fromLocal8Bit(std::strerror(errno));
            return;
        }
        while (::flock(m_fd, LOCK_EX) != 0) {
            if (errno != EINTR) {
                m_error = QString::fromLocal8Bit(std::strerror(errno));
                ::close(m_fd);
                m_fd = -1;
                return;
            }
        }
    }
    // Unlocking and closing happen when the lock goes out of scope, so every return path of modify
    // releases it.
    ~FileLock()
    {
        if (m_fd >= 0) {
            ::flock(m_fd, LOCK_UN);
            ::close(m_fd);
        }
    }
    // Copying would close the same descriptor twice.
    FileLock(const FileLock &) = delete;
    FileLock &operator=(const FileLock &) = delete;
    bool locked() const { return m_fd >= 0; }
    QString error() const { return m_error; }

private:
    int m_fd = -1;
    QString m_error;
};

QString lockPath(const QString &path) { return path + QStringLiteral(".lock"); }

} // namespace

// m_loaded starts false, so the first access always reads the file.
RegistryStore::RegistryStore(const QString &filePath) : m_path(filePath), m_root(std::make_unique<Key>()) {}
RegistryStore::~RegistryStore() = default;

// Replaces the store whenever configFolder() yields a different path. The mutex keeps concurrent
// callers from creating two stores.
RegistryStore &RegistryStore::user()
{
    static QMutex mutex;
    static std::unique_ptr<RegistryStore> store;
    QMutexLocker locker(&mutex);
    const QString path = configFolder() + QStringLiteral("/registry");
    if (!store || store->filePath() != path)
        store = std::make_unique<RegistryStore>(path);
    return *store;
}

QStringList RegistryStore::splitPath(const QString &keyPath) { return splitKeyLine(keyPath); }

// Times are combined as seconds times 1e9 plus nanoseconds. Example: 2 s and 5 ns give 2000000005.
static RegistryStore::FileStamp stampOf(const struct stat &st)
{
    return {qint64(st.st_ino), qint64(st.st_size), qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
            qint64(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec};
}

// The stamp is reset first, so a missing file leaves the default stamp with every field -1.
int RegistryStore::statFile(FileStamp &stamp) const
{
    struct stat st {};
    stamp = FileStamp();
    if (::stat(QFile::encodeName(m_path).constData(), &st) != 0)
        return errno;
    stamp = stampOf(st);
    return 0;
}

// A missing file (ENOENT) is not an error. After loadFromDisk stores the default stamp for a
// missing file, later stats also give the default stamp, so nothing is re-read until the file
// appears.
RegistryStore::LoadResult RegistryStore::refresh()
{
    FileStamp now;
    const int error = statFile(now);
    if (error != 0 && error != ENOENT) {
        m_lastError = QStringLiteral("Cannot read \"%1\": %2").arg(m_path, QString::fromLocal8Bit(std::strerror(error)));
        return LoadResult::Unreadable;
    }
    if (m_loaded && now == m_stamp)
        return LoadResult::Ok;
    return loadFromDisk(m_holdingLock);
}

// m_loaded is cleared first, so any failure below makes the next refresh read the file again.
RegistryStore::LoadResult RegistryStore::loadFromDisk(bool holdingLock)
{
    m_loaded = false;
    QFile file(m_path);
    if (!file.exists()) {
        m_root = std::make_unique<Key>();
        m_stamp = FileStamp();
        m_loaded = true;
        return LoadResult::Ok;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        m_lastError = QStringLiteral("Cannot read \"%1\": %2").arg(m_path, file.errorString());
        return LoadResult::Unreadable;
    }
    // The stamp comes from the open handle, so it describes the bytes actually read even if the
    // file is replaced after the open.
    struct stat st {};
    ::fstat(file.handle(), &st);
    const FileStamp stamp = stampOf(st);
    const QByteArray content = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        m_lastError = QStringLiteral("Cannot read \"%1\": %2").arg(m_path, file.errorString());
        return LoadResult::Unreadable;
    }
    file.close();
    try {
        // m_root is replaced only if parsing succeeds; a throw leaves it unchanged for the catch
        // below.
        m_root = parse(content);
        m_stamp = stamp;
    } catch (const ParseError &e) {
        m_root = std::make_unique<Key>();
        // False means the file changed after it was read. m_loaded stays false in that case, so
        // the next access reads the new file.
        if (!moveCorruptFileAside(e.reason, holdingLock, stamp))
            return LoadResult::Ok;   // replaced meanwhile: the next access reads the new file
    }
    m_loaded = true;
    return LoadResult::Ok;
}

// Takes the lock only when not already inside modify: a second flock on a new descriptor from the
// same process would wait on itself. Returns false, moving nothing, when the file on disk is no
// longer the one that failed to parse.
bool RegistryStore::moveCorruptFileAside(const QString &reason, bool holdingLock, const FileStamp &stamp)
{
    std::unique_ptr<FileLock> lock;
    if (!holdingLock)
        lock = std::make_unique<FileLock>(lockPath(m_path));
    // Another instance may have replaced the file meanwhile: only the damaged one moves.
    FileStamp now;
    if (statFile(now) != 0 || now != stamp)
        return false;
    // The millisecond timestamp keeps two quick moves from choosing the same name.
    const QString aside =
        m_path + QStringLiteral(".corrupt-") + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"));
    // After a rename the default stamp matches a missing file, so the empty tree stays in use
    // without re-reading.
    if (QFile::rename(m_path, aside)) {
        m_notice = QStringLiteral("The settings file \"%1\" is damaged (%2). It was moved aside to \"%3\"; "
                                  "the default settings are used.")
                       .arg(m_path, reason, aside);
        m_stamp = FileStamp();
    } else {
        m_notice = QStringLiteral("The settings file \"%1\" is damaged (%2) and could not be moved aside; "
                                  "the default settings are used.")
                       .arg(m_path, reason);
        // Keeping the damaged file's stamp stops it from being parsed and reported again on every
        // access while it is unchanged.
        m_stamp = stamp;
    }
    return true;
}

// Header, one comment line, the tree, then END, which is the layout parse expects.
QByteArray RegistryStore::serialize() const
{
    QByteArray out = kMagic + '\n';
    out += "; Per-user settings of Quenvale for PostgreSQL, written by the program.\n";
    serializeKey(*m_root, QString(), out);
    out += kEnd + '\n';
    return out;
}

// change returns whether the tree changed and therefore must be written. When it returns false,
// modify returns whatever change left in result, which starts as true: writing an unchanged value
// succeeds without writing, and deleting a missing value sets result to false.
template <class Change> bool RegistryStore::modify(Change &&change)
{
    QMutexLocker locker(&m_mutex);
    FileLock lock(lockPath(m_path));
    if (!lock.locked()) {
        m_lastError = QStringLiteral("Cannot lock \"%1\": %2").arg(lockPath(m_path), lock.error());
        return false;
    }
    // Marks m_holdingLock for as long as modify runs, so moveCorruptFileAside does not take the
    // lock a second time. The destructor clears the flag on every return.
    struct LockHeld {
        bool &flag;
        explicit LockHeld(bool &f) : flag(f) { flag = true; }
        ~LockHeld() { flag = false; }
    } held(m_holdingLock);
    // Re-reads the file under the lock, so the change applies on top of whatever other processes
    // wrote.
    if (refresh() != LoadResult::Ok)
        return false;
    bool result = true;
    if (!change(*m_root, result))
        return result;
    try {
        writeFileAtomically(m_path, serialize(), true);
    } catch (const FileError &e) {
        m_lastError = QString::fromUtf8(e.what());
        m_loaded = false;   // memory holds a change the file does not: read the file again
        return false;
    }
    // Records the stamp while the lock is still held, so the next refresh does not re-read this
    // process's own write.
    statFile(m_stamp);   // the file just written is what memory holds (the lock is still held)
    return result;
}

// An empty path resolves to the root, so it reports true.
bool RegistryStore::keyExists(const QString &keyPath)
{
    QMutexLocker locker(&m_mutex);
    return refresh() == LoadResult::Ok && findKey(*m_root, splitPath(keyPath), false);
}

std::optional<RegValue> RegistryStore::value(const QString &keyPath, const QString &valueName)
{
    QMutexLocker locker(&m_mutex);
    if (refresh() != LoadResult::Ok)
        return std::nullopt;
    Key *key = findKey(*m_root, splitPath(keyPath), false);
    if (!key)
        return std::nullopt;
    const RegValue *v = key->value(valueName);
    if (!v)
        return std::nullopt;
    return *v;
}

// Its text matches the message documented for RegistryTypeError.
static RegistryTypeError typeError(const QString &valueName)
{
    return RegistryTypeError(QStringLiteral("Invalid data type for '%1'").arg(valueName).toStdString());
}

// value() takes the mutex itself; the type check happens outside it on the copy.
std::optional<QString> RegistryStore::readText(const QString &keyPath, const QString &valueName)
{
    const auto v = value(keyPath, valueName);
    if (!v)
        return std::nullopt;
    if (v->type != RegValueType::Text)
        throw typeError(valueName);
    return v->text;
}

std::optional<quint32> RegistryStore::readInteger(const QString &keyPath, const QString &valueName)
{
    const auto v = value(keyPath, valueName);
    if (!v)
        return std::nullopt;
    if (v->type != RegValueType::Integer)
        throw typeError(valueName);
    return v->number;
}

// An empty path lists the top-level keys.
QStringList RegistryStore::subKeyNames(const QString &keyPath)
{
    QMutexLocker locker(&m_mutex);
    QStringList names;
    if (refresh() != LoadResult::Ok)
        return names;
    if (Key *key = findKey(*m_root, splitPath(keyPath), false))
        for (const auto &c : key->children)
            names << c->name;
    return names;
}

// Returns a copy, so the caller never holds pointers into the tree.
std::vector<RegValue> RegistryStore::values(const QString &keyPath)
{
    QMutexLocker locker(&m_mutex);
    if (refresh() != LoadResult::Ok)
        return {};
    Key *key = findKey(*m_root, splitPath(keyPath), false);
    return key ? key->values : std::vector<RegValue>();
}

QStringList RegistryStore::valueNames(const QString &keyPath)
{
    QStringList names;
    for (const RegValue &v : values(keyPath))
        names << v.name;
    return names;
}

// An existing key makes the change report "unchanged", so the call returns true without writing.
// An empty path finds the root and does the same.
bool RegistryStore::createKey(const QString &keyPath)
{
    const QStringList names = splitPath(keyPath);
    return modify([&](Key &root, bool &) {
        if (findKey(root, names, false))
            return false;
        findKey(root, names, true);
        return true;
    });
}

// Creates any missing keys on the path. A value is unchanged only when its type, text and number
// all match; an integer value's text is always empty, so that comparison holds.
static bool storeValue(Key &root, const QStringList &names, RegValue value)
{
    Key *key = findKey(root, names, true);
    if (RegValue *existing = key->value(value.name)) {
        if (existing->type == value.type && existing->text == value.text && existing->number == value.number)
            return false;   // unchanged: nothing to write
        value.name = existing->name;   // the name keeps the spelling it was created with
        *existing = std::move(value);
    } else {
        key->values.push_back(std::move(value));
    }
    return true;
}

bool RegistryStore::writeText(const QString &keyPath, const QString &valueName, const QString &text)
{
    const QStringList names = splitPath(keyPath);
    return modify([&](Key &root, bool &) {
        // Fields in declaration order: name, type, text, number.
        return storeValue(root, names, RegValue{valueName, RegValueType::Text, text, 0});
    });
}

bool RegistryStore::writeInteger(const QString &keyPath, const QString &valueName, quint32 number)
{
    const QStringList names = splitPath(keyPath);
    return modify([&](Key &root, bool &) {
        return storeValue(root, names, RegValue{valueName, RegValueType::Integer, QString(), number});
    });
}

bool RegistryStore::deleteValue(const QString &keyPath, const QString &valueName)
{
    const QStringList names = splitPath(keyPath);
    return modify([&](Key &root, bool &result) {
        Key *key = findKey(root, names, false);
        const RegValue *v = key ? key->value(valueName) : nullptr;
        if (!v) {
            result = false;
            return false;
        }
        // The index is the distance of v from the start of the vector.
        key->values.erase(key->values.begin() + (v - key->values.data()));
        return true;
    });
}

// An empty path would address the root, which cannot be deleted.
bool RegistryStore::deleteKey(const QString &keyPath)
{
    QStringList names = splitPath(keyPath);
    if (names.isEmpty())
        return false;
    const QString last = names.takeLast();
    return modify([&](Key &root, bool &result) {
        Key *parent = findKey(root, names, false);
        Key *key = parent ? parent->child(last) : nullptr;
        if (!key) {
            result = false;
            return false;
        }
        // Erasing the owning unique_ptr frees the key and all of its sub-keys.
        std::erase_if(parent->children, [key](const std::unique_ptr<Key> &c) { return c.get() == key; });
        return true;
    });
}

QString RegistryStore::lastError() const
{
    QMutexLocker locker(&m_mutex);
    return m_lastError;
}

// Returns the notice and clears it, so each notice is shown only once.
QString RegistryStore::takeNotice()
{
    QMutexLocker locker(&m_mutex);
    return std::exchange(m_notice, QString());
}

} // namespace qv
