#pragma once
#include <QByteArray>
#include <QFile>
#include <QIODevice>
#include <QString>
#include <stdexcept>

namespace qv {

// A file that could not be read or written; the message names the file and the reason.
class FileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Writes the whole content to a temporary file in the same folder and renames it over
// `path`, so a reader never sees a half-written file. `privateFile` gives mode 0600
// (files holding SQL, settings or secrets). Throws FileError on failure; the old file
// is then left as it was.
void writeFileAtomically(const QString &path, const QByteArray &content, bool privateFile = true);

// A file written beside `path` and renamed over it by commit(), so that `path` holds its old
// content or the whole new one, never a part; when not committed (a failure, a cancel) the
// file beside it is removed. Unlike QSaveFile it does not force the data to disk before the
// rename: for a large script that wait was a good part of the run, and the rename alone keeps
// anyone who opens `path` from meeting a half-written file. A new file gets the permissions a
// new file gets; an existing file's permissions are kept.
class AsideFile {
public:
    explicit AsideFile(const QString &path);
    ~AsideFile();
    AsideFile(const AsideFile &) = delete;
    AsideFile &operator=(const AsideFile &) = delete;

    // Creates the file beside `path` (and the folders up to it), open for unbuffered writing.
    // Throws FileError.
    void open();
    QFileDevice &device() { return m_file; }
    // Puts the written file in place of `path`. Throws FileError; the old file then stays.
    void commit();

private:
    QString m_path, m_aside;
    QFile m_file;
};

// Writes all of `content` to an open device, repeating after a short write so that the
// system's reason ("No space left on device", "File too large") lands in errorString().
// True when everything was written.
bool writeWhole(QIODevice &device, const QByteArray &content);

// A write beyond the file-size limit then fails with "File too large" instead of the
// signal ending the program. Called once at start.
void ignoreFileSizeSignal();

// Reads a whole file; throws FileError when it exists but cannot be read.
QByteArray readWholeFile(const QString &path);

} // namespace qv
