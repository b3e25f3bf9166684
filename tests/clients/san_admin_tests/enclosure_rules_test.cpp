// The enclosure sheet's decisions without widgets: the Details rows of a
// report, the Settings tab's thresholds and the block it sends, the page
// choice, and the vital product data pages with the scan's end.
#include <gtest/gtest.h>

#include <map>

#include "clients/san/files/enclosure_tabs.h"
#include "protocol/bytes.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A raw environment report of the blocks given (type, entries).
Bytes Report(const std::vector<std::pair<uint8_t, std::vector<Bytes>>> &blocks) {
  // Eight bytes of header come first. They stay zero apart from the total length, which can be
  // stored only once the blocks are in place.
  Bytes raw(8);
  for (const auto &[type, entries] : blocks) {
    Bytes body;
    for (const Bytes &e : entries) body.insert(body.end(), e.begin(), e.end());
    raw.push_back(type);
    // The block length counts the entry count byte and the entries, but not the type or the length
    // field itself. Three fans of 4 bytes give a body of 12 and a length of 13, stored high byte
    // first as 0, 13.
    raw.push_back(uint8_t((body.size() + 1) >> 8));
    raw.push_back(uint8_t(body.size() + 1));
    raw.push_back(uint8_t(entries.size()));
    raw.insert(raw.end(), body.begin(), body.end());
  }
  // The total covers the header as well as the blocks, so it is taken last. A report of one fan,
  // one supply and one descriptor is 8 + 8 + 8 + 44 = 68 bytes.
  proto::put_u16be(&raw[5], uint16_t(raw.size()));
  return raw;
}

// Builds one 40-byte entry for a type 6 block: flags, slot count, enclosure index, eight
// identifier bytes from offset 4, vendor at 12, product at 20 and version at 36. The vendor is cut
// to 8 bytes, since a longer one would run into the product field.
Bytes Descriptor(uint8_t index, bool ses, const char *vendor) {
  Bytes d(40);
  d[0] = uint8_t(0x01 | (ses ? 0x10 : 0));
  d[1] = 12;
  d[2] = index;
  for (int i = 0; i < 8; ++i) d[4 + i] = uint8_t(0xA0 + i);
  std::memcpy(&d[12], vendor, std::min<size_t>(std::strlen(vendor), 8));
  std::memcpy(&d[20], "Shelf", 5);
  std::memcpy(&d[36], "0105", 4);
  return d;
}

// A record takes as many rows as its longest element list, and shorter lists leave their cells
// blank further down. In the fan entries the first byte holds the state and the second the speed:
// 2 reads High and 0 reads Stopped.
TEST(EnclosureTabs, DetailsRowsFollowTheLongestElementList) {
  // Enclosure 1 (SES): 3 fans (one stopped), 1 supply, a sensor at 45 C
  // with warning flags, an alarm sounding; an addressing error on record 0.
  const Bytes raw = Report({
      {1, {{0x01, 2, 1, 0}, {0x01, 0, 1, 0}, {0x02, 0, 1, 0}}},
      {2, {{0x01 | 0x08 | 0x20, 0, 1, 0}}},
      {3, {{0x01 | 0x04 | 0x10, 65, 1, 75, 80, 25, 22, 0}}},
      {4, {{0x01 | 0x04, 0, 1, 0}}},
      {6, {Descriptor(1, true, "Brom"), Descriptor(0, false, "Ab\x01xyz")}},
      {7, {{1, 0x11, 0x22, 0x33, 0x44, 0x55, 0, 0}}},
  });
  // The firmware number decides how sensor entries are cut up. At 1832 they are 8 bytes, with
  // thresholds after the enclosure index, so the sensor block above has to carry the long form.
  const san::EnclosureReport report(raw, 1832);
  // Rows come out by enclosure index, not by order in the report: descriptor 1 is given first, yet
  // enclosure 0 fills the first row.
  const auto info = san::InformationRows(report);
  ASSERT_EQ(info.size(), 2u);
  EXPECT_EQ(info[0].cells[0], "? Critical") << "enclosure 0 has no number";
  EXPECT_EQ(info[0].cells[3], "Ab") << "a control character ends the vendor";
  EXPECT_EQ(info[1].cells[2], " a0 a1 a2 a3 a4 a5 a6 a7");

  const auto rows = san::DetailsRows(report, 1832);
  // Record 0: one row (its error entry); record 1: three rows (its fans).
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0].cells[7], "1 Addressing 11 22:33 44:55");
  const auto &first = rows[1].cells;
  EXPECT_EQ(first[0], "1 Critical");
  EXPECT_EQ(first[1], "OK");
  EXPECT_EQ(first[2], "1 OK High");
  EXPECT_EQ(first[3], "1 OK WT DCFail ");
  // The raw temperature is 65 and the cell shows 20 less, 45C. The flag words keep their trailing
  // space.
  EXPECT_EQ(first[4], "1 OK 45C OTW UTW ");
  EXPECT_EQ(first[5], "1 OK ON");
  EXPECT_EQ(first[8], "Type=SES Slots=12 WWN= a0 a1 a2 a3 a4 a5 a6 a7 Vendor=Brom Product=Shelf Ver=0105");
  EXPECT_EQ(rows[2].cells[2], "2 OK Stopped");
  // A failed fan shows no speed, although its speed byte is 0 just like that of the stopped fan
  // above.
  EXPECT_EQ(rows[3].cells[2], "3 Failed");
  for (int r : {2, 3}) {
    EXPECT_EQ(rows[size_t(r)].cells[0], "");
    EXPECT_EQ(rows[size_t(r)].cells[3], "") << "one supply: rows 2 and 3 have no power cell";
    EXPECT_EQ(rows[size_t(r)].image, 4);
  }
  // Below firmware 1832 a sensor is 4 bytes and shows O.T. only.
  const Bytes older = Report({{3, {{0x01 | 0x04, 30, 1, 0}}}, {6, {Descriptor(1, false, "X")}}});
  // In this report, with older firmware and no SES bit, the raw value 30 shows as 20C. That is 10
  // less, not the 20 less of the report above.
  EXPECT_EQ(san::DetailsRows(san::EnclosureReport(older, 1800), 1800)[0].cells[4], "1 OK 20C O.T.");
  // A fan speed without a name.
  const Bytes odd = Report({{1, {{0x01, 7, 1, 0}}}, {2, {{0x01, 0, 1, 0}}}, {6, {Descriptor(1, true, "X")}}});
  EXPECT_EQ(san::DetailsRows(san::EnclosureReport(odd, 1832), 1832)[0].cells[2], "1 OK Unknown");
}

// Sensor 0 has zero thresholds and is passed over, so the values come from sensor 1, each less 20:
// 75 becomes 55 and 25 becomes 5. The alarm setting is the inverse of the stored flag, so a
// disabled alarm loads as enable 0.
TEST(EnclosureTabs, ThresholdsComeFromTheFirstSensorThatHasThem) {
  san::EnclosureRecord r;
  r.sensors.count = 2;
  r.sensors.over_warning_threshold[1] = 75;
  r.sensors.over_failure_threshold[1] = 80;
  r.sensors.under_warning_threshold[1] = 30;
  r.sensors.under_failure_threshold[1] = 25;
  r.alarms.disabled[1] = 1;
  san::EnclosureThresholds v;
  ASSERT_TRUE(san::LoadThresholds(r, v));
  EXPECT_EQ(v.over_warning, 55);
  EXPECT_EQ(v.over_failure, 60);
  EXPECT_EQ(v.under_warning, 10);
  EXPECT_EQ(v.under_failure, 5);
  EXPECT_EQ(v.alarm_enable, 0);
  // No sensor with thresholds: the last one's, each -20, shown as 1.
  san::EnclosureRecord none;
  none.sensors.count = 3;
  ASSERT_TRUE(san::LoadThresholds(none, v));
  EXPECT_EQ(v.over_warning, -20);
  // The load keeps the raw -20, and clamping is a separate step for display. These two calls show
  // both ends of the range, 1 and 70.
  EXPECT_EQ(san::ClampThreshold(v.over_warning), 1);
  EXPECT_EQ(san::ClampThreshold(90), 70);
  san::EnclosureRecord no_sensor;
  // 42 is planted so that a load which wrote to the fields before finding no sensor would show.
  v.over_warning = 42;
  EXPECT_FALSE(san::LoadThresholds(no_sensor, v));
  EXPECT_EQ(v.over_warning, 42) << "the fields keep what they had";
}

TEST(EnclosureTabs, SettingsBlockCarriesBothKindsForEverySelectedEnclosure) {
  san::EnclosureThresholds v{1, 55, 60, 5, 10};
  // Thresholds go out with the 20 added back: 55 is sent as 75 and 60 as 80. The last two
  // initializers travel in the opposite order, 10 as 30 first and then 5 as 25.
  const Bytes block = san::BuildEnvSettingsBlock({1, 3}, true, v, true, 0);
  // The header holds the number of blocks, 2, and the total length, 40. The sensor block's length
  // is 1 + 2 x 8 = 17 and the alarm block's is 1 + 2 x 4 = 9, and an entry names its enclosure
  // itself.
  const Bytes expected = {2, 0, 40, 0, 0, 0, 0, 0,
                          3, 0, 17, 2, 1, 75, 80, 30, 25, 0, 0, 0, 3, 75, 80, 30, 25, 0, 0, 0,
                          4, 0, 9, 2, 0x10, 0, 1, 0, 0x10, 0, 3, 0};
  EXPECT_EQ(block, expected);
  // Mute: one alarm block, 8 plus the enable bit (here clear).
  v.alarm_enable = 0;
  // Without thresholds the sensor block is left out, so the block count drops to 1 and the total
  // to 8 + 4 + 4 = 16.
  EXPECT_EQ(san::BuildEnvSettingsBlock({2}, false, v, true, 8), (Bytes{1, 0, 16, 0, 0, 0, 0, 0, 4, 0, 5, 1, 8, 0, 2, 0}));
}

TEST(EnclosureTabs, SettingsPageByControllerAndPartner) {
  using san::SettingsPage;
  // The cases sit in pairs around a limit: 1832 against 1831 for type 'k', 2068 against 2067 for
  // type 'm'. With status 2 the mode alone moves the result between the settings and the empty
  // page, while status 3 gives the settings even with mode 1.
  struct Case {
    bool fsi;
    const char *vendor;
    int firmware, type, status;
    uint32_t mode;
    SettingsPage page;
  } cases[] = {
      {true, "Brom", 1832, 'k', 2, 0x10, SettingsPage::kSettings},
      {true, "Brom", 1832, 'k', 2, 0x01, SettingsPage::kEmpty},
      {true, "Brom", 1832, 'k', 255, 0, SettingsPage::kEmpty},
      {true, "Brom", 1832, 'k', 3, 1, SettingsPage::kSettings},
      {true, "Other", 1832, 'k', 0, 0, SettingsPage::kNone},
      {true, "Brom", 1831, 'k', 0, 0, SettingsPage::kNone},
      {true, "", 2068, 'm', 0, 0, SettingsPage::kSettings},
      {true, "", 2067, 'm', 0, 0, SettingsPage::kNone},
      {false, "Brom", 2068, 'm', 0, 0, SettingsPage::kNone},
  };
  for (const Case &c : cases)
    EXPECT_EQ(san::ChooseSettingsPage(c.fsi, c.vendor, c.firmware, c.type, c.status, c.mode), c.page)
        << c.vendor << " " << c.firmware << " " << char(c.type) << " " << c.status;
}

std::array<uint8_t, san::kVpdPageSize> Page(uint8_t code, uint8_t index) {
  std::array<uint8_t, san::kVpdPageSize> p{};
  p[0] = code;
  p[1] = index;
  return p;
}

TEST(EnclosureVpd, PagesTextsAndTheScansEnd) {
  // Enclosure 2 answers; 1 answers a page of another index; 3 is missing
  // with 0x8102 after two busy answers at index 1.
  std::map<int, int> calls;
  auto read = [&](uint8_t page, uint8_t index, std::span<uint8_t, san::kVpdPageSize> out, int &status) {
    // Counted before the outcome is chosen, so refused reads are included in the totals checked
    // below.
    ++calls[index];
    if (index == 3) {
      status = 0x8102;
      return -2;
    }
    // The page echoes its code and index, and the reader compares them with what it asked for.
    // Index 9 in page 2 of enclosure 1 makes a read that succeeded count as a bad answer.
    auto p = Page(page, index == 1 && page == 2 ? 9 : index);
    if (page == 1) {
      std::memcpy(&p[13], "PART1", 5);
      std::memcpy(&p[25], "SERIAL-0123456789AB", 19); // cut to 15 characters
      proto::put_u32le(&p[48], 77);
    } else if (page == 2) {
      std::memcpy(&p[20], "LOGICALIDXX", 11);
    } else {
      std::memcpy(&p[68], "PS1P", 4);
      std::memcpy(&p[288], "SWSN", 4);
    }
    std::copy(p.begin(), p.end(), out.begin());
    status = 0;
    return 0;
  };
  san::EnclosureVpdTable table;
  table.ReadAll(read);
  // A bad page 2 restarts the enclosure from page 1, giving 6 reads. Repeating page 2 alone would
  // give 4. Page 3 is not reached.
  EXPECT_EQ(calls[1], 3 * 2) << "three tries of pages 1 and 2";
  EXPECT_EQ(calls[3], 1) << "no such enclosure: no further try";
  EXPECT_EQ(calls.count(4), 0u) << "and the scan ends";
  EXPECT_FALSE(table.records[1].valid);
  const san::EnclosureVpdRecord &r = table.records[2];
  ASSERT_TRUE(r.valid);
  EXPECT_STREQ(r.backplane_serial.data(), "SERIAL-01234567");
  EXPECT_EQ(r.backplane_load_id, 77u);
  EXPECT_EQ(std::string(r.logical_id.data()), "LOGICALI");

  const Bytes raw = Report({{6, {Descriptor(2, true, "Brom")}}});
  const san::EnclosureReport report(raw, 1832);
  const auto rows = san::VpdRows(report, table);
  // One enclosure gives ten rows, an element to a row. Number and state come from the report, the
  // other cells from the table, so both must know enclosure 2.
  ASSERT_EQ(rows.size(), 10u);
  EXPECT_EQ(rows[0].cells, (std::array<std::string, 5>{"2 OK", "Backplane", "", "SERIAL-01234567", "PART1"}));
  EXPECT_EQ(rows[1].cells[2], "77");
  EXPECT_EQ(rows[2].cells[2], "LOGICALI");
  EXPECT_EQ(rows[3].cells[4], "PS1P");
  EXPECT_EQ(rows[9].cells[3], "SWSN");
  EXPECT_EQ(rows[9].cells[1], "Switch Card");
}

} // namespace
