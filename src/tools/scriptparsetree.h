#pragma once
#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>

// The parse trees of the server's own parser (as JSON) as the schema comparison reads them.
namespace qv::parsetree {

// The statement's parse tree: {"CreateStmt": {...}} and so on. Throws the parser's message.
QJsonObject parseStatement(const QByteArray &utf8);

// The tree without what does not change the object's meaning: positions, schema names (the
// two sides live in different schemas) and CREATE's OR REPLACE.
QJsonValue stripped(const QJsonValue &value);
// compact(stripped(value)), written in one pass: the form two objects are compared in ("" for
// a value that is neither an array nor an object).
QString strippedText(const QJsonValue &value);
// The value as compact JSON ("" for a value that is neither an array nor an object).
QString compact(const QJsonValue &value);

// A member of a node: an object, an array, a string; a node's "location" (-1 = none).
QJsonObject obj(const QJsonObject &o, const char *key);
QJsonArray arr(const QJsonObject &o, const char *key);
QString str(const QJsonObject &o, const char *key);
int loc(const QJsonObject &o);

// The text of a String node.
QString sval(const QJsonValue &v);
// The names of a list of String nodes.
QStringList names(const QJsonArray &list);
// A type name as SQL text (for DROP FUNCTION's argument list).
QString typeNameText(const QJsonObject &typeName);

// The position of the bracket closing the one opened first at or after `from`; quotes are
// skipped. -1 when there is none.
int closingBracket(const QByteArray &s, int from);

} // namespace qv::parsetree
