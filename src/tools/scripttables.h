#pragma once
#include "dbstructure.h"

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QSet>
#include <QString>
#include <functional>

// How a script's CREATE TABLE is read into a structure: the way the server reads it, so that
// a hand-written table and the same table dumped from a database compare equal.
namespace qv::scriptread {

// A statement's text as it is read, sliced by the byte positions of its parse tree.
struct Source {
    QByteArray bytes;
    // The text between two positions, trimmed, without trailing commas ("" for an empty range).
    QString slice(int from, int to) const;
};

// The schema an object is in: as written ("" = not written), after the script's search_path
// and the renaming of the reading.
using SchemaOf = std::function<QString(QString)>;

TDBObjectType constraintType(const QString &contype);

// The tree with 'schema.name'::regclass literals of the object's own schema written as
// 'name'::regclass: one script qualifies a sequence in a default, another relies on its
// search_path.
QJsonValue withoutOwnSchema(const QJsonValue &value, const QString &schema);

// An expression's tree with its constants as the server compares them: a constant cast to a
// type reads as the constant (the server writes 'x'::text for the 'x' of a text column, '-1'::
// integer for -1), and every constant as its text.
QJsonValue withPlainConstants(const QJsonValue &value);

// A sequence's settings with the server's defaults filled in, so that a script writing
// NO MAXVALUE and one writing the type's largest value read the same.
QString sequenceSettings(const QJsonObject &createSequence);

// An identity as it is compared: how it is generated.
QJsonObject identityTree(const QJsonObject &constraint);

// An identity as a column's definition writes it: GENERATED ... AS IDENTITY with its sequence's
// options as written (its sequence's name without a schema: the script's search_path places it).
QString identityText(const QJsonObject &constraint);

// The name the server gives what it names itself: name1_name2_label (name2 may be ""), the two
// names shortened in turn until it fits in 63 bytes, and a number after the label while
// `taken` holds the name.
QString serverChosenName(const QString &name1, const QString &name2, const QString &label, const QSet<QString> &taken);

// A constraint (an ALTER TABLE ... ADD or a table constraint of CREATE TABLE) as the server
// makes it: an unnamed one gets the name the server gives it (set in `constraint` too).
// `taken` gets the name.
QString constraintName(QJsonObject &constraint, const QString &table, QSet<QString> &taken);

// An index's name: an unnamed one (CREATE INDEX ON t ...) gets the name the server gives it
// (set in `indexStatement` too). `taken` gets the name.
QString indexName(QJsonObject &indexStatement, const QString &table, QSet<QString> &taken);

// The names of a schema's objects and constraints in the structure: what the server's chosen
// names must differ from.
QSet<QString> namesTaken(const TDBStructure &structure, const QString &schema);

// A CREATE TABLE statement (its CreateStmt node; `table` holds its kind, schema, name and text)
// added to the structure: the table, then its constraints. Column forms are read as the server
// reads them: PRIMARY KEY, UNIQUE, REFERENCES and CHECK on a column become the table's named
// constraints, a primary key's columns NOT NULL, and a serial column an integer column with
// the sequence it owns (added to the structure, the table's text writing it out).
void readCreateTable(const QJsonObject &node, const Source &src, TDBObject table, TDBStructure &structure,
                     const SchemaOf &schemaOf);

} // namespace qv::scriptread
