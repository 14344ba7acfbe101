#pragma once
#include <QJsonObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>
#include <optional>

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

    // Throws FileError when the file cannot be read.
    void ExtractFromFile(TDBStructure &structure);
    void ExtractFromText(const QString &script, TDBStructure &structure);

private:
    int m_line = -1;   // the statement being read (0-based line)
};

// One statement of the comparison's result script.
struct TScriptStatement {
    TDBObjectType objectType;
    TDBOperation operation;
    QString objectName;
    QStringList lines;
};

// Compares the master (source) structure with the target one and writes the statements that
// make the target equal to the source: drops first (dependants before what they depend on),
// then creations and changes in the source's order. Tables change column by column, so their
// rows stay; a column whose change cannot be written as ALTER COLUMN is reported in the log
// and left alone.
class TDBComparer {
public:
    QVector<TDBObjectType> ObjectTypes;   // kinds compared (empty = all)
    QString TargetSchema;                 // the schema the script works in ("" = none set)
    std::function<void(const QString &)> OnLogNextLine, OnErrorMessage;

    void CompareDatabases(const TDBStructure &source, const TDBStructure &target);
    bool hasScriptExecutor() const { return m_compared; }
    const QVector<TScriptStatement> &statements() const { return m_statements; }
    // The whole script: a header setting the schema, then each statement.
    QStringList scriptLines() const;

private:
    bool compared(TDBObjectType type) const;
    // A description is compared with the kind of the object it describes.
    bool compared(const TDBObject &o) const;
    void add(TDBObjectType type, TDBOperation op, const QString &name, const QString &text);
    void compareTable(const TDBObject &source, const TDBObject &target);
    QSet<QString> viewsToRebuild(const TDBStructure &source, const TDBStructure &target) const;
    // With sequences not compared, the source's sequences that a table's column owns are still
    // created when the target lacks them: the column's default needs them. None is dropped.
    void createOwnedSequences(const TDBStructure &source, const TDBStructure &target);

    QVector<TScriptStatement> m_statements;
    bool m_compared = false;
};

QString objectTypeWord(TDBObjectType type);     // "" when the summary has no word for it
QString operationWord(TDBOperation operation);

} // namespace qv
