#pragma once
#include "platform/db/pgscript.h"

#include <QString>
#include <QStringList>
#include <QVector>
#include <stdexcept>

namespace qv {

// A script the schema comparison cannot read as it stands; the message names the file (when
// there is one) and the line.
class ScriptReadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// "file, line 12" ("line 12" without a file): how a refusal points at a statement.
QString scriptPlace(const QString &fileName, int line);

// The statements of a script as the comparison reads them: lines of psql's own commands
// (\connect, \restrict, any other backslash command) and the rows of COPY ... FROM stdin (up
// to their \. line) are passed over, as psql does not send them as statements. A scanner
// failure is thrown as ScriptReadError with the file and line.
QVector<ScriptStatement> readComparedStatements(const QString &script, const QString &fileName);

// The statement with every reference to schema `from` made a reference to schema `to`: the
// schema of a qualified relation, function, type, sequence or operator name (from.x), the first
// part of a three-part column reference (from.t.c), a schema named after SCHEMA, and
// 'from.x'::regclass literals. A table or alias before a column (t.c, t.*, t.c%TYPE, OWNED BY
// t.c) stays, whatever its name: the parse tree tells the two apart. Text inside other
// literals and bodies stays as written.
QString renameSchemaIn(const QString &statement, const QString &from, const QString &to);

// The statement that removes what a COMMENT ON statement sets: everything up to its IS, then
// "IS NULL;". Read with the server's scanner, so escape strings and doubled quotes in the
// comment never confuse it.
QString commentRemovalOf(const QString &commentStatement);

// The parts of a qualified name written in a literal as the server reads them
// ('a."B.c"' gives a and B.c).
QStringList regclassParts(const QString &text);

// The statement's text after the first run of `words` (matched as tokens, case-insensitively),
// without its closing ";"; "" when the words are not in it.
QString textAfterWords(const QString &statement, const QStringList &words);

// The schemas a script holds more than one of: the one named like `preferred` is taken;
// otherwise the user is asked to choose (through the prompt interface); cancelled, the script
// is refused with a message that names them. Returns the schema to compare.
// Whether chooseScriptSchema() asks the user (a dialog: on the window's thread only).
bool scriptSchemaIsAsked(const QStringList &schemas, const QString &preferred);
QString chooseScriptSchema(const QStringList &schemas, const QString &preferred, const QString &fileName);

} // namespace qv
