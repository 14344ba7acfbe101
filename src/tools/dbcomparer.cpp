/*
 * Builds a schema-change script that makes the target's structure match the source's.
 * CompareDatabases indexes both sides' compared objects by key, reads the base type of every
 * domain, works out retyped columns and the views that must be dropped and made again, then walks
 * kDropOrder over the target and kCreateOrder over the source, recording statements through add
 * into m_statements. Domains and enums that can change in place are kept in `altered` and their
 * ALTERs written at creation time; cautionUsesOfNewLabels then marks statements using labels they
 * add. scriptLines wraps the recorded texts with session settings; entries without text appear
 * only in the summary.
 */
#include "dbcomparer.h"
#include "columnretype.h"
#include "comparetargetcatalog.h"
#include "scriptparsetree.h"
#include "typealteration.h"

#include "platform/db/pgquote.h"

#include <QHash>
#include <QSet>
#include <algorithm>

namespace qv {

namespace {

// The order in which kinds are dropped: what depends on others first.
const TDBObjectType kDropOrder[] = {dboTrigger, dboFKey, dboCheck, dboConstraint, dboUnique, dboPKey, dboIndex,
                                    dboView, dboFunction, dboProcedure, dboTable, dboSequence, dboDomain, dboType};
// The order in which kinds are created.
const TDBObjectType kCreateOrder[] = {dboType, dboDomain, dboSequence, dboTable, dboFunction, dboProcedure, dboView,
                                      dboIndex, dboPKey, dboUnique, dboCheck, dboConstraint, dboFKey, dboTrigger,
                                      dboDescription};

// Kinds whose changes are written as a drop and a new creation.
bool recreatedOnChange(TDBObjectType t)
{
    // True for every kind except tables, sequences, comments, functions and procedures; the caller
    // still drops and re-creates a function or procedure whose return key changed.
    return t != dboTable && t != dboSequence && t != dboDescription && t != dboFunction && t != dboProcedure;
}

bool functionKind(TDBObjectType t) { return t == dboFunction || t == dboProcedure; }

QString tableOf(const TDBObject &o)
{
    return qualified(o.schema, o.table);
}

// Every form except a comment's carries IF EXISTS; a comment's drop is its dropName text as it
// stands. Functions and procedures take their identity (argument list) because overloads share a
// name.
QString dropStatement(const TDBObject &o)
{
    switch (o.type) {
    case dboTrigger:
        return QStringLiteral("DROP TRIGGER IF EXISTS %1 ON %2;").arg(quoteIdent(o.name), tableOf(o));
    case dboFKey:
    case dboCheck:
    case dboConstraint:
    case dboUnique:
    case dboPKey:
        return QStringLiteral("ALTER TABLE %1 DROP CONSTRAINT IF EXISTS %2;").arg(tableOf(o), quoteIdent(o.name));
    case dboFunction:
    case dboProcedure:
        return QStringLiteral("DROP %1 IF EXISTS %2(%3);").arg(o.dropKeyword, qualified(o.schema, o.name), o.identity);
    case dboDescription:
        return o.dropName;
    default:
        return QStringLiteral("DROP %1 IF EXISTS %2;").arg(o.dropKeyword, qualified(o.schema, o.name));
    }
}

// The name shown in the summary and log. Example: function f with identity "pg_catalog.int4, text"
// gives "f(int4, text)"; trigger t on table x gives "x.t"; any comment shows as "comment".
QString displayName(const TDBObject &o)
{
    if (o.type == dboDescription)
        return QStringLiteral("comment");
    if (functionKind(o.type))
        return o.name + QLatin1Char('(') + QString(o.identity).remove(QStringLiteral("pg_catalog.")) + QLatin1Char(')');
    return o.table.isEmpty() ? o.name : o.table + QLatin1Char('.') + o.name;
}

// Tables never differ as a whole here: compareTable handles them column by column. Other kinds
// differ when their normalized texts differ.
bool differs(const TDBObject &a, const TDBObject &b)
{
    if (a.type == dboTable)
        return false;   // compared column by column
    return a.normalized != b.normalized;
}

} // namespace

// An empty ObjectTypes means every kind is compared. Comments always pass this overload; the
// object overload filters them by the kind they describe.
bool TDBComparer::compared(TDBObjectType type) const
{
    if (ObjectTypes.isEmpty() || type == dboDescription)
        return true;
    return ObjectTypes.contains(type);
}

// A comment counts only when the kind it describes is compared; one whose describedType is itself
// dboDescription is left out.
bool TDBComparer::compared(const TDBObject &o) const
{
    if (o.type != dboDescription)
        return compared(o.type);
    return o.describedType != dboDescription && compared(o.describedType);
}

// Every recorded statement, including text-less summary entries, keeps its order here; scriptLines
// and the summary read them back in that order.
void TDBComparer::add(TDBObjectType type, TDBOperation op, const QString &name, const QString &text,
                      const QString &caution)
{
    // a difference left as it is has no text: it is said in the summary only
    m_statements.append({type, op, name, text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n')), caution});
    if (!caution.isEmpty() && OnLogNextLine)
        OnLogNextLine(QStringLiteral("Caution: %1 %2").arg(name, caution));
}

// Decides whether an ALTER COLUMN TYPE may go without USING. The target's catalog answers when it
// knows both types; otherwise both types are resolved through domains and accepted when the
// target's base type takes the source's as a string, or both built-in types fall in the same
// category.
bool TDBComparer::convertsByAssignment(const TDBColumn &from, const TDBColumn &to) const
{
    if (TargetCatalog)
        if (const std::optional<bool> known = TargetCatalog->convertsByAssignment(from.typeText, to.typeText))
            return *known;
    // a type the target's server does not know yet (a domain the script creates) converts as
    // its base type: an explicit cast into a domain over varchar(n) would cut the values, and
    // any type goes into a string type on assignment, its length checked
    const QJsonObject toBase = baseType(to.typeTree);
    if (takesAsString(baseType(from.typeTree), toBase))
        return true;
    const std::optional<QString> category = builtinTypeCategory(baseType(from.typeTree));
    return category && category == builtinTypeCategory(toBase);
}

// Follows domain to base type through m_domainBases. An unqualified name takes any domain of that
// name; a qualified one only a domain of that schema or one with no schema; the last match wins.
// Array bounds carry over, so a column of mydom[] with mydom over varchar(10) resolves to
// varchar(10) with those bounds.
QJsonObject TDBComparer::baseType(const QJsonObject &typeTree) const
{
    QJsonObject type = typeTree;
    // At most eight steps, so domains that name each other in a ring cannot loop forever.
    for (int depth = 0; depth < 8; ++depth) {
        const QStringList n = parsetree::names(parsetree::arr(type, "names"));
        if (n.isEmpty())
            break;
        const QJsonObject *base = nullptr;
        for (const auto &[schema, tree] : m_domainBases.value(n.last()))
            if (n.size() == 1 || schema.isEmpty() || schema == n.first())
                base = &tree;
        if (!base)
            break;
        const QJsonArray bounds = parsetree::arr(type, "arrayBounds");
        type = *base;
        if (!bounds.isEmpty())
            type.insert(QStringLiteral("arrayBounds"), bounds);
    }
    return type;
}

// Each call starts from an empty statement list. The hashes hold pointers into `source` and
// `target`, which must stay unchanged during the call.
void TDBComparer::CompareDatabases(const TDBStructure &source, const TDBStructure &target)
{
    m_statements.clear();
    QHash<QString, const TDBObject *> src, tgt;
    for (const TDBObject &o : source.objects)
        if (compared(o))
            src.insert(o.key(), &o);
    for (const TDBObject &o : target.objects)
        if (compared(o))
            tgt.insert(o.key(), &o);

    // Domains from both sides are read, so a column typed by a domain on either side resolves to
    // its base; entries are keyed by name, with the schema kept for baseType's match.
    m_domainBases.clear();
    for (const TDBStructure *side : {&source, &target})
        for (const TDBObject &o : side->objects) {
            if (o.type != dboDomain)
                continue;
            try {
                // A domain whose text does not parse as CREATE DOMAIN gets no entry, and baseType
                // stops at it.
                const QJsonObject node = parsetree::obj(parsetree::parseStatement(o.text.toUtf8()), "CreateDomainStmt");
                if (!node.isEmpty())
                    m_domainBases[o.name].append({o.schema, parsetree::stripped(parsetree::obj(node, "typeName")).toObject()});
            } catch (const std::exception &) {
                // not read as a domain: its columns convert as an unknown type
            }
        }

    QSet<QString> recreated;   // dropped to be created again
    QHash<QString, TTypeAlteration> altered;   // domains and enums changed in place
    QSet<QString> newTables;   // tables the script creates
    // Computed first because readViewsOfOtherSchemas and viewsToRebuild both need the retyped
    // columns.
    const QHash<QString, QSet<QString>> retyped = retypedColumns(source, target);
    readViewsOfOtherSchemas(retyped);
    const QSet<QString> rebuilt = viewsToRebuild(source, target, retyped);
    // comments that go away while their objects still stand
    for (const TDBObject &o : target.objects)
        if (o.type == dboDescription && compared(o) && !src.contains(o.key()))
            add(o.type, odbDescription, displayName(o), dropStatement(o));
    // Drop phase: kinds in kDropOrder, dependents first; within a kind the target's objects are
    // walked from last to first.
    for (TDBObjectType kind : kDropOrder) {
        if (!compared(kind))
            continue;
        // Views of other schemas go just before the compared schema's own views, since they may
        // read them.
        if (kind == dboView)
            addViewsOfOtherSchemas(odbDrop);   // they may read views of the compared schema
        for (auto it = target.objects.crbegin(); it != target.objects.crend(); ++it) {
            const TDBObject &o = *it;
            if (o.type != kind)
                continue;
            const TDBObject *s = src.value(o.key());
            bool drop = !s;
            QString caution;
            // A view to rebuild is dropped even when its own text is unchanged, and marked in
            // `recreated` so the create phase makes it again.
            if (s && rebuilt.contains(o.key())) {
                drop = true;
                recreated.insert(o.key());
            } else if (s && (kind == dboDomain || kind == dboType) && differs(*s, o)) {
                // a column using it stands in the way of a drop: changed in place where it can be
                TTypeAlteration a = kind == dboDomain ? alterDomain(*s, o) : alterType(*s, o);
                if (a.inPlace) {
                    altered.insert(o.key(), a);
                    continue;
                }
                caution = a.caution;
                drop = true;
                recreated.insert(o.key());
            } else if (s && differs(*s, o)) {
                // CREATE OR REPLACE cannot change a function's result type in PostgreSQL, so a
                // changed function is dropped and re-created only when its return key differs;
                // otherwise the create phase replaces it.
                const bool replaceable = functionKind(kind) && s->returnKey == o.returnKey;
                if (recreatedOnChange(kind) || (functionKind(kind) && !replaceable)) {
                    drop = true;
                    recreated.insert(o.key());
                }
            }
            // The caution, when any, is the one from a domain or type alteration that could not be
            // done in place.
            if (drop)
                add(kind, odbDrop, displayName(o), dropStatement(o), caution);
        }
    }
    // the comments of the views made again go with them
    QSet<QString> remadeViews;
    // Collected by name, because a comment names its relation by name rather than by key.
    for (const TDBObject &o : source.objects)
        if (o.type == dboView && recreated.contains(o.key()))
            remadeViews.insert(o.name);
    for (TDBObjectType kind : kCreateOrder) {
        // Placed just before indexes, after views in kCreateOrder: other schemas' views then find
        // the compared schema's views standing, and remade views get back their triggers, indexes
        // and rules.
        if (kind == dboIndex) {
            addViewsOfOtherSchemas(odbCreate);   // once the compared schema's views stand
            addBelongingsOfRemadeViews(target, remadeViews);
        }
        // Even when sequences are not compared, source sequences owned by a table column and
        // absent from the target are created here, ahead of tables.
        if (kind == dboSequence && !compared(kind))
            createOwnedSequences(source, target);
        if (!compared(kind))
            continue;
        for (const TDBObject &o : source.objects) {
            if (o.type != kind || !compared(o))
                continue;
            const TDBObject *t = tgt.value(o.key());
            // Objects written inside their table's CREATE text are skipped when that table is new
            // in this script; matched by table name.
            if (o.inTableText && newTables.contains(o.table))
                continue;   // created with its table
            // a comment goes with the object it is on when that is dropped and made again
            const bool commentOfRemade = kind == dboDescription && (remadeViews.contains(o.relation) ||
                                                                    recreated.contains(o.describedKey));
            // Created when missing from the target, dropped earlier to be made again, or a comment
            // on such an object; the text carries its grants and refresh appended.
            if (!t || recreated.contains(o.key()) || commentOfRemade) {
                add(kind, odbCreate, displayName(o), o.text + o.grants + o.refresh);
                if (kind == dboTable)
                    newTables.insert(o.name);
                continue;
            }
            // A trigger's firing state is compared apart from its text; an empty state in the
            // source means ENABLE.
            if (kind == dboTrigger && o.firingState != t->firingState) {
                const QString state = o.firingState.isEmpty() ? QStringLiteral("ENABLE") : o.firingState;
                add(kind, odbAlter, displayName(o),
                    QStringLiteral("ALTER TABLE %1 %2 TRIGGER %3;").arg(tableOf(o), state, quoteIdent(o.name)));
            }
            // Existing objects: tables go column by column, in-place domain and enum changes emit
            // their stored statements, and other differing objects get a kind-specific form.
            if (kind == dboTable) {
                compareTable(o, *t);
            } else if (const auto a = altered.constFind(o.key()); a != altered.constEnd()) {
                for (const QString &statement : a->statements)
                    add(kind, odbAlter, displayName(o), statement);
            } else if (differs(o, *t)) {
                if (kind == dboSequence) {
                    // Only the first line of the CREATE text is kept and rewritten, e.g. "CREATE
                    // SEQUENCE IF NOT EXISTS s START 5" becomes "ALTER SEQUENCE s START 5".
                    QString alter = o.text.section(QLatin1Char('\n'), 0, 0);
                    alter.replace(QRegularExpression(QStringLiteral("^\\s*CREATE\\s+SEQUENCE\\s+(IF\\s+NOT\\s+EXISTS\\s+)?"),
                                                     QRegularExpression::CaseInsensitiveOption),
                                  QStringLiteral("ALTER SEQUENCE "));
                    add(kind, odbAlter, displayName(o), alter);
                } else if (functionKind(kind)) {
                    // The keyword is kept through \1, so "CREATE FUNCTION f..." becomes "CREATE OR
                    // REPLACE FUNCTION f...".
                    QString text = o.text;
                    text.replace(QRegularExpression(QStringLiteral("^\\s*CREATE\\s+(FUNCTION|PROCEDURE)\\b"),
                                                    QRegularExpression::CaseInsensitiveOption),
                                 QStringLiteral("CREATE OR REPLACE \\1"));
                    add(kind, odbAlter, displayName(o), text);
                } else {
                    // Reached by differing kinds with no ALTER form here, such as a changed
                    // comment; the source text is added as it stands.
                    add(kind, odbDescription, displayName(o), o.text);
                }
            }
        }
    }
    // Runs last because it scans every statement already recorded.
    cautionUsesOfNewLabels(altered);
    if (OnLogNextLine)
        OnLogNextLine(QStringLiteral("Comparison finished: %1 statements").arg(scriptStatementCount()));
}

// Example: an enum gains label 'ok'; any other recorded statement whose text contains the quoted
// literal 'ok', such as a default, gets the caution, while the enum's own ALTER statements are
// skipped by exact text match. The match is a plain substring test, and cautions pile up joined by
// "; ".
void TDBComparer::cautionUsesOfNewLabels(const QHash<QString, TTypeAlteration> &altered)
{
    // a label added inside a transaction cannot be used before it commits
    for (const TTypeAlteration &a : altered) {
        for (const QString &label : a.addedLabels) {
            const QString literal = quoteLiteral(label);
            for (TScriptStatement &s : m_statements) {
                const QString text = s.lines.join(QLatin1Char('\n'));
                if (!text.contains(literal) || a.statements.contains(text))
                    continue;
                const QString caution =
                    QStringLiteral("uses label %1, which this script adds: the server refuses it until the label's "
                                   "transaction has committed, so applied as one transaction the script fails")
                        .arg(literal);
                s.caution = s.caution.isEmpty() ? caution : s.caution + QStringLiteral("; ") + caution;
                if (OnLogNextLine)
                    OnLogNextLine(QStringLiteral("Caution: %1 %2").arg(s.objectName, caution));
            }
        }
    }
}

// A column counts as retyped when its other properties match once collation is removed but its
// type or collation differs; columns whose other properties differ are left to compareTable.
// Result maps table name to column names, e.g. {"orders": {"total"}}.
QHash<QString, QSet<QString>> TDBComparer::retypedColumns(const TDBStructure &source, const TDBStructure &target) const
{
    QHash<QString, const TDBObject *> src;
    for (const TDBObject &o : source.objects)
        if (o.type == dboTable && compared(o.type))
            src.insert(o.key(), &o);
    QHash<QString, QSet<QString>> retyped;
    for (const TDBObject &t : target.objects) {
        const TDBObject *s = t.type == dboTable ? src.value(t.key()) : nullptr;
        if (!s)
            continue;
        for (const TDBColumn &tc : t.columns)
            for (const TDBColumn &sc : s->columns)
                if (sc.name == tc.name && withoutCollation(sc.otherTree) == withoutCollation(tc.otherTree) &&
                    (!sameColumnType(sc.typeTree, tc.typeTree, t.schema) ||
                     columnCollation(sc.otherTree) != columnCollation(tc.otherTree)))
                    retyped[t.name].insert(tc.name);
    }
    return retyped;
}

// Without a target catalog (the target is a script) only a caution entry is recorded, listing the
// retyped columns sorted as table.column. With one, views outside the target schema that read them
// are kept for dropping and re-creating, and compared-schema views reaching them through another
// schema set the caution for those drops.
void TDBComparer::readViewsOfOtherSchemas(const QHash<QString, QSet<QString>> &retyped)
{
    m_otherViews.clear();
    m_otherViewsCaution.clear();
    if (retyped.isEmpty() || !compared(dboView))
        return;
    if (!TargetCatalog) {
        QStringList columns;
        for (auto it = retyped.begin(); it != retyped.end(); ++it)
            for (const QString &c : it.value())
                columns << it.key() + QLatin1Char('.') + c;
        columns.sort();
        // said before Apply, with the columns
        add(dboView, odbOther, QStringLiteral("views of other schemas"), QString(),
            QStringLiteral("the target is a script: only its own views are known. A view of another schema "
                           "that reads a column whose type changes (%1) makes the apply fail.")
                .arg(columns.join(QStringLiteral(", "))));
        return;
    }
    QStringList throughOthers;
    for (const TDependentView &v : TargetCatalog->viewsReading(retyped)) {
        if (v.schema != TargetSchema)
            m_otherViews.append(v);
        else if (v.throughOtherSchema)
            throughOthers << v.name;
    }
    if (throughOthers.isEmpty())
        return;
    // such a view of the compared schema stands in the way of the other schema's view it reads
    m_otherViewsCaution = QStringLiteral("views %1 of the compared schema read it: the server refuses to drop it while "
                                         "they stand, and the apply fails")
                              .arg(throughOthers.join(QStringLiteral(", ")));
}

// Drops go in reverse of the catalog's order, creations in its order; the stored caution rides on
// each drop.
void TDBComparer::addViewsOfOtherSchemas(TDBOperation operation)
{
    const auto views = operation == odbDrop ? QVector<TDependentView>(m_otherViews.crbegin(), m_otherViews.crend())
                                            : m_otherViews;
    for (const TDependentView &v : views) {
        const QString name = v.schema + QLatin1Char('.') + v.name;
        if (operation == odbDrop)
            add(dboView, odbDrop, name,
                QStringLiteral("DROP %1 IF EXISTS %2;")
                    .arg(v.materialized ? QStringLiteral("MATERIALIZED VIEW") : QStringLiteral("VIEW"), qualified(v.schema, v.name)),
                m_otherViewsCaution);
        else
            add(dboView, odbCreate, name, v.createText);
    }
}

// Starts from the names of views whose text differs. Each pass adds any target view also in the
// source that uses a name already marked or reads a retyped column of a table it uses; its name
// then marks further views. Example: view a reads retyped t.c; view b uses a, and is taken in the
// same pass or the next. Passes stop once one adds nothing, so the count of passes is bounded by
// the number of views.
QSet<QString> TDBComparer::viewsToRebuild(const TDBStructure &source, const TDBStructure &target,
                                          const QHash<QString, QSet<QString>> &retyped) const
{
    // A view stands in the way of a change of the type of a column it reads, and of its own
    // re-creation when what it reads is made again: such views are dropped before and made
    // again after, views on them too. Their triggers and indexes go and come with them.
    QHash<QString, const TDBObject *> src;
    for (const TDBObject &o : source.objects)
        if (compared(o.type))
            src.insert(o.key(), &o);
    QSet<QString> rebuiltNames;             // views made again, by name
    for (const TDBObject &t : target.objects) {
        const TDBObject *s = src.value(t.key());
        if (s && t.type == dboView && differs(*s, t))
            rebuiltNames.insert(t.name);
    }
    // a view reads a retyped column when it names it (or takes every column) and reads its table
    auto readsRetyped = [&](const TDBObject &v, const QString &table) {
        const auto columns = retyped.constFind(table);
        if (columns == retyped.constEnd())
            return false;
        return v.columnsRead.contains(QStringLiteral("*")) || v.columnsRead.intersects(*columns);
    };
    QSet<QString> rebuilt;
    for (bool grew = true; grew;) {
        grew = false;
        for (const TDBObject &v : target.objects) {
            // Views missing from the source are skipped: the drop phase removes them anyway.
            if (v.type != dboView || rebuilt.contains(v.key()) || !src.contains(v.key()))
                continue;
            const bool reads = std::any_of(v.uses.begin(), v.uses.end(), [&](const QString &name) {
                return rebuiltNames.contains(name) || readsRetyped(v, name);
            });
            if (reads) {
                rebuilt.insert(v.key());
                rebuiltNames.insert(v.name);
                grew = true;
            }
        }
    }
    // Triggers and indexes on marked views join them, when the source has them too.
    for (const TDBObject &o : target.objects)
        if ((o.type == dboTrigger || o.type == dboIndex) && rebuiltNames.contains(o.table) && src.contains(o.key()))
            rebuilt.insert(o.key());
    return rebuilt;
}

// Kinds that are compared come back in the create phase from the source, so only uncompared
// triggers and indexes are taken here. With a catalog, its triggers, indexes and rules are
// re-created, a rule reported as a view; otherwise the script target's own triggers and indexes on
// remade views are re-created with their comments.
void TDBComparer::addBelongingsOfRemadeViews(const TDBStructure &target, const QSet<QString> &remadeViews)
{
    // kinds compared come back as the source has them; the others as the target had them
    const bool triggers = !compared(dboTrigger), indexes = !compared(dboIndex);
    QStringList views(remadeViews.begin(), remadeViews.end());
    views.sort();
    if (TargetCatalog) {
        QVector<std::pair<QString, QString>> relations;
        for (const QString &view : views)
            relations.append({TargetSchema, view});
        static const QHash<TBelonging::Kind, TDBObjectType> kinds{
            {TBelonging::Trigger, dboTrigger}, {TBelonging::Index, dboIndex}, {TBelonging::Rule, dboView}};
        for (const TBelonging &b : TargetCatalog->belongings(relations, triggers, indexes))
            add(kinds.value(b.kind), odbCreate, b.relation + QLatin1Char('.') + b.name, b.createText);
        return;
    }
    // a script's own triggers and indexes on them, with their comments (its rules are not read)
    for (const TDBObject &o : target.objects) {
        if (!((o.type == dboTrigger && triggers) || (o.type == dboIndex && indexes)) || !remadeViews.contains(o.table))
            continue;
        add(o.type, odbCreate, displayName(o), o.text);
        for (const TDBObject &d : target.objects)
            if (d.type == dboDescription && d.describedKey == o.key())
                add(d.type, odbCreate, displayName(d), d.text);
    }
}

void TDBComparer::createOwnedSequences(const TDBStructure &source, const TDBStructure &target)
{
    for (const TDBObject &o : source.objects) {
        // Only sequences with an owner table that the target lacks.
        if (o.type != dboSequence || o.ownerTable.isEmpty() || target.find(o.key()))
            continue;
        // A stand-alone table object is built only to compute the key under which the target holds
        // the owner table.
        TDBObject owner;
        owner.type = dboTable;
        owner.schema = o.schema;
        owner.name = o.ownerTable;
        const TDBObject *table = target.find(owner.key());
        const bool columnStands = table && std::any_of(table->columns.begin(), table->columns.end(),
                                                       [&](const TDBColumn &c) { return c.name == o.ownerColumn; });
        // a created table carries its OWNED BY; a column that stands gets it here
        add(dboSequence, odbCreate, displayName(o), columnStands ? o.text + QLatin1Char('\n') + o.ownedByText : o.text);
    }
}

// Drops columns the source lacks, adds those the target lacks, then for each common column records
// type or collation, default and NOT NULL changes as separate statements.
void TDBComparer::compareTable(const TDBObject &source, const TDBObject &target)
{
    const QString table = qualified(target.schema, target.name);
    QHash<QString, const TDBColumn *> srcColumns;
    for (const TDBColumn &c : source.columns)
        srcColumns.insert(c.name, &c);
    QSet<QString> targetNames;
    for (const TDBColumn &c : target.columns) {
        targetNames.insert(c.name);
        if (!srcColumns.contains(c.name))
            add(dboField, odbDrop, target.name + QLatin1Char('.') + c.name,
                QStringLiteral("ALTER TABLE %1 DROP COLUMN %2;").arg(table, quoteIdent(c.name)));
    }
    for (const TDBColumn &c : source.columns) {
        const QString name = target.name + QLatin1Char('.') + c.name;
        if (!targetNames.contains(c.name)) {
            add(dboField, odbCreate, name, QStringLiteral("ALTER TABLE %1 ADD COLUMN %2;").arg(table, c.text));
            continue;
        }
        // The matching target column is found by a scan; it exists because the name was in
        // targetNames.
        const TDBColumn *t = nullptr;
        for (const TDBColumn &x : target.columns)
            if (x.name == c.name)
                t = &x;
        const QString column = quoteIdent(c.name);
        // The column is skipped entirely, so none of its type, default or NOT NULL changes are
        // written either.
        if (withoutCollation(c.otherTree) != withoutCollation(t->otherTree)) {
            // an identity, a generated expression, a storage: said before Apply, and left
            add(dboField, odbOther, name, QString(),
                QStringLiteral("differs in a way that cannot be changed in place (identity, generated expression, "
                               "storage or compression): it is left as it is"));
            continue;
        }
        const QStringList collation = columnCollation(c.otherTree);
        const bool recollated = collation != columnCollation(t->otherTree);
        const bool retyped = !sameColumnType(c.typeTree, t->typeTree, target.schema);
        if (retyped || recollated) {
            // USING casts explicitly, and an explicit cast cuts a value to a shorter length
            // where the server's assignment refuses it: USING only where no assignment converts
            const QString type = recollated ? c.typeText + collateClause(collation) : c.typeText;
            // A collation-only change never takes USING. Example: retyping to text needs none,
            // since the fallback accepts any type into a string type; where neither the catalog
            // nor the fallback accepts, "USING col::newtype" is added.
            const QString alter = !retyped || convertsByAssignment(*t, c)
                                      ? QStringLiteral("ALTER TABLE %1 ALTER COLUMN %2 TYPE %3;").arg(table, column, type)
                                      : QStringLiteral("ALTER TABLE %1 ALTER COLUMN %2 TYPE %3 USING %2::%4;").arg(table, column, type, c.typeText);
            // The narrowing caution applies only to a type change, judged on both sides' base
            // types.
            add(dboField, odbAlter, name, alter,
                retyped && narrowsType(baseType(t->typeTree), baseType(c.typeTree)) ? narrowingCaution(t->typeText, c.typeText)
                                                                                    : QString());
        }
        // Defaults are compared by parse tree; an empty source default text means the target's
        // default is dropped.
        if (c.defaultTree != t->defaultTree) {
            if (c.defaultText.isEmpty())
                add(dboField, odbAlter, name, QStringLiteral("ALTER TABLE %1 ALTER COLUMN %2 DROP DEFAULT;").arg(table, column));
            else
                add(dboField, odbAlter, name,
                    QStringLiteral("ALTER TABLE %1 ALTER COLUMN %2 SET DEFAULT %3;").arg(table, column, c.defaultText));
        }
        if (c.notNull != t->notNull)
            add(dboField, odbAlter, name,
                QStringLiteral("ALTER TABLE %1 ALTER COLUMN %2 %3 NOT NULL;")
                    .arg(table, column, c.notNull ? QStringLiteral("SET") : QStringLiteral("DROP")));
    }
}

// Text-less entries (things left as they are) are not counted, so a comparison finding only those
// yields an empty script.
int TDBComparer::scriptStatementCount() const
{
    return int(std::count_if(m_statements.begin(), m_statements.end(), [](const TScriptStatement &s) { return !s.lines.isEmpty(); }));
}

// search_path comes first so unqualified names land in the target schema; check_function_bodies is
// off so a function body naming objects created later in the script is accepted at CREATE. A blank
// line follows every statement.
QStringList TDBComparer::scriptLines() const
{
    QStringList lines;
    if (scriptStatementCount() == 0)
        return lines;
    if (!TargetSchema.isEmpty())
        lines << QStringLiteral("SET search_path = %1;").arg(quoteIdent(TargetSchema));
    lines << QStringLiteral("SET check_function_bodies = false;") << QString();
    for (const TScriptStatement &s : m_statements)
        if (!s.lines.isEmpty())
            lines << s.lines << QString();
    lines << QStringLiteral("RESET check_function_bodies;");
    return lines;
}

// Kinds without a case here give an empty string.
QString objectTypeWord(TDBObjectType type)
{
    switch (type) {
    case dboTable: return QStringLiteral("TABLE");
    case dboProcedure: return QStringLiteral("PROCEDURE");
    case dboTrigger: return QStringLiteral("TRIGGER");
    case dboFunction: return QStringLiteral("FUNCTION");
    case dboIndex: return QStringLiteral("INDEX");
    case dboView: return QStringLiteral("VIEW");
    case dboField: return QStringLiteral("FIELD");
    case dboParam: return QStringLiteral("PARAM");
    case dboDatabase: return QStringLiteral("DATABASE");
    case dboConstraint: return QStringLiteral("CONSTRAINT");
    case dboPKey: return QStringLiteral("PRIMARY");
    case dboFKey: return QStringLiteral("FOREIGN");
    case dboUnique: return QStringLiteral("UNIQUE");
    case dboRole: return QStringLiteral("ROLE");
    case dboGrant: return QStringLiteral("GRANRT");
    default: return QString();
    }
}

// odbOther reads "LEFT AS IT IS", matching the summary-only entries; any other unlisted operation
// gives "-1".
QString operationWord(TDBOperation operation)
{
    switch (operation) {
    case odbCreate: return QStringLiteral("CREATE");
    case odbAlter: return QStringLiteral("ALTER");
    case odbDrop: return QStringLiteral("DROP");
    case odbEmpty: return QStringLiteral("EMPTY");
    case odbRestore: return QStringLiteral("RESTORE");
    case odbEmptyCreate: return QStringLiteral("CREATE EMPTY");
    case odbEmptyDrop: return QStringLiteral("DROP EMPTY");
    case odbCommit: return QStringLiteral("COMMIT");
    case odbComment: return QStringLiteral("COMMENT");
    case odbDescription: return QStringLiteral("DESCRIPTION");
    case odbUpdate: return QStringLiteral("UPDATE");
    case odbOther: return QStringLiteral("LEFT AS IT IS");
    default: return QStringLiteral("-1");
    }
}

} // namespace qv
