/*
 * Shows the design scene in a view that refits a TacDesignScene's rect on each resize and accepts
 * drops of the builder's object mime type. The dropped payload is read as a JSON array of two
 * strings, which are passed to the builder's addObject together with the drop point mapped to
 * scene coordinates.
 */
#include "acdesignview.h"

#include "acdesignscene.h"
#include "acquerybuilder.h"

#include "common/guard.h"

#include <QDragEnterEvent>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMimeData>

namespace qv {

TacDesignView::TacDesignView(QGraphicsScene *scene, TacQueryBuilder *builder) : QGraphicsView(scene), m_builder(builder)
{
    setObjectName(QStringLiteral("gvDesign"));
    setAcceptDrops(true);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setDragMode(QGraphicsView::RubberBandDrag);
    setMinimumHeight(120);
}

void TacDesignView::resizeEvent(QResizeEvent *event)
{
    QGraphicsView::resizeEvent(event);
    if (auto *design = qobject_cast<TacDesignScene *>(scene()))
        design->fitSceneRect();
}

void TacDesignView::dragEnterEvent(QDragEnterEvent *event)
{
    // Drags of other formats are ignored here and again in dragMoveEvent, so no drop is offered
    // for them.
    if (event->mimeData()->hasFormat(QString::fromLatin1(kAqbObjectMime)))
        event->acceptProposedAction();
    else
        event->ignore();
}

void TacDesignView::dragMoveEvent(QDragMoveEvent *event)
{
    if (event->mimeData()->hasFormat(QString::fromLatin1(kAqbObjectMime)))
        event->acceptProposedAction();
    else
        event->ignore();
}

void TacDesignView::dropEvent(QDropEvent *event)
{
    const QJsonArray parts = QJsonDocument::fromJson(event->mimeData()->data(QString::fromLatin1(kAqbObjectMime))).array();
    // Invalid JSON gives an empty array, so it is refused like any array that is not exactly two
    // strings.
    if (parts.size() != 2 || !parts[0].isString() || !parts[1].isString()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    const QPointF at = mapToScene(event->position().toPoint());
    guarded([&] { m_builder->addObject(parts[0].toString(), parts[1].toString(), at); });
}

} // namespace qv
