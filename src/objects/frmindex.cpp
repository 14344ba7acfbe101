/*
 * Shows one index in a modal dialog. The constructor builds the name, table, tablespace and type
 * fields and the primary and unique check boxes. load fills them, and the source page, from the
 * row that indexStatement returns for the schema and name. Each tab change then loads the
 * dependencies for the oid held in m_oid, which the opener set through setDoid or load looked up.
 */
#include "frmindex.h"

#include "catalog/catalogaccess.h"
#include "platform/db/pgquery.h"
#include "catalog/sqllines.h"
#include "common/guard.h"
#include "editor/fraecsql.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QTabWidget>

namespace qv {

// Indexes of tables, partitioned tables and materialized views; partitioned indexes too.
QString TformIndex::indexStatement()
{
    // Result columns by position: 0 oid, 1 schema, 2 access method, 3 primary, 4 unique, 5 table,
    // 6 index, 7 tablespace, 8 definition. load reads them by these numbers. relkind 'p' and 'I'
    // admit partitioned tables and their partitioned indexes. The LEFT JOIN on pg_tablespace gives
    // NULL when the index has no tablespace of its own (reltablespace 0).
    return sqlLines({"SELECT i.oid ,  n.nspname AS schemaname, am.amname, x.indisprimary AS pri, x.indisunique AS uni ,",
                     "    c.relname AS tablename, i.relname AS indexname,",
                     "    t.spcname AS \"tablespace\", pg_get_indexdef(i.oid) AS indexdef",
                     "FROM ((((pg_index x JOIN pg_class c ON ((c.oid = x.indrelid))) JOIN pg_class i",
                     "    ON ((i.oid = x.indexrelid))) LEFT JOIN pg_namespace n ON ((n.oid =",
                     "    c.relnamespace))) LEFT JOIN pg_tablespace t ON ((t.oid = i.reltablespace)))",
                     "    INNER JOIN pg_am am ON i.relam = am.oid",
                     "WHERE ((c.relkind IN ('r', 'p', 'm')) AND (i.relkind IN ('i', 'I')) and (n.nspname =:schema) and  "
                     "(i.relname =:name))"});
}

TformIndex::TformIndex(QWidget *Owner)
    : TformObjectDialog(Owner, QStringLiteral("cxpacoIndex"), QStringLiteral("Index "), true)
{
    setObjectName(QStringLiteral("formIndex"));
    cxpacoIndex = pageControl();
    cxteedname = addField(QStringLiteral("Name"), QStringLiteral("cxteedname"));
    cxteedTable = addField(QStringLiteral("Table"), QStringLiteral("cxteedTable"));
    cxteedTablespace = addField(QStringLiteral("Tablespace"), QStringLiteral("cxteedTablespace"));
    cxteedType = addField(QStringLiteral("Type"), QStringLiteral("cxteedType"));
    cxchkPrimary = addCheck(QStringLiteral("Primary"), QStringLiteral("cxchkPrimary"));
    cxchkUnique = addCheck(QStringLiteral("Unique"), QStringLiteral("cxchkUnique"));
    // Every tab change reloads the dependencies, not only a change to the dependencies page; the
    // handler runs inside guarded.
    connect(cxpacoIndex, &QTabWidget::currentChanged, this, [this] { guarded([&] { cxpacoIndexChange(); }); });
}

void TformIndex::load()
{
    fraSQL->InitEditorCharset();
    // Both names are lower-cased for the oid lookup of relkind "i"; an oid given by the opener is
    // kept as it is.
    if (m_oid.isEmpty())
        m_oid = GetRelationOid(DObjName().toLower(), DSchema().toLower(), QStringLiteral("i"));
    auto query = OpenCatalogQuery(indexStatement(), {{QStringLiteral("schema"), DSchema()}, {QStringLiteral("name"), DObjName()}});
    // When no row matches, every field keeps what the constructor gave it and the source page
    // stays empty; the check boxes are only ever set here, never cleared.
    if (!query->eof()) {
        cxteedname->setText(query->fieldText(6));
        cxteedTable->setText(query->fieldText(5));
        cxteedTablespace->setText(query->fieldText(7));
        cxteedType->setText(query->fieldText(2));
        if (CatalogFlag(query->fieldText(3)))
            cxchkPrimary->setChecked(true);
        if (CatalogFlag(query->fieldText(4)))
            cxchkUnique->setChecked(true);
        setSourceText(query->fieldText(8));
    }
    applyDependencyCharset();
}

void TformIndex::cxpacoIndexChange() { loadDependencies(m_oid); }

} // namespace qv
