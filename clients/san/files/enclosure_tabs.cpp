/*
 * Formats parsed enclosure records and vital product data as list rows, and converts temperature
 * thresholds between the controller's bytes and degrees. Each row builder walks its table by
 * enclosure index, passes over absent or invalid records and stores the index in the row, so a row
 * still leads back to its enclosure. The Details cells come from one helper per element kind,
 * which returns an empty text past that kind's count. The settings half loads thresholds, packs
 * them into a block to send, and decides which settings page a controller gets.
 */
#include "clients/san/files/enclosure_tabs.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace san {
namespace {

constexpr const char *kEnclosureStatus[] = {"", "OK", "Critical", "Failed"};
constexpr const char *kAccessName[] = {"OK", "Critical", "Lost"};
constexpr const char *kElementStatus[] = {"Absent", "OK", "Failed", "Unknown"};
constexpr const char *kFanSpeed[] = {"Stopped", "Low", "High"};
constexpr const char *kVpdElements[] = {"Backplane",      "Backplane Load ID", "Enclosure Logical ID",
                                        "Power Supply 1", "Power Supply 2",    "Fan Element 1",
                                        "Fan Element 2",  "Enclosure Services 1", "Enclosure Services 2",
                                        "Switch Card"};
constexpr int kThresholdFirmware = 1832;
constexpr int kThresholdOffset = 20;
constexpr uint8_t kTemperatureBlock = 3, kAlarmBlock = 4, kAlarmEnableBit = 0x10;

// The arguments go through C varargs, so a std::string must be passed as c_str(). Text beyond 511
// characters is cut, still zero-terminated.
template <class... A> std::string Format(const char *format, A... args) {
  char text[512];
  std::snprintf(text, sizeof text, format, args...);
  return text;
}

// Null for a status above 3; the cell helpers test for it and leave the cell empty rather than
// hand a null to "%s".
const char *StatusName(uint8_t status) { return status <= 3 ? kElementStatus[status] : nullptr; }
// Fan speeds above 2 have no name of their own.
const char *SpeedName(uint8_t speed) { return speed <= 2 ? kFanSpeed[speed] : "Unknown"; }

// Every byte brings its own leading space, so 0x50 0x06 becomes " 50 06".
std::string Identifier(const EnclosureRecord &r) {
  std::string s;
  for (uint8_t b : r.identifier) s += Format(" %02x", b);
  return s;
}

// The length is bounded by the array, so a text that fills it without a zero is still read within
// its limits.
std::string Text(const VpdText &t) { return std::string(t.data(), strnlen(t.data(), t.size())); }

std::string FanCell(const EnclosureRecord &r, size_t k) {
  if (k >= r.fans.count) return {};
  const uint8_t s = r.fans.status[k];
  if (!StatusName(s)) return {};
  // Speed is shown only for a working fan of an SES enclosure; other fans get number and status
  // alone, such as "2 Failed".
  if (r.ses && s == kElementOk) return Format("%d %s %s", int(k + 1), StatusName(s), SpeedName(r.fans.speed[k]));
  return Format("%d %s", int(k + 1), StatusName(s));
}

std::string PowerCell(const EnclosureRecord &r, size_t k, int firmware) {
  if (k >= r.supplies.count) return {};
  const uint8_t s = r.supplies.status[k];
  if (!StatusName(s)) return {};
  // The four warning flags are shown only from firmware 1832 and for a supply that is OK. Each
  // flag's text ends in a space, so several can follow one another: "1 OK WT ACFail ".
  if (s == kElementOk && firmware >= kThresholdFirmware)
    return Format("%d %s %s%s%s%s", int(k + 1), StatusName(s), r.supplies.temperature_warning[k] ? "WT " : "",
                  r.supplies.over_temperature[k] ? "OT " : "", r.supplies.ac_failure[k] ? "ACFail " : "",
                  r.supplies.dc_failure[k] ? "DCFail " : "");
  return Format("%d %s", int(k + 1), StatusName(s));
}

std::string TemperatureCell(const EnclosureRecord &r, size_t k, int firmware) {
  if (k >= r.sensors.count) return {};
  const uint8_t s = r.sensors.status[k];
  if (!StatusName(s)) return {};
  if (s != kElementOk) return Format("%d %s", int(k + 1), StatusName(s));
  // The reading is stored with an offset that depends on the enclosure type: 45 means 25 degrees
  // on SES and 35 on SAF-TE.
  const int degrees = int(r.sensors.reading[k]) - (r.ses ? 20 : 10);
  // Older firmware has a single over-temperature mark, taken from the over-warning flag; from 1832
  // the four limits are told apart.
  if (firmware < kThresholdFirmware)
    return Format("%d %s %dC %s", int(k + 1), StatusName(s), degrees, r.sensors.over_warning[k] ? "O.T." : "");
  return Format("%d %s %dC %s%s%s%s", int(k + 1), StatusName(s), degrees, r.sensors.over_warning[k] ? "OTW " : "",
                r.sensors.over_failure[k] ? "OTF " : "", r.sensors.under_warning[k] ? "UTW " : "",
                r.sensors.under_failure[k] ? "UTF " : "");
}

std::string AlarmCell(const EnclosureRecord &r, size_t k) {
  if (k >= r.alarms.count) return {};
  const uint8_t s = r.alarms.status[k];
  if (!StatusName(s)) return {};
  if (s == kElementOk) return Format("%d %s %s", int(k + 1), StatusName(s), r.alarms.sounding[k] ? "ON" : "");
  return Format("%d %s", int(k + 1), StatusName(s));
}

std::string UpsCell(const EnclosureRecord &r, size_t k) {
  if (k >= r.ups.count) return {};
  const uint8_t s = r.ups.status[k];
  if (!StatusName(s)) return {};
  std::string cell = Format("%d %s", int(k + 1), StatusName(s));
  if (s == kElementOk)
    cell += std::string(r.ups.ac_failure[k] ? " AC Fail" : "") + (r.ups.dc_failure[k] ? " DC Fail" : "") +
            (r.ups.low_battery[k] ? " Low Bat" : "");
  return cell;
}

std::string ErrorCell(const EnclosureRecord &r, size_t k) {
  // Only errors of kind 1 are shown, so the numbers in the column may have gaps: the number is the
  // entry's position, not a running count.
  if (k >= r.errors.count || r.errors.kind[k] != 1) return {};
  const auto &d = r.errors.detail;
  return Format("%d %s %02x %02x:%02x %02x:%02x", int(k + 1), "Addressing", d[0][k], d[1][k], d[2][k], d[3][k],
                d[4][k]);
}

} // namespace

std::string EnclosureStatusCell(const EnclosureRecord &record, size_t index) {
  // A status above 3 would index past the name table, so it shows no name.
  const char *name = record.status <= 3 ? kEnclosureStatus[record.status] : "";
  return index == 0 ? Format("? %s", name) : Format("%d %s", int(index), name);
}

std::vector<EnclosureRow<7>> InformationRows(const EnclosureReport &report) {
  std::vector<EnclosureRow<7>> rows;
  for (size_t i = 0; i < report.records.size(); ++i) {
    const EnclosureRecord &r = report.records[i];
    if (!r.present) continue;
    rows.push_back({{EnclosureStatusCell(r, i), r.ses ? "SES" : "SAF-TE", Identifier(r), r.vendor.data(),
                     r.product.data(), r.version.data(), Format("%d", int(r.slot_count))},
                    r.status,
                    i});
  }
  return rows;
}

std::vector<EnclosureRow<9>> DetailsRows(const EnclosureReport &report, int firmware) {
  std::vector<EnclosureRow<9>> rows;
  for (size_t i = 0; i < report.records.size(); ++i) {
    const EnclosureRecord &r = report.records[i];
    if (!r.present) continue;
    // An enclosure without elements still gets one row, which carries its status and its
    // information text.
    const size_t count = std::max<size_t>(r.row_count, 1);
    for (size_t k = 0; k < count; ++k) {
      EnclosureRow<9> row;
      row.enclosure = i;
      // The enclosure's own columns are filled on its first row only. Later rows keep the default
      // image 4 and leave these cells empty, while their element columns go on with entry k.
      if (k == 0) {
        row.image = r.status;
        row.cells[0] = EnclosureStatusCell(r, i);
        row.cells[1] = r.access_state <= 2 ? kAccessName[r.access_state] : "";
        row.cells[8] = Format("Type=%s Slots=%d %s=%s Vendor=%s Product=%s Ver=%s", r.ses ? "SES" : "SAF-TE",
                              int(r.slot_count), r.ses ? "WWN" : "INQ", Identifier(r).c_str(), r.vendor.data(),
                              r.product.data(), r.version.data());
      }
      row.cells[2] = FanCell(r, k);
      row.cells[3] = PowerCell(r, k, firmware);
      row.cells[4] = TemperatureCell(r, k, firmware);
      row.cells[5] = AlarmCell(r, k);
      row.cells[6] = UpsCell(r, k);
      row.cells[7] = ErrorCell(r, k);
      rows.push_back(std::move(row));
    }
  }
  return rows;
}

std::vector<EnclosureRow<5>> VpdRows(const EnclosureReport &report, const EnclosureVpdTable &table) {
  std::vector<EnclosureRow<5>> rows;
  for (size_t i = 0; i < table.records.size(); ++i) {
    const EnclosureVpdRecord &v = table.records[i];
    if (!v.valid) continue;
    for (size_t k = 0; k < std::size(kVpdElements); ++k) {
      EnclosureRow<5> row;
      row.enclosure = i;
      row.cells[1] = kVpdElements[k];
      if (k == 0) {
        // Status and image come from the environment report at the same index, since the vital
        // product data has no status. The two tables must therefore describe the same controller.
        row.image = report.records[i].status;
        row.cells[0] = EnclosureStatusCell(report.records[i], i);
        row.cells[3] = Text(v.backplane_serial);
        row.cells[4] = Text(v.backplane_part);
      } else if (k == 1) {
        row.cells[2] = Format("%d", int(v.backplane_load_id));
      } else if (k == 2) {
        row.cells[2] = Text(v.logical_id);
      } else {
        // The first three elements are the backplane's, so element 3, "Power Supply 1", is
        // component 0 and element 9, "Switch Card", is component 6. The order of kVpdElements must
        // match that of the record's components.
        row.cells[3] = Text(v.serial[k - 3]);
        row.cells[4] = Text(v.part[k - 3]);
      }
      rows.push_back(std::move(row));
    }
  }
  return rows;
}

std::vector<EnclosureRow<1>> SettingsRows(const EnclosureReport &report) {
  std::vector<EnclosureRow<1>> rows;
  for (size_t i = 0; i < report.records.size(); ++i)
    if (report.records[i].present) rows.push_back({{EnclosureStatusCell(report.records[i], i)}, report.records[i].status, i});
  return rows;
}

// Each pass overwrites all values and the loop stops at the first sensor with a non-zero threshold
// byte. If sensor 0 has only zeros and sensor 1 holds 65 as its over-warning byte, the result is
// sensor 1's, with over_warning 45. When every byte is zero, the last sensor's values stay, each
// threshold being -20.
bool LoadThresholds(const EnclosureRecord &r, EnclosureThresholds &v) {
  const auto &s = r.sensors;
  for (size_t k = 0; k < s.count; ++k) {
    v.alarm_enable = r.alarms.disabled[k] ? 0 : 1;
    v.over_warning = int(s.over_warning_threshold[k]) - kThresholdOffset;
    v.over_failure = int(s.over_failure_threshold[k]) - kThresholdOffset;
    v.under_warning = int(s.under_warning_threshold[k]) - kThresholdOffset;
    v.under_failure = int(s.under_failure_threshold[k]) - kThresholdOffset;
    if (s.over_warning_threshold[k] || s.over_failure_threshold[k] || s.under_warning_threshold[k] ||
        s.under_failure_threshold[k])
      break;
  }
  return s.count > 0;
}

// An unset threshold, loaded as -20, therefore shows as 1, and 90 shows as 70.
int ClampThreshold(int value) { return std::clamp(value, 1, 70); }

// Starts with the 8-byte head and appends the blocks asked for. For two enclosures with both
// blocks, the temperature block takes 3 + 17 = 20 bytes and the alarm block 3 + 9 = 12, so the
// total is 40 and byte 0 is 2.
std::vector<uint8_t> BuildEnvSettingsBlock(const std::vector<uint8_t> &enclosures, bool temperatures,
                                           const EnclosureThresholds &v, bool alarm, uint8_t alarm_extra) {
  std::vector<uint8_t> out(8);
  const uint8_t count = uint8_t(enclosures.size());
  auto header = [&](uint8_t type, size_t entry_size) {
    // The length covers the count byte and the entries but not the three bytes before them: two
    // 8-byte entries give 17.
    const size_t length = 1 + entry_size * count;
    out.insert(out.end(), {type, uint8_t(length >> 8), uint8_t(length), count});
    ++out[0];
  };
  if (temperatures) {
    header(kTemperatureBlock, 8);
    // Adds back the 20 that LoadThresholds took off, so 45 degrees goes out as 65. The bytes run
    // over-warning, over-failure, under-warning, under-failure, which is not the order in which
    // the struct declares them.
    for (uint8_t e : enclosures)
      out.insert(out.end(), {e, uint8_t(v.over_warning + kThresholdOffset), uint8_t(v.over_failure + kThresholdOffset),
                             uint8_t(v.under_warning + kThresholdOffset),
                             uint8_t(v.under_failure + kThresholdOffset), 0, 0, 0});
  }
  if (alarm) {
    header(kAlarmBlock, 4);
    // Here the enclosure index is the third byte, not the first as in a temperature entry. The
    // flags are the same for every enclosure in the list.
    for (uint8_t e : enclosures)
      out.insert(out.end(), {uint8_t((v.alarm_enable ? kAlarmEnableBit : 0) | alarm_extra), 0, e, 0});
  }
  // Written last, because the total is known only once all blocks are appended.
  out[1] = uint8_t(out.size() >> 8);
  out[2] = uint8_t(out.size());
  return out;
}

bool SettingsPageOffered(bool fsi, const std::string &vendor1, int firmware, int type) {
  // The vendor text matters only for type 'k'; type 'm' needs firmware 2068 whatever the vendor.
  return fsi && ((vendor1 == "Brom" && firmware >= 1832 && type == 'k') || (firmware >= 2068 && type == 'm'));
}

SettingsPage ChooseSettingsPage(bool fsi, const std::string &vendor1, int firmware, int type, int status,
                                uint32_t mode) {
  if (!SettingsPageOffered(fsi, vendor1, firmware, type)) return SettingsPage::kNone;
  // Status 2 gets the settings only while the low four bits of the mode are zero: mode 0x10
  // passes, 0x11 gets the empty page. Status 255 always gets the empty page, and any other status
  // the settings.
  if ((status == 2 && (mode & 0x0F) == 0) || (status != 2 && status != 255)) return SettingsPage::kSettings;
  return SettingsPage::kEmpty;
}

} // namespace san
