// Cluster Map from the real frame's View menu over the real controller
// view: pci0 and pci1 of the host client's simulated host form a cluster,
// so the view's refresh offers the command, and the dialog lists both and
// draws the chosen one's members.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDialog>

#include "clients/host/admin/cluster_map_dlg.h"
#include "clients/host/shell/main_menu.h"
#include "tests/clients/host_maintenance_tests/frame_fixture.h"
#include "tests/clients/support/user_path.h"

namespace hostmaintenance {
namespace {

using namespace host;

TEST_F(SimFrame, ClusterMapOpensFromItsCommandAndFollowsTheChosenController) {
  ASSERT_TRUE(Pump([&] { return app->m_ClusterMapAvailable == 1; })) << "the view's refresh found the cluster";
  std::vector<std::string> entries;
  std::vector<std::pair<int, int>> first, second; // (server, controller) of each member
  auto members = [](const CClusterMapDlg &d) {
    std::vector<std::pair<int, int>> out;
    for (const ClusterMemberRecord &m : d.Model().Members()) out.emplace_back(m.server, m.controller);
    return out;
  };
  bool enabled = false;
  boxes.ExpectDialog("CClusterMapDlg", [&](QDialog &d) {
    auto &dialog = dynamic_cast<CClusterMapDlg &>(d);
    for (const ClusterEntry &e : dialog.Model().Entries()) entries.push_back(e.text);
    enabled = dialog.List()->isEnabled();
    first = members(dialog);
    EXPECT_TRUE(clienttest::ChooseComboItem(*dialog.List(), 1));
    second = members(dialog);
    EXPECT_TRUE(clienttest::Press(d, "Close"));
    return d.result();
  });
  ASSERT_TRUE(Pick("&View", cmd::kClusterMap));
  EXPECT_TRUE(boxes.AllExpectedShown());
  EXPECT_EQ(entries, (std::vector<std::string>{"C0 (KIV 3000 PCI)", "C1 (KIV 2000 PCI)"}));
  EXPECT_TRUE(enabled);
  EXPECT_EQ(first, (std::vector<std::pair<int, int>>{{0, 0}, {0, 1}}));
  EXPECT_EQ(second, (std::vector<std::pair<int, int>>{{0, 1}, {0, 0}}));
}

} // namespace
} // namespace hostmaintenance
