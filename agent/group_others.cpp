// Groups a5 (software texts), a8 (cabinets), a9 (events) and a10 (battery
// backup units).
#include <algorithm>
#include <array>
#include <vector>

#include "agent/attribute_layer.h"
#include "agent/controller_commands.h"
#include "agent/driver_time.h"
#include "agent/group_values.h"
#include "agent/trap_table.h"
#include "protocol/bytes.h"
#include "protocol/qrc_codes.h"
#include "protocol/status.h"

namespace agent {

// ---- a5: six texts, no index.

bool get_software(GroupContext &ctx, int attribute, GroupIndex &, bool next, AttributeValue &out) {
  if (next || attribute < 1 || attribute > int(kSoftwareTexts)) return false;
  set_text(out, attribute, ctx.cache.software_texts()[size_t(attribute - 1)]);
  return true;
}

// ---- a8: indexes controller, channel (carried unchanged), cabinet.

namespace {

// The present enclosure element numbered number, or null.
const EnvElement *find_enclosure(const std::vector<EnvElement> &enclosures, uint32_t number) {
  for (const EnvElement &e : enclosures) {
    if ((e.status & 1) && e.enclosure == number) return &e;
  }
  return nullptr;
}

// The first cabinet at or after the index that exists: below the
// controller's enclosure count and found present in its enclosure list. A
// controller whose list cannot be read has no cabinets; a missing
// enclosure is passed over, so later cabinets and controllers still show.
bool find_cabinet(GroupContext &ctx, GroupIndex &index, EnvElement &enclosure) {
  uint32_t controller = index.v[0], channel = index.v[1], cabinet = index.v[2];
  ControllerEntry entry;
  while (controller < ctx.cache.get_controller_entry(controller, &entry)) {
    std::vector<EnvElement> enclosures;
    if (cabinet < entry.enclosures && read_env_status(ctx.link, uint8_t(controller), kElementEnclosures, enclosures)) {
      for (; cabinet < entry.enclosures; ++cabinet) {
        if (const EnvElement *e = find_enclosure(enclosures, cabinet + 1)) {
          enclosure = *e;
          index.v[0] = controller;
          index.v[1] = channel;
          index.v[2] = cabinet;
          return true;
        }
      }
    }
    ++controller;
    channel = cabinet = 0;
  }
  return false;
}

} // namespace

bool get_cabinet(GroupContext &ctx, int attribute, GroupIndex &index, bool next, AttributeValue &out) {
  constexpr int kColumns = 18;
  EnvElement enclosure;
  if (attribute < 1 || attribute > kColumns || !step_index(index, 3, next) || !find_cabinet(ctx, index, enclosure))
    return false;
  uint8_t kind = 0;
  switch (attribute) {
  case 1:
  case 2:
  case 3: set_integer(out, attribute, index.v[attribute - 1]); return true;
  case 4:
  case 5:
  case 11:
  case 14: set_integer(out, attribute, 0); return true;
  case 6: set_integer(out, attribute, enclosure.status & 0x10 ? 64 : 32); return true;
  case 10: set_integer(out, attribute, enclosure.slots); return true;
  case 7: case 13: case 16: kind = kElementFans; break;
  case 8: case 17: kind = kElementPowerSupplies; break;
  case 9: case 15: case 18: kind = kElementTemperatureSensors; break;
  case 12: kind = kElementSpeakers; break;
  default: return false;
  }
  std::vector<EnvElement> elements;
  if (!read_env_status(ctx.link, uint8_t(index.v[0]), kind, elements)) return false;
  const ElementCounts c = count_elements(kind, elements, index.v[2] + 1);
  const bool critical = attribute == 13 || attribute == 15;
  const bool failed = attribute >= 16;
  set_integer(out, attribute, critical ? c.critical : failed ? c.failed : c.count);
  return true;
}

// ---- a9: index the event number.

namespace {

constexpr size_t kEventRecordSize = 32;
constexpr uint32_t kRingEvents = 256;

uint32_t event_count(DriverLink &link) {
  std::array<uint8_t, kEventRecordSize> record{};
  if (link.ipc_request(proto::QRCIOC_GETEVENTCOUNT, record.data()) != 0) return 0;
  return proto::get_u32le(&record[4]);
}

} // namespace

bool get_event(GroupContext &ctx, int attribute, GroupIndex &index, bool next, AttributeValue &out) {
  constexpr int kColumns = 13;
  if (attribute < 1 || attribute > kColumns || !step_index(index, 1, next)) return false;
  const uint32_t count = event_count(ctx.link);
  // The driver holds the last 256 events: the walk starts at the oldest.
  uint32_t number = std::max(index.v[0], count > kRingEvents ? count - kRingEvents : 0);
  if (number >= count) return false;
  if (attribute == 1) {
    index.v[0] = number;
    set_integer(out, attribute, number);
    return true;
  }
  std::array<uint8_t, kEventRecordSize> record;
  for (;; ++number) {
    if (number >= count) return false;
    record.fill(0);
    proto::put_u32le(&record[4], number);
    uint32_t result = ctx.link.ipc_request(proto::QRCIOC_GETEVENT, record.data());
    if (result == 0) break;
    // An event no longer held moves on; any other failure answers nothing.
    if (result != proto::status::kEntryNotHeld) return false;
  }
  DriverEvent event;
  if (!decode_event(record, event)) return false;
  index.v[0] = number;
  switch (attribute) {
  case 2: set_integer(out, attribute, event.code); return true;
  case 3: set_integer(out, attribute, driver_time(event.time)); return true;
  default: {
    const auto fields = event_fields(trap_class(event.code), std::span<const uint8_t, 4>(event.address, 4));
    set_integer(out, attribute, uint32_t(fields[size_t(attribute - 4)]));
    return true;
  }
  }
}

// ---- a10: index the controller; rows where the battery-backup bit is set.

bool get_battery(GroupContext &ctx, int attribute, GroupIndex &index, bool next, AttributeValue &out) {
  constexpr int kColumns = 9;
  constexpr uint32_t kBatterySize = 12;
  constexpr uint8_t kBatteryParameter = 16;
  if (attribute < 1 || attribute > kColumns || !step_index(index, 1, next)) return false;
  uint32_t controller = index.v[0];
  ControllerEntry entry;
  while (controller < ctx.cache.get_controller_entry(controller, &entry) && !entry.battery) ++controller;
  if (controller >= ctx.cache.get_controller_entry(controller, &entry)) return false;
  index.v[0] = controller;
  if (attribute == 1) {
    set_integer(out, attribute, controller);
    return true;
  }
  std::vector<uint8_t> data(kBatterySize);
  uint32_t result;
  if (entry.family == kFamilyNewInterface) {
    NewInterfaceCommand c;
    c.controller = uint8_t(controller);
    c.sub_opcode = kGetSubsystemData;
    c.length = kBatterySize;
    c.params[0] = kBatteryParameter;
    result = new_interface_command(ctx.link, c, data.data());
  } else {
    result = user_command(ctx.link, uint8_t(controller), kReadBattery, {kBatteryParameter, 0, 0}, data.data(),
                          kBatterySize);
  }
  return result == 0 && battery_value(attribute, data, out);
}

} // namespace agent
