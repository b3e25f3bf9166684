// The Window menu's Cascade for the clients' MDI frames.
#pragma once

class QMdiArea;

namespace common {

// CascadeSubWindows: the area's shown child windows (minimised ones stay
// where they are) in their stacking order, the topmost last: the first at
// the area's corner, each next one a title bar lower and to the right.
// Each keeps its size within the room from its place to the area's far
// corner, and never gets smaller than its minimum; a window whose minimum
// would reach past the area starts the steps again from the corner.
// A maximised window is shown normal first.
void CascadeSubWindows(QMdiArea &area);

} // namespace common
