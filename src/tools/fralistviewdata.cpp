/*
 * Creates the frame's single list widget and lays it out to fill the frame with no margins.
 */
#include "fralistviewdata.h"

#include <QFrame>
#include <QHeaderView>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace qv {

TframeListViewData::TframeListViewData(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("fraListView"));
    liviData = new QTreeWidget(this);
    liviData->setObjectName(QStringLiteral("liviData"));
    liviData->setFrameShape(QFrame::NoFrame);
    // No root decoration, so the tree shows as a flat list.
    liviData->setRootIsDecorated(false);
    liviData->setEditTriggers(QAbstractItemView::NoEditTriggers);
    liviData->setMouseTracking(true);   // hot tracking
    liviData->setSortingEnabled(true);
    // Starts sorted by the first column, ascending; header clicks change the column and direction.
    liviData->sortByColumn(0, Qt::AscendingOrder);
    liviData->setSelectionMode(QAbstractItemView::SingleSelection);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(liviData);
}

} // namespace qv
