/*
 * Holds the query model's editing rules and its SQL writer. Sources are addressed by position, so
 * removing one drops its fields and links and shifts higher indices down. Links are stored with
 * left below right, mirroring the join kind when they are given the other way round. Grouping
 * follows one rule: once any field groups or aggregates, groupable fields that are shown or sorted
 * are grouped too. toSql writes one SELECT line, with joins in WHERE or as JOIN ... ON depending
 * on the provider, and throws EAqbCannotWrite for queries it cannot express.
 */
#include "acquerymodel.h"

#include "acsqlreader.h"

#include "platform/db/pgquote.h"

#include <algorithm>

namespace qv {

QString joinKindSql(TacJoinKind kind)
{
    switch (kind) {
    case TacJoinKind::Inner: return QStringLiteral("INNER JOIN");
    case TacJoinKind::Left: return QStringLiteral("LEFT OUTER JOIN");
    case TacJoinKind::Right: return QStringLiteral("RIGHT OUTER JOIN");
    case TacJoinKind::Full: return QStringLiteral("FULL OUTER JOIN");
    }
    // This is reached only for a value outside the enumerators.
    return QString();
}

TacJoinKind mirrored(TacJoinKind kind)
{
    // Swapping the two sides of a left join makes it a right join and the reverse. Inner and full
    // joins read the same both ways.
    return kind == TacJoinKind::Left ? TacJoinKind::Right : kind == TacJoinKind::Right ? TacJoinKind::Left : kind;
}

QString aggregateName(TacAggregate aggregate)
{
    switch (aggregate) {
    case TacAggregate::None: return QString();
    case TacAggregate::Count: return QStringLiteral("COUNT");
    case TacAggregate::Sum: return QStringLiteral("SUM");
    case TacAggregate::Avg: return QStringLiteral("AVG");
    case TacAggregate::Min: return QStringLiteral("MIN");
    case TacAggregate::Max: return QStringLiteral("MAX");
    }
    return QString();
}

TacAggregate aggregateFromName(const QString &name)
{
    // Matching ignores case, so count and Count both give Count. Any other text gives None.
    for (TacAggregate a : {TacAggregate::Count, TacAggregate::Sum, TacAggregate::Avg, TacAggregate::Min, TacAggregate::Max})
        if (aggregateName(a).compare(name, Qt::CaseInsensitive) == 0)
            return a;
    return TacAggregate::None;
}

namespace {
// PostgreSQL's default identifier limit, counted in UTF-8 bytes rather than characters.
constexpr int kMaxIdentifierBytes = 63;
} // namespace

int TacQuery::addSource(const QString &schema, const QString &name, const QString &oid, const QStringList &columns)
{
    // A source starts with no alias. Numbered aliases are tried only while its qualifier clashes
    // with one already in the query.
    TacQuerySource source{schema, name, QString(), oid, columns, {}, {}};
    auto used = [&](const QString &qualifier) {
        return std::any_of(sources.begin(), sources.end(), [&](const TacQuerySource &s) { return s.qualifier() == qualifier; });
    };
    // n counts up until the qualifier is free. For example, a source named orders tries orders_1,
    // then orders_2.
    for (int n = 1; used(source.qualifier()); ++n) {
        // the server cuts names at 63 bytes: a long name gives up its end to the number
        const QString suffix = QLatin1Char('_') + QString::number(n);
        QString base = name;
        // The name is cut from the end, two code units at a time across a surrogate pair, so no
        // half character is left. For example, a 63-byte ASCII name with suffix _1 keeps its first
        // 61 bytes.
        while (!base.isEmpty() && (base + suffix).toUtf8().size() > kMaxIdentifierBytes)
            base.chop(base.size() > 1 && base.back().isLowSurrogate() ? 2 : 1);
        source.alias = base + suffix;
    }
    sources << source;
    return int(sources.size() - 1);
}

void TacQuery::removeSource(int source)
{
    if (source < 0 || source >= sources.size())
        return;
    // The removed source's fields and links go, and higher indices drop by one. Removing source 1
    // of 0, 1, 2 drops a link 0–1 and turns a link 0–2 into 0–1.
    sources.remove(source);
    auto shift = [source](int &i) {
        if (i > source)
            --i;
    };
    QVector<TacQueryField> keptFields;
    for (TacQueryField f : fields)
        if (f.source != source) {
            shift(f.source);
            keptFields << f;
        }
    fields = keptFields;
    QVector<TacQueryLink> keptLinks;
    for (TacQueryLink l : links)
        if (l.left != source && l.right != source) {
            shift(l.left);
            shift(l.right);
            keptLinks << l;
        }
    links = keptLinks;
}

bool TacQuery::isTicked(int source, const QString &column) const
{
    return std::any_of(fields.begin(), fields.end(), [&](const TacQueryField &f) {
        // Only shown fields count as ticked. A hidden field kept for its criteria or sort does
        // not.
        return f.output && f.source == source && f.column == column;
    });
}

void TacQuery::setTicked(int source, const QString &column, bool on)
{
    // Throws for an unknown source or column. The no-op check comes after, so even an unchanged
    // tick must name a real column.
    if (source < 0 || source >= sources.size() || !sources[source].columns.contains(column))
        throw std::runtime_error(QStringLiteral("There is no column %1 to tick").arg(column).toStdString());
    if (on == isTicked(source, column))
        return;
    if (on) {
        // An existing plain field for the column is shown again, keeping its criteria and sort,
        // instead of adding a duplicate. Aggregate fields for the column are not reused.
        for (TacQueryField &f : fields)
            if (f.source == source && f.column == column && f.aggregate == TacAggregate::None) {
                // a shown column of a grouped query is grouped, as a newly added one is
                f.grouping = f.grouping || groups();
                f.output = true;
                return;
            }
        TacQueryField field;
        field.source = source;
        field.column = column;
        // groups() is evaluated before the field is added, so a tick in an ungrouped query stays
        // ungrouped.
        field.grouping = groups();
        fields << field;
        return;
    }
    // The loop walks backwards so removals skip nothing. Every shown field for the column is
    // handled, aggregate ones included.
    for (int i = int(fields.size()) - 1; i >= 0; --i) {
        TacQueryField &f = fields[i];
        if (f.source != source || f.column != column || !f.output)
            continue;
        // a hidden column would still group the rows: its grouping goes with the tick
        if (f.criteria.isEmpty() && f.sort == TacSortType::None)
            fields.remove(i);
        else
            f.output = false;
    }
}

int TacQuery::addLink(int a, const QString &ac, int b, const QString &bc, TacJoinKind kind)
{
    // Bad indices, a self-link or a column the source does not list all throw before anything
    // changes.
    if (a < 0 || b < 0 || a >= sources.size() || b >= sources.size())
        throw std::runtime_error("A link needs two objects of the query");
    if (a == b)
        throw std::runtime_error("A link joins two different objects");
    if (!sources[a].columns.contains(ac) || !sources[b].columns.contains(bc))
        throw std::runtime_error("A link joins columns of its objects");
    QString lc = ac, rc = bc;
    // Links are normalised to left < right. addLink(2, "id", 0, "cid", Left) is stored as 0→2 with
    // columns cid/id and kind Right, so source 2 still keeps every row.
    if (a > b) {
        std::swap(a, b);
        std::swap(lc, rc);
        kind = mirrored(kind);
    }
    // When a link already joins the same pair, the column pair is appended and the kind argument
    // is ignored. An identical pair returns the existing index unchanged.
    for (int i = 0; i < links.size(); ++i) {
        TacQueryLink &link = links[i];
        if (link.left != a || link.right != b)
            continue;
        for (int p = 0; p < link.leftColumns.size(); ++p)
            if (link.leftColumns[p] == lc && link.rightColumns.value(p) == rc)
                return i;
        link.leftColumns << lc;
        link.rightColumns << rc;
        return i;
    }
    // A new link starts with a single column pair.
    links << TacQueryLink{a, b, {lc}, {rc}, kind};
    return int(links.size() - 1);
}

void TacQuery::removeLink(int link)
{
    if (link >= 0 && link < links.size())
        links.remove(link);
}

void TacQuery::removeLinkPair(int link, int pair)
{
    if (link < 0 || link >= links.size())
        return;
    TacQueryLink &l = links[link];
    // An out-of-range pair removes nothing, but a link left with no pairs is still removed.
    if (pair >= 0 && pair < l.leftColumns.size()) {
        l.leftColumns.removeAt(pair);
        l.rightColumns.removeAt(pair);
    }
    if (l.leftColumns.isEmpty())
        links.remove(link);
}

void TacQuery::setJoinKind(int link, TacJoinKind kind)
{
    if (link >= 0 && link < links.size())
        links[link].kind = kind;
}

int TacQuery::addExpression(const QString &expression)
{
    TacQueryField field;
    field.expression = expression.trimmed();
    // A new expression is grouped only if the query already groups and the expression neither is
    // constant nor aggregates.
    field.grouping = groups() && groupable(field);
    fields << field;
    return int(fields.size() - 1);
}

void TacQuery::removeField(int field)
{
    if (field >= 0 && field < fields.size())
        fields.remove(field);
}

void TacQuery::setSort(int field, TacSortType sort)
{
    if (field < 0 || field >= fields.size())
        return;
    TacQueryField &f = fields[field];
    // Clearing a sort resets its order to 0. The remaining orders are not renumbered, which toSql
    // tolerates because it only compares them.
    if (sort == TacSortType::None) {
        f.sort = sort;
        f.sortOrder = 0;
        return;
    }
    if (sort != TacSortType::None && groupable(f) && groups())
        f.grouping = true;
    // An already sorted field keeps its place and only changes direction. A newly sorted field
    // goes after the highest order, so orders 1 and 3 give 4.
    if (f.sort == TacSortType::None) {
        int last = 0;
        for (const TacQueryField &other : fields)
            if (other.sort != TacSortType::None)
                last = std::max(last, other.sortOrder);
        f.sortOrder = last + 1;
    }
    f.sort = sort;
}

bool TacQuery::groups() const
{
    return std::any_of(fields.begin(), fields.end(),
                       [](const TacQueryField &f) { return f.grouping || f.aggregate != TacAggregate::None; });
}

void TacQuery::setAggregate(int field, TacAggregate aggregate)
{
    if (field < 0 || field >= fields.size())
        return;
    fields[field].aggregate = aggregate;
    // An aggregated field cannot also be grouped. setGrouping(-1, true) then groups every shown or
    // sorted groupable field.
    if (aggregate != TacAggregate::None)
        fields[field].grouping = false;
    setGrouping(-1, true);
}

void TacQuery::setGrouping(int field, bool on)
{
    // Index -1 skips the single-field step. An aggregate field never becomes grouped.
    if (field >= 0 && field < fields.size())
        fields[field].grouping = on && fields[field].aggregate == TacAggregate::None;
    // Turning grouping off touches only that one field, and no other field's grouping changes.
    if (!on || !groups())
        return;   // a row the user ungroups stays so
    for (TacQueryField &f : fields)
        if (groupable(f) && (f.output || f.sort != TacSortType::None))
            f.grouping = true;
}

void TacQuery::setOutput(int field, bool on)
{
    if (field < 0 || field >= fields.size())
        return;
    // Only a field being newly shown is grouped here. Hiding a field keeps its grouping.
    TacQueryField &f = fields[field];
    // a row shown in a grouped query is grouped, as a ticked column is
    if (on && !f.output && groupable(f) && groups())
        f.grouping = true;
    f.output = on;
}

// The result depends only on the field. The constant and aggregate tests come from the SQL reader.
bool TacQuery::groupable(const TacQueryField &field)
{
    if (field.aggregate != TacAggregate::None)
        return false;
    return !field.isExpression() || (!expressionIsConstant(field.expression) && !expressionAggregates(field.expression));
}

QString TacQuery::fromItem(int source) const
{
    // The index is not checked, so callers must pass a valid source.
    const TacQuerySource &s = sources[source];
    QString text = qualified(s.schema, s.name);
    if (!s.alias.isEmpty())
        text += QLatin1Char(' ') + quoteIdent(s.alias);
    return text;
}

QString TacQuery::columnRef(int source, const QString &column) const
{
    return quoteIdent(sources[source].qualifier()) + QLatin1Char('.') + quoteIdent(column);
}

QString TacQuery::fieldSql(const TacQueryField &field) const
{
    // Expressions are written as typed. A column becomes its source's qualifier and its name, each
    // passed through quoteIdent.
    const QString base = field.isExpression() ? field.expression : columnRef(field.source, field.column);
    if (field.aggregate == TacAggregate::None)
        return base;
    return aggregateName(field.aggregate) + QLatin1Char('(') + base + QLatin1Char(')');
}

namespace {

QString conditionOf(const QString &lhs, const QString &criteria)
{
    // The trimmed criteria follow after one space, so lhs total and criteria " > 10 " give total >
    // 10.
    return lhs + QLatin1Char(' ') + criteria.trimmed();
}

} // namespace

QString TacQuery::toSql(const TacSyntaxProvider &provider) const
{
    // With no sources the result is empty, even when expression fields exist.
    if (sources.isEmpty())
        return QString();
    QStringList columns, where, groupBy, having;
    QVector<int> sorted;
    for (int i = 0; i < fields.size(); ++i) {
        const TacQueryField &f = fields[i];
        // Blank expression rows add nothing to any clause.
        if (f.isExpression() && f.expression.isEmpty())
            continue;
        // The same text serves the column, criteria, GROUP BY and ORDER BY. Criteria on aggregate
        // fields go to HAVING and all others go to WHERE.
        const QString sql = fieldSql(f);
        if (f.output)
            columns << (f.alias.isEmpty() ? sql : sql + QStringLiteral(" AS ") + quoteIdent(f.alias));
        // an expression keeps its own precedence under the criteria ("a = b" then "is true")
        if (!f.criteria.trimmed().isEmpty())
            (f.aggregate == TacAggregate::None ? where : having)
                << conditionOf(f.isExpression() ? QLatin1Char('(') + sql + QLatin1Char(')') : sql, f.criteria);
        if ((f.grouping || f.sort != TacSortType::None) && f.isExpression() && f.aggregate == TacAggregate::None
            && expressionIsConstant(f.expression))
            throw EAqbCannotWrite(QStringLiteral("The constant ") + f.expression
                                  + QStringLiteral(" cannot be sorted or grouped by (the server would take a number for a column position): clear its sort and grouping"));
        if (f.grouping && f.aggregate == TacAggregate::None)
            groupBy << sql;
        if (f.sort != TacSortType::None)
            sorted << i;
    }
    // One "left = right" condition per column pair of a link.
    auto pairs = [this](const TacQueryLink &link) {
        QStringList out;
        for (int p = 0; p < link.leftColumns.size(); ++p)
            out << columnRef(link.left, link.leftColumns[p]) + QStringLiteral(" = ")
                       + columnRef(link.right, link.rightColumns.value(p));
        return out;
    };

    // A query with HAVING criteria but no shown column is refused as well.
    if (columns.isEmpty() && (!groupBy.isEmpty() || !having.isEmpty()))
        throw EAqbCannotWrite(QStringLiteral("A grouped query cannot show every column (*): tick the columns to show"));
    QString sql = QStringLiteral("SELECT ") + (columns.isEmpty() ? QStringLiteral("*") : columns.join(QStringLiteral(", ")));
    // In this style every source is listed in FROM, and each link's pairs become WHERE conditions
    // placed ahead of the criteria. Only inner joins can be expressed this way.
    if (provider.joinsInWhere()) {
        QStringList from, joins;
        for (int s = 0; s < sources.size(); ++s)
            from << fromItem(s);
        for (const TacQueryLink &link : links) {
            if (link.kind != TacJoinKind::Inner)
                throw EAqbCannotWrite(QStringLiteral("The %1 provider writes inner joins only: make the join of %2 and %3 an inner one or choose ANSI 92 or PostgreSQL")
                                          .arg(provider.name(), sources[link.left].qualifier(), sources[link.right].qualifier()));
            joins << pairs(link);
        }
        sql += QStringLiteral(" FROM ") + from.join(QStringLiteral(", "));
        where = joins + where;
    } else {
        // Each later source k joins through the links whose right side is k. Since left < right,
        // the left source is already in the text. A source with no such link is cross-joined.
        sql += QStringLiteral(" FROM ") + fromItem(0);
        for (int k = 1; k < sources.size(); ++k) {
            QStringList on;
            bool haveKind = false;
            TacJoinKind kind = TacJoinKind::Inner;
            for (const TacQueryLink &link : links) {
                if (link.right != k)
                    continue;
                // All links into source k merge into one ON clause, so they must share one join
                // kind.
                if (haveKind && link.kind != kind)
                    throw EAqbCannotWrite(QStringLiteral("The links of %1 have different join kinds: give them one kind")
                                              .arg(sources[k].qualifier()));
                kind = link.kind;
                haveKind = true;
                on << pairs(link);
            }
            sql += on.isEmpty() ? QStringLiteral(" CROSS JOIN ") + fromItem(k)
                                : QLatin1Char(' ') + joinKindSql(kind) + QLatin1Char(' ') + fromItem(k)
                                      + QStringLiteral(" ON ") + on.join(QStringLiteral(" AND "));
        }
    }
    if (!where.isEmpty())
        sql += QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND "));
    if (!groupBy.isEmpty())
        sql += QStringLiteral(" GROUP BY ") + groupBy.join(QStringLiteral(", "));
    if (!having.isEmpty())
        sql += QStringLiteral(" HAVING ") + having.join(QStringLiteral(" AND "));
    if (!sorted.isEmpty()) {
        // stable_sort keeps the field order among equal sort orders.
        std::stable_sort(sorted.begin(), sorted.end(), [this](int a, int b) { return fields[a].sortOrder < fields[b].sortOrder; });
        QStringList order;
        // ORDER BY repeats each field's SQL rather than its alias.
        for (int i : sorted)
            order << fieldSql(fields[i]) + (fields[i].sort == TacSortType::Desc ? QStringLiteral(" DESC") : QStringLiteral(" ASC"));
        sql += QStringLiteral(" ORDER BY ") + order.join(QStringLiteral(", "));
    }
    return sql;
}

} // namespace qv
