#include "frmtable.h"

#include "catalog/catalogaccess.h"
#include "catalog/querytier.h"
#include "catalog/sqllines.h"
#include "common/charsets.h"
#include "common/guard.h"
#include "common/iformppal.h"
#include "common/options.h"
#include "editor/fraecsql.h"
#include "fracxgrid.h"
#include "fradependencies.h"
#include "grid/fracxdbgrid.h"

#include <QCloseEvent>
#include <QTabWidget>
#include <QVBoxLayout>
#include <Qsci/qsciscintilla.h>

namespace qv {

namespace {

struct GridColumn {
    const char *caption;
    int width;
};

void addColumns(TframeCxGrid *grid, std::initializer_list<GridColumn> columns)
{
    for (const GridColumn &c : columns)
        grid->cxGridTable->AddColumn(QString::fromLatin1(c.caption), c.width);
}

TframeCxGrid *newGrid(QWidget *parent, const char *name)
{
    auto *grid = new TframeCxGrid(parent);
    grid->setObjectName(QLatin1String(name));
    return grid;
}

} // namespace

QString RelationColumnsSQL()
{
    // the default's text comes from pg_get_expr (the server keeps no source text any more)
    return sqlLines({"SELECT attname AS name,typname AS type,atttypmod-4 as length,attnotnull AS notnull,",
                     "pg_get_expr(d.adbin, d.adrelid) AS defval, ds.description",
                     "FROM pg_attribute a INNER JOIN pg_class c ON a.attrelid = c.oid   INNER JOIN",
                     "pg_type t ON a.atttypid = t.oid   LEFT OUTER JOIN pg_attrdef d ON d.adrelid = c.oid",
                     "AND d.adnum = a.attnum   LEFT OUTER JOIN pg_description ds ON ds.objoid = c.oid AND",
                     "ds.objsubid = a.attnum INNER JOIN pg_namespace n ON t.typnamespace = n.oid",
                     "WHERE attnum > 0 AND attisdropped <> 't' AND c.oid = :oid ORDER BY a.attnum"});
}

QString RelationIndexesSQL()
{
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
    return sqlLines({"SELECT conname AS name, pg_get_constraintdef(ch.oid) AS def, ds.description",
                     "FROM pg_constraint ch INNER JOIN pg_class t ON ch.conrelid = t.oid LEFT OUTER JOIN",
                     "pg_description ds ON ds.objoid = ch.oid",
                     "WHERE ch.contype = 'c' AND t.oid = :oid ORDER BY ch.conname"});
}

QString RelationRulesSQL()
{
    return sqlLines({"SELECT  r.rulename AS name, r.ev_type, r.is_instead,   pg_get_ruledef(r.oid) AS def, ds.description",
                     "FROM pg_rewrite r INNER JOIN pg_class c ON r.ev_class = c.oid   LEFT OUTER JOIN",
                     "pg_description ds ON ds.objoid = r.oid INNER JOIN pg_namespace n ON c.relnamespace = n.oid",
                     "WHERE c.oid = :oid ORDER BY r.rulename"});
}

QString RelationTriggersSQL()
{
    return sqlLines({"SELECT t.tgname AS name, t.tgtype, t.tgenabled,ds.description",
                     "FROM pg_trigger t LEFT OUTER JOIN pg_proc p ON t.tgfoid = p.oid   INNER JOIN",
                     "pg_class c ON t.tgrelid = c.oid   LEFT OUTER JOIN pg_description ds ON ds.objoid = t.oid LEFT OUTER JOIN",
                     "pg_namespace pn ON pn.oid = p.pronamespace",
                     "WHERE c.oid =:oid ORDER BY t.tgname"});
}

void FillRelationPage(TframeCxGrid *grid, const QString &sql, const QString &oid)
{
    auto query = OpenQueryParam(sql, QStringLiteral("oid"), oid, false);
    if (query->isOpen())
        grid->FillFromQuery(*query);
}

void ApplyEditorCharsetTo(std::initializer_list<TframeCxGrid *> grids)
{
    const int charset = GetCharsetByName(formppal ? formppal->edCharset : QString());
    for (TframeCxGrid *grid : grids)
        grid->setDCharset(charset);
}

TformTable::TformTable(QWidget *Owner, const QString &InSQL, const QString &inDSchema, const QString &inDObjectType,
                       const QString &inDObject, PgConnection *inDatabase)
    : QWidget(Owner, Qt::Window)
{
    (void)inDObjectType;
    (void)inDatabase;
    setAttribute(Qt::WA_DeleteOnClose);   // the window is freed when closed
    setObjectName(QStringLiteral("formTable"));
    createPages();
    FormCreate();

    setWindowTitle(inDSchema + QLatin1Char('.') + inDObject);
    m_schema = inDSchema;
    m_objName = inDObject;
    openData(InSQL);
    m_oid = GetRelationOid(inDObject.toLower(), inDSchema.toLower(), QStringLiteral("r"));
    setWindowState(windowState() | Qt::WindowMaximized);
    createGridColumns();
}

TformTable::~TformTable() = default;

void TformTable::createPages()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    cxpacoTable = new QTabWidget(this);
    cxpacoTable->setObjectName(QStringLiteral("cxpacoTable"));
    layout->addWidget(cxpacoTable);

    fraData = new TframeCxdbgrid(cxpacoTable);
    fraData->setObjectName(QStringLiteral("fraData"));
    fraColumns = newGrid(cxpacoTable, "fraColumns");
    fraSQL = new TframeecSQL(cxpacoTable);
    fraSQL->setObjectName(QStringLiteral("fraSQL"));
    fraSQL->SynecSQL->setReadOnly(true);
    fraSQL->setMemoPopup(fraSQL->PopupEditorLight);
    fraIndex = newGrid(cxpacoTable, "fraIndex");
    fraRef = new TframeDependencies(cxpacoTable);
    fraRef->setObjectName(QStringLiteral("fraRef"));
    fraConstrains = newGrid(cxpacoTable, "fraConstrains");
    fraRules = newGrid(cxpacoTable, "fraRules");
    fraTriggers = newGrid(cxpacoTable, "fraTriggers");

    cxpacoTable->addTab(fraData, QStringLiteral("&Data"));
    cxpacoTable->addTab(fraColumns, QStringLiteral("&Columns"));
    cxpacoTable->addTab(fraSQL, QStringLiteral("&Source"));
    cxpacoTable->addTab(fraIndex, QStringLiteral("&Indexes"));
    cxpacoTable->addTab(fraRef, QStringLiteral("&Dependencies"));
    cxpacoTable->addTab(fraConstrains, QStringLiteral("C&onstraints"));
    cxpacoTable->addTab(fraRules, QStringLiteral("&Rules"));
    cxpacoTable->addTab(fraTriggers, QStringLiteral("&Triggers"));
    cxpacoTable->setCurrentIndex(pgData);
    connect(cxpacoTable, &QTabWidget::currentChanged, this, [this] { guarded([&] { cxpacoTableChange(); }); });
}

void TformTable::FormCreate()
{
    fraSQL->InitEditorCharset();
    ApplyEditorCharsetTo({fraColumns, fraIndex, fraConstrains, fraRules, fraTriggers, fraRef->fraRefUp, fraRef->fraRefDown});
}

void TformTable::openData(const QString &InSQL)
{
    // a table the user may not read still opens: the error is shown and the other pages work
    guarded([&] {
        fraData->setTableName(m_schema, m_objName);
        fraData->PgQuery->setConnection(formppal ? formppal->PgConn : nullptr);
        fraData->PgQuery->setSQL(InSQL);
        fraData->DataSource1->setDataSet(fraData->PgQuery);
        fraData->PgQuery->open();
        fraData->setDBestFit(opt::ColumnsBestFit.read());
        fraData->GetDefaultColumns(QString());
    });
}

void TformTable::createGridColumns()
{
    addColumns(fraColumns, {{"Name", 150}, {"Type", 80}, {"Length", 80}, {"Not null", 80}, {"Default", 150}, {"Comment", 250}});
    addColumns(fraIndex, {{"Name", 150}, {"Type", 80}, {"Position", 80}, {"Primary", 80}, {"Unique", 150}, {"Comment", 250}});
    addColumns(fraConstrains, {{"Name", 150}, {"Definition", 150}, {"Comment", 250}});
    addColumns(fraRules, {{"Name", 150}, {"Event", 150}, {"Instead", 150}, {"Condition", 150}, {"Comment", 250}});
    addColumns(fraTriggers, {{"Name", 150}, {"Event", 150}, {"Status", 150}, {"Comment", 250}});
}

void TformTable::cxpacoTableChange()
{
    const auto empty = [](TframeCxGrid *grid) { return grid->cxGridTable->RecordCount() == 0; };
    switch (cxpacoTable->currentIndex()) {
    case pgColumns:
        if (empty(fraColumns))
            FillRelationPage(fraColumns, RelationColumnsSQL(), m_oid);
        break;
    case pgSource:
        if (fraSQL->SynecSQL->text().isEmpty())
            fraSQL->SynecSQL->setText(DumpObjectScript(m_objName, m_schema, QStringLiteral("table")));
        break;
    case pgIndexes:
        if (empty(fraIndex))
            FillRelationPage(fraIndex, RelationIndexesSQL(), m_oid);
        break;
    case pgDependencies:
        if (empty(fraRef->fraRefUp) || empty(fraRef->fraRefDown)) {
            fraRef->setDSchema(m_schema);
            fraRef->setDObjName(m_objName);
            fraRef->setDoid(m_oid);
            fraRef->loadref();
        }
        break;
    case pgConstraints:
        if (empty(fraConstrains))
            FillRelationPage(fraConstrains, RelationConstraintsSQL(), m_oid);
        break;
    case pgRules:
        if (empty(fraRules))
            FillRelationPage(fraRules, RelationRulesSQL(), m_oid);
        break;
    case pgTriggers:
        if (empty(fraTriggers))
            FillRelationPage(fraTriggers, RelationTriggersSQL(), m_oid);
        break;
    default: break;
    }
}

void TformTable::closeEvent(QCloseEvent *event)
{
    if (fraData->PgQuery->isOpen())
        fraData->PgQuery->close();
    QWidget::closeEvent(event);
}

} // namespace qv
