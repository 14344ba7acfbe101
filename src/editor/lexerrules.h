#pragma once
#include "lexerengine.h"

#include <memory>

namespace qv::lexer {

// The rule sets an editor frame can be given.
enum class RuleSetId {
    OracleSql,            // "ORACLE SQL": the frame's own lexer
    OracleSqlMainOutput,  // "ORACLE SQL" as the main window's output pane uses it
    PlSql,                // "PL/SQL": PL/pgSQL editor and property windows
    PlSqlOutputPane,      // the PL/pgSQL editor's output pane
    MySql,                // "MySQL SQL": the synchronisation wizard's script frames
};

// The shared, immutable rule set (built once).
std::shared_ptr<const RuleSet> ruleSet(RuleSetId id);

// The keyword lists as stored, by name ("Key words", "PL/SQL Reserverd", ... "MySQL datatypes",
// "SQL*Plus Meta Commands", "Predefined Exceptions", "Output Key words", "Operations").
const QStringList &wordList(const QString &name);

} // namespace qv::lexer
