// Controller operations over the simulated host: feature bits and the host
// WWN table they size, the clock block, the SMART switch, the debug dump,
// component pages, the shutdown commands and the unsupported counters.
#include "tests/kel/kel_fixture.h"

#include "platform/trace.h"
#include "protocol/bytes.h"

#include <ctime>
#include <unistd.h>

namespace {

using namespace keltest;

class ControllerOps : public KelTest {};

// Builds a controller with a single path, so each one needs its own sg name. The four firmware
// numbers combine as two-digit fields below the first: {8, 19, 99, 99} is 8199999, one below {8,
// 20, 0, 0}, or 8200000.
json externalController(const std::string &id, const std::string &sg, int type, json firmware) {
  return {{"id", id}, {"interface", "external"}, {"type", type}, {"firmware", firmware},
          {"paths", {{{"sg", sg}, {"host", 1}}}}};
}

TEST_F(ControllerOps, FeatureBitsAndTheWwnTableTheySize) {
  start({{"controllers",
          {{{"id", "pci"}, {"interface", "internal"}, {"type", 20}, {"firmware", {9, 99, 0, 0}}},
           externalController("fw820", "sg0", 100, {8, 20, 0, 0}),
           externalController("fw819", "sg1", 98, {8, 19, 99, 99}),
           externalController("type109", "sg2", 109, {7, 0, 0, 0}),
           externalController("fw900", "sg3", 100, {9, 0, 0, 0})}}});
  // Each row pins the first two feature bytes and the number of table bytes the controller stores.
  // The two rows that take 3072 bytes are the ones with 0x04 set in byte1 (0x3F and 0x7F); 0x23,
  // 0x1A and 0x02 lack it and go with 768.
  struct Case {
    uint32_t controller;
    const char *id;
    uint8_t byte0, byte1;
    size_t wwnTable;
  } cases[] = {
      {0, "pci", 0xBE, 0x23, 768},       // internal controllers whatever their firmware
      {1, "fw820", 0x01, 0x3F, 3072},    // 8200000: 0x02, 0x10, 0x08 and 0x25
      {2, "fw819", 0x01, 0x1A, 768},     // 8199999
      {3, "type109", 0x40, 0x02, 768},
      {4, "fw900", 0x91, 0x7F, 3072},    // above 8989999
  };
  // One buffer of the large size serves every row, so the stored size shows how much the call
  // chose to send, not how much it was given.
  std::vector<uint8_t> table(KEL_HOST_WWN_TABLE_LARGE, 0x5A);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.id);
    std::array<uint8_t, 4> bits;
    // The filler makes the zero checks on bytes 2 and 3 meaningful: they pass only if the call
    // wrote those bytes.
    bits.fill(0xEE);
    ASSERT_EQ(kelGetFeatureBits(c.controller, bits), 0u);
    EXPECT_EQ(bits[0], c.byte0);
    EXPECT_EQ(bits[1], c.byte1);
    EXPECT_EQ(bits[2], 0);
    EXPECT_EQ(bits[3], 0);
    ASSERT_EQ(kelSetHostWWNTable(c.controller, table), 0u);
    EXPECT_EQ(unitOf(c.id).stores["host_wwn_table"].size(), c.wwnTable);
  }
  std::array<uint8_t, 1> one{};
  EXPECT_EQ(kelGetFeatureBits(0, one), KEL_ERR_NOT_ENOUGH_MEMORY);
}

TEST_F(ControllerOps, ShortWwnTableIsRefusedAndNothingIsWritten) {
  start(fixture("two_internal_one_pair"));  // the pair wants 3072 bytes
  // One byte short of the 3072 this pair needs. The call must refuse it before sending anything,
  // not send a shorter table.
  std::vector<uint8_t> table(KEL_HOST_WWN_TABLE_LARGE - 1, 1);
  size_t mark = journalSize();
  EXPECT_EQ(kelSetHostWWNTable(kPair, table), KEL_ERR_INVALID_PARAMETER);
  EXPECT_EQ(countSent(175, mark), 0u);
  // Uses count because indexing a standard map would create the entry being tested for.
  EXPECT_FALSE(unitOf("sanA").stores.count("host_wwn_table"));
  std::vector<uint8_t> small(KEL_HOST_WWN_TABLE_SMALL, 2);
  EXPECT_EQ(kelSetHostWWNTable(kPci0, small), 0u);  // an internal controller takes 768
  EXPECT_EQ(unitOf("pci0").stores["host_wwn_table"], small);
}

TEST_F(ControllerOps, ClockBlockCarriesTheHostTime) {
  // Only loads the scenario, because the clock is written during kelInitialize and the two time
  // readings must enclose that call.
  load(fixture("two_internal_one_pair"));
  uint32_t before = uint32_t(std::time(nullptr));
  ASSERT_EQ(kelInitialize(KEL_DEVICES_INTERNAL | KEL_DEVICES_EXTERNAL), 0u);
  uint32_t after = uint32_t(std::time(nullptr));
  for (const char *id : {"pci0", "pci1", "sanA"}) {
    const std::vector<uint8_t> &clock = unitOf(id).stores["real_time_clock"];
    ASSERT_EQ(clock.size(), 8u) << id;
    // The first four bytes hold the seconds, little-endian, and the last four must be zero. A
    // range is checked because the second may change between the two readings.
    uint32_t seconds = proto::get_u32le(clock.data());
    EXPECT_GE(seconds, before);
    EXPECT_LE(seconds, after);
    EXPECT_EQ(proto::get_u32le(clock.data() + 4), 0u);
  }
}

TEST_F(ControllerOps, SmartSwitchAlwaysWritesOnceAndNeverAfterAFailedRead) {
  json scenario = fixture("two_internal_one_pair");
  // Two hex digits per byte, so 256 digits describe 128 bytes and byte 21 sits at digits 42 and
  // 43.
  std::string parameters(256, '0');
  parameters[42] = '0', parameters[43] = '2';  // byte 21 = 0x02: SMART on
  scenario["controllers"][0]["parameters"] = parameters;
  start(scenario);
  uint16_t smart = 0;
  EXPECT_EQ(kelGetSmartParameters(kPci0, smart), 0u);
  EXPECT_EQ(smart, 7);

  // Setting the state it already has still costs one read (208) and one write (209); the call does
  // not skip the write when nothing changes.
  size_t mark = journalSize();
  EXPECT_EQ(kelSetSmartParameters(kPci0, 1), 0u);  // already on
  EXPECT_EQ(countSent(208, mark), 1u);
  EXPECT_EQ(countSent(209, mark), 1u);
  EXPECT_EQ(unitOf("pci0").stores["controller_parameters"][21], 0x02);

  EXPECT_EQ(kelSetSmartParameters(kPci0, 0), 0u);
  EXPECT_EQ(unitOf("pci0").stores["controller_parameters"][21], 0x00);

  // The switch was turned off just before, so a write slipping through after the failed read would
  // show as 0x02 in byte 21. Without a good read there is no page to modify, and the busy status
  // goes back to the caller.
  control({{"cmd", "inject"}, {"controller", "pci0"}, {"sub_opcode", 208}, {"status", 0x8106}});
  mark = journalSize();
  EXPECT_EQ(kelSetSmartParameters(kPci0, 1), KEL_CTL_BUSY);
  EXPECT_EQ(countSent(209, mark), 0u);
  EXPECT_EQ(unitOf("pci0").stores["controller_parameters"][21], 0x00);
}

TEST_F(ControllerOps, DebugDumpFileAndItsStatus) {
  start(fixture("two_internal_one_pair"));
  std::string path = dir->file("dump.txt");
  ASSERT_EQ(kelRetrieveDebugDump(kPair, path.c_str()), 0u);
  std::string text = kivtest::read_file(path);
  std::vector<std::string> lines;
  // Collects only text that ends in a newline, so the count of nine also proves that the last,
  // partial line is terminated.
  for (size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
    lines.push_back(text.substr(at, end - at));
  // An empty line, seven full lines of 16 bytes and one of 15 make 7 * 16 + 15 = 127 bytes, 00 to
  // 7e. Each byte takes three characters, including a trailing space.
  ASSERT_EQ(lines.size(), 9u);
  EXPECT_EQ(lines[0], "");
  EXPECT_EQ(lines[1], "00 01 02 03 04 05 06 07 08 09 0a 0b 0c 0d 0e 0f ");
  for (size_t i = 1; i < 8; ++i) EXPECT_EQ(lines[i].size(), 16u * 3) << i;
  EXPECT_EQ(lines[8], "70 71 72 73 74 75 76 77 78 79 7a 7b 7c 7d 7e ");

  std::array<uint8_t, 4> status{};
  EXPECT_EQ(kelRetrieveDebugDumpStatus(kPci0, status), 0u);
  EXPECT_EQ(status[0], 1);
  // Starting at the journal size less one leaves just the newest command, the status request sent
  // above.
  std::vector<Sent> last = sent(journalSize() - 1);
  ASSERT_EQ(last.size(), 1u);
  EXPECT_EQ(last[0].block[25], 1);
  EXPECT_EQ(last[0].block[30], 4);

  // The unchanged journal shows that the file is opened before any command goes to the controller.
  size_t mark = journalSize();
  EXPECT_EQ(kelRetrieveDebugDump(kPci0, dir->file("no/such/folder/dump.txt").c_str()), KEL_ERR_CANNOT_OPEN_FILE);
  EXPECT_EQ(journalSize(), mark);
  EXPECT_NE(trace().find("kelRetrieveDebugDump: Error: Failed to open file "), std::string::npos);

  // The controller's status comes back with 0x90000 added: 0x812D becomes 0x9812D. The path still
  // held the first dump, so the empty file shows that a failed command costs the caller the
  // earlier contents.
  control({{"cmd", "inject"}, {"controller", "pci0"}, {"sub_opcode", 12}, {"status", 0x812D}});
  EXPECT_EQ(kelRetrieveDebugDump(kPci0, path.c_str()), 0x9812Du);
  EXPECT_EQ(kivtest::read_file(path), "");
}

TEST_F(ControllerOps, DebugDumpThatCannotBeWrittenWholeIsAFailure) {
  // /dev/full opens for writing and refuses every byte, as a full disk does.
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  start(fixture("two_internal_one_pair"));
  // The open succeeds here, so the error has to be noticed while the data is written or flushed.
  EXPECT_EQ(kelRetrieveDebugDump(kPci0, "/dev/full"), KEL_ERR_SYSTEM_LIBRARY);
  EXPECT_NE(trace().find("kelRetrieveDebugDump: Error: Failed to write file /dev/full\n"), std::string::npos);
}

TEST_F(ControllerOps, ComponentsSanMapShutdownAndSingleCommands) {
  start(fixture("two_internal_one_pair"));
  std::vector<uint8_t> page(32, 0x11);
  EXPECT_EQ(_kelComponentSetParameters(kPair, 3, page), 0u);
  std::vector<uint8_t> back(32);
  EXPECT_EQ(_kelComponentGetParameters(kPair, 3, back), 0u);
  EXPECT_EQ(back, page);
  std::vector<uint8_t> info(64);
  EXPECT_EQ(_kelComponentGetInfo(kPair, 3, info), 0u);
  EXPECT_EQ(info[0], 3);
  // One byte over the 4096 limit, which is enough to be refused.
  std::vector<uint8_t> huge(4097);
  EXPECT_EQ(_kelComponentGetInfo(kPci0, 3, huge), KEL_CTL_ALLOCATION_TOO_SMALL);
  EXPECT_NE(trace().find("_kelComponentGetInfo Error: Pages requested would exceed maximum 4096 byte data size\n"),
            std::string::npos);

  std::array<uint8_t, KEL_SAN_MAP_SIZE> map;
  map.fill(0x33);
  EXPECT_EQ(kelWriteSanMap(kPair, 0, 1, map), 0u);
  EXPECT_EQ(unitOf("sanA").stores["san_map_0"].size(), KEL_SAN_MAP_SIZE);
  EXPECT_EQ(unitOf("sanA").stores["san_map_0_flag"], std::vector<uint8_t>{1});
  EXPECT_EQ(kelWriteSanMap(kPair, 40, 0, map), KEL_CTL_INVALID_SYSTEM_DRIVE); // beyond the 32 drives a map has
  EXPECT_NE(trace().find("WriteSanMap Error: kelWriteSanMap: Invalid system drive number specified\n"),
            std::string::npos);

  std::array<uint8_t, 4> status{};
  EXPECT_EQ(kelControllerShutdownStart(kPci0), 0u);
  EXPECT_EQ(kelControllerShutdownStatus(kPci0, status), 0u);
  EXPECT_EQ(status[0], 1);
  // Cancelled after the status has reported a started shutdown, so the cleared flag below is the
  // work of the cancel.
  EXPECT_EQ(kelControllerShutdownCancel(kPci0), 0u);
  EXPECT_FALSE(unitOf("pci0").runtime.shutdown);
  EXPECT_EQ(kelClearInstallationAbort(kPci0), 0u);
  // Slot 1 of the pair is sanB, which is where the byte must land. An internal controller is
  // refused.
  EXPECT_EQ(kelSetSlotSubsystemData(kPair, 1, 0x44), 0u);
  EXPECT_EQ(unitOf("sanB").stores["slot_data_sanB"], std::vector<uint8_t>{0x44});
  EXPECT_EQ(kelSetSlotSubsystemData(kPci0, 1, 0x44), KEL_ERR_INVALID_CONTROLLER);

  uint32_t limits[5] = {};
  EXPECT_EQ(kelGetLimits(kPci0, limits[0], limits[1], limits[2], limits[3], limits[4]), 0u);
  EXPECT_EQ(std::vector<uint32_t>(limits, limits + 5), (std::vector<uint32_t>{64, 32, 32, 64, 256}));
  // Reuses the array: limits[0] held 64 from the internal controller, so reading 1 proves it was
  // overwritten.
  EXPECT_EQ(kelGetLimits(kPair, limits[0], limits[1], limits[2], limits[3], limits[4]), 0u);
  EXPECT_EQ(limits[0], 1u);

  // Capture must start before the call and end with the matching read, since the notice goes to
  // standard output and not to the trace.
  testing::internal::CaptureStdout();
  EXPECT_EQ(kelControllerResetCounters(), KEL_ERR_NOT_SUPPORTED);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "\nkelControllerResetCounters() has not been fully defined at this time.\n");
}

} // namespace
