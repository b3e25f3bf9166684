/*
 * Fetches a controller's raw environment report and has the shared parser fill the enclosure
 * records and overall status. A report built on a connection reads at once, through the new
 * interface or the old command; one built from bytes goes straight to parsing. Both paths meet in
 * Analyse, which works on the raw buffer and the firmware number kept at construction.
 */
#include "clients/san/files/enclosure_report.h"

#include <algorithm>

#include "clients/san/link/server_connection.h"
#include "protocol/bytes.h"

namespace san {

namespace {

constexpr int kReadTries = 3;
constexpr uint8_t kAllPages = 0xFF;
constexpr uint8_t kOpEnvStatus = 105;
constexpr int kLongSensorFirmware = 1832; // sensor entries of 8 bytes, with thresholds and more flags

} // namespace

EnclosureReport::EnclosureReport(CServerConnection &connection)
    : connection_(&connection), firmware_number_(connection.m_FirmwareNumber) {
  Refresh();
}

EnclosureReport::EnclosureReport(std::span<const uint8_t> bytes, int firmware_number)
    : firmware_number_(firmware_number) {
  // A shorter report leaves the rest of the buffer zero; a longer one is cut to the buffer's size.
  std::copy_n(bytes.begin(), std::min(bytes.size(), raw.size()), raw.begin());
  Analyse();
}

void EnclosureReport::Clear() {
  overall_status = kOverallOk;
  records.fill(EnclosureRecord{});
}

void EnclosureReport::Refresh() {
  Clear();
  // A report built from bytes has no connection, so refreshing it only empties the records.
  if (!connection_) return;
  for (int attempt = 0; attempt < kReadTries; ++attempt)
    if (ReadRawReport() == 0) return Analyse();
}

void EnclosureReport::Analyse() {
  common::EnvironmentRules rules;
  rules.long_sensors = firmware_number_ >= kLongSensorFirmware;
  rules.sensor_size = rules.long_sensors ? 8 : 4;
  overall_status = common::ParseEnvironmentReport(raw, rules, records);
}

int EnclosureReport::ReadRawReport() {
  // Cleared on each try, so that bytes of an earlier read cannot mix with this one.
  raw.fill(0);
  CServerConnection &c = *connection_;
  const uint8_t controller = c.Context().current_controller.load();
  if (c.m_NewInterface) return c.GetEnvStatus(controller, kAllPages, raw);
  // The old command's record: byte 2 all pages, bytes 6-7 the length (high
  // byte first); bytes 9-12, where the buffer's address went, stay zero.
  OldCommandRecord record;
  record.opcode = kOpEnvStatus;
  // With the 4096-byte buffer the length bytes are 16 and 0.
  record.bytes2to7 = {kAllPages, 0, 0, 0, uint8_t(kEnvReportSize >> 8), uint8_t(kEnvReportSize & 0xFF)};
  record.byte12 = 0;
  record.data = raw;
  return c.SendQrcCmdRecord(controller, record);
}

bool EnclosureReport::HasEnclosures() const { return common::AnyEnclosure(records); }

} // namespace san
