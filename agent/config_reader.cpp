#include "agent/config_reader.h"

#include <algorithm>
#include <vector>

#include "agent/controller_commands.h"
#include "protocol/bytes.h"

namespace agent {

namespace {

constexpr size_t kControllerInfoSize = 1024;
constexpr size_t kLogicalDeviceCountAt = 474;

// One older-firmware configuration read: opcode, first parameter, bytes,
// layout (A or B) and where layout B starts in the data.
struct OldConfigRead {
  uint8_t opcode;
  uint8_t param;
  uint32_t length;
  bool layout_a;
  size_t base;
};

const OldConfigRead kOldReads[] = {
    {kReadConfigFamily0, 0, 3784, false, 0},
    {kReadConfigFamily1, 0, 3108, true, 0},
    {kReadConfigFamily2, 0, 4468, false, 8},
    {kReadConfigFamily2, 1, 4660, false, 8},
};

// Reads one logical device's group configuration into buffer, chunk after
// chunk while the residue says more follows (at most four). Returns the
// bytes read, or false when a chunk fails.
bool read_group_configuration(DriverLink &link, uint8_t controller, uint16_t logical_device,
                              std::vector<uint8_t> &buffer, size_t &size) {
  size = 0;
  for (size_t chunk = 0; chunk < kGroupChunks; ++chunk) {
    NewInterfaceCommand c;
    c.controller = controller;
    c.sub_opcode = kGetGroupConfInfo;
    c.length = kGroupChunkSize;
    c.chunk = uint8_t(chunk);
    proto::put_u16le(c.params.data(), logical_device);
    uint32_t residue = 0;
    if (new_interface_command(link, c, buffer.data() + chunk * kGroupChunkSize, &residue) != 0) return false;
    size = chunk * kGroupChunkSize + bytes_returned(kGroupChunkSize, residue);
    if (!(residue & 0x80000000u)) break;
  }
  return true;
}

ArrayMaps read_new_interface(DriverLink &link, uint8_t controller) {
  ArrayMaps maps;
  std::vector<uint8_t> info(kControllerInfoSize);
  NewInterfaceCommand c;
  c.controller = controller;
  c.sub_opcode = kGetControllerInfo;
  c.length = kControllerInfoSize;
  if (new_interface_command(link, c, info.data()) != 0) return maps;
  const uint32_t announced = proto::get_u16le(&info[kLogicalDeviceCountAt]);
  const uint32_t wanted = std::min<uint32_t>(announced, kMaxGroupReads);

  // Numbers at or above the map's limit never reach the map, so they are
  // not read: one value costs at most 32 group reads, not 65,535.
  // A number below the announced count that fails is a gap and is passed
  // over; past the count the first failure ends the reads.
  std::vector<uint8_t> buffer(kCommandBufferSize);
  uint32_t read = 0;
  for (uint32_t ld = 0; read < wanted && ld < kMaxMapDrives; ++ld) {
    std::fill(buffer.begin(), buffer.end(), 0);
    size_t size = 0;
    if (!read_group_configuration(link, controller, uint16_t(ld), buffer, size)) {
      if (ld >= announced) break;
      continue;
    }
    ++read;
    parse_group_configuration(std::span<const uint8_t>(buffer).first(size), maps);
  }
  return maps;
}

ArrayMaps read_old_interface(DriverLink &link, uint8_t controller, uint8_t family) {
  ArrayMaps maps;
  const OldConfigRead &r = kOldReads[family];
  std::vector<uint8_t> buffer(kCommandBufferSize);
  if (user_command(link, controller, r.opcode, {r.param, 0, 0}, buffer.data(), r.length) != 0) return maps;
  std::span<const uint8_t> data = std::span<const uint8_t>(buffer).first(r.length);
  if (r.layout_a) parse_layout_a(data, maps);
  else parse_layout_b(data.subspan(r.base), maps);
  return maps;
}

} // namespace

ArrayMaps read_array_maps(DriverLink &link, const ControllerCache &cache, uint32_t controller) {
  ControllerEntry entry;
  if (cache.get_controller_entry(controller, &entry) == 0) return {};
  if (entry.family == kFamilyNewInterface) return read_new_interface(link, uint8_t(controller));
  if (entry.family < kFamilyNewInterface) return read_old_interface(link, uint8_t(controller), entry.family);
  return {};
}

} // namespace agent
