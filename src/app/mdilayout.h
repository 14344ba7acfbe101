#pragma once

class QMdiArea;

namespace qv {

// The Window menu's layout routines on the document area. Only windows that are visible and
// not minimised take part in tiling (a maximised one is restored first); the windows are
// taken in creation order.

// One window above the other, each as wide as the area ("Tile Horizontally").
void tileHorizontally(QMdiArea &area);
// Side by side, each as high as the area ("Tile Vertically").
void tileVertically(QMdiArea &area);
// Lays the minimised windows in rows along the bottom of the area, left to right ("Arrange").
void arrangeMinimized(QMdiArea &area);
// Minimises every document window ("Minimize All").
void minimizeAll(QMdiArea &area);

} // namespace qv
