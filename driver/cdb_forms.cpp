/*
 * Rearranges command bytes into the layouts external controllers take over SCSI, and reads status
 * and residue back out of sense data. The functions share no state: the two CDB builders return
 * new blocks, the parameter adjustment edits the mailbox in place, and the sense readers accept a
 * null pointer. Each builder fills a common layout first and then lets a switch on the opcode
 * overwrite it, so the order of assignments matters.
 */
#include "driver/cdb_forms.h"

#include <algorithm>

#include "protocol/bytes.h"

namespace kiv {

namespace {

constexpr uint8_t kDataOutOpcodes[] = {0x06, 0x18, 0x21, 0x2A, 0x34, 0x3A, 0x3C, 0x49, 0x4B,
                                       0x4C, 0x4D, 0x4F, 0x58, 0x60, 0x62, 0x66, 0xD2};

constexpr uint8_t kCheckCondition = 0x02; // SAM status
constexpr uint8_t kVendorSenseKey = 0x09; // SPC: vendor specific

// Mailbox bytes of the parameter adjustments.
constexpr size_t kLun = 16, kTarget = 17, kChannel = 18, kSubCode = 21, kP0 = 22, kP1 = 23, kP2 = 24, kP3 = 25;

} // namespace

bool old_opcode_sends_data(uint8_t opcode) {
  return std::find(std::begin(kDataOutOpcodes), std::end(kDataOutOpcodes), opcode) != std::end(kDataOutOpcodes);
}

OldCdb old_command_cdb(const std::array<uint8_t, 16> &cmd, uint32_t length, uint8_t byte1) {
  OldCdb out;
  auto &c = out.cdb;
  const uint8_t op = cmd[0];
  c[0] = kOldCmdCdb;
  c[1] = byte1 & 0x1F;
  c[2] = op;
  c[3] = cmd[2];
  c[4] = cmd[3];
  c[5] = cmd[4];
  // Bytes 7-8 take the low 16 bits of the length, high byte first: 0x1200 gives 0x12, 0x00.
  // Several cases below replace these bytes with command parameters, while transfer_length keeps
  // the caller's value except for 0x4D and 0x4E.
  proto::put_u16be(&c[7], uint16_t(length));
  c[9] = 0;
  out.flags = old_opcode_sends_data(op) ? kFlagsToDevice : kFlagsFromDevice;
  out.transfer_length = length;
  switch (op) {
  case 0x0F:
  case 0x1E:
  case 0x08:
  case 0x1B:
  case 0x28:
  case 0x29:
    // This group shares opcode 0x44 and moves its own opcode to byte 3. For 0x0F with cmd[7] =
    // 0x85, byte 3 becomes 0x1B and byte 4 is 0x85; with cmd[7] = 0x05, byte 3 stays 0x0F.
    c[2] = 0x44;
    c[3] = ((op == 0x0F || op == 0x1E) && (cmd[7] & 0x80)) ? 0x1B : op;
    c[4] = cmd[7];
    c[5] = 0;
    break;
  case 0x21:
    c[3] = cmd[6];
    c[4] = cmd[5];
    c[5] = cmd[4];
    c[6] = cmd[0];
    c[7] = cmd[3];
    c[8] = cmd[2];
    break;
  case 0x25:
    c[3] = cmd[2];
    c[4] = 0;
    c[5] = 0;
    c[9] = cmd[12];
    break;
  case 0x33:
  case 0x34:
  case 0x69:
  case 0x72:
    // 0x72 keeps the length in bytes 7-8 and the zero in byte 9; the other three carry parameters
    // there.
    if (op != 0x72) {
      c[7] = cmd[6];
      c[8] = cmd[7];
      c[9] = cmd[12];
    }
    c[3] = cmd[2];
    c[4] = cmd[3];
    c[5] = cmd[4];
    c[6] = cmd[5];
    break;
  case 0x4D:
  case 0x4E:
    c[3] = cmd[2];
    c[4] = 0;
    c[5] = 0;
    c[7] = 0;
    c[8] = 16;
    out.transfer_length = 16;
    break;
  case 0xD1:
  case 0xD2:
    c[3] = cmd[2];
    c[4] = cmd[3];
    c[5] = c[6] = 0;
    c[7] = cmd[4];
    c[8] = cmd[7];
    break;
  case 0xD3:
  case 0xD4:
    c[3] = c[4] = c[5] = c[6] = 0;
    c[7] = cmd[4];
    c[8] = cmd[7];
    break;
  default:
    break;
  }
  return out;
}

std::array<uint8_t, kWrappedCdbLength> scsi_relay_cdb(const std::array<uint8_t, 12> &inner, uint8_t chn_tgt) {
  std::array<uint8_t, kWrappedCdbLength> c{};
  const uint8_t op = inner[0];
  c[0] = kScsiRelayCdb;
  c[1] = inner[1];
  c[2] = op;
  c[3] = chn_tgt;
  c[7] = inner[7];
  c[8] = inner[8];
  c[9] = inner[9];
  switch (op) {
  case 0x28:
  case 0x2A:
  case 0x2B:
  case 0x2E:
  case 0x2F:
    // Four address bytes fill c[4] to c[7], replacing the inner[7] copied above. A read with
    // address 00 12 34 56 and count 00 08 ends as 00 12 34 56 08 in c[4] to c[8].
    std::copy_n(&inner[2], 4, &c[4]);
    break;
  case 0x3B:
    std::copy_n(&inner[2], 3, &c[4]);
    break;
  case 0x3E:
  case 0x3F:
    std::copy_n(&inner[3], 3, &c[4]);
    break;
  case 0x4D:
    c[4] = inner[2];
    c[5] = inner[5];
    c[6] = inner[6];
    break;
  default:
    c[4] = inner[2];
    c[5] = inner[3];
    if (op < 0x20) { // 6-byte commands
      c[6] = c[7] = 0;
      c[8] = inner[4];
      c[9] = inner[5];
    } else {
      c[6] = 0;
    }
    break;
  }
  return c;
}

void adjust_external_ncmd(std::array<uint8_t, 64> &m) {
  // Cut before the switch, so sub-codes 129 and 148 copy the reduced channel: 0x0B becomes 3.
  m[kChannel] &= 0x07;
  switch (m[kSubCode]) {
  case 44:
    // kP0 must be read here before kP2 overwrites it.
    m[kTarget] = m[kP0];
    m[kLun] = m[kP1];
    m[kP0] = m[kP2];
    break;
  case 129:
    m[kP0] = m[kChannel];
    break;
  case 144:
    m[kP0] = m[kP3];
    break;
  case 148: {
    // The old values are saved first because the moves below overwrite their sources. Kind 1
    // shifts target to LUN and channel to target; kind 17 shifts only the channel and leaves LUN
    // 0.
    const uint8_t kind = m[kLun], target = m[kTarget], channel = m[kChannel];
    m[kP0] = kind;
    m[kLun] = 0;
    if (kind == 1) {
      m[kLun] = target;
      m[kTarget] = channel;
      m[kChannel] = 0;
    } else if (kind == 17) {
      m[kTarget] = channel;
      m[kChannel] = 0;
    }
    break;
  }
  default:
    break;
  }
}

uint16_t status_from_sense(const uint8_t *sense, uint16_t status) {
  // Sense bytes 12-13 of 0x80, 0x0C give 0x000C.
  if (status == kCheckCondition && sense && (sense[2] & 0x0F) == kVendorSenseKey) {
    // A controller status of 0x8000 masks to 0: the check condition stays.
    const uint16_t own = uint16_t(((sense[12] << 8) | sense[13]) & 0x7FFF);
    return own ? own : status;
  }
  return status;
}

uint32_t residue_from_sense(const uint8_t *sense) {
  // The mask ignores bit 7 as well as bit 0, so 0xF0 and 0xF1 pass too.
  if (!sense || (sense[0] & 0x7E) != 0x70) return 0; // SPC fixed format: response code 0x70 or 0x71
  return proto::get_u32be(sense + 3);
}

} // namespace kiv
