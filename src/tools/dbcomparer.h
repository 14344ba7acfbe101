#pragma once
#include "comparetargetcatalog.h"
#include "dbstructure.h"
#include "pgscriptextract.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>

namespace qv {

struct TTypeAlteration;

// One statement of the comparison's result script.
struct TScriptStatement {
    TDBObjectType objectType;
    TDBOperation operation;
    QString objectName;
    QStringList lines;
    QString caution;   // what may go wrong when it runs ("" = nothing known), said before it runs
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
    // A live target's catalog, asked how its server converts types (nullptr: the target is a
    // script, and types of one category are taken to convert on assignment).
    TCompareTargetCatalog *TargetCatalog = nullptr;
    std::function<void(const QString &)> OnLogNextLine, OnErrorMessage;

    void CompareDatabases(const TDBStructure &source, const TDBStructure &target);
    const QVector<TScriptStatement> &statements() const { return m_statements; }
    // The whole script: a header setting the schema, then each statement.
    QStringList scriptLines() const;
    // The statements the script runs (differences left as they are, said in the summary, aside).
    int scriptStatementCount() const;

private:
    bool compared(TDBObjectType type) const;
    // A description is compared with the kind of the object it describes.
    bool compared(const TDBObject &o) const;
    void add(TDBObjectType type, TDBOperation op, const QString &name, const QString &text,
             const QString &caution = QString());
    // Whether a column's change of type is written without USING (the server's assignment).
    bool convertsByAssignment(const TDBColumn &from, const TDBColumn &to) const;
    // A column's type as the server converts it: a domain of either side by its base type (its
    // length or precision kept), any other type as it is.
    QJsonObject baseType(const QJsonObject &typeTree) const;
    void compareTable(const TDBObject &source, const TDBObject &target);
    // A statement using a label the script adds to an enum is said to fail in one transaction.
    void cautionUsesOfNewLabels(const QHash<QString, TTypeAlteration> &altered);
    // The columns whose type the script changes: table name: column names.
    QHash<QString, QSet<QString>> retypedColumns(const TDBStructure &source, const TDBStructure &target) const;
    QSet<QString> viewsToRebuild(const TDBStructure &source, const TDBStructure &target,
                                 const QHash<QString, QSet<QString>> &retyped) const;
    // Views of other schemas reading those columns stand in the way too: read from a live
    // target's catalog, dropped before the compared schema's views and made again after them.
    // Against a script they cannot be known, and the log says so.
    void readViewsOfOtherSchemas(const QHash<QString, QSet<QString>> &retyped);
    void addViewsOfOtherSchemas(TDBOperation operation);
    // The views of the compared schema made again lose what belongs to them: their triggers and
    // indexes of kinds not compared come back as the target has them, and their rules (not
    // compared) too, read from a live target's catalog.
    void addBelongingsOfRemadeViews(const TDBStructure &target, const QSet<QString> &remadeViews);
    // With sequences not compared, the source's sequences that a table's column owns are still
    // created when the target lacks them: the column's default needs them. None is dropped.
    void createOwnedSequences(const TDBStructure &source, const TDBStructure &target);

    QVector<TScriptStatement> m_statements;
    QHash<QString, QVector<std::pair<QString, QJsonObject>>> m_domainBases;   // name: (schema, base type)
    QVector<TDependentView> m_otherViews;   // views of other schemas made again, deepest last
    QString m_otherViewsCaution;            // views of the compared schema stand in their way
};

QString objectTypeWord(TDBObjectType type);     // "" when the summary has no word for it
QString operationWord(TDBOperation operation);

} // namespace qv
