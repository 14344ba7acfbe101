#include "acsqlreader.h"

#include "acmetadata.h"
#include "platform/db/pgsqlscan.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <pg_query.h>

namespace qv {

namespace {

// ---- tokens of the text, to find the source text of conditions and expressions ---------------

struct Tok {
    enum Kind { Word, Quoted, Literal, Number, Punct } kind;
    int begin, end;
    QString upper;   // words upper-cased; punctuation as is
};

QVector<Tok> tokenize(const QString &s)
{
    QVector<Tok> out;
    const int n = int(s.size());
    int i = 0;
    while (i < n) {
        const QChar c = s[i];
        if (c.isSpace()) {
            ++i;
        } else if (c == '-' && i + 1 < n && s[i + 1] == '-') {
            while (i < n && s[i] != '\n')
                ++i;
        } else if (c == '/' && i + 1 < n && s[i + 1] == '*') {
            int depth = 0;
            while (i < n) {
                if (s[i] == '/' && i + 1 < n && s[i + 1] == '*') {
                    ++depth;
                    i += 2;
                } else if (s[i] == '*' && i + 1 < n && s[i + 1] == '/') {
                    i += 2;
                    if (--depth == 0)
                        break;
                } else {
                    ++i;
                }
            }
        } else if (c == '"' || c == '\'') {
            const int b = i;
            const bool escapes = c == '\'' && b > 0 && (s[b - 1] == 'e' || s[b - 1] == 'E')
                                 && (out.isEmpty() || out.last().end == b);
            ++i;
            while (i < n) {
                if (escapes && s[i] == '\\') {
                    i += 2;
                } else if (s[i] == c) {
                    if (i + 1 < n && s[i + 1] == c)
                        i += 2;
                    else {
                        ++i;
                        break;
                    }
                } else {
                    ++i;
                }
            }
            out << Tok{c == '"' ? Tok::Quoted : Tok::Literal, b, std::min(i, n), QString()};
        } else if (c == '$' && i + 1 < n && !s[i + 1].isDigit()) {
            int j = i + 1;
            while (j < n && s[j] != '$' && isIdentChar(s[j]))
                ++j;
            if (j < n && s[j] == '$') {
                const QString tag = s.mid(i, j - i + 1);
                const int close = int(s.indexOf(tag, j + 1));
                const int b = i;
                i = close < 0 ? n : close + int(tag.size());
                out << Tok{Tok::Literal, b, i, QString()};
            } else {
                out << Tok{Tok::Punct, i, i + 1, QString(c)};
                ++i;
            }
        } else if (isIdentStart(c)) {
            const int b = i;
            while (i < n && isIdentChar(s[i]))
                ++i;
            out << Tok{Tok::Word, b, i, s.mid(b, i - b).toUpper()};
        } else if (c.isDigit()) {
            const int b = i;
            while (i < n && (s[i].isLetterOrNumber() || s[i] == '.' || s[i] == '_'))
                ++i;
            out << Tok{Tok::Number, b, i, QString()};
        } else {
            out << Tok{Tok::Punct, i, i + 1, QString(c)};
            ++i;
        }
    }
    return out;
}

bool isClauseEnd(const Tok &t)
{
    static const QStringList words = {"GROUP", "HAVING", "ORDER", "LIMIT", "OFFSET", "FETCH", "FOR",
                                      "WINDOW", "UNION", "INTERSECT", "EXCEPT", "INTO"};
    return (t.kind == Tok::Word && words.contains(t.upper)) || (t.kind == Tok::Punct && t.upper == ";");
}

int depthStep(const Tok &t)
{
    if (t.kind == Tok::Punct)
        return t.upper == "(" || t.upper == "[" ? 1 : t.upper == ")" || t.upper == "]" ? -1 : 0;
    if (t.kind == Tok::Word)
        return t.upper == "CASE" ? 1 : t.upper == "END" ? -1 : 0;
    return 0;
}

QString sval(const QJsonValue &node) { return node.toObject().value("String").toObject().value("sval").toString(); }

int byteToChar(const QByteArray &utf8, int byteOffset)
{
    return int(QString::fromUtf8(utf8.left(std::max(0, byteOffset))).size());
}

[[noreturn]] void cannot(const QString &why) { throw EAqbCannotFollow(why); }

bool hasOnlyKeys(const QJsonObject &o, const QStringList &allowed)
{
    for (auto it = o.begin(); it != o.end(); ++it)
        if (!allowed.contains(it.key()))
            return false;
    return true;
}

// What a part of the parse tree the builder cannot show is, in the words the user typed.
QString partInWords(const QString &key)
{
    static const QHash<QString, QString> words = {
        {"larg", "UNION, INTERSECT or EXCEPT"}, {"rarg", "UNION, INTERSECT or EXCEPT"},
        {"distinctClause", "DISTINCT"}, {"intoClause", "INTO"}, {"withClause", "WITH"},
        {"limitCount", "LIMIT or FETCH FIRST"}, {"limitOffset", "OFFSET"}, {"lockingClause", "FOR UPDATE or FOR SHARE"},
        {"windowClause", "WINDOW"}, {"valuesLists", "VALUES"}, {"groupDistinct", "GROUP BY DISTINCT"},
        {"catalogname", "a database name"}, {"isNatural", "NATURAL"}, {"usingClause", "USING"},
        {"join_using_alias", "an alias of the USING columns"}, {"alias", "an alias of the join"}, {"useOp", "USING"}};
    return words.value(key, QStringLiteral("a clause the builder cannot show"));
}

void onlyKeys(const QJsonObject &o, const QStringList &allowed, const QString &what)
{
    for (auto it = o.begin(); it != o.end(); ++it)
        if (!allowed.contains(it.key()))
            cannot(what + QStringLiteral(" uses ") + partInWords(it.key()));
}

enum class AggregateArgument { Column, Expression };

// COUNT/SUM/AVG/MIN/MAX of one argument, nothing else: a column reference, or (`Expression`)
// one that is not a plain column.
TacAggregate aggregateOf(const QJsonObject &node, AggregateArgument argument = AggregateArgument::Column)
{
    const QJsonObject f = node.value("FuncCall").toObject();
    if (f.isEmpty() || !hasOnlyKeys(f, {"funcname", "args", "location", "funcformat"}))
        return TacAggregate::None;
    const QJsonArray name = f.value("funcname").toArray();
    const QJsonArray args = f.value("args").toArray();
    if (name.size() != 1 || args.size() != 1 ||
        args[0].toObject().contains("ColumnRef") != (argument == AggregateArgument::Column))
        return TacAggregate::None;
    return aggregateFromName(sval(name[0]));
}

// The parse tree of one statement (throws EAqbSyntaxError).
QJsonObject parseOne(const QString &sql, bool *empty = nullptr)
{
    const QByteArray utf8 = sql.toUtf8();
    PgQueryParseResult result = pg_query_parse(utf8.constData());
    if (result.error) {
        const QString message = QString::fromUtf8(result.error->message);
        const int position = byteToChar(utf8, result.error->cursorpos - 1);
        pg_query_free_parse_result(result);
        throw EAqbSyntaxError(message, position);
    }
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray(result.parse_tree));
    pg_query_free_parse_result(result);
    const QJsonArray stmts = doc.object().value("stmts").toArray();
    if (empty)
        *empty = stmts.isEmpty();
    if (stmts.isEmpty())
        return QJsonObject();
    if (stmts.size() != 1)
        cannot(QStringLiteral("the text holds more than one statement"));
    return stmts[0].toObject().value("stmt").toObject();
}

// The left operand of a condition the grid can hold: a comparison, LIKE, IN, BETWEEN, IS NULL
// or IS TRUE/FALSE whose left side is a column or an aggregate of one.
QJsonObject conditionOperand(const QJsonObject &cond)
{
    if (cond.contains("A_Expr"))
        return cond.value("A_Expr").toObject().value("lexpr").toObject();
    if (cond.contains("NullTest"))
        return cond.value("NullTest").toObject().value("arg").toObject();
    if (cond.contains("BooleanTest"))
        return cond.value("BooleanTest").toObject().value("arg").toObject();
    return QJsonObject();
}

// ---- the reader ------------------------------------------------------------------------------

struct Reader {
    const QString &sql;
    QByteArray utf8;
    QVector<Tok> toks;
    TacMetadataContainer &meta;
    TacQuery q;
    QVector<bool> joined;   // the source came with JOIN ... ON

    Reader(const QString &text, TacMetadataContainer &metadata) : sql(text), utf8(text.toUtf8()), toks(tokenize(text)), meta(metadata) {}

    QString text(int from, int to) const   // tokens [from, to)
    {
        if (from >= to)
            return QString();
        return sql.mid(toks[from].begin, toks[to - 1].end - toks[from].begin);
    }
    // First token at depth 0 from `from` that is the word, or -1.
    int findTop(int from, const QString &word) const
    {
        int depth = 0;
        for (int i = from; i < toks.size(); ++i) {
            if (depth == 0 && toks[i].kind == Tok::Word && toks[i].upper == word)
                return i;
            depth += depthStep(toks[i]);
        }
        return -1;
    }
    int clauseEnd(int from) const
    {
        int depth = 0;
        for (int i = from; i < toks.size(); ++i) {
            if (depth == 0 && isClauseEnd(toks[i]))
                return i;
            depth += depthStep(toks[i]);
            if (depth < 0)
                return i;
        }
        return int(toks.size());
    }
    // Segments of [from, to) split at depth-0 commas, or at depth-0 ANDs not closing a BETWEEN.
    QVector<std::pair<int, int>> split(int from, int to, bool atAnd) const
    {
        QVector<std::pair<int, int>> out;
        int depth = 0, start = from;
        bool between = false;
        for (int i = from; i < to; ++i) {
            const Tok &t = toks[i];
            if (depth == 0 && atAnd && t.kind == Tok::Word && t.upper == "BETWEEN")
                between = true;
            const bool sep = depth == 0
                             && (atAnd ? t.kind == Tok::Word && t.upper == "AND" : t.kind == Tok::Punct && t.upper == ",");
            if (sep && atAnd && between) {
                between = false;
            } else if (sep) {
                out << std::make_pair(start, i);
                start = i + 1;
            }
            depth += depthStep(t);
        }
        out << std::make_pair(start, to);
        return out;
    }
    // Tokens of a column reference or an aggregate call starting at `from`; returns the end.
    int operandEnd(int from, int to) const
    {
        int i = from;
        if (i + 1 < to && toks[i].kind == Tok::Word && toks[i + 1].upper == "(") {
            int depth = 0;
            for (++i; i < to; ++i) {
                depth += depthStep(toks[i]);
                if (depth == 0)
                    return i + 1;
            }
            return to;
        }
        while (i < to && (toks[i].kind == Tok::Word || toks[i].kind == Tok::Quoted)) {
            ++i;
            if (i < to && toks[i].upper == ".")
                ++i;
            else
                break;
        }
        return i;
    }

    int addRange(const QJsonObject &rv)
    {
        onlyKeys(rv, {"schemaname", "relname", "inh", "relpersistence", "alias", "location"}, QStringLiteral("the FROM item"));
        const QString schema = rv.value("schemaname").toString();
        const QString name = rv.value("relname").toString();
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

    static QJsonArray conjuncts(const QJsonObject &node)
    {
        const QJsonObject b = node.value("BoolExpr").toObject();
        if (!b.isEmpty() && b.value("boolop").toString() == QLatin1String("AND_EXPR"))
            return b.value("args").toArray();
        return QJsonArray{node};
    }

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
        if (type != QLatin1String("JOIN_INNER") && kind == TacJoinKind::Inner)
            cannot(QStringLiteral("a join the builder cannot show"));
        fromNode(j.value("larg"));
        if (!j.value("rarg").toObject().contains("RangeVar"))
            cannot(QStringLiteral("a join nested on its right side"));
        const int k = addRange(j.value("rarg").toObject().value("RangeVar").toObject());
        joined[k] = true;
        if (!j.contains("quals")) {
            if (kind != TacJoinKind::Inner)
                cannot(QStringLiteral("an outer join without a condition"));
            return;
        }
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

    int findRow(int source, const QString &col, TacAggregate aggregate, const std::function<bool(const TacQueryField &)> &free) const
    {
        for (int i = 0; i < q.fields.size(); ++i) {
            const TacQueryField &f = q.fields[i];
            if (f.source == source && f.column == col && f.aggregate == aggregate && free(f))
                return i;
        }
        return -1;
    }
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
            if (fields.size() == 1)
                for (int i = 0; i < q.fields.size(); ++i)
                    if (q.fields[i].output && !q.fields[i].alias.isEmpty() && q.fields[i].alias == sval(fields[0]) && free(q.fields[i]))
                        return i;
            auto [of, col] = column(ref);
            return rowFor(of, col, TacAggregate::None, free);
        }
        const TacAggregate aggregate = aggregateOf(node);
        if (aggregate == TacAggregate::None && !source.isEmpty()) {
            if (node.contains("A_Const"))
                cannot(QStringLiteral("a grouping or sort by a position in the column list"));
            try {
                checkExpression(source);
            } catch (const std::exception &e) {
                cannot(QString::fromUtf8(e.what()));
            }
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
        auto [of, col] = column(node.value("FuncCall").toObject().value("args").toArray()[0].toObject().value("ColumnRef").toObject());
        return rowFor(of, col, aggregate, free);
    }

    void targets(const QJsonArray &list)
    {
        const int fromTok = findTop(1, QStringLiteral("FROM"));
        const auto segments = split(1, fromTok < 0 ? int(toks.size()) : fromTok, false);
        if (segments.size() != list.size())
            cannot(QStringLiteral("a column list the builder cannot show"));
        for (int i = 0; i < list.size(); ++i) {
            const QJsonObject rt = list[i].toObject().value("ResTarget").toObject();
            const QJsonObject val = rt.value("val").toObject();
            const QJsonArray fields = val.value("ColumnRef").toObject().value("fields").toArray();
            if (!fields.isEmpty() && fields.last().toObject().contains("A_Star")) {
                if (list.size() != 1 || fields.size() != 1)
                    cannot(QStringLiteral("\"*\" beside other columns"));
                continue;
            }
            TacQueryField f;
            f.alias = rt.value("name").toString();
            if (val.contains("ColumnRef")) {
                std::tie(f.source, f.column) = column(val.value("ColumnRef").toObject());
            } else if (const TacAggregate aggregate = aggregateOf(val); aggregate != TacAggregate::None) {
                f.aggregate = aggregate;
                std::tie(f.source, f.column) =
                    column(val.value("FuncCall").toObject().value("args").toArray()[0].toObject().value("ColumnRef").toObject());
            } else {
                int begin = segments[i].first, end = segments[i].second;
                if (!f.alias.isEmpty()) {
                    --end;   // the alias
                    if (end > begin && toks[end - 1].upper == QLatin1String("AS"))
                        --end;
                }
                // COUNT/SUM/AVG/MIN/MAX of an expression: an expression row with that aggregate
                const TacAggregate ofExpression = aggregateOf(val, AggregateArgument::Expression);
                if (ofExpression != TacAggregate::None && end - begin > 3 && toks[begin + 1].upper == QLatin1String("(")
                    && toks[end - 1].upper == QLatin1String(")")) {
                    f.aggregate = ofExpression;
                    begin += 2;
                    --end;
                }
                f.expression = text(begin, end).trimmed();
                if (f.expression.isEmpty())
                    cannot(QStringLiteral("a column list the builder cannot show"));
            }
            q.fields << f;
        }
    }

    // The source text of each item of the GROUP BY or ORDER BY clause (without ASC or DESC);
    // empty when the text does not split into `count` items.
    QStringList clauseItems(const QString &keyword, int count) const
    {
        const int kw = findTop(0, keyword);
        if (count == 0 || kw < 0 || kw + 1 >= toks.size() || toks[kw + 1].upper != QLatin1String("BY"))
            return {};
        QStringList out;
        for (auto [from, to] : split(kw + 2, clauseEnd(kw + 2), false)) {
            while (keyword == QLatin1String("ORDER") && to > from && (toks[to - 1].upper == QLatin1String("ASC") || toks[to - 1].upper == QLatin1String("DESC")))
                --to;
            out << text(from, to).trimmed();
        }
        return out.size() == count ? out : QStringList();
    }

    // "(expression) criteria", as the builder writes the criteria of an expression row: the
    // criteria go to the row of that expression (a hidden one when the list has none).
    bool expressionCriteria(int from, int to, bool having)
    {
        if (from >= to || toks[from].upper != QLatin1String("("))
            return false;
        int close = from, depth = 0;
        for (; close < to; ++close) {
            depth += depthStep(toks[close]);
            if (depth == 0)
                break;
        }
        if (close >= to - 1)
            return false;
        const QString expression = text(from + 1, close).trimmed();
        const QString criteria = text(close + 1, to);
        try {
            checkExpression(expression);
            checkCriteria(criteria, false);
        } catch (const std::exception &) {
            return false;
        }
        int row = -1;
        for (int i = 0; i < q.fields.size() && row < 0; ++i)
            if (q.fields[i].isExpression() && q.fields[i].criteria.isEmpty()
                && (q.fields[i].aggregate != TacAggregate::None) == having && q.fieldSql(q.fields[i]) == expression)
                row = i;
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
        const int kw = findTop(0, keyword);
        if (kw < 0)
            cannot(QStringLiteral("a condition the builder cannot find in the text"));
        const auto segments = split(kw + 1, clauseEnd(kw + 1), true);
        const QJsonArray conds = conjuncts(clause);
        if (segments.size() != conds.size())
            cannot(QStringLiteral("a condition other than conditions joined by AND"));
        for (int i = 0; i < conds.size(); ++i) {
            const QJsonObject cond = conds[i].toObject();
            int l, r;
            QString lc, rc;
            if (!having && linkPair(cond, l, lc, r, rc) && !joined[std::max(l, r)]) {
                q.addLink(l, lc, r, rc);
                continue;
            }
            if (expressionCriteria(segments[i].first, segments[i].second, having))
                continue;
            const QJsonObject operand = conditionOperand(cond);
            if (operand.isEmpty() || (having == (aggregateOf(operand) == TacAggregate::None)) || (!having && !operand.contains("ColumnRef")))
                cannot(having ? QStringLiteral("a HAVING condition other than one on an aggregate of a column")
                              : QStringLiteral("a condition other than one on a column"));
            const auto [from, to] = segments[i];
            const QString criteria = text(operandEnd(from, to), to);
            try {
                checkCriteria(criteria, having);
            } catch (const std::exception &e) {
                cannot(QString::fromUtf8(e.what()));
            }
            const int row = rowOfOperand(operand, [](const TacQueryField &f) { return f.criteria.isEmpty(); });
            q.fields[row].criteria = criteria;
        }
    }

    void select(const QJsonObject &s)
    {
        onlyKeys(s, {"targetList", "fromClause", "whereClause", "groupClause", "havingClause", "sortClause", "limitOption", "op"},
                 QStringLiteral("the statement"));
        if (s.value("op").toString() != QLatin1String("SETOP_NONE"))
            cannot(QStringLiteral("a set operation"));
        if (toks.isEmpty() || toks[0].upper != QLatin1String("SELECT"))
            cannot(QStringLiteral("a statement that does not start with SELECT"));
        if (!s.contains("fromClause"))
            cannot(QStringLiteral("a SELECT without FROM"));
        for (const QJsonValue &item : s.value("fromClause").toArray())
            fromNode(item);
        targets(s.value("targetList").toArray());
        if (s.contains("whereClause"))
            conditions(s.value("whereClause").toObject(), QStringLiteral("WHERE"), false);
        const QJsonArray groups = s.value("groupClause").toArray();
        const QStringList groupTexts = clauseItems(QStringLiteral("GROUP"), int(groups.size()));
        for (int g = 0; g < groups.size(); ++g) {
            const int row = rowOfOperand(groups[g].toObject(), [](const TacQueryField &f) { return !f.grouping; }, groupTexts.value(g));
            if (q.fields[row].aggregate != TacAggregate::None)
                cannot(QStringLiteral("a grouping by an aggregate"));
            q.fields[row].grouping = true;
        }
        if (s.contains("havingClause"))
            conditions(s.value("havingClause").toObject(), QStringLiteral("HAVING"), true);
        int order = 0;
        const QJsonArray sorts = s.value("sortClause").toArray();
        const QStringList sortTexts = clauseItems(QStringLiteral("ORDER"), int(sorts.size()));
        for (int i = 0; i < sorts.size(); ++i) {
            const QJsonObject by = sorts[i].toObject().value("SortBy").toObject();
            onlyKeys(by, {"node", "sortby_dir", "sortby_nulls", "location"}, QStringLiteral("the sort"));
            if (by.value("sortby_nulls").toString() != QLatin1String("SORTBY_NULLS_DEFAULT"))
                cannot(QStringLiteral("a sort with NULLS FIRST or LAST"));
            const int row = rowOfOperand(by.value("node").toObject(), [](const TacQueryField &f) { return f.sort == TacSortType::None; },
                                         sortTexts.value(i));
            q.fields[row].sort = by.value("sortby_dir").toString() == QLatin1String("SORTBY_DESC") ? TacSortType::Desc : TacSortType::Asc;
            q.fields[row].sortOrder = ++order;
        }
    }
};

// Text written into one line of SQL must not end the statement or comment out what follows.
bool endsOrComments(const QString &text)
{
    int gap = 0;   // what lies between code runs: strings, quoted names, comments
    for (const CodeSpan &span : codeSpans(text)) {
        if (text.mid(span.begin, span.end - span.begin).contains(QLatin1Char(';')))
            return true;
        if (span.begin > gap && (text[gap] == QLatin1Char('-') || text[gap] == QLatin1Char('/')))
            return true;
        gap = span.end;
    }
    return gap < text.size() && (text[gap] == QLatin1Char('-') || text[gap] == QLatin1Char('/'));
}

} // namespace

TacQuery readQuerySql(const QString &sql, TacMetadataContainer &metadata, bool denyIntoClause)
{
    bool empty = false;
    const QJsonObject stmt = parseOne(sql, &empty);
    if (empty)
        return TacQuery();
    if (!stmt.contains("SelectStmt"))
        cannot(QStringLiteral("the statement is not a SELECT"));
    const QJsonObject select = stmt.value("SelectStmt").toObject();
    if (select.contains("intoClause") && denyIntoClause)
        throw EAqbSyntaxError(QStringLiteral("The INTO clause is not allowed"), 0);
    if (!metadata.loaded())
        cannot(QStringLiteral("the builder has no metadata"));
    Reader reader(sql, metadata);
    reader.select(select);
    return reader.q;
}

void checkCriteria(const QString &criteria, bool aggregate)
{
    const QString lhs = aggregate ? QStringLiteral("count(c)") : QStringLiteral("c");
    const QString message = QStringLiteral("The criteria \"") + criteria
                            + QStringLiteral("\" is not one condition on the column (for example = 5, like 'A%', is null, between 1 and 3)");
    if (criteria.trimmed().isEmpty() || endsOrComments(criteria))
        throw std::runtime_error(message.toStdString());
    const QString prefix = QStringLiteral("SELECT 1 FROM t ") + (aggregate ? QStringLiteral("HAVING ") : QStringLiteral("WHERE "));
    QJsonObject stmt;
    try {
        stmt = parseOne(prefix + lhs + QLatin1Char(' ') + criteria);
    } catch (const EAqbCannotFollow &) {
        throw std::runtime_error(message.toStdString());
    }
    const QJsonObject s = stmt.value("SelectStmt").toObject();
    const QString clause = aggregate ? QStringLiteral("havingClause") : QStringLiteral("whereClause");
    if (!hasOnlyKeys(s, {"targetList", "fromClause", clause, "limitOption", "op"}))
        throw std::runtime_error(message.toStdString());
    const QJsonObject operand = conditionOperand(s.value(clause).toObject());
    const bool ok = aggregate ? aggregateOf(operand) == TacAggregate::Count
                              : operand.value("ColumnRef").toObject().value("fields").toArray().size() == 1
                                    && sval(operand.value("ColumnRef").toObject().value("fields").toArray()[0]) == QLatin1String("c");
    // the operand must be the first thing of the condition: "c + 1 = 2" fails here
    if (!ok || operand.value(operand.keys().value(0)).toObject().value("location").toInt() != prefix.size())
        throw std::runtime_error(message.toStdString());
}

void checkExpression(const QString &expression)
{
    const QString message = QStringLiteral("\"") + expression + QStringLiteral("\" is not one expression (give an alias in the Alias column)");
    if (endsOrComments(expression))
        throw std::runtime_error(message.toStdString());
    QJsonObject stmt;
    try {
        stmt = parseOne(QStringLiteral("SELECT ") + expression);
    } catch (const EAqbCannotFollow &) {
        throw std::runtime_error(message.toStdString());
    }
    const QJsonObject s = stmt.value("SelectStmt").toObject();
    const QJsonArray targets = s.value("targetList").toArray();
    if (!hasOnlyKeys(s, {"targetList", "limitOption", "op"}) || targets.size() != 1
        || targets[0].toObject().value("ResTarget").toObject().contains("name"))
        throw std::runtime_error(message.toStdString());
}

} // namespace qv

namespace qv {

namespace {

// The expression of "SELECT expression", or nothing when the text is not one expression.
QJsonObject expressionTree(const QString &expression)
{
    try {
        const QJsonArray targets = parseOne(QStringLiteral("SELECT ") + expression).value("SelectStmt").toObject().value("targetList").toArray();
        if (targets.size() == 1)
            return targets[0].toObject().value("ResTarget").toObject().value("val").toObject();
    } catch (const EAqbCannotFollow &) {
    }
    return QJsonObject();
}

bool holdsAggregate(const QJsonValue &node)
{
    static const QStringList aggregates = {
        "count", "sum", "avg", "min", "max", "string_agg", "array_agg", "json_agg", "jsonb_agg", "json_object_agg",
        "jsonb_object_agg", "xmlagg", "bool_and", "bool_or", "every", "bit_and", "bit_or", "bit_xor", "stddev",
        "stddev_pop", "stddev_samp", "variance", "var_pop", "var_samp", "corr", "covar_pop", "covar_samp",
        "regr_avgx", "regr_avgy", "regr_count", "regr_intercept", "regr_r2", "regr_slope", "regr_sxx", "regr_sxy",
        "regr_syy", "mode", "percentile_cont", "percentile_disc", "range_agg", "range_intersect_agg"};
    if (node.isArray()) {
        for (const QJsonValue &item : node.toArray())
            if (holdsAggregate(item))
                return true;
        return false;
    }
    if (!node.isObject())
        return false;
    const QJsonObject o = node.toObject();
    const QJsonObject call = o.value("FuncCall").toObject();
    if (!call.isEmpty()) {
        const QJsonArray name = call.value("funcname").toArray();
        if (call.contains("agg_star") || call.contains("agg_distinct") || call.contains("agg_order") || call.contains("agg_filter")
            || call.contains("over") || call.contains("agg_within_group")
            || (!name.isEmpty() && aggregates.contains(sval(name.last()).toLower())))
            return true;
    }
    for (auto it = o.begin(); it != o.end(); ++it)
        if (holdsAggregate(it.value()))
            return true;
    return false;
}

} // namespace

bool expressionIsConstant(const QString &expression)
{
    const QJsonObject tree = expressionTree(expression);
    return tree.contains("A_Const") || (tree.contains("TypeCast") && tree.value("TypeCast").toObject().value("arg").toObject().contains("A_Const"));
}

bool expressionAggregates(const QString &expression) { return holdsAggregate(expressionTree(expression)); }

} // namespace qv
