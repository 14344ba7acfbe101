#pragma once
#include <QJsonObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVector>

namespace qv {

// The kinds of object the schema comparer knows.
enum TDBObjectType {
    dboTable, dboProcedure, dboTrigger, dboFunction, dboIndex, dboView, dboField, dboParam, dboDatabase,
    dboConstraint, dboPKey, dboFKey, dboUnique, dboRole, dboGrant,
    // not in the summary:
    dboDomain, dboSequence, dboCheck, dboType, dboDescription,
};

enum TDBOperation {
    odbCreate, odbAlter, odbDrop, odbEmpty, odbRestore, odbEmptyCreate, odbEmptyDrop, odbCommit, odbComment,
    odbDescription, odbUpdate, odbOther,
};

// A column of a table in a structure.
struct TDBColumn {
    QString name;
    QString text;           // the column's definition as written
    QString typeText;       // its type as written
    QString defaultText;    // its default expression as written ("" = none)
    bool notNull = false;
    QJsonObject typeTree, defaultTree;   // parse trees without positions
    QJsonObject otherTree;               // the column's other parts (identity, checks...)
};

// One object of a structure, as a script creates it.
struct TDBObject {
    TDBObjectType type = dboTable;
    QString schema;       // as written ("" when unqualified)
    QString name;
    QString table;        // the owning table (indexes, constraints, triggers)
    QString identity;     // argument types of functions and procedures
    QString text;         // the statement(s) that create it, each ending with ";"
    QString normalized;   // compared form: the parse tree without positions and schemas
    QString returnKey;    // functions: result type and OUT arguments (CREATE OR REPLACE allowed when equal)
    QString dropName;     // for descriptions: the statement that removes it
    QString dropKeyword;  // TABLE, VIEW, MATERIALIZED VIEW, FUNCTION, PROCEDURE, SEQUENCE, INDEX...
    bool inTableText = false;   // a constraint written inside its table's CREATE TABLE
    QString ownerTable, ownerColumn;   // sequences: the column OWNED BY names ("" = none)
    QString ownedByText;               // sequences: the ALTER SEQUENCE ... OWNED BY statement
    // descriptions: the kind of the object described (dboDescription = a kind never compared)
    TDBObjectType describedType = dboDescription;
    QVector<TDBColumn> columns;   // tables
    QStringList uses;     // views: the tables and views they read (names without schema)
    QSet<QString> columnsRead;   // views: the column names they name ("*" for a star)
    QString relation;     // descriptions: the table or view the comment is on (or its column's)
    QString describedKey; // descriptions: the key() of the object of the script the comment is on ("" = none)
    QString firingState;  // triggers: DISABLE, ENABLE REPLICA or ENABLE ALWAYS ("" = enabled)
    QString grants;       // views: their GRANT statements, made again with the view
    QString refresh;      // materialized views: the REFRESH that fills them, run again when made again
    QString key() const;
};

// The objects of a script in script order; once one schema is kept, the structure of that
// schema.
class TDBStructure {
public:
    QVector<TDBObject> objects;
    QString schema;       // the schema kept by keepSchema() ("" = not chosen yet)
    void clear()
    {
        objects.clear();
        schema.clear();
    }
    const TDBObject *find(const QString &key) const;
    // The schemas the objects are in, sorted. Objects without a written schema are counted as
    // in public (where psql creates them) when the script names a schema, not counted otherwise.
    QStringList schemas() const;
    // Keeps the objects of `name` alone. Objects without a written schema belong to it when the
    // script names no schema or `name` is public, and are left out otherwise. Returns how many
    // were left out.
    int keepSchema(const QString &name);
};

} // namespace qv

// Their members are all implicitly shared or plain values: a growing vector moves them as memory.
Q_DECLARE_TYPEINFO(qv::TDBColumn, Q_RELOCATABLE_TYPE);
Q_DECLARE_TYPEINFO(qv::TDBObject, Q_RELOCATABLE_TYPE);
