#pragma once
#include "memtablefile.h"

#include <QString>

namespace qv {

// The SQL history store: the statements run from the SQL editor window, newest last, each
// with its owner and time, in "history.vtd" in the program folder. The file is read again
// before every addition, so several windows (and program instances) add to one history.
class THsitory {
public:
    static inline const QString kFileName = QStringLiteral("history.vtd");
    static inline const QString kLayout = QStringLiteral("quenvale-sql-history");
    static constexpr int kKeep = 100;   // entries kept before an addition (the file holds up to 101)

    enum Field { fSql = 0, fOwner = 1, fDate = 2 };

    THsitory();   // folder: the program folder

    void setPatht(const QString &folder) { FilePath = folder; }
    QString filePath() const;

    // Additions happen only while true (the table could be set up at start-up).
    bool Status = true;

    // Adds one entry: reloads the file, trims it to the newest 100, removes the first entry
    // with the same (trimmed) text, appends the new one and writes the file. Passwords of
    // role statements are not stored. Throws FileError when the file cannot be read or written.
    void addRecToHistory(const QString &text, const QString &User);
    // Replaces the table with the file's contents (creating the file when missing; a damaged
    // file is moved aside with a message in the error dialog).
    void LoadFile();
    void SaveFile();
    // Deletes one entry and writes the file, so the deletion lasts.
    void deleteEntry(int row);

    const MemTable &table() const { return FTableSQL; }

    // Text without leading and trailing blanks and control characters.
    static QString trimText(const QString &text);
    // The statement with the string after every PASSWORD word replaced by "********".
    static QString hidePasswords(const QString &sql);
    // The time text stored in "date".
    static QString dateText();

private:
    void TrimHistory();
    void RemoveDuplicate(const QString &text);
    void AppendEntry(const QString &text, const QString &user);

    QString FilePath;
    MemTable FTableSQL;
};

} // namespace qv
