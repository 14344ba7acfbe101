/*
 * Builds a dialog whose list shows one row per entry of the query builder's metadata filter, with
 * fields that describe a new entry; the add and remove buttons change that filter directly. Each
 * time the dialog is shown, the list is rebuilt from the builder's filter, so list row n stands
 * for filter entry n, and removal relies on that match. Without a builder set through
 * setQueryBuilder, the list stays empty and both buttons do nothing. The show and button handlers
 * run inside guarded.
 */
#include "frmaqbfilter.h"

#include "acquerybuilder.h"
#include "common/guard.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace qv {

TformAQBFilter::TformAQBFilter(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("formAQBFilter"));
    setWindowTitle(QStringLiteral("AQB filter"));

    auto *pages = new QTabWidget;
    auto *general = new QWidget;
    pages->addTab(general, QStringLiteral("&General"));

    lbFilterItems = new QListWidget;
    lbFilterItems->setObjectName(QStringLiteral("lbFilterItems"));
    lbFilterItems->setSelectionMode(QAbstractItemView::SingleSelection);
    sbAddFilterItem = new QToolButton;
    sbAddFilterItem->setObjectName(QStringLiteral("sbAddFilterItem"));
    sbAddFilterItem->setText(QStringLiteral("+"));
    sbAddFilterItem->setToolTip(QStringLiteral("Add filter"));
    sbRemoveFilterItem = new QToolButton;
    sbRemoveFilterItem->setObjectName(QStringLiteral("sbRemoveFilterItem"));
    sbRemoveFilterItem->setText(QStringLiteral("-"));
    sbRemoveFilterItem->setToolTip(QStringLiteral("Delete filter"));

    auto *group = new QGroupBox(QStringLiteral("Query builder filter"));
    edFilterSchemaName = new QLineEdit;
    edFilterSchemaName->setObjectName(QStringLiteral("edFilterSchemaName"));
    edFilterObjectName = new QLineEdit;
    edFilterObjectName->setObjectName(QStringLiteral("edFilterObjectName"));
    cbFilterTables = new QCheckBox(QStringLiteral("Tables"));
    cbFilterTables->setObjectName(QStringLiteral("cbFilterTables"));
    cbFilterViews = new QCheckBox(QStringLiteral("Views"));
    cbFilterViews->setObjectName(QStringLiteral("cbFilterViews"));
    cbFilterProcedures = new QCheckBox(QStringLiteral("Procedures"));
    cbFilterProcedures->setObjectName(QStringLiteral("cbFilterProcedures"));
    // All three object kinds start ticked and Exclude range starts chosen, so an entry added
    // without changes excludes tables, views and procedures whose names match the masks.
    for (QCheckBox *box : {cbFilterTables, cbFilterViews, cbFilterProcedures})
        box->setChecked(true);
    rbFilterInclude = new QRadioButton(QStringLiteral("Include range"));
    rbFilterInclude->setObjectName(QStringLiteral("rbFilterInclude"));
    rbFilterExclude = new QRadioButton(QStringLiteral("Exclude range"));
    rbFilterExclude->setObjectName(QStringLiteral("rbFilterExclude"));
    rbFilterExclude->setChecked(true);

    auto *grid = new QGridLayout(group);
    grid->addWidget(new QLabel(QStringLiteral("Filter by schema ")), 0, 0);
    grid->addWidget(edFilterSchemaName, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Filter by object")), 1, 0);
    grid->addWidget(edFilterObjectName, 1, 1);
    auto *kinds = new QHBoxLayout;
    kinds->addWidget(cbFilterTables);
    kinds->addWidget(cbFilterViews);
    kinds->addWidget(cbFilterProcedures);
    grid->addLayout(kinds, 2, 0, 1, 2);
    auto *range = new QHBoxLayout;
    range->addWidget(rbFilterInclude);
    range->addWidget(rbFilterExclude);
    grid->addLayout(range, 3, 0, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Use \"_\" to represent any single character")), 4, 0, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Use \"%\" to represent any series of characters")), 5, 0, 1, 2);

    auto *buttons = new QVBoxLayout;
    buttons->addWidget(sbAddFilterItem);
    buttons->addWidget(sbRemoveFilterItem);
    buttons->addStretch();
    auto *listRow = new QHBoxLayout;
    listRow->addWidget(lbFilterItems, 1);
    listRow->addLayout(buttons);
    auto *page = new QVBoxLayout(general);
    page->addLayout(listRow);
    page->addWidget(group);

    cxbtnOk = new QPushButton(QStringLiteral("&Ok"));
    cxbtnOk->setObjectName(QStringLiteral("cxbtnOk"));
    cxbtncancel = new QPushButton(QStringLiteral("&Cancel"));
    cxbtncancel->setObjectName(QStringLiteral("cxbtncancel"));
    auto *bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(cxbtnOk);
    bottom->addWidget(cxbtncancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(pages);
    layout->addLayout(bottom);

    // Ok and Cancel only close the dialog, because the add and remove handlers have already
    // written their entries to the builder.
    connect(cxbtnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(cxbtncancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(sbAddFilterItem, &QToolButton::clicked, this, [this] { guarded([&] { sbAddFilterItemClick(); }); });
    connect(sbRemoveFilterItem, &QToolButton::clicked, this, [this] { guarded([&] { sbRemoveFilterItemClick(); }); });
}

void TformAQBFilter::showEvent(QShowEvent *event)
{
    // The base handler runs first and the list is refilled after it, so each showing reflects the
    // filter as it is at that moment, including changes made elsewhere since the last showing.
    QDialog::showEvent(event);
    guarded([&] { FormShow(); });
}

void TformAQBFilter::FormShow()
{
    // The list is cleared before the builder check, so a dialog without a builder shows no rows
    // from an earlier showing.
    lbFilterItems->clear();
    if (!FQueryBuilder)
        return;
    const int count = int(FQueryBuilder->MetadataFilter().size());
    // Rows are numbered from 1: a filter of three entries shows "Filter 1" to "Filter 3", and the
    // first row is made current.
    for (int n = 1; n <= count; ++n)
        lbFilterItems->addItem(QStringLiteral("Filter ") + QString::number(n));
    if (count > 0)
        lbFilterItems->setCurrentRow(0);
}

void TformAQBFilter::sbAddFilterItemClick()
{
    if (!FQueryBuilder)
        return;
    // The entry is taken from the fields as they stand, and either mask may be empty; only the two
    // mask fields are cleared afterwards, while the kind boxes and the range choice keep their
    // state for the next entry.
    TacMetadataFilterItem item;
    item.exclude = rbFilterExclude->isChecked();
    item.schemaMask = edFilterSchemaName->text();
    item.objectMask = edFilterObjectName->text();
    item.tables = cbFilterTables->isChecked();
    item.views = cbFilterViews->isChecked();
    item.procedures = cbFilterProcedures->isChecked();
    FQueryBuilder->MetadataFilter().append(item);
    // The number is the row count before adding plus one: after three rows the new one reads "Item
    // 4". It then becomes the current row.
    lbFilterItems->addItem(QStringLiteral("Item ") + QString::number(lbFilterItems->count() + 1));
    lbFilterItems->setCurrentRow(lbFilterItems->count() - 1);
    edFilterSchemaName->clear();
    edFilterObjectName->clear();
    edFilterSchemaName->setFocus();
}

void TformAQBFilter::sbRemoveFilterItemClick()
{
    const int row = lbFilterItems->currentRow();
    // Nothing is removed without a builder, without a current row, or when the current row is not
    // selected.
    if (!FQueryBuilder || row < 0 || lbFilterItems->selectedItems().isEmpty())
        return;
    // takeItem hands ownership of the item to the caller, so it is deleted here.
    delete lbFilterItems->takeItem(row);
    auto &filter = FQueryBuilder->MetadataFilter();
    // The filter entry at the same index goes too. The bounds check skips the filter when the list
    // holds more rows than the filter has entries. Rows after the removed one keep their old
    // labels until the next showing.
    if (row < filter.size())
        filter.remove(row);
}

} // namespace qv
