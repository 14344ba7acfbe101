/*
 * Turns a PostgreSQL SELECT, given as its JSON parse tree together with its text, into a TacQuery
 * for the builder, rejecting through cannot() whatever the model has no place for. SelectReader
 * works in statement order: FROM first, through SourceReader, which adds sources and links and
 * resolves column references against them; then the target list, WHERE, GROUP BY, HAVING and ORDER
 * BY, each mapped onto grid rows. The token stream supplies the text of expressions and criteria
 * that the tree only describes, so tree items and top-level text segments must pair one to one, or
 * the statement is refused.
 */
#include "acselectreader.h"

#include "acmetadata.h"
#include "acsqlreader.h"
#include "acsqltext.h"
#include "acsqltree.h"

#include <functional>

namespace qv {

namespace {

// The FROM clause: the sources with their links, and which source a column reference names.
struct SourceReader {
    TacQuery &q;
    TacMetadataContainer &meta;
    // Kept parallel to q.sources: set for a source added as the right side of JOIN, so WHERE
    // equalities ending at it stay criteria and do not become links.
    QVector<bool> joined;   // the source came with JOIN ... ON

    // Appends a RangeVar as a source and returns its index. A name without schema is looked up in
    // public first, then in any schema, taking a match only when it is the single one, so a name
    // found in two other schemas is refused.
    int addRange(const QJsonObject &rv)
    {
        onlyKeys(rv, {"schemaname", "relname", "inh", "relpersistence", "alias", "location"}, QStringLiteral("the FROM item"));
        const QString schema = rv.value("schemaname").toString();
        const QString name = rv.value("relname").toString();
        // inh is false for ONLY, which the model cannot express.
        if (!rv.value("inh").toBool())
            cannot(QStringLiteral("ONLY ") + name + QStringLiteral(" leaves out the tables that inherit from it"));
        TacMetadataObject *object = nullptr;
        if (!schema.isEmpty()) {
            object = meta.findRelation(schema, name);
        } else {
            object = meta.findRelation(QStringLiteral("public"), name);
            if (!object) {
                const auto found = meta.findRelations(name);
                if (found.size() == 1)
                    object = found.first();
            }
        }
        if (!object)
            cannot((schema.isEmpty() ? name : schema + QLatin1Char('.') + name) + QStringLiteral(" is not a table or view the builder lists"));
        const QJsonObject alias = rv.value("alias").toObject();
        if (alias.contains("colnames"))
            cannot(QStringLiteral("the FROM item renames columns"));
        // Schema and name come from metadata, the alias from the text; columns are the object's
        // full list, which column() checks references against. Position and size stay empty for
        // the diagram.
        q.sources << TacQuerySource{object->schema, object->name, alias.value("aliasname").toString(), object->oid,
                                    meta.columnsOf(*object), {}, {}};
        joined << false;
        return int(q.sources.size() - 1);
    }

    // (source, column) of a column reference.
    std::pair<int, QString> column(const QJsonObject &ref) const
    {
        QStringList parts;
        for (const QJsonValue &f : ref.value("fields").toArray()) {
            // Fields that are not names, such as a star, end the reading here.
            if (!f.toObject().contains("String"))
                cannot(QStringLiteral("a column reference the builder cannot show"));
            parts << sval(f);
        }
        if (parts.isEmpty() || parts.size() > 3)
            cannot(QStringLiteral("a column reference the builder cannot show"));
        const QString col = parts.last();
        QVector<int> hits;
        for (int i = 0; i < q.sources.size(); ++i) {
            const TacQuerySource &s = q.sources[i];
            bool nameOk = parts.size() == 1 || s.qualifier() == parts[parts.size() - 2];
            if (parts.size() == 3)
                nameOk = nameOk && s.alias.isEmpty() && s.schema == parts[0];
            if (nameOk && s.columns.contains(col))
                hits << i;
        }
        if (hits.size() != 1)
            cannot(QStringLiteral("the column ") + parts.join('.') + (hits.isEmpty() ? QStringLiteral(" is not found") : QStringLiteral(" is ambiguous")));
        return {hits.first(), col};
    }

    // "x.a = y.b" between two sources, or nothing.
    bool linkPair(const QJsonObject &cond, int &l, QString &lc, int &r, QString &rc) const
    {
        const QJsonObject e = cond.value("A_Expr").toObject();
        const QJsonArray op = e.value("name").toArray();
        if (e.value("kind").toString() != QLatin1String("AEXPR_OP") || op.size() != 1 || sval(op[0]) != QLatin1String("=")
            || !e.value("lexpr").toObject().contains("ColumnRef") || !e.value("rexpr").toObject().contains("ColumnRef"))
            return false;
        std::tie(l, lc) = column(e.value("lexpr").toObject().value("ColumnRef").toObject());
        std::tie(r, rc) = column(e.value("rexpr").toObject().value("ColumnRef").toObject());
        return l != r;
    }

    // Join trees must grow on the left: "a JOIN b JOIN c" parses as ((a JOIN b) JOIN c), so
    // recursing into larg adds a and b before c, and source indexes follow the text order.
    void fromNode(const QJsonValue &node)
    {
        const QJsonObject o = node.toObject();
        if (o.contains("RangeVar")) {
            addRange(o.value("RangeVar").toObject());
            return;
        }
        if (!o.contains("JoinExpr"))
            cannot(QStringLiteral("a FROM item other than a table or view"));
        const QJsonObject j = o.value("JoinExpr").toObject();
        onlyKeys(j, {"jointype", "larg", "rarg", "quals"}, QStringLiteral("the join"));
        const QString type = j.value("jointype").toString();
        const TacJoinKind kind = type == QLatin1String("JOIN_LEFT")    ? TacJoinKind::Left
                                 : type == QLatin1String("JOIN_RIGHT") ? TacJoinKind::Right
                                 : type == QLatin1String("JOIN_FULL")  ? TacJoinKind::Full
                                                                       : TacJoinKind::Inner;
        // Any other jointype value falls to Inner in the mapping above and is refused here.
        if (type != QLatin1String("JOIN_INNER") && kind == TacJoinKind::Inner)
            cannot(QStringLiteral("a join the builder cannot show"));
        fromNode(j.value("larg"));
        if (!j.value("rarg").toObject().contains("RangeVar"))
            cannot(QStringLiteral("a join nested on its right side"));
        const int k = addRange(j.value("rarg").toObject().value("RangeVar").toObject());
        joined[k] = true;
        // An inner join with no condition adds the source unlinked, as a comma in FROM would.
        if (!j.contains("quals")) {
            if (kind != TacJoinKind::Inner)
                cannot(QStringLiteral("an outer join without a condition"));
            return;
        }
        // Each AND-ed equality must join the newly added source k to an earlier one. For "a JOIN b
        // JOIN c ON c.x = a.y", k is 2, l=2 and r=0 are swapped to 0 and 2, so the link keeps left
        // before right with the kind as written.
        for (const QJsonValue &cond : conjuncts(j.value("quals").toObject())) {
            int l, r;
            QString lc, rc;
            if (!linkPair(cond.toObject(), l, lc, r, rc) || std::max(l, r) != k)
                cannot(QStringLiteral("a join condition other than equal columns of the joined object and one before it"));
            if (l > r) {
                std::swap(l, r);
                std::swap(lc, rc);
            }
            q.addLink(l, lc, r, rc, kind);
        }
    }
};

// The statement's column list, conditions, grouping and sort, as rows of the builder's grid.
struct SelectReader {
    AcSqlText toks;
    TacQuery q;
    SourceReader sources;

    // sources refers to this reader's own q, so the reader must stay where it is built; readSelect
    // copies q out at the end.
    SelectReader(const QString &sql, TacMetadataContainer &metadata) : toks(sql), sources{q, metadata, {}} {}

    // The first column row with the same source, column and aggregate that free accepts; free
    // tells whether the row still has room for the clause being read, so a second condition on one
    // column gets a row of its own.
    int findRow(int source, const QString &col, TacAggregate aggregate, const std::function<bool(const TacQueryField &)> &free) const
    {
        for (int i = 0; i < q.fields.size(); ++i) {
            const TacQueryField &f = q.fields[i];
            if (f.source == source && f.column == col && f.aggregate == aggregate && free(f))
                return i;
        }
        return -1;
    }
    // A row made here is hidden: it exists only to carry criteria, grouping or sort for a column
    // the SELECT list lacks.
    int rowFor(int source, const QString &col, TacAggregate aggregate, const std::function<bool(const TacQueryField &)> &free)
    {
        const int found = findRow(source, col, aggregate, free);
        if (found >= 0)
            return found;
        TacQueryField f;
        f.source = source;
        f.column = col;
        f.aggregate = aggregate;
        f.output = false;
        q.fields << f;
        return int(q.fields.size() - 1);
    }
    // The row a column or aggregate stands for, or an alias of an output row; with the source
    // text of a GROUP BY or ORDER BY item, also the expression row of that text (a hidden one
    // when the list has none).
    int rowOfOperand(const QJsonObject &node, const std::function<bool(const TacQueryField &)> &free, const QString &source = QString())
    {
        if (node.contains("ColumnRef")) {
            const QJsonObject ref = node.value("ColumnRef").toObject();
            const QJsonArray fields = ref.value("fields").toArray();
            // A one-part name equal to an output alias names that row first, so "ORDER BY total"
            // reaches the row aliased total before any column called total.
            if (fields.size() == 1)
                for (int i = 0; i < q.fields.size(); ++i)
                    if (q.fields[i].output && !q.fields[i].alias.isEmpty() && q.fields[i].alias == sval(fields[0]) && free(q.fields[i]))
                        return i;
            auto [of, col] = sources.column(ref);
            return rowFor(of, col, TacAggregate::None, free);
        }
        const TacAggregate aggregate = aggregateOf(node);
        if (aggregate == TacAggregate::None && !source.isEmpty()) {
            // A constant here is a position such as "ORDER BY 2", which the grid cannot say.
            if (node.contains("A_Const"))
                cannot(QStringLiteral("a grouping or sort by a position in the column list"));
            try {
                checkExpression(source);
            } catch (const std::exception &e) {
                cannot(QString::fromUtf8(e.what()));
            }
            // An existing expression row is reused only when its fieldSql equals the item text
            // exactly.
            for (int i = 0; i < q.fields.size(); ++i)
                if (q.fields[i].isExpression() && q.fieldSql(q.fields[i]) == source && free(q.fields[i]))
                    return i;
            TacQueryField f;
            f.expression = source;
            f.output = false;
            q.fields << f;
            return int(q.fields.size() - 1);
        }
        if (aggregate == TacAggregate::None)
            cannot(QStringLiteral("a condition, grouping or sort on something other than a column or an aggregate of one"));
        // An argument that is not a column yields an empty reference, which column() refuses.
        auto [of, col] = sources.column(node.value("FuncCall").toObject().value("args").toArray()[0].toObject().value("ColumnRef").toObject());
        return rowFor(of, col, aggregate, free);
    }

    // Splits the text between SELECT and FROM into top-level segments, one per target, so
    // expression rows keep the user's own text.
    void targets(const QJsonArray &list)
    {
        const int fromTok = toks.findTop(1, QStringLiteral("FROM"));
        const auto segments = toks.split(1, fromTok < 0 ? toks.size() : fromTok, false);
        if (segments.size() != list.size())
            cannot(QStringLiteral("a column list the builder cannot show"));
        for (int i = 0; i < list.size(); ++i) {
            const QJsonObject rt = list[i].toObject().value("ResTarget").toObject();
            const QJsonObject val = rt.value("val").toObject();
            const QJsonArray fields = val.value("ColumnRef").toObject().value("fields").toArray();
            // A star is accepted only as the whole list and adds no row; "t.*" or "*, a" are
            // refused.
            if (!fields.isEmpty() && fields.last().toObject().contains("A_Star")) {
                if (list.size() != 1 || fields.size() != 1)
                    cannot(QStringLiteral("\"*\" beside other columns"));
                continue;
            }
            TacQueryField f;
            f.alias = rt.value("name").toString();
            if (val.contains("ColumnRef")) {
                std::tie(f.source, f.column) = sources.column(val.value("ColumnRef").toObject());
            } else if (const TacAggregate aggregate = aggregateOf(val); aggregate != TacAggregate::None) {
                f.aggregate = aggregate;
                std::tie(f.source, f.column) =
                    sources.column(val.value("FuncCall").toObject().value("args").toArray()[0].toObject().value("ColumnRef").toObject());
            } else {
                // For "price * qty AS total", end steps back past total and AS, leaving "price *
                // qty".
                int begin = segments[i].first, end = segments[i].second;
                if (!f.alias.isEmpty()) {
                    --end;   // the alias
                    if (end > begin && toks[end - 1].upper == QLatin1String("AS"))
                        --end;
                }
                // COUNT/SUM/AVG/MIN/MAX of an expression: an expression row with that aggregate
                const TacAggregate ofExpression = aggregateOf(val, AggregateArgument::Expression);
                // At least four tokens, as in "SUM ( x )": begin skips the name and "(", end drops
                // ")", so "SUM(price * qty)" stores "price * qty" with Sum.
                if (ofExpression != TacAggregate::None && end - begin > 3 && toks[begin + 1].upper == QLatin1String("(")
                    && toks[end - 1].upper == QLatin1String(")")) {
                    f.aggregate = ofExpression;
                    begin += 2;
                    --end;
                }
                f.expression = toks.text(begin, end).trimmed();
                if (f.expression.isEmpty())
                    cannot(QStringLiteral("a column list the builder cannot show"));
            }
            q.fields << f;
        }
    }

    // "(expression) criteria", as the builder writes the criteria of an expression row: the
    // criteria go to the row of that expression (a hidden one when the list has none).
    bool expressionCriteria(int from, int to, bool having)
    {
        if (from >= to || toks[from].upper != QLatin1String("("))
            return false;
        int close = from, depth = 0;
        for (; close < to; ++close) {
            depth += AcSqlText::depthStep(toks[close]);
            if (depth == 0)
                break;
        }
        // The bracket never closes within the segment, or closes on its last token so no criteria
        // follow.
        if (close >= to - 1)
            return false;
        const QString expression = toks.text(from + 1, close).trimmed();
        const QString criteria = toks.text(close + 1, to);
        try {
            checkExpression(expression);
            checkCriteria(criteria, false);
        } catch (const std::exception &) {
            return false;
        }
        int row = -1;
        // Only a row without criteria and of the clause's kind qualifies: one with an aggregate
        // for HAVING, one without for WHERE.
        for (int i = 0; i < q.fields.size() && row < 0; ++i)
            if (q.fields[i].isExpression() && q.fields[i].criteria.isEmpty()
                && (q.fields[i].aggregate != TacAggregate::None) == having && q.fieldSql(q.fields[i]) == expression)
                row = i;
        // HAVING gets no new hidden row here; without a matching aggregate row the caller's checks
        // decide.
        if (row < 0 && having)
            return false;
        if (row < 0) {
            TacQueryField f;
            f.expression = expression;
            f.output = false;
            q.fields << f;
            row = int(q.fields.size() - 1);
        }
        q.fields[row].criteria = criteria;
        return true;
    }

    // WHERE or HAVING: links (WHERE only, between objects not joined with ON) and criteria.
    void conditions(const QJsonObject &clause, const QString &keyword, bool having)
    {
        const int kw = toks.findTop(0, keyword);
        if (kw < 0)
            cannot(QStringLiteral("a condition the builder cannot find in the text"));
        const auto segments = toks.split(kw + 1, toks.clauseEnd(kw + 1), true);
        const QJsonArray conds = conjuncts(clause);
        if (segments.size() != conds.size())
            cannot(QStringLiteral("a condition other than conditions joined by AND"));
        for (int i = 0; i < conds.size(); ++i) {
            const QJsonObject cond = conds[i].toObject();
            int l, r;
            QString lc, rc;
            // An equality between sources whose later one was not joined with ON becomes an inner
            // link, as in "FROM a, b WHERE a.id = b.a_id".
            if (!having && sources.linkPair(cond, l, lc, r, rc) && !sources.joined[std::max(l, r)]) {
                q.addLink(l, lc, r, rc);
                continue;
            }
            if (expressionCriteria(segments[i].first, segments[i].second, having))
                continue;
            const QJsonObject operand = conditionOperand(cond);
            // WHERE takes only a plain column on the left, HAVING only an aggregate.
            if (operand.isEmpty() || (having == (aggregateOf(operand) == TacAggregate::None)) || (!having && !operand.contains("ColumnRef")))
                cannot(having ? QStringLiteral("a HAVING condition other than one on an aggregate of a column")
                              : QStringLiteral("a condition other than one on a column"));
            const auto [from, to] = segments[i];
            // The criteria is the segment's text after the operand, so "a.qty >= 10" leaves ">=
            // 10".
            const QString criteria = toks.text(toks.operandEnd(from, to), to);
            try {
                checkCriteria(criteria, having);
            } catch (const std::exception &e) {
                cannot(QString::fromUtf8(e.what()));
            }
            // Rows already holding criteria are passed over, so "qty > 1 AND qty < 9" gives qty
            // two rows.
            const int row = rowOfOperand(operand, [](const TacQueryField &f) { return f.criteria.isEmpty(); });
            q.fields[row].criteria = criteria;
        }
    }

    // FROM must be read first, since column() resolves against the sources; the target list comes
    // next so aliases and output rows are reused before hidden rows are added.
    void select(const QJsonObject &s)
    {
        onlyKeys(s, {"targetList", "fromClause", "whereClause", "groupClause", "havingClause", "sortClause", "limitOption", "op"},
                 QStringLiteral("the statement"));
        if (s.value("op").toString() != QLatin1String("SETOP_NONE"))
            cannot(QStringLiteral("a set operation"));
        // Token positions below assume SELECT is token 0.
        if (toks.isEmpty() || toks[0].upper != QLatin1String("SELECT"))
            cannot(QStringLiteral("a statement that does not start with SELECT"));
        if (!s.contains("fromClause"))
            cannot(QStringLiteral("a SELECT without FROM"));
        for (const QJsonValue &item : s.value("fromClause").toArray())
            sources.fromNode(item);
        targets(s.value("targetList").toArray());
        if (s.contains("whereClause"))
            conditions(s.value("whereClause").toObject(), QStringLiteral("WHERE"), false);
        const QJsonArray groups = s.value("groupClause").toArray();
        const QStringList groupTexts = toks.clauseItems(QStringLiteral("GROUP"), int(groups.size()));
        for (int g = 0; g < groups.size(); ++g) {
            // A row already grouped is passed over, so each GROUP BY item marks a row of its own.
            const int row = rowOfOperand(groups[g].toObject(), [](const TacQueryField &f) { return !f.grouping; }, groupTexts.value(g));
            if (q.fields[row].aggregate != TacAggregate::None)
                cannot(QStringLiteral("a grouping by an aggregate"));
            q.fields[row].grouping = true;
        }
        if (s.contains("havingClause"))
            conditions(s.value("havingClause").toObject(), QStringLiteral("HAVING"), true);
        // sortOrder counts from 1 in text order, matching the model's ORDER BY position.
        int order = 0;
        const QJsonArray sorts = s.value("sortClause").toArray();
        const QStringList sortTexts = toks.clauseItems(QStringLiteral("ORDER"), int(sorts.size()));
        for (int i = 0; i < sorts.size(); ++i) {
            const QJsonObject by = sorts[i].toObject().value("SortBy").toObject();
            onlyKeys(by, {"node", "sortby_dir", "sortby_nulls", "location"}, QStringLiteral("the sort"));
            if (by.value("sortby_nulls").toString() != QLatin1String("SORTBY_NULLS_DEFAULT"))
                cannot(QStringLiteral("a sort with NULLS FIRST or LAST"));
            const int row = rowOfOperand(by.value("node").toObject(), [](const TacQueryField &f) { return f.sort == TacSortType::None; },
                                         sortTexts.value(i));
            // Anything but SORTBY_DESC, the default included, is stored as Asc.
            q.fields[row].sort = by.value("sortby_dir").toString() == QLatin1String("SORTBY_DESC") ? TacSortType::Desc : TacSortType::Asc;
            q.fields[row].sortOrder = ++order;
        }
    }
};

} // namespace

// Returns a copy of the query; the reader, whose SourceReader refers to it, ends here.
TacQuery readSelect(const QString &sql, const QJsonObject &select, TacMetadataContainer &metadata)
{
    SelectReader reader(sql, metadata);
    reader.select(select);
    return reader.q;
}

} // namespace qv
