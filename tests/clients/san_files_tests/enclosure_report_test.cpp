// The enclosure report's parse and judgement on raw reports built here,
// well-formed and malformed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "clients/san/files/enclosure_report.h"

namespace filestest {
namespace {

using san::EnclosureReport;
using Entry = std::vector<uint8_t>;

// The two sides of the version step that changes the sensor entries. Tests that are not about that
// step use the old one, which fits Element's default size of 4.
constexpr int kOldFirmware = 1831, kNewFirmware = 1832;

// A raw report: blocks from byte 8, the total length at bytes 5-6.
class RawReport {
public:
  // Appends type, length (high byte first), entry count and the entries. The length starts at 1
  // because it includes the count byte: two fans of 4 bytes give 9, so the block begins 1, 0, 9,
  // 2.
  RawReport &Block(uint8_t type, const std::vector<Entry> &entries) {
    size_t length = 1;
    for (const Entry &e : entries) length += e.size();
    bytes_.push_back(type);
    bytes_.push_back(uint8_t(length >> 8));
    bytes_.push_back(uint8_t(length));
    bytes_.push_back(uint8_t(entries.size()));
    for (const Entry &e : entries) bytes_.insert(bytes_.end(), e.begin(), e.end());
    return *this;
  }
  // Appends bytes without a header of their own, so a test can write a length or count that does
  // not match what follows.
  RawReport &Bytes(const Entry &raw) {
    bytes_.insert(bytes_.end(), raw.begin(), raw.end());
    return *this;
  }
  // Writes the total length into a copy, so the builder itself stays as it was. A total of 0 means
  // the real size; another value lets the header claim more or less than the buffer holds.
  std::vector<uint8_t> Done(size_t total = 0) const {
    std::vector<uint8_t> out = bytes_;
    if (!total) total = out.size();
    out[5] = uint8_t(total >> 8);
    out[6] = uint8_t(total);
    return out;
  }

private:
  // The header's eight bytes, zero except for the length that Done fills in.
  std::vector<uint8_t> bytes_ = std::vector<uint8_t>(8);
};

// Byte 0 holds the status and flags, byte 1 the speed or reading, byte 2 the enclosure index. The
// rest count up from 63 at byte 3, so each threshold of an 8-byte entry has a value of its own.
// size must be at least 3.
Entry Element(uint8_t byte0, uint8_t value, uint8_t enclosure, size_t size = 4) {
  Entry e(size);
  e[0] = byte0, e[1] = value, e[2] = enclosure;
  for (size_t i = 3; i < size; ++i) e[i] = uint8_t(60 + i);
  return e;
}

// byte 0: status 1, SES when ses, plus extra flag bits.
Entry Descriptor(uint8_t enclosure, bool ses, uint8_t extra = 0, const std::string &vendor = "KIVSYS") {
  // The identifier fills bytes 4-11 with 0xA0 to 0xA7, and the vendor fills 12-19, cut at 8
  // characters and padded with zeros when shorter.
  Entry d(40);
  d[0] = uint8_t(0x01 | (ses ? 0x10 : 0) | extra);
  d[1] = 12;
  d[2] = enclosure;
  for (size_t i = 0; i < 8; ++i) d[4 + i] = uint8_t(0xA0 + i);
  for (size_t i = 0; i < vendor.size() && i < 8; ++i) d[12 + i] = uint8_t(vendor[i]);
  return d;
}

// An enclosure with two running fans and two supplies: OK unless told otherwise.
RawReport Healthy(uint8_t enclosure, bool ses) {
  RawReport r;
  // The fans have speed 2 because an SES enclosure does not count a fan at speed 0 as running.
  r.Block(6, {Descriptor(enclosure, ses)})
      .Block(1, {Element(1, 2, enclosure), Element(1, 2, enclosure)})
      .Block(2, {Element(1, 0, enclosure), Element(1, 0, enclosure)});
  // Returned by value so that callers can chain more blocks onto the temporary; Done copies the
  // bytes out before it goes.
  return r;
}

// Puts one block of each type from 1 to 7 into a single report. The enclosure index 3 in the
// entries selects records[3], while the flags in byte 0 are spread over separate fields.
TEST(EnclosureReport, ParsesRecordsAndTheirElements) {
  const EnclosureReport report(Healthy(3, true)
                                   .Block(3, {Element(0x05, 50, 3)})
                                   .Block(4, {Element(0x15, 0, 3)})
                                   .Block(5, {Element(0x0D, 0, 3)})
                                   .Block(7, {Entry{1, 2, 3, 4, 5, 6, 0, 0}})
                                   .Done(),
                               kOldFirmware);
  ASSERT_TRUE(report.HasEnclosures());
  const san::EnclosureRecord &r = report.records[3];
  EXPECT_EQ(r.ses, 1);
  EXPECT_EQ(r.slot_count, 12);
  EXPECT_EQ(r.identifier[7], 0xA7);
  EXPECT_STREQ(r.vendor.data(), "KIVSYS");
  EXPECT_EQ(r.fans.count, 2);
  EXPECT_EQ(r.sensors.reading[0], 50);
  // 0x05 is status 1 with bit 0x04, the over-temperature warning.
  EXPECT_EQ(r.sensors.over_warning[0], 1);
  EXPECT_EQ(r.alarms.sounding[0], 1);
  EXPECT_EQ(r.alarms.disabled[0], 1);
  // 0x0D is status 1 with bits 0x04 and 0x08: both power failures are set and the low battery flag
  // stays clear.
  EXPECT_EQ(r.ups.ac_failure[0], 1);
  EXPECT_EQ(r.ups.dc_failure[0], 1);
  EXPECT_EQ(r.ups.low_battery[0], 0);
  // Error entries belong to record 0, whatever else they carry.
  EXPECT_EQ(report.records[0].errors.count, 1);
  // The entry's byte 5, the value 6, lands in detail[4]. Its byte 2 is 3, which in the other
  // blocks would name enclosure 3.
  EXPECT_EQ(report.records[0].errors.detail[4][0], 6);
  // Matches the longest element lists, the two fans and two supplies, not the sum of 2 + 2 + 1 + 1
  // + 1 = 7.
  EXPECT_EQ(r.row_count, 2);
  EXPECT_EQ(r.status, san::kEnclosureCritical) << "the UPS flags and the over-temperature warning";
}

TEST(EnclosureReport, SensorEntriesFollowTheFirmware) {
  // Below 1832 the entries are 4 bytes without thresholds or further
  // flags; from 1832 they are 8.
  const std::vector<uint8_t> short_entries =
      Healthy(1, true).Block(3, {Element(0x3D, 40, 1), Element(0x01, 45, 1)}).Done();
  const EnclosureReport old_report(short_entries, kOldFirmware);
  const san::EnclosureRecord &o = old_report.records[1];
  ASSERT_EQ(o.sensors.count, 2);
  // The second reading proves the entry size: 45 is at byte 5 of the entries when each takes 4
  // bytes, and at byte 9 when each takes 8.
  EXPECT_EQ(o.sensors.reading[1], 45);
  // 0x3D sets four flag bits beside the status. The old layout leaves these three fields at 0,
  // while the new one sets all three, hence the sum of 3 below.
  EXPECT_EQ(o.sensors.over_failure[0] + o.sensors.under_warning[0] + o.sensors.under_failure[0], 0);
  EXPECT_EQ(o.sensors.over_warning_threshold[0], 0);

  const std::vector<uint8_t> long_entries =
      Healthy(1, true).Block(3, {Element(0x3D, 40, 1, 8), Element(0x01, 45, 1, 8)}).Done();
  const EnclosureReport new_report(long_entries, kNewFirmware);
  const san::EnclosureRecord &n = new_report.records[1];
  ASSERT_EQ(n.sensors.count, 2);
  EXPECT_EQ(n.sensors.reading[1], 45);
  EXPECT_EQ(n.sensors.over_failure[0] + n.sensors.under_warning[0] + n.sensors.under_failure[0], 3);
  // The thresholds come from bytes 3 to 6 of the entry, which Element fills with 63 to 66.
  EXPECT_EQ(n.sensors.over_warning_threshold[0], 63);
  EXPECT_EQ(n.sensors.under_failure_threshold[0], 66);
}

// Each case describes enclosure 1 alone. Fans and supplies are judged together: fans without a
// supply entry leave the status OK, but a supply without a fan fails it. For SES a reading is the
// temperature plus 20, so 90 means 70 degrees and fails, while 70 means 50 degrees and is
// critical.
TEST(EnclosureReport, JudgesEachEnclosure) {
  struct Case {
    const char *name;
    std::vector<uint8_t> raw;
    uint8_t status;
  } cases[] = {
      {"healthy", Healthy(1, true).Done(), san::kEnclosureOk},
      {"SES, one running fan", RawReport()
                                    .Block(6, {Descriptor(1, true)})
                                    .Block(1, {Element(1, 2, 1), Element(1, 0, 1)})
                                    .Block(2, {Element(1, 0, 1)})
                                    .Done(),
       san::kEnclosureCritical},
      {"SAF-TE, fans at speed 0 run", RawReport()
                                          .Block(6, {Descriptor(1, false)})
                                          .Block(1, {Element(1, 0, 1), Element(1, 0, 1)})
                                          .Block(2, {Element(1, 0, 1), Element(1, 0, 1)})
                                          .Done(),
       san::kEnclosureOk},
      {"fans without a supply are not judged",
       RawReport().Block(6, {Descriptor(1, true)}).Block(1, {Element(2, 0, 1)}).Done(), san::kEnclosureOk},
      {"a supply without a fan", RawReport().Block(6, {Descriptor(1, true)}).Block(2, {Element(0x05, 0, 1)}).Done(),
       san::kEnclosureFailed},
      {"one working supply, not sufficient alone",
       RawReport()
           .Block(6, {Descriptor(1, true)})
           .Block(1, {Element(1, 2, 1), Element(1, 2, 1)})
           .Block(2, {Element(1, 0, 1)})
           .Done(),
       san::kEnclosureCritical},
      {"a failed supply and none working",
       RawReport()
           .Block(6, {Descriptor(1, true)})
           .Block(1, {Element(1, 2, 1), Element(1, 2, 1)})
           .Block(2, {Element(2, 0, 1)})
           .Done(),
       san::kEnclosureFailed},
      {"SES reading 90 (70 degrees)", Healthy(1, true).Block(3, {Element(1, 90, 1)}).Done(), san::kEnclosureFailed},
      {"SES reading 70 (50 degrees)", Healthy(1, true).Block(3, {Element(1, 70, 1)}).Done(), san::kEnclosureCritical},
      {"SAF-TE reading 5 (below the offset)", Healthy(1, false).Block(3, {Element(1, 5, 1)}).Done(),
       san::kEnclosureFailed},
      {"access code 1, restored", RawReport()
                                      .Block(6, {Descriptor(1, true, 0x24)})
                                      .Block(1, {Element(1, 2, 1), Element(1, 2, 1)})
                                      .Block(2, {Element(1, 0, 1), Element(1, 0, 1)})
                                      .Done(),
       san::kEnclosureOk},
      {"access lost", RawReport()
                          .Block(6, {Descriptor(1, true, 0x0C)})
                          .Block(1, {Element(1, 2, 1), Element(1, 2, 1)})
                          .Block(2, {Element(1, 0, 1), Element(1, 0, 1)})
                          .Done(),
       san::kEnclosureFailed},
      {"a failed UPS", Healthy(1, true).Block(5, {Element(2, 0, 1)}).Done(), san::kEnclosureFailed},
  };
  for (const Case &k : cases) {
    const EnclosureReport report(k.raw, kOldFirmware);
    EXPECT_EQ(report.records[1].status, k.status) << k.name;
    const int32_t overall = k.status == san::kEnclosureOk ? san::kOverallOk
                            : k.status == san::kEnclosureCritical ? san::kOverallCritical
                                                                  : san::kOverallFailed;
    // With only one enclosure in the report the overall status follows from its own, translated to
    // the separate kOverall values.
    EXPECT_EQ(report.GetOverallStatus(), overall) << k.name;
  }
  // The table compares only the status, so the access state that flags 0x24 lead to is read here
  // directly.
  const EnclosureReport access(RawReport().Block(6, {Descriptor(1, true, 0x24)}).Done(), kOldFirmware);
  EXPECT_EQ(access.records[1].access_state, san::kAccessOk);
}

// Malformed input must cost only the part that cannot be read: what was parsed before the bad spot
// stays in the records.
TEST(EnclosureReport, KeepsWithinItsTablesAndTheReport) {
  // A report of its header alone holds no enclosure.
  const EnclosureReport empty(RawReport().Done(), kOldFirmware);
  EXPECT_FALSE(empty.HasEnclosures());
  // A report without enclosures counts as failed, not as OK.
  EXPECT_EQ(empty.GetOverallStatus(), san::kOverallFailed);

  // Seventeen fans of one enclosure keep the first 16.
  std::vector<Entry> fans(17, Element(1, 2, 1));
  fans[16][1] = 1;
  const EnclosureReport many(Healthy(1, true).Block(1, fans).Done(), kOldFirmware);
  // Healthy already brings two fans, so nineteen arrive and the last three are dropped.
  EXPECT_EQ(many.records[1].fans.count, 16);

  // A vendor whose third byte is a control character shows two characters.
  const EnclosureReport vendor(RawReport().Block(6, {Descriptor(2, true, 0, "AB\x01" "CD")}).Done(), kOldFirmware);
  // The literal is split after \x01 because the hex escape would otherwise take in the C and D
  // that follow.
  EXPECT_STREQ(vendor.records[2].vendor.data(), "AB");

  // Enclosure indexes above 32 are skipped.
  const EnclosureReport far(RawReport().Block(6, {Descriptor(33, true), Descriptor(200, true)}).Done(), kOldFirmware);
  // 33 is the first index past the table, and 200 lies well beyond it.
  EXPECT_FALSE(far.HasEnclosures());

  // A block that claims more entries than the report holds: those that
  // fit are read, the rest is not.
  RawReport cut = Healthy(1, true);
  // Type 1, length 13 and count 3 promise three 4-byte fans (1 + 3 x 4), but only two follow.
  cut.Bytes({1, 0, 13, 3}).Bytes(Element(1, 2, 1)).Bytes(Element(1, 2, 1));
  const EnclosureReport partial(cut.Done(), kOldFirmware);
  // Healthy's two fans plus the two that are there; the promised third adds nothing.
  EXPECT_EQ(partial.records[1].fans.count, 4);

  // A total length beyond the buffer: the parse stops at its end. The
  // descriptors fill the 4096 bytes (8 + 4 + 102 x 40 = 4092) and run on.
  std::vector<Entry> descriptors;
  // The remainder keeps each index within 0 to 32, so no descriptor is skipped for its index.
  for (int i = 0; i < 110; ++i) descriptors.push_back(Descriptor(uint8_t(i % 33), true));
  // The buffer is 8 + 4 + 110 x 40 = 4412 bytes, while the header claims 65535. The 103rd
  // descriptor starts at 4092 and would cross byte 4096.
  std::vector<uint8_t> huge = RawReport().Block(6, descriptors).Done(0xFFFF);
  const EnclosureReport overlong(huge, kOldFirmware);
  EXPECT_TRUE(overlong.HasEnclosures());

  // An unknown block type is skipped by its length; a length past the end ends the parse.
  const EnclosureReport skipped(RawReport().Block(9, {Entry(20, 0xFF)}).Block(6, {Descriptor(4, true)}).Done(),
                                kOldFirmware);
  // The unknown block's length is 21, the count byte and 20 bytes of 0xFF; stepping over it leads
  // exactly to the descriptor block.
  EXPECT_TRUE(skipped.records[4].present);
  const EnclosureReport past(RawReport().Bytes({9, 0xFF, 0xFF, 1}).Block(6, {Descriptor(4, true)}).Done(),
                             kOldFirmware);
  // The length 0xFFFF leads past the end, so the valid descriptor block behind it is never
  // reached.
  EXPECT_FALSE(past.HasEnclosures());
  // A block header cut by the total length is not read.
  const EnclosureReport header(RawReport().Block(6, {Descriptor(4, true)}).Bytes({6, 0}).Done(), kOldFirmware);
  // The total is 8 + 44 + 2 = 54, which leaves two bytes where a block header needs four. The
  // descriptor read before them stays.
  EXPECT_TRUE(header.records[4].present);
}

} // namespace
} // namespace filestest
