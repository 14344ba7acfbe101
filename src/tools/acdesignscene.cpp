/*
 * Draws the builder's query as a diagram: a box per source and a link item per column pair of each
 * join, on a dotted background that shows a hint while empty. sync compares box titles and column
 * lists with the query. On any difference it recreates every box, places unpositioned boxes where
 * they overlap none, and writes each box's geometry back to the builder. Links are rebuilt on
 * every sync. Tick clicks, link drags, box moves, menus, Delete and double clicks become builder
 * calls. m_syncing keeps geometry changes made during sync from being written back.
 */
#include "acdesignscene.h"

#include "acquerybuilder.h"
#include "aclinkitem.h"
#include "actablebox.h"

#include "common/guard.h"

#include <QGraphicsLineItem>
#include <QGraphicsSceneContextMenuEvent>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsView>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>

namespace qv {

namespace {

// schema.name followed by the alias if there is one, e.g. "dbo.Orders o"; sync compares this text
// to decide whether to rebuild.
QString boxTitle(const TacQuerySource &s)
{
    QString title = s.schema + QLatin1Char('.') + s.name;
    if (!s.alias.isEmpty())
        title += QLatin1Char(' ') + s.alias;
    return title;
}

// One flag per source column, in column order, used as the box's ticks.
QVector<bool> ticksOf(const TacQuery &q, int source)
{
    QVector<bool> ticks;
    for (const QString &column : q.sources[source].columns)
        ticks << q.isTicked(source, column);
    return ticks;
}

} // namespace

TacDesignScene::TacDesignScene(TacQueryBuilder *builder) : QGraphicsScene(builder), m_builder(builder)
{
    setObjectName(QStringLiteral("scDesign"));
    // Starting size only; fitSceneRect grows it to cover the visible pane and the boxes.
    setSceneRect(0, 0, 400, 300);
}

QFont TacDesignScene::tableFont() const { return m_builder->TableFont; }

void TacDesignScene::sync()
{
    m_syncing = true;
    const TacQuery &q = m_builder->query();
    // Same only when count, titles and column lists all match in order, so a changed alias or
    // column list rebuilds every box.
    bool same = m_boxes.size() == q.sources.size();
    for (int i = 0; same && i < q.sources.size(); ++i)
        same = m_boxes[i]->title() == boxTitle(q.sources[i]) && m_boxes[i]->columns() == q.sources[i].columns;
    if (!same) {
        // Links are deleted first because they join the boxes about to be deleted.
        for (TacLinkItem *link : m_links)
            delete link;
        m_links.clear();
        for (TacTableBox *b : m_boxes)
            delete b;
        m_boxes.clear();
        QVector<QRectF> taken;
        for (int i = 0; i < q.sources.size(); ++i) {
            const TacQuerySource &s = q.sources[i];
            auto *b = new TacTableBox(this, i);
            b->setContents(boxTitle(s), s.columns, ticksOf(q, i));
            // An empty stored size means never sized: the builder's default width and a height
            // from the column count.
            const QSizeF size = s.size.isEmpty() ? QSizeF(m_builder->DefaultTableWidth, TacTableBox::defaultHeight(int(s.columns.size())))
                                                 : s.size;
            b->setBoxSize(size);
            b->setPos(s.pos);
            addItem(b);
            m_boxes << b;
            // A position of (0,0) counts as unplaced, so only boxes with a stored place go into
            // taken at first.
            if (!s.pos.isNull())
                taken << QRectF(s.pos, b->boxSize());
        }
        // boxes that have no place yet go where they cover none of the others
        for (int i = 0; i < q.sources.size(); ++i) {
            TacTableBox *b = m_boxes[i];
            if (q.sources[i].pos.isNull()) {
                // Each newly placed box joins taken, so the next unplaced box avoids it too.
                b->setPos(freePlace(b->boxSize(), taken));
                taken << QRectF(b->pos(), b->boxSize());
            }
            // Every box's final geometry is written back, placed or not.
            m_builder->setSourceGeometry(i, b->pos(), b->boxSize());
        }
    } else {
        for (int i = 0; i < q.sources.size(); ++i)
            m_boxes[i]->setTicks(ticksOf(q, i));
    }
    rebuildLinks();
    fitSceneRect();
    // drawBackground paints the hint, so the background is redrawn whenever the scene turns empty
    // or stops being empty.
    if (m_boxes.isEmpty() != m_showedHint) {   // the hint of an empty pane comes or goes
        m_showedHint = m_boxes.isEmpty();
        invalidate(sceneRect(), QGraphicsScene::BackgroundLayer);
    }
    m_syncing = false;
    update();
}

QRectF TacDesignScene::visibleRect() const
{
    // With no view yet, an 800 by 400 area at the origin is used.
    if (views().isEmpty())
        return QRectF(0, 0, 800, 400);
    const QGraphicsView *view = views().first();
    return view->mapToScene(view->viewport()->rect()).boundingRect();
}

void TacDesignScene::fitSceneRect()
{
    // the pane scrolls only when the boxes reach beyond it
    const QRectF seen = visibleRect();
    QRectF used = itemsBoundingRect();
    used.adjust(0, 0, 40, 40);
    // The width is at least the visible width less 2 and at least the boxes plus 40. For example,
    // a 600 wide pane with boxes reaching x 700 gives 740.
    setSceneRect(QRectF(0, 0, std::max(seen.width() - 2, used.right()), std::max(seen.height() - 2, used.bottom())));
}

QPointF TacDesignScene::freePlace(const QSizeF &size, const QVector<QRectF> &taken) const
{
    // the first place, row by row from the top left of the visible pane, where the box covers
    // no other box: the corner, beside a box or under one; else a new row under them all
    constexpr qreal margin = 20, gapX = 50, gapY = 30;
    const QRectF seen = visibleRect();
    QVector<QPointF> candidates{QPointF(seen.left() + margin, seen.top() + margin)};
    qreal bottom = seen.top() + margin - gapY;
    // Each taken box offers three spots: to its right, under it, and at the left margin under it.
    for (const QRectF &t : taken) {
        candidates << QPointF(t.right() + gapX, t.top()) << QPointF(t.left(), t.bottom() + gapY)
                   << QPointF(seen.left() + margin, t.bottom() + gapY);
        bottom = std::max(bottom, t.bottom());
    }
    // Spots are tried top row first, then left to right within a row.
    std::sort(candidates.begin(), candidates.end(),
              [](const QPointF &a, const QPointF &b) { return a.y() != b.y() ? a.y() < b.y() : a.x() < b.x(); });
    for (const QPointF &p : candidates) {
        const QRectF r(p, size);
        // Skips spots above or left of the margin, or whose right edge passes the pane's margin.
        if (p.y() < seen.top() + margin || p.x() < seen.left() + margin || r.right() > seen.right() - margin)
            continue;
        // The box is grown by half a gap on each side, so an accepted spot keeps at least 25
        // pixels across and 15 down from every other box.
        const QRectF spaced = r.adjusted(-gapX / 2, -gapY / 2, gapX / 2, gapY / 2);
        if (std::none_of(taken.begin(), taken.end(), [&](const QRectF &t) { return spaced.intersects(t); }))
            return p;
    }
    // When no spot fits, the box starts a new row one gap under the lowest box, at the left
    // margin.
    return QPointF(seen.left() + margin, bottom + gapY);
}

void TacDesignScene::rebuildLinks()
{
    for (TacLinkItem *link : m_links)
        delete link;
    m_links.clear();
    const TacQuery &q = m_builder->query();
    for (int l = 0; l < q.links.size(); ++l) {
        const TacQueryLink &link = q.links[l];
        // A link whose source has no box is skipped.
        TacTableBox *left = box(link.left), *right = box(link.right);
        if (!left || !right)
            continue;
        for (int p = 0; p < link.leftColumns.size(); ++p) {
            // A column missing from a box gives index -1, and a right list shorter than the left
            // gives an empty name through value().
            auto *item = new TacLinkItem(l, p, left, int(left->columns().indexOf(link.leftColumns[p])), right,
                                         int(right->columns().indexOf(link.rightColumns.value(p))), link.kind,
                                         m_builder->LinkPainter);
            addItem(item);
            // The path is computed after addItem, once the item is in the scene with the boxes.
            item->updatePath();   // now that it sees the other boxes
            m_links << item;
        }
    }
}

void TacDesignScene::paintBorder(QPainter *painter, const QRectF &box, const QPalette &pal) const
{
    painter->setBrush(Qt::NoBrush);
    switch (m_builder->BorderStyle) {
    case TacBorderStyle::qbbs3D:
        painter->setPen(QPen(pal.color(QPalette::Light), 1));
        painter->drawPolyline(QPolygonF({box.bottomLeft(), box.topLeft(), box.topRight()}));
        painter->setPen(QPen(pal.color(QPalette::Shadow), 1));
        painter->drawPolyline(QPolygonF({box.topRight() + QPointF(1, 0), box.bottomRight() + QPointF(1, 1),
                                         box.bottomLeft() + QPointF(0, 1)}));
        painter->setPen(QPen(pal.color(QPalette::Dark), 1));
        painter->drawPolyline(QPolygonF({box.topRight() + QPointF(2, 1), box.bottomRight() + QPointF(2, 2),
                                         box.bottomLeft() + QPointF(1, 2)}));
        break;
    case TacBorderStyle::qbbsFlat:
        painter->setPen(QPen(pal.color(QPalette::Shadow), 1));
        painter->drawRect(box);
        break;
    case TacBorderStyle::qbbsUltraFlat:
        painter->setPen(QPen(pal.color(QPalette::Mid), 1));
        painter->drawRect(box);
        break;
    case TacBorderStyle::qbbsNone: break;
    }
}

void TacDesignScene::drawBackground(QPainter *painter, const QRectF &rect)
{
    QColor ground, dots;
    switch (m_builder->BkImageDarkness) {
    case TacBkImageDarkness::bgidWhite: ground = Qt::white; dots = QColor(0xd0, 0xd0, 0xd0); break;
    case TacBkImageDarkness::bgidLight: ground = QColor(0xd8, 0xd8, 0xd8); dots = QColor(0x90, 0x90, 0x90); break;
    case TacBkImageDarkness::bgidDark: ground = QColor(0x80, 0x80, 0x80); dots = QColor(0xb8, 0xb8, 0xb8); break;
    }
    painter->fillRect(rect, ground);
    // the background image: a dot grid from the top left corner
    constexpr int step = 16;
    painter->setPen(QPen(dots, 1));
    // Dots start at the multiple of 16 at or before the exposed area, so partial repaints stay on
    // one grid; a left edge of 37 gives 32.
    const int x0 = int(std::floor(rect.left() / step)) * step, y0 = int(std::floor(rect.top() / step)) * step;
    QVector<QPointF> points;
    for (int x = x0; x < rect.right(); x += step)
        for (int y = y0; y < rect.bottom(); y += step)
            points << QPointF(x, y);
    painter->drawPoints(points.constData(), int(points.size()));
    if (m_boxes.isEmpty()) {
        painter->setPen(m_builder->BkImageDarkness == TacBkImageDarkness::bgidDark ? QColor(0xf0, 0xf0, 0xf0) : QColor(0x70, 0x70, 0x70));
        painter->drawText(QRectF(20, 20, 600, 60), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                          QStringLiteral("Drag tables and views here from the tree on the left, or double-click here to choose them."));
    }
}

void TacDesignScene::toggleTick(int source, const QString &column)
{
    // Toggles from the query's state rather than the box's, so the tick always follows the query.
    guarded([&] { m_builder->setFieldTicked(source, column, !m_builder->query().isTicked(source, column)); });
}

void TacDesignScene::beginLinkDrag(const QPointF &from)
{
    // A drag already in progress loses its line before the new one starts.
    delete m_dragLine;
    m_dragLine = addLine(QLineF(from, from), QPen(Qt::darkGray, 1, Qt::DashLine));
    m_dragLine->setZValue(10);
}

void TacDesignScene::moveLinkDrag(const QPointF &to)
{
    if (m_dragLine)
        m_dragLine->setLine(QLineF(m_dragLine->line().p1(), to));
}

void TacDesignScene::endLinkDrag(int source, const QString &column, const QPointF &at)
{
    delete m_dragLine;
    m_dragLine = nullptr;
    // The first table box under the drop point, other than the drag's own source, decides. A row
    // hit adds a link; a miss between rows ends the drag without one.
    for (QGraphicsItem *item : items(at)) {
        auto *target = qgraphicsitem_cast<TacTableBox *>(item);
        if (!target || target->source() == source)
            continue;
        const int row = target->rowAt(target->mapFromScene(at));
        if (row >= 0)
            guarded([&] { m_builder->addLink(source, column, target->source(), target->columns()[row]); });
        return;
    }
}

void TacDesignScene::boxGeometryChanged(TacTableBox *b)
{
    // Moves made during sync are written back by sync itself.
    if (m_syncing)
        return;
    m_builder->setSourceGeometry(b->source(), b->pos(), b->boxSize());
    // Every link path is refreshed, because any link may end on the moved box.
    for (TacLinkItem *link : m_links)
        link->updatePath();
    fitSceneRect();
}

void TacDesignScene::linkMenu(TacLinkItem *item, const QPoint &screenPos)
{
    const int link = item->link(), pair = item->pair();
    const TacQuery &q = m_builder->query();
    // The two sides' qualifiers name them in the outer join captions.
    const QString left = q.sources[q.links[link].left].qualifier(), right = q.sources[q.links[link].right].qualifier();
    QMenu menu;
    menu.setObjectName(QStringLiteral("pmLink"));
    const std::pair<TacJoinKind, QString> kinds[] = {
        {TacJoinKind::Inner, QStringLiteral("Inner join")},
        {TacJoinKind::Left, QStringLiteral("Left outer join (all rows of ") + left + QLatin1Char(')')},
        {TacJoinKind::Right, QStringLiteral("Right outer join (all rows of ") + right + QLatin1Char(')')},
        {TacJoinKind::Full, QStringLiteral("Full outer join (all rows of both)")}};
    for (const auto &[kind, caption] : kinds) {
        QAction *action = menu.addAction(caption);
        action->setCheckable(true);
        action->setChecked(item->kind() == kind);
        // kind goes in through an init-capture because structured bindings cannot be captured
        // directly before C++20.
        connect(action, &QAction::triggered, this, [this, link, kind = kind] { guarded([&] { m_builder->setJoinKind(link, kind); }); });
    }
    menu.addSeparator();
    connect(menu.addAction(QStringLiteral("Remove link")), &QAction::triggered, this,
            [this, link, pair] { guarded([&] { m_builder->removeLink(link, pair); }); });
    menu.exec(screenPos);
}

void TacDesignScene::contextMenuEvent(QGraphicsSceneContextMenuEvent *event)
{
    // The first link or box under the cursor in the scene's stacking order picks the menu. Over
    // empty space the menu offers Add object.
    for (QGraphicsItem *item : items(event->scenePos())) {
        if (auto *link = qgraphicsitem_cast<TacLinkItem *>(item)) {
            linkMenu(link, event->screenPos());
            return;
        }
        if (auto *b = qgraphicsitem_cast<TacTableBox *>(item)) {
            const int source = b->source();
            QMenu menu;
            menu.setObjectName(QStringLiteral("pmObject"));
            connect(menu.addAction(QStringLiteral("Remove object")), &QAction::triggered, this,
                    [this, source] { guarded([&] { m_builder->removeObject(source); }); });
            menu.exec(event->screenPos());
            return;
        }
    }
    QMenu menu;
    menu.setObjectName(QStringLiteral("pmDesign"));
    connect(menu.addAction(QStringLiteral("Add object...")), &QAction::triggered, this,
            [this] { guarded([&] { m_builder->showAddObjectWindow(); }); });
    menu.exec(event->screenPos());
}

void TacDesignScene::keyPressEvent(QKeyEvent *event)
{
    if (event->key() != Qt::Key_Delete) {
        QGraphicsScene::keyPressEvent(event);
        return;
    }
    QVector<int> sources;
    for (TacTableBox *b : m_boxes)
        if (b->isSelected())
            sources << b->source();
    // Removal runs from the highest index down, e.g. 3 then 1, so each removal leaves the smaller
    // indexes still to remove unchanged.
    std::sort(sources.rbegin(), sources.rend());
    guarded([&] {
        for (int source : sources)
            m_builder->removeObject(source);
    });
}

void TacDesignScene::mouseDoubleClickEvent(QGraphicsSceneMouseEvent *event)
{
    // Only a left double click on empty space opens Add object; every other double click goes to
    // the items.
    if (!itemAt(event->scenePos(), QTransform()) && event->button() == Qt::LeftButton) {
        guarded([&] { m_builder->showAddObjectWindow(); });
        return;
    }
    QGraphicsScene::mouseDoubleClickEvent(event);
}

} // namespace qv
