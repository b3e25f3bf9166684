/*
 * Turns the raw records fetched by the group functions into attribute values. Each value function
 * first refuses a record that is too short, then selects by column number, reads fields at fixed
 * offsets and stores the result in out. A false return means a short record or a column not
 * handled here; index columns, and those needing another request, are answered by the callers
 * beforehand. The remaining functions build texts, count enclosure elements or spread an event's
 * address bytes over columns. Nothing here talks to the driver or keeps state between calls.
 */
#include "agent/group_values.h"

#include <cstdio>

#include "agent/attribute_layer.h"
#include "protocol/bytes.h"

namespace agent {

namespace {

// Smallest record each function accepts. The offsets used below stay under these sizes, so the one
// check at the top of a function covers all its reads; a new offset must stay under them too.
constexpr size_t kInfoSize = 260, kStatSize = 64, kLogicalSize = 128, kPhysicalSize = 256, kBatterySize = 12;

char digit(unsigned v) { return char('0' + v); }

// One a2 column read straight from the information record.
struct InfoColumn {
  int attribute;
  size_t offset;
  int width;   // 1 byte, 4 word
  int shift;   // right shift of the value
};

// Searched before the switch in controller_info_value, so a column listed here never reaches a
// case there. The shift scales the value down: with 20, as in column 15, 268435456 becomes 256.
const InfoColumn kInfoColumns[] = {
    {4, 60, 1, 0},   {5, 61, 1, 0},   {6, 19, 1, 0},   {7, 62, 1, 0},    {8, 88, 4, 0},   {10, 84, 4, 0},
    {11, 68, 1, 0},  {12, 112, 4, 0}, {13, 116, 4, 0}, {14, 104, 4, 0},  {15, 96, 4, 20}, {17, 120, 4, 10},
    {18, 6, 1, 0},   {20, 74, 1, 0},  {21, 7, 1, 0},   {22, 5, 1, 0},    {23, 66, 1, 0},  {24, 67, 1, 0},
    {25, 13, 1, 0},  {26, 14, 1, 0},  {27, 18, 1, 0},  {28, 17, 1, 0},   {29, 16, 1, 0},  {30, 59, 1, 0},
    {47, 156, 1, 0}, {48, 157, 1, 0}, {49, 158, 1, 0},
};

} // namespace

// Major 5, minor 7, turn 3 and build 12 give "5.07-3-12". A type from 98 to 109 leaves out the
// turn and its dash, giving "5.07-12".
std::string firmware_text(std::span<const uint8_t> info) {
  if (info.size() < kInfoSize) return {};
  const uint8_t major = info[33], minor = info[32], type = info[74];
  const unsigned build = proto::get_u16le(&info[40]);
  std::string text;
  text += digit(major);
  text += '.';
  text += digit(minor / 10);
  text += digit(minor % 10);
  text += '-';
  if (!(type >= 98 && type <= 109)) {
    text += digit(info[42]);   // the turn
    text += '-';
  }
  text += digit(build / 10);
  text += digit(build % 10);
  return text;
}

bool controller_info_value(int attribute, std::span<const uint8_t> info, AttributeValue &out) {
  if (info.size() < kInfoSize) return false;
  for (const InfoColumn &c : kInfoColumns) {
    if (c.attribute != attribute) continue;
    uint32_t v = c.width == 1 ? info[c.offset] : proto::get_u32le(&info[c.offset]);
    set_integer(out, attribute, v >> c.shift);
    return true;
  }
  switch (attribute) {
  case 2: set_integer(out, attribute, 1); return true;
  case 3: set_text(out, attribute, firmware_text(info)); return true;
  case 9: set_integer(out, attribute, 64); return true;
  // A stored 0 is reported as 255; other values pass unchanged.
  case 16: set_integer(out, attribute, info[65] ? info[65] : 255); return true;
  case 19: set_integer(out, attribute, info[74] & 0x80 ? 128 : 1); return true;
  case 41:
  case 42:
  case 43: {
    // Columns 41 to 43 use bits 0 to 2. Byte 155 decides first: a clear bit there gives 3 whatever
    // byte 154 holds. With byte 155 at 0x03 and byte 154 at 0x02, the three columns give 1, 2 and
    // 3.
    const unsigned bit = 1u << (attribute - 41);
    set_integer(out, attribute, !(info[155] & bit) ? 3 : (info[154] & bit) ? 2 : 1);
    return true;
  }
  case 44: set_integer(out, attribute, proto::get_u16le(&info[56]) & 1); return true;
  // UINT32_MAX stands for "none other": byte 159 then only repeats the controller number in byte
  // 4.
  case 45: set_integer(out, attribute, info[159] == info[4] ? UINT32_MAX : info[159]); return true;
  case 46: {
    char text[64];
    // The leading XX XX is literal text; only the last six pairs come from the record. The 23
    // characters and the terminator fit the buffer.
    std::snprintf(text, sizeof text, "XX XX %02x %02x %02x %02x %02x %02x", info[160], info[161], info[162],
                  info[163], info[164], info[165]);
    set_text(out, attribute, text);
    return true;
  }
  default: return false;
  }
}

bool statistics_sum_value(int attribute, std::span<const uint8_t> sums, AttributeValue &out) {
  if (sums.size() < kStatSize) return false;
  auto word = [&](size_t at) { return proto::get_u32le(&sums[at]); };
  switch (attribute) {
  case 32: set_counter(out, attribute, word(20)); return true;
  case 33: set_integer(out, attribute, word(24) >> 10); return true;
  case 34: set_counter(out, attribute, word(32)); return true;
  case 35: set_integer(out, attribute, word(36) >> 10); return true;
  case 36: {
    // Words of 512000 at 28 and 1024000 at 24 become 500 and 1000, so 50 percent. The divisor is
    // tested after the shift, because a nonzero word below 1024 also becomes 0 and would divide by
    // zero.
    const uint64_t h = word(28) >> 10, r = word(24) >> 10;
    uint64_t percent = word(28) == 0 ? 0 : r != 0 ? h * 100 / r : h * 100;
    set_integer(out, attribute, uint32_t(percent));
    return true;
  }
  // Offsets 32 and 36 also serve columns 34 and 35. The request that filled the buffer decides
  // what they mean, so the caller must match the request to the column.
  case 37: set_counter(out, attribute, word(32)); return true;
  case 38: set_integer(out, attribute, word(36) >> 10); return true;
  case 39: set_counter(out, attribute, word(40)); return true;
  case 40: set_integer(out, attribute, word(44) >> 10); return true;
  default: return false;
  }
}

// Code 1 gives 512, code 2 gives 1024 and code 8 gives 65536; the caller chooses the answer for 0.
// Code 23 is the last whose size fits 32 bits, and higher codes give 0. The test against 64 keeps
// the shift itself defined.
uint32_t block_shift_size(uint8_t code, uint32_t for_zero) {
  if (code == 0) return for_zero;
  const unsigned shift = code - 1u;
  return shift < 64 ? uint32_t(uint64_t(512) << shift) : 0;
}

std::string raid_level_text(uint32_t level) {
  switch (level) {
  case 0: return "Raid0";
  case 1: return "Raid1";
  case 3: return "Raid3";
  case 5: return "Raid5";
  case 6: return "Raid0+1";
  case 7: return "JBOD";
  // Levels without a name, such as 2 and 4, give an empty text, yet column 11 still answers true.
  default: return {};
  }
}

bool logical_drive_value(int attribute, std::span<const uint8_t> record, bool new_interface, uint32_t stripe,
                         AttributeValue &out) {
  if (record.size() < kLogicalSize) return false;
  const uint8_t state = record[10], level = record[11];
  switch (attribute) {
  case 3: {
    uint32_t v = state;
    // The new interface numbers its states differently: 1, 8 and 9 become 3, 255 and 4, and the
    // rest become 0. For other families the byte is reported unchanged.
    if (new_interface) v = state == 1 ? 3 : state == 8 ? 255 : state == 9 ? 4 : 0;
    set_integer(out, attribute, v);
    return true;
  }
  // Byte 11 holds two things, the level in its low seven bits and the flag of column 5 on top:
  // 0x85 gives level 5 and 128.
  case 4: set_integer(out, attribute, level & 0x7F); return true;
  case 5: set_integer(out, attribute, level & 0x80 ? 128 : 0); return true;
  case 6: set_integer(out, attribute, proto::get_u32le(&record[40]) >> 11); return true;
  // get_logical_drive answers columns 5 and 8 itself for the new interface, so from there these
  // cases serve only the other families.
  case 8: set_integer(out, attribute, stripe); return true;
  case 11: set_text(out, attribute, raid_level_text(level & 0x7F)); return true;
  default: return false;
  }
}

bool logical_statistics_value(int attribute, std::span<const uint8_t> record, AttributeValue &out) {
  if (record.size() < kLogicalSize) return false;
  auto word = [&](size_t at) { return proto::get_u32le(&record[at]); };
  switch (attribute) {
  case 3: set_counter(out, attribute, word(48)); return true;
  case 4: set_integer(out, attribute, word(52) >> 11); return true;
  case 5: set_counter(out, attribute, word(68)); return true;
  case 6: set_integer(out, attribute, word(72) >> 11); return true;
  case 7: {
    const uint64_t read = word(52);
    // 300 at offset 60 against 400 read gives 75. The product is 64 bits wide because a count
    // above 42949672 times 100 would wrap in 32.
    set_integer(out, attribute, read == 0 ? 0 : uint32_t(uint64_t(word(60)) * 100 / read));
    return true;
  }
  default: return false;
  }
}

// Width 1 divides the speed by ten: 1500 gives "150 MB" and "1 bit". Wider buses multiply by the
// width and divide by 8: 160 at width 16 gives "320 MB" and "16 bits".
std::array<std::string, 2> bus_texts(uint16_t speed, uint8_t width) {
  if (width == 1) return {std::to_string(speed / 10) + " MB", "1 bit"};
  return {std::to_string((uint32_t(speed) * width) >> 3) + " MB", std::to_string(width) + " bits"};
}

bool physical_device_value(int attribute, std::span<const uint8_t> record, bool new_interface, AttributeValue &out) {
  if (record.size() < kPhysicalSize) return false;
  proto::ByteReader r(record);
  const uint8_t type = record[16];
  switch (attribute) {
  case 4: set_integer(out, attribute, record[11]); return true;
  case 5: {
    const uint8_t s = record[22];
    uint32_t v;
    // A clear bit 0 in byte 23 gives 5 before the state byte is even looked at.
    if (!(record[23] & 1)) v = 5;
    else if (new_interface) {
      // Maps the new interface's states onto the numbers the other families report, with 6 for a
      // state not listed.
      switch (s) {
      case 0x00: v = 5; break;
      case 0x01: v = 3; break;
      case 0x03: v = 2; break;
      case 0x04: v = 4; break;
      case 0x08: v = 0; break;
      case 0x21: v = 16; break;
      case 0x82: v = 130; break;
      default: v = 6; break;
      }
    } else {
      v = (s == 0 || s == 2 || s == 3 || s == 16 || s == 130) ? s : 6;
    }
    set_integer(out, attribute, v);
    return true;
  }
  case 6: set_text(out, attribute, std::string(r.text(108, 8))); return true;
  case 7: set_text(out, attribute, std::string(r.text(116, 16))); return true;
  case 8: set_text(out, attribute, std::string(r.text(132, 4))); return true;
  // Only type 0, the type find_device takes for a disk, has a size; other devices report 0.
  case 9: set_integer(out, attribute, type == 0 ? proto::get_u32le(&record[76]) >> 11 : 0); return true;
  case 10: set_integer(out, attribute, type); return true;
  case 11: set_counter(out, attribute, record[25]); return true;
  case 12: set_counter(out, attribute, record[26]); return true;
  case 13: set_counter(out, attribute, record[24]); return true;
  case 14: set_counter(out, attribute, record[27]); return true;
  case 17:
  case 18: set_text(out, attribute, bus_texts(proto::get_u16le(&record[144]), record[146])[attribute - 17]); return true;
  case 19: set_integer(out, attribute, record[20] & 0x02 ? 1 : 0); return true;
  case 20: set_counter(out, attribute, record[31]); return true;
  default: return false;
  }
}

bool physical_statistics_value(int attribute, std::span<const uint8_t> record, AttributeValue &out) {
  if (record.size() < kPhysicalSize) return false;
  auto word = [&](size_t at) { return proto::get_u32le(&record[at]); };
  switch (attribute) {
  case 5: set_counter(out, attribute, word(84)); return true;
  case 6: set_integer(out, attribute, word(88) >> 11); return true;
  case 7: set_counter(out, attribute, word(96)); return true;
  case 8: set_integer(out, attribute, word(100) >> 11); return true;
  default: return false;
  }
}

// number counts from 1, so get_cabinet passes its cabinet index plus one. State 0 depends on the
// kind: a fan is still counted, and as failed, while other elements are skipped. States 0, 1 and 2
// thus give three fans with one failed and one critical, but two power supplies with one failed.
ElementCounts count_elements(uint8_t kind, const std::vector<EnvElement> &elements, uint32_t number) {
  ElementCounts c;
  for (const EnvElement &e : elements) {
    if (e.enclosure != number) continue;
    const uint8_t state = e.status & 3;
    switch (kind) {
    case kElementFans:
      ++c.count;
      if (state == 0) ++c.failed;
      else if (state == 2) ++c.critical;
      break;
    case kElementPowerSupplies:
      if (state == 0) break;
      ++c.count;
      if (state == 2) ++c.failed;
      break;
    case kElementTemperatureSensors:
      if (state == 0) break;
      ++c.count;
      // Failed wins over critical: status 0x06 counts as failed, 0x05 as critical.
      if (state == 2) ++c.failed;
      else if (e.status & 0x04) ++c.critical;
      break;
    default:
      if (state != 0) ++c.count;
      break;
    }
  }
  return c;
}

std::array<int32_t, 10> event_fields(int trap_class, std::span<const uint8_t, 4> b) {
  // Columns 4 controller, 5 channel, 6 target, 7 LUN, 8 logical drive,
  // 9 cabinet, 10 fan, 11 power supply, 12 heat sensor, 13 enclosure.
  std::array<int32_t, 10> f;
  // Columns the class does not fill keep -1, which get_event turns into 0xFFFFFFFF. Class 4 with
  // bytes 0, 1, 2, 3 gives controller 0, channel 1, cabinet 2 and fan 3, and -1 elsewhere.
  f.fill(-1);
  auto set = [&](int column, uint8_t v) { f[column - 4] = v; };
  switch (trap_class) {
  case 1:
  case 15:
  case 16: set(4, b[0]); set(5, b[1]); set(6, b[2]); set(7, b[3]); break;
  case 2: set(4, b[0]); set(8, b[3]); break;
  case 3:
  case 10:
  case 11: set(4, b[0]); break;
  case 4: set(4, b[0]); set(5, b[1]); set(9, b[2]); set(10, b[3]); break;
  case 5: set(4, b[0]); set(5, b[1]); set(9, b[2]); set(11, b[3]); break;
  case 6: set(4, b[0]); set(5, b[1]); set(9, b[2]); set(12, b[3]); break;
  case 7: set(4, b[0]); set(5, b[1]); break;
  case 8: set(4, b[0]); set(5, b[1]); set(9, b[1]); set(13, b[2]); break;
  case 9: set(4, b[0]); set(9, b[1]); break;
  default: break;
  }
  return f;
}

std::string battery_state_text(uint8_t status) {
  static const char *const kBits[8] = {"No Recondition Since Power On", "Recondition Needed",
                                       "First Warning on Low Battery", "Last Warning on Low Battery",
                                       "Reconditioning", "Discharging", "Fast Discharging", "Low Power Alarm"};
  // Tested before the bits, since 255 has them all set and would otherwise read as "Low Power
  // Alarm".
  if (status == 255) return "No BBU Present";
  // Only the highest set bit is named: 0x06 gives "First Warning on Low Battery", not "Recondition
  // Needed".
  for (int bit = 7; bit >= 0; --bit) {
    if (status & (1u << bit)) return kBits[bit];
  }
  return "Ok";
}

bool battery_value(int attribute, std::span<const uint8_t> data, AttributeValue &out) {
  if (data.size() < kBatterySize) return false;
  // Whole hours, rounded down: a stored 150 gives 2, and 59 gives 0.
  auto hours = [&](size_t at) { return uint32_t(proto::get_u16le(&data[at]) / 60); };
  switch (attribute) {
  case 2: set_integer(out, attribute, data[10]); return true;
  case 3: set_integer(out, attribute, data[8]); return true;
  case 4: set_integer(out, attribute, hours(0)); return true;
  case 5: set_integer(out, attribute, hours(2)); return true;
  case 6: set_integer(out, attribute, hours(4)); return true;
  case 7: set_integer(out, attribute, data[6]); return true;
  case 8: set_integer(out, attribute, data[7]); return true;
  case 9: set_text(out, attribute, battery_state_text(data[10])); return true;
  default: return false;
  }
}

} // namespace agent
