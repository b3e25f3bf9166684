// The controlled reset and the partner controller of a pair: kill,
// relinquish and their waits, which run in stepped time (no real sleep);
// the slot, simplex and host-connection queries; and patrol read.
#include "tests/kel/kel_fixture.h"

#include <chrono>

namespace {

using namespace keltest;

// Sub-codes as Sent::subCode() reads them from byte 21 of a command block.
constexpr uint8_t kGetInfo = 1, kSubsystemSet = 113, kResetDevice = 144, kKill = 168, kSetClock = 172;

class Partner : public KelTest {
protected:
  void SetUp() override {
    KelTest::SetUp();
    start(fixture("two_internal_one_pair"));
    // Both clocks are read after start(), so the time bounds in the tests leave out what
    // initialization took.
    startReal = std::chrono::steady_clock::now();
    startSim = simNowMs();
  }
  // Simulated time since SetUp, and a check that hardly any real time went.
  uint64_t simElapsedMs() {
    EXPECT_LT(std::chrono::steady_clock::now() - startReal, std::chrono::seconds(20));
    return simNowMs() - startSim;
  }
  // With freeze the partner keeps this status whatever the library sends, which the time-out tests
  // depend on.
  void setPartner(uint32_t status, bool freeze = false) {
    control({{"cmd", "partner"}, {"controller", "sanA"}, {"status", status}, {"freeze", freeze}});
  }
  std::chrono::steady_clock::time_point startReal;
  uint64_t startSim = 0;
};

TEST_F(Partner, ResetWithPartnerWaitsForItToReturn) {
  EXPECT_EQ(kelGetPartnerState(kPair), KEL_PARTNER_ACTIVE);
  // Emptied first, so the eight bytes found at the end must come from this reset setting the
  // clock.
  unitOf("sanA").stores.erase("real_time_clock");
  size_t mark = journalSize();
  EXPECT_EQ(kelResetController(kPair), 0u);
  uint64_t elapsed = simElapsedMs();
  EXPECT_GE(elapsed, 47000u);  // the pair boots for 45 s after the reset
  EXPECT_LT(elapsed, 60000u);
  std::vector<Sent> commands = sent(mark);
  ASSERT_FALSE(commands.empty());
  EXPECT_EQ(commands[1].subCode(), kSubsystemSet);  // after the partner state: the shutdown
  EXPECT_EQ(commands[1].block[22], 0x22);
  // 1 asks for the shutdown; the tests of a failed reset find 2 here, which cancels it.
  EXPECT_EQ(commands[1].block[23], 1);
  size_t resets = 0;
  for (const Sent &s : commands) {
    if (s.subCode() != kResetDevice) continue;
    ++resets;
    EXPECT_EQ(s.block[22], 4);
  }
  // One reset command has to serve for the whole pair.
  EXPECT_EQ(resets, 1u);
  EXPECT_EQ(commands.back().subCode(), kSetClock);
  EXPECT_EQ(unitOf("sanA").stores["real_time_clock"].size(), 8u);
  EXPECT_EQ(trace().find("kelResetController: Error"), std::string::npos);
}

// The count of reads is exact, 1 + 3 + 3 = 7, so a single read of the partner's status would show
// up as an eighth.
TEST_F(Partner, ResetWithoutPartnerReadsNoPartnerStatus) {
  size_t mark = journalSize();
  EXPECT_EQ(kelResetController(kPci0), 0u);
  EXPECT_GE(simElapsedMs(), 42000u);
  // One read before, three after the first pass, three at the end; none
  // for the partner's status.
  EXPECT_EQ(countSent(kGetInfo, mark), 7u);
  EXPECT_EQ(countSent(kResetDevice, mark), 1u);
  EXPECT_EQ(countSent(kSetClock, mark), 1u);
}

TEST_F(Partner, RefusedResetCancelsTheShutdown) {
  // Six refusals use up all the tries. The five pauses of 2 s between them give the 10000 ms
  // checked below.
  control({{"cmd", "inject"}, {"controller", "pci0"}, {"sub_opcode", kResetDevice}, {"status", 0x8106}, {"count", 6}});
  size_t mark = journalSize();
  // The caller gets the general state error; the controller's own status, 0x2098106, appears in
  // the trace.
  EXPECT_EQ(kelResetController(kPci0), KEL_ERR_CONTROLLER_STATE);
  EXPECT_EQ(countSent(kResetDevice, mark), 6u);
  std::vector<Sent> commands = sent(mark);
  EXPECT_EQ(commands.back().subCode(), kSubsystemSet);
  EXPECT_EQ(commands.back().block[23], 2);  // cancel
  // The shutdown was accepted before the reset was refused, so without the cancel the controller
  // would be left in it.
  EXPECT_FALSE(unitOf("pci0").runtime.shutdown);
  EXPECT_GE(simElapsedMs(), 5 * 2000u);
  EXPECT_NE(trace().find("kelResetController: Error: controllers not reset, SendCommand returned 0x2098106\n"),
            std::string::npos);
}

TEST_F(Partner, PartnerKeptFromReturningFailsTheReset) {
  // Ten seconds after the reset the partner's booting state is frozen.
  control({{"cmd", "partner"}, {"controller", "sanA"}, {"freeze", true}, {"after_ms", 10000}});
  EXPECT_EQ(kelResetController(kPair), KEL_ERR_CONTROLLER_STATE);
  // 40 s and then 100 polls 2 s apart, 240000 ms in all.
  EXPECT_GE(simElapsedMs(), 40000u + 100 * 2000u);
  // Takes the last journal entry alone, which must be the cancel of the shutdown.
  std::vector<Sent> commands = sent(journalSize() - 1);
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_EQ(commands[0].subCode(), kSubsystemSet);
  EXPECT_EQ(commands[0].block[23], 2);
  EXPECT_NE(trace().find("kelResetController: Error: controllers not reset, new controller status 0x1\n"),
            std::string::npos);
}

TEST_F(Partner, StatusTextsAndStateQueries) {
  EXPECT_STREQ(kelGetPartnerStatusText(0x325), "'Vexil' Not found in partner's firmware header");
  EXPECT_STREQ(kelGetPartnerStatusText(0x200), "Active");
  EXPECT_STREQ(kelGetPartnerStatusText(0x3FF), "Unknown Status");

  // 9, like 77 for the type below, is a value no answer gives, so an output left unwritten is
  // noticed.
  uint8_t flag = 9;
  EXPECT_EQ(kelIsSimplex(kPci0, flag), 0u);
  EXPECT_EQ(flag, 1);
  EXPECT_EQ(kelIsFaultTolerant(kPci0, flag), 0u);
  EXPECT_EQ(flag, 0);
  uint32_t type = 77;
  EXPECT_EQ(kelGetHostConnectionTypeOfPartner(kPci0, type), KEL_ERR_INVALID_CONTROLLER);
  // A refused query must leave the caller's variable as it was.
  EXPECT_EQ(type, 77u);
  EXPECT_NE(trace().find("kelGetHostConnectionTypeOfPartner: Controller has no partner or is in simplex mode.\n"),
            std::string::npos);

  EXPECT_EQ(kelIsFaultTolerant(kPair, flag), 0u);
  EXPECT_EQ(flag, 1);
  // With slot 0 current, the slot 0 controller itself is asked.
  EXPECT_EQ(kelGetHostConnectionTypeOfPartner(kPair, type), 0u);
  EXPECT_EQ(type, 1u);

  uint32_t channels = 0;
  EXPECT_EQ(kelGetNumChannels(kPair, channels), 0u);
  EXPECT_EQ(channels, 4u);
  EXPECT_EQ(kelGetNumChannels(3, channels), KEL_ERR_INVALID_CONTROLLER);
  EXPECT_EQ(kelIsFaultTolerant(3, flag), KEL_ERR_INVALID_CONTROLLER);
  // This call returns a state and not a status, so a wrong controller number gives the unknown
  // state instead of an error code.
  EXPECT_EQ(kelGetPartnerState(3), KEL_PARTNER_UNKNOWN);
}

TEST_F(Partner, SurvivorStatusIsNotSimplexAndMayBeKilled) {
  setPartner(0x201);
  uint8_t simplex = 9;
  EXPECT_EQ(kelIsSimplex(kPair, simplex), 0u);
  EXPECT_EQ(simplex, 0);
  EXPECT_EQ(kelKillPartner(kPair), 0u);
  EXPECT_EQ(kelGetPartnerState(kPair), KEL_PARTNER_FAILED);
  // The kill is sent through the pair's logical controller, and it is sanB, the partner of sanA,
  // that goes down.
  EXPECT_TRUE(model().controller("sanB")->failed);
  uint64_t elapsed = simElapsedMs();
  EXPECT_GE(elapsed, 32000u);
  EXPECT_LT(elapsed, 40000u);
  EXPECT_EQ(kelIsSimplex(kPair, simplex), 0u);
  // The same query gave 0 before the kill; once the partner has failed, the survivor counts as
  // simplex.
  EXPECT_EQ(simplex, 1);
}

TEST_F(Partner, KillOfAPartnerNotActiveSendsNothing) {
  setPartner(0x300);
  size_t mark = journalSize();
  EXPECT_EQ(kelKillPartner(kPair), KEL_ERR_CONTROLLER_STATE);
  // The partner's state is checked first, so the refusal costs no kill command.
  EXPECT_EQ(countSent(kKill, mark), 0u);
  EXPECT_NE(trace().find("kelKillPartner: Partner may not be killed or is already killed\n"), std::string::npos);
}

TEST_F(Partner, KillAnsweredWithResetOccurredStillWaits) {
  // Both paths answer the kill with a unit attention until the platform
  // gives up; the partner goes down all the same.
  for (const char *id : {"sanA", "sanB"})
    control({{"cmd", "inject"}, {"controller", id}, {"sub_opcode", kKill}, {"mode", "unit_attention"},
             {"count", 100}});
  // The fall to 0x30C is scripted at 35 s, so a successful return before 36 s would mean that the
  // library did not wait for it.
  control({{"cmd", "partner"}, {"controller", "sanA"}, {"status", 0x30C}, {"after_ms", 35000}});
  EXPECT_EQ(kelKillPartner(kPair), 0u);
  EXPECT_GE(simElapsedMs(), 36000u);
  std::string log = trace();
  // The failed kill is traced, yet the call returns 0, because the partner's later state decides
  // the result.
  EXPECT_NE(log.find("kelKillPartner: rc = 2062900\n"), std::string::npos);
  EXPECT_NE(log.find("kelKillPartner Error: Not ready -- Retrying\n"), std::string::npos);
}

TEST_F(Partner, PartnerStuckActiveTimesOutAfter210Seconds) {
  setPartner(0x200, true);
  EXPECT_EQ(kelKillPartner(kPair), KEL_ERR_CONTROLLER_STATE);
  uint64_t elapsed = simElapsedMs();
  // The window of 210 to 215 s holds the time-out from both sides, so a change of the library's
  // wait in either direction fails here.
  EXPECT_GE(elapsed, 210000u);
  EXPECT_LT(elapsed, 215000u);
  EXPECT_NE(trace().find("kelKillPartner: timed out, partner still active\n"), std::string::npos);
}

TEST_F(Partner, UnreadablePartnerStateAfterTheKillIsItsFailure) {
  setPartner(0x200, true);
  // The state read before the kill passes; every later one is refused.
  control({{"cmd", "inject"}, {"controller", "sanA"}, {"sub_opcode", kGetInfo}, {"status", 0x8106}, {"skip", 1},
           {"count", 1000}});
  // Failed reads do not end the wait: the full 210 s pass, and then the error of the read is
  // returned in place of the time-out's state error. The injected 0x8106 is traced as 98106.
  EXPECT_EQ(kelKillPartner(kPair), KEL_CTL_BUSY);
  EXPECT_GE(simElapsedMs(), 210000u);
  EXPECT_NE(trace().find("kelKillPartner: partner state unreadable, rc = 98106\n"), std::string::npos);
}

TEST_F(Partner, RelinquishFromFailedAndInserted) {
  for (uint32_t status : {0x30Cu, 0x500u}) {
    SCOPED_TRACE(status);
    // Needed on each pass, since the first one leaves the partner active and an active partner is
    // refused.
    setPartner(status);
    // Timed per pass, because simElapsedMs() counts from SetUp and would include the pass before.
    uint64_t before = simNowMs();
    EXPECT_EQ(kelRelinquishPartner(kPair), 0u);
    EXPECT_GE(simNowMs() - before, 45000u);
    EXPECT_EQ(kelGetPartnerState(kPair), KEL_PARTNER_ACTIVE);
  }
  EXPECT_EQ(kelRelinquishPartner(kPair), KEL_ERR_CONTROLLER_STATE);  // active already
  setPartner(0x300, true);
  EXPECT_EQ(kelRelinquishPartner(kPair), KEL_ERR_CONTROLLER_STATE);  // never comes back
  EXPECT_NE(trace().find("kelRelinquishPartner: timed out, partner still inactive\n"), std::string::npos);
  // Called for its check on real time; the simulated time it returns is not needed.
  simElapsedMs();
}

TEST_F(Partner, PatrolReadSubFunctions) {
  size_t mark = journalSize();
  std::array<uint8_t, KEL_PATROL_STATUS_SIZE> status{};
  EXPECT_EQ(kelBGPatrolReadStart(kPci0), 0u);
  EXPECT_EQ(kelBGPatrolReadStatus(kPci0, status), 0u);
  EXPECT_EQ(status[5] & 1, 1);  // running
  EXPECT_EQ(kelBGPatrolReadStart(kPci0), KEL_CTL_BUSY);
  EXPECT_EQ(kelBGPatrolReadCancel(kPci0), 0u);
  EXPECT_EQ(kelBGPatrolReadOneIteration(kPci0), 0u);
  std::vector<uint8_t> subFunctions;
  for (const Sent &s : sent(mark)) {
    // Also shows that patrol read sends no other kind of command.
    EXPECT_EQ(s.subCode(), 154);
    subFunctions.push_back(s.block[22]);
  }
  // Start, status, the refused second start, cancel and one iteration, in the order called. The
  // second 0 shows that the library sends the start and leaves it to the controller to refuse it.
  EXPECT_EQ(subFunctions, (std::vector<uint8_t>{0, 2, 0, 1, 4}));
  EXPECT_NE(trace().find("kelBGPatrolReadStart Error: "), std::string::npos);
}

} // namespace
