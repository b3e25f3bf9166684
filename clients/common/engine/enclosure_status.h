// The environment status report both clients read from a controller
// (enclosures, their fans, power supplies, temperature sensors, alarms,
// UPS units and addressing errors), parsed into 33 records (one per
// enclosure number) with a status each, and the overall status.
//
// The raw report (a controller format, multi-byte fields big-endian):
// bytes 5-6 the report's total length from byte 0; from byte 8 element
// blocks: byte 0 type, bytes 1-2 N, the length of what follows byte 2,
// byte 3 the element count n, then the elements. Types and element sizes:
// 1 fans (4), 2 power supplies (4), 3 temperature sensors (by the
// client's rules), 4 alarms (4), 5 UPS units (4), 6 enclosure descriptors
// (40), 7 error entries (8); a block of another type is skipped by N.
// Elements of types 1-5: byte 0 bits 0-1 status, bits 2-6 flags; byte 1
// the fan speed or the sensor's reading; byte 2 the enclosure number;
// 8-byte sensor elements carry four thresholds in bytes 3-6. Descriptor:
// byte 0 bits 0-1 status, bits 2-3 access code, bit 4 SES, bit 5 access
// restored; 1 slot count; 2 enclosure number; 4-11 identifier; 12-19
// vendor; 20-35 product; 36-39 version. Error entries: byte 0 kind, bytes
// 1-5 details; they all belong to record 0.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace common {

inline constexpr size_t kEnclosureCount = 33;
inline constexpr size_t kMaxEnclosureElements = 16; // of one type in one enclosure
inline constexpr size_t kEnvReportSize = 4096;

// Element statuses (bits 0-1 of an element's byte 0).
inline constexpr uint8_t kElementAbsent = 0, kElementOk = 1, kElementFailed = 2, kElementUnknown = 3;
// Enclosure statuses.
inline constexpr uint8_t kEnclosureOk = 1, kEnclosureCritical = 2, kEnclosureFailed = 3;
// Access states.
inline constexpr uint8_t kAccessOk = 0, kAccessCritical = 1, kAccessLost = 2;
// Overall statuses.
inline constexpr int32_t kOverallOk = 0, kOverallCritical = 1, kOverallFailed = 2;

using ElementBytes = std::array<uint8_t, kMaxEnclosureElements>;

struct EnclosureRecord {
  uint8_t present = 0;
  uint8_t status = 0; // kEnclosureOk, kEnclosureCritical, kEnclosureFailed; 0 while not present
  uint8_t row_count = 0;

  struct {
    uint8_t count = 0;
    ElementBytes status{}, speed{}; // speed 0 stopped, 1 low, 2 high
  } fans;
  struct {
    uint8_t count = 0;
    ElementBytes status{}, single_sufficient{}, dc_failure{}, ac_failure{}, temperature_warning{},
        over_temperature{};
  } supplies;
  struct {
    uint8_t count = 0;
    ElementBytes status{}, over_warning{}, over_failure{}, under_warning{}, under_failure{};
    ElementBytes reading{}; // raw: degrees + 20 (SES) or + 10 (SAF-TE)
    ElementBytes over_warning_threshold{}, over_failure_threshold{}, under_warning_threshold{},
        under_failure_threshold{}; // degrees + 20
  } sensors;
  struct {
    uint8_t count = 0;
    ElementBytes status{}, disabled{}, sounding{};
  } alarms;
  struct {
    uint8_t count = 0;
    ElementBytes status{}, ac_failure{}, dc_failure{}, low_battery{};
  } ups;

  // The descriptor.
  uint8_t descriptor_status = 0; // 1 OK, 2 critical, 3 failed
  uint8_t access_state = 0;      // kAccessOk, kAccessCritical, kAccessLost
  uint8_t slot_count = 0;
  uint8_t ses = 0;               // 1 SES, 0 SAF-TE
  std::array<uint8_t, 8> identifier{};
  std::array<char, 9> vendor{};
  std::array<char, 17> product{};
  std::array<char, 5> version{};

  struct {
    uint8_t count = 0;
    ElementBytes kind{};
    std::array<ElementBytes, 5> detail{};
  } errors;
};

using EnclosureRecords = std::array<EnclosureRecord, kEnclosureCount>;

// Where the two clients read the report differently.
struct EnvironmentRules {
  // The sensor elements' size; 0: each block's (N - 1) / n (a block with
  // n = 0 or N < 1 then has no element).
  size_t sensor_size = 4;
  // 8-byte sensor elements: the further flag bits and the thresholds.
  bool long_sensors = false;
  // At most this many elements of one block are kept (the walk still
  // passes the others).
  size_t block_elements = SIZE_MAX;
  // Temperatures are signed bytes (else a reading below the offset wraps
  // to very hot).
  bool signed_readings = false;
};

// SensorDegrees: the reading of sensor i in degrees by the rules.
int SensorDegrees(const EnclosureRecord &record, size_t i, const EnvironmentRules &rules);

// ParseEnvironmentReport: raw's blocks into records (cleared first) and
// their statuses, rows and the overall status. Lengths are checked before
// they are trusted: blocks are read within min(L, raw.size()), an
// element that does not end within it ends the walk, and elements of an
// enclosure number above 32 are skipped. Returns the overall status
// (kOverallFailed when no enclosure is present).
int32_t ParseEnvironmentReport(std::span<const uint8_t> raw, const EnvironmentRules &rules, EnclosureRecords &records);

bool AnyEnclosure(const EnclosureRecords &records);

} // namespace common
