/*
 * Draws one object of the design pane as a box and turns mouse gestures on it into calls on the
 * scene. A press chooses the gesture (resize, tick, link or move) from where it lands. Later move
 * and release events carry that gesture out until m_gesture is reset. Rows scroll through
 * m_firstRow. Moving the box, resizing it by the grip and scrolling each call boxGeometryChanged,
 * so the scene can redraw the links that end at the box's rows.
 */
#include "actablebox.h"

#include "acdesignscene.h"

#include <QCursor>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsSceneWheelEvent>
#include <QPainter>
#include <QStyleOptionGraphicsItem>

namespace qv {

TacTableBox::TacTableBox(TacDesignScene *scene, int source) : m_scene(scene), m_source(source)
{
    // ItemSendsGeometryChanges is what makes Qt deliver ItemPositionHasChanged to itemChange.
    // Without it, links would not follow the box when it is moved.
    setFlags(ItemIsMovable | ItemIsSelectable | ItemSendsGeometryChanges);
    setAcceptHoverEvents(true);
}

qreal TacTableBox::defaultHeight(int columns)
{
    // One row is the minimum and kMaxDefaultRows the maximum: 0 columns give 20 + 18 + 4 = 42, and
    // 30 columns give 20 + 18 × 12 + 4 = 240.
    return kTitleHeight + kRowHeight * std::min(std::max(columns, 1), kMaxDefaultRows) + 4;
}

void TacTableBox::setContents(const QString &title, const QStringList &columns, const QVector<bool> &ticks)
{
    m_title = title;
    m_columns = columns;
    m_ticks = ticks;
    setToolTip(title);
    update();
}

void TacTableBox::setTicks(const QVector<bool> &ticks)
{
    if (ticks != m_ticks) {
        m_ticks = ticks;
        update();
    }
}

void TacTableBox::setBoxSize(const QSizeF &size)
{
    // The size is kept at least 60 wide and tall enough for the title and one row (42).
    // prepareGeometryChange is called only when the bounded size really changes.
    const QSizeF bounded(std::max<qreal>(size.width(), 60), std::max<qreal>(size.height(), kTitleHeight + kRowHeight + 4));
    if (bounded == m_size)
        return;
    prepareGeometryChange();
    m_size = bounded;
    update();
}

// The bounds reach 2 points past every edge, so the border painted by the scene is not clipped.
QRectF TacTableBox::boundingRect() const { return QRectF(QPointF(-2, -2), m_size + QSizeF(4, 4)); }

QRectF TacTableBox::rowRect(int row) const
{
    // Rows above m_firstRow get negative offsets and land above the title, where the paint clip
    // hides them.
    return QRectF(2, kTitleHeight + 2 + (row - m_firstRow) * kRowHeight, m_size.width() - 4, kRowHeight);
}

QRectF TacTableBox::checkRect(int row) const
{
    const QRectF r = rowRect(row);
    return QRectF(r.left() + 3, r.top() + (kRowHeight - 12) / 2.0, 12, 12);
}

int TacTableBox::rowAt(const QPointF &local) const
{
    if (!QRectF(QPointF(0, 0), m_size).contains(local))
        return -2;
    if (local.y() < kTitleHeight)
        return -1;
    // Rows start 2 points below the title. Because int() truncates toward zero, y from 20 to 40
    // gives the first shown row.
    const int row = m_firstRow + int((local.y() - kTitleHeight - 2) / kRowHeight);
    // A row only partly inside the box, or a point below the last column, gives -2 (none), the
    // same result as a point outside the box.
    return row >= m_firstRow && row < m_columns.size() && rowRect(row).bottom() <= m_size.height() ? row : -2;
}

QPointF TacTableBox::rowAnchor(int row, bool rightEdge) const
{
    // a row scrolled out of the box meets the link at the title or the bottom edge
    const qreal y = std::clamp<qreal>(rowRect(row).center().y(), kTitleHeight / 2.0, m_size.height() - 4);
    // The y is held between the middle of the title (10) and 4 points above the bottom, so a link
    // to a scrolled-away row still ends on the box.
    return mapToScene(QPointF(rightEdge ? m_size.width() : 0, y));
}

void TacTableBox::paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *)
{
    const QPalette pal = option->palette;
    const QRectF box(QPointF(0, 0), m_size);
    painter->setFont(m_scene->tableFont());
    painter->fillRect(box, pal.color(QPalette::Base));

    const QRectF titleRect(0, 0, m_size.width(), kTitleHeight);
    const bool selected = isSelected();
    painter->fillRect(titleRect, selected ? pal.color(QPalette::Highlight) : pal.color(QPalette::Button));
    painter->setPen(selected ? pal.color(QPalette::HighlightedText) : pal.color(QPalette::ButtonText));
    painter->drawText(titleRect.adjusted(4, 0, -4, 0), Qt::AlignVCenter | Qt::AlignLeft,
                      painter->fontMetrics().elidedText(m_title, Qt::ElideLeft, int(titleRect.width() - 8)));

    painter->save();
    // The clip leaves out the title and the bottom 2 points, so a row cut by the bottom edge is
    // drawn only in part.
    painter->setClipRect(box.adjusted(0, kTitleHeight, 0, -2));
    for (int row = m_firstRow; row < m_columns.size(); ++row) {
        const QRectF r = rowRect(row);
        if (r.top() > m_size.height())
            break;
        const QRectF check = checkRect(row);
        painter->setPen(pal.color(QPalette::Mid));
        painter->setBrush(pal.color(QPalette::Base));
        painter->drawRect(check);
        // value() gives false for a row past the end of m_ticks, so a shorter tick list shows
        // those rows unticked.
        if (m_ticks.value(row)) {
            painter->setPen(QPen(pal.color(QPalette::Text), 2));
            painter->drawPolyline(QPolygonF({check.topLeft() + QPointF(2.5, 6), check.topLeft() + QPointF(5, 9),
                                             check.topLeft() + QPointF(10, 3)}));
        }
        painter->setPen(pal.color(QPalette::Text));
        painter->drawText(r.adjusted(20, 0, -2, 0), Qt::AlignVCenter | Qt::AlignLeft,
                          painter->fontMetrics().elidedText(m_columns[row], Qt::ElideRight, int(r.width() - 22)));
    }
    painter->restore();

    // where the shown rows stand among all of them
    const int shown = visibleRows();
    if (m_columns.size() > shown) {
        // The bar's track is the row area minus the grip. Example: a height of 240 gives a track
        // of 207; with 30 columns, 12 shown and first row 18, the bar starts at 22 + 207 × 18 / 30
        // = 146.2 and is 82.8 long. Its length never drops below 6.
        const qreal track = m_size.height() - kTitleHeight - 4 - kGrip;
        const qreal top = kTitleHeight + 2 + track * m_firstRow / m_columns.size();
        painter->fillRect(QRectF(m_size.width() - 5, top, 3, std::max<qreal>(6, track * shown / m_columns.size())), pal.color(QPalette::Mid));
    }

    // the resize grip
    painter->setPen(pal.color(QPalette::Mid));
    // This draws three diagonal lines, at 3, 6 and 9 points from the corner.
    for (int i = 3; i <= kGrip; i += 3)
        painter->drawLine(QPointF(m_size.width() - i, m_size.height() - 1), QPointF(m_size.width() - 1, m_size.height() - i));

    m_scene->paintBorder(painter, box, pal);
}

void TacTableBox::mousePressEvent(QGraphicsSceneMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    const QPointF p = event->pos();
    // The grip is tested first, so the corner resizes even where it overlaps a row.
    if (p.x() >= m_size.width() - kGrip && p.y() >= m_size.height() - kGrip) {
        m_gesture = Gesture::Resize;
        m_gripOffset = QPointF(m_size.width(), m_size.height()) - p;   // the corner follows the mouse without a jump
        event->accept();
        return;
    }
    const int row = rowAt(p);
    // The click target is the check box grown by 3 points on each side. A hit ticks the column and
    // starts no gesture, so later moves do nothing.
    if (row >= 0 && checkRect(row).adjusted(-3, -3, 3, 3).contains(p)) {
        m_gesture = Gesture::None;
        m_scene->toggleTick(m_source, m_columns[row]);
        event->accept();
        return;
    }
    // A press on a row outside its check box starts a link drag, drawn from the row's right edge.
    if (row >= 0) {
        m_gesture = Gesture::Link;
        m_linkRow = row;
        m_scene->beginLinkDrag(rowAnchor(row, true));
        event->accept();
        return;
    }
    // The title and the empty space below the last row fall through to the default handling, which
    // moves and selects the item.
    m_gesture = Gesture::Move;
    QGraphicsItem::mousePressEvent(event);
}

void TacTableBox::mouseMoveEvent(QGraphicsSceneMouseEvent *event)
{
    switch (m_gesture) {
    case Gesture::Resize:
        // The grip offset keeps the distance between the mouse and the corner that the press
        // measured.
        setBoxSize(QSizeF(event->pos().x() + m_gripOffset.x(), event->pos().y() + m_gripOffset.y()));
        scrollTo(m_firstRow);   // a taller box shows rows scrolled away
        m_scene->boxGeometryChanged(this);
        break;
    case Gesture::Link: m_scene->moveLinkDrag(event->scenePos()); break;
    case Gesture::Move: QGraphicsItem::mouseMoveEvent(event); break;
    case Gesture::None: break;
    }
}

void TacTableBox::mouseReleaseEvent(QGraphicsSceneMouseEvent *event)
{
    const Gesture gesture = m_gesture;
    // The gesture is cleared before the scene is called, so calls made during endLinkDrag see no
    // gesture in progress.
    m_gesture = Gesture::None;
    if (gesture == Gesture::Move)
        QGraphicsItem::mouseReleaseEvent(event);
    else if (gesture == Gesture::Link)
        m_scene->endLinkDrag(m_source, m_columns.value(m_linkRow), event->scenePos());   // may rebuild the links, not the boxes
}

int TacTableBox::visibleRows() const
{
    // At least one row is always counted: a height of 240 gives (240 − 24) / 18 = 12 rows.
    return std::max(1, int((m_size.height() - kTitleHeight - 4) / kRowHeight));
}

void TacTableBox::scrollTo(int firstRow)
{
    // The last allowed first row leaves a full box of rows: 30 columns with 12 shown allow 0 to
    // 18. With no more columns than rows, only 0 is allowed.
    const int bounded = std::clamp(firstRow, 0, std::max(0, int(m_columns.size()) - visibleRows()));
    if (bounded == m_firstRow)
        return;
    m_firstRow = bounded;
    update();
    m_scene->boxGeometryChanged(this);   // the links follow their rows
}

void TacTableBox::wheelEvent(QGraphicsSceneWheelEvent *event)
{
    // A box that shows every column ignores the wheel, so the event goes on to the view.
    if (int(m_columns.size()) <= visibleRows()) {
        event->ignore();
        return;
    }
    // One ordinary wheel step (delta 120) moves 3 rows up, and −120 moves 3 rows down. scrollTo
    // bounds the result.
    scrollTo(m_firstRow - event->delta() / 40);
    event->accept();
}

void TacTableBox::hoverMoveEvent(QGraphicsSceneHoverEvent *event)
{
    const QPointF p = event->pos();
    const int row = rowAt(p);
    // The cursor follows the same order as mousePressEvent: grip, then a row outside its check box
    // (link), then the title (move). Check boxes and empty space get the default cursor.
    if (p.x() >= m_size.width() - kGrip && p.y() >= m_size.height() - kGrip)
        setCursor(Qt::SizeFDiagCursor);
    else if (row >= 0 && !checkRect(row).adjusted(-3, -3, 3, 3).contains(p))
        setCursor(Qt::DragLinkCursor);
    else if (row == -1)
        setCursor(Qt::SizeAllCursor);
    else
        unsetCursor();
}

QVariant TacTableBox::itemChange(GraphicsItemChange change, const QVariant &value)
{
    if (change == ItemPositionHasChanged)
        m_scene->boxGeometryChanged(this);
    return QGraphicsItem::itemChange(change, value);
}

} // namespace qv
