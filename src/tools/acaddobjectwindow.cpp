/*
 * Builds the "Add object" dialog with one tab per object kind, tables then views. Each tab is a
 * view filled from the builder's metadata in the builder's list style. Every item carries the
 * object's schema and name in its own data roles, so adding reads them back rather than parsing
 * the shown text. The Add button and double clicks on any page call addSelected, which passes the
 * current page's selection to the builder in row order. Close only accepts the dialog.
 */
#include "acaddobjectwindow.h"

#include "acmetadata.h"
#include "acquerybuilder.h"
#include "tooldialogs.h"

#include "common/guard.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace qv {

namespace {
// Item data roles for schema and name. List items and the tree's column 0 both set them, and
// selectedRows gives column 0 indexes for addSelected to read.
constexpr int kSchemaRole = Qt::UserRole + 1;
constexpr int kNameRole = Qt::UserRole + 2;
} // namespace

TacAddObjectWindow::TacAddObjectWindow(TacQueryBuilder *builder, QWidget *parent) : QDialog(parent), m_builder(builder)
{
    setObjectName(QStringLiteral("frmAddObject"));
    setWindowTitle(QStringLiteral("Add object"));
    setMinimumSize(430, 430);
    resize(430, 430);
    pcObjects = new QTabWidget(this);
    pcObjects->setObjectName(QStringLiteral("pcObjects"));
    QHBoxLayout *buttons = newOkCloseRow(this, QStringLiteral("btnAdd"), QStringLiteral("&Add"), btnAdd, btnClose);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(pcObjects, 1);
    layout->addLayout(buttons);
    connect(btnAdd, &QPushButton::clicked, this, [this] { guarded([&] { addSelected(); }); });
    connect(btnClose, &QPushButton::clicked, this, &QDialog::accept);
    // Runs last, once pcObjects exists, because fill adds its pages to it.
    fill();
}

void TacAddObjectWindow::fill()
{
    const TacListStyle style = m_builder->AddObjectListStyle;
    TacMetadataContainer &meta = m_builder->MetadataContainer();
    const std::pair<AqbObjectKind, QString> kinds[] = {{AqbObjectKind::Table, QStringLiteral("Tables")},
                                                       {AqbObjectKind::View, QStringLiteral("Views")}};
    const QIcon tableIcon = QApplication::style()->standardIcon(QStyle::SP_FileDialogDetailedView);
    const QIcon viewIcon = QApplication::style()->standardIcon(QStyle::SP_FileDialogContentsView);
    // The fixed order makes tab 0 Tables and tab 1 Views, matching the order of pages.
    for (const auto &[kind, caption] : kinds) {
        const QIcon icon = kind == AqbObjectKind::Table ? tableIcon : viewIcon;
        QAbstractItemView *view;
        // Report style gets a two-column tree. Every other style gets a wrapping list whose item
        // text is schema.name.
        if (style == TacListStyle::vsReport) {
            auto *tree = new QTreeWidget;
            tree->setRootIsDecorated(false);
            tree->setHeaderLabels({QStringLiteral("Name"), QStringLiteral("Schema")});
            tree->header()->setSectionResizeMode(0, QHeaderView::Stretch);
            for (const QString &schema : meta.schemas())
                for (const TacMetadataObject *object : meta.objectsOf(schema, kind)) {
                    auto *item = new QTreeWidgetItem(tree, {object->name, object->schema});
                    item->setIcon(0, icon);
                    item->setData(0, kSchemaRole, object->schema);
                    item->setData(0, kNameRole, object->name);
                }
            connect(tree, &QTreeWidget::itemDoubleClicked, this, [this] { guarded([&] { addSelected(); }); });
            view = tree;
        } else {
            auto *list = new QListWidget;
            list->setResizeMode(QListView::Adjust);
            list->setWrapping(true);
            list->setMovement(QListView::Static);
            if (style == TacListStyle::vsIcon) {
                list->setViewMode(QListView::IconMode);
                list->setIconSize(QSize(32, 32));
                list->setGridSize(QSize(128, 64));
                list->setWordWrap(true);
            } else {
                list->setViewMode(QListView::ListMode);
                list->setIconSize(QSize(16, 16));
                // Small icons flow left to right on a 180 by 22 grid, while the list style flows
                // top to bottom with no grid.
                list->setFlow(style == TacListStyle::vsSmallIcon ? QListView::LeftToRight : QListView::TopToBottom);
                if (style == TacListStyle::vsSmallIcon)
                    list->setGridSize(QSize(180, 22));
            }
            for (const QString &schema : meta.schemas())
                for (const TacMetadataObject *object : meta.objectsOf(schema, kind)) {
                    auto *item = new QListWidgetItem(icon, object->schema + QLatin1Char('.') + object->name, list);
                    item->setData(kSchemaRole, object->schema);
                    item->setData(kNameRole, object->name);
                }
            connect(list, &QListWidget::itemDoubleClicked, this, [this] { guarded([&] { addSelected(); }); });
            view = list;
        }
        view->setObjectName(caption == QLatin1String("Tables") ? QStringLiteral("lvTables") : QStringLiteral("lvViews"));
        view->setSelectionMode(QAbstractItemView::ExtendedSelection);
        pcObjects->addTab(view, caption);
        // Appended in tab order, so pages.value(currentIndex) finds the view of the shown tab.
        pages << view;
    }
}

void TacAddObjectWindow::addSelected()
{
    // With no current tab the index is -1, value() gives nullptr, and Add does nothing.
    QAbstractItemView *view = pages.value(pcObjects->currentIndex());
    if (!view)
        return;
    QModelIndexList chosen = view->selectionModel()->selectedRows();
    // Selection order follows clicks, so sorting adds objects as listed: rows 5, 1, 3 chosen are
    // added as 1, 3, 5.
    std::sort(chosen.begin(), chosen.end(), [](const QModelIndex &a, const QModelIndex &b) { return a.row() < b.row(); });
    for (const QModelIndex &index : chosen)
        m_builder->addObject(index.data(kSchemaRole).toString(), index.data(kNameRole).toString());
    // Cleared so that pressing Add again does not add the same objects a second time.
    view->clearSelection();
}

} // namespace qv
