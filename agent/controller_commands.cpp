/*
 * Builds the fixed-layout records of the two pass-through requests, sends them over the driver
 * link and reduces the outcome to one number, 0 for success. user_command and
 * new_interface_command take the same path: build a zeroed record, send it with the caller's data
 * buffer, then apply command_result. The enclosure functions sit on top: read_env_status sends a
 * command, cuts the reply to the bytes returned and passes it to parse_env_status, and
 * enclosure_count and enclosure_type evaluate such a list. No state is kept between calls.
 */
#include "agent/controller_commands.h"

#include <algorithm>

#include "protocol/bytes.h"
#include "protocol/qrc_codes.h"

namespace agent {

namespace {

// Sub-opcodes of command byte 0x20 that move data, by direction.
constexpr uint8_t kNewFromController[] = {0x01, 0x03, 0x05, 0x70, 0xA1, 0xC9, 0xCB, 0xCC, 0xCE, 0xD0, 0xD7};
constexpr uint8_t kNewToController[] = {0xC0, 0xC4, 0xC6, 0xC8, 0xD1, 0xD9};
// Older firmware opcodes that move data, by direction.
constexpr uint8_t kOldFromController[] = {0x05, 0x07, 0x08, 0x0B, 0x0C, 0x0E, 0x0F, 0x14, 0x17,
                                          0x19, 0x1C, 0x1F, 0x38, 0x39, 0x3D, 0x3E, 0x3F, 0x48,
                                          0x4A, 0x4D, 0x4E, 0x50, 0x51, 0x61, 0x70, 0xA0, 0xA1};
constexpr uint8_t kOldToController[] = {0x06, 0x18, 0x3A, 0x3C, 0x49, 0x4B, 0x4C, 0x4F};

// N is deduced from the table, so an opcode can be added to a table without updating a count.
template <size_t N> bool listed(const uint8_t (&list)[N], uint8_t v) {
  return std::find(std::begin(list), std::end(list), v) != std::end(list);
}

// Record offsets of QRCIOC_USER_CMD.
constexpr size_t kUcLength = 4, kUcController = 12, kUcDirection = 13, kUcCmdStatus = 14, kUcOpcode = 16,
                 kUcParams = 18;
// Record offsets of QRCIOC_USER_NCMD; the command block starts at 36.
constexpr size_t kNcLength = 4, kNcController = 8, kNcDirection = 13, kNcCmdStatus = 14, kNcResidue = 16,
                 kNcCommandByte = 38, kNcBlockLength = 40, kNcParam52 = 52, kNcSubOpcode = 57, kNcParams = 58;

// The one result rule of both builders.
uint32_t command_result(uint32_t request_result, const uint8_t *record, size_t cmd_status_at) {
  // The order matters: the record's own status fields are consulted only once the request itself
  // has succeeded, and the 16-bit command status only when the status word is 0.
  if (request_result != 0) return request_result;
  if (uint32_t status = proto::get_u32le(record)) return status;
  return proto::get_u16le(record + cmd_status_at);
}

} // namespace

// The two interfaces need separate tables because their codes overlap: 0x70 is kGetSubsystemData
// in one and kReadBattery in the other. A code in neither table of its interface gets kDirNone
// whatever its data length, so a new command that moves data must be added to a table as well.
uint8_t command_direction(bool new_interface, uint8_t command_byte, uint8_t opcode) {
  if (new_interface) {
    if (command_byte != kNewInterfaceCommand) return kDirNone;
    if (listed(kNewFromController, opcode)) return kDirFromController;
    if (listed(kNewToController, opcode)) return kDirToController;
    return kDirNone;
  }
  if (listed(kOldFromController, opcode)) return kDirFromController;
  if (listed(kOldToController, opcode)) return kDirToController;
  return kDirNone;
}

UserCmdRecord build_user_command(uint8_t controller, uint8_t opcode, std::array<uint8_t, 3> params, uint32_t length) {
  UserCmdRecord r{};
  proto::put_u32le(&r[kUcLength], length);
  r[kUcController] = controller;
  r[kUcDirection] = command_direction(false, 0, opcode);
  r[kUcOpcode] = opcode;
  std::copy(params.begin(), params.end(), r.begin() + kUcParams);
  return r;
}

NcmdRecord build_new_interface_command(const NewInterfaceCommand &c) {
  NcmdRecord r{};
  proto::put_u32le(&r[kNcLength], c.length);
  r[kNcController] = c.controller;
  r[kNcDirection] = command_direction(true, kNewInterfaceCommand, c.sub_opcode);
  r[kNcCommandByte] = kNewInterfaceCommand;
  // The length shares its word with the chunk number, so it is cut to 24 bits: 4096 bytes of chunk
  // 2 become 0x02001000. The length at offset 4 stays the plain 4096.
  proto::put_u32le(&r[kNcBlockLength], (c.length & 0x00FFFFFF) | uint32_t(c.chunk) << 24);
  r[kNcParam52] = c.param52;
  r[kNcSubOpcode] = c.sub_opcode;
  std::copy(c.params.begin(), c.params.end(), r.begin() + kNcParams);
  return r;
}

uint32_t user_command(DriverLink &link, uint8_t controller, uint8_t opcode, std::array<uint8_t, 3> params,
                      uint8_t *data, uint32_t length) {
  UserCmdRecord r = build_user_command(controller, opcode, params, length);
  // A command without data passes a null buffer, so callers may give any pointer when length is 0.
  uint32_t result = link.ipc_request(proto::QRCIOC_USER_CMD, r.data(), length ? data : nullptr, length);
  return command_result(result, r.data(), kUcCmdStatus);
}

uint32_t new_interface_command(DriverLink &link, const NewInterfaceCommand &command, uint8_t *data,
                               uint32_t *residue) {
  NcmdRecord r = build_new_interface_command(command);
  uint32_t result =
      link.ipc_request(proto::QRCIOC_USER_NCMD, r.data(), command.length ? data : nullptr, command.length);
  // The residue is taken from the record only if the request succeeded, and is 0 otherwise. A 0
  // therefore does not prove a full transfer; check the result first.
  if (residue) *residue = result == 0 ? proto::get_u32le(&r[kNcResidue]) : 0;
  return command_result(result, r.data(), kNcCmdStatus);
}

uint32_t bytes_returned(uint32_t length, uint32_t residue) {
  // Without the second test the subtraction would wrap for a residue above the length. For 4096
  // bytes, a residue of 96 gives 4000, while 5000 or 0x80000000 gives 4096.
  if (residue & 0x80000000u || residue > length) return length;
  return length - residue;
}

// These sizes are the stride of the walk in parse_env_status, where 0 makes the list empty.
size_t element_size(uint8_t kind) {
  switch (kind) {
  case kElementFans:
  case kElementPowerSupplies:
  case kElementSpeakers: return 4;
  case kElementTemperatureSensors: return 8;
  case kElementEnclosures: return 40;
  default: return 0;
  }
}

std::vector<EnvElement> parse_env_status(std::span<const uint8_t> reply, uint8_t kind) {
  constexpr size_t kLengthAt = 5, kCountAt = 11, kFirstAt = 12, kLeast = 16;
  std::vector<EnvElement> elements;
  const size_t size = element_size(kind);
  // The length and count are checked against the reply before any element is read.
  if (size == 0 || reply.size() < kFirstAt) return elements;
  const size_t length = proto::get_u16be(&reply[kLengthAt]);
  // 16 is the 12 octets before the elements plus one element of the smallest size, 4.
  if (length < kLeast) return elements;
  const size_t end = std::min(length, reply.size());
  const size_t count = reply[kCountAt];
  // An element counts only if it fits whole. With 8-octet sensors, a count of 3 and a length of
  // 32, the first two end at 20 and 28; the third would end at 36 and is left out.
  for (size_t i = 0; i < count && kFirstAt + (i + 1) * size <= end; ++i) {
    const uint8_t *e = &reply[kFirstAt + i * size];
    elements.push_back({e[0], e[1], e[2]});
  }
  return elements;
}

bool read_env_status(DriverLink &link, uint8_t controller, uint8_t kind, std::vector<EnvElement> &elements) {
  std::vector<uint8_t> reply(kEnvStatusSize);
  NewInterfaceCommand c;
  c.controller = controller;
  c.sub_opcode = kGetEnvStatus;
  c.length = kEnvStatusSize;
  c.params[0] = kind;
  uint32_t residue = 0;
  if (new_interface_command(link, c, reply.data(), &residue) != 0) return false;
  // Cutting the reply here makes its size a real bound for the parser, which would otherwise take
  // the untouched zero octets at the end for elements.
  reply.resize(bytes_returned(kEnvStatusSize, residue));
  // Replaces the caller's list, possibly with an empty one; on failure the list is left as it was.
  elements = parse_env_status(reply, kind);
  return true;
}

uint32_t enclosure_count(const std::vector<EnvElement> &enclosures) {
  return uint32_t(std::count_if(enclosures.begin(), enclosures.end(), [](const EnvElement &e) { return e.status & 1; }));
}

// With enclosure 1 present and bit 4 clear, and enclosure 2 present and bit 4 set, k = 1 gives 32
// and k = 2 gives 64. k = 9 matches neither and takes the type of the last present one, 64.
uint32_t enclosure_type(const std::vector<EnvElement> &enclosures, uint32_t k) {
  auto type_of = [](const EnvElement &e) -> uint32_t { return e.status & 0x10 ? 64 : 32; };
  const EnvElement *last_present = nullptr;
  for (const EnvElement &e : enclosures) {
    // Absent elements are passed over before the number is compared, so an absent enclosure
    // numbered k does not end the search.
    if (!(e.status & 1)) continue;
    if (e.enclosure == k) return type_of(e);
    last_present = &e;
  }
  return last_present ? type_of(*last_present) : uint32_t(enclosures.size());
}

} // namespace agent
