// The migration pages' request through the real kivserv and kivdrvd: old
// command 42 with a clone's, a move's and a migration's record reaching a
// simulated controller, which starts the expansion; a drive the daemon does
// not start and a refused request.
#include "clients/san/link/zova_requests.h"
#include "tests/clients/san_link_tests/families_fixture.h"

namespace linktest {
namespace {

using namespace san;

// Each test picks a controller, sends one selection through SendZovaRequest, then checks both
// ends: the journal for the command bytes that went out, and the simulated unit's status for the
// record it took and what its drive 0 does.
class Zova : public Families {
protected:
  // The simulated unit's last request (hex) and its drive 0's operation.
  nlohmann::json Unit(const std::string &id) {
    // The status is fetched anew on each call, so a result shows the unit at that moment and must
    // be asked for again after another request.
    const nlohmann::json status = Control({{"cmd", "status"}});
    for (const nlohmann::json &u : status["units"])
      if (u["id"] == id) return u;
    // This failure does not stop the test. The caller gets a null JSON value, on which contains()
    // is false, so a check for an absent key would pass, but the test is already marked failed.
    ADD_FAILURE() << "no unit " << id << " in " << status["units"].dump().substr(0, 300);
    return {};
  }
  // Two lower-case digits per byte with no separator, the form expansion_request is compared in:
  // bytes 0x00, 0x2a give "002a".
  static std::string Hex(std::span<const uint8_t> bytes) {
    std::string out;
    for (uint8_t b : bytes) {
      char two[3];
      std::snprintf(two, sizeof two, "%02x", b);
      out += two;
    }
    return out;
  }
};

TEST_F(Zova, ACloneSendsItsRecordAndTheDriveStartsExpanding) {
  const uint8_t c = Select(2);
  ZovaSelection s;
  // The selection flags a drive by its index, while CloneMoveRequest takes a list of drive
  // numbers; index 0 set here is the {0} in lds below.
  s.logical_drives[0] = 1;
  // Taken after Select, so the commands that Select causes are not in the part of the journal
  // examined.
  const size_t mark = JournalMark();
  ASSERT_EQ(SendZovaRequest(admin, c, kWizardClone, s, 16), 0) << testing::PrintToString(BoxTexts());
  const std::vector<std::string> sent = JournalSince(mark);
  ASSERT_EQ(CountOld(sent, 42), 1u) << testing::PrintToString(sent);
  // Parameter bytes 0, 0, 2, 0 follow the opcode.
  const auto line = std::find_if(sent.begin(), sent.end(), [](const std::string &l) { return l.rfind("cdb 20 00 2a", 0) == 0; });
  EXPECT_EQ(line->substr(0, 24), "cdb 20 00 2a 00 00 02 00");
  const nlohmann::json unit = Unit(SimId(2));
  const uint8_t lds[] = {0};
  EXPECT_EQ(unit["expansion_request"], Hex(CloneMoveRequest(lds, {})));
  EXPECT_EQ(unit["logical_drives"][0]["operation"], "expand");
}

TEST_F(Zova, AMoveSendsTheFirst24BytesAndAMigrationWithoutDrives73) {
  const uint8_t c = Select(2);
  ZovaSelection s;
  s.logical_drives[0] = 1;
  s.new_raid[0] = 6;
  ASSERT_EQ(SendZovaRequest(admin, c, kWizardMigration, s, 16), 0) << testing::PrintToString(BoxTexts());
  // Drive number and new RAID level, as new_raid[0] = 6 gives them.
  const ZovaMigration migrated[] = {{0, 6}};
  EXPECT_EQ(Unit(SimId(2))["expansion_request"], Hex(MigrationRequest(migrated, {})));
  // The drive is expanding now: a second request is refused, and told.
  boxes.ExpectBox("Error returned by the server. Error code : 0x110.", plat::IDOK);
  EXPECT_NE(SendZovaRequest(admin, c, kWizardMoveArray, s, 16), 0);
  EXPECT_TRUE(boxes.AllExpectedShown()) << testing::PrintToString(BoxTexts());
}

TEST_F(Zova, AMoveNamesItsDriveInTheFirstParameter) {
  const uint8_t c = Select(2);
  ZovaSelection s;
  s.logical_drives[0] = 1;
  const size_t mark = JournalMark();
  ASSERT_EQ(SendZovaRequest(admin, c, kWizardMoveArray, s, 16), 0) << testing::PrintToString(BoxTexts());
  const std::vector<std::string> sent = JournalSince(mark);
  const auto line = std::find_if(sent.begin(), sent.end(), [](const std::string &l) { return l.rfind("cdb 20 00 2a", 0) == 0; });
  ASSERT_NE(line, sent.end());
  // The clone's line has 02 where this has 01. Both records come from CloneMoveRequest, so this
  // byte tells the two commands apart.
  EXPECT_EQ(line->substr(0, 24), "cdb 20 00 2a 00 00 01 00");
  const uint8_t lds[] = {0};
  // Kept in a named variable because the span below only views its bytes. A move is compared on
  // the first 24 of them, a clone on the whole record.
  const CloneMoveRequestBytes record = CloneMoveRequest(lds, {});
  EXPECT_EQ(Unit(SimId(2))["expansion_request"], Hex(std::span(record).first(24)));
}

TEST_F(Zova, ADriveTheDaemonDoesNotStartEndsBeforeTheRequest) {
  const uint8_t c = Select(2);
  ZovaSelection s;
  s.logical_drives[0] = 1;
  // The index is channel * 16 + target, so 18 is channel 1, target 2, as the box names it.
  s.devices[16 + 2] = 1; // 1:2
  const size_t mark = JournalMark();
  boxes.ExpectBox("Start device failed, can not continue.\n\nChannel: 1, Target: 2", plat::IDOK);
  EXPECT_EQ(SendZovaRequest(admin, c, kWizardMigration, s, 16), 1);
  EXPECT_TRUE(boxes.AllExpectedShown()) << testing::PrintToString(BoxTexts());
  EXPECT_EQ(CountOld(JournalSince(mark), 42), 0u);
  EXPECT_FALSE(Unit(SimId(2)).contains("expansion_request"));
}

TEST_F(Zova, ARefusedRequestIsTold) {
  const uint8_t c = Select(2);
  // The injected status 0x8109 reaches the user as 0x109, without its top bit 0x8000.
  Inject(SimId(2), "opcode", 42, 0x8109);
  ZovaSelection s;
  s.logical_drives[0] = 1;
  boxes.ExpectBox("Error returned by the server. Error code : 0x109.", plat::IDOK);
  EXPECT_NE(SendZovaRequest(admin, c, kWizardClone, s, 16), 0);
  EXPECT_TRUE(boxes.AllExpectedShown()) << testing::PrintToString(BoxTexts());
  // An accepted request turns this to "expand", so "none" shows that the refused one started
  // nothing.
  EXPECT_EQ(Unit(SimId(2))["logical_drives"][0]["operation"], "none");
}

} // namespace
} // namespace linktest
