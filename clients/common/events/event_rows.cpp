/*
 * Keeps the event rows of a log list as plain texts and sorts them by keys computed from those
 * texts. A header click picks the direction and calls SortRows, whose comparison turns both cells
 * into a Key through KeyOf, by the kind kColumnKeys gives the column. The ID text written by
 * EventIdText is read back by UserIdFromIdText for this, so the two forms must change together.
 */
#include "clients/common/events/event_rows.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <ctime>

namespace common {
namespace {

enum class KeyKind { Text, Number, UserId, Time };

// Indexed by column in the order of kEventColumnTable; moving a column means changing both tables.
constexpr KeyKind kColumnKeys[kEventColumns] = {KeyKind::UserId, KeyKind::Number, KeyKind::Text, KeyKind::Time,
                                                KeyKind::Text,   KeyKind::Text,   KeyKind::Number, KeyKind::Time};

// The time forms the viewers write: rukcl's "yyyy/mm/dd  hh:mm:ss" and
// kiv2cl's "Www Mmm dd hh:mm:ss yyyy". Either is read as UTC: only the
// order counts.
bool ReadTime(const std::string &cell, uint64_t *seconds) {
  // A blank in a strptime form matches any run of blanks, so the single one here also takes the
  // two between date and time.
  for (const char *form : {"%Y/%m/%d %H:%M:%S", "%a %b %d %H:%M:%S %Y"}) {
    tm t{};
    const char *end = strptime(cell.c_str(), form, &t);
    // The whole cell must be used up, and years before 1970 are refused because their negative
    // seconds would wrap to huge unsigned values.
    if (end && *end == '\0' && t.tm_year >= 70) {
      *seconds = uint64_t(timegm(&t));
      return true;
    }
  }
  return false;
}

// A cell's sort key: numbers first by value; cells without one sort as 0.
struct Key {
  uint64_t number = 0;
  std::string text;
  bool operator<(const Key &o) const { return number != o.number ? number < o.number : text < o.text; }
};

Key KeyOf(const std::string &cell, KeyKind kind) {
  Key key;
  if (kind == KeyKind::Text) {
    key.text = cell;
  } else if (kind == KeyKind::Time) {
    // A cell that is no time sorts as text after every time.
    if (!ReadTime(cell, &key.number)) key.number = UINT64_MAX, key.text = cell;
  } else if (kind == KeyKind::Number) {
    size_t i = cell.find_first_not_of(' ');
    // from_chars skips no blanks itself, hence the search before it. It leaves number at 0 when
    // there are no digits or the value does not fit.
    if (i != std::string::npos) std::from_chars(cell.data() + i, cell.data() + cell.size(), key.number);
  } else {
    uint32_t id = 0;
    // The result can be ignored: a cell without an id leaves id at 0, which sorts first in
    // ascending order.
    UserIdFromIdText(cell, &id);
    key.number = id;
  }
  return key;
}

} // namespace

const std::array<EventColumn, kEventColumns> kEventColumnTable = {{{"Event ID", 9},
                                                                    {"Severity", 7},
                                                                    {"Source", 10},
                                                                    {"Source Time", 16},
                                                                    {"Device Address", 18},
                                                                    {"Description", 30},
                                                                    {"Seq", 5},
                                                                    {"Local Time", 16}}};

int EventRowImage(uint32_t priority) { return priority <= 1 ? 0 : priority <= 3 ? 1 : 2; }

std::string EventIdText(char letter, uint32_t user_event_id) {
  char text[32];
  std::snprintf(text, sizeof text, "  %c-%d", letter, int(user_event_id));
  return text;
}

bool UserIdFromIdText(const std::string &id_text, uint32_t *user_event_id) {
  char letter;
  unsigned long id = 0;
  // Both the letter and the number must be read: "  E-42" gives 42, while "  E-" converts only the
  // letter and returns false.
  if (std::sscanf(id_text.c_str(), "  %c-%lu", &letter, &id) != 2 || id > UINT32_MAX) return false;
  *user_event_id = uint32_t(id);
  return true;
}

// SetLimit drops nothing by itself. The loop catches up here: with 100 rows and a limit lowered to
// 10, the next Add removes 91 and then appends.
void EventRowModel::Add(EventRow row) {
  if (limit_ == 0) return;
  while (rows_.size() >= limit_) rows_.erase(rows_.begin());
  rows_.push_back(std::move(row));
}

bool EventRowModel::SortRows(int column, bool ascending, int first, int last) {
  if (column < 0 || column >= kEventColumns) return false;
  // With no rows last stays -1, and the range check below turns the call away.
  if (last == -1) last = int(rows_.size()) - 1;
  if (first < 0 || last >= int(rows_.size()) || last <= first) return false;
  const KeyKind kind = kColumnKeys[column];
  std::stable_sort(rows_.begin() + first, rows_.begin() + last + 1, [&](const EventRow &a, const EventRow &b) {
    Key ka = KeyOf(a.cells[size_t(column)], kind), kb = KeyOf(b.cells[size_t(column)], kind);
    // Descending order swaps the operands instead of negating the result, since equal keys must
    // compare false both ways. Rows with equal keys therefore keep their present order in either
    // direction.
    return ascending ? ka < kb : kb < ka;
  });
  return true;
}

void EventRowModel::HeaderClicked(int column) {
  // Clicking column 3 twice and then column 1 sorts ascending, descending, ascending.
  ascending_ = column != last_column_ || !ascending_;
  last_column_ = column;
  SortRows(column, ascending_, 0, -1);
}

} // namespace common
