// The 128-byte parameter block of a new-interface controller (sub-opcodes
// 208 read, 209 write) as the Controller Options sheet edits it: the
// fields of its two pages, read from and written into the block. Bytes and
// bits the pages do not name pass through unchanged.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace host {

inline constexpr size_t kControllerParamBlockSize = 128;
using ControllerParamBlock = std::array<uint8_t, kControllerParamBlockSize>;

inline constexpr int kMaxOptionRate = 50;
inline constexpr int kPatrolHoursPerStep = 4;
inline constexpr int kMaxPatrolHours = 254 * kPatrolHoursPerStep; // 1016
inline constexpr const char *kPollingRangeText = "The Polling Interval has to be between 1 and 254.";
inline constexpr const char *kCacheLineNotice =
    "64KB Cache Line Size will be used only when all logical drives use 64KB or greater Stripe Size.";
// The fibre channel speeds of channels 0-3 (channels above 3 use the first).
inline constexpr size_t kSpeedBytes[4] = {82, 83, 86, 87};

// Page 1 ("Controller Options").
struct OptionsMainFields {
  bool background_init = false, clustering = false, auto_sizing = false, auto_rebuild = false;
  int rebuild_rate = 50, bgi_rate = 50, zova_rate = 50, check_rate = 25;
  bool cache_line_64 = false;  // item "64" chosen (else "8")
  int devices_per_spin = 1;    // 1-8
  int spin_delay = 0;          // seconds 0-255
  int host_id = 0;             // 0-15
};

// Page 2 ("Advanced").
struct OptionsAdvancedFields {
  bool temp_offline = false, patrol_auto = false, polling = false;
  int polling_interval = 0; // minutes
  int patrol_hours = 0;
  std::array<uint8_t, 4> speeds{}; // 0 auto, 1 1 Gb/s, 2 2 Gb/s
};

// What of the controller decides the fields.
struct OptionsController {
  bool cache_line_choice = false; // capability bit 7
  bool newer_than_609 = true;
  bool fibre = false;             // type code 36
};

// The block's fields as the pages show them (before a 6.09 firmware the
// three rates read 0).
OptionsMainFields DecodeMainFields(const ControllerParamBlock &b, const OptionsController &c);
OptionsAdvancedFields DecodeAdvancedFields(const ControllerParamBlock &b);
// The fields into block (the pages' apply).
void EncodeMainFields(const OptionsMainFields &f, const OptionsController &c, ControllerParamBlock &b);
void EncodeAdvancedFields(const OptionsAdvancedFields &f, const OptionsController &c, ControllerParamBlock &b);
// Page 1's range checks: the rates 0-50, delay 0-255, devices 1-8, host
// id 0-15. False when one fails.
bool MainFieldsInRange(const OptionsMainFields &f);
// Page 2's checks: the message of the first that fails, none when all hold.
std::optional<std::string> CheckAdvancedFields(const OptionsAdvancedFields &f);
std::string PatrolRangeText();

} // namespace host
