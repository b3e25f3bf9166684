/*
 * Turns a client size and a tile count into a grid, maps between tile indexes and points, and
 * works out how keys and Shift-clicks move a selection. BoxOrigin and IndexAt rely on the columns
 * and column width that Compute keeps at 1 or more, since they divide by them.
 */
#include "clients/common/shell/status_grid.h"

#include <Qt>
#include <algorithm>

namespace common {

StatusGrid StatusGrid::Compute(int client_width, int client_height, int server_count) {
  StatusGrid g;
  g.columns = std::max(1, client_width / kBoxWidth);
  g.columnWidth = std::max(1, client_width / g.columns);
  g.rows = server_count / g.columns + 1;
  g.contentHeight = g.rows * kRowHeight;
  // Content 363 high in a client area of 300 overhangs by 63: 63 / 15 + 1 gives 5 steps, enough to
  // reach the end.
  g.scrollRange = g.contentHeight > client_height ? (g.contentHeight - client_height) / kScrollStep + 1 : 0;
  return g;
}

QPoint StatusGrid::BoxOrigin(int index) const {
  return QPoint(index % columns * columnWidth, index / columns * kRowHeight);
}

int StatusGrid::IndexAt(QPoint point, int count) const {
  // Division rounds towards zero, so a point just left of or above the grid would otherwise count
  // as the first column or row.
  if (point.x() < 0 || point.y() < 0) return -1;
  const int index = point.y() / kRowHeight * columns + point.x() / columnWidth;
  return index < count ? index : -1;
}

int KeyMove(int key, int h, int n, int c) {
  switch (key) {
  case Qt::Key_Left: return h == 0 ? n - 1 : h - 1;
  case Qt::Key_Right: return h == n - 1 ? 0 : h + 1;
  case Qt::Key_Up: return h < c ? std::min(h + (n / c) * c, n - 1) : h - c;
  // With 8 servers in 3 columns, Down from 5 is cut to the last server, 7, and Down from 7 wraps
  // to 1.
  case Qt::Key_Down: return h / c == n / c ? h % c : std::min(h + c, n - 1);
  }
  return -1;
}

// A hit on last itself gives first > last, an empty range.
IndexRange ShiftRange(int last, int hit) { return hit > last ? IndexRange{last + 1, hit} : IndexRange{hit, last - 1}; }

} // namespace common
