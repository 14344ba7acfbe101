/*
 * Reads and writes a MemTable as one JSON object holding a layout name, a format version, the
 * field names and the rows as arrays of strings. SaveMemTable turns the whole table into bytes and
 * passes them to writeFileAtomically. LoadMemTable first empties the table's rows. It then creates
 * a missing file, fills the rows from a file that matches the expected layout, version and fields,
 * or renames an unreadable file aside and writes an empty one in its place. Values read back pass
 * through MemTable::fit, so field widths apply on load just as they do on append.
 */
#include "memtablefile.h"

#include "platform/store/atomicfile.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace qv {

// A linear scan in which the first case-insensitive match wins, so with duplicate field names the
// lower index is returned.
int MemTable::fieldIndex(const QString &name) const
{
    for (int i = 0; i < fields.size(); ++i)
        if (fields.at(i).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QString MemTable::fit(int field, const QString &value) const
{
    // A field index out of range or a width of 0 means no limit. Example: with widths {0, 20, 20},
    // field 1 and a 25-character value give its first 20 characters, while field 0 returns the
    // value unchanged.
    const int width = field >= 0 && field < widths.size() ? widths.at(field) : 0;
    return width > 0 && value.size() > width ? value.left(width) : value;
}

void MemTable::append(const QStringList &values)
{
    // Each row has exactly fields.size() cells: values.value(i) gives an empty string for a
    // missing index, and values past the last field are dropped.
    QStringList row;
    for (int i = 0; i < fields.size(); ++i)
        row.append(fit(i, values.value(i)));
    rows.append(row);
}

// Each save writes the whole table, so the file always mirrors all in-memory rows; the layout and
// version stored with them let parseRows reject files of another kind.
void SaveMemTable(const QString &path, const QString &layout, const MemTable &table)
{
    QJsonArray rows;
    for (const QStringList &row : table.rows)
        rows.append(QJsonArray::fromStringList(row));
    QJsonObject root;
    root.insert(QStringLiteral("layout"), layout);
    root.insert(QStringLiteral("version"), kMemTableVersion);
    root.insert(QStringLiteral("fields"), QJsonArray::fromStringList(table.fields));
    root.insert(QStringLiteral("rows"), rows);
    writeFileAtomically(path, QJsonDocument(root).toJson(QJsonDocument::Indented), true);
}

namespace {

// The rows of the file's content, or the reason they cannot be read.
bool parseRows(const QByteArray &content, const QString &layout, const MemTable &table,
               QVector<QStringList> &rows, QString &reason)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(content, &error);
    if (error.error != QJsonParseError::NoError) {
        // The reason carries Qt's parser message and the byte offset of the error.
        reason = QStringLiteral("it is not in the expected format (%1 at offset %2)")
                     .arg(error.errorString(), QString::number(error.offset));
        return false;
    }
    // doc.object() gives an empty object for a non-object document; the isObject test that follows
    // is what rejects a top-level array.
    const QJsonObject root = doc.object();
    if (!doc.isObject() || root.value(QStringLiteral("layout")).toString() != layout) {
        reason = QStringLiteral("it is not a %1 file").arg(layout);
        return false;
    }
    // A missing or non-numeric version reads as 0, which never equals kMemTableVersion, so such a
    // file is rejected.
    const int version = root.value(QStringLiteral("version")).toInt(0);
    if (version != kMemTableVersion) {
        reason = QStringLiteral("its format version %1 is not known to this program").arg(version);
        return false;
    }
    QStringList fields;
    for (const QJsonValue &f : root.value(QStringLiteral("fields")).toArray())
        fields.append(f.toString());
    // The field list must match exactly, in order and case, unlike fieldIndex's case-insensitive
    // lookup; a reordered or extra field marks the file as foreign.
    if (fields != table.fields) {
        reason = QStringLiteral("its fields (%1) are not the expected ones").arg(fields.join(QStringLiteral(", ")));
        return false;
    }
    const QJsonValue rowsValue = root.value(QStringLiteral("rows"));
    if (!rowsValue.isArray()) {
        reason = QStringLiteral("it holds no rows list");
        return false;
    }
    // Rows collect in the caller's separate vector, so a damaged row midway leaves the table
    // untouched. The reason numbers rows from 1: if the third row is bad, rows holds 2 and the
    // text says "row 3".
    for (const QJsonValue &r : rowsValue.toArray()) {
        // toArray() on a non-array gives an empty array, so with zero fields the size test alone
        // would pass; the isArray test catches that case.
        const QJsonArray cells = r.toArray();
        if (!r.isArray() || cells.size() != fields.size()) {
            reason = QStringLiteral("row %1 is damaged").arg(rows.size() + 1);
            return false;
        }
        QStringList row;
        for (int i = 0; i < cells.size(); ++i) {
            if (!cells.at(i).isString()) {
                reason = QStringLiteral("row %1 is damaged").arg(rows.size() + 1);
                return false;
            }
            // Cells go through fit, so a file edited to hold longer values is cut back to the
            // field widths on load.
            row.append(table.fit(i, cells.at(i).toString()));
        }
        rows.append(row);
    }
    return true;
}

QString asideName(const QString &path)
{
    // This returns the first free name: "<path>.bad", then "<path>.bad.1", "<path>.bad.2" and so
    // on. Example: if ".bad" and ".bad.1" exist, the result is ".bad.2".
    QString name = path + QStringLiteral(".bad");
    for (int n = 1; QFileInfo::exists(name); ++n)
        name = path + QStringLiteral(".bad.") + QString::number(n);
    return name;
}

} // namespace

QString MemTableLoad::message(const QString &what) const
{
    // %1 occurs twice in the text and .arg fills both with `what`.
    return QStringLiteral("The %1 file could not be read: %2. It was moved to \"%3\" and a new, empty %1 was started.")
        .arg(what, reason, movedTo);
}

MemTableLoad LoadMemTable(const QString &path, const QString &layout, MemTable &table)
{
    MemTableLoad result;
    // Clearing first means every return path ends with either the file's rows or no rows.
    table.rows.clear();
    if (!QFileInfo::exists(path)) {
        // A missing file is created holding only the layout, version and field names.
        SaveMemTable(path, layout, table);
        result.created = true;
        return result;
    }
    QVector<QStringList> rows;
    if (parseRows(readWholeFile(path), layout, table, rows, result.reason)) {
        // Rows are assigned only after every row has passed parsing.
        table.rows = rows;
        return result;
    }
    result.recovered = true;
    result.movedTo = asideName(path);
    // If the rename fails, the exception carries the parse reason, the table stays empty and no
    // new file is written.
    if (!QFile::rename(path, result.movedTo))
        throw FileError(QStringLiteral("The file \"%1\" could not be read (%2) and could not be moved aside to \"%3\".")
                            .arg(path, result.reason, result.movedTo)
                            .toStdString());
    // An empty file of the right layout replaces the moved one, so the next load succeeds.
    SaveMemTable(path, layout, table);
    return result;
}

} // namespace qv
