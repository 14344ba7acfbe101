#pragma once
#include "memtablefile.h"

#include <QString>

namespace qv {

// The saved query parameters: name, value as typed and type word of the values the user
// chose to save in the parameter manager, in "params.vtd" in the program folder; the 30
// newest are kept.
class TMyParams {
public:
    static inline const QString kFileName = QStringLiteral("params.vtd");
    static inline const QString kLayout = QStringLiteral("quenvale-query-parameters");
    static constexpr int kKeep = 30;

    enum Field { fVarName = 0, fVarValue = 1, fVarType = 2 };

    TMyParams();   // folder: the program folder

    void setPatht(const QString &folder) { FilePath = folder; }
    QString filePath() const;

    bool Status = true;   // saving happens only while true

    // Saves one value: reloads the file, removes the first row of that name (exact, after
    // trimming both), appends the new row, keeps the 30 newest and writes the file.
    void addRecToParamas(const QString &Name, const QString &Value, const QString &OraType);
    // Replaces the table with the file's contents (a missing file is created; a damaged one is
    // moved aside with a message in the error dialog).
    void LoadFile();
    // Writes the table to the file.
    void CloseFile();

    MemTable &table() { return FTableSQL; }
    const MemTable &table() const { return FTableSQL; }

private:
    QString FilePath;
    MemTable FTableSQL;
};

} // namespace qv
