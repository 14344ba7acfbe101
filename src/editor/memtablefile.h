#pragma once
#include <QString>
#include <QStringList>
#include <QVector>

namespace qv {

// A small in-memory table of text fields: the SQL history and the saved query parameters.
// Rows are in insertion order (the first is the oldest). A field with a width keeps at most
// that many characters.
struct MemTable {
    QStringList fields;
    QVector<int> widths;          // per field; 0 = no limit
    QVector<QStringList> rows;

    int fieldIndex(const QString &name) const;   // case-insensitive; -1 when absent
    // Cuts a value to the width of field `field`.
    QString fit(int field, const QString &value) const;
    // Appends a row (missing values empty, values cut to their widths).
    void append(const QStringList &values);
};

// The file layout of such a table: UTF-8 JSON
//   {"layout": "<name>", "version": 1, "fields": [...], "rows": [[...], ...]}
// written whole to a temporary file and renamed (mode 0600).
inline constexpr int kMemTableVersion = 1;

// Writes the table; throws FileError.
void SaveMemTable(const QString &path, const QString &layout, const MemTable &table);

// What LoadMemTable found.
struct MemTableLoad {
    bool created = false;     // the file was missing and has been created empty
    bool recovered = false;   // the file was unreadable as a table: moved aside, a new empty one made
    QString movedTo;          // where the damaged file went
    QString reason;           // why it could not be read
    // The message for the user when `recovered`.
    QString message(const QString &what) const;
};

// Replaces the table's rows with the file's. A missing file is created from the (emptied)
// table. A file that is not a table of this layout (damaged, or of another program) is
// renamed to "<file>.bad" (or "<file>.bad.N" when that exists), an empty file is written in
// its place and the result says so. Throws FileError when the file cannot be read, renamed or
// written.
MemTableLoad LoadMemTable(const QString &path, const QString &layout, MemTable &table);

} // namespace qv
