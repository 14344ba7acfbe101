#pragma once
// The catalog model's loader, shared by the files that read one kind of object each.
#include "catalogmodel.h"

#include <QHash>
#include <QSet>
#include <QStringList>

#include "platform/db/pgquote.h"

namespace qv {

using Row = QStringList;


inline bool isTrue(const QString &value) { return value == QLatin1String("t"); }

struct Pending {
    CatalogObject object;
    QStringList depKeys;   // "class:oid" keys this object answers to
};

inline QString key(const QString &catalog, const QString &oid) { return catalog + QLatin1Char(':') + oid; }

struct CatalogModel::Loader {
    PgConnection &conn;
    const Options &opt;
    QString source, target;
    QVector<Pending> items;
    QHash<QString, QString> relationNames;   // oid -> relname (tables, for owners)
    QHash<QString, char> relationKinds;
    QSet<QString> includedTables;            // oids of tables in the dump
    QSet<QString> m_dataOnlyTables;          // tables whose rows only are dumped
    QVector<CatalogTableData> m_tablesOut;
    QVector<CatalogSequencePosition> m_sequencesOut;

    Loader(PgConnection &c, const Options &o) : conn(c), opt(o)
    {
        source = o.sourceSchema;
        target = o.targetSchema.isEmpty() ? o.sourceSchema : o.targetSchema;
    }

    QString q(const QString &name) const { return quoteIdent(name, opt.quoteNames); }
    bool renaming() const { return !opt.tableRenames.isEmpty(); }
    QString renamedTable(const QString &name) const { return opt.tableRenames.value(name, name); }
    // Names that live beside a renamed table's (its sequences and indexes).
    QString derivedName(const QString &table, const QString &name) const
    {
        const auto renamed = opt.tableRenames.constFind(table);
        if (renamed == opt.tableRenames.cend())
            return name;
        if (name.startsWith(table))
            return *renamed + name.mid(table.size());
        return *renamed + QLatin1Char('_') + name;
    }
    // The parents of a table as the server wrote them (regclass texts, `separator` between
    // them): those of the source schema that are renamed get their new names.
    QString renamedParents(const QString &parents, const QString &separator) const
    {
        if (!renaming() || parents.isEmpty())
            return parents;
        QStringList names = parents.split(separator);
        for (QString &name : names)
            for (auto r = opt.tableRenames.cbegin(); r != opt.tableRenames.cend(); ++r)
                if (name == quoteIdent(r.key())) {
                    name = q(r.value());
                    break;
                }
        return names.join(separator);
    }
    QString t(const QString &name) const { return qualified(target, name, opt.quoteNames); }
    // A reference to an object of any schema: the dumped schema's objects follow the target.
    QString ref(const QString &schema, const QString &name) const
    {
        return qualified(schema == source ? target : schema, name, opt.quoteNames);
    }
    QString opRef(const QString &schema, const QString &op) const
    {
        const QString s = schema == source ? target : schema;
        return QStringLiteral("OPERATOR(") + quoteIdent(s, opt.quoteNames) + QLatin1Char('.') + op + QLatin1Char(')');
    }

    bool kindWanted(TDumpObject kind) const { return opt.kinds.testFlag(kind); }
    bool nameWanted(const QString &name) const { return opt.objectNames.isEmpty() || opt.objectNames.contains(name); }
    bool relationWanted(const QString &name) const
    {
        if (!opt.tableNames.isEmpty())
            return opt.tableNames.contains(name);
        return nameWanted(name);
    }

    static QString comment(const QString &what, const QString &text)
    {
        if (text.isEmpty())
            return QString();
        return QStringLiteral("COMMENT ON ") + what + QStringLiteral(" IS ") + quoteLiteral(text) + QStringLiteral(";\n");
    }

    // An object with no owners named belongs to its table, or is one itself.
    void add(CatalogObject object, QStringList keys = {})
    {
        if (object.owners.isEmpty())
            object.owners << (object.table.isEmpty() ? object.name : object.table);
        items.push_back({std::move(object), std::move(keys)});
    }

    // The rows of a catalog query with :schema bound to the source schema, every value as text.
    QVector<Row> rows(const QString &sql)
    {
        return ReadCatalogRows(conn, opt.reuse, sql, {{QStringLiteral("schema"), source}});
    }

    // The default of a serial column names its sequence; a renamed table gets its renamed one.
    QString ownedSequenceDefault(const QString &table, const QString &expr, const QVector<const Row *> &sequences) const
    {
        if (!opt.tableRenames.contains(table))
            return expr;
        for (const Row *s : sequences) {
            auto call = [](const QString &seq) {
                return QStringLiteral("nextval(") + quoteLiteral(quoteIdent(seq)) + QStringLiteral("::regclass)");
            };
            if (expr == call((*s)[1]))
                return call(derivedName(table, (*s)[1]));
        }
        return expr;
    }

    void loadSchema();
    void loadLanguages();
    void loadTypes();
    void loadRelations();
    void loadFunctions();
    void loadOperators();
    void loadPostData();
    QVector<CatalogObject> order();

    QString foreignKeyTarget(const QString &def, const QString &refOid, const QString &refName) const;

    // catalogrelations.cpp: tables, views, composite types and sequences
    struct Column;
    struct Relations;
    struct ColumnText {
        QStringList lines;   // the column lines of CREATE TABLE or CREATE TYPE
        QString after;       // what follows the statement: comments and ALTER COLUMN settings
    };
    Relations readRelations();
    void readColumns(Relations &set);
    void addSequence(const Row &r, const QString &name, const QString &owningTable);
    void addRelation(const Relations &set, const Row &r);
    void addView(const Relations &set, const Row &r, CatalogObject o, QStringList keys);
    void addTable(const Relations &set, const Row &r, CatalogObject o, QStringList keys, const ColumnText &columns);
    void addCompositeType(const Row &r, CatalogObject o, const QStringList &keys, const ColumnText &columns);
    ColumnText columnDefinitions(const Relations &set, const Row &r, const QString &qname) const;
    QString columnSettings(const Column &c, const QString &qname) const;
    QString inheritedColumnChanges(const Column &c, const QString &alter) const;
    QString columnLine(const Relations &set, const Row &r, const Column &c) const;
    QString identityClause(const Row &r, const Column &c) const;
    QString createTable(const Relations &set, const Row &r, const QString &qname, const QStringList &lines) const;
    QString afterCreateTable(const Relations &set, const Row &r, const QString &qname);
    void commentIdentitySequences(const Relations &set);
    void collectTableData(const Relations &set);
    void addTableData(const Relations &set, const Row &r, const QHash<QString, QString> &identitySequences,
                      const QHash<QString, QStringList> &pickedBelow);

    // catalogextras.cpp
    void loadExtensions();
    void loadCollations();
    void loadRanges();
    void loadRules();
    void loadStatistics();
    void loadLeftOut();
    QStringList m_leftOut, m_databaseLeftOut;
    // catalogsecurity.cpp
    void loadPolicies();
    void loadPrivileges();
    void loadDefaultPrivileges();

    // What GRANT names each dumped object by ("TABLE x.t", "FUNCTION x.f(integer)"), by
    // "catalog:oid"; only dumped objects get their privileges written.
    QHash<QString, QString> m_grantTargets;
    QHash<QString, QString> m_grantOwners;    // the same keys -> the table or view (source name) it comes with
    QHash<QString, QString> m_tableTargets;   // table or view oid -> qualified target name
};

} // namespace qv
