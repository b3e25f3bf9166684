// EnclosureReport: the state of every enclosure behind the current
// controller, read as one raw environment status report and parsed into
// 33 records (one per enclosure index), each with a status of its own, and
// an overall status (the report's layout and judgement:
// clients/common/engine/enclosure_status.h). Sensor entries are 4 bytes, 8 from
// firmware number 1832 (with thresholds and more flags).
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "clients/common/engine/enclosure_status.h"

namespace san {

class CServerConnection;

using common::ElementBytes;
using common::EnclosureRecord;
using common::kAccessCritical;
using common::kAccessLost;
using common::kAccessOk;
using common::kElementAbsent;
using common::kElementFailed;
using common::kElementOk;
using common::kElementUnknown;
using common::kEnclosureCount;
using common::kEnclosureCritical;
using common::kEnclosureFailed;
using common::kEnclosureOk;
using common::kEnvReportSize;
using common::kMaxEnclosureElements;
using common::kOverallCritical;
using common::kOverallFailed;
using common::kOverallOk;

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
  void Analyse();

  CServerConnection *connection_ = nullptr;
  int firmware_number_ = 0;
};

} // namespace san
