#pragma once
#include "completionpopup.h"
#include "lexerengine.h"

#include <QStringList>

namespace qv {

class PgConnection;

// The catalog look-ups of the editor's completion, all with bound parameters. A failing
// query is reported in a plain message box and lists nothing.
namespace completioncatalog {
// Columns of the ordinary or partitioned table `table` in `schema`, both names as the server
// reads them (compared exactly); an empty schema means the connection's current schema, the
// one the object-name cache was loaded from.
QVector<CompletionItem> columnsOf(PgConnection *connection, const QString &schema, const QString &table);
// Tables of schema `schema` (as the server reads it), partitioned ones included.
QVector<CompletionItem> tablesOf(PgConnection *connection, const QString &schema);
// The parameters of function `name`, one "name type" line each; throws on failure.
QStringList functionParams(PgConnection *connection, const QString &name);
} // namespace completioncatalog

// What typing "." lists: the analysis of the text, the caret (character offset just after the
// dot) and the object-name cache in, the completion rows out.
QVector<CompletionItem> dotCompletion(const lexer::Analysis &analysis, int caret, const QStringList &objectNames,
                                      const QStringList &objectKinds, PgConnection *connection);

// The rows of the object-name list for a cache: name and kind with the kind's image.
QVector<CompletionItem> objectCompletionItems(const QStringList &objectNames, const QStringList &objectKinds);
// The image of a kind word ("Table" 0, "View" 1, "Function" 2, "Procedure" 3, "Trigger" 4,
// "Schema" 21, "Sequence" 22; -1 otherwise), compared upper-cased.
int kindImage(const QString &kind);

} // namespace qv
