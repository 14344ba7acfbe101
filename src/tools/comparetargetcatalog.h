#pragma once
#include <QHash>
#include <QSet>
#include <QString>
#include <QVector>
#include <optional>

namespace qv {

class PgConnection;

// A view of the target that reads columns whose type the script changes.
struct TDependentView {
    QString schema, name;
    bool materialized = false;
    int depth = 1;                // 1: reads the columns; n: reads a view of depth n - 1
    bool throughOtherSchema = false;   // reads them through a view of another schema than the compared one
    QString createText;           // outside the compared schema: the statements that make it again
};

// A trigger, index or rule of a relation the script drops and makes again.
struct TBelonging {
    enum Kind { Trigger = 1, Index, Rule };
    QString schema, relation;
    Kind kind = Trigger;
    QString name;
    QString createText;   // its statements, every name with its schema
};

// What the schema comparison asks of a live target's own catalog while it writes the script:
// how the server converts one column type into another, and which views read a column whose
// type changes. Used on the run's thread, on the run's connection to the target.
class TCompareTargetCatalog {
public:
    // Type names as the script writes them are resolved in `schema`, then pg_catalog.
    TCompareTargetCatalog(PgConnection &connection, const QString &schema);

    // Whether ALTER COLUMN ... TYPE needs no USING to turn a column of type `from` into type
    // `to`: the same type (another length or precision), a cast of the target's pg_cast allowed
    // on assignment, the input of a string type, arrays of such. nullopt when the target does
    // not know either type (one the script creates).
    std::optional<bool> convertsByAssignment(const QString &from, const QString &to);

    // The views of any schema that read `columns` (table name: column names, tables of the
    // compared schema), directly or through other views, deepest last. Those outside the
    // compared schema come with the statements that make them again as the target has them
    // (comments, grants, column defaults, a materialized view's rows), under their own
    // search_path, which the text sets back to the compared schema at its end.
    QVector<TDependentView> viewsReading(const QHash<QString, QSet<QString>> &columns);

    // What belongs to relations (schema, name) the script drops and makes again, as the target
    // has it: the statements that make again their triggers (firing state and comment with
    // them) and their indexes (CLUSTER ON and comment) when asked, and always their rules
    // (comment with them), every name written with its schema; by relation, then kind and name.
    QVector<TBelonging> belongings(const QVector<std::pair<QString, QString>> &relations, bool triggers, bool indexes);

private:
    struct TypeInfo;
    std::optional<TypeInfo> typeInfo(const QString &typeOrOid, bool byOid);
    bool assignable(quint32 from, quint32 to, int depth);

    PgConnection &m_connection;
    QString m_schema;
};

} // namespace qv
