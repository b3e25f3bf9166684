// The logical controller table: pairs seen through two paths, a slot 0
// controller that does not answer, rescans, the 32-entry bound, an empty
// host; and the fail-over of commands between the paths of a pair.
#include "tests/kel/kel_fixture.h"

#include "platform/bus_scan.h"
#include "platform/raw_tables.h"
#include "kel/kel_frame.h"

namespace {

using namespace keltest;

// Each test brings its own set of units and then checks the library through its calls, its
// internal table and the journal of commands sent. The two helpers keep the tests free of fixed
// path numbers and of unwritten results.
class ControllerTable : public KelTest {
protected:
  uint32_t count() {
    // 99 is more than the table can hold, so a call that returns success without storing a count
    // shows up in the comparison.
    uint32_t n = 99;
    EXPECT_EQ(kelGetNumControllers(n), 0u);
    return n;
  }
  // The raw path whose device is /dev/<sg>.
  uint8_t rawPath(const std::string &sg) {
    // Raw path numbers depend on the order of listing, so tests name the device and look its
    // number up. A miss is recorded as a failure as well as returned, since KEL_NO_PATH is itself
    // an expected value in some comparisons.
    for (uint32_t j = 0; j < numRawControllers; ++j)
      if (std::string(ctlrHandle[j].name) == "/dev/" + sg) return uint8_t(j);
    ADD_FAILURE() << sg << " is no raw path";
    return KEL_NO_PATH;
  }
};

TEST_F(ControllerTable, PairSeenThroughTwoPathsIsOneControllerInEitherOrder) {
  for (bool slot1First : {false, true}) {
    SCOPED_TRACE(slot1First ? "slot 1 listed first" : "slot 0 listed first");
    json scenario = fixture("two_internal_one_pair");
    // Entries 2 and 3 are the two halves of the pair, behind the two internal controllers.
    // Swapping them changes only which half is discovered first; the slots checked below must come
    // out the same.
    if (slot1First) std::swap(scenario["controllers"][2], scenario["controllers"][3]);
    start(scenario);
    ASSERT_EQ(count(), 3u);
    const ControllerEntry &pair = kelState().ControllerInfo[kPair];
    EXPECT_EQ(pair.slot0Path, rawPath("sg0"));
    EXPECT_EQ(pair.slot1Path, rawPath("sg1"));
    EXPECT_EQ(pair.currentPath, pair.slot0Path);  // slot 0 is preferred
    EXPECT_EQ(pair.faultTolerant, 1);
    EXPECT_EQ(pair.channelCount, 4);
    EXPECT_EQ(kelState().currentTransaction[kPair], -1);
    for (uint32_t internal : {kPci0, kPci1}) {
      EXPECT_EQ(kelState().ControllerInfo[internal].slot1Path, KEL_NO_PATH);
      EXPECT_EQ(kelState().ControllerInfo[internal].faultTolerant, 0);
    }
    // The output starts at the opposite of the expected answer, so a call that leaves it untouched
    // fails the check.
    uint8_t slot0 = 0;
    EXPECT_EQ(kelIsSlot0Controller(kPair, slot0), 0u);
    EXPECT_EQ(slot0, 1);
    EXPECT_NE(trace().find("InitControllers: Found Partner 2\n"), std::string::npos);
  }
}

TEST_F(ControllerTable, Slot1IsCurrentWhenSlot0DoesNotAnswer) {
  // Scan and table building run as separate steps here, because the unit has to go silent between
  // them. The scan has already made sg0 a raw path, and InitControllers then meets a path that
  // exists but gives no answer.
  load(fixture("two_internal_one_pair"));
  ASSERT_EQ(psBusScan(KEL_DEVICES_INTERNAL | KEL_DEVICES_EXTERNAL, 0), 0u);
  control({{"cmd", "pair_fail"}, {"controller", "sanA"}});  // found by the scan, silent since
  InitControllers(0);
  ASSERT_EQ(count(), 3u);
  const ControllerEntry &pair = kelState().ControllerInfo[kPair];
  // The silent path still gets its slot in the entry, so the pair keeps both routes. Only
  // currentPath moves to slot 1.
  EXPECT_EQ(pair.slot0Path, rawPath("sg0"));
  EXPECT_EQ(pair.slot1Path, rawPath("sg1"));
  EXPECT_EQ(pair.currentPath, rawPath("sg1"));
  uint8_t slot0 = 1;
  EXPECT_EQ(kelIsSlot0Controller(kPair, slot0), 0u);
  EXPECT_EQ(slot0, 0);
  EXPECT_NE(trace().find("InitControllers: GetControllerInfo failed on controller"), std::string::npos);
}

TEST_F(ControllerTable, RescanKeepsNumbersAndSetsOnlyTheNewClock) {
  start(fixture("two_internal_one_pair"));
  // The entries are copied by value; a reference into the table would show the state after the
  // rescan and compare it with itself.
  std::vector<ControllerEntry> before(kelState().ControllerInfo.begin(), kelState().ControllerInfo.begin() + 3);
  // Start-up has set a clock in each of these units, as the assertion confirms. Erasing it makes a
  // second setting visible: if the rescan wrote the clock of a known controller, the key would be
  // back.
  for (const char *id : {"pci0", "pci1", "sanA"}) {
    ASSERT_TRUE(unitOf(id).stores.count("real_time_clock")) << id;
    unitOf(id).stores.erase("real_time_clock");
  }
  control({{"cmd", "plug"},
           {"controller",
            {{"id", "ext9"}, {"interface", "external"}, {"serial", "KS00000000000009"},
             {"paths", {{{"sg", "sg9"}, {"host", 3}}}}}}});
  EXPECT_EQ(kelRescanControllers(), 0u);
  // The three known controllers keep 0 to 2 and the plugged one is appended as number 3.
  ASSERT_EQ(count(), 4u);
  for (uint32_t n = 0; n < 3; ++n) {
    EXPECT_EQ(kelState().ControllerInfo[n].slot0Path, before[n].slot0Path) << n;
    EXPECT_EQ(kelState().ControllerInfo[n].slot1Path, before[n].slot1Path) << n;
  }
  for (const char *id : {"pci0", "pci1", "sanA"}) EXPECT_FALSE(unitOf(id).stores.count("real_time_clock")) << id;
  // A clock that was never set would give an empty value here, whose size 0 fails the check.
  EXPECT_EQ(unitOf("ext9").stores["real_time_clock"].size(), 8u);
  std::array<uint8_t, KEL_CONTROLLER_INFO_SIZE> info;
  ASSERT_EQ(kelGetControllerInfo(3, info), 0u);
  // The serial number is 16 characters from offset 0x60. The length is passed explicitly, so the
  // check needs no terminator behind it. It proves that entry 3 is the plugged unit.
  EXPECT_EQ(std::string(reinterpret_cast<char *>(&info[0x60]), 16), "KS00000000000009");
}

TEST_F(ControllerTable, StopsAtThirtyTwoControllers) {
  // Each unit has one path with its own target number, so none can be merged as a pair: 33 units
  // give 33 raw paths, one more than the logical table takes.
  json controllers = json::array();
  for (int i = 0; i < 33; ++i)
    controllers.push_back({{"id", "ext" + std::to_string(i)},
                           {"interface", "external"},
                           {"paths", {{{"sg", "sg" + std::to_string(i)}, {"host", 1}, {"target", i}}}}});
  start({{"controllers", controllers}});
  EXPECT_EQ(psGetNumRawControllers(), 33u);
  EXPECT_EQ(count(), 32u);
  EXPECT_NE(trace().find("InitControllers: controller table full\n"), std::string::npos);
  // With one path per controller the logical and raw numbers agree up to 31, the last entry. Raw
  // path 32 exists, but no logical controller leads to it.
  EXPECT_EQ(kelGetCurrentRawController(31), 31);
  EXPECT_EQ(kelGetCurrentRawController(32), KEL_NO_PATH);
}

TEST_F(ControllerTable, EmptyHostHasNoControllers) {
  start({{"controllers", json::array()}});
  EXPECT_EQ(count(), 0u);
  std::array<uint8_t, KEL_CONTROLLER_INFO_SIZE> info;
  // Valid numbers run from 0 to the count less one, so with a count of 0 even controller 0 is
  // refused.
  EXPECT_EQ(kelGetControllerInfoChecked(0, info), KEL_ERR_INVALID_CONTROLLER);
  EXPECT_NE(trace().find("kelGetControllerInfo: Error: Invalid controller number\n"), std::string::npos);
}

TEST_F(ControllerTable, ShippedScenarioGivesOneControllerPerInternalAndPerPair) {
  start(shippedScenario("default"));
  EXPECT_EQ(count(), 2u);  // pci0 and the pair san0a/san0b; the plain disk is no controller
  uint32_t path = 9;
  EXPECT_EQ(kelGetTransferPath(0, path), 0u);
  EXPECT_EQ(path, 0u);
  EXPECT_EQ(kelGetTransferPath(1, path), 0u);
  // Path 0 already belongs to controller 0. The test leaves open which path of the pair is
  // current.
  EXPECT_NE(path, 0u);
  EXPECT_NE(kelState().ControllerInfo[1].slot1Path, KEL_NO_PATH);
}

// ---- Fail-over between the paths of a pair --------------------------------

TEST_F(ControllerTable, Slot0PathFailingWithoutSenseKey9FailsOverToSlot1) {
  start(fixture("two_internal_one_pair"));
  // The path fails after start-up, so the table still has sg0 as the current path and the first
  // command goes there.
  control({{"cmd", "path_fail"}, {"sg", "sg0"}});
  size_t mark = journalSize();
  std::array<uint8_t, KEL_CONTROLLER_INFO_SIZE> info;
  ASSERT_EQ(kelGetControllerInfoChecked(kPair, info), 0u);
  EXPECT_EQ(info[0], 1);  // the slot byte: answered by the slot 1 controller
  std::vector<Sent> commands = sent(mark);
  ASSERT_EQ(commands.size(), 2u);
  EXPECT_EQ(commands[0].where, "/dev/sg0");
  // The word splits into SCSI status 0x02 and code 0x020400, whose sense key is 2. That is not the
  // key 9 of a controller's own refusal, so the command is sent again through the other path.
  EXPECT_EQ(commands[0].status, 0x02020400u);  // NOT READY
  EXPECT_EQ(commands[1].where, "/dev/sg1");
  EXPECT_EQ(commands[1].subCode(), 1);
  // The switch lasts: later commands start on sg1 instead of trying the failed path first.
  EXPECT_EQ(kelGetCurrentRawController(kPair), rawPath("sg1"));
  uint8_t slot0 = 1;
  EXPECT_EQ(kelIsSlot0Controller(kPair, slot0), 0u);
  EXPECT_EQ(slot0, 0);
}

// A failure on the path itself carries no sense data; the platform packs it
// to the word of the controller's status 0x8105, yet it is no refusal.
TEST_F(ControllerTable, PathFailureWithoutSenseFailsOverAndBothFailingIsACommunicationError) {
  for (const char *mode : {"transport", "no_sense"}) {
    SCOPED_TRACE(mode);
    start(fixture("two_internal_one_pair"));
    control({{"cmd", "inject"}, {"controller", "sanA"}, {"sub_opcode", 1}, {"mode", mode}});
    size_t mark = journalSize();
    std::array<uint8_t, KEL_CONTROLLER_INFO_SIZE> info;
    ASSERT_EQ(kelGetControllerInfoChecked(kPair, info), 0u);
    EXPECT_EQ(info[0], 1);  // answered by the slot 1 controller
    std::vector<Sent> commands = sent(mark);
    ASSERT_EQ(commands.size(), 2u);
    EXPECT_EQ(commands[0].where, "/dev/sg0");
    // This has the same form as the refusal 0x02098109 in the next test, with 09 as sense key, yet
    // here a second command must follow. The word alone therefore can't decide between fail-over
    // and refusal.
    EXPECT_EQ(commands[0].status, 0x02098105u);
    EXPECT_EQ(commands[1].where, "/dev/sg1");
    EXPECT_EQ(kelGetCurrentRawController(kPair), rawPath("sg1"));

    // Both paths fail: a failure, never the controller's "invalid system drive".
    for (const char *id : {"sanA", "sanB"})
      control({{"cmd", "inject"}, {"controller", id}, {"sub_opcode", 1}, {"mode", mode}});
    mark = journalSize();
    EXPECT_EQ(kelGetControllerInfoChecked(kPair, info), KEL_ERR_DRIVER_COMMUNICATION);
    // Two commands mean one attempt and one resend. The fail-over doesn't go back and forth
    // between two dead paths.
    EXPECT_EQ(sent(mark).size(), 2u);
    EXPECT_NE(trace().find("VQRCIOCTL_GETCONTROLLERINFO failed on raw controller"), std::string::npos);
    kelTerminate();
  }
}

TEST_F(ControllerTable, RefusalByTheControllerIsNotSentAgain) {
  start(fixture("two_internal_one_pair"));
  // Sub-opcode 208 is the command behind kelGetControllerParameters. An explicit status makes the
  // controller itself answer with an error, unlike the transport modes above.
  control({{"cmd", "inject"}, {"controller", "sanA"}, {"sub_opcode", 208}, {"status", 0x8109}});
  size_t mark = journalSize();
  std::array<uint8_t, KEL_CONTROLLER_PARAMETERS_SIZE> parameters;
  EXPECT_EQ(kelGetControllerParameters(kPair, parameters), KEL_CTL_INVALID_PARAMETER);
  std::vector<Sent> commands = sent(mark);
  // The controller received the command and refused it, so the other path would bring nothing new.
  // One command is sent, the error is returned and sg0 stays current.
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_EQ(commands[0].where, "/dev/sg0");
  EXPECT_EQ(commands[0].status, 0x02098109u);
  EXPECT_EQ(kelGetCurrentRawController(kPair), rawPath("sg0"));
  EXPECT_NE(trace().find("kelGetControllerParameters Error: Illegal parameter in command\n"), std::string::npos);
}

TEST_F(ControllerTable, BadControllerNumbersAreRefusedBeforeAnythingIsSent) {
  start(fixture("two_internal_one_pair"));
  size_t mark = journalSize();
  std::array<uint8_t, KEL_CONTROLLER_INFO_SIZE> info;
  // The fixture has controllers 0 to 2, so 3 is the first number out of range.
  EXPECT_EQ(kelGetControllerInfo(3, info), KEL_ERR_INVALID_CONTROLLER);
  EXPECT_EQ(kelSetRealTimeClock(3), KEL_ERR_INVALID_CONTROLLER);
  KelCommandBlock block{};
  // An internal controller exists but has no slot 1 path, while slot 2 in the next call exists for
  // no controller. The two cases have separate log messages, both checked below.
  EXPECT_EQ(SendRawCommand(block, nullptr, 0, kPci0, 1, KEL_DIR_NONE, 113), KEL_ERR_INVALID_CONTROLLER);
  EXPECT_EQ(SendRawCommand(block, nullptr, 0, kPair, 2, KEL_DIR_NONE, 113), KEL_ERR_INVALID_CONTROLLER);
  // An unchanged journal proves that the checks come before the first command, not after a failed
  // one.
  EXPECT_EQ(journalSize(), mark);
  std::string log = trace();
  EXPECT_NE(log.find("SendCommand: Invalid controller number (3) specified.\n"), std::string::npos);
  EXPECT_NE(log.find("kelSetRealTimeClock: Error: Invalid controller number\n"), std::string::npos);
  EXPECT_NE(log.find("SendRawCommand: Invalid slot/controller combination\n"), std::string::npos);
  EXPECT_NE(log.find("SendRawCommand: Invalid controller slot number (2) specified.\n"), std::string::npos);
}

} // namespace
