/*
 * Holds the catalog statements behind the table and view pages and the TformRelation base they
 * share. A subclass builds its pages with createTabs, createDataPage and newGridPage, then calls
 * showRelation, which runs its openData, looks up the oid and calls its createGridColumns. Later
 * page visits go through fillGridPageOnce or fillSourcePageOnce, which query only while a page is
 * still empty. Closing the window closes the data page's query.
 */
#include "frmrelation.h"

#include "catalog/catalogaccess.h"
#include "catalog/querytier.h"
#include "catalog/sqllines.h"
#include "common/charsets.h"
#include "common/iformppal.h"
#include "editor/fraecsql.h"
#include "fracxgrid.h"
#include "grid/fracxdbgrid.h"

#include <QCloseEvent>
#include <QTabWidget>
#include <QVBoxLayout>
#include <Qsci/qsciscintilla.h>

namespace qv {

namespace {

bool isEmpty(TframeCxGrid *grid)
{
    return grid->cxGridTable->RecordCount() == 0;
}

} // namespace

// One row per live user column in table order: attnum > 0 skips system columns and dropped columns
// are left out. The pattern keeps what lies between the parentheses of format_type's text; without
// a modifier atttypmod is -1 and length is NULL. The six columns follow addColumnsPageColumns'
// captions.
QString RelationColumnsSQL()
{
    // the default's text comes from pg_get_expr (the server keeps no source text any more)
    // the length is the declared one as the server writes it ("20", "10,2"; empty when none)
    return sqlLines({"SELECT attname AS name,typname AS type,",
                     "CASE WHEN a.atttypmod >= 0 THEN substring(pg_catalog.format_type(a.atttypid, a.atttypmod)",
                     "  FROM '\\(([^)]*)\\)') END AS length,",
                     "CASE WHEN attnotnull THEN 'Yes' ELSE 'No' END AS notnull,",
                     "pg_get_expr(d.adbin, d.adrelid) AS defval, ds.description",
                     "FROM pg_attribute a INNER JOIN pg_class c ON a.attrelid = c.oid   INNER JOIN",
                     "pg_type t ON a.atttypid = t.oid   LEFT OUTER JOIN pg_attrdef d ON d.adrelid = c.oid",
                     "AND d.adnum = a.attnum   LEFT OUTER JOIN pg_description ds ON ds.objoid = c.oid AND",
                     "ds.objsubid = a.attnum INNER JOIN pg_namespace n ON t.typnamespace = n.oid",
                     "WHERE attnum > 0 AND attisdropped <> 't' AND c.oid = :oid ORDER BY a.attnum"});
}

QString RelationIndexesSQL()
{
    // fields is indkey, the indexed column numbers as the server prints them (for example "1 3"),
    // not column names.
    return sqlLines({"SELECT  ic.relname AS name, am.amname, i.indkey AS fields, i.indisprimary AS pri, "
                     "i.indisunique AS uni, ds.description",
                     "FROM pg_index i INNER JOIN pg_class c ON i.indrelid = c.oid INNER JOIN",
                     "pg_class ic ON i.indexrelid = ic.oid INNER JOIN pg_am am ON ic.relam = am.oid LEFT OUTER JOIN",
                     "pg_description ds ON ds.objoid = ic.oid LEFT OUTER JOIN",
                     "pg_user u ON u.usesysid = ic.relowner LEFT OUTER JOIN",
                     "pg_constraint cn ON i.indrelid = cn.conrelid AND ic.relname = cn.conname LEFT OUTER JOIN",
                     "pg_tablespace ts ON ts.oid = ic.reltablespace WHERE c.oid = :oid ORDER BY ic.relname"});
}

QString RelationConstraintsSQL()
{
    // def is the server's own rendering of the check, such as CHECK ((qty > 0)).
    return sqlLines({"SELECT conname AS name, pg_get_constraintdef(ch.oid) AS def, ds.description",
                     "FROM pg_constraint ch INNER JOIN pg_class t ON ch.conrelid = t.oid LEFT OUTER JOIN",
                     "pg_description ds ON ds.objoid = ch.oid",
                     "WHERE ch.contype = 'c' AND t.oid = :oid ORDER BY ch.conname"});
}

QString RelationRulesSQL()
{
    // Five columns in the order of addRulesPageColumns' captions; ev_type is the server's
    // one-character event code and def the full rule text from pg_get_ruledef.
    return sqlLines({"SELECT  r.rulename AS name, r.ev_type, r.is_instead,   pg_get_ruledef(r.oid) AS def, ds.description",
                     "FROM pg_rewrite r INNER JOIN pg_class c ON r.ev_class = c.oid   LEFT OUTER JOIN",
                     "pg_description ds ON ds.objoid = r.oid INNER JOIN pg_namespace n ON c.relnamespace = n.oid",
                     "WHERE c.oid = :oid ORDER BY r.rulename"});
}

QString RelationTriggersSQL()
{
    // tgtype (the server's bit mask of timing and events) and tgenabled (a one-character state)
    // are shown raw.
    return sqlLines({"SELECT t.tgname AS name, t.tgtype, t.tgenabled,ds.description",
                     "FROM pg_trigger t LEFT OUTER JOIN pg_proc p ON t.tgfoid = p.oid   INNER JOIN",
                     "pg_class c ON t.tgrelid = c.oid   LEFT OUTER JOIN pg_description ds ON ds.objoid = t.oid LEFT OUTER JOIN",
                     "pg_namespace pn ON pn.oid = p.pronamespace",
                     "WHERE c.oid =:oid ORDER BY t.tgname"});
}

void FillRelationPage(TframeCxGrid *grid, const QString &sql, const QString &oid)
{
    // The grid is not emptied first; the pages reach this through fillGridPageOnce, which calls it
    // only on an empty grid.
    auto query = OpenQueryParam(sql, QStringLiteral("oid"), oid, false);
    if (query->isOpen())
        grid->FillFromQuery(*query);
}

void ApplyEditorCharsetTo(std::initializer_list<TframeCxGrid *> grids)
{
    // Without a main window, the charset is looked up by an empty name.
    const int charset = GetCharsetByName(formppal ? formppal->edCharset : QString());
    for (TframeCxGrid *grid : grids)
        grid->setDCharset(charset);
}

TformRelation::TformRelation(QWidget *Owner, const QString &objectName)
    : QWidget(Owner, Qt::Window)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(objectName);
}

QTabWidget *TformRelation::createTabs(const QString &objectName)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *tabs = new QTabWidget(this);
    tabs->setObjectName(objectName);
    layout->addWidget(tabs);
    return tabs;
}

TframeCxdbgrid *TformRelation::createDataPage(QWidget *parent, const QString &objectName)
{
    // Kept in m_dataPage so that closeEvent can close its query.
    m_dataPage = new TframeCxdbgrid(parent);
    m_dataPage->setObjectName(objectName);
    return m_dataPage;
}

TframeCxGrid *TformRelation::newGridPage(QWidget *parent, const QString &objectName)
{
    auto *grid = new TframeCxGrid(parent);
    grid->setObjectName(objectName);
    return grid;
}

void TformRelation::addGridColumns(TframeCxGrid *grid, std::initializer_list<GridColumn> columns)
{
    // Columns are appended in list order. That order must match the page statement's result
    // columns, because FillRelationPage puts result column i into grid column i.
    for (const GridColumn &c : columns)
        grid->cxGridTable->AddColumn(QString::fromLatin1(c.caption), c.width);
}

void TformRelation::addColumnsPageColumns(TframeCxGrid *grid)
{
    addGridColumns(grid, {{"Name", 150}, {"Type", 80}, {"Length", 80}, {"Not null", 80}, {"Default", 150}, {"Comment", 250}});
}

void TformRelation::addRulesPageColumns(TframeCxGrid *grid)
{
    addGridColumns(grid, {{"Name", 150}, {"Event", 150}, {"Instead", 150}, {"Condition", 150}, {"Comment", 250}});
}

void TformRelation::showRelation(const QString &InSQL, const QString &schema, const QString &name, const QString &relkind)
{
    setWindowTitle(schema + QLatin1Char('.') + name);
    m_schema = schema;
    m_objName = name;
    // openData runs before the oid lookup, so m_oid is not yet set when it runs; both names are
    // lower-cased for the lookup.
    openData(InSQL);
    m_oid = GetRelationOid(name.toLower(), schema.toLower(), relkind);
    setWindowState(windowState() | Qt::WindowMaximized);
    createGridColumns();
}

void TformRelation::fillGridPageOnce(TframeCxGrid *grid, const QString &sql)
{
    // A page whose statement returns no rows, such as a table without triggers, stays empty and is
    // queried again on every visit.
    if (isEmpty(grid))
        FillRelationPage(grid, sql, m_oid);
}

void TformRelation::fillSourcePageOnce(TframeecSQL *source, const QString &objectType)
{
    // The DDL is dumped only while the editor is empty.
    if (source->SynecSQL->text().isEmpty())
        source->SynecSQL->setText(DumpObjectScript(m_objName, m_schema, objectType));
}

void TformRelation::closeEvent(QCloseEvent *event)
{
    // The query is closed before the base handling; after that, WA_DeleteOnClose frees the window.
    if (m_dataPage && m_dataPage->PgQuery->isOpen())
        m_dataPage->PgQuery->close();
    QWidget::closeEvent(event);
}

} // namespace qv
