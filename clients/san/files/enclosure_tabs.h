// What the enclosure sheet's tabs show and send: the rows of the
// Information, Details and Vital Product Data lists from an
// EnclosureReport and an EnclosureVpdTable, the thresholds the Settings
// tab loads for an enclosure, and the settings block it sends
// (EnvSettingsBlock, a controller format, big-endian lengths): byte 0 the
// block count, 1-2 the total length, 3-7 zero, then blocks of type 3
// (8-byte threshold entries: index, four thresholds + 20) and type 4
// (4-byte alarm entries: enable bit 4 plus 8 for Mute, 0, index, 0), each
// with a 3-byte header (type, length of count and entries) and a count.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "clients/san/files/enclosure_report.h"
#include "clients/san/files/enclosure_vpd.h"

namespace san {

// A list row: its cells and its state image (the status, or 4 for the
// rows after an enclosure's first).
template <size_t N> struct EnclosureRow {
  std::array<std::string, N> cells;
  int image = 4;
  size_t enclosure = 0; // the item data
};

// "%d %s" with the index and status name, or "? %s" for enclosure 0.
std::string EnclosureStatusCell(const EnclosureRecord &record, size_t index);

// Information: status, type, identifier, vendor, product, version, slots;
// one row per present enclosure.
std::vector<EnclosureRow<7>> InformationRows(const EnclosureReport &report);
// Details: status, access, fans, power, temperature, alarm, UPS, error,
// information; row count rows per present enclosure.
std::vector<EnclosureRow<9>> DetailsRows(const EnclosureReport &report, int firmware_number);
// Vital product data: status, element, id, serial number, part number; ten
// rows per enclosure whose record is valid.
std::vector<EnclosureRow<5>> VpdRows(const EnclosureReport &report, const EnclosureVpdTable &table);
// The Settings list: one status cell per present enclosure.
std::vector<EnclosureRow<1>> SettingsRows(const EnclosureReport &report);

// The Settings tab's values of an enclosure, in degrees Celsius.
struct EnclosureThresholds {
  int alarm_enable = 0;
  int over_warning = 0, over_failure = 0, under_failure = 0, under_warning = 0;
};
// LoadThresholds: from the first sensor with any threshold set (else the
// last sensor); alarm enable = the same-numbered alarm is not disabled.
// found: false when the enclosure has no sensor (values untouched).
bool LoadThresholds(const EnclosureRecord &record, EnclosureThresholds &values);
// ClampThreshold: a value as its field shows it (1..70).
int ClampThreshold(int value);

// BuildEnvSettingsBlock: thresholds (when temperatures) and alarm entries
// (when alarm; alarm_extra 8 for Mute) for each enclosure index.
std::vector<uint8_t> BuildEnvSettingsBlock(const std::vector<uint8_t> &enclosures, bool temperatures,
                                           const EnclosureThresholds &values, bool alarm, uint8_t alarm_extra);

// The Settings page's choice: whether the controller gets the Settings
// page, the empty one, or none.
enum class SettingsPage { kNone, kSettings, kEmpty };
// vendor1: the vendor text of enclosure record 1; status and mode: the
// dual-controller status and mode (read only when SettingsPageOffered).
SettingsPage ChooseSettingsPage(bool fsi, const std::string &vendor1, int firmware_number, int controller_type,
                                int dual_status, uint32_t dual_mode);
bool SettingsPageOffered(bool fsi, const std::string &vendor1, int firmware_number, int controller_type);

} // namespace san
