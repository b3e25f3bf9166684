/*
 * Turns raw reply bytes into plain records and the records into display text. Each decoder checks
 * the length once, then reads fixed offsets without further tests, so an offset added later must
 * stay below the size checked. The text functions work from a decoded record alone, taking bus,
 * rate and memory wording from device_texts. No state is kept between calls, and the strings in a
 * record are copies that outlive the reply.
 */
#include "clients/host/link/controller_info_replies.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "clients/host/link/device_texts.h"
#include "protocol/bytes.h"

namespace host {
namespace {
constexpr size_t kControllerReplySize = 256, kPhysDeviceReplySize = 112, kDescriptorSize = 352;
constexpr size_t kRecordChannels = 176, kRecordTargets = 180;
constexpr size_t kDescriptorCount = 10, kFirstEntry = 32, kEntrySize = 64, kMostEntries = 5;
constexpr size_t kEntryPresent = 4, kEntryType = 8, kEntryBuild = 10, kEntryMajor = 12, kEntryMinor = 13;
constexpr uint8_t kBiosImage = 3;

// The scan is bounded by the field size, so a field filled to its last byte without a NUL still
// ends there. Padding blanks are kept.
std::string Text(std::span<const uint8_t> bytes) {
  const char *text = reinterpret_cast<const char *>(bytes.data());
  return std::string(text, strnlen(text, bytes.size()));
}
} // namespace

std::optional<ControllerInfoReply> DecodeControllerInfo(std::span<const uint8_t> reply) {
  if (reply.size() < kControllerReplySize) return std::nullopt;
  ControllerInfoReply r;
  r.slot = reply[17];
  r.bus_type = reply[18];
  r.bus_number = reply[19];
  r.physical_devices = reply[20];
  r.memory_type = reply[23];
  r.logical_drives = reply[26];
  r.max_logical_drives = reply[27];
  r.firmware_minor = reply[28];
  r.firmware_major = reply[29];
  r.firmware_build = proto::get_u16le(&reply[34]);
  r.channels = reply[36];
  r.device_multiplier = reply[37];
  r.targets_per_channel = reply[38];
  r.interrupt = reply[42];
  r.level_triggered = reply[43];
  r.cache_bytes = proto::get_u32le(&reply[60]);
  r.revision = reply[73];
  r.host_bus = proto::get_u16le(&reply[74]);
  r.flash_bytes = proto::get_u32le(&reply[88]);
  // Only bit 0 of the 16-bit word decides; the other bits are dropped.
  r.battery = proto::get_u16le(&reply[110]) & 1;
  r.model = Text(reply.subspan(144, 16));
  return r;
}

std::string FirmwareText(const ControllerInfoReply &r) {
  char text[48];
  // The revision comes before the build: major 7, minor 5, revision 2, build 9 give "7.05-2 (09)".
  std::snprintf(text, sizeof text, "%d.%02d-%d (%02d)", r.firmware_major, r.firmware_minor, r.revision,
                r.firmware_build);
  return text;
}

std::string InterruptText(const ControllerInfoReply &r) {
  char text[32];
  std::snprintf(text, sizeof text, "%d (%s)", r.interrupt, r.level_triggered ? "Level" : "Edge");
  return text;
}

// The exponent 0 to 3 gives 8, 16, 32 or 64 bits.
std::string HostBusWidthText(const ControllerInfoReply &r) { return FormatBusWidth(8 << (r.host_bus & 3)); }

std::string HostBusSpeedText(const ControllerInfoReply &r) {
  // A zero rate code must be caught here, because SyncRateFromCode would turn it into 5. The code
  // lies in the low byte, so the narrowing below loses none of it.
  if ((r.host_bus & 0x1C) == 0) return "ASYNC";
  return std::to_string(SyncRateFromCode(uint8_t(r.host_bus))) + " MB/Sec";
}

std::string CacheText(const ControllerInfoReply &r) {
  // The shift counts whole units of 1048576 bytes and rounds down: 134217728 gives "128 MB".
  const std::string size = std::to_string(r.cache_bytes >> 20) + " MB";
  // A memory type the code does not name shows no empty brackets.
  const std::string type = MemoryTypeName(r.memory_type);
  return type.empty() ? size : size + "(" + type + ")";
}

uint32_t MaxTargetsOfChannels(std::span<const uint8_t> record) {
  if (record.size() <= kRecordChannels) return 0;
  uint32_t sum = 0;
  // Both limits are needed: a 184-byte record that claims 6 channels has only bytes 180 to 183 to
  // add, so four are summed.
  for (size_t c = 0; c < record[kRecordChannels] && kRecordTargets + c < record.size(); ++c)
    sum += record[kRecordTargets + c];
  return sum;
}

std::optional<BiosEntry> FindBiosEntry(std::span<const uint8_t> descriptor) {
  if (descriptor.size() < kDescriptorSize) return std::nullopt;
  // With the cap of 5 the last entry starts at 32 + 4 * 64 = 288 and ends at 352, exactly the
  // length checked above, so entries need no check of their own.
  const size_t count = std::min<size_t>(descriptor[kDescriptorCount], kMostEntries);
  for (size_t i = 0; i < count; ++i) {
    const uint8_t *e = &descriptor[kFirstEntry + i * kEntrySize];
    // The first absent image ends the search, so a type 3 entry behind it is not found.
    if (proto::get_u32le(e + kEntryPresent) == 0) break;
    if (e[kEntryType] == kBiosImage) return BiosEntry{proto::get_u16le(e + kEntryBuild), e[kEntryMajor], e[kEntryMinor]};
  }
  return std::nullopt;
}

std::string BiosVersionText(const BiosEntry &e) {
  if (e.major == 0 && e.minor == 0 && e.build == 0) return "N/A";
  char text[32];
  // Here the build follows the dash: 6, 10 and build 4 give "6.10-04".
  std::snprintf(text, sizeof text, "%d.%02d-%02d", e.major, e.minor, e.build);
  return text;
}

std::optional<PhysDeviceReply> DecodePhysDevice(std::span<const uint8_t> reply) {
  if (reply.size() < kPhysDeviceReplySize) return std::nullopt;
  PhysDeviceReply r;
  r.type = reply[16];
  r.ansi = reply[18] & 7;
  r.flags = reply[20];
  r.fan_present = reply[30];
  r.power_present = reply[31];
  r.temperature_present = reply[32];
  // The second counts precede the first counts in the reply. Swapping the two groups would
  // exchange states 1 and 2 in EnclosureItemState.
  r.fan_second = proto::get_u32le(&reply[36]);
  r.power_second = proto::get_u32le(&reply[40]);
  r.temperature_second = proto::get_u32le(&reply[44]);
  r.fan_first = proto::get_u32le(&reply[48]);
  r.power_first = proto::get_u32le(&reply[52]);
  r.temperature_first = proto::get_u32le(&reply[56]);
  r.vendor = Text(reply.subspan(68, 8));
  r.product = Text(reply.subspan(76, 16));
  r.revision = Text(reply.subspan(92, 4));
  r.old_code = proto::get_u16le(&reply[100]);
  r.new_width = reply[103];
  r.new_speed = proto::get_u16le(&reply[104]);
  return r;
}

// The order of the tests is the priority: an item not present gives 4 whatever its counts, and a
// nonzero first count hides the second.
int EnclosureItemState(uint8_t present, uint32_t first, uint32_t second) {
  if (!present) return 4;
  if (first) return 2;
  if (second) return 1;
  return 0;
}

} // namespace host
