/*
 * Answers attribute requests from a fixed set of rows, with values computed from group, column and
 * row so that a test can work out the same value itself. The constructor sorts columns into
 * strings and counters by the agent's own table descriptors. Both request variants end in lookup,
 * which turns the index items into a wanted row, finds the first row not below it and fills
 * value_. That one member is reused, so a returned pointer holds its answer only until the next
 * call.
 */
#include "tests/agent/fixture_source.h"

#include <algorithm>

#include "agent/mib_tables.h"

namespace agent_fixture {

using agent::AttributeValue;
using agent::IndexItem;

// The rows of a group must stay in ascending order, because lookup stops at the first one that is
// not below the wanted row.
const std::map<int, std::vector<Row>> &fixture_rows() {
  static const std::map<int, std::vector<Row>> rows = {
      {2, {{0, 0, 0}, {1, 0, 0}}},
      {3, {{0, 0, 0}, {0, 1, 0}, {0, 2, 0}, {1, 0, 0}}},
      {4, {{0, 0, 0}, {0, 0, 1}, {0, 1, 0}, {0, 1, 3}, {1, 0, 2}}},
      {5, {{0, 0, 0}}},
      {6, {{0, 0, 0}, {0, 1, 0}, {0, 2, 0}, {1, 0, 0}}},
      {7, {{0, 0, 0}, {0, 0, 1}, {0, 1, 0}, {0, 1, 3}, {1, 0, 2}}},
      {8, {{0, 0, 0}, {1, 2, 1}}},
      {9, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}},
      {10, {{0, 0, 0}}},
  };
  return rows;
}

// Group 3, column 4, row 0.2.0 gives 300000 + 4000 + 20 = 304020. The numbers stay distinct as
// long as each index is below 10 and the column below 100.
uint32_t fixture_number(int group, int column, const Row &row) {
  return uint32_t(group) * 100000 + uint32_t(column) * 1000 + row[0] * 100 + row[1] * 10 + row[2];
}

std::string fixture_text(int group, int column, const Row &row) {
  if (group == 5) return "a5 column " + std::to_string(column);
  std::string text = "g" + std::to_string(group) + "c" + std::to_string(column) + ":" + std::to_string(row[0]) +
                     "." + std::to_string(row[1]) + "." + std::to_string(row[2]);
  if (group == 2 && column == 31) text.resize(300, 'x');
  return text;
}

FixtureSource::FixtureSource() {
  agent::EmptyAttributeSource empty;
  // Built only to read its descriptors, so the empty source is enough.
  agent::MibTables tables(0, empty);
  for (const agent::TableDescriptor &table : tables.tables()) {
    for (const agent::ColumnDescriptor &column : table.columns) {
      if (column.value_class == agent::kValueClassOctetString) string_columns_[table.group].push_back(column.column);
      if (column.syntax_tag == agent::kAsnCounter) counter_columns_[table.group].push_back(column.column);
    }
  }
}

const AttributeValue *FixtureSource::CiGetAttribute(int group, int attribute, int index_count,
                                                    const IndexItem *items) {
  return lookup(group, attribute, index_count, items, true);
}

const AttributeValue *FixtureSource::CiGetAttributeExact(int group, int attribute, int index_count,
                                                         const IndexItem *items) {
  return lookup(group, attribute, index_count, items, false);
}

const AttributeValue *FixtureSource::lookup(int group, int attribute, int index_count, const IndexItem *items,
                                            bool next) {
  ++calls;
  auto rows = fixture_rows().find(group);
  if (rows == fixture_rows().end()) return nullptr;
  // How many indexes each group has. Every group in fixture_rows needs an entry, since at() throws
  // for a missing key.
  static const std::map<int, int> index_counts = {{2, 1}, {3, 2}, {4, 3}, {5, 0}, {6, 2},
                                                  {7, 3}, {8, 3}, {9, 1}, {10, 1}};
  const int n = index_counts.at(group);

  Row want = {0, 0, 0};
  for (int i = 0; i < index_count; ++i) {
    uint32_t a = items[i].attribute;
    if (a < 1 || a > 3 || !items[i].value) continue;
    // Undoes the increase by one on indexes 1 and 2. A value of 0 wraps to 4294967295, and if that
    // is the last index, the increment for the next variant brings it back to 0, the first row.
    want[a - 1] = a < 3 ? *items[i].value - 1 : *items[i].value;
  }
  // Group 5 has no index to increase, so both variants give its single row.
  if (next && n > 0) ++want[size_t(n - 1)];

  const Row *found = nullptr;
  for (const Row &row : rows->second) {
    // Only the first n indexes count. In group 4, a next request after 0.1.0 wants 0.1.1, passes
    // over 0.1.0 and finds 0.1.3.
    if (std::lexicographical_compare(row.begin(), row.begin() + n, want.begin(), want.begin() + n)) continue;
    found = &row;
    break;
  }
  if (!found) return nullptr;

  value_ = {};
  value_.attribute = uint32_t(attribute);
  // The row found goes back in the increased form, so a caller can see whether it is the one it
  // asked for.
  for (int i = 0; i < n; ++i) value_.row[size_t(i)] = i < 2 ? (*found)[size_t(i)] + 1 : (*found)[size_t(i)];
  auto is = [](const std::vector<int> &list, int c) { return std::find(list.begin(), list.end(), c) != list.end(); };
  if (attribute >= 1 && attribute <= n) {
    value_.number = attribute < 3 ? (*found)[size_t(attribute - 1)] + 1 : (*found)[size_t(attribute - 1)];
  } else if (is(string_columns_[group], attribute)) {
    value_.type = agent::kAttributeString;
    value_.text = fixture_text(group, attribute, *found);
    // For a string, number carries the length of the text.
    value_.number = uint32_t(value_.text.size());
  } else {
    value_.type = is(counter_columns_[group], attribute) ? agent::kAttributeCounter : agent::kAttributeInteger;
    value_.number = fixture_number(group, attribute, *found);
  }
  return &value_;
}

} // namespace agent_fixture
