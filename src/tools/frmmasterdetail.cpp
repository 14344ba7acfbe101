/*
 * Runs the master-detail browser, a tab widget in which each page holds one data panel. The first
 * two panels are created with the window; others are added, or the last one removed, through the
 * context menu of a panel's bottom pane. Picking a table fills that panel's key and reference
 * combos with its columns. OK opens the current panel's dataset, tied to the previous panel when
 * it has a table, and resets the next panel. Before rows are replaced or dropped, settleEachThen
 * asks about pending edits in each affected grid and only then runs the command.
 */
#include "frmmasterdetail.h"

#include "catalog/catalogaccess.h"
#include "common/charsets.h"
#include "common/guard.h"
#include "common/iformppal.h"
#include "framasterdetail.h"
#include "grid/fracxdbgrid.h"

#include <QAction>
#include <QPointer>
#include <QComboBox>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace qv {

namespace {

const QString kSchema = QStringLiteral("public");
const QString kNull = QStringLiteral("<Null>");

QStringList itemsOf(const QComboBox *box)
{
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
        items << box->itemText(i);
    return items;
}

void setItems(QComboBox *box, const QStringList &items)
{
    // Signals are blocked so that refilling a table combo does not trigger
    // fraMastercoboTableChange. Index -1 leaves nothing chosen, so currentText is empty
    // afterwards.
    const QSignalBlocker block(box);
    box->clear();
    box->addItems(items);
    box->setCurrentIndex(-1);
}

// A grid whose rows a command replaces or drops, and what is asked over its edited record.
struct ReplacedRows {
    QPointer<TframeCxdbgrid> grid;
    PendingEditQuestion question;
};

// Asks over the edited record of each grid in turn, then runs `then`; Cancel at any of them
// runs nothing more.
void settleEachThen(QList<ReplacedRows> left, const QString &title, std::function<void()> then)
{
    // Grids already destroyed are dropped from the front. Once the list is empty, `then` runs at
    // once.
    while (!left.isEmpty() && !left.first().grid)
        left.removeFirst();
    if (left.isEmpty()) {
        then();
        return;
    }
    // The remaining list is captured by value in the continuation, so each step carries the grids
    // still to ask. The recursion goes on only from inside the grid's callback.
    const ReplacedRows first = left.takeFirst();
    first.grid->SettlePendingEditThen(
        title, [left, title, then] { settleEachThen(left, title, then); }, first.question);
}

} // namespace

TformMasterDetail::TformMasterDetail(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("formMasterDetail"));
    // Closing the window deletes it, together with its pages and panels.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Master detail browser"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    pacoMasterDetail = new QTabWidget(this);
    pacoMasterDetail->setObjectName(QStringLiteral("pacoMasterDetail"));
    layout->addWidget(pacoMasterDetail);

    pomePages = new QMenu(this);
    pomePages->setObjectName(QStringLiteral("pomePages"));
    Add = pomePages->addAction(QStringLiteral("&New data panel"));
    Add->setObjectName(QStringLiteral("Add"));
    Delete = pomePages->addAction(QStringLiteral("&Close data panel"));
    Delete->setObjectName(QStringLiteral("Delete"));
    connect(Add, &QAction::triggered, this, [this] { guarded([&] { AddClick(); }); });
    connect(Delete, &QAction::triggered, this, [this] { guarded([&] { DeleteClick(); }); });

    fraMaster = addPanel(QStringLiteral("  &Master"));
    fraMaster->setObjectName(QStringLiteral("fraMaster"));
    fraDetail = addPanel(QStringLiteral("  &Detail"));
    fraDetail->setObjectName(QStringLiteral("fraDetail"));
    guarded([&] { FormCreate(); });
}

TframeMasterDetail *TformMasterDetail::addPanel(const QString &caption)
{
    auto *page = new QWidget(pacoMasterDetail);
    auto *pageLayout = new QVBoxLayout(page);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    auto *panel = new TframeMasterDetail(page);
    pageLayout->addWidget(panel);
    pacoMasterDetail->addTab(page, caption);
    wirePanel(panel);
    return panel;
}

void TformMasterDetail::wirePanel(TframeMasterDetail *panel)
{
    // Every panel's combo, OK button and bottom pane lead to the same window handlers. The menu
    // pops up at the click point mapped to screen coordinates.
    connect(panel->coboTable, &QComboBox::currentIndexChanged, this,
            [this, panel] { guarded([&] { fraMastercoboTableChange(panel->coboTable); }); });
    connect(panel->btnOk, &QPushButton::clicked, this, [this] { guarded([&] { btnOkClick(); }); });
    panel->paneBottom->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(panel->paneBottom, &QWidget::customContextMenuRequested, this,
            [this, panel](const QPoint &at) { pomePages->popup(panel->paneBottom->mapToGlobal(at)); });
}

void TformMasterDetail::FormCreate()
{
    // Without formppal, an empty name goes to GetCharsetByName. Only the master's combo gets the
    // tables of "public" here; a later panel gets that list when a relation is created on the
    // panel before it.
    const int charset = GetCharsetByName(formppal ? formppal->edCharset : QString());
    fraMaster->setDCharset(charset);
    fraDetail->setDCharset(charset);
    setItems(fraMaster->coboTable, GetTables(kSchema));
    // The form tab of each panel's grid is hidden, leaving only its other tabs.
    for (TframeMasterDetail *panel : {fraMaster, fraDetail})
        panel->fraDataMaster->cxPacoData->setTabVisible(
            panel->fraDataMaster->cxPacoData->indexOf(panel->fraDataMaster->cxTabForm), false);
}

TframeMasterDetail *TformMasterDetail::panelAt(int page) const
{
    QWidget *widget = pacoMasterDetail->widget(page);
    // Only a direct child of the page counts, which matches how addPanel puts each panel on its
    // page.
    return widget ? widget->findChild<TframeMasterDetail *>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

int TformMasterDetail::pageOf(const TframeMasterDetail *panel) const
{
    for (int page = 0; page < pacoMasterDetail->count(); ++page)
        if (panelAt(page) == panel)
            return page;
    return -1;
}

void TformMasterDetail::fraMastercoboTableChange(QComboBox *sender)
{
    // the panel whose combo changed (the active one when the user picks a table)
    TframeMasterDetail *panel = qobject_cast<TframeMasterDetail *>(sender->parentWidget()->parentWidget());
    const int page = pageOf(panel);
    if (page < 0)
        return;
    const QString table = sender->currentText();
    // A cleared choice names the tab "<Null>" and keeps the old column lists.
    if (table.isEmpty()) {
        pacoMasterDetail->setTabText(page, kNull);
        return;
    }
    pacoMasterDetail->setTabText(page, table);
    const QStringList columns = GetTableColumns(kSchema, table);
    // The key and reference combos get the same columns, and neither has a column chosen at first.
    setItems(panel->coboKeyFields, columns);
    setItems(panel->coboRef, columns);
}

QString TformMasterDetail::pageName(int page) const
{
    // For example, "  &Master" becomes "Master" in the questions shown to the user.
    return pacoMasterDetail->tabText(page).remove(QLatin1Char('&')).trimmed();
}

void TformMasterDetail::btnOkClick()
{
    const int page = pacoMasterDetail->currentIndex();
    TframeMasterDetail *panel = panelAt(page);
    if (!panel)
        return;
    // the panel's own rows are replaced, and with a table chosen the next panel's are closed
    const QString command = QStringLiteral("create the relation");
    QList<ReplacedRows> replaced{
        {panel->fraDataMaster,
         {QStringLiteral("creating the relation will replace the rows of \"%1\"").arg(pageName(page)), command}}};
    // This is the same test createRelation uses: only a page that is not last and has a table
    // chosen closes the next panel's rows, so only then is that grid asked about.
    if (page < pacoMasterDetail->count() - 1 && panel->coboTable->currentIndex() >= 0)
        replaced.append(
            {panelAt(page + 1)->fraDataMaster,
             {QStringLiteral("creating the relation will close the rows of \"%1\"").arg(pageName(page + 1)), command}});
    // If the panel is destroyed while the questions are open, the guarded pointer is null and no
    // relation is created.
    QPointer<TframeMasterDetail> created = panel;
    settleEachThen(replaced, windowTitle(), [this, created] {
        if (created)
            createRelation(created);
    });
}

void TformMasterDetail::createRelation(TframeMasterDetail *panel)
{
    const int page = pageOf(panel);
    if (page < 0)
        return;
    const QString table = panel->coboTable->currentText();
    const bool last = page == pacoMasterDetail->count() - 1;
    if (!last && panel->coboTable->currentIndex() >= 0) {
        TframeMasterDetail *next = panelAt(page + 1);
        // The next panel's table combo is refilled from the master's full list with nothing
        // chosen. Its signal is blocked, so the change handler does not rename the tab; that is
        // why "<Null>" is set here.
        setItems(next->coboTable, itemsOf(fraMaster->coboTable));
        if (next->isDataSetOpen())
            next->CloseDataSet();
        pacoMasterDetail->setTabText(page + 1, kNull);
    }
    // An empty table choice closes this panel's dataset, after the next panel has already been
    // reset.
    if (table.isEmpty()) {
        panel->CloseDataSet();
        return;
    }
    // Page 0 never has a master. Example: a panel on "orders" with key "customer_id", under a
    // master whose reference is "id", opens DetailStatement("orders", "customer_id") fed by the
    // master's "id". With no master table or no key, it opens the whole table.
    TframeMasterDetail *master = page > 0 ? panelAt(page - 1) : nullptr;
    const QString key = panel->coboKeyFields->currentText();
    if (master && master->coboTable->currentIndex() >= 0 && !key.isEmpty())
        panel->OpenRelation(TframeMasterDetail::DetailStatement(table, key), master, master->coboRef->currentText());
    else
        panel->OpenRelation(TframeMasterDetail::TableStatement(table), nullptr, QString());
}

void TformMasterDetail::AddClick()
{
    // The new panel copies the table list of the panel that was last before it, not the master's
    // list.
    TframeMasterDetail *lastPanel = panelAt(pacoMasterDetail->count() - 1);
    TframeMasterDetail *panel = addPanel(kNull);
    pacoMasterDetail->setTabText(pacoMasterDetail->count() - 1, kNull);
    // It takes the master's charset, so every panel added reads text the same way.
    panel->setDCharset(fraMaster->DCharset());
    panel->fraDataMaster->cxPacoData->setTabVisible(
        panel->fraDataMaster->cxPacoData->indexOf(panel->fraDataMaster->cxTabForm), false);
    if (lastPanel)
        setItems(panel->coboTable, itemsOf(lastPanel->coboTable));
}

void TformMasterDetail::DeleteClick()
{
    const int count = pacoMasterDetail->count();
    // The master and detail pages are never closed.
    if (count <= 2)
        return;
    QPointer<QWidget> page = pacoMasterDetail->widget(count - 1);
    const PendingEditQuestion question{
        QStringLiteral("closing the data panel will drop the rows of \"%1\"").arg(pageName(count - 1)),
        QStringLiteral("close the data panel")};
    settleEachThen({{panelAt(count - 1)->fraDataMaster, question}}, windowTitle(), [this, page] {
        // the page closed is the one asked about, while it is still the last of more than two
        const int index = page ? pacoMasterDetail->indexOf(page) : -1;
        // A page already removed gives -1 and a deleted one a null pointer; both fall under index
        // < 2.
        if (index < 2 || index != pacoMasterDetail->count() - 1)
            return;
        pacoMasterDetail->removeTab(index);
        page->deleteLater();   // this may run in the end of its own grid's write
    });
}

} // namespace qv
