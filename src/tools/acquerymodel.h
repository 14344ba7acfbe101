#pragma once
#include "acsyntaxprovider.h"

#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QVector>
#include <stdexcept>

namespace qv {

// The query cannot be written in the chosen dialect (the message says why).
class EAqbCannotWrite : public std::runtime_error {
public:
    explicit EAqbCannotWrite(const QString &why) : std::runtime_error(why.toStdString()) {}
};

enum class TacJoinKind { Inner, Left, Right, Full };
enum class TacSortType { None, Asc, Desc };
enum class TacAggregate { None, Count, Sum, Avg, Min, Max };

// "INNER JOIN", "LEFT OUTER JOIN", ...
QString joinKindSql(TacJoinKind kind);
// The kind seen from the other side (left and right swap).
TacJoinKind mirrored(TacJoinKind kind);
// "COUNT", "SUM", ... (empty for none); aggregateFromName reads them in any case.
QString aggregateName(TacAggregate aggregate);
TacAggregate aggregateFromName(const QString &name);

// An object added to the query (a box on the diagram): its columns and where its box stands.
struct TacQuerySource {
    QString schema, name, alias, oid;
    QStringList columns;
    QPointF pos;    // box position; null until the diagram places it
    QSizeF size;    // box size; empty = default width and height
    QString qualifier() const { return alias.isEmpty() ? name : alias; }
};

// A row of the columns grid: a column of a source or an expression, shown in the SELECT list
// when `output` is set, with alias, sort, grouping, aggregate and a criteria text ("= 5",
// "like 'A%'", "is null") that goes to WHERE, or to HAVING when an aggregate is set.
struct TacQueryField {
    int source = -1;           // -1: an expression row
    QString column;
    QString expression;        // the text of an expression row
    QString alias;
    bool output = true;
    TacSortType sort = TacSortType::None;
    int sortOrder = 0;         // position in ORDER BY, from 1
    bool grouping = false;
    TacAggregate aggregate = TacAggregate::None;
    QString criteria;
    bool isExpression() const { return source < 0; }
};

// A join between two sources, `left` before `right` in the FROM list: columns of `left` equal
// to columns of `right`, pair by pair, with the join kind seen from `left`.
struct TacQueryLink {
    int left = 0, right = 0;
    QStringList leftColumns, rightColumns;
    TacJoinKind kind = TacJoinKind::Inner;
};

// The query the builder holds: boxes, grid rows and links, the operations the diagram and the
// grid perform on it, and the SQL written from it.
struct TacQuery {
    QVector<TacQuerySource> sources;
    QVector<TacQueryField> fields;
    QVector<TacQueryLink> links;

    // Adds a source; a name already used as a qualifier gets an alias of its own
    // (name_1, name_2, ...). Returns its index.
    int addSource(const QString &schema, const QString &name, const QString &oid, const QStringList &columns);
    // Removes a source with its rows and links.
    void removeSource(int source);
    // A column ticked in the box: an output row at the end of the grid; unticked: its output
    // rows go (rows that carry criteria or a sort lose the output flag instead).
    void setTicked(int source, const QString &column, bool on);
    bool isTicked(int source, const QString &column) const;
    // Adds the pair "a.ac = b.bc" (kind seen from a) to the link of the two sources, or a new
    // link. Returns the link's index. Throws on a pair within one source or an unknown column.
    int addLink(int a, const QString &ac, int b, const QString &bc, TacJoinKind kind = TacJoinKind::Inner);
    void removeLink(int link);
    void removeLinkPair(int link, int pair);
    void setJoinKind(int link, TacJoinKind kind);
    // Grid rows.
    int addExpression(const QString &expression);
    void removeField(int field);
    // Sets a row's sort; a row newly sorted goes last in ORDER BY.
    void setSort(int field, TacSortType sort);
    // A row's aggregate and grouping. Once a row is aggregated or grouped, every column row
    // the query shows or sorts by without an aggregate is grouped too (now, and as it is
    // ticked, added or sorted later), so the statement stays one the server runs.
    void setAggregate(int field, TacAggregate aggregate);
    void setGrouping(int field, bool on);
    // Shows or hides a row (the grid's Output box).
    void setOutput(int field, bool on);
    bool groups() const;
    // A row the rule above groups: a column or an expression that is neither a constant nor an
    // aggregate, without an aggregate of the grid.
    static bool groupable(const TacQueryField &field);

    // "schema.name alias" as the FROM list writes it; "qualifier.column" for a column.
    QString fromItem(int source) const;
    QString columnRef(int source, const QString &column) const;
    // The row as written in the SELECT list, GROUP BY and ORDER BY (no alias).
    QString fieldSql(const TacQueryField &field) const;

    // The SELECT on one line (throws EAqbCannotWrite when the dialect cannot say it).
    QString toSql(const TacSyntaxProvider &provider) const;
};

} // namespace qv
