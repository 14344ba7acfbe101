#pragma once
#include "dbstructure.h"

#include <QString>
#include <functional>
#include <stdexcept>

namespace qv {

// Thrown by TPgScriptExtract::OnNextStatement to stop a reading: it leaves ExtractFromText as
// it was thrown (no place of the script is added).
class ScriptReadStopped : public std::runtime_error {
public:
    ScriptReadStopped() : std::runtime_error("The reading of the script was stopped") {}
};

// Fills a structure from an SQL script: each statement is parsed with the server's own
// parser; CREATE statements of tables, views, indexes, functions, procedures, sequences,
// triggers, domains and types, the ALTER TABLE forms that add constraints, identities,
// defaults and partitions, ALTER SEQUENCE ... OWNED BY and COMMENT ON are kept; statements on
// what the comparison does not cover (owners, privileges, settings) are skipped, and so are
// psql's backslash commands. A statement the parser refuses, or one on a compared object
// that the reader cannot follow, stops the reading with a ScriptReadError naming the file
// and the line.
class TPgScriptExtract {
public:
    QString ScriptFile;
    // Read the objects of schema RenameFrom as objects of schema RenameTo ("" = as written).
    QString RenameFrom, RenameTo;
    std::function<void(const QString &)> OnLogNextLine, OnErrorMessage, OnDebugMessage;
    // Called before each statement is read; throws ScriptReadStopped to end the reading there.
    std::function<void()> OnNextStatement;

    // Throws FileError when the file cannot be read.
    void ExtractFromFile(TDBStructure &structure);
    void ExtractFromText(const QString &script, TDBStructure &structure);

private:
    int m_line = -1;   // the statement being read (0-based line)
};

} // namespace qv
