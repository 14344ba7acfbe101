#pragma once
#include <QFont>
#include <QGraphicsItem>
#include <QStringList>
#include <QVector>

namespace qv {

class TacDesignScene;

// A box of the design pane: one object of the query, its title (schema.name and alias) and
// its columns, each with a check box. The title moves it, the corner grip resizes it, a check
// box ticks the column, and dragging a column onto a column of another box makes a link.
class TacTableBox : public QGraphicsItem {
public:
    enum { Type = UserType + 1 };
    static constexpr int kTitleHeight = 20;
    static constexpr int kRowHeight = 18;
    static constexpr int kGrip = 9;
    static constexpr int kMaxDefaultRows = 12;

    TacTableBox(TacDesignScene *scene, int source);
    int type() const override { return Type; }

    int source() const { return m_source; }
    void setSource(int source) { m_source = source; }
    // What the box shows.
    void setContents(const QString &title, const QStringList &columns, const QVector<bool> &ticks);
    void setTicks(const QVector<bool> &ticks);
    void setBoxSize(const QSizeF &size);
    QSizeF boxSize() const { return m_size; }
    const QStringList &columns() const { return m_columns; }
    QString title() const { return m_title; }
    // The box's height with every column shown (up to the default number of rows).
    static qreal defaultHeight(int columns);

    // The row under a point of the box (-1 title, -2 none).
    int rowAt(const QPointF &local) const;
    // Where a link meets the box at a column's row, on the left or right edge (scene points).
    QPointF rowAnchor(int row, bool rightEdge) const;
    // The check box of a row and the row itself, in box coordinates.
    QRectF checkRect(int row) const;
    QRectF rowRect(int row) const;

    // The first column row shown; the wheel scrolls the rows of a box too short for all.
    int firstRow() const { return m_firstRow; }
    void scrollTo(int firstRow);
    int visibleRows() const;

    QRectF boundingRect() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *event) override;
    void hoverMoveEvent(QGraphicsSceneHoverEvent *event) override;
    void wheelEvent(QGraphicsSceneWheelEvent *event) override;
    QVariant itemChange(GraphicsItemChange change, const QVariant &value) override;

private:
    enum class Gesture { None, Move, Resize, Link };
    TacDesignScene *m_scene;
    int m_source;
    QString m_title;
    QStringList m_columns;
    QVector<bool> m_ticks;
    QSizeF m_size;
    Gesture m_gesture = Gesture::None;
    int m_linkRow = -1;
    int m_firstRow = 0;
    QPointF m_gripOffset;
};

} // namespace qv
