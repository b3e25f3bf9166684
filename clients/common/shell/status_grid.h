// The grid both clients' Global Status views lay their server tiles out
// in: tiles 155 x 121 in as many columns as the client width holds (at
// least one, sharing the width among them), one more row than the tiles
// fill, scrolled vertically in steps of 15 pixels; and the moves of the
// selection by the arrow keys and Shift-clicks.
#pragma once

#include <QPoint>

namespace common {

struct StatusGrid {
  static constexpr int kBoxWidth = 155;
  static constexpr int kRowHeight = 121;
  static constexpr int kScrollStep = 15;

  int columns = 1;
  int columnWidth = kBoxWidth;
  int rows = 1;
  int contentHeight = kRowHeight;
  int scrollRange = 0;

  // The layout of server_count servers in a client area.
  static StatusGrid Compute(int client_width, int client_height, int server_count);
  // The origin of server index's tile, unscrolled.
  QPoint BoxOrigin(int index) const;
  // The tile index at an unscrolled point (-1 past the last of count).
  int IndexAt(QPoint point, int count) const;
};

// KeyMove: the server an arrow key (Qt::Key_Left ... Key_Down) moves to
// from server h of n in c columns, wrapping at the ends; -1 for another key.
int KeyMove(int key, int h, int n, int c);

// ShiftRange: the servers a Shift-click on hit adds after last: those
// after last up to hit, or from hit up to before last.
struct IndexRange {
  int first, last;
};
IndexRange ShiftRange(int last, int hit);

} // namespace common
