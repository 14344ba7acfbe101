/*
 * Makes the metadata tree a drag-only source whose single MIME type is kAqbObjectMime, carrying a
 * compact JSON array of the dragged item's schema and name.
 */
#include "acmetadatatree.h"

#include "acdesignview.h"

#include <QJsonArray>
#include <QJsonDocument>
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
    // Only one item that carries a name role can be dragged. Schemas, folders and procedures have
    // no name role, so returning null cancels their drag.
    if (items.size() != 1 || !items.first()->data(0, kNameRole).isValid())
        return nullptr;
    auto *data = new QMimeData;
    // [schema, name] as JSON: a name may hold any character, line breaks included
    const QJsonArray object{items.first()->data(0, kSchemaRole).toString(), items.first()->data(0, kNameRole).toString()};
    data->setData(QString::fromLatin1(kAqbObjectMime), QJsonDocument(object).toJson(QJsonDocument::Compact));
    return data;
}

} // namespace qv
