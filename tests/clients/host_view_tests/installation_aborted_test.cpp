// Dialog 742: the simulated host's pci0 with a suspended configuration
// (information byte 476 bit 0). Accept clears the mark (command 210) and
// the view loads; Cancel closes the view and nothing is written.
#include <QPushButton>
#include <QTreeWidget>
#include <fstream>
#include <gtest/gtest.h>

#include "clients/host/card/installation_aborted_dlg.h"
#include "tests/clients/host_view_tests/view_fixture.h"
#include "tests/clients/support/client_test_support.h"

namespace hostview {
namespace {

constexpr uint8_t kClearSuspended = 210;

class Suspended : public ViewTest {
protected:
  void SetUp() override {
    nlohmann::json host = nlohmann::json::parse(std::ifstream(hostlink::HostScenario()));
    nlohmann::json c = host["controllers"][0];
    c["info"] = {{"476", 1}};
    scenario = nlohmann::json::array({c});
    ViewTest::SetUp();
  }
  // The commands that change a configuration the controller ran
  // (SETRAIDDEVSTATE, CREATENEWCONF, DELETERAIDDEV, ADDNEWCONF, ZOVA,
  // EXPAND_MOVE_COPY, CLEARCONF, the parameter writes).
  size_t Writes() {
    size_t n = 0;
    for (int sub : {130, 192, 193, 196, 198, 199, 202, 207, 209}) n += RanWith(uint8_t(sub)).size();
    return n;
  }
  std::vector<std::string> RowTexts(QTreeWidget &list) {
    std::vector<std::string> rows;
    for (int i = 0; i < list.topLevelItemCount(); ++i) {
      const QTreeWidgetItem *item = list.topLevelItem(i);
      rows.push_back((item->text(0) + ":" + item->text(1) + " " + item->text(3) + "/" + item->text(4)).toStdString());
    }
    return rows;
  }
};

TEST_F(Suspended, TheDrivesOfTheGroupsShowNewestFirst) {
  connection.m_NewInterface = 1;
  connection.m_ConfigKind = kConfigNew;
  connection.m_FirmwareNumber = 0x700;
  ASSERT_EQ(connection.RefreshConfigGroupCount(), 0);
  CInstallationAbortedDlg dialog(app);
  dialog.OnInitDialog();
  // Group 0 lists 0:0-0:2 and the hot spare, group 1 0:3-0:4; each row
  // went on top.
  const std::vector<std::string> rows = RowTexts(*dialog.List());
  EXPECT_EQ(rows, (std::vector<std::string>{"0:4 Online/Online", "0:3 Online/Online", "1:0 Hot Spare/Hot Spare",
                                            "0:2 Online/Online", "0:1 Online/Online", "0:0 Online/Online"}));
  EXPECT_EQ(dialog.List()->topLevelItem(0)->text(2).toStdString(), std::to_string(71132960u >> 11));
  EXPECT_TRUE(clienttest::SaveScreen(dialog, "host", "CInstallationAbortedDlg"));
}

TEST_F(Suspended, AcceptClearsTheMarkAndTheViewLoads) {
  boxes.ExpectDialog("dlg742", [](QDialog &d) {
    d.findChild<QPushButton *>("idok")->click();
    return d.result();
  });
  CardViewModel model(app, connection);
  model.hooks.run_installation_aborted = [this] { return RunInstallationAborted(app); };
  ASSERT_EQ(model.Create({13, 6}), 0) << ::testing::PrintToString(BoxTexts());
  EXPECT_EQ(RanWith(kClearSuspended).size(), 1u);
  EXPECT_EQ(model.data.row_count, 2);
  // The mark is gone: a new view asks nothing.
  CardViewModel again(app, connection);
  again.hooks.run_installation_aborted = [] {
    ADD_FAILURE() << "asked again";
    return false;
  };
  EXPECT_EQ(again.Create({13, 6}), 0);
}

TEST_F(Suspended, CancelClosesTheViewAndWritesNothing) {
  boxes.ExpectDialog("dlg742", [](QDialog &d) {
    d.findChild<QPushButton *>("idcancel")->click();
    return d.result();
  });
  const size_t writes = Writes();
  int closed = 0;
  CardViewModel model(app, connection);
  model.hooks.run_installation_aborted = [this] { return RunInstallationAborted(app); };
  model.hooks.close_view = [&] { ++closed; };
  EXPECT_EQ(model.Create({13, 6}), -1);
  EXPECT_EQ(closed, 1);
  EXPECT_EQ(app.m_ControllerLoadFailed, 1);
  EXPECT_EQ(RanWith(kClearSuspended).size(), 0u);
  EXPECT_EQ(Writes(), writes);
}

} // namespace
} // namespace hostview
