// The rows of both clients' Log Information Viewer, kept apart from the
// widget: at most Log View Size rows (row 0 dropped first), sorted by a
// column's key when its header is clicked.
//
// Keys by column: "Event ID" by the user event id, "Severity" and "Seq"
// as numbers, the two times by time (either client's form), the others as
// text.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace common {

constexpr int kEventColumns = 8;

struct EventRow {
  std::array<std::string, kEventColumns> cells; // the column texts
  int image = 0;                                // 0 critical/serious, 1 error/warning, 2 information
  bool operator==(const EventRow &) const = default;
};

// The column titles and widths (in average character widths).
struct EventColumn {
  const char *title;
  int width;
};
extern const std::array<EventColumn, kEventColumns> kEventColumnTable;

// The image of a priority.
int EventRowImage(uint32_t priority);
// The ID text "  %c-%d" of a severity letter and user event id.
std::string EventIdText(char severity_letter, uint32_t user_event_id);
// The user event id read back from an ID text; false when it holds none.
bool UserIdFromIdText(const std::string &id_text, uint32_t *user_event_id);

class EventRowModel {
public:
  explicit EventRowModel(size_t limit = 100) : limit_(limit) {}

  void SetLimit(size_t limit) { limit_ = limit; }
  size_t Limit() const { return limit_; }
  // Appends row; when limit rows are listed, row 0 goes first. A limit of
  // 0 keeps no rows.
  void Add(EventRow row);
  const std::vector<EventRow> &Rows() const { return rows_; }

  // SortRows: rows first to last (-1: the last row) by column's key. False
  // for a column past the last or a range of fewer than two rows.
  bool SortRows(int column, bool ascending, int first, int last);
  // A header click on column: ascending unless it is the column sorted
  // last and that sort was ascending; then sorts every row.
  void HeaderClicked(int column);
  int LastSortedColumn() const { return last_column_; }
  bool Ascending() const { return ascending_; }

private:
  size_t limit_;
  std::vector<EventRow> rows_;
  int last_column_ = -1;
  bool ascending_ = true;
};

} // namespace common
