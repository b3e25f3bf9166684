// Attribute values from recorded driver records (byte fixtures).
#include <gtest/gtest.h>

#include <array>

#include "agent/group_values.h"
#include "agent/trap_table.h"
#include "protocol/bytes.h"

using namespace agent;

namespace {

// A failed lookup comes back as 0xDEADBEEF, which no expected value here equals by chance, so one
// EXPECT_EQ covers both the return flag and the number. The check of attribute 50 below expects it
// on purpose.
uint32_t number(bool ok, const AttributeValue &v) { return ok ? v.number : 0xDEADBEEF; }

// N is deduced from the record, so one helper serves lookups over arrays of any length. Lookups
// that take more than attribute, record and result, such as logical_drive_value, need their own
// lambdas in the tests.
template <size_t N> uint32_t int_of(bool (*fn)(int, std::span<const uint8_t>, AttributeValue &), int attribute,
                                   const std::array<uint8_t, N> &record) {
  AttributeValue v;
  // v goes to number by reference, so number sees what fn stored, in whatever order the arguments
  // are evaluated.
  return number(fn(attribute, record, v), v);
}

std::array<uint8_t, 260> controller_info() {
  std::array<uint8_t, 260> info{};
  info[4] = 1;      // controller 1
  info[5] = 9;      // slot
  info[6] = 3;      // bus type
  info[13] = 6;     // devices
  info[14] = 1;     // devices offline
  info[16] = 1;     // logical drives offline
  info[17] = 2;     // logical drives critical
  info[18] = 4;     // logical drives
  info[19] = 32;
  // The minor number lies before the major one, and the text pads it to two digits: 5 and 8 give
  // "5.08".
  info[32] = 8;     // firmware 5.08
  info[33] = 5;
  proto::put_u16le(&info[40], 2);   // build
  info[42] = 0;     // turn
  proto::put_u16le(&info[56], 0x0101);
  info[59] = 7;
  info[60] = 2;
  info[61] = 3;
  info[62] = 16;
  info[65] = 0;     // cache memory type
  info[74] = 20;
  proto::put_u32le(&info[88], 64);
  // Attribute 15 scales this by 2^20 and reads 256. The size at offset 120 is scaled by 2^10 only,
  // so 1 << 20 there reads 1024 as attribute 17.
  proto::put_u32le(&info[96], 256u << 20);
  proto::put_u32le(&info[120], 1u << 20);
  info[154] = 0x02;  // cabinet on channel 1 failed
  info[155] = 0x03;  // cabinets on channels 0 and 1
  info[159] = 1;     // partner: itself
  for (int i = 0; i < 6; ++i) info[160 + i] = uint8_t(0xA0 + i);
  return info;
}

TEST(ControllerValues, FromTheInformationRecord) {
  auto info = controller_info();
  // The record is captured by reference, so the bytes changed further down reach the next call of
  // v.
  auto v = [&](int a) { return int_of(controller_info_value, a, info); };
  EXPECT_EQ(v(2), 1u);
  EXPECT_EQ(v(28), 2u);   // critical
  EXPECT_EQ(v(29), 1u);   // offline
  EXPECT_EQ(v(27), 4u);
  // The partner byte equals the controller's own number, 1, and that case reads as -1. Once the
  // byte is 3, another controller, the number itself comes back.
  EXPECT_EQ(v(45), UINT32_MAX);   // partner -1: the controller itself
  EXPECT_EQ(v(16), 255u);         // cache type 0 reads 255
  EXPECT_EQ(v(15), 256u);
  EXPECT_EQ(v(17), 1024u);
  EXPECT_EQ(v(9), 64u);
  EXPECT_EQ(v(19), 1u);
  EXPECT_EQ(v(44), 1u);
  // Attributes 41, 42 and 43 test bits 0, 1 and 2 of the two cabinet bytes. Present is 0x03 and
  // failed is 0x02, so bit 0 is present only, bit 1 is in both, and bit 2 is in neither.
  EXPECT_EQ(v(41), 1u);   // present, not failed
  EXPECT_EQ(v(42), 2u);   // present and failed
  EXPECT_EQ(v(43), 3u);   // not present
  EXPECT_EQ(v(30), 7u);
  EXPECT_EQ(v(50), 0xDEADBEEFu);
  info[159] = 3;
  EXPECT_EQ(v(45), 3u);
  info[65] = 2;
  EXPECT_EQ(v(16), 2u);
  // Only the top bit of byte 74 shows in attribute 19: clear gave 1, set gives 128, and the low
  // part 20 is not added.
  info[74] = 0x80 | 20;
  EXPECT_EQ(v(19), 128u);

  AttributeValue wwn;
  ASSERT_TRUE(controller_info_value(46, info, wwn));
  // The first two places are the fixed letters XX; the six bytes from offset 160 follow in
  // lower-case hex.
  EXPECT_EQ(wwn.text, "XX XX a0 a1 a2 a3 a4 a5");
  EXPECT_EQ(wwn.type, uint32_t(kAttributeString));
  // One byte short of 260 is refused whatever the attribute, so a cut record gives no values at
  // all.
  EXPECT_FALSE(controller_info_value(2, std::span<const uint8_t>(info).first(259), wwn));
}

TEST(ControllerValues, FirmwareTexts) {
  auto info = controller_info();
  EXPECT_EQ(firmware_text(info), "5.08-0-02");   // older types: turn and build
  // Byte 74 selects the form of the text. With 20 the build 2 was padded to "02" behind the turn;
  // with 100 the turn drops out and the build stands alone.
  info[74] = 100;
  proto::put_u16le(&info[40], 47);
  EXPECT_EQ(firmware_text(info), "5.08-47");     // types 98-109: the build only
  info[33] = 6;
  info[32] = 99;
  EXPECT_EQ(firmware_text(info), "6.99-47");
}

TEST(ControllerValues, StatisticsSums) {
  std::array<uint8_t, 64> sums{};
  auto v = [&](int a) { return int_of(statistics_sum_value, a, sums); };
  // The steps build on one another: the record starts all zero and each write stays for the checks
  // after it.
  EXPECT_EQ(v(36), 0u);   // nothing read: 0
  proto::put_u32le(&sums[24], 0);
  proto::put_u32le(&sums[28], 5u << 10);
  // Hits are scaled by 2^10 before the percentage: 5 << 10 becomes 5, and 5 x 100 is 500. With 20
  // << 10 read, the same hits give 500 / 20 = 25.
  EXPECT_EQ(v(36), 500u);   // hits but no data read: h x 100
  proto::put_u32le(&sums[24], 20u << 10);
  EXPECT_EQ(v(36), 25u);
  proto::put_u32le(&sums[20], 77);
  proto::put_u32le(&sums[44], 3u << 10);
  // This sum is passed on unscaled; shifted by 10 like its neighbours, 77 would read 0.
  EXPECT_EQ(v(32), 77u);
  EXPECT_EQ(v(33), 20u);
  EXPECT_EQ(v(40), 3u);
  AttributeValue c;
  ASSERT_TRUE(statistics_sum_value(39, sums, c));
  EXPECT_EQ(c.type, uint32_t(kAttributeCounter));
}

TEST(DriveValues, LogicalDriveRecord) {
  std::array<uint8_t, 128> rec{};
  rec[10] = 9;            // critical (new interface)
  // One byte carries two attributes: the low seven bits give level 5 as attribute 4, the top bit
  // gives 128 as attribute 5.
  rec[11] = 0x85;         // RAID 5, write back
  // Sizes are in blocks of 512 bytes, 2^11 of them to a megabyte, so this reads 4096.
  proto::put_u32le(&rec[40], 4096u << 11);
  auto v = [&](int a, bool ni) {
    AttributeValue out;
    return number(logical_drive_value(a, rec, ni, 65536, out), out);
  };
  // The same state byte is mapped for the new interface, 9 to 4, and handed on as it is for the
  // older ones.
  EXPECT_EQ(v(3, true), 4u);
  EXPECT_EQ(v(3, false), 9u);
  EXPECT_EQ(v(4, false), 5u);
  EXPECT_EQ(v(5, false), 128u);
  EXPECT_EQ(v(6, false), 4096u);
  // Attribute 8 returns the block size the caller passes in; it does not come from the record.
  EXPECT_EQ(v(8, false), 65536u);
  for (auto [state, mapped] : {std::pair{1, 3u}, {8, 255u}, {9, 4u}, {3, 0u}}) {
    rec[10] = uint8_t(state);
    EXPECT_EQ(v(3, true), mapped) << state;
  }
  AttributeValue text;
  ASSERT_TRUE(logical_drive_value(11, rec, false, 0, text));
  EXPECT_EQ(text.text, "Raid5");
  // The index is the level. Levels 2, 4 and 8 have no text and must give an empty string.
  const char *names[] = {"Raid0", "Raid1", "", "Raid3", "", "Raid5", "Raid0+1", "JBOD", ""};
  for (uint32_t level = 0; level < 9; ++level) EXPECT_EQ(raid_level_text(level), names[level]) << level;
  // With shift 0 the second argument is the answer. Otherwise the size is 256 << shift: 1 gives
  // 512 and 8 gives 65536. A shift of 40 does not fit 32 bits and gives 0.
  EXPECT_EQ(block_shift_size(0, 0), 0u);
  EXPECT_EQ(block_shift_size(0, 512), 512u);
  EXPECT_EQ(block_shift_size(1, 0), 512u);
  EXPECT_EQ(block_shift_size(8, 0), 65536u);
  EXPECT_EQ(block_shift_size(40, 0), 0u);
}

TEST(DriveValues, HitPercentagePast43MillionBlocks) {
  std::array<uint8_t, 128> rec{};
  proto::put_u32le(&rec[52], 43000000);   // blocks read
  proto::put_u32le(&rec[60], 42000000);   // cache hits: x 100 passes 2^32
  auto v = [&](int a) { return int_of(logical_statistics_value, a, rec); };
  // 4200000000 / 43000000 is 97.67, and the fraction is dropped.
  EXPECT_EQ(v(7), 97u);
  EXPECT_EQ(v(4), 43000000u >> 11);
  proto::put_u32le(&rec[52], 0);
  // No blocks read gives 0 here even though hits are recorded, unlike the statistics sums, where
  // the hits x 100 remain.
  EXPECT_EQ(v(7), 0u);
}

TEST(DeviceValues, PhysicalDeviceRecord) {
  std::array<uint8_t, 256> rec{};
  rec[11] = 0;
  rec[16] = 0;
  rec[20] = 0x02;
  rec[22] = 0x01;
  rec[23] = 0x01;
  // Four different numbers make a mixed-up offset visible: attributes 11 to 14 expect 1, 2, 4, 3,
  // which is not the order of the bytes.
  rec[24] = 4;
  rec[25] = 1;
  rec[26] = 2;
  rec[27] = 3;
  rec[31] = 5;
  proto::put_u32le(&rec[76], 2048u * 100);
  // The texts are copied without a terminator. This one fills its 8 bytes and runs straight into
  // the next field, so the field length has to end it, and its trailing blanks stay. The shorter
  // text after it ends at the zero bytes of the record.
  std::copy_n("VEXIL   ", 8, &rec[108]);
  std::copy_n("DISK-1", 6, &rec[116]);
  std::copy_n("1.0A", 4, &rec[132]);
  auto v = [&](int a, bool ni) {
    AttributeValue out;
    return number(physical_device_value(a, rec, ni, out), out);
  };
  EXPECT_EQ(v(5, true), 3u);
  EXPECT_EQ(v(9, true), 100u);
  EXPECT_EQ(v(11, true), 1u);
  EXPECT_EQ(v(12, true), 2u);
  EXPECT_EQ(v(13, true), 4u);
  EXPECT_EQ(v(14, true), 3u);
  EXPECT_EQ(v(19, true), 1u);
  EXPECT_EQ(v(20, true), 5u);
  AttributeValue t;
  ASSERT_TRUE(physical_device_value(6, rec, true, t));
  EXPECT_EQ(t.text, "VEXIL   ");
  ASSERT_TRUE(physical_device_value(7, rec, true, t));
  EXPECT_EQ(t.text, "DISK-1");
  ASSERT_TRUE(physical_device_value(8, rec, true, t));
  EXPECT_EQ(t.text, "1.0A");

  // State: absent reads 5; new interface maps, older families pass known values.
  struct Case {
    uint8_t present, state;
    bool ni;
    uint32_t want;
  } cases[] = {{0, 1, true, 5},    {1, 0, true, 5},    {1, 3, true, 2},     {1, 4, true, 4},
               {1, 8, true, 0},    {1, 0x21, true, 16}, {1, 0x82, true, 130}, {1, 0x10, true, 6},
               {1, 0, false, 0},   {1, 2, false, 2},   {1, 16, false, 16},  {1, 130, false, 130},
               {1, 1, false, 6},   {0, 3, false, 5}};
  // A number can mean different things by family: state 16 reads 6 on the new interface and 16 on
  // the older ones, state 0 reads 5 and 0. Presence is looked at first, so state 1 on the new
  // interface reads 5 when absent and 3 when present, as above.
  for (const Case &c : cases) {
    rec[23] = c.present;
    rec[22] = c.state;
    EXPECT_EQ(v(5, c.ni), c.want) << int(c.present) << " " << int(c.state) << " " << c.ni;
  }
  rec[16] = 1;   // a tape has no size
  // The block count in the record is still 2048 x 100; the device type alone turns the size into
  // 0.
  EXPECT_EQ(v(9, true), 0u);
  EXPECT_EQ(v(10, true), 1u);
}

TEST(DeviceValues, BusTexts) {
  // The speed depends on the width. At 1 bit, 1000 gives a tenth, 100; at 16 bits, 40 is
  // multiplied by the two bytes, 80. Only a width of exactly 1 takes the singular.
  EXPECT_EQ(bus_texts(1000, 1), (std::array<std::string, 2>{"100 MB", "1 bit"}));
  EXPECT_EQ(bus_texts(40, 16), (std::array<std::string, 2>{"80 MB", "16 bits"}));
  EXPECT_EQ(bus_texts(0, 0), (std::array<std::string, 2>{"0 MB", "0 bits"}));
}

TEST(CabinetValues, ElementCounts) {
  // The last number is the cabinet. The fourth fan belongs to cabinet 2 and is left out, so the
  // count is 3.
  std::vector<EnvElement> fans = {{0, 0, 1}, {2, 0, 1}, {1, 0, 1}, {1, 0, 2}};
  ElementCounts f = count_elements(kElementFans, fans, 1);
  EXPECT_EQ(f.count, 3u);
  EXPECT_EQ(f.failed, 1u);
  EXPECT_EQ(f.critical, 1u);
  std::vector<EnvElement> supplies = {{0, 0, 1}, {2, 0, 1}, {1, 0, 1}};
  // The meaning of a state depends on the kind of element: 0, 2 and 1 were three fans, but count
  // as only two power supplies.
  ElementCounts p = count_elements(kElementPowerSupplies, supplies, 1);
  EXPECT_EQ(p.count, 2u);
  EXPECT_EQ(p.failed, 1u);
  std::vector<EnvElement> sensors = {{0x05, 0, 2}, {0x02, 0, 2}, {0x01, 0, 2}, {0x04, 0, 2}};
  ElementCounts s = count_elements(kElementTemperatureSensors, sensors, 2);
  EXPECT_EQ(s.count, 3u);
  EXPECT_EQ(s.failed, 1u);
  EXPECT_EQ(s.critical, 1u);
  EXPECT_EQ(count_elements(kElementSpeakers, {{1, 0, 1}, {0, 0, 1}}, 1).count, 1u);
}

TEST(EventValues, FieldsByClass) {
  // Bytes 1 to 4 show in the result which byte landed in which field; -1 marks a field the class
  // does not fill.
  const uint8_t b[4] = {1, 2, 3, 4};
  auto f = [&](uint32_t code) { return event_fields(trap_class(code), std::span<const uint8_t, 4>(b, 4)); };
  // Class 2 (0x80): controller and logical drive; channel, target, LUN -1.
  EXPECT_EQ(f(0x80), (std::array<int32_t, 10>{1, -1, -1, -1, 4, -1, -1, -1, -1, -1}));
  EXPECT_EQ(f(0x01), (std::array<int32_t, 10>{1, 2, 3, 4, -1, -1, -1, -1, -1, -1}));
  EXPECT_EQ(f(0x102), (std::array<int32_t, 10>{1, 2, -1, -1, -1, 3, 4, -1, -1, -1}));
  // Byte 2 fills two fields in this class, the second and the sixth.
  EXPECT_EQ(f(0x140), (std::array<int32_t, 10>{1, 2, -1, -1, -1, 2, -1, -1, -1, 3}));
  // Codes without fields of their own, known or not, must leave all ten at -1.
  EXPECT_EQ(f(0x3F), (std::array<int32_t, 10>{-1, -1, -1, -1, -1, -1, -1, -1, -1, -1}));
  EXPECT_EQ(f(0x999), (std::array<int32_t, 10>{-1, -1, -1, -1, -1, -1, -1, -1, -1, -1}));
}

TEST(BatteryValues, DataAndTexts) {
  std::array<uint8_t, 12> data{};
  proto::put_u16le(&data[0], 125);   // minutes
  proto::put_u16le(&data[2], 600);
  proto::put_u16le(&data[4], 59);
  data[6] = 80;
  data[7] = 3;
  data[8] = 2;
  data[10] = 0x30;
  auto v = [&](int a) { return int_of(battery_value, a, data); };
  // Minutes become whole hours, rounded down: 125 gives 2, 600 gives 10 and 59 gives 0.
  EXPECT_EQ(v(4), 2u);
  EXPECT_EQ(v(5), 10u);
  EXPECT_EQ(v(6), 0u);
  EXPECT_EQ(v(7), 80u);
  EXPECT_EQ(v(8), 3u);
  EXPECT_EQ(v(3), 2u);
  EXPECT_EQ(v(2), 0x30u);
  AttributeValue t;
  ASSERT_TRUE(battery_value(9, data, t));
  EXPECT_EQ(t.text, "Discharging");
  EXPECT_EQ(battery_state_text(0), "Ok");
  // 255 has all the bits set that the other texts test for, so it must be recognised as a whole
  // value before them.
  EXPECT_EQ(battery_state_text(255), "No BBU Present");
  // The alarm bit outranks the low bit: 0x81 has both, and 0x01 alone gives the text below.
  EXPECT_EQ(battery_state_text(0x81), "Low Power Alarm");
  EXPECT_EQ(battery_state_text(0x01), "No Recondition Since Power On");
  EXPECT_EQ(battery_state_text(0x0C), "Last Warning on Low Battery");
  // Attribute 2 lies at byte 10, inside these 11 bytes, yet the record is refused because it is
  // not whole.
  EXPECT_FALSE(battery_value(2, std::span<const uint8_t>(data).first(11), t));
}

} // namespace
