// Dialog 742 as the user meets it: kiv2cl started on the simulated host
// whose pci0 holds a suspended configuration (information byte 476 bit 0),
// the controller view opened by a double click on the server's tile. Accept
// clears the mark (command 210) and the view loads; Cancel closes the view
// and nothing is written.
#include <QPushButton>
#include <QTreeWidget>
#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "clients/host/card/card_view.h"
#include "clients/host/card/installation_aborted_dlg.h"
#include "tests/clients/host_link_tests/real_server.h"
#include "tests/clients/host_shell_tests/program_fixture.h"
#include "tests/support/unix_line.h"

namespace hostview {
namespace {

using namespace host;

constexpr uint8_t kClearSuspended = 210;

class SuspendedProgram : public hostshell::HostProgram {
protected:
  void SetUp() override {
    nlohmann::json host = nlohmann::json::parse(std::ifstream(hostlink::HostScenario()));
    nlohmann::json c = host["controllers"][0];
    c["info"] = {{"476", 1}};
    host["controllers"] = nlohmann::json::array({c});
    const std::string path = ShellTest::dir.file("suspended.json");
    std::ofstream(path) << host.dump(2);
    StartProgram(path);
  }
  // The commands pci0 ran with sub-opcode sub (the command block's byte 21).
  size_t SuspendedRan(uint8_t sub) {
    const auto said = kivtest::unix_request_line(clienttest::RealServer::dir.file("sim.sock"),
                                                 nlohmann::json{{"cmd", "journal"}, {"last", 512}}.dump());
    const nlohmann::json journal = said ? nlohmann::json::parse(*said, nullptr, false) : nlohmann::json();
    size_t n = 0;
    if (journal.is_object())
      for (const auto &e : journal["entries"]) {
        const std::string hex = e["bytes"].get<std::string>();
        n += hex.size() >= 22 * 3 && std::stoul(hex.substr(21 * 3, 2), nullptr, 16) == sub;
      }
    return n;
  }
  // The commands that change a configuration the controller ran
  // (SETRAIDDEVSTATE, CREATENEWCONF, DELETERAIDDEV, ADDNEWCONF, ZOVA,
  // EXPAND_MOVE_COPY, CLEARCONF, the parameter writes).
  size_t Writes() {
    size_t n = 0;
    for (int sub : {130, 192, 193, 196, 198, 199, 202, 207, 209}) n += SuspendedRan(uint8_t(sub));
    return n;
  }
  static std::vector<std::string> RowTexts(QTreeWidget &list) {
    std::vector<std::string> rows;
    for (int i = 0; i < list.topLevelItemCount(); ++i) {
      const QTreeWidgetItem *item = list.topLevelItem(i);
      rows.push_back((item->text(0) + ":" + item->text(1) + " " + item->text(3) + "/" + item->text(4)).toStdString());
    }
    return rows;
  }
  CCardView *Card() { return dynamic_cast<CCardView *>(app->m_ControllerViewWnd.data()); }
};

TEST_F(SuspendedProgram, AcceptShowsTheDrivesNewestFirstClearsTheMarkAndTheViewLoads) {
  std::vector<std::string> rows;
  std::string size;
  boxes.ExpectDialog("dlg742", [&](QDialog &d) {
    auto &dialog = dynamic_cast<CInstallationAbortedDlg &>(d);
    rows = RowTexts(*dialog.List());
    if (dialog.List()->topLevelItemCount() > 0) size = dialog.List()->topLevelItem(0)->text(2).toStdString();
    EXPECT_TRUE(clienttest::SaveOpened(d, "host", "CInstallationAbortedDlg"));
    EXPECT_TRUE(clienttest::Press(d, "Accept"));
    return d.result();
  });
  OpenControllerView();
  EXPECT_TRUE(boxes.AllExpectedShown()) << testing::PrintToString(BoxTexts());
  // Group 0 lists 0:0-0:2 and the hot spare, group 1 0:3-0:4; each row
  // went on top.
  EXPECT_EQ(rows, (std::vector<std::string>{"0:4 Online/Online", "0:3 Online/Online", "1:0 Hot Spare/Hot Spare",
                                            "0:2 Online/Online", "0:1 Online/Online", "0:0 Online/Online"}));
  EXPECT_EQ(size, std::to_string(71132960u >> 11));
  EXPECT_EQ(SuspendedRan(kClearSuspended), 1u);
  ASSERT_NE(Card(), nullptr);
  EXPECT_EQ(Card()->Data().row_count, 2);

  // The mark is gone: the view opened again asks nothing.
  auto *sub = Card()->parentWidget();
  sub->close();
  ASSERT_TRUE(PumpGone([&] { return !app->m_ControllerViewWnd && !app->m_ControllerViewCreated; }));
  const size_t dialogs = boxes.Dialogs().size();
  OpenControllerView();
  EXPECT_EQ(boxes.Dialogs().size(), dialogs) << "asked again";
}

TEST_F(SuspendedProgram, CancelClosesTheViewAndWritesNothing) {
  boxes.ExpectDialog("dlg742", [](QDialog &d) {
    EXPECT_TRUE(clienttest::Press(d, "Cancel"));
    return d.result();
  });
  // The view declined its creation: the frame tells it failed.
  boxes.ExpectBox("Failed to create Controller View.", plat::IDOK);
  const size_t writes = Writes();
  host::CGlobalStatusWnd &status = *View();
  clienttest::DoubleClick(*status.viewport(), status.Grid().BoxOrigin(0) + QPoint(40, 10));
  ASSERT_TRUE(PumpGone([&] { return boxes.AllExpectedShown() && !app->m_ControllerViewWnd; }))
      << testing::PrintToString(BoxTexts());
  EXPECT_EQ(app->m_ControllerLoadFailed, 1);
  EXPECT_EQ(SuspendedRan(kClearSuspended), 0u);
  EXPECT_EQ(Writes(), writes);
}

} // namespace
} // namespace hostview
