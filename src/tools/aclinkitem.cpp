/*
 * Builds and draws one column pair of a link between two table boxes. updatePath chooses the
 * facing edges, lays the route for the painter style, detours Access and MSSQL routes around boxes
 * they would pass under, and rebuilds the path and tool tip. boundingRect, shape and paint only
 * read what it leaves in m_route, m_mark and m_path, so it must run again after either box moves
 * or resizes.
 */
#include "aclinkitem.h"

#include "actablebox.h"

#include <QGraphicsScene>
#include <QPainter>
#include <QPainterPathStroker>
#include <QStyleOptionGraphicsItem>
#include <QtMath>

namespace qv {

namespace {
// Stub length; two boxes count as side by side only when more than two stubs fit between them.
constexpr qreal kStub = 14;
constexpr qreal kDiamond = 8;
constexpr qreal kLaneGap = 12;

bool crosses(const QLineF &line, const QRectF &r)
{
    if (r.contains(line.p1()) || r.contains(line.p2()))
        return true;
    const QLineF edges[] = {{r.topLeft(), r.topRight()}, {r.topRight(), r.bottomRight()},
                            {r.bottomRight(), r.bottomLeft()}, {r.bottomLeft(), r.topLeft()}};
    return std::any_of(std::begin(edges), std::end(edges),
                       [&](const QLineF &e) { return line.intersects(e, nullptr) == QLineF::BoundedIntersection; });
}

// Whether the route runs under one of the boxes between the stubs that leave its own boxes.
bool hidden(const QPolygonF &route, QPointF aOut, QPointF bOut, const QVector<QRectF> &boxes)
{
    // aOut and bOut replace the route's ends, so the stubs at the link's own rows are not tested;
    // an MSSQL route is checked as aOut, (midX, a.y), (midX, b.y), bOut.
    const QPolygonF between = QPolygonF({aOut}) + route.mid(1, route.size() - 2) + QPolygonF({bOut});
    for (int i = 0; i + 1 < between.size(); ++i)
        for (const QRectF &box : boxes)
            if (crosses(QLineF(between[i], between[i + 1]), box))
                return true;
    return false;
}

} // namespace

TacLinkItem::TacLinkItem(int link, int pair, TacTableBox *left, int leftRow, TacTableBox *right, int rightRow,
                         TacJoinKind kind, TacLinkPainter painter)
    : m_link(link), m_pair(pair), m_left(left), m_right(right), m_leftRow(leftRow), m_rightRow(rightRow), m_kind(kind),
      m_painter(painter)
{
    setZValue(-1);   // under the boxes
    setAcceptedMouseButtons(Qt::RightButton);
    // With no scene yet, goRoundBoxes returns early, so no detour exists until updatePath runs
    // again.
    updatePath();
}

void TacLinkItem::updatePath()
{
    prepareGeometryChange();
    const QRectF l = m_left->sceneBoundingRect(), r = m_right->sceneBoundingRect();
    // the edges that face each other; boxes one above the other use the same side
    bool leftRightEdge, rightRightEdge;
    if (l.right() + 2 * kStub < r.left()) {
        leftRightEdge = true;
        rightRightEdge = false;
    } else if (r.right() + 2 * kStub < l.left()) {
        leftRightEdge = false;
        rightRightEdge = true;
    } else {
        // Boxes closer than two stubs share a side: the left edges when the left box's centre is
        // at or left of the right box's, else the right edges; Simple always uses the right edges.
        leftRightEdge = rightRightEdge = l.center().x() <= r.center().x() ? false : true;
        if (m_painter == TacLinkPainter::Simple)
            leftRightEdge = rightRightEdge = true;
    }
    const QPointF a = m_left->rowAnchor(m_leftRow, leftRightEdge);
    const QPointF b = m_right->rowAnchor(m_rightRow, rightRightEdge);
    const QPointF aOut = a + QPointF(leftRightEdge ? kStub : -kStub, 0);
    const QPointF bOut = b + QPointF(rightRightEdge ? kStub : -kStub, 0);
    switch (m_painter) {
    case TacLinkPainter::Access: m_route = QPolygonF({a, aOut, bOut, b}); break;
    case TacLinkPainter::MSSQL: {
        // On the same side the vertical runs at the outer stub; for example, right-edge stubs at x
        // 214 and 254 give midX 254, beyond both boxes.
        const qreal midX = leftRightEdge != rightRightEdge ? (aOut.x() + bOut.x()) / 2
                                                           : (leftRightEdge ? std::max(aOut.x(), bOut.x()) : std::min(aOut.x(), bOut.x()));
        m_route = QPolygonF({a, QPointF(midX, a.y()), QPointF(midX, b.y()), b});
        break;
    }
    case TacLinkPainter::Simple: m_route = QPolygonF({a, b}); break;
    }
    // The midpoint of the second and second-last points: the stub ends for Access, the ends of the
    // vertical for MSSQL, and b and a for Simple's two-point route.
    m_mark = (m_route[1] + m_route[m_route.size() - 2]) / 2;
    if (m_painter != TacLinkPainter::Simple)
        goRoundBoxes(a, aOut, bOut, b);
    m_path = QPainterPath();
    m_path.addPolygon(m_route);
    QString kind;
    switch (m_kind) {
    case TacJoinKind::Inner: kind = QStringLiteral("inner join"); break;
    case TacJoinKind::Left: kind = QStringLiteral("all rows of ") + m_left->title(); break;
    case TacJoinKind::Right: kind = QStringLiteral("all rows of ") + m_right->title(); break;
    case TacJoinKind::Full: kind = QStringLiteral("full outer join"); break;
    }
    setToolTip(m_left->columns().value(m_leftRow) + QStringLiteral(" = ") + m_right->columns().value(m_rightRow)
               + QStringLiteral(" (") + kind + QLatin1Char(')'));
}

void TacLinkItem::goRoundBoxes(QPointF a, QPointF aOut, QPointF bOut, QPointF b)
{
    if (!scene())
        return;
    // a line under a box would seem to join that box's rows and hide its join mark: when the
    // route runs under one, it takes a lane under (or else over) the boxes between its ends
    QVector<QRectF> boxes;
    // The link's own boxes count too; hidden() leaves their stubs out of the test.
    for (QGraphicsItem *item : scene()->items())
        if (item->type() == TacTableBox::Type)
            boxes << item->sceneBoundingRect();
    if (!hidden(m_route, aOut, bOut, boxes))
        return;
    // Starting from the rows' heights, boxes that overlap the span between the stubs push the
    // lower lane below their lowest bottom and the upper lane above their highest top.
    const qreal from = std::min(aOut.x(), bOut.x()), to = std::max(aOut.x(), bOut.x());
    qreal below = std::max(a.y(), b.y()), above = std::min(a.y(), b.y());
    for (const QRectF &box : boxes)
        if (box.right() >= from && box.left() <= to) {
            below = std::max(below, box.bottom());
            above = std::min(above, box.top());
        }
    // The lower lane is taken first; the upper one replaces it only if the lower is still hidden
    // and the upper is clear, so when both are hidden the lower lane stays.
    for (const qreal lane : {below + kLaneGap, above - kLaneGap}) {
        const QPolygonF detour({a, aOut, QPointF(aOut.x(), lane), QPointF(bOut.x(), lane), bOut, b});
        if (!hidden(detour, aOut, bOut, boxes) || lane == below + kLaneGap) {
            m_route = detour;
            m_mark = QPointF((aOut.x() + bOut.x()) / 2, lane);
            if (!hidden(detour, aOut, bOut, boxes))
                return;
        }
    }
}

// The margin holds marks drawn off the path: diamond corners reach 8 from its centre and arrow
// wings 9 from the tip.
QRectF TacLinkItem::boundingRect() const { return m_path.boundingRect().adjusted(-12, -12, 12, 12); }

QPainterPath TacLinkItem::shape() const
{
    QPainterPathStroker stroker;
    stroker.setWidth(12);
    // Right presses within 6 pixels of the line hit it, rather than the area the polyline
    // encloses.
    return stroker.createStroke(m_path);
}

void TacLinkItem::paintArrow(QPainter *painter, QPointF tip, QPointF from) const
{
    const qreal angle = std::atan2(tip.y() - from.y(), tip.x() - from.x());
    // Wings go 9 pixels back at 0.45 radians either side; for a tip at (10,0) drawn from (0,0)
    // they end near (1.9, 3.9) and (1.9, -3.9).
    const QPointF p1 = tip - QPointF(std::cos(angle - 0.45) * 9, std::sin(angle - 0.45) * 9);
    const QPointF p2 = tip - QPointF(std::cos(angle + 0.45) * 9, std::sin(angle + 0.45) * 9);
    painter->drawPolygon(QPolygonF({tip, p1, p2}));
}

void TacLinkItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *)
{
    painter->setRenderHint(QPainter::Antialiasing);
    const QColor ink = option->palette.color(QPalette::WindowText);
    QPen pen(ink, m_painter == TacLinkPainter::Simple ? 1 : 1.5);
    if (m_painter == TacLinkPainter::Simple && m_kind != TacJoinKind::Inner)
        pen.setStyle(Qt::DashLine);
    painter->setPen(pen);
    painter->setBrush(Qt::NoBrush);
    painter->drawPolyline(m_route);
    painter->setPen(QPen(ink, 1));
    painter->setBrush(ink);
    const QPointF a = m_route.first(), b = m_route.last();
    switch (m_painter) {
    case TacLinkPainter::Access: {
        // the arrow points at the side whose rows are matched only
        const QPointF aOut = m_route[1], bOut = m_route[m_route.size() - 2];
        painter->drawRect(QRectF(a.x() - 2, a.y() - 2, 4, 4));
        painter->drawRect(QRectF(b.x() - 2, b.y() - 2, 4, 4));
        // A left join keeps all left rows, so the arrow sits halfway along the right box's stub
        // and points at its row.
        if (m_kind == TacJoinKind::Left)
            paintArrow(painter, bOut + (b - bOut) * 0.5, bOut);
        else if (m_kind == TacJoinKind::Right)
            paintArrow(painter, aOut + (a - aOut) * 0.5, aOut);
        else if (m_kind == TacJoinKind::Full) {
            painter->drawEllipse(aOut, 4, 4);
            painter->drawEllipse(bOut, 4, 4);
        }
        break;
    }
    case TacLinkPainter::MSSQL: {
        const QPointF c = m_mark;
        const QPolygonF diamond({c + QPointF(0, -kDiamond), c + QPointF(kDiamond, 0), c + QPointF(0, kDiamond), c + QPointF(-kDiamond, 0)});
        // The base fill hides the line under the diamond; a full join leaves it hollow.
        painter->setBrush(option->palette.color(QPalette::Base));
        painter->drawPolygon(diamond);
        painter->setBrush(ink);
        const bool leftFirst = a.x() <= b.x();
        const QPolygonF leftHalf({diamond[0], diamond[2], diamond[3]}), rightHalf({diamond[0], diamond[1], diamond[2]});
        if (m_kind == TacJoinKind::Inner)
            painter->drawPolygon(diamond);
        else if (m_kind == TacJoinKind::Left)
            painter->drawPolygon(leftFirst ? leftHalf : rightHalf);
        else if (m_kind == TacJoinKind::Right)
            painter->drawPolygon(leftFirst ? rightHalf : leftHalf);
        // key-like end marks at the boxes
        painter->drawEllipse(a, 3, 3);
        painter->drawEllipse(b, 3, 3);
        break;
    }
    case TacLinkPainter::Simple: break;
    }
}

} // namespace qv
