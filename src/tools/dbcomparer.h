#pragma once
#include "dbstructure.h"
#include "pgscriptextract.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>

namespace qv {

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
};

QString objectTypeWord(TDBObjectType type);     // "" when the summary has no word for it
QString operationWord(TDBOperation operation);

} // namespace qv
