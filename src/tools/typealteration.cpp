/*
 * Decides whether a domain or enum type of the target can be changed into the source's definition
 * with ALTER statements instead of being dropped and created again. Each side's CREATE text is
 * parsed into a tree. Domains compare their base type, default, NOT NULL and checks. Enums compare
 * label lists. The result is either the statements with inPlace set, or a caution ending in
 * kDropped, or the default result when either text is not the expected statement.
 */
#include "typealteration.h"
#include "scriptparsetree.h"

#include "platform/db/pgquote.h"

#include <QHash>
#include <QRegularExpression>

namespace qv {

using namespace parsetree;

namespace {

const QString kDropped = QStringLiteral("the script drops it and creates it again, which the server refuses while a "
                                        "column or another object uses it");

// The statement's tree under `kind` ({} when the text is not that statement).
QJsonObject statementTree(const TDBObject &o, const char *kind)
{
    try {
        return obj(parseStatement(o.text.toUtf8()), kind);
    } catch (const std::exception &) {
        return QJsonObject();
    }
}

// A domain's parts as compared and as written.
struct DomainParts {
    QString base;                    // type and collation, compared
    QString defaultTree, defaultText;
    bool notNull = false;
    QHash<QString, QString> checks;  // name ("" = unnamed, by its expression): compared form
    QHash<QString, QString> checkTexts;
    QStringList checkOrder;
    bool ok = false;
};

DomainParts domainParts(const TDBObject &o)
{
    DomainParts p;
    const QJsonObject node = statementTree(o, "CreateDomainStmt");
    if (node.isEmpty())
        return p;
    const QByteArray bytes = o.text.toUtf8();
    p.base = strippedText(QJsonArray{obj(node, "typeName"), obj(node, "collClause")});
    const QJsonArray constraints = arr(node, "constraints");
    // A constraint's text runs from its location to the next constraint's location, and the last
    // one runs to the final ';'. In "CREATE DOMAIN d int NOT NULL CHECK (VALUE > 0);" the check's
    // text is "CHECK (VALUE > 0)". The slicing uses the UTF-8 bytes because the locations are byte
    // offsets.
    int end = bytes.lastIndexOf(';');
    if (end < 0)
        end = int(bytes.size());
    for (int i = 0; i < constraints.size(); ++i) {
        const QJsonObject k = obj(constraints.at(i).toObject(), "Constraint");
        const int next = i + 1 < constraints.size() ? loc(obj(constraints.at(i + 1).toObject(), "Constraint")) : end;
        const QString text = loc(k) >= 0 ? QString::fromUtf8(bytes.mid(loc(k), next - loc(k))).trimmed() : QString();
        const QString contype = str(k, "contype");
        if (contype == QLatin1String("CONSTR_NOTNULL")) {
            p.notNull = true;
        } else if (contype == QLatin1String("CONSTR_DEFAULT")) {
            p.defaultTree = strippedText(obj(k, "raw_expr"));
            // Only the expression is kept: "DEFAULT 0" becomes "0", ready for SET DEFAULT.
            p.defaultText = QString(text).remove(QRegularExpression(QStringLiteral("^DEFAULT\\s+"),
                                                                    QRegularExpression::CaseInsensitiveOption));
        } else if (contype == QLatin1String("CONSTR_CHECK")) {
            const QString compared = strippedText(obj(k, "raw_expr"));
            const QString name = str(k, "conname");
            // An unnamed check is keyed by "(" plus its compared expression, so it matches only
            // the same expression on the other side, and the prefix marks it as unnamed for
            // alterDomain.
            const QString id = name.isEmpty() ? QStringLiteral("(") + compared : name;
            p.checks.insert(id, compared);
            p.checkTexts.insert(id, text);
            p.checkOrder << id;
        }
    }
    p.ok = true;
    return p;
}

QString labelsCaution(const QStringList &source, const QStringList &target)
{
    // A target label that the source lacks is reported first. Otherwise every target label is
    // among the source's, so only their order can differ.
    for (const QString &l : target)
        if (!source.contains(l))
            return QStringLiteral("label %1 is removed, which the server cannot do in place: ").arg(quoteLiteral(l)) + kDropped;
    return QStringLiteral("its labels are reordered, which the server cannot do in place: ") + kDropped;
}

QStringList enumLabels(const QJsonObject &node)
{
    QStringList labels;
    for (const QJsonValue &v : arr(node, "vals"))
        labels << sval(v);
    return labels;
}

} // namespace

TTypeAlteration alterDomain(const TDBObject &source, const TDBObject &target)
{
    TTypeAlteration a;
    const DomainParts s = domainParts(source), t = domainParts(target);
    if (!s.ok || !t.ok)
        return a;
    if (s.base != t.base) {
        a.caution = QStringLiteral("its base type or collation changes, which the server cannot do in place: ") + kDropped;
        return a;
    }
    const QString domain = QStringLiteral("ALTER DOMAIN ") + qualified(target.schema, target.name) + QLatin1Char(' ');
    for (const QString &id : t.checkOrder) {
        // The contains test is needed because value() gives an empty string for a missing id. A
        // target check the source lacks is dropped, and so is one whose expression differs.
        if (s.checks.value(id) == t.checks.value(id) && s.checks.contains(id))
            continue;
        if (id.startsWith(QLatin1Char('('))) {
            a.caution = QStringLiteral("a check without a name is removed, which cannot be named in a script: ") + kDropped;
            return a;
        }
        a.statements << domain + QStringLiteral("DROP CONSTRAINT ") + quoteIdent(id) + QLatin1Char(';');
    }
    // Defaults are compared by their stripped trees, so differences of layout alone write nothing,
    // while the source's own text is what gets written.
    if (s.defaultTree != t.defaultTree)
        a.statements << domain + (s.defaultText.isEmpty() ? QStringLiteral("DROP DEFAULT;")
                                                          : QStringLiteral("SET DEFAULT ") + s.defaultText + QLatin1Char(';'));
    if (s.notNull != t.notNull)
        a.statements << domain + (s.notNull ? QStringLiteral("SET NOT NULL;") : QStringLiteral("DROP NOT NULL;"));
    // These checks are added after the first loop's drops, so a changed named check is dropped and
    // then added again under the same name.
    for (const QString &id : s.checkOrder)
        if (!(t.checks.contains(id) && t.checks.value(id) == s.checks.value(id)))
            a.statements << domain + QStringLiteral("ADD ") + s.checkTexts.value(id) + QLatin1Char(';');
    a.inPlace = true;
    return a;
}

TTypeAlteration alterType(const TDBObject &source, const TDBObject &target)
{
    TTypeAlteration a;
    const QJsonObject s = statementTree(source, "CreateEnumStmt"), t = statementTree(target, "CreateEnumStmt");
    if (s.isEmpty() || t.isEmpty())
        return a;   // a composite type, or one changed into another kind
    const QStringList sl = enumLabels(s), tl = enumLabels(t);
    // in place when the target's labels come in the source's order: only labels are added
    qsizetype at = 0;
    for (const QString &l : sl)
        if (at < tl.size() && tl.at(at) == l)
            ++at;
    if (at < tl.size()) {
        a.caution = labelsCaution(sl, tl);
        return a;
    }
    const QString type = QStringLiteral("ALTER TYPE ") + qualified(target.schema, target.name) + QStringLiteral(" ADD VALUE ");
    for (qsizetype i = 0; i < sl.size(); ++i) {
        if (tl.contains(sl.at(i)))
            continue;
        QString place;
        // The statements are written in the source's order, so the label before this one already
        // exists, either in the target or through an earlier statement. For source [x,a] and
        // target [a], x goes BEFORE 'a'. When the target has no labels, no position is written.
        if (i > 0)
            place = QStringLiteral(" AFTER ") + quoteLiteral(sl.at(i - 1));
        else if (!tl.isEmpty())
            place = QStringLiteral(" BEFORE ") + quoteLiteral(tl.first());
        a.statements << type + quoteLiteral(sl.at(i)) + place + QLatin1Char(';');
        a.addedLabels << sl.at(i);
    }
    a.inPlace = true;
    return a;
}

} // namespace qv
