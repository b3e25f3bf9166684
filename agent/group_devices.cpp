// Groups a4 (physical devices) and a7 (physical-device statistics, disks
// only): rows are the valid devices of each controller, in controller,
// channel and target order.
#include <array>

#include "agent/attribute_layer.h"
#include "agent/config_reader.h"
#include "agent/group_values.h"
#include "protocol/qrc_codes.h"

namespace agent {

namespace {

constexpr size_t kRecordSize = 256, kControllerAt = 8, kChannelAt = 9, kTargetAt = 10, kLunAt = 11, kTypeAt = 16;
constexpr uint32_t kLastAddressByte = 255;

using PhysicalRecord = std::array<uint8_t, kRecordSize>;

// The first valid device at or after (controller, channel, target, LUN 0)
// on this or a later known controller; disks_only passes over every device
// that is not a disk. The index then holds its address.
bool find_device(GroupContext &ctx, GroupIndex &index, PhysicalRecord &record, bool disks_only) {
  uint32_t controller = index.v[0], channel = index.v[1], target = index.v[2];
  while (controller < ctx.cache.get_controller_entry(0)) {
    if (target > kLastAddressByte) {
      ++channel;
      target = 0;
    }
    if (channel > kLastAddressByte) {
      ++controller;
      channel = target = 0;
      continue;
    }
    record.fill(0);
    record[kControllerAt] = uint8_t(controller);
    record[kChannelAt] = uint8_t(channel);
    record[kTargetAt] = uint8_t(target);
    // An answer for another controller or an earlier address is not trusted.
    const bool found = ctx.link.ipc_request(proto::QRCIOC_GETPHYSDEVINFOVALID, record.data()) == 0 &&
                       record[kControllerAt] == controller &&
                       (uint32_t(record[kChannelAt]) << 8 | record[kTargetAt]) >= (channel << 8 | target);
    if (!found) {
      ++controller;
      channel = target = 0;
      continue;
    }
    channel = record[kChannelAt];
    target = record[kTargetAt];
    if (disks_only && record[kTypeAt] != 0) {
      ++target;
      continue;
    }
    index.v[0] = controller;
    index.v[1] = channel;
    index.v[2] = target;
    return true;
  }
  return false;
}

} // namespace

bool get_physical_device(GroupContext &ctx, int attribute, GroupIndex &index, bool next, AttributeValue &out) {
  constexpr int kColumns = 20;
  PhysicalRecord record;
  if (attribute < 1 || attribute > kColumns || !step_index(index, 3, next) || !find_device(ctx, index, record, false))
    return false;
  if (attribute <= 3) {
    set_integer(out, attribute, index.v[attribute - 1]);
    return true;
  }
  if (attribute == 15 || attribute == 16) {
    ArrayMaps maps = read_array_maps(ctx.link, ctx.cache, index.v[0]);
    DriveRef device{record[kChannelAt], record[kTargetAt]};
    set_text(out, attribute, attribute == 15 ? device_array_list_text(maps, device) : device_drive_list_text(maps, device));
    return true;
  }
  ControllerEntry entry;
  if (ctx.cache.get_controller_entry(index.v[0], &entry) == 0) return false;
  return physical_device_value(attribute, record, entry.family == kFamilyNewInterface, out);
}

bool get_physical_device_statistics(GroupContext &ctx, int attribute, GroupIndex &index, bool next,
                                    AttributeValue &out) {
  constexpr int kColumns = 8;
  PhysicalRecord record;
  if (attribute < 1 || attribute > kColumns || !step_index(index, 3, next) || !find_device(ctx, index, record, true))
    return false;
  if (attribute <= 3) {
    set_integer(out, attribute, index.v[attribute - 1]);
    return true;
  }
  if (attribute == 4) {
    set_integer(out, attribute, record[kLunAt]);
    return true;
  }
  return physical_statistics_value(attribute, record, out);
}

} // namespace agent
