#pragma once
#include <QByteArray>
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

// Reads a whole file; throws FileError when it exists but cannot be read.
QByteArray readWholeFile(const QString &path);

} // namespace qv
