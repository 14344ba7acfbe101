/*
 * Stores saved query parameters (name, value, type) in a MemTable through LoadMemTable and
 * SaveMemTable; each save reloads the file, replaces the row with the same trimmed name, keeps the
 * newest kKeep and writes the file back.
 */
#include "myparamssql.h"

#include "common/frmerrormanagerex.h"
#include "platform/store/programfolder.h"

namespace qv {

TMyParams::TMyParams() : FilePath(programFolder())
{
    FTableSQL.fields = {QStringLiteral("VarName"), QStringLiteral("VarValue"), QStringLiteral("VarType")};
    // Names and types keep 30 characters and values 100, both on append and on load.
    FTableSQL.widths = {30, 100, 30};
}

QString TMyParams::filePath() const { return FilePath + QLatin1Char('/') + kFileName; }

void TMyParams::LoadFile()
{
    const MemTableLoad load = LoadMemTable(filePath(), kLayout, FTableSQL);
    if (load.recovered)
        ShowErrorDialog(load.message(QStringLiteral("saved parameters")));
}

void TMyParams::CloseFile() { SaveMemTable(filePath(), kLayout, FTableSQL); }

void TMyParams::addRecToParamas(const QString &Name, const QString &Value, const QString &OraType)
{
    if (!Status)
        return;
    LoadFile();
    const QString name = Name.trimmed();
    auto &rows = FTableSQL.rows;
    for (int i = 0; i < rows.size(); ++i)
        if (rows.at(i).at(fVarName).trimmed() == name) {
            rows.removeAt(i);
            break;
        }
    FTableSQL.append({name, Value, OraType});
    // Trimming after the append keeps the file at kKeep rows at most.
    while (rows.size() > kKeep)
        rows.removeFirst();
    CloseFile();
}

} // namespace qv
