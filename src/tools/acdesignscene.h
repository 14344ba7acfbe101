#pragma once
#include <QFont>
#include <QGraphicsScene>
#include <QVector>

class QGraphicsLineItem;

namespace qv {

class TacLinkItem;
class TacQueryBuilder;
class TacTableBox;

// The design pane's scene: a box per object of the builder's query and a link item per
// column pair of its links, kept in step with the query by sync(). It turns the boxes'
// gestures into query operations (tick, link, remove) and offers the links' pop-up menu.
class TacDesignScene : public QGraphicsScene {
    Q_OBJECT
public:
    explicit TacDesignScene(TacQueryBuilder *builder);

    // Shows the builder's query: boxes are kept while the objects stay the same.
    void sync();
    const QVector<TacTableBox *> &boxes() const { return m_boxes; }
    const QVector<TacLinkItem *> &linkItems() const { return m_links; }
    TacTableBox *box(int source) const { return m_boxes.value(source); }

    QFont tableFont() const;
    void paintBorder(QPainter *painter, const QRectF &box, const QPalette &palette) const;

    // The scene covers the pane and every box.
    void fitSceneRect();
    // Gestures of the boxes.
    void toggleTick(int source, const QString &column);
    void beginLinkDrag(const QPointF &from);
    void moveLinkDrag(const QPointF &to);
    void endLinkDrag(int source, const QString &column, const QPointF &at);
    void boxGeometryChanged(TacTableBox *box);
    // The pop-up menu of a link, and its actions.
    void linkMenu(TacLinkItem *item, const QPoint &screenPos);

protected:
    void drawBackground(QPainter *painter, const QRectF &rect) override;
    void contextMenuEvent(QGraphicsSceneContextMenuEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mouseDoubleClickEvent(QGraphicsSceneMouseEvent *event) override;

private:
    void rebuildLinks();
    QRectF visibleRect() const;
    QPointF freePlace(const QSizeF &size, const QVector<QRectF> &taken) const;

    TacQueryBuilder *m_builder;
    QVector<TacTableBox *> m_boxes;
    QVector<TacLinkItem *> m_links;
    QGraphicsLineItem *m_dragLine = nullptr;
    bool m_syncing = false;
    bool m_showedHint = true;
};

} // namespace qv
