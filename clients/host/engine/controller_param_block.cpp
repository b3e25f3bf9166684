/*
 * Translates between the raw parameter block and the field structs of the two pages, and checks
 * the typed values. Encoding writes over a block that was read before, so bytes without a field
 * keep their value, apart from two constants set on each main-page write. The encoders narrow to
 * bytes without checking, so MainFieldsInRange and CheckAdvancedFields have to pass first.
 */
#include "clients/host/engine/controller_param_block.h"

#include <cstdio>

#include "protocol/bytes.h"

namespace host {

namespace {

bool Dword0Bit(const ControllerParamBlock &b, int bit) { return (proto::get_u32le(b.data()) >> bit) & 1; }
// Bits count from the low end of the little-endian dword in bytes 0 to 3, so bit 10 is bit 2 of
// byte 1. The other 31 bits are written back as read.
void SetDword0Bit(ControllerParamBlock &b, int bit, bool on) {
  uint32_t v = proto::get_u32le(b.data());
  v = on ? v | (1u << bit) : v & ~(1u << bit);
  proto::put_u32le(b.data(), v);
}

// Size codes of the cache line: 2 to the power (code - 2) KB.
constexpr uint8_t kCacheLine8 = 5, kCacheLine64 = 8;
constexpr uint8_t kSpinOnCommand = 2, kInitialDelay5s = 5;

} // namespace

OptionsMainFields DecodeMainFields(const ControllerParamBlock &b, const OptionsController &c) {
  OptionsMainFields f;
  f.background_init = Dword0Bit(b, 6);
  f.clustering = Dword0Bit(b, 7);
  f.auto_sizing = Dword0Bit(b, 10);
  f.auto_rebuild = (b[4] & 0x60) != 0; // either bit reads as on
  f.rebuild_rate = b[5];
  f.cache_line_64 = c.cache_line_choice && b[6] == kCacheLine64;
  f.devices_per_spin = b[9];
  f.spin_delay = b[10];
  f.host_id = b[64];
  f.bgi_rate = c.newer_than_609 ? b[98] : 0;
  f.zova_rate = c.newer_than_609 ? b[99] : 0;
  f.check_rate = c.newer_than_609 ? b[100] : 0;
  return f;
}

OptionsAdvancedFields DecodeAdvancedFields(const ControllerParamBlock &b) {
  OptionsAdvancedFields f;
  f.temp_offline = Dword0Bit(b, 20);
  f.patrol_auto = Dword0Bit(b, 21);
  f.polling = Dword0Bit(b, 22);
  f.polling_interval = b[62];
  f.patrol_hours = b[73] * kPatrolHoursPerStep;
  // Codes above 2 read as 2; on a fibre controller the next encode writes that 2 back.
  for (size_t i = 0; i < 4; ++i) f.speeds[i] = b[kSpeedBytes[i]] > 2 ? 2 : b[kSpeedBytes[i]];
  return f;
}

void EncodeMainFields(const OptionsMainFields &f, const OptionsController &c, ControllerParamBlock &b) {
  SetDword0Bit(b, 6, f.background_init);
  SetDword0Bit(b, 7, f.clustering);
  SetDword0Bit(b, 10, f.auto_sizing);
  // Both bits are set or cleared together, so a block with only 0x20 set reads as on and is
  // written back with 0x60.
  b[4] = f.auto_rebuild ? b[4] | 0x60 : b[4] & ~0x60;
  b[5] = uint8_t(f.rebuild_rate);
  // Without the cache-line choice the combo shows "8": code 5 is written.
  b[6] = c.cache_line_choice && f.cache_line_64 ? kCacheLine64 : kCacheLine8;
  b[8] = kSpinOnCommand;
  b[9] = uint8_t(f.devices_per_spin);
  b[10] = uint8_t(f.spin_delay);
  b[11] = kInitialDelay5s;
  // With clustering off the block keeps its earlier host id, whatever the field holds.
  if (f.clustering) b[64] = uint8_t(f.host_id);
  // Up to 6.09 the three rates are shown as 0 and written so.
  b[98] = uint8_t(c.newer_than_609 ? f.bgi_rate : 0);
  b[99] = uint8_t(c.newer_than_609 ? f.zova_rate : 0);
  b[100] = uint8_t(c.newer_than_609 ? f.check_rate : 0);
}

void EncodeAdvancedFields(const OptionsAdvancedFields &f, const OptionsController &c, ControllerParamBlock &b) {
  SetDword0Bit(b, 20, f.temp_offline);
  SetDword0Bit(b, 21, f.patrol_auto);
  SetDword0Bit(b, 22, f.polling);
  // Rounds up to whole steps: 5 hours give (5 + 3) / 4 = 2, which decodes as 8. Checked values are
  // exact multiples, and the largest, 1016, gives 254 and fits the byte.
  b[73] = uint8_t((f.patrol_hours + kPatrolHoursPerStep - 1) / kPatrolHoursPerStep);
  if (f.polling) b[62] = uint8_t(f.polling_interval);
  if (c.fibre)
    for (size_t i = 0; i < 4; ++i) b[kSpeedBytes[i]] = f.speeds[i];
}

bool MainFieldsInRange(const OptionsMainFields &f) {
  auto rate = [](int r) { return r >= 0 && r <= kMaxOptionRate; };
  return rate(f.rebuild_rate) && rate(f.bgi_rate) && rate(f.zova_rate) && rate(f.check_rate) && f.spin_delay >= 0 &&
         f.spin_delay <= 255 && f.devices_per_spin >= 1 && f.devices_per_spin <= 8 && f.host_id >= 0 &&
         f.host_id <= 15;
}

std::string PatrolRangeText() {
  char text[128];
  std::snprintf(text, sizeof text, "The Patrol Read Delay has to be between 0 and %d, and in multiple of %d hours.",
                kMaxPatrolHours, kPatrolHoursPerStep);
  return text;
}

std::optional<std::string> CheckAdvancedFields(const OptionsAdvancedFields &f) {
  // The interval counts only while polling is on, matching the encoder, which leaves byte 62 alone
  // otherwise.
  if (f.polling && (f.polling_interval < 1 || f.polling_interval > 254)) return std::string(kPollingRangeText);
  if (f.patrol_hours < 0 || f.patrol_hours > kMaxPatrolHours || f.patrol_hours % kPatrolHoursPerStep)
    return PatrolRangeText();
  return std::nullopt;
}

} // namespace host
