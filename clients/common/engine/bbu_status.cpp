/*
 * Decodes the battery unit's status record, converts times to text and typed text back to minutes,
 * and derives the offered actions from the status flags. The functions keep no state between
 * calls; callers pass the parsed status on.
 */
#include "clients/common/engine/bbu_status.h"

#include <algorithm>
#include <cstdio>

#include "clients/common/engine/text_printf.h"
#include "protocol/bytes.h"

namespace common {
namespace {

constexpr size_t kMaxThresholdText = 63;
constexpr uint32_t kMaxThresholdMinutes = 65535;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

} // namespace

BbuStatus ParseBbuStatus(std::span<const uint8_t, kBbuStatusSize> r) {
  BbuStatus s;
  s.current_minutes = proto::get_u16le(&r[0]);
  s.maximum_minutes = proto::get_u16le(&r[2]);
  s.threshold_minutes = proto::get_u16le(&r[4]);
  s.charge = r[6];
  s.version = r[7];
  s.type = r[8];
  // Byte 9 is skipped; the flags sit in byte 10.
  s.flags = r[10];
  return s;
}

const char *BatteryTypeName(uint8_t type) {
  switch (type) {
  case 1: return "Ni-Cad";
  case 2: return "NiMH";
  case 3: return "Lithium Ion";
  default: return "unknown";
  }
}

std::string FormatBbuTime(uint32_t minutes, bool hours) {
  if (!hours) return Printf("%u", minutes);
  return Printf("%u.%02u", minutes / 60, (minutes % 60) * 100 / 60);
}

ParsedThreshold ParseThreshold(const std::string &typed, bool hours) {
  const std::string text = typed.substr(0, kMaxThresholdText);
  ParsedThreshold out;
  // The result starts as illegal, so each early return below reports illegal input.
  if (text.empty()) return out;
  // Whole hours and minutes, then the hour's fraction, in exact integers:
  // a long run of digits saturates instead of wrapping.
  uint64_t whole = 0, fraction_num = 0, fraction_den = 1;
  bool dot = false, digits = false;
  for (char c : text) {
    if (c == '.' && hours && !dot) {
      dot = true;
      continue;
    }
    if (!IsDigit(c)) return out;
    digits = true;
    if (!dot) {
      // The cap of 2^30 lies far above the minute limit, so a capped value still ends as out of
      // range, and times 60 it fits 64 bits.
      whole = std::min<uint64_t>(whole * 10 + uint64_t(c - '0'), 1u << 30);
    } else if (fraction_den < 1000000000) {
      // Nine fraction digits count; later ones are still checked to be digits but change nothing.
      fraction_num = fraction_num * 10 + uint64_t(c - '0');
      fraction_den *= 10;
    }
  }
  // Catches a lone ".", which passes the loop without a digit.
  if (!digits) return out;
  // "1.50" gives whole 1 and fraction 50/100, so 60 + 30 = 90 minutes.
  const uint64_t minutes = hours ? whole * 60 + fraction_num * 60 / fraction_den : whole;
  if (minutes > kMaxThresholdMinutes) {
    out.kind = ThresholdInput::kOutOfRange;
    return out;
  }
  out.kind = ThresholdInput::kValue;
  out.minutes = uint16_t(minutes);
  return out;
}

BbuControls BbuControlStates(const BbuStatus &status, bool status_read, BbuAction action) {
  BbuControls c;
  // A default status has no flags set, so recondition and fast charge are offered even before a
  // read.
  const bool reconditioning = (status.flags & kBbuReconditioning) != 0;
  c.set_threshold = status_read;
  c.recondition = !reconditioning;
  c.fast_charge = !reconditioning;
  c.stop = reconditioning;
  c.apply = action != BbuAction::kNone;
  return c;
}

std::string BbuFailureText(const char *text, int result, int32_t firmware_status, int32_t server_status) {
  // The first nonzero code wins; a result of -1 prints as ffff.
  const int32_t code = firmware_status ? firmware_status : server_status ? server_status : result;
  return Printf("%s, code %04x", text, unsigned(code) & 0xFFFF);
}

} // namespace common
