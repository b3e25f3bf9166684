// Groups a3 (logical drives) and a6 (logical-drive statistics): rows are
// the valid logical drives of each controller, in controller and drive order.
#include <array>
#include <vector>

#include "agent/attribute_layer.h"
#include "agent/config_reader.h"
#include "agent/controller_commands.h"
#include "agent/group_values.h"
#include "protocol/qrc_codes.h"

namespace agent {

namespace {

constexpr size_t kRecordSize = 128, kControllerAt = 8, kDriveAt = 9;
constexpr uint32_t kLastDriveNumber = 255;   // the record's drive byte
constexpr uint32_t kLogDevInfoSize = 256, kLogDevParameterSize = 16;

using LogicalRecord = std::array<uint8_t, kRecordSize>;

// The first valid logical drive at or after (controller, drive) on this or
// a later known controller; the index then holds its address.
bool find_logical_drive(GroupContext &ctx, GroupIndex &index, LogicalRecord &record) {
  uint32_t controller = index.v[0], drive = index.v[1];
  while (controller < ctx.cache.get_controller_entry(0)) {
    if (drive <= kLastDriveNumber) {
      record.fill(0);
      record[kControllerAt] = uint8_t(controller);
      record[kDriveAt] = uint8_t(drive);
      // An answer for another controller or an earlier drive is not trusted.
      if (ctx.link.ipc_request(proto::QRCIOC_GETLOGDEVINFOVALID, record.data()) == 0 &&
          record[kControllerAt] == controller && record[kDriveAt] >= drive) {
        index.v[0] = controller;
        index.v[1] = record[kDriveAt];
        return true;
      }
    }
    ++controller;
    drive = 0;
  }
  return false;
}

// A new-interface command about one logical drive (drive in block byte 16).
bool logical_drive_command(GroupContext &ctx, const GroupIndex &index, uint8_t sub_opcode, uint32_t length,
                           std::vector<uint8_t> &data) {
  data.assign(length, 0);
  NewInterfaceCommand c;
  c.controller = uint8_t(index.v[0]);
  c.sub_opcode = sub_opcode;
  c.length = length;
  c.param52 = uint8_t(index.v[1]);
  return new_interface_command(ctx.link, c, data.data()) == 0;
}

} // namespace

bool get_logical_drive(GroupContext &ctx, int attribute, GroupIndex &index, bool next, AttributeValue &out) {
  constexpr int kColumns = 11;
  LogicalRecord record;
  if (attribute < 1 || attribute > kColumns || !step_index(index, 2, next) || !find_logical_drive(ctx, index, record))
    return false;
  ControllerEntry entry;
  if (ctx.cache.get_controller_entry(index.v[0], &entry) == 0) return false;
  const bool new_interface = entry.family == kFamilyNewInterface;
  const uint32_t drive = index.v[1];

  switch (attribute) {
  case 1:
  case 2: set_integer(out, attribute, index.v[attribute - 1]); return true;
  case 7:
  case 9:
  case 10: {
    ArrayMaps maps = read_array_maps(ctx.link, ctx.cache, index.v[0]);
    if (attribute == 7) set_integer(out, attribute, physical_size_mb(maps, drive));
    else if (attribute == 9) set_text(out, attribute, drive_map_text(maps, drive));
    else set_text(out, attribute, drive_array_list_text(maps, drive));
    return true;
  }
  case 5:
    if (new_interface) {
      std::vector<uint8_t> params;
      if (!logical_drive_command(ctx, index, kGetLogDevParameter, kLogDevParameterSize, params)) return false;
      set_integer(out, attribute, (params[7] & 0x38) == 0x10 ? 128 : 0);
      return true;
    }
    break;
  case 8:
    if (new_interface) {
      std::vector<uint8_t> info;
      if (!logical_drive_command(ctx, index, kGetLogDevInfoValid, kLogDevInfoSize, info)) return false;
      set_integer(out, attribute, block_shift_size(info[6], 0));
      return true;
    }
    break;
  default: break;
  }
  return logical_drive_value(attribute, record, new_interface, entry.stripe_size, out);
}

bool get_logical_drive_statistics(GroupContext &ctx, int attribute, GroupIndex &index, bool next,
                                  AttributeValue &out) {
  constexpr int kColumns = 7;
  LogicalRecord record;
  if (attribute < 1 || attribute > kColumns || !step_index(index, 2, next) || !find_logical_drive(ctx, index, record))
    return false;
  if (attribute <= 2) {
    set_integer(out, attribute, index.v[attribute - 1]);
    return true;
  }
  return logical_statistics_value(attribute, record, out);
}

} // namespace agent
