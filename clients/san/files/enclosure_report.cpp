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

constexpr size_t kReportLength = 5, kFirstBlock = 8, kBlockHead = 4;
enum BlockType : uint8_t { kFans = 1, kSupplies, kSensors, kAlarms, kUps, kDescriptors, kErrors };
constexpr size_t kDescriptorSize = 40, kErrorSize = 8, kElementSize = 4, kLongSensorSize = 8;

// Marks of the evaluation.
constexpr uint8_t kMarkOk = 1, kMarkWarning = 2, kMarkCritical = 4;
constexpr uint8_t kSesOffset = 20, kSafteOffset = 10;
constexpr uint8_t kHotDegrees = 70, kWarmDegrees = 50;

uint8_t Bit(uint8_t byte, int bit) { return (byte >> bit) & 1; }

// Copies the printable bytes (0x20-0x7E) of text into out; a position
// whose byte is not printable keeps its zero, so the text ends there.
template <size_t N> void CopyText(const uint8_t *text, std::array<char, N> &out) {
  for (size_t i = 0; i + 1 < N; ++i)
    if (text[i] >= 0x20 && text[i] <= 0x7E) out[i] = char(text[i]);
}

// Appends one element of type type to the record.
void AddElement(EnclosureRecord &r, uint8_t type, const uint8_t *e, bool long_sensors) {
  const uint8_t status = e[0] & 3, flags = e[0];
  switch (type) {
  case kFans: {
    auto &f = r.fans;
    if (f.count >= kMaxEnclosureElements) return;
    f.status[f.count] = status;
    f.speed[f.count] = e[1];
    ++f.count;
    break;
  }
  case kSupplies: {
    auto &s = r.supplies;
    if (s.count >= kMaxEnclosureElements) return;
    s.status[s.count] = status;
    s.single_sufficient[s.count] = Bit(flags, 2);
    if (long_sensors) {
      s.dc_failure[s.count] = Bit(flags, 3);
      s.ac_failure[s.count] = Bit(flags, 4);
      s.temperature_warning[s.count] = Bit(flags, 5);
      s.over_temperature[s.count] = Bit(flags, 6);
    }
    ++s.count;
    break;
  }
  case kSensors: {
    auto &t = r.sensors;
    if (t.count >= kMaxEnclosureElements) return;
    t.status[t.count] = status;
    t.over_warning[t.count] = Bit(flags, 2);
    t.reading[t.count] = e[1];
    if (long_sensors) {
      t.over_failure[t.count] = Bit(flags, 3);
      t.under_warning[t.count] = Bit(flags, 4);
      t.under_failure[t.count] = Bit(flags, 5);
      t.over_warning_threshold[t.count] = e[3];
      t.over_failure_threshold[t.count] = e[4];
      t.under_warning_threshold[t.count] = e[5];
      t.under_failure_threshold[t.count] = e[6];
    }
    ++t.count;
    break;
  }
  case kAlarms: {
    auto &a = r.alarms;
    if (a.count >= kMaxEnclosureElements) return;
    a.status[a.count] = status;
    a.sounding[a.count] = Bit(flags, 2);
    a.disabled[a.count] = Bit(flags, 4);
    ++a.count;
    break;
  }
  case kUps: {
    auto &u = r.ups;
    if (u.count >= kMaxEnclosureElements) return;
    u.status[u.count] = status;
    u.ac_failure[u.count] = Bit(flags, 2);
    u.dc_failure[u.count] = Bit(flags, 3);
    u.low_battery[u.count] = Bit(flags, 4);
    ++u.count;
    break;
  }
  default: break;
  }
}

void AddDescriptor(EnclosureRecord &r, const uint8_t *d) {
  static constexpr uint8_t kAccessOfCode[4] = {kAccessOk, kAccessCritical, kAccessCritical, kAccessLost};
  r.present = 1;
  r.descriptor_status = d[0] & 3;
  r.access_state = kAccessOfCode[(d[0] >> 2) & 3];
  if (r.access_state == kAccessCritical && Bit(d[0], 5)) r.access_state = kAccessOk;
  r.ses = Bit(d[0], 4);
  r.slot_count = d[1];
  std::copy_n(d + 4, r.identifier.size(), r.identifier.begin());
  CopyText(d + 12, r.vendor);
  CopyText(d + 20, r.product);
  CopyText(d + 36, r.version);
}

void AddError(EnclosureRecord &r, const uint8_t *e) {
  auto &x = r.errors;
  if (x.count >= kMaxEnclosureElements) return;
  x.kind[x.count] = e[0];
  for (size_t k = 0; k < x.detail.size(); ++k) x.detail[k][x.count] = e[1 + k];
  ++x.count;
}

// The marks of one present record.
uint8_t Marks(const EnclosureRecord &r) {
  uint8_t marks = kMarkOk;
  const auto failed = [](uint8_t status) { return status == kElementFailed || status == kElementUnknown; };
  if (r.supplies.count > 0) {
    int running = 0;
    for (size_t i = 0; i < r.fans.count; ++i) {
      if (r.fans.status[i] == kElementOk) {
        marks |= kMarkOk;
        if (r.ses && r.fans.speed[i] == 0) marks |= kMarkWarning;
        else ++running;
      } else if (failed(r.fans.status[i])) {
        marks |= kMarkWarning;
      }
    }
    if (running == 1) marks |= kMarkWarning;
    if (running == 0) marks |= kMarkCritical;
  }
  if (r.supplies.count > 0) {
    int working = 0, last = -1;
    bool any_failed = false;
    for (size_t i = 0; i < r.supplies.count; ++i) {
      if (r.supplies.status[i] == kElementOk) ++working, last = int(i);
      any_failed |= failed(r.supplies.status[i]);
    }
    if (!any_failed) {
      if (working == 1) marks |= r.supplies.single_sufficient[size_t(last)] ? kMarkOk : kMarkWarning;
      else if (working >= 2) marks |= kMarkOk;
    } else {
      marks |= working > 0 ? kMarkWarning : kMarkCritical;
    }
  }
  for (size_t i = 0; i < r.sensors.count; ++i) {
    if (r.sensors.status[i] == kElementOk) {
      // Degrees in 8 bits without sign: a reading below the offset is very hot.
      const uint8_t degrees = uint8_t(r.sensors.reading[i] - (r.ses ? kSesOffset : kSafteOffset));
      marks |= degrees >= kHotDegrees ? kMarkCritical : degrees >= kWarmDegrees ? kMarkWarning : kMarkOk;
    } else if (failed(r.sensors.status[i])) {
      marks |= kMarkWarning;
    }
    if (r.sensors.over_warning[i]) marks |= kMarkWarning;
  }
  for (size_t i = 0; i < r.ups.count; ++i) {
    if (r.ups.status[i] == kElementOk) marks |= kMarkOk;
    else if (failed(r.ups.status[i])) marks |= kMarkCritical;
    if (r.ups.ac_failure[i] || r.ups.dc_failure[i] || r.ups.low_battery[i]) marks |= kMarkWarning;
  }
  marks |= r.access_state == kAccessOk ? kMarkOk : r.access_state == kAccessCritical ? kMarkWarning : kMarkCritical;
  if (r.errors.count > 0) marks |= kMarkWarning;
  return marks;
}

} // namespace

EnclosureReport::EnclosureReport(CServerConnection &connection)
    : connection_(&connection), firmware_number_(connection.m_FirmwareNumber) {
  Refresh();
}

EnclosureReport::EnclosureReport(std::span<const uint8_t> bytes, int firmware_number)
    : firmware_number_(firmware_number) {
  std::copy_n(bytes.begin(), std::min(bytes.size(), raw.size()), raw.begin());
  Analyse();
}

void EnclosureReport::Clear() {
  overall_status = kOverallOk;
  records.fill(EnclosureRecord{});
}

void EnclosureReport::Refresh() {
  Clear();
  if (!connection_) return;
  for (int attempt = 0; attempt < kReadTries; ++attempt)
    if (ReadRawReport() == 0) return Analyse();
}

void EnclosureReport::Analyse() {
  Parse();
  EvaluateEnclosures();
  CountRows();
  ComputeOverallStatus();
}

int EnclosureReport::ReadRawReport() {
  raw.fill(0);
  CServerConnection &c = *connection_;
  const uint8_t controller = c.Context().current_controller.load();
  if (c.m_NewInterface) return c.GetEnvStatus(controller, kAllPages, raw);
  // The old command's record: byte 2 all pages, bytes 6-7 the length (high
  // byte first); bytes 9-12, where the buffer's address went, stay zero.
  OldCommandRecord record;
  record.opcode = kOpEnvStatus;
  record.bytes2to7 = {kAllPages, 0, 0, 0, uint8_t(kEnvReportSize >> 8), uint8_t(kEnvReportSize & 0xFF)};
  record.byte12 = 0;
  record.data = raw;
  return c.SendQrcCmdRecord(controller, record);
}

void EnclosureReport::Parse() {
  const bool long_sensors = firmware_number_ >= kLongSensorFirmware;
  const size_t end = std::min<size_t>(proto::get_u16be(&raw[kReportLength]), raw.size());
  size_t at = kFirstBlock;
  while (at + kBlockHead <= end) {
    const uint8_t type = raw[at];
    const size_t length = proto::get_u16be(&raw[at + 1]);
    const size_t count = raw[at + 3];
    if (type < kFans || type > kErrors) {
      at += 3 + length;
      continue;
    }
    const size_t size = type == kDescriptors ? kDescriptorSize
                        : type == kErrors    ? kErrorSize
                        : type == kSensors && long_sensors ? kLongSensorSize
                                                           : kElementSize;
    at += kBlockHead;
    size_t i = 0;
    for (; i < count && at + size <= end; ++i, at += size) {
      const uint8_t *entry = &raw[at];
      if (type == kErrors) {
        AddError(records[0], entry);
        continue;
      }
      const uint8_t index = entry[2];
      if (index >= kEnclosureCount) continue;
      if (type == kDescriptors) AddDescriptor(records[index], entry);
      else AddElement(records[index], type, entry, long_sensors);
    }
    // A block whose entries run past the end ends the report.
    if (i < count) break;
  }
}

void EnclosureReport::EvaluateEnclosures() {
  for (EnclosureRecord &r : records) {
    if (!r.present) continue;
    const uint8_t marks = Marks(r);
    r.status = (marks & kMarkCritical) ? kEnclosureFailed : (marks & kMarkWarning) ? kEnclosureCritical : kEnclosureOk;
  }
}

void EnclosureReport::CountRows() {
  for (EnclosureRecord &r : records)
    if (r.present)
      r.row_count = std::max({r.fans.count, r.supplies.count, r.sensors.count, r.alarms.count, r.ups.count,
                              r.errors.count});
}

void EnclosureReport::ComputeOverallStatus() {
  bool any = false, failed = false, critical = false;
  for (const EnclosureRecord &r : records) {
    if (!r.present) continue;
    any = true;
    failed |= r.status == kEnclosureFailed;
    critical |= r.status == kEnclosureCritical;
  }
  overall_status = failed || !any ? kOverallFailed : critical ? kOverallCritical : kOverallOk;
}

bool EnclosureReport::HasEnclosures() const {
  return std::any_of(records.begin(), records.end(), [](const EnclosureRecord &r) { return r.present; });
}

} // namespace san
