#include "acmetadatatree.h"

#include "acdesignview.h"

#include <QMimeData>

namespace qv {

TacMetadataTree::TacMetadataTree(QWidget *parent) : QTreeWidget(parent)
{
    setObjectName(QStringLiteral("tvMetadata"));
    setHeaderHidden(true);
    setDragEnabled(true);
    setDragDropMode(QAbstractItemView::DragOnly);
}

QStringList TacMetadataTree::mimeTypes() const { return {QString::fromLatin1(kAqbObjectMime)}; }

QMimeData *TacMetadataTree::mimeData(const QList<QTreeWidgetItem *> &items) const
{
    if (items.size() != 1 || !items.first()->data(0, kNameRole).isValid())
        return nullptr;
    auto *data = new QMimeData;
    data->setData(QString::fromLatin1(kAqbObjectMime),
                  (items.first()->data(0, kSchemaRole).toString() + QLatin1Char('\n') + items.first()->data(0, kNameRole).toString()).toUtf8());
    return data;
}

} // namespace qv
