/*
 * Turns an environment report into enclosure records and those into rows of text for two lists.
 * Both constructors fill raw, one from the controller and one from the caller's bytes, and then
 * hand the number of valid bytes to Analyse, which has the common parser fill the records. The row
 * functions read only the finished records, and the small cell helpers format one element each. An
 * enclosure's number is its index in the records, so absent entries are skipped without
 * renumbering the rest.
 */
#include "clients/host/admin/enclosure_report.h"

#include <algorithm>
#include <cstdio>

#include "clients/host/link/server_connection.h"
#include "clients/host/shell/client_app.h"

namespace host {
namespace {
using common::EnclosureRecord;
constexpr uint8_t kAllPages = 255;
constexpr size_t kMostBlockElements = 16;

// Text beyond 255 characters is cut off. Arguments go to snprintf unchanged, so a std::string has
// to be passed as c_str().
template <typename... Args> std::string Format(const char *format, Args... args) {
  char text[256];
  std::snprintf(text, sizeof text, format, args...);
  return text;
}

// A status other than OK or absent reads as "Failed", whatever its value.
const char *StatusName(uint8_t status) {
  switch (status) {
  case common::kElementOk: return "OK";
  case common::kElementAbsent: return "Absent";
  default: return "Failed";
  }
}

// The fallback is the reverse of StatusName's: a value not tested here reads as "OK". AccessName
// does the same.
const char *EnclosureStatusName(uint8_t status) {
  return status == common::kEnclosureFailed ? "Failed" : status == common::kEnclosureCritical ? "Critical" : "OK";
}

const char *AccessName(uint8_t access) {
  return access == common::kAccessLost ? "Lost" : access == common::kAccessCritical ? "Critical" : "OK";
}

// Each byte brings its own leading space, so bytes 0x50 and 0x0a give " 50 0a".
std::string Identifier(const EnclosureRecord &r) {
  std::string text;
  for (uint8_t b : r.identifier) text += Format(" %02x", b);
  return text;
}

const char *Kind(const EnclosureRecord &r) { return r.ses ? "SES" : "SAF-TE"; }

// The speed is named only for a working fan of an SES enclosure, and the limit of 2 keeps the
// index inside the three names. Fan 1 at speed 2 gives "1 OK High"; at speed 3 it gives "1 OK".
std::string FanCell(const EnclosureRecord &r, int l) {
  const uint8_t s = r.fans.status[size_t(l)], speed = r.fans.speed[size_t(l)];
  static constexpr const char *kSpeeds[] = {"Stopped", "Low", "High"};
  if (s == common::kElementOk && r.ses && speed <= 2) return Format("%d %s %s", l, "OK", kSpeeds[speed]);
  return Format("%d %s", l, StatusName(s));
}

// Only a working sensor shows a reading. Sensor 0 at 31 degrees gives "0 OK 31C " and, above its
// warning limit, "0 OK 31C O.T.".
std::string TemperatureCell(const EnclosureRecord &r, int l) {
  const uint8_t s = r.sensors.status[size_t(l)];
  if (s != common::kElementOk) return Format("%d %s", l, StatusName(s));
  return Format("%d %s %dC %s", l, "OK", common::SensorDegrees(r, size_t(l), HostEnvironmentRules()),
                r.sensors.over_warning[size_t(l)] ? "O.T." : "");
}

// Several conditions can add up in one cell, as in "0 OK AC Fail Low Bat". They are left out
// unless the unit's status is OK.
std::string UpsCell(const EnclosureRecord &r, int l) {
  const size_t k = size_t(l);
  const uint8_t s = r.ups.status[k];
  std::string cell = Format("%d %s", l, StatusName(s));
  if (s != common::kElementOk) return cell;
  if (r.ups.ac_failure[k]) cell += " AC Fail";
  if (r.ups.dc_failure[k]) cell += " DC Fail";
  if (r.ups.low_battery[k]) cell += " Low Bat";
  return cell;
}
} // namespace

// Analyse and TemperatureCell both take their rules from here, so parsing and the shown degrees
// follow the same reading of the bytes.
common::EnvironmentRules HostEnvironmentRules() {
  common::EnvironmentRules rules;
  rules.sensor_size = 0;
  rules.block_elements = kMostBlockElements;
  rules.signed_readings = true;
  return rules;
}

// Either early return leaves the records in their initial state and the overall status at
// kOverallFailed.
EnclosureReport::EnclosureReport(CClientApp &app) {
  CServerConnection &link = app.Link();
  if (!link.m_NewInterface) return;
  size_t returned = 0;
  if (link.GetEnvStatus(app.m_CurrentController, kAllPages, raw, &returned) != 0) return;
  Analyse(returned);
}

// Copies the input, so the caller's buffer need not outlive the call. Bytes beyond the size of raw
// are dropped.
EnclosureReport::EnclosureReport(std::span<const uint8_t> bytes) {
  const size_t n = std::min(bytes.size(), raw.size());
  std::copy_n(bytes.begin(), n, raw.begin());
  Analyse(n);
}

// The count is limited to the buffer because first() must not be asked for more than the span
// holds. Bytes after it are not parsed.
void EnclosureReport::Analyse(size_t returned) {
  overall_ = common::ParseEnvironmentReport(std::span<const uint8_t>(raw).first(std::min(returned, raw.size())),
                                            HostEnvironmentRules(), records);
}

std::string EnclosureStatusText(const EnclosureRecord &record, int number) {
  const char *name = EnclosureStatusName(record.status);
  return number == 0 ? Format("? %s", name) : Format("%d %s", number, name);
}

std::vector<EnclosureRow> InformationRows(const EnclosureReport &report) {
  std::vector<EnclosureRow> rows;
  for (size_t n = 0; n < report.records.size(); ++n) {
    const EnclosureRecord &r = report.records[n];
    if (!r.present) continue;
    // Vendor, product and version are read up to their first zero byte, so the records must hold
    // them terminated.
    rows.push_back({{EnclosureStatusText(r, int(n)), Kind(r), Identifier(r), r.vendor.data(), r.product.data(),
                     r.version.data(), Format("%d", int(r.slot_count))},
                    r.status - 1,
                    int(n)});
  }
  return rows;
}

std::vector<EnclosureRow> DetailsRows(const EnclosureReport &report) {
  std::vector<EnclosureRow> rows;
  for (size_t n = 0; n < report.records.size(); ++n) {
    const EnclosureRecord &r = report.records[n];
    if (!r.present) continue;
    // Row l collects element l of every kind. With two fans, one supply and a row count of 2, row
    // 0 shows a fan and the supply, row 1 only the second fan.
    for (int l = 0; l < r.row_count; ++l) {
      EnclosureRow row;
      row.cells.assign(10, std::string());
      row.enclosure = int(n);
      row.picture = l == 0 ? r.status - 1 : 3;
      if (l == 0) {
        row.cells[0] = EnclosureStatusText(r, int(n));
        row.cells[1] = AccessName(r.access_state);
        row.cells[8] = Format("Type=%s Slots=%d %s=%s Vendor=%s Product=%s Ver=%s", Kind(r), int(r.slot_count),
                              r.ses ? "WWN" : "INQ", Identifier(r).c_str(), r.vendor.data(), r.product.data(),
                              r.version.data());
      }
      if (l < r.fans.count) row.cells[2] = FanCell(r, l);
      if (l < r.supplies.count) row.cells[3] = Format("%d %s", l, StatusName(r.supplies.status[size_t(l)]));
      if (l < r.sensors.count) row.cells[4] = TemperatureCell(r, l);
      if (l < r.alarms.count) {
        const uint8_t s = r.alarms.status[size_t(l)];
        row.cells[5] = s == common::kElementOk ? Format("%d %s %s", l, "OK", r.alarms.sounding[size_t(l)] ? "ON" : "")
                                               : Format("%d %s", l, StatusName(s));
      }
      if (l < r.ups.count) row.cells[6] = UpsCell(r, l);
      // Only entries of kind 1 get a cell. The detail array is indexed by byte first and by
      // element second, so details 1 to 5 of entry 0 give "0 Addressing 01 02:03 04:05".
      if (l < r.errors.count && r.errors.kind[size_t(l)] == 1) {
        const auto &d = r.errors.detail;
        const size_t k = size_t(l);
        row.cells[7] = Format("%d %s %02x %02x:%02x %02x:%02x", l, "Addressing", d[0][k], d[1][k], d[2][k], d[3][k],
                              d[4][k]);
      }
      rows.push_back(std::move(row));
    }
  }
  return rows;
}

} // namespace host
