#include "acdesignview.h"

#include "acdesignscene.h"
#include "acquerybuilder.h"

#include "common/guard.h"

#include <QDragEnterEvent>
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
    const QStringList parts = QString::fromUtf8(event->mimeData()->data(QString::fromLatin1(kAqbObjectMime))).split(QLatin1Char('\n'));
    if (parts.size() != 2) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    const QPointF at = mapToScene(event->position().toPoint());
    guarded([&] { m_builder->addObject(parts[0], parts[1], at); });
}

} // namespace qv
