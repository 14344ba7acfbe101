/*
 * Positions the document area's subwindows within its viewport, taking them in creation order.
 * Tiling splits one axis among windows that are visible and not minimised. Arranging stacks the
 * minimised windows in rows upward from the bottom edge. Minimising applies to each window.
 */
#include "mdilayout.h"

#include <QMdiArea>
#include <QMdiSubWindow>

namespace qv {
namespace {

QList<QMdiSubWindow *> tileableWindows(QMdiArea &area)
{
    QList<QMdiSubWindow *> windows;
    for (QMdiSubWindow *window : area.subWindowList(QMdiArea::CreationOrder))
        if (!window->isHidden() && !window->isMinimized())
            windows.append(window);
    return windows;
}

// Splits `length` into `count` parts; the last one takes the remainder.
void tile(QMdiArea &area, bool stackVertically)
{
    const QList<QMdiSubWindow *> windows = tileableWindows(area);
    if (windows.isEmpty())
        return;
    const QRect bounds = area.viewport()->rect();
    const int count = int(windows.size());
    const int length = stackVertically ? bounds.height() : bounds.width();
    // With length 100 and three windows, step is 33, so the sizes are 33, 33 and 34. The empty
    // check above keeps count nonzero.
    const int step = length / count;
    for (int i = 0; i < count; ++i) {
        QMdiSubWindow *window = windows.at(i);
        if (window->isMaximized())
            window->showNormal();
        const int start = i * step;
        const int size = (i == count - 1) ? length - start : step;
        window->setGeometry(stackVertically ? QRect(bounds.left(), bounds.top() + start, bounds.width(), size)
                                            : QRect(bounds.left() + start, bounds.top(), size, bounds.height()));
    }
}

} // namespace

void tileHorizontally(QMdiArea &area) { tile(area, true); }

void tileVertically(QMdiArea &area) { tile(area, false); }

void arrangeMinimized(QMdiArea &area)
{
    const QRect bounds = area.viewport()->rect();
    int x = bounds.left();
    // QRect::bottom() is inclusive, so rowBottom starts just past the viewport, and each window's
    // lower edge is placed on it.
    int rowBottom = bounds.bottom() + 1;
    int rowHeight = 0;
    for (QMdiSubWindow *window : area.subWindowList(QMdiArea::CreationOrder)) {
        if (window->isHidden() || !window->isMinimized())
            continue;
        const QSize size = window->size();
        // The x > left test keeps a window wider than the area on its row instead of leaving an
        // empty row.
        if (x > bounds.left() && x + size.width() > bounds.right() + 1) {   // next row, above this one
            x = bounds.left();
            // The new row sits on top of the previous row's tallest window.
            rowBottom -= rowHeight;
            rowHeight = 0;
        }
        window->move(x, rowBottom - size.height());
        x += size.width();
        rowHeight = qMax(rowHeight, size.height());
    }
}

void minimizeAll(QMdiArea &area)
{
    for (QMdiSubWindow *window : area.subWindowList(QMdiArea::CreationOrder))
        window->showMinimized();
}

} // namespace qv
