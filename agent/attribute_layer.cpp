/*
 * Routes a table lookup to the getter of its group and converts the index values on the way in and
 * out. Both public calls check the group number and then share one path, differing in whether the
 * getter first steps the last index. The getter leaves the row it found in the index, and the
 * answer's row and index columns are filled from that. The answer lives in one member that the
 * next successful lookup overwrites.
 */
#include "agent/attribute_layer.h"

#include <cstdio>

namespace agent {

namespace {

struct GroupRow {
  GroupGetter get;
  int index_count;
};

// Groups 2 to 10; group 1 has no objects.
const GroupRow kGroups[] = {
    {get_controller, 1},
    {get_logical_drive, 2},
    {get_physical_device, 3},
    {get_software, 0},
    {get_logical_drive_statistics, 2},
    {get_physical_device_statistics, 3},
    {get_cabinet, 3},
    {get_event, 1},
    {get_battery, 1},
};
// The table is indexed by group minus kFirstGroup, so its order and these bounds must change
// together.
constexpr int kFirstGroup = 2, kLastGroup = 10;

} // namespace

void set_integer(AttributeValue &out, int attribute, uint32_t value) {
  out.attribute = uint32_t(attribute);
  out.type = kAttributeInteger;
  out.number = value;
  out.text.clear();
}

void set_counter(AttributeValue &out, int attribute, uint32_t value) {
  set_integer(out, attribute, value);
  out.type = kAttributeCounter;
}

void set_text(AttributeValue &out, int attribute, std::string text) {
  out.attribute = uint32_t(attribute);
  out.type = kAttributeString;
  // The length must be taken before the text is moved away.
  out.number = uint32_t(text.size());
  out.text = std::move(text);
}

// With count 2, the index 1, 4 becomes 1, 5; earlier columns are never carried into. A group
// without index columns has nothing to step and succeeds.
bool step_index(GroupIndex &index, int count, bool next) {
  if (!next || count == 0) return true;
  uint32_t &last = index.v[count - 1];
  if (last == UINT32_MAX) return false;
  ++last;
  return true;
}

// The getters receive memo_ as their link, so what they ask of the driver passes through the memo.
DriverAttributeSource::DriverAttributeSource(DriverLink &link, ControllerCache &cache)
    : memo_(link), ctx_{memo_, cache} {}

const AttributeValue *DriverAttributeSource::CiGetAttribute(int group, int attribute, int index_count,
                                                            const IndexItem *items) {
  if (group < kFirstGroup || group > kLastGroup) {
    std::fprintf(stderr, "CiGetAttribute: Unidentified Group Id: %d\n", group);
    std::fflush(stderr);
    return nullptr;
  }
  return get(group, attribute, index_count, items, true);
}

const AttributeValue *DriverAttributeSource::CiGetAttributeExact(int group, int attribute, int index_count,
                                                                 const IndexItem *items) {
  if (group < kFirstGroup || group > kLastGroup) return nullptr;
  return get(group, attribute, index_count, items, false);
}

const AttributeValue *DriverAttributeSource::get(int group, int attribute, int index_count, const IndexItem *items,
                                                 bool next) {
  const GroupRow &row = kGroups[group - kFirstGroup];
  GroupIndex index;
  // Each item names its column, so the order of the items does not matter. Column 1 with value 3
  // becomes index 2.
  for (int i = 0; items && i < index_count; ++i) {
    const IndexItem &item = items[i];
    if (item.attribute < 1 || item.attribute > 3 || !item.value) continue;
    uint32_t v = *item.value;
    index.v[item.attribute - 1] = item.attribute <= 2 ? v - 1 : v;
  }
  if (!row.get(ctx_, attribute, index, next, value_)) return nullptr;
  // The row answered for, encoded as the index items travel.
  for (int i = 0; i < 3; ++i) value_.row[size_t(i)] = i < row.index_count ? index.v[i] + (i < 2 ? 1 : 0) : 0;
  // Index columns go back the way they came: 1 and 2 increased by one.
  if (attribute >= 1 && attribute <= row.index_count) {
    // Replaces whatever the getter stored for an index column: a row found at index 2 is answered
    // as 3 in column 1.
    value_.number = index.v[attribute - 1] + (attribute <= 2 ? 1 : 0);
    value_.type = kAttributeInteger;
  }
  return &value_;
}

} // namespace agent
