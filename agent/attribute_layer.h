// The attribute layer behind the MIB tables: CiGetAttribute and its exact
// variant dispatch a group number to the group's getter, which asks kivdrvd
// (and, through the command layer, the controller) for the row and picks
// the attribute out of what came back.
//
// Conventions of every group: index columns 1 and 2 arrive increased by one
// and are taken minus one, column 3 unchanged, a missing item counts as 0;
// the next variant increases the group's last index by one; the getter
// answers for the first existing row at or after the index values and
// returns the index columns the same way they came.
#pragma once

#include <cstdint>
#include <string>

#include "agent/attribute_source.h"
#include "agent/controller_cache.h"
#include "agent/driver_link.h"
#include "agent/request_memo.h"

namespace agent {

// What the getters work with. Runs on the main thread only.
struct GroupContext {
  DriverLink &link;
  ControllerCache &cache;
};

// Index values in the groups' own terms (0-based), first to last.
struct GroupIndex {
  uint32_t v[3] = {0, 0, 0};
};

// A getter: with next set it first increases the group's last index (none
// when it cannot be increased); then finds the row, leaves its index in
// index and stores the attribute in out. false: no row, no such attribute,
// or a failed request.
using GroupGetter = bool (*)(GroupContext &ctx, int attribute, GroupIndex &index, bool next, AttributeValue &out);

// The groups (a2 to a10).
bool get_controller(GroupContext &, int, GroupIndex &, bool, AttributeValue &);              // 2
bool get_logical_drive(GroupContext &, int, GroupIndex &, bool, AttributeValue &);           // 3
bool get_physical_device(GroupContext &, int, GroupIndex &, bool, AttributeValue &);         // 4
bool get_software(GroupContext &, int, GroupIndex &, bool, AttributeValue &);                // 5
bool get_logical_drive_statistics(GroupContext &, int, GroupIndex &, bool, AttributeValue &); // 6
bool get_physical_device_statistics(GroupContext &, int, GroupIndex &, bool, AttributeValue &); // 7
bool get_cabinet(GroupContext &, int, GroupIndex &, bool, AttributeValue &);                 // 8
bool get_event(GroupContext &, int, GroupIndex &, bool, AttributeValue &);                   // 9
bool get_battery(GroupContext &, int, GroupIndex &, bool, AttributeValue &);                 // 10

// Value helpers of the getters.
void set_integer(AttributeValue &out, int attribute, uint32_t value);
void set_counter(AttributeValue &out, int attribute, uint32_t value);
void set_text(AttributeValue &out, int attribute, std::string text);

// Increases the last of count indexes for the next variant; false when it
// is already at its largest value.
bool step_index(GroupIndex &index, int count, bool next);

class DriverAttributeSource : public AttributeSource {
public:
  DriverAttributeSource(DriverLink &link, ControllerCache &cache);

  // Group outside 2 to 10: prints "CiGetAttribute: Unidentified Group Id: %d\n"
  // on standard output and answers null.
  const AttributeValue *CiGetAttribute(int group, int attribute, int index_count, const IndexItem *items) override;
  // Group outside 2 to 10: null, silently.
  const AttributeValue *CiGetAttributeExact(int group, int attribute, int index_count,
                                            const IndexItem *items) override;
  // Within one request each record is read from kivdrvd once (RequestMemo).
  void begin_request() override { memo_.begin(); }
  void end_request() override { memo_.end(); }

private:
  const AttributeValue *get(int group, int attribute, int index_count, const IndexItem *items, bool next);

  RequestMemo memo_;
  GroupContext ctx_;
  AttributeValue value_;
};

} // namespace agent
