// LunPane: the logical-drive pane's logic without widgets: its geometry
// from the device view's pane height, the list's scrolling, hit tests, the
// highlight of a logical drive and the marking of its member drives in the
// device cells, and the texts of its totals.
#pragma once

#include <string>
#include <vector>

#include "clients/san/card/card_model.h"

namespace san {

class CServerConnection;

class LunPane {
public:
  // text_height and avg_char_width: the pane's default font.
  LunPane(CardModel &card, const ControllerDescription &description, int text_height, int avg_char_width);

  // Geometry (pane coordinates).
  int rowHeight = 21;
  int avgCharWidth = 0, textHeight = 0, leftMargin = 0, topMargin = 0, buttonHeight = 0, buttonTop = 0;
  int listWidth = 0, listHeight = 0, visibleRows = 1, logicalTotalY = 0, physicalTotalY = 0;
  int scrollBarX = 0, paneWidth = 0;
  CardRect listRect;

  // Scrolling and selection state.
  int firstRow = 0;
  CardRect pressRect, highlightRect;
  int rightPressedRow = -1, highlightedRow = -1, pressedRow = -1;

  // The scroll bar's range (0 .. max) and whether it shows.
  bool ScrollBarShown() const;
  int ScrollMaximum() const;
  // Layout's list reset: first row 0, the list reloaded, no selection.
  void ResetForLayout();
  // A scroll request: -1/+1 lines, -5/+5 pages or a thumb position;
  // true when the first row changed.
  bool ScrollTo(int row);
  // HitTestLogicalDrive: the item under the point or -1; sets pressRect.
  int HitTestLogicalDrive(CardPoint point);
  // The right button's release: moves, switches off or sets the
  // highlight and marks the member drives of the highlighted drive in the
  // device cells. Returns the cells whose mark changed (channel, target).
  std::vector<std::pair<int, int>> ReleaseRightButton(const CServerConnection &link);
  // The rows the list shows: item indices from firstRow.
  std::vector<int> VisibleItems() const;
  // "Total Logical Capacity:  %lu MB" and "Total Physical Capacity: %lu MB".
  std::string LogicalTotalText() const;
  std::string PhysicalTotalText() const;
  // The longest either total can be (the largest capacity), for the pane's width.
  static std::string WidestTotalText();

private:
  CardModel &card_;
  const ControllerDescription &d_;
};

} // namespace san
