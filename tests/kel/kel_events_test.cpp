// Health status, events by sequence number, and the translation of an
// event record with the built-in definition table.
#include "tests/kel/kel_fixture.h"

#include "kel/event_table.h"
#include "protocol/bytes.h"

#include <cstring>
#include <map>
#include <set>

namespace {

using namespace keltest;

// Every test of this class runs on the two_internal_one_pair fixture with the library initialized.
// translate() is the shared path: it builds an event record by hand, has the library translate it
// for one controller and cuts the result into its five texts.
class Events : public KelTest {
protected:
  void SetUp() override {
    KelTest::SetUp();
    start(fixture("two_internal_one_pair"));
  }
  struct Texts {
    std::string message, severity, cause, action, location;
  };
  // The record is zero except for the code at byte 8, the location at 12 and the parameter at 20,
  // all little-endian. The texts are read whatever status is expected, so a refused call must also
  // leave terminated fields.
  Texts translate(uint32_t controller, uint32_t code, uint32_t location, uint32_t parameter = 0,
                  uint32_t expected = 0) {
    std::array<uint8_t, KEL_EVENT_SIZE> event{};
    proto::put_u32le(&event[8], code);
    proto::put_u32le(&event[12], location);
    proto::put_u32le(&event[20], parameter);
    std::array<uint8_t, KEL_TRANSLATION_SIZE> result;
    // A field the library never writes holds no zero byte, so the termination check below fails.
    // Without the fill, leftover zeros on the stack could pass for an empty text.
    result.fill(0xEE);
    EXPECT_EQ(kelTranslateEvent(controller, event, result), expected);
    auto text = [&](size_t offset, size_t size) {
      const char *p = reinterpret_cast<const char *>(&result[offset]);
      EXPECT_LT(strnlen(p, size), size) << "field at " << offset << " is not terminated";
      return std::string(p, strnlen(p, size));
    };
    return {text(KEL_TEXT_MESSAGE, 256), text(KEL_TEXT_SEVERITY, 64), text(KEL_TEXT_CAUSE, 1024),
            text(KEL_TEXT_ACTION, 512), text(KEL_TEXT_LOCATION, 128)};
  }
};

TEST_F(Events, SequenceNumberTravelsInBothHalves) {
  size_t mark = journalSize();
  std::array<uint8_t, KEL_EVENT_SIZE> event;
  EXPECT_EQ(kelGetEvent(kPci0, 0x12345678, event), KEL_CTL_INVALID_PARAMETER);  // no such event
  for (uint32_t controller : {kPci0, kPair}) EXPECT_NE(kelGetEvent(controller, 0x12345678, event), 0u);
  std::vector<Sent> commands = sent(mark);
  // One command for the single call and one for each turn of the loop, so a refused read is not
  // sent again.
  ASSERT_EQ(commands.size(), 3u);
  for (const Sent &s : commands) {  // the kernel's mailbox and the SCSI form alike
    SCOPED_TRACE(s.where);
    EXPECT_EQ(s.subCode(), 21);
    // 0x12345678 splits into the low half 0x5678 in bytes 22 and 23 and the high half 0x1234 in
    // bytes 16 and 17, both low byte first.
    EXPECT_EQ(s.block[22], 0x78);
    EXPECT_EQ(s.block[23], 0x56);
    EXPECT_EQ(s.block[16], 0x34);
    EXPECT_EQ(s.block[17], 0x12);
  }
  EXPECT_NE(trace().find("kelGetEvent Error: Invalid parameter in CDB\n"), std::string::npos);

  event.fill(0xEE);
  ASSERT_EQ(kelGetEvent(kPci0, 1, event), 0u);
  EXPECT_EQ(proto::get_u32le(&event[4]), 1u);
  EXPECT_EQ(proto::get_u32le(&event[8]), 1u);  // the fixture's second event
  EXPECT_EQ(event[13], 1);
  EXPECT_EQ(event[14], 5);

  std::array<uint8_t, KEL_HEALTH_STATUS_SIZE> health;
  ASSERT_EQ(kelGetHealthStatus(kPci0, health), 0u);
  // Event numbers start at 0, so with events 0 and 1 stored the next one is 2.
  EXPECT_EQ(proto::get_u32le(&health[40]), 2u);  // the next event number
  control({{"cmd", "inject"}, {"controller", "pci0"}, {"sub_opcode", 17}, {"status", 0x8106}});
  // The injected 0x8106 comes back as the low 16 bits, with 0x0209 kept above it.
  EXPECT_EQ(kelGetHealthStatus(kPci0, health), 0x02098106u);  // whole, not split
}

TEST_F(Events, TranslationOfCodesAndLocations) {
  Texts wayvane = translate(kPci0, 0x3F, 0x04030201);
  EXPECT_EQ(wayvane.message, "A storage access path has come online.");
  EXPECT_EQ(wayvane.severity, "Information");
  EXPECT_EQ(wayvane.location, "wayvane: Curr HBTL: 1,2,3,4 ");

  // The controller number comes from the argument, since the location's low byte is 0 and the text
  // says 2. Byte 1 gives channel 1 and byte 2 gives target 5.
  Texts online = translate(kPair, 0x1, 0x00050100);
  EXPECT_EQ(online.location, "ctl: 2 chn: 1 tgt: 5 ");
  EXPECT_EQ(online.cause, "Rebuild completed.\nPhysical disk was configured.\nManual on-line was done.");
  EXPECT_EQ(online.action, "None.");

  Texts pfa = translate(kPci0, 0x4, 0);
  EXPECT_EQ(pfa.severity, "Warning");
  EXPECT_EQ(pfa.action, "Refer to the enclosure manufacturer's service manual.");

  Texts sensor = translate(kPci1, 0x120, 0x04030201);  // category 6: the fourth number is bits 24-27
  EXPECT_EQ(sensor.location, "ctl: 1 chn: 2 tgt: 255 Heat Sensor: 4 ");

  EXPECT_EQ(translate(kPci0, 0x206, 0, 0xBEEF).location, "ctl: 0 param: 0xbeef ");
  // Byte 1 (0x02) is printed ahead of byte 2 (0x03), hence 0x0203 from 0x00030200.
  EXPECT_EQ(translate(kPci0, 0x326, 0x00030200).location, "ctl: 0 Abort Code: 0x0203 ");
  EXPECT_EQ(translate(kPci0, 0x41, 0x04030201).location,
            "wayvane: Prev HBTL: 1,2,3,4 Curr HBTL: 1,2,3,4 ");
  // Three blanks are not an empty text, so the next test can ask for a non-empty location even
  // with all ones.
  EXPECT_EQ(translate(kPci0, 0x180, 0xFFFFFFFF).location, "   ");

  // An unknown code is no error: the status is 0 and the fields are empty. The table's last entry,
  // "Event undefined", does not stand in for it.
  Texts unknown = translate(kPci0, 0x1234, 0x04030201);
  for (const std::string *t : {&unknown.message, &unknown.severity, &unknown.cause, &unknown.action, &unknown.location})
    EXPECT_EQ(*t, "");
  Texts refused = translate(3, 0x1, 0, 0, KEL_ERR_INVALID_CONTROLLER);
  EXPECT_EQ(refused.message, "");
  EXPECT_NE(trace().find("kelTranslateEvent: Error: Invalid controller number\n"), std::string::npos);
}

TEST_F(Events, EveryDefinitionTranslatesWithAnAllOnesLocation) {
  for (const EventDefinition &d : kelEventDefinitions()) {
    SCOPED_TRACE(d.code);
    Texts t = translate(kPair, d.code, 0xFFFFFFFF, 0xFFFFFFFF);
    // Equality with the table's own text also shows that nothing was cut to fit its field.
    EXPECT_EQ(t.message, d.message);
    EXPECT_EQ(t.cause, d.cause);
    EXPECT_EQ(t.action, d.action);
    EXPECT_FALSE(t.location.empty());
  }
}

TEST(EventTable, HoldsTheDefinitionsOfEveryCode) {
  auto table = kelEventDefinitions();
  // The counts are exact, and both maps below add up to 237 as well. A definition added, removed
  // or moved to another severity or category needs the numbers here changed with it.
  ASSERT_EQ(table.size(), 237u);
  EXPECT_EQ(table.back().code, 0xFFFFu);
  EXPECT_STREQ(table.back().message, "Event undefined");
  std::set<uint32_t> codes;
  std::map<std::string, int> severities;
  std::map<uint32_t, int> categories;
  for (const EventDefinition &d : table) {
    SCOPED_TRACE(d.code);
    EXPECT_TRUE(codes.insert(d.code).second) << "code twice";
    ++severities[d.severity];
    ++categories[d.category];
    EXPECT_LT(d.category, KEL_EVENT_CATEGORIES);
    // Strictly less, so that the terminating zero fits too.
    EXPECT_LT(std::strlen(d.message), KEL_EVENT_MESSAGE_MAX);
    EXPECT_LT(std::strlen(d.cause), KEL_EVENT_CAUSE_MAX);
    EXPECT_LT(std::strlen(d.action), 512u);  // fits the translation's field whole
    EXPECT_GT(std::strlen(d.cause), 0u);
    EXPECT_GT(std::strlen(d.action), 0u);
  }
  EXPECT_EQ(severities, (std::map<std::string, int>{
                            {"Information", 87}, {"Warning", 59}, {"Serious", 50}, {"Error", 30}, {"Critical", 11}}));
  EXPECT_EQ(categories, (std::map<uint32_t, int>{{0, 14}, {1, 66}, {2, 42}, {3, 61}, {4, 1}, {5, 1}, {6, 2}, {7, 11},
                                                 {8, 21}, {9, 8}, {10, 2}, {11, 4}, {12, 1}, {13, 1}, {14, 2}}));
}

} // namespace
