// The configuration report's host and enclosure sections: SAN Map, Host
// WWNs, Enclosure Info, Enclosure Status and Controller Parameters.
#include "clients/san/files/config_report.h"

#include <algorithm>

#include "clients/common/engine/text_printf.h"
#include "clients/san/files/enclosure_report.h"
#include "clients/san/engine/config_engine.h"
#include "clients/san/link/lun_map.h"
#include "clients/san/files/param_report.h"
#include "clients/san/link/server_connection.h"
#include "clients/san/link/wwn_table_io.h"
#include "protocol/kivs_passthru.h"

namespace san {

using common::Printf;

namespace {

// Has to agree with kParamRecord in config_report.cpp: both give the place of the old parameter
// block in m_Buffer.
constexpr size_t kOldParamRecord = 32;
constexpr uint8_t kSesOffset = 20, kSafteOffset = 10;

// The host list of a LUN-map entry.
std::string HostText(const uint8_t *entry) {
  // Three outcomes: no restriction means all hosts, a restriction without a valid list gives "
  // NA", and otherwise the numbers are listed. A valid list with no bit set gives an empty text.
  const uint8_t flags = entry[kLunEntryFlags];
  if (!(flags & kLunHostsRestricted)) return "ALL HOSTS";
  if (!(flags & kLunHostListValid)) return " NA";
  std::string hosts;
  // The highest bit of a byte stands for its lowest host: byte 0 bit 7 is host 0 and byte 1 bit 0
  // is host 15. Bits are scanned upwards, so numbers fall within a byte, and 0xC0 in byte 0 prints
  // "1,0,".
  for (size_t k = 0; k < kLunEntryHostBytes; ++k)
    for (int bit = 0; bit < 8; ++bit)
      if (entry[kLunEntryHosts + k] & (1 << bit)) hosts += std::to_string(8 * k + 7 - size_t(bit)) + ",";
  return hosts;
}

const char *FanSpeedText(uint8_t speed) {
  switch (speed) {
  case 0: return " Stopped";
  case 1: return " Low";
  case 2: return " High";
  default: return "UNKNOWN";
  }
}

// "None", or "0 " and element 0's status name.
template <typename Elements> std::string FirstElement(const Elements &e) {
  // Element 0 shares the enclosure's main row; EnclosureStatus prints fans and supplies 1 and 2 on
  // rows of their own. The count is tested first so that the status of a missing element is not
  // shown.
  return e.count == 0 ? "None" : std::string("0 ") + ElementStatusName(e.status[0]);
}

} // namespace

void ConfigReportWriter::SanMap() {
  Section("SAN Map:");
  out_.Line("               LUN #   TID    Host Access");
  out_.Line("               -----   ---    -----------");
  LunMapImage &map = engine_.LunMapState().WorkingLunMap;
  // A failed read leaves the headings alone and the report goes on with the next section.
  if (!TransferLunMap(c_, kLunMapRead, map, engine_.Wizard().wizard_mode)) return;
  // The map's entries go by the drives' own numbers: each drive the
  // controller holds, by number (0, 1, 2, 5), not the first so many entries.
  const size_t drives = std::min<size_t>(c_.m_LogicalDrives.size(), kLunMapDrives);
  for (size_t i = 0; i < drives; ++i) {
    if (c_.m_LogicalDrives[i].span_count == 0) continue;
    for (size_t port = 0; port < kLunMapPorts; ++port) {
      const uint8_t *entry = &map[LunMapEntryOffset(i, port)];
      const uint8_t flags = entry[kLunEntryFlags];
      // LUN and target have separate valid flags, so either can be "NA" while the other shows a
      // number.
      std::string text = flags & kLunMapped ? Printf("%02d", entry[kLunEntryLun]) : "NA";
      text += flags & kLunTargetValid ? Printf("     %02d     ", entry[kLunEntryTarget]) : "     NA     ";
      text += HostText(entry);
      // Ports are numbered across controllers, two to each: port 3 prints as C1P1.
      out_.Line(Printf("LD %02d, C%dP%d:    %s", int(i), int(port / 2), int(port % 2), text.c_str()));
    }
    out_.Line();
  }
}

void ConfigReportWriter::HostWwns() {
  Section("Host WWNs:");
  WwnTable table{};
  if (ReadWwnTable(c_, table) != 0) {
    // Without an interaction object there is nobody to show the box to, and the section just ends
    // after its title.
    if (plat::Interaction *ui = c_.Context().interaction) {
      plat::BoxRequest box;
      box.text = "Can't read WWNtable.";
      box.icon = plat::BoxIcon::Warning;
      ui->ShowBox(box);
    }
    return;
  }
  // The count is raised to at least 0 before the cast, because a negative int would become a huge
  // size_t. The second bound keeps the loop inside the table.
  const size_t entries = std::min<size_t>(size_t(std::max(c_.MaxHostWwnEntries(), 0)), kWwnEntryCount);
  for (size_t e = 0; e < entries; ++e) {
    const uint8_t *w = &table[e * kWwnEntrySize];
    // Empty slots are passed over, but the printed number is the slot's own, so host numbers can
    // have gaps.
    if (!w[kWwnPresentByte]) continue;
    out_.Line(Printf("Host %03d : %02x %02x %02x %02x %02x %02x %02x %02x", int(e), w[0], w[1], w[2], w[3], w[4], w[5],
                     w[6], w[7]));
  }
}

void ConfigReportWriter::EnclosureInfo() {
  Section("Enclosure Info:");
  out_.Line("ID  Status  Type  WWN                       Vendor    Product        Version  Slots");
  out_.Line("--  ------  ----  -----------------         ------    ------------   -------  -----");
  const EnclosureReport report(c_);
  if (!report.HasEnclosures()) return;
  for (size_t e = 0; e < report.records.size(); ++e) {
    const EnclosureRecord &r = report.records[e];
    // The ID is the record's index, so absent enclosures leave gaps in the IDs instead of
    // renumbering the others.
    if (!r.present) continue;
    const char *status = r.descriptor_status == 1   ? "OK      "
                         : r.descriptor_status == 2 ? "CRITICAL"
                         : r.descriptor_status == 3 ? "FAILED "
                                                    : "UNKNOWN ";
    const auto &w = r.identifier;
    const std::string wwn =
        Printf("%02x %02x %02x %02x %02x %02x %02x %02x", w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7]);
    // Vendor, product and version go to %s as plain pointers and must therefore end in a NUL. The
    // status fills its 8 columns completely, so the type follows without a blank.
    out_.Line(Printf("%-4d%-8s%-6s%-26s%-10s%-15s%-9s%d", int(e), status, r.ses ? "SES  " : "SAFTE", wwn.c_str(),
                     r.vendor.data(), r.product.data(), r.version.data(), r.slot_count));
  }
}

void ConfigReportWriter::EnclosureStatus() {
  Section("Enclosure Status:");
  out_.Line("ID  Access   Fans          Power     Temperature   Alarm   UPS    Error");
  out_.Line("--  ------   ----          -----     -----------   -----   ---    -----");
  const EnclosureReport report(c_);
  if (!report.HasEnclosures()) return;
  for (size_t e = 0; e < report.records.size(); ++e) {
    const EnclosureRecord &r = report.records[e];
    if (!r.present) continue;
    const char *access = r.access_state == kAccessOk         ? "OK"
                         : r.access_state == kAccessCritical ? "CRITICAL"
                         : r.access_state == kAccessLost     ? "LOST"
                                                             : "UNKNOWN ";
    std::string fans = FirstElement(r.fans);
    if (r.fans.count) fans += FanSpeedText(r.fans.speed[0]);
    std::string temperature = FirstElement(r.sensors);
    // The reading is used only when there is a sensor. A raw value of 45 prints as 25C for an SES
    // enclosure and as 35C for a SAFTE one.
    if (r.sensors.count) {
      // The reading carries the enclosure kind's offset.
      const int degrees = int(r.sensors.reading[0]) - (r.ses ? kSesOffset : kSafteOffset);
      temperature += Printf(" %dC", degrees);
    }
    out_.Line(Printf("%-4d%-9s%-14s%-10s%-14s%-8s%-7s%d", int(e), access, fans.c_str(), FirstElement(r.supplies).c_str(),
                     temperature.c_str(), FirstElement(r.alarms).c_str(), FirstElement(r.ups).c_str(),
                     r.errors.count));
    // These two rows are printed for each present enclosure whatever its counts say. An element
    // with status 0 reads "Absent" and gets no fan speed.
    for (size_t k = 1; k <= 2; ++k) {
      std::string fan = Printf("%d %s", int(k), ElementStatusName(r.fans.status[k]));
      if (r.fans.status[k] != 0) fan += FanSpeedText(r.fans.speed[k]);
      const std::string power = Printf("%d %s", int(k), ElementStatusName(r.supplies.status[k]));
      out_.Line(Printf("             %-14s%-10s", fan.c_str(), power.c_str()));
    }
  }
}

void ConfigReportWriter::ControllerParameters() {
  Section("Controller Parameters:");
  out_.Line("Byte    Field                      Value       Description");
  out_.Line("----    -----                      -----       -----------");
  std::vector<std::string> lines;
  // The two interfaces differ in block size and place: 128 bytes at kNcmdData against 64 bytes at
  // offset 32. The spans point into m_Buffer, so the lines are built before any further request is
  // made.
  if (Fsi()) {
    if (c_.GetControllerParameter(controller_) != 0) return;
    lines = ControllerParamLines(std::span<const uint8_t, 128>(&c_.m_Buffer[proto::kNcmdData], 128));
  } else {
    if (c_.ReadControllerParameterBlock(controller_) != 0) return;
    lines = OldControllerParamLines(std::span<const uint8_t, 64>(&c_.m_Buffer[kOldParamRecord], 64));
  }
  for (const std::string &line : lines) out_.Line(line);
}

} // namespace san
