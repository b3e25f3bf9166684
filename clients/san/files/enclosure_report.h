// EnclosureReport: the state of every enclosure behind the current
// controller, read as one raw environment status report and parsed into
// 33 records (one per enclosure index), each with a status of its own, and
// an overall status.
//
// The raw report (a controller format, multi-byte fields big-endian):
// bytes 5-6 the report's total length from byte 0; from byte 8 element
// blocks: byte 0 type, bytes 1-2 the length of what follows byte 2, byte 3
// the entry count, then the entries. Types and entry sizes: 1 fans (4), 2
// power supplies (4), 3 temperature sensors (4; 8 from firmware number
// 1832), 4 alarms (4), 5 UPS units (4), 6 enclosure descriptors (40), 7
// error entries (8); a block of another type is skipped by its length.
// Entries of types 1-5: byte 0 bits 0-1 status, bits 2-6 flags; byte 1 the
// fan speed or the sensor's raw reading; byte 2 the enclosure index;
// 8-byte sensor entries carry four thresholds in bytes 3-6. Descriptor:
// byte 0 bits 0-1 status, bits 2-3 access code, bit 4 SES, bit 5 access
// restored; 1 slot count; 2 enclosure index; 4-11 identifier; 12-19
// vendor; 20-35 product; 36-39 version. Error entries: byte 0 kind, bytes
// 1-5 details; they all belong to record 0.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace san {

class CServerConnection;

inline constexpr size_t kEnclosureCount = 33;
inline constexpr size_t kMaxEnclosureElements = 16; // of one type in one enclosure
inline constexpr size_t kEnvReportSize = 4096;

// Element statuses (bits 0-1 of an entry's byte 0).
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

class EnclosureReport {
public:
  // Reads the application's current controller's report (Refresh).
  explicit EnclosureReport(CServerConnection &connection);
  // A report of raw bytes as a controller of firmware_number sent them;
  // nothing is read.
  EnclosureReport(std::span<const uint8_t> raw, int firmware_number);
  virtual ~EnclosureReport() = default;

  // Clears everything; reads the raw report up to 3 times, no pause
  // between tries, and on success parses and evaluates it. A report that
  // could not be read has no present record and overall status 0.
  void Refresh();
  // One read into the raw buffer: GETENVSTATUS (selector 0xFF) in FSI
  // mode, else old command 105 with a 4096-byte transfer. 0, or the
  // connection's failure.
  int ReadRawReport();

  int32_t GetOverallStatus() const { return overall_status; }
  bool HasEnclosures() const;

  std::array<EnclosureRecord, kEnclosureCount> records{};
  int32_t overall_status = kOverallOk;
  std::array<uint8_t, kEnvReportSize> raw{};

private:
  void Clear();
  // Parses raw within the report's length and the buffer: a block or an
  // entry that does not fit whole is not read, and entries of an
  // enclosure index above 32 are skipped.
  void Parse();
  void EvaluateEnclosures();
  void CountRows();
  void ComputeOverallStatus();
  void Analyse();

  CServerConnection *connection_ = nullptr;
  int firmware_number_ = 0;
};

} // namespace san
