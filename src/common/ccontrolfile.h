#pragma once
#include <QString>
#include <QStringList>
#include <stdexcept>

namespace qv {

// A project file: the first line "[FILES]", then one script path per line. The main window
// keeps one; every change rewrites the whole file through a temporary file beside it.
class ControlFile {
public:
    ControlFile() = default;

    QString fileName;   // path of the project file

    void setFileName(const QString &path) { fileName = path; }

    // -1 when the file exists; otherwise creates it with the line "[FILES]" and returns 0.
    int createFile();
    // -1 when the file does not exist; otherwise appends the path as the last line, 0.
    int AddFile(const QString &NewFile);
    // 0 when the file does not exist; otherwise drops every line whose file-name part equals
    // RemFile (exact comparison; two paths with the same file name both go) and returns 1.
    int RemovePrjFile(const QString &RemFile);
    // 0 when the file does not exist; otherwise deletes it and returns 1.
    int DropFile();
    // Every line without "[" in file order; empty when the file does not exist.
    QStringList GetFiles() const;
    // Inserts the text as the second line. A failure to read is shown ("Error procesando el
    // archivo: " + reason); a failure to write the file back throws "Error procesando el archivo".
    void addStrNextFirst(const QString &text);
    // Appends the text as the last line; a failure is shown ("Error procesando el archivo: " + reason).
    void addStrLast(const QString &text);
    void addStrNextFirstAndLast(const QString &str1, const QString &str2);

private:
    QStringList readLines() const;                  // throws FileError
    void writeLines(const QStringList &lines) const;  // throws FileError
};

} // namespace qv
