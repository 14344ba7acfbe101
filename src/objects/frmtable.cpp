/*
 * Builds the table property window on TformRelation: the constructor creates eight tab pages,
 * applies the editor charset to them, then passes the data statement, the names, the kind letter
 * "r" and the oid to showRelation. openData and createGridColumns override hooks of TformRelation.
 * The data page's query opens inside guarded, so a read failure leaves the other pages usable.
 * Every other page is filled when its tab is chosen: cxpacoTableChange compares the current tab
 * index with the Page enum, so the addTab order must stay in step with that enum.
 */
#include "frmtable.h"

#include "common/guard.h"
#include "common/iformppal.h"
#include "common/options.h"
#include "editor/fraecsql.h"
#include "fracxgrid.h"
#include "fradependencies.h"
#include "grid/fracxdbgrid.h"
#include "objectdialog.h"

#include <QTabWidget>

namespace qv {

TformTable::TformTable(QWidget *Owner, const QString &InSQL, const QString &inDSchema, const QString &inDObjectType,
                       const QString &inDObject, PgConnection *inDatabase, const QString &Iniod)
    : TformRelation(Owner, QStringLiteral("formTable"))
{
    (void)inDObjectType;
    (void)inDatabase;
    // createPages must come first: FormCreate uses fraSQL, the grid frames and fraRef's two grids,
    // and showRelation needs all the frames to exist.
    createPages();
    FormCreate();
    // "r" is the kind letter for a table; TformView passes "v" here.
    showRelation(InSQL, inDSchema, inDObject, QStringLiteral("r"), Iniod);
}

TformTable::~TformTable() = default;

void TformTable::createPages()
{
    cxpacoTable = createTabs(QStringLiteral("cxpacoTable"));
    fraData = createDataPage(cxpacoTable, QStringLiteral("fraData"));
    fraColumns = newGridPage(cxpacoTable, QStringLiteral("fraColumns"));
    fraSQL = NewSourceFrame(cxpacoTable, lexer::RuleSetId::OracleSql);
    fraIndex = newGridPage(cxpacoTable, QStringLiteral("fraIndex"));
    fraRef = NewDependenciesFrame(cxpacoTable);
    fraConstrains = newGridPage(cxpacoTable, QStringLiteral("fraConstrains"));
    fraRules = newGridPage(cxpacoTable, QStringLiteral("fraRules"));
    fraTriggers = newGridPage(cxpacoTable, QStringLiteral("fraTriggers"));

    // The order here fixes the tab indices the Page enum names: Data is 0 (pgData) through
    // Triggers at 7 (pgTriggers). Inserting a tab without changing the enum would send
    // cxpacoTableChange to the wrong page.
    cxpacoTable->addTab(fraData, QStringLiteral("&Data"));
    cxpacoTable->addTab(fraColumns, QStringLiteral("&Columns"));
    cxpacoTable->addTab(fraSQL, QStringLiteral("&Source"));
    cxpacoTable->addTab(fraIndex, QStringLiteral("&Indexes"));
    cxpacoTable->addTab(fraRef, QStringLiteral("&Dependencies"));
    cxpacoTable->addTab(fraConstrains, QStringLiteral("C&onstraints"));
    cxpacoTable->addTab(fraRules, QStringLiteral("&Rules"));
    cxpacoTable->addTab(fraTriggers, QStringLiteral("&Triggers"));
    // The window opens on the data page, so no lazy fill runs at start.
    cxpacoTable->setCurrentIndex(pgData);
    // The connection is made only after every tab exists, so the currentChanged signals sent while
    // the tabs are added run no fill before showRelation has set the object. Each switch runs
    // cxpacoTableChange inside guarded.
    connect(cxpacoTable, &QTabWidget::currentChanged, this, [this] { guarded([&] { cxpacoTableChange(); }); });
}

void TformTable::FormCreate()
{
    fraSQL->InitEditorCharset();
    // fraData is not in this list; fraRef's two grids are named one by one because the frame holds
    // them.
    ApplyEditorCharsetTo({fraColumns, fraIndex, fraConstrains, fraRules, fraTriggers, fraRef->fraRefUp, fraRef->fraRefDown});
}

void TformTable::openData(const QString &InSQL)
{
    // a table the user may not read still opens: the error is shown and the other pages work
    guarded([&] {
        // Everything below is one guarded block, so when open() fails the best-fit and
        // default-column steps are skipped too.
        fraData->setTableName(m_schema, m_objName);
        // With no main window the query gets a null connection.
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
    addColumnsPageColumns(fraColumns);
    // Each pair is a column caption and its width.
    addGridColumns(fraIndex, {{"Name", 150}, {"Type", 80}, {"Position", 80}, {"Primary", 80}, {"Unique", 150}, {"Comment", 250}});
    addGridColumns(fraConstrains, {{"Name", 150}, {"Definition", 150}, {"Comment", 250}});
    addRulesPageColumns(fraRules);
    addGridColumns(fraTriggers, {{"Name", 150}, {"Event", 150}, {"Status", 150}, {"Comment", 250}});
}

void TformTable::cxpacoTableChange()
{
    // pgData falls to the default case: the data page was already opened by openData.
    switch (cxpacoTable->currentIndex()) {
    case pgColumns: fillGridPageOnce(fraColumns, RelationColumnsSQL()); break;
    case pgSource: fillSourcePageOnce(fraSQL, QStringLiteral("table")); break;
    case pgIndexes: fillGridPageOnce(fraIndex, RelationIndexesSQL()); break;
    // Unlike the grid pages, the dependencies page reloads on each visit while either of its grids
    // is still empty.
    case pgDependencies: LoadDependenciesWhileEmpty(fraRef, m_schema, m_objName, m_oid); break;
    case pgConstraints: fillGridPageOnce(fraConstrains, RelationConstraintsSQL()); break;
    case pgRules: fillGridPageOnce(fraRules, RelationRulesSQL()); break;
    case pgTriggers: fillGridPageOnce(fraTriggers, RelationTriggersSQL()); break;
    default: break;
    }
}

} // namespace qv
