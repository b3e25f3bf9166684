// The battery backup unit's status as both clients' Intelligent BBU
// dialogs show it: the 12-byte status record, times in minutes or hours, the threshold
// the user types, and which actions may be chosen.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace common {

inline constexpr size_t kBbuStatusSize = 12;
// Battery type byte of a unit that is not there.
inline constexpr uint8_t kBbuNotInstalled = 0xFE;
// Status bits (byte 10).
inline constexpr uint8_t kBbuNeverReconditioned = 0x01, kBbuReconditionNeeded = 0x02, kBbuReconditioning = 0x10,
                         kBbuDischarging = 0x20, kBbuFastCharging = 0x40, kBbuLowPowerAlarm = 0x80;

// The status record, little-endian; all zero until a read succeeds.
struct BbuStatus {
  uint16_t current_minutes = 0;
  uint16_t maximum_minutes = 0;
  uint16_t threshold_minutes = 0;
  uint8_t charge = 0;
  uint8_t version = 0;
  uint8_t type = 0;
  uint8_t flags = 0;
};
BbuStatus ParseBbuStatus(std::span<const uint8_t, kBbuStatusSize> record);

// "Ni-Cad", "NiMH", "Lithium Ion", else "unknown".
const char *BatteryTypeName(uint8_t type);

// FormatBbuTime: "%d" minutes, or hours as "%d.%02d" with the minutes'
// sixtieths in hundredths (90 minutes: "1.50").
std::string FormatBbuTime(uint32_t minutes, bool hours);

// What a typed threshold comes to.
enum class ThresholdInput { kValue, kIllegal, kOutOfRange };
struct ParsedThreshold {
  ThresholdInput kind = ThresholdInput::kIllegal;
  uint16_t minutes = 0;
};
// ParseThreshold: the first 63 characters; minutes mode takes decimal
// digits only; hours mode digits with at most one '.', the hours times
// 60, truncated. Anything else (a sign, blanks, an exponent, "nan") is
// illegal; a value above 65535 minutes is out of range.
ParsedThreshold ParseThreshold(const std::string &text, bool hours);

// The action radios and Apply as the status allows them.
enum class BbuAction { kNone = -1, kSetThreshold = 0, kRecondition = 1, kDischarge = 2, kFastCharge = 3, kStop = 4 };
struct BbuControls {
  bool set_threshold = false; // only once a status was read
  bool recondition = false;
  bool discharge = false;     // never offered
  bool fast_charge = false;
  bool stop = false;
  bool apply = false;
};
BbuControls BbuControlStates(const BbuStatus &status, bool status_read, BbuAction action);

// The box of a failed request: "<text>, code %04x" with the refusal's
// stored status, else the result's low 16 bits.
std::string BbuFailureText(const char *text, int result, int32_t firmware_status, int32_t server_status);

} // namespace common
