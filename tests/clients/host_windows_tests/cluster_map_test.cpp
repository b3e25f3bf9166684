// kiv2cl's Cluster Map: the map's bytes and the drawing's geometry (eight
// bus colours, links that join nothing), then two simulated hosts on
// 127.0.0.2 and 127.0.0.3 whose controllers name each other: the member
// found on the other server is drawn with that server's name and its
// controller's, an unknown one with neither, a controller of firmware 5
// is never listed, and a user who is not an administrator sees nothing.
#include <QComboBox>
#include <arpa/inet.h>
#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "clients/host/link/server_connection.h"
#include "clients/host/admin/cluster_map_dlg.h"
#include "clients/host/shell/server_list.h"
#include "clients/platform/sockets.h"
#include "tests/clients/host_link_tests/real_server.h"
#include "tests/clients/support/client_test_support.h"
#include "tests/clients/support/probe_peer.h"
#include "tests/clients/support/real_server.h"
#include "tests/clients/host_shell_tests/program_fixture.h"
#include "clients/host/shell/main_menu.h"
#include "tests/clients/support/user_path.h"

namespace {

using namespace host;
using Links = std::array<uint8_t, kClusterLinks>;

ClusterMemberRecord Member(uint32_t channels, Links links) {
  ClusterMemberRecord m;
  m.server = 0;
  m.channels = channels;
  m.links = links;
  return m;
}

TEST(ClusterMapBytes, AShortMapIsNoneAndTheCountStopsAtFour) {
  std::vector<uint8_t> bytes(kClusterMapSize);
  bytes[0] = 9;
  bytes[4 + 64 + 16] = 0x5A;   // member 1's kept byte
  bytes[4 + 64 + 17 + 1] = 3;  // member 1's link of channel 1
  const std::optional<ClusterMapData> map = ParseClusterMap(bytes);
  ASSERT_TRUE(map);
  EXPECT_EQ(map->count, 4u);
  EXPECT_EQ(map->members[1].kept, 0x5A);
  EXPECT_EQ(map->members[1].links[1], 3);
  EXPECT_FALSE(ParseClusterMap(std::span(bytes).first(kClusterMapSize - 1)));
}

TEST(ClusterMapDrawing, EachOfEightChannelsHasABusOfItsOwnColour) {
  const Links same = {0, 1, 2, 3, 4, 5, 6, 7};
  const ClusterDrawing d = LayOutClusterMap({Member(8, same), Member(8, same)}, 90, 40, 13, 9);
  ASSERT_EQ(d.buses.size(), 8u);
  std::set<uint32_t> colours;
  for (size_t b = 0; b < 8; ++b) {
    colours.insert(d.buses[b].rgb);
    // Down from channel b's marker to its own level, across to member 1's
    // channel b and up.
    const int x = 35 + 30 * int(b), y = 140 + 10 * int(b);
    EXPECT_EQ(d.buses[b].lines.front(), std::make_pair(ClusterPoint{x, 98}, ClusterPoint{x, y}));
    EXPECT_EQ(d.buses[b].lines.back(), std::make_pair(ClusterPoint{124 + x, y}, ClusterPoint{124 + x, 98}));
  }
  EXPECT_EQ(colours.size(), 8u);
  EXPECT_EQ(d.buses[0].rgb, 0x0000FFu) << "the first four as the controller's own colours: blue";
  EXPECT_EQ(d.buses[3].rgb, 0xFF0000u) << "red";
  ASSERT_EQ(d.members.size(), 2u);
  EXPECT_EQ(d.members[1].box, (ClusterRect{134, 15, 110, 100}));
  EXPECT_EQ(d.members[1].markers[2], (ClusterRect{124 + 31 + 60, 95, 8, 4}));
}

TEST(ClusterMapDrawing, NoneAndChannelsAMemberLacksDrawNoBus) {
  // Channel 0: none on the first member; channel 1 joins member 1's
  // channel 3, which it does not have; channel 2 joins member 1's 0.
  const ClusterDrawing d =
      LayOutClusterMap({Member(3, {255, 1, 2, 255, 255, 255, 255, 255}), Member(2, {0, 3, 0, 255, 255, 255, 255, 255})},
                       90, 40, 13, 9);
  ASSERT_EQ(d.buses.size(), 2u);
  EXPECT_EQ(d.buses[0].channel, 1);
  EXPECT_EQ(d.buses[0].lines.size(), 3u) << "its drop and the first member's own stub only";
  EXPECT_EQ(d.buses[1].channel, 2);
  EXPECT_EQ(d.buses[1].lines.back().first, (ClusterPoint{124 + 35, 150})) << "the second bus one level lower";
  EXPECT_TRUE(LayOutClusterMap({}, 90, 40, 13, 9).buses.empty());
}

// The host client's simulated host with serials and clusters changed by edit.
std::string EditedScenario(const std::string &path, const std::function<void(nlohmann::json &)> &edit) {
  nlohmann::json scenario = nlohmann::json::parse(std::ifstream(hostlink::HostScenario()));
  edit(scenario["controllers"]);
  std::ofstream(path) << scenario.dump(2);
  return path;
}

// kiv2cl as main() builds it over two servers of one group, signed on to
// both with the command line's pair: here pci0 with pci1 of the other host
// and a member nobody knows, and pci1 at firmware 5 in a cluster too;
// there pci1 names this pci0. The controller view of the first server is
// opened by a double click on its tile.
class TwoHosts : public hostshell::HostProgram {
protected:
  void Start(const char *account) {
    const std::string here = EditedScenario(ShellTest::dir.file("here.json"), [](nlohmann::json &c) {
      c[0]["cluster"] = {{{"identity", "KP20000000000004"}, {"links", {0, 255}}}, {{"identity", "NOBODYKNOWSTHIS1"}}};
      c[1]["firmware"] = {5, 20, 0, 0};
      c[1]["cluster"] = {{{"identity", "KP30000000000003"}}};
    });
    const std::string there = EditedScenario(ShellTest::dir.file("there.json"), [](nlohmann::json &c) {
      c[0]["serial"] = "KP30000000000003";
      c[0].erase("cluster");
      c[1]["serial"] = "KP20000000000004";
      c[1]["cluster"] = {{{"identity", "KP30000000000001"}, {"links", {0}}}};
    });
    StartProgramOn({here, there}, "", account);
    if (HasFatalFailure()) return;
    ASSERT_EQ(app->m_CurrentServer, 0);
    OpenControllerView();
  }
};

TEST_F(TwoHosts, TheMemberOnTheOtherServerIsDrawnWithItsNames) {
  Start(kAdmin);
  if (HasFatalFailure()) return;
  bool shown = false;
  boxes.ExpectDialog("CClusterMapDlg", [&](QDialog &d) {
    shown = true;
    auto &dialog = static_cast<CClusterMapDlg &>(d);
    std::vector<std::string> entries;
    for (const ClusterEntry &e : dialog.Model().Entries()) entries.push_back(e.text);
    EXPECT_EQ(entries, std::vector<std::string>{"C0 (KIV 3000 PCI)"}) << "pci1 at firmware 5 is not listed";
    EXPECT_FALSE(dialog.List()->isEnabled()) << "a single entry";

    const std::vector<ClusterMemberRecord> &m = dialog.Model().Members();
    EXPECT_EQ(m.size(), 3u);
    if (m.size() == 3) {
      EXPECT_EQ(m[0].server, 0);
      EXPECT_EQ(m[0].controller, 0);
      EXPECT_EQ(m[0].name, "KIV 3000 PCI");
      EXPECT_EQ(m[0].channels, 2u);
      EXPECT_EQ(m[1].server, 1);
      EXPECT_EQ(m[1].controller, 1) << "controller 1 of the other server";
      EXPECT_EQ(m[1].name, "KIV 2000 PCI");
      EXPECT_EQ(m[1].links[0], 0);
      EXPECT_EQ(m[1].links[1], 255);
      EXPECT_EQ(dialog.Model().ServerName(m[0].server), "127.0.0.2");
      EXPECT_EQ(dialog.Model().ServerName(m[1].server), "127.0.0.3") << "the other server's name";
      EXPECT_EQ(m[2].server, -1) << "a member no known server has";
      EXPECT_EQ(m[2].name, "");
      EXPECT_EQ(dialog.Model().ServerName(m[2].server), "");
    }
    EXPECT_TRUE(clienttest::SaveOpened(d, "host", "CClusterMapDlg"));
    EXPECT_TRUE(clienttest::Press(d, "Close"));
    return d.result();
  });
  Choose(cmd::kClusterMap);
  EXPECT_TRUE(shown);
}

// An ordinary account reads no cluster map: the command stays grey.
TEST_F(TwoHosts, AUserWhoIsNotAnAdministratorSeesNothing) {
  Start(kUser);
  if (HasFatalFailure()) return;
  EXPECT_FALSE(clienttest::MenuItemEnabled(Frame(), cmd::kClusterMap));
}

} // namespace
