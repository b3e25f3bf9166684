/*
 * Keeps the rows of a logical-drive list in a fixed-size array and turns clicks and scroll actions
 * into row positions. The rows in use are items 0 to count - 1 without gaps, so loading, inserting
 * and removing adjust count together with the array. Engine entries pass through one conversion,
 * while a controller's rows are copied as they are. Layout sets the number of visible rows that
 * Scroll later bounds top with, and HitTest adds that same top to the row under the mouse.
 */
#include <algorithm>

#include "clients/san/engine/drive_lists.h"

namespace san {
namespace {

// The entries' deleted state, shown with the number only.
constexpr uint32_t kEntryDeleted = 4;

// The shift by 11 divides by 2048 and drops the remainder, so a size of 4,194,304 becomes 2048 and
// one below 2048 becomes 0.
CLogDrvItem ItemOfEntry(const LogicalDriveEntry &e, uint32_t list_index, uint32_t highlight) {
  CLogDrvItem item;
  item.list_index = list_index;
  item.number = e.number;
  item.raid = e.raid;
  item.write_back = e.write_back;
  item.initialise = 0;
  item.logical_size = e.logical_size >> 11;
  item.physical_size = e.physical_size >> 11;
  item.state = e.delete_mark;
  item.highlight = highlight;
  item.stripe_kb = e.stripe_size_kb;
  item.cache_line_kb = e.cache_line_kb;
  item.spans.fill(kSpanEnd);
  return item;
}

} // namespace

void LogicalDriveList::LoadFromEngine(const LogicalDriveTable &entries, int existing_count) {
  count = 0;
  pressed = -1;
  for (size_t i = 0; i < entries.size() && count < kLogDrvListSize; ++i) {
    const LogicalDriveEntry &e = entries[i];
    // A size of 0 ends the list, except on an entry marked deleted, which still gets its row.
    // Entries from existing_count on are highlighted.
    if (e.delete_mark != kEntryDeleted && e.logical_size == 0) break;
    items[size_t(count)] = ItemOfEntry(e, uint32_t(i), int(i) >= existing_count ? 1 : 0);
    ++count;
  }
}

void LogicalDriveList::LoadFromControllerView(std::span<const CLogDrvItem> pane, int n) {
  count = std::clamp(n, 0, std::min<int>(kLogDrvListSize, int(pane.size())));
  std::copy_n(pane.begin(), count, items.begin());
  pressed = -1;
}

bool LogicalDriveList::InsertAt(int position, const LogicalDriveEntry &entry, uint32_t highlight, int first_array,
                                int array_count) {
  if (count >= kLogDrvListSize || position < 0 || position > count) return false;
  // The ranges overlap, so the copy runs from the back; the check above leaves room for one more
  // row.
  std::copy_backward(items.begin() + position, items.begin() + count, items.begin() + count + 1);
  CLogDrvItem item = ItemOfEntry(entry, uint32_t(position), highlight);
  item.state = kLdOnline;
  // One slot fewer than kLogDrvSpans may be written, so an end mark stays behind the spans:
  // first_array 2 with array_count 3 gives 2, 3, 4, then kSpanEnd.
  const int spans = std::clamp(array_count, 0, kLogDrvSpans - 1);
  for (int s = 0; s < spans; ++s) item.spans[size_t(s)] = uint16_t(first_array + s);
  items[size_t(position)] = item;
  ++count;
  return true;
}

void LogicalDriveList::RemoveAt(int position) {
  if (position < 0 || position >= count) return;
  std::copy(items.begin() + position + 1, items.begin() + count, items.begin() + position);
  --count;
  if (pressed >= count) pressed = -1;
}

bool LogicalDriveList::Append(const CLogDrvItem &item) {
  if (count >= kLogDrvListSize) return false;
  items[size_t(count)] = item;
  items[size_t(count)].list_index = uint32_t(count);
  ++count;
  return true;
}

void LogicalDriveList::DropLast() {
  if (count > 0) --count;
  if (pressed >= count) pressed = -1;
}

int LogicalDriveList::HitTest(int x, int y) {
  // Needed before the division, which rounds towards zero and would put a small negative y into
  // row 0.
  if (y < 0) return -1;
  const int row = y / kRowHeight;
  if (row + top >= count) return -1;
  if (!PixelRect{19, kRowHeight * row, 51, kRowHeight * row + kRowHeight}.Contains(x, y)) return -1;
  focus_rect = {20, kRowHeight * row + 1, 49, kRowHeight * row + 15};
  return row + top;
}

ScrollBarState LogicalDriveList::Layout(int client_height) {
  rows_visible = std::max(1, client_height / kRowHeight);
  top = 0;
  const int highest = std::max(0, count - rows_visible);
  return {highest > 0, highest, 0};
}

ScrollBarState LogicalDriveList::Scroll(ScrollAction action, int thumb) {
  switch (action) {
  case ScrollAction::kLineUp: --top; break;
  case ScrollAction::kLineDown: ++top; break;
  case ScrollAction::kPageUp: top -= 5; break;
  case ScrollAction::kPageDown: top += 5; break;
  case ScrollAction::kThumb: top = thumb; break;
  }
  // The steps above may leave the range. With 12 rows and 5 visible, highest is 7, so a page down
  // from 4 reaches 9 and is set back to 7.
  const int highest = std::max(0, count - rows_visible);
  top = std::clamp(top, 0, highest);
  return {highest > 0, highest, top};
}

} // namespace san
