/*
 * Builds the property window of one view on TformRelation: five pages made in Page enum order, the
 * editor charset applied, then showRelation with the kind letter "v". openData is not guarded, so
 * a data statement that fails to open throws out of the construction. The columns, source,
 * dependencies and rules pages are filled when their tab is chosen, through cxpacoViewChange.
 */
#include "frmview.h"

#include "common/iformppal.h"
#include "common/guard.h"
#include "editor/fraecsql.h"
#include "fracxgrid.h"
#include "fradependencies.h"
#include "grid/fracxdbgrid.h"
#include "objectdialog.h"

#include <QTabWidget>

namespace qv {

TformView::TformView(QWidget *Owner, const QString &InSQL, const QString &inDSchema, const QString &inDObjectType,
                     const QString &inDObject, PgConnection *inDatabase, const QString &Iniod)
    : TformRelation(Owner, QStringLiteral("formView"))
{
    (void)inDObjectType;
    (void)inDatabase;
    // The frames must exist before FormCreate sets their charset and before showRelation fills
    // anything.
    createPages();
    FormCreate();
    showRelation(InSQL, inDSchema, inDObject, QStringLiteral("v"), Iniod);
}

TformView::~TformView() = default;

void TformView::createPages()
{
    cxpacoView = createTabs(QStringLiteral("cxpacoView"));
    fradata = createDataPage(cxpacoView, QStringLiteral("fradata"));
    fraColumns = newGridPage(cxpacoView, QStringLiteral("fraColumns"));
    fraSQL = NewSourceFrame(cxpacoView, lexer::RuleSetId::PlSql);
    fraRef = NewDependenciesFrame(cxpacoView);
    fraRules = newGridPage(cxpacoView, QStringLiteral("fraRules"));

    // Tab indices 0 to 4 must match pgData through pgRules.
    cxpacoView->addTab(fradata, QStringLiteral("&Data"));
    cxpacoView->addTab(fraColumns, QStringLiteral("&Columns"));
    cxpacoView->addTab(fraSQL, QStringLiteral("&Source"));
    cxpacoView->addTab(fraRef, QStringLiteral("&Dependencies"));
    cxpacoView->addTab(fraRules, QStringLiteral("&Rules"));
    cxpacoView->setCurrentIndex(pgData);
    // Connected last, so the tab additions above trigger no fill.
    connect(cxpacoView, &QTabWidget::currentChanged, this, [this] { guarded([&] { cxpacoViewChange(); }); });
}

void TformView::FormCreate()
{
    fraSQL->InitEditorCharset();
    ApplyEditorCharsetTo({fraColumns, fraRef->fraRefUp, fraRef->fraRefDown, fraRules});
}

void TformView::openData(const QString &InSQL)
{
    // With no main window the query gets a null connection.
    fradata->PgQuery->setConnection(formppal ? formppal->PgConn : nullptr);
    fradata->PgQuery->setSQL(InSQL);
    fradata->DataSource1->setDataSet(fradata->PgQuery);
    fradata->PgQuery->open();   // a failure ends the construction
    // the views make their own columns, one per field (no best fit)
    fradata->DataSetChanged();
}

void TformView::createGridColumns()
{
    // A view has only two grid pages, columns and rules.
    addColumnsPageColumns(fraColumns);
    addRulesPageColumns(fraRules);
}

void TformView::cxpacoViewChange()
{
    // pgData takes the default case: the data was opened during construction.
    switch (cxpacoView->currentIndex()) {
    case pgColumns: fillGridPageOnce(fraColumns, RelationColumnsSQL()); break;
    case pgSource: fillSourcePageOnce(fraSQL, QStringLiteral("view")); break;
    case pgDependencies: LoadDependenciesWhileEmpty(fraRef, m_schema, m_objName, m_oid); break;
    case pgRules: fillGridPageOnce(fraRules, RelationRulesSQL()); break;
    default: break;
    }
}

} // namespace qv
