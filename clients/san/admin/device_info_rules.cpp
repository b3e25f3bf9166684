// The device dialogs' rules that need no connection: states and buttons,
// transfer texts, the smaller-drive rule and the reply's fields.
#include <algorithm>
#include <cstdio>

#include "clients/san/admin/device_info_model.h"
#include "clients/san/engine/device_kinds.h"
#include "clients/san/files/device_info_texts.h"
#include "protocol/bytes.h"

namespace san {

// Clearing bit 2 first makes codes that differ only in it equal: raw 5 becomes 1 and reads as
// Online, raw 12 becomes 8 and reads as Dead.
uint8_t DeviceStateCode(uint8_t raw, bool new_interface) {
  if (!new_interface) return raw;
  const uint8_t masked = raw & 0xFB;
  switch (masked) {
  case 8: return kDevDead;
  case 1: return kDevOnline;
  case 3: return kDevRebuilding;
  case 33: return kDevHotSpare;
  default: return masked;
  }
}

// The buttons start off except Reset Errors, so each case below sets just what differs from that.
DecodedState DecodeDeviceState(uint8_t raw, bool configured, bool new_interface, uint8_t long_op_activity,
                               const ArrayFacts &facts) {
  DecodedState s;
  DeviceButtons &b = s.buttons;
  // A new-interface state of 0 is a drive in no configuration: read as
  // "Dead", it would be offered Make Online and hidden from Make Hot Spare.
  if (InNoConfiguration(raw, configured, new_interface)) {
    s.text = "Unconfigured";
    s.unconfigured = true;
    // A nonzero activity byte holds Make Hot Spare back; the return leaves the other buttons at
    // their defaults.
    b.hot_spare = long_op_activity == 0;
    return s;
  }
  switch (DeviceStateCode(raw, new_interface)) {
  case kDevDead:
    s.text = "Dead";
    b.hot_spare = !facts.in_array;
    // With dead_members at 1 a redundant array can still be rebuilt; at 2 Rebuild stays off while
    // Make Online is still offered.
    b.rebuild = facts.in_array && facts.redundant_member && facts.dead_members <= 1;
    b.online = facts.in_array;
    b.reset_errors = false;
    break;
  case kDevRebuilding:
    s.text = "Rebuilding";
    b.rebuild = true;
    s.rebuilding = true;
    break;
  case kDevOnline:
    s.text = "Online";
    b.offline = true;
    break;
  case kDevHotSpare:
    s.text = "Hot Spare";
    b.offline = true;
    break;
  case kDevRebuildCancelled:
    s.text = "RB Cancelled";
    b.rebuild = true;
    b.offline = true;
    break;
  default:
    s.text = "Unknown";
    b.offline = true;
    break;
  }
  return s;
}

// Arrays {500, 400} and {300, 0, 200} have the minimums 400 and 0, so the limit is 400: size 350
// is smaller, size 400 is not. With no arrays the limit is 0 and just a size of 0 counts as
// smaller.
bool SmallerThanConfiguredDrives(uint32_t size, std::span<const std::vector<uint32_t>> arrays) {
  if (size == 0) return true;
  uint32_t largest_minimum = 0;
  for (const std::vector<uint32_t> &members : arrays) {
    uint32_t minimum = UINT32_MAX;
    bool any = false;
    for (uint32_t m : members) {
      minimum = std::min(minimum, m);
      any = true;
      if (m == 0) break;
    }
    // An array without members is passed over, since its minimum is still UINT32_MAX and would
    // make almost any size count as smaller.
    if (any) largest_minimum = std::max(largest_minimum, minimum);
  }
  return size < largest_minimum;
}

namespace {
std::string MbPerSecond(int value) { return std::to_string(value) + " MB/Sec"; }
} // namespace

TransferTexts NewInterfaceTransfer(uint8_t width, uint16_t rate) {
  TransferTexts t;
  t.bus_width = t.nego_width = FormatBusWidth(width);
  const int divisor = width == 1 ? 10 : 8;
  // Width 16 at rate 160 gives 160 x 16 / 8 = 320 MB/Sec; width 1 at rate 1000 gives 1000 x 1 / 10
  // = 100. The division drops the remainder.
  t.nego_speed = rate == 0 ? "ASYNC" : MbPerSecond(int(rate) * width / divisor);
  return t;
}

TransferTexts OldInterfaceTransfer(uint8_t inquiry_flags, uint16_t transfer_word) {
  TransferTexts t;
  t.bus_width = FormatBusWidth(InquiryBusWidth(inquiry_flags));
  t.nego_speed = (transfer_word & 0x1C) == 0 ? "ASYNC" : MbPerSecond(NegotiatedTransferRate(transfer_word));
  // The low two bits are a power of two over 8 bits: 0 gives 8, 1 gives 16, 2 gives 32.
  t.nego_width = FormatBusWidth(8 << (transfer_word & 3));
  return t;
}

std::string HostLinkSpeedText(uint8_t code) {
  switch (code) {
  case 1: return "1 Gb/sec";
  case 2: return "2 Gb/sec";
  case 3: return "4 Gb/sec";
  case 4: return "10 Gb/sec";
  default: return "Unknown";
  }
}

int EnclosureElementState(uint8_t count, uint32_t first_level, uint32_t second_level) {
  // The order ranks the answers: a count of 0 wins over both conditions, and a first-level
  // condition hides a second-level one.
  if (count == 0) return 4;
  if (first_level != 0) return 2;
  if (second_level != 0) return 1;
  return 0;
}

// A refused reply leaves the earlier data in place; before the first accepted one the fields read
// as 112 zero bytes.
bool DeviceInfoReply::Take(std::span<const uint8_t> reply) {
  if (reply.size() != kLength) return false;
  data_.assign(reply.begin(), reply.end());
  return true;
}

// Offsets count from the end of the header and are not checked here: 94 is the last one that
// leaves two bytes to read.
uint16_t DeviceInfoReply::U16(size_t offset) const { return proto::get_u16le(&data_[kData + offset]); }
uint32_t DeviceInfoReply::U32(size_t offset) const { return proto::get_u32le(&data_[kData + offset]); }

std::string DeviceInfoReply::Text(size_t offset, size_t length) const {
  std::string s(reinterpret_cast<const char *>(&data_[kData + offset]), length);
  // Cut at the first NUL: the field is at most its length.
  return s.substr(0, s.find('\0'));
}

void FillInquiryFields(const DeviceInfoReply &reply, int channel, int target, int lun, int controller_kind,
                       DeviceDialogView &view) {
  char caption[160];
  std::snprintf(caption, sizeof caption, "%s Device Information (Channel:%d Target:%d Lun:%d)",
                DeviceTypeName(reply.U8(0), controller_kind).c_str(), channel, target, lun);
  view.caption = caption;
  view.text[devctl::kVendor] = reply.Text(52, 8);
  view.text[devctl::kProduct] = reply.Text(60, 16);
  view.text[devctl::kRevision] = reply.Text(76, 4);
  const uint8_t caps = reply.U8(4);
  // With caps 0x12, bits 1 and 4 are set: command queuing and synchronous answer Yes, soft reset
  // and linked No.
  auto yes = [caps](int bit) { return (caps >> bit) & 1 ? "Yes" : "No"; };
  view.text[devctl::kSoftReset] = yes(0);
  view.text[devctl::kSync] = yes(4);
  view.text[devctl::kLinked] = yes(3);
  view.text[devctl::kCmdQue] = yes(1);
  view.text[devctl::kAnsi] = "SCSI-" + std::to_string(reply.U8(2) & 7);
}

} // namespace san
