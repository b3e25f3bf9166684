// Server records from a scripted server, for what kivserv never sends:
// a refused server information, operating-system codes, an over-long
// text, dual-active pairs in every order, controllers outside the family,
// 255 controllers, and a controller that stops answering.
#include <gtest/gtest.h>

#include "clients/platform/sockets.h"
#include "clients/san/link/server_connection.h"
#include "clients/san/link/server_probe.h"
#include "tests/clients/san_views_tests/views_fixture.h"

using namespace viewtest;
using san::CServerStatus;

namespace {

class Records : public ::testing::Test {
protected:
  Records() { plat::LoadSocketLibrary(); }

  // Probes the fake; its result.
  int Probe(CServerStatus &record, int edition = 0) {
    san::ProbeSettings settings;
    settings.data_port = fake.port();
    settings.naming = {edition, "Tessarray Assistant"};
    return san::ProbeServer(record, settings);
  }
  // The numbers and roles of the display list.
  static std::vector<std::pair<int, uint32_t>> Display(const CServerStatus &s) {
    std::vector<std::pair<int, uint32_t>> list;
    for (uint32_t i = 0; i < s.displayCount; ++i) list.emplace_back(s.display[i].number, s.display[i].pairRole);
    return list;
  }

  std::vector<FakeController> controllers; // outlives the server that answers from it
  clienttest::FakeServer fake;
  CServerStatus record{Address("127.0.0.1")};
};

} // namespace

TEST_F(Records, TheControllerListNamesTheSystemByItsCode) {
  controllers = {FakeController{}};
  const std::pair<uint8_t, const char *> codes[] = {{17, "Linux"}, {14, ""}, {99, ""}, {6, "NT"}};
  for (auto [code, name] : codes) {
    fake.Respond(Kivserv("", code, &controllers)); // 49 refused: the list answers
    EXPECT_EQ(Probe(record), 1) << int(code);
    EXPECT_EQ(record.probeState, san::kProbeOnline);
    EXPECT_EQ(record.osName, name) << int(code);
    EXPECT_EQ(record.familyCount, 1u);
  }
  // Neither answers: offline, no name; the lists stay as they were.
  fake.Respond([](const Bytes &r) { return clienttest::FakeServer::One(RefusedReply(r, 0xF001)); });
  EXPECT_EQ(Probe(record), 0);
  EXPECT_EQ(record.probeState, san::kProbeOffline);
  EXPECT_EQ(record.osName, "");
  // No address: offline without a connection.
  CServerStatus none(0);
  EXPECT_EQ(Probe(none), 0);
  EXPECT_EQ(none.probeState, san::kProbeOffline);
}

TEST_F(Records, TheServerTextIsCutTo31Characters) {
  controllers = {};
  const std::string text(96, 'L'); // fills bytes 16-111 without an end
  fake.Respond(Kivserv(text, 0, &controllers));
  EXPECT_EQ(Probe(record), 1);
  EXPECT_EQ(record.osName, std::string(31, 'L'));
  EXPECT_EQ(record.reportedCount, 0u);
  EXPECT_EQ(record.classSummary[0].kind, san::kNoControllerKind);
  EXPECT_EQ(record.classSummary[1].kind, san::kNoControllerKind);
  EXPECT_EQ(record.classSummary[1].typeCode, 1);
}

TEST_F(Records, PairsStandTogetherAndOthersStayOut) {
  controllers.resize(7);
  controllers[0].partner = 1;
  controllers[1].partner = 0;
  controllers[1].word = 0x00000008;  // another state bit: yellow
  controllers[3].partner = 2;        // 2 names no partner: 3 stays alone
  controllers[3].word = 0x00010000;  // bit 16: red
  controllers[4].type = 97;          // outside the family
  controllers[5].type = 110;
  controllers[6].type = 104;
  fake.Respond(Kivserv("Linux", 0, &controllers));
  ASSERT_EQ(Probe(record, 1), 1);
  EXPECT_EQ(record.reportedCount, 7u);
  EXPECT_EQ(record.familyCount, 5u);
  EXPECT_EQ(record.classSummary[0].number, 5);
  EXPECT_EQ(Display(record), (std::vector<std::pair<int, uint32_t>>{
                                 {0, san::kPairFirst}, {1, san::kPairSecond}, {2, 0}, {3, san::kPairFirst}, {6, 0}}));
  EXPECT_EQ(record.display[1].kind, 1u);
  EXPECT_EQ(record.display[3].kind, 2u);
  EXPECT_EQ(record.classSummary[0].kind, 2u); // the worst
  EXPECT_STREQ(record.display[0].name, "KIV SAN 100");
  EXPECT_STREQ(record.display[4].name, "Tessarra"); // edition 1 names type 104 by its title
  EXPECT_EQ(record.display[0].infoByte, 0x14);
  EXPECT_EQ(record.display[0].infoWord, 0x15u);
}

TEST_F(Records, AControllerThatStopsAnsweringDropsOutOnReload) {
  controllers.resize(3);
  controllers[0].partner = 1;
  controllers[1].partner = 0;
  fake.Respond(Kivserv("Linux", 0, &controllers));
  ASSERT_EQ(Probe(record), 1);
  ASSERT_EQ(record.displayCount, 3u);
  controllers[1].answers = false;
  ASSERT_EQ(Probe(record), 1);
  EXPECT_EQ(record.familyCount, 2u);
  EXPECT_EQ(Display(record), (std::vector<std::pair<int, uint32_t>>{{0, san::kPairFirst}, {2, 0}}));
  EXPECT_EQ(record.reported[1].inFamily, 0u);
}

TEST_F(Records, TwoHundredFiftyFiveControllersFit) {
  controllers.resize(255);
  fake.Respond(Kivserv("Linux", 0, &controllers));
  ASSERT_EQ(Probe(record), 1);
  EXPECT_EQ(record.reportedCount, 255u);
  EXPECT_EQ(record.displayCount, 255u);
  EXPECT_EQ(record.display[254].number, 254);
}

TEST(RecordTables, OsNamesAndStateColours) {
  EXPECT_STREQ(san::ServerOsName(17), "Linux");
  EXPECT_STREQ(san::ServerOsName(18), "2000");
  EXPECT_STREQ(san::ServerOsName(0), "");
  EXPECT_STREQ(san::ServerOsName(15), "");
  EXPECT_STREQ(san::ServerOsName(255), "");
  EXPECT_EQ(san::ServerStateColors[san::kProbePending], 0xFFFF00u);
  CServerStatus fresh;
  EXPECT_EQ(fresh.probeState, san::kProbeOffline);
  EXPECT_EQ(fresh.activity[5].refreshPending, 1);
  EXPECT_EQ(fresh.classSummary[0].kind, san::kNoControllerKind);
}
