#pragma once
#include <QByteArray>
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
