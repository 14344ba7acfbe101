#pragma once
#include "acappearance.h"
#include "acquerymodel.h"

#include <QGraphicsItem>
#include <QPainterPath>

namespace qv {

class TacTableBox;

// One column pair of a link between two boxes, drawn in one of three styles:
// Access: lines from the column rows with short stubs, an arrow at the end whose rows are
//   matched only (nothing for an inner join), a dot at both ends of a full join;
// MSSQL: an orthogonal connector from row to row with a join diamond in the middle, filled
//   for an inner join, half filled towards the side whose rows are all kept, hollow for full;
// Simple: a straight line between the boxes' rows, dashed for an outer join.
class TacLinkItem : public QGraphicsItem {
public:
    enum { Type = UserType + 2 };
    TacLinkItem(int link, int pair, TacTableBox *left, int leftRow, TacTableBox *right, int rightRow, TacJoinKind kind,
                TacLinkPainter painter);
    int type() const override { return Type; }
    int link() const { return m_link; }
    int pair() const { return m_pair; }
    TacJoinKind kind() const { return m_kind; }
    // Follows the boxes after they moved or were resized.
    void updatePath();
    // The points the line passes, from the left box's row to the right box's row.
    QPolygonF route() const { return m_route; }

    QRectF boundingRect() const override;
    QPainterPath shape() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

private:
    void paintArrow(QPainter *painter, QPointF tip, QPointF from) const;
    void goRoundBoxes(QPointF a, QPointF aOut, QPointF bOut, QPointF b);
    int m_link, m_pair;
    TacTableBox *m_left, *m_right;
    int m_leftRow, m_rightRow;
    TacJoinKind m_kind;
    TacLinkPainter m_painter;
    QPolygonF m_route;
    QPointF m_mark;   // where the MSSQL style draws its join diamond
    QPainterPath m_path;
};

} // namespace qv
