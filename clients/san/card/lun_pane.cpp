/*
 * Lays out the logical-drive list from the font size and pane height, keeps its first visible row
 * in range and turns points into drive indices. The right button works in two steps:
 * HitTestLogicalDrive finds the item and leaves its frame in pressRect, then ReleaseRightButton,
 * with that item in rightPressedRow, moves the highlight and marks the member cells. ScrollTo
 * keeps the highlight's frame on its row. The card model and the controller description are held
 * by reference, so both must outlive the pane.
 */
#include "clients/san/card/lun_pane.h"

#include <algorithm>

#include "clients/san/link/server_connection.h"

namespace san {

namespace {
constexpr int kRowTextOffset = 5;
constexpr int kPictureX = 19, kPictureWidth = 32, kPictureHeight = 17;

std::string LogicalTotal(uint32_t mb) { return "Total Logical Capacity:  " + std::to_string(mb) + " MB"; }
std::string PhysicalTotal(uint32_t mb) { return "Total Physical Capacity: " + std::to_string(mb) + " MB"; }
} // namespace

LunPane::LunPane(CardModel &card, const ControllerDescription &description, int text_height, int avg_char_width)
    : card_(card), d_(description) {
  // The 3 * h in the row count is the height of the two totals and their gaps between list and
  // button. With h 16, a 7 and a pane height of 400, (400 - 23 - 24 - 48) / 21 gives 14 rows, a
  // list 299 high and the button at 370.
  const int h = text_height, a = avg_char_width;
  avgCharWidth = a;
  textHeight = h;
  leftMargin = 2 * a;
  buttonHeight = h / 2 + h;
  topMargin = a + h;
  listWidth = 22 * a;
  // At least one row, however low the pane.
  visibleRows = std::max(1, (card.paneHeight - topMargin - buttonHeight - 3 * h) / rowHeight);
  listHeight = visibleRows * rowHeight + 5;
  logicalTotalY = topMargin + listHeight + h / 2;
  physicalTotalY = logicalTotalY + h;
  scrollBarX = leftMargin + listWidth + 1;
  paneWidth = scrollBarX + 4 * a;
  listRect = {leftMargin, topMargin, leftMargin + listWidth, topMargin + listHeight};
  buttonTop = physicalTotalY + h + h / 2;
}

bool LunPane::ScrollBarShown() const { return visibleRows < d_.ControllerLogicalDriveCount; }

int LunPane::ScrollMaximum() const { return ScrollBarShown() ? d_.ControllerLogicalDriveCount - visibleRows : 0; }

void LunPane::ResetForLayout() {
  firstRow = 0;
  card_.LoadLogicalDrives();
  pressedRow = -1;
  highlightedRow = -1;
}

// The last page stays full: with 20 drives and 14 rows a request for row 9 ends at 6. A list
// shorter than the pane stays at 0.
bool LunPane::ScrollTo(int row) {
  row = std::max(row, 0);
  if (d_.ControllerLogicalDriveCount >= visibleRows) row = std::min(row, d_.ControllerLogicalDriveCount - visibleRows);
  else row = 0;
  if (row == firstRow) return false;
  firstRow = row;
  // The frame is in pane coordinates, so it has to follow its row. A highlight scrolled out of
  // view keeps its old frame until a scroll brings it back.
  if (highlightedRow >= firstRow && highlightedRow <= firstRow + visibleRows - 1) {
    const int height = highlightRect.bottom - highlightRect.top;
    highlightRect.top = listRect.top + kRowTextOffset + (highlightedRow - firstRow) * rowHeight;
    highlightRect.bottom = highlightRect.top + height;
  }
  return true;
}

std::vector<int> LunPane::VisibleItems() const {
  std::vector<int> items;
  for (int i = firstRow; int(items.size()) < visibleRows && i < d_.ControllerLogicalDriveCount && i < kMaxListedDrives; ++i)
    items.push_back(i);
  return items;
}

int LunPane::HitTestLogicalDrive(CardPoint point) {
  const int dy = point.y - (listRect.top + kRowTextOffset);
  // Integer division rounds towards zero, so without this test a point just above the rows would
  // count as row 0.
  if (dy < 0) return -1;
  const int row = dy / rowHeight;
  const int item = firstRow + row;
  if (row >= visibleRows || item >= d_.ControllerLogicalDriveCount || item >= kMaxListedDrives ||
      card_.ldItems[size_t(item)].state == kLdEmpty)
    return -1;
  const CardRect picture{listRect.left + 1 + kPictureX, listRect.top + kRowTextOffset + row * rowHeight - 1,
                         listRect.left + 1 + kPictureX + kPictureWidth,
                         listRect.top + kRowTextOffset + row * rowHeight - 1 + kPictureHeight};
  // The row from its picture to the list's right edge answers: a user
  // points at a drive's texts as often as at its picture.
  const CardRect whole_row{picture.left, picture.top, listRect.right, picture.bottom};
  if (!whole_row.Contains(point)) return -1;
  pressRect = {picture.left + 1, picture.top + 1, picture.left + 30, picture.top + 15};
  return item;
}

// A press on the highlighted drive switches it off, noted as -2 in rightPressedRow, which ends the
// call once the old marks are cleared. A cell cleared and then marked again appears twice in the
// result.
std::vector<std::pair<int, int>> LunPane::ReleaseRightButton(const CServerConnection &link) {
  std::vector<std::pair<int, int>> changed;
  if (rightPressedRow == -1) return changed;
  if (highlightedRow >= 0) card_.ldItems[size_t(highlightedRow)].highlight = 0;
  if (highlightedRow == rightPressedRow) {
    rightPressedRow = -2;
    highlightedRow = -1;
  } else {
    highlightedRow = rightPressedRow;
    highlightRect = pressRect;
    if (highlightedRow >= 0) card_.ldItems[size_t(highlightedRow)].highlight = 1;
  }
  for (int c = 0; c < d_.ChannelCount; ++c)
    for (int t = 0; t < d_.TargetsPerChannel; ++t) {
      CDiskItem &cell = DeviceCell(c, t);
      if (!cell.selected) continue;
      cell.selected = 0;
      changed.emplace_back(c, t);
    }
  if (rightPressedRow == -2 || highlightedRow < 0) return changed;
  const uint32_t number = card_.ldItems[size_t(highlightedRow)].number;
  if (number >= link.m_LogicalDrives.size()) return changed;
  const LogicalDriveRecord &drive = link.m_LogicalDrives[number];
  const size_t limit = std::min<size_t>({drive.member_count, drive.members.size(),
                                         size_t(d_.MaxDrivesPerArray) * size_t(d_.MaxSpansPerLogicalDrive)});
  for (size_t k = 0; k < limit; ++k) {
    const DriveMemberRecord &member = drive.members[k];
    // The member's numbers come from the drive record, so they are checked before they index a
    // device cell.
    if (member.channel >= d_.ChannelCount || member.target >= d_.TargetsPerChannel) continue;
    CDiskItem &cell = DeviceCell(member.channel, member.target);
    if (!cell.present) continue;
    cell.selected = 1;
    changed.emplace_back(member.channel, member.target);
  }
  return changed;
}

std::string LunPane::LogicalTotalText() const { return LogicalTotal(card_.totalLogicalMB); }

std::string LunPane::PhysicalTotalText() const { return PhysicalTotal(card_.totalPhysicalMB); }

// Compares by length, not alphabetically; both labels have 25 characters, so the ten-digit maximum
// makes the totals equally long.
std::string LunPane::WidestTotalText() {
  return std::max(LogicalTotal(UINT32_MAX), PhysicalTotal(UINT32_MAX),
                  [](const std::string &a, const std::string &b) { return a.size() < b.size(); });
}

} // namespace san
