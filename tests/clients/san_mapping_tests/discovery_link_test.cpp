// The WWN table's read and write and the host discovery walk against the
// real kivserv and kivdrvd on the simulated host of the SAN mapping
// scenario (an FSI pair at firmware number 1892, single controllers at
// 1862, 1700 and 1500; each knows hosts 0, 2 and 5 and answers the
// fibre connection record of host 2).
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include "clients/san/link/host_discovery.h"
#include "clients/san/link/lun_map.h"
#include "clients/san/link/wwn_table_io.h"
#include "tests/clients/san_link_tests/families_fixture.h"
#include "tests/support/process.h"

namespace mappingtest {
namespace {

class MappingHost : public linktest::SimulatedHost {
protected:
  void SetUp() override {
    StartOn(kivtest::source_dir() + "/etc/scenarios/san_mapping.json");
    if (HasFatalFailure()) return;
    ASSERT_EQ(admin.GetControllerList(), 0);
    const int count = admin.m_Buffer[8];
    for (uint8_t c = 0; c < count; ++c) {
      ASSERT_EQ(admin.GetControllerInfoNew(c), 0);
      const int word = admin.m_Buffer[29] << 8 | admin.m_Buffer[28];
      by_firmware.emplace((word >> 8) * 256 + (word & 0xFF), c); // a pair: its first controller
    }
  }
  // Makes the controller of the firmware number current.
  uint8_t Select(int firmware) {
    const uint8_t controller = by_firmware.at(firmware);
    EXPECT_EQ(linktest::ReloadController(admin, engine, controller), 0) << firmware;
    return controller;
  }
  // New-interface sub-opcodes and old opcodes among the commands after mark.
  std::vector<unsigned> Codes(size_t mark) {
    std::vector<unsigned> out;
    for (const std::string &line : JournalSince(mark)) {
      unsigned wrapper = 0, b1 = 0, code = 0;
      if (std::sscanf(line.c_str(), "cdb %x %x %x", &wrapper, &b1, &code) == 3 && (wrapper == 0x22 || wrapper == 0x20))
        out.push_back(wrapper << 8 | code);
    }
    return out;
  }
  static size_t Count(const std::vector<unsigned> &codes, unsigned wrapper, unsigned code) {
    return size_t(std::count(codes.begin(), codes.end(), wrapper << 8 | code));
  }
  std::map<int, uint8_t> by_firmware;
};

TEST_F(MappingHost, WwnTableReadsBuildRowsAndTheWriteReadsBackEqual) {
  Select(1892);
  ASSERT_EQ(admin.MaxHostWwnEntries(), 256);
  san::WwnTable table{};
  size_t mark = JournalMark();
  ASSERT_EQ(san::ReadWwnTable(admin, table), 0);
  EXPECT_EQ(Count(Codes(mark), 0x22, 171), 1u);
  san::HostList rows = san::BuildHostRows(table, admin.MaxHostWwnEntries());
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[1].wwn_index, 2);
  EXPECT_EQ(rows[1].state, san::kHostConnected);
  EXPECT_EQ(rows[2].state, san::kHostNotConnected);
  EXPECT_EQ(rows[1].wwn_text, "21 00 00 e0 8b 00 00 02");

  // Compacted and written back: the controller keeps what was written.
  san::LunMapImage image{};
  san::CompactHosts(rows, table, image, admin.MaxHostWwnEntries());
  mark = JournalMark();
  ASSERT_EQ(san::WriteWwnTable(admin, table), 0);
  EXPECT_EQ(Count(Codes(mark), 0x22, 175), 1u);
  san::WwnTable back{};
  ASSERT_EQ(san::ReadWwnTable(admin, back), 0);
  EXPECT_EQ(back, table);

  // A refused write is reported to the caller.
  Inject("m1892a", "sub-opcode", 175, 0x8104);
  boxes.ExpectBox("Error returned by firmware. Error code : 0x8104.", plat::IDOK);
  EXPECT_NE(san::WriteWwnTable(admin, table), 0);
}

TEST_F(MappingHost, OlderFirmwareReadsWithTheOldCommandAndWritesNothing) {
  Select(1700);
  san::WwnTable table{};
  size_t mark = JournalMark();
  ASSERT_EQ(san::ReadWwnTable(admin, table), 0);
  const auto codes = Codes(mark);
  EXPECT_EQ(Count(codes, 0x20, 0xD3), 1u);
  EXPECT_EQ(Count(codes, 0x22, 171), 0u);
  EXPECT_EQ(san::BuildHostRows(table, admin.MaxHostWwnEntries()).size(), 3u);
  mark = JournalMark();
  EXPECT_EQ(san::WriteWwnTable(admin, table), 0);
  EXPECT_TRUE(Codes(mark).empty());

  Inject("m1700", "opcode", 0xD3, 0x8104);
  EXPECT_NE(san::ReadWwnTable(admin, table), 0);
}

// The walk signs on only with the server's own pair; without one it asks
// old command 212, which needs no sign-on. Either way host 2 is found and
// the current connection keeps working.
TEST_F(MappingHost, DiscoveryFindsTheAdapterWithAndWithoutItsOwnPair) {
  Select(1892);
  san::WwnTable table{};
  ASSERT_EQ(san::ReadWwnTable(admin, table), 0);
  for (bool own_pair : {true, false}) {
    san::HostList rows = san::BuildHostRows(table, admin.MaxHostWwnEntries());
    san::DiscoveryRequest r;
    r.firmware = 1892;
    r.new_interface = admin.m_NewInterface;
    r.data_port = data_port();
    san::DiscoveryServer server;
    server.address = htonl(INADDR_LOOPBACK);
    server.name = "simhost";
    server.has_pair = own_pair;
    server.user = kAdmin;
    server.password = password;
    r.servers = {server};
    std::vector<std::string> progress;
    r.progress = [&](const std::string &text) { progress.push_back(text); };
    const size_t mark = JournalMark();
    const int matches = san::DiscoverHosts(r, rows, table);
    const auto codes = Codes(mark);
    // Every controller of the server answers host 2's record.
    EXPECT_GE(matches, 1) << own_pair;
    EXPECT_EQ(rows[1].state, san::kHostFound);
    EXPECT_EQ(rows[1].record_a[0], 0x10);
    EXPECT_EQ(rows[1].record_b[7], 0x27);
    EXPECT_EQ(rows[0].state, san::kHostConnected) << "rows without a match keep their state";
    if (own_pair) {
      EXPECT_GE(Count(codes, 0x22, 161), 1u);
    } else {
      EXPECT_EQ(Count(codes, 0x22, 161), 0u);
      EXPECT_GE(Count(codes, 0x20, 0xD4), 1u);
    }
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress[0], "Checking for controllers on server simhost...");
  }
  EXPECT_EQ(admin.GetControllerList(), 0) << "the current connection still works";
  EXPECT_TRUE(BoxTexts().empty()) << testing::PrintToString(BoxTexts());
}

TEST_F(MappingHost, DiscoverySkipsServersThatCannotBeAsked) {
  Select(1892);
  san::WwnTable table{};
  ASSERT_EQ(san::ReadWwnTable(admin, table), 0);
  san::HostList rows = san::BuildHostRows(table, admin.MaxHostWwnEntries());
  san::DiscoveryRequest r;
  r.firmware = 1892;
  r.new_interface = 1;
  r.data_port = data_port();
  san::DiscoveryServer nobody;
  nobody.address = inet_addr("127.0.0.9"); // nothing listens there
  nobody.name = "nobody";
  san::DiscoveryServer wrong;
  wrong.address = htonl(INADDR_LOOPBACK);
  wrong.name = "simhost";
  wrong.has_pair = true;
  wrong.user = kUser; // an operator may not read the record
  wrong.password = password;
  r.servers = {nobody, wrong};
  EXPECT_EQ(san::DiscoverHosts(r, rows, table), 0);
  EXPECT_EQ(rows[1].state, san::kHostConnected);
  EXPECT_TRUE(BoxTexts().empty()) << testing::PrintToString(BoxTexts());
}

} // namespace
} // namespace mappingtest
