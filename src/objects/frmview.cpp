#include "frmview.h"

#include "catalog/catalogaccess.h"
#include "catalog/querytier.h"
#include "common/guard.h"
#include "common/iformppal.h"
#include "editor/fraecsql.h"
#include "fracxgrid.h"
#include "fradependencies.h"
#include "frmtable.h"
#include "grid/fracxdbgrid.h"

#include <QCloseEvent>
#include <QTabWidget>
#include <QVBoxLayout>
#include <Qsci/qsciscintilla.h>

namespace qv {

TformView::TformView(QWidget *Owner, const QString &InSQL, const QString &inDSchema, const QString &inDObjectType,
                     const QString &inDObject, PgConnection *inDatabase)
    : QWidget(Owner, Qt::Window)
{
    (void)inDObjectType;
    (void)inDatabase;
    setAttribute(Qt::WA_DeleteOnClose);   // the window is freed when closed
    setObjectName(QStringLiteral("formView"));
    createPages();
    FormCreate();

    setWindowTitle(inDSchema + QLatin1Char('.') + inDObject);
    m_schema = inDSchema;
    m_objName = inDObject;
    openData(InSQL);
    m_oid = GetRelationOid(inDObject.toLower(), inDSchema.toLower(), QStringLiteral("v"));
    setWindowState(windowState() | Qt::WindowMaximized);
    createGridColumns();
}

TformView::~TformView() = default;

void TformView::createPages()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    cxpacoView = new QTabWidget(this);
    cxpacoView->setObjectName(QStringLiteral("cxpacoView"));
    layout->addWidget(cxpacoView);

    fradata = new TframeCxdbgrid(cxpacoView);
    fradata->setObjectName(QStringLiteral("fradata"));
    fraColumns = new TframeCxGrid(cxpacoView);
    fraColumns->setObjectName(QStringLiteral("fraColumns"));
    fraSQL = new TframeecSQL(cxpacoView, lexer::RuleSetId::PlSql);
    fraSQL->setObjectName(QStringLiteral("fraSQL"));
    fraSQL->SynecSQL->setReadOnly(true);
    fraSQL->setMemoPopup(fraSQL->PopupEditorLight);
    fraRef = new TframeDependencies(cxpacoView);
    fraRef->setObjectName(QStringLiteral("fraRef"));
    fraRules = new TframeCxGrid(cxpacoView);
    fraRules->setObjectName(QStringLiteral("fraRules"));

    cxpacoView->addTab(fradata, QStringLiteral("&Data"));
    cxpacoView->addTab(fraColumns, QStringLiteral("&Columns"));
    cxpacoView->addTab(fraSQL, QStringLiteral("&Source"));
    cxpacoView->addTab(fraRef, QStringLiteral("&Dependencies"));
    cxpacoView->addTab(fraRules, QStringLiteral("&Rules"));
    cxpacoView->setCurrentIndex(pgData);
    connect(cxpacoView, &QTabWidget::currentChanged, this, [this] { guarded([&] { cxpacoViewChange(); }); });
}

void TformView::FormCreate()
{
    fraSQL->InitEditorCharset();
    ApplyEditorCharsetTo({fraColumns, fraRef->fraRefUp, fraRef->fraRefDown, fraRules});
}

void TformView::openData(const QString &InSQL)
{
    fradata->PgQuery->setConnection(formppal ? formppal->PgConn : nullptr);
    fradata->PgQuery->setSQL(InSQL);
    fradata->DataSource1->setDataSet(fradata->PgQuery);
    fradata->PgQuery->open();   // a failure ends the construction
    // the views make their own columns, one per field (no best fit)
    fradata->DataSetChanged();
}

void TformView::createGridColumns()
{
    for (const auto &[caption, width] : {std::pair{"Name", 150}, {"Type", 80}, {"Length", 80}, {"Not null", 80},
                                         {"Default", 150}, {"Comment", 250}})
        fraColumns->cxGridTable->AddColumn(QString::fromLatin1(caption), width);
    for (const auto &[caption, width] :
         {std::pair{"Name", 150}, {"Event", 150}, {"Instead", 150}, {"Condition", 150}, {"Comment", 250}})
        fraRules->cxGridTable->AddColumn(QString::fromLatin1(caption), width);
}

void TformView::cxpacoViewChange()
{
    const auto empty = [](TframeCxGrid *grid) { return grid->cxGridTable->RecordCount() == 0; };
    switch (cxpacoView->currentIndex()) {
    case pgColumns:
        if (empty(fraColumns))
            FillRelationPage(fraColumns, RelationColumnsSQL(), m_oid);
        break;
    case pgSource:
        if (fraSQL->SynecSQL->text().isEmpty())
            fraSQL->SynecSQL->setText(DumpObjectScript(m_objName, m_schema, QStringLiteral("view")));
        break;
    case pgDependencies:
        if (empty(fraRef->fraRefUp) || empty(fraRef->fraRefDown)) {
            fraRef->setDSchema(m_schema);
            fraRef->setDObjName(m_objName);
            fraRef->setDoid(m_oid);
            fraRef->loadref();
        }
        break;
    case pgRules:
        if (empty(fraRules))
            FillRelationPage(fraRules, RelationRulesSQL(), m_oid);
        break;
    default: break;
    }
}

void TformView::closeEvent(QCloseEvent *event)
{
    if (fradata->PgQuery->isOpen())
        fradata->PgQuery->close();
    QWidget::closeEvent(event);
}

} // namespace qv
