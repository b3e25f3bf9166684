/*
 * Decodes a raw environment report into per-enclosure records and grades them.
 * ParseEnvironmentReport clears the records, lets Parse walk the blocks and file the elements by
 * enclosure number, and only then has Marks grade the records that a descriptor made present. That
 * order matters: Parse accepts blocks in any order, and grading needs the SES flag and the supply
 * count. The grades are then folded into the overall status.
 */
#include "clients/common/engine/enclosure_status.h"

#include <algorithm>

#include "protocol/bytes.h"

namespace common {
namespace {

constexpr size_t kReportLength = 5, kFirstBlock = 8, kBlockHead = 4;
enum BlockType : uint8_t { kFans = 1, kSupplies, kSensors, kAlarms, kUps, kDescriptors, kErrors };
constexpr size_t kDescriptorSize = 40, kErrorSize = 8, kElementSize = 4;

// Marks of the evaluation.
constexpr uint8_t kMarkOk = 1, kMarkWarning = 2, kMarkCritical = 4;
constexpr int kSesOffset = 20, kSafteOffset = 10;
constexpr int kHotDegrees = 70, kWarmDegrees = 50;

uint8_t Bit(uint8_t byte, int bit) { return (byte >> bit) & 1; }

// Copies the printable bytes (0x20-0x7E) of text into out; a position
// whose byte is not printable keeps its zero, so the text ends there.
template <size_t N> void CopyText(const uint8_t *text, std::array<char, N> &out) {
  // The last char is never written, so it stays zero and ends the text.
  for (size_t i = 0; i + 1 < N; ++i)
    if (text[i] >= 0x20 && text[i] <= 0x7E) out[i] = char(text[i]);
}

// Appends one element of type type to the record.
void AddElement(EnclosureRecord &r, uint8_t type, const uint8_t *e, bool long_sensors) {
  const uint8_t status = e[0] & 3, flags = e[0];
  switch (type) {
  case kFans: {
    auto &f = r.fans;
    // Elements past the sixteenth are dropped silently. count is the shared index into the
    // parallel arrays, so it rises only after the fields are stored.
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
    // Despite its name, long_sensors also governs these supply flags; when it is off they stay 0
    // whatever byte 0 holds.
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
  // Only a descriptor sets this. Elements filed under a number without one stay in the record but
  // are not graded.
  r.present = 1;
  r.descriptor_status = d[0] & 3;
  r.access_state = kAccessOfCode[(d[0] >> 2) & 3];
  // The restored bit lifts a critical access but not a lost one. With d[0] = 0x25, access code 1
  // gives critical and bit 5 turns it back to OK.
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

// The element size of a known block; 0: the block has no element.
size_t ElementSize(uint8_t type, size_t length, size_t count, const EnvironmentRules &rules) {
  if (type == kDescriptors) return kDescriptorSize;
  if (type == kErrors) return kErrorSize;
  if (type != kSensors) return kElementSize;
  if (rules.sensor_size) return rules.sensor_size;
  // (N - 1) / n: no element for n = 0 or N < 1.
  if (count == 0 || length < 1) return 0;
  // N also counts the count byte, hence the - 1: N = 17 with n = 2 gives 8-byte elements.
  return (length - 1) / count;
}

void Parse(std::span<const uint8_t> raw, const EnvironmentRules &rules, EnclosureRecords &records) {
  // The length field in bytes 5-6 can be read only after this check. A shorter report leaves every
  // record absent, which the caller turns into kOverallFailed.
  if (raw.size() < kFirstBlock) return;
  const size_t end = std::min<size_t>(proto::get_u16be(&raw[kReportLength]), raw.size());
  size_t at = kFirstBlock;
  while (at + kBlockHead <= end) {
    const uint8_t type = raw[at];
    const size_t length = proto::get_u16be(&raw[at + 1]);
    const size_t count = raw[at + 3];
    if (type < kFans || type > kErrors) {
      // N starts counting at byte 3, so the next block is 3 + N further on: N = 9 moves the walk
      // by 12.
      at += 3 + length;
      continue;
    }
    const size_t size = ElementSize(type, length, count, rules);
    at += kBlockHead;
    if (size == 0) continue;
    size_t i = 0;
    for (; i < count && at + size <= end; ++i, at += size) {
      if (i >= rules.block_elements) continue;
      const uint8_t *entry = &raw[at];
      // Must come before the index check: byte 2 of an error entry is a detail, not an enclosure
      // number.
      if (type == kErrors) {
        AddError(records[0], entry);
        continue;
      }
      const uint8_t index = entry[2];
      if (index >= kEnclosureCount) continue;
      if (type == kDescriptors) AddDescriptor(records[index], entry);
      else AddElement(records[index], type, entry, rules.long_sensors);
    }
    // A block whose elements run past the end ends the report.
    if (i < count) break;
  }
}

// The marks of one present record.
uint8_t Marks(const EnclosureRecord &r, const EnvironmentRules &rules) {
  // Marks only accumulate and the caller takes the worst one, so a later good element cannot undo
  // a warning. Alarms and descriptor_status add no mark.
  uint8_t marks = kMarkOk;
  const auto failed = [](uint8_t status) { return status == kElementFailed || status == kElementUnknown; };
  // Fans count only where the enclosure reports its power supplies.
  if (r.supplies.count > 0) {
    int running = 0;
    for (size_t i = 0; i < r.fans.count; ++i) {
      if (r.fans.status[i] == kElementOk) {
        marks |= kMarkOk;
        // An SES fan that reports OK at speed 0 is not counted as running; SAF-TE fans count
        // whatever their speed byte says.
        if (r.ses && r.fans.speed[i] == 0) marks |= kMarkWarning;
        else ++running;
      } else if (failed(r.fans.status[i])) {
        marks |= kMarkWarning;
      }
    }
    // Two OK fans on an SES enclosure, one of them stopped, leave running at 1, a warning. No fan
    // element at all leaves it at 0, which is critical.
    if (running == 1) marks |= kMarkWarning;
    if (running == 0) marks |= kMarkCritical;

    int working = 0, last = -1;
    bool any_failed = false;
    for (size_t i = 0; i < r.supplies.count; ++i) {
      if (r.supplies.status[i] == kElementOk) ++working, last = int(i);
      any_failed |= failed(r.supplies.status[i]);
    }
    if (!any_failed) {
      // With working at 1, last is the index of that one supply, and its own flag decides whether
      // it is enough. Absent supplies are not failures, so if all are absent no mark is added.
      if (working == 1) marks |= r.supplies.single_sufficient[size_t(last)] ? kMarkOk : kMarkWarning;
      else if (working >= 2) marks |= kMarkOk;
    } else {
      marks |= working > 0 ? kMarkWarning : kMarkCritical;
    }
  }
  for (size_t i = 0; i < r.sensors.count; ++i) {
    if (r.sensors.status[i] == kElementOk) {
      // Both limits are inclusive: 50 degrees warns and 70 is critical. Only an OK sensor is
      // converted, but the over-warning flag below counts for any status.
      const int degrees = SensorDegrees(r, i, rules);
      marks |= degrees >= kHotDegrees ? kMarkCritical : degrees >= kWarmDegrees ? kMarkWarning : kMarkOk;
    } else if (failed(r.sensors.status[i])) {
      marks |= kMarkWarning;
    }
    if (r.sensors.over_warning[i]) marks |= kMarkWarning;
  }
  // A failed or unknown UPS is critical, where the same status on a fan or sensor only warns.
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

int SensorDegrees(const EnclosureRecord &record, size_t i, const EnvironmentRules &rules) {
  const int offset = record.ses ? kSesOffset : kSafteOffset;
  const uint8_t reading = record.sensors.reading[i];
  // An SES reading of 15 is -5 degrees here, but 251 by the unsigned rule below, which Marks
  // grades critical.
  if (rules.signed_readings) return int(int8_t(reading)) - offset;
  // Degrees in 8 bits without sign: a reading below the offset is very hot.
  return uint8_t(reading - offset);
}

int32_t ParseEnvironmentReport(std::span<const uint8_t> raw, const EnvironmentRules &rules, EnclosureRecords &records) {
  records.fill(EnclosureRecord{});
  Parse(raw, rules, records);
  bool any = false, failed = false, critical = false;
  for (EnclosureRecord &r : records) {
    if (!r.present) continue;
    const uint8_t marks = Marks(r, rules);
    // The names shift by one step: a critical mark makes the enclosure failed, a warning mark
    // makes it critical.
    r.status = (marks & kMarkCritical) ? kEnclosureFailed : (marks & kMarkWarning) ? kEnclosureCritical : kEnclosureOk;
    r.row_count = std::max({r.fans.count, r.supplies.count, r.sensors.count, r.alarms.count, r.ups.count,
                            r.errors.count});
    any = true;
    failed |= r.status == kEnclosureFailed;
    critical |= r.status == kEnclosureCritical;
  }
  return failed || !any ? kOverallFailed : critical ? kOverallCritical : kOverallOk;
}

bool AnyEnclosure(const EnclosureRecords &records) {
  return std::any_of(records.begin(), records.end(), [](const EnclosureRecord &r) { return r.present; });
}

} // namespace common
