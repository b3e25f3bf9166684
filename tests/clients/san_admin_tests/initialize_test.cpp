// Initialize Logical Drives and Initialize Status over the simulated
// controller: the two lists and their counters, a start from the main
// frame's menu command followed to its end, the marks a poll leaves, a
// refused start and the cancel of every running initialisation.
#include <QLineEdit>
#include <QListWidget>
#include <initializer_list>

#include "clients/san/admin/init_drives_dlg.h"
#include "clients/san/client_messages.h"
#include "clients/san/engine/config_engine.h"
#include "clients/san/link/client_context.h"
#include "clients/san/link/server_connection.h"
#include "clients/san/shell/command_ids.h"
#include "tests/clients/san_admin_tests/drive_dialogs_fixture.h"

namespace admintest {
namespace {

TEST(InitProgress, PercentOfLargeDrivesAndTheEnd) {
  EXPECT_EQ(san::InitProgressPercent(157286400, 209715200), 75) << "blocks times 100 above 32 bits";
  EXPECT_EQ(san::InitProgressPercent(0, 0), 100) << "total 0 is over";
  EXPECT_EQ(san::InitProgressPercent(10, 10), 100);
  EXPECT_EQ(san::InitProgressPercent(1, 3), 33);
}

// The units controller with logical drive 2 not yet initialised.
class InitDrives : public DriveDialogs {
protected:
  void SetUp() override {
    if (ServerStack::Scenario().empty()) GTEST_SKIP() << "no simulated host in this tree";
    nlohmann::json scenario = nlohmann::json::parse(std::ifstream(ScenarioPath()));
    for (auto &d : scenario["controllers"][0]["configuration"]["logical_drives"])
      if (d["number"] == 2) d["initialized"] = false;
    const std::string path = dir.file("init.json");
    std::ofstream(path) << scenario.dump(2);
    StartServer(path, false);
  }
  nlohmann::json Drive(int number) {
    const nlohmann::json status = Control({{"cmd", "status"}});
    for (const auto &unit : status["units"])
      for (const auto &d : unit["logical_drives"])
        if (d["number"] == number) return d;
    ADD_FAILURE() << "no logical drive " << number << " in " << status.dump().substr(0, 400);
    return {};
  }
  static std::vector<int> Numbers(QDialog &d, int id) {
    std::vector<int> numbers;
    auto *list = d.findChild<QListWidget *>(QString("idc%1").arg(id));
    for (int i = 0; list && i < list->count(); ++i) numbers.push_back(list->item(i)->data(Qt::UserRole).toInt());
    return numbers;
  }
  // A click on row of list, as the user picks it.
  static void ClickItem(QListWidget &list, int row) {
    clienttest::Click(*list.viewport(), list.visualItemRect(list.item(row)).center());
  }
  static QListWidget *List(QDialog &d, int id) { return d.findChild<QListWidget *>(QString("idc%1").arg(id)); }
  static std::string Edit(QDialog &d, int id) {
    return d.findChild<QLineEdit *>(QString("idc%1").arg(id))->text().toStdString();
  }
  // Starts drive 2 from the menu command; the dialog and the WARNING run.
  void StartDriveTwo() {
    boxes.ExpectDialog("CInitLogDrvDlg", [&](QDialog &d) {
      EXPECT_EQ(Numbers(d, 49), std::vector<int>{2});
      EXPECT_EQ(Numbers(d, 69), (std::vector<int>{0, 5}));
      EXPECT_FALSE(Enabled(d, 1)) << "nothing selected";
      ClickItem(*List(d, 49), 0);
      ClickItem(*List(d, 69), 1);
      EXPECT_EQ(Edit(d, 83), "2");
      EXPECT_EQ(Edit(d, 82), std::to_string(512 + 512)) << "the two sizes summed";
      EXPECT_FALSE(Enabled(d, 1713)) << "all of the left list selected";
      EXPECT_TRUE(Enabled(d, 1714));
      EXPECT_TRUE(Enabled(d, 453));
      EXPECT_TRUE(clienttest::SaveOpened(d, "san", "CInitLogDrvDlg"));
      viewtest::Press(d, 453); // Clear All of the right list
      EXPECT_EQ(Edit(d, 83), "1");
      viewtest::Press(d, 1);
      return d.result();
    });
    boxes.ExpectDialog("CWarningDlg", [](QDialog &d) {
      EXPECT_TRUE(clienttest::TypeInto(*d.findChild<QLineEdit *>("idc1841"), "YES"));
      viewtest::Press(d, 1);
      return d.result();
    });
    Choose(san::cmd::kInitializeLogicalDrives);
  }
  // With rukcl started, another administrator's client signs on to the
  // same server and starts the initialisations of numbers on the units
  // controller; rukcl learns of them as its controller window's first
  // load asks the controller.
  void StartInitsFromAnotherClient(std::initializer_list<int> numbers) {
    san::ClientContext other_context;
    other_context.data_port = server.data_port();
    other_context.current_server_address = clienttest::Address("127.0.0.1");
    san::CServerConnection other(other_context);
    ASSERT_EQ(other.Login(ServerStack::kAdmin, server.password, 1), 0);
    // Like any client, it has read the controller's information: the units
    // controller speaks the new interface, so its requests are marked so
    // (unmarked, the daemon answers an initialisation start 0xF210).
    ASSERT_EQ(other.GetControllerInfoNew(0), 0);
    other.m_NewInterface = 1;
    for (int number : numbers) ASSERT_EQ(other.SendSimpleRequest(0, uint8_t(number), 37), 0) << number;
    other.Disconnect();
    for (int number : numbers) ASSERT_EQ(Drive(number)["operation"], "init") << number;
  }
  san::LogicalDriveEntry *EntryOf(int number) { return san::PlannedEntryOf(app->Engine(), number); }
  san::CInitStatusDlg *StatusDialog() { return dynamic_cast<san::CInitStatusDlg *>(app->m_pInitStatusDlg.data()); }
};

TEST_F(InitDrives, AStartFromTheMenuIsFollowedToItsEndAndMarksTheDrive) {
  OpenWindow();
  StartDriveTwo();
  EXPECT_EQ(Drive(2)["operation"], "init");
  const auto dialogs = boxes.Dialogs();
  ASSERT_EQ(std::find(dialogs.begin(), dialogs.end(), "CLongOpStatusDlg"), dialogs.end())
      << "below firmware 1862 Initialize Status follows the start";
  ASSERT_TRUE(Pump([&] { return StatusDialog() != nullptr; })) << "WM_OPEN_INIT_STATUS opened the status";
  san::CInitStatusDlg *status = StatusDialog();
  EXPECT_EQ(status->windowTitle().toStdString(), "Initialize Status (Controller-0)");
  ASSERT_EQ(status->Model().Rows().size(), 1u);
  EXPECT_EQ(status->Model().Rows()[0].number, 2);
  EXPECT_EQ(Activity().initRunning, 1);
  Step(1000);
  status->OnTimer();
  const int percent = status->Model().Rows()[0].percent;
  EXPECT_GT(percent, 0);
  EXPECT_LT(percent, 100);
  EXPECT_TRUE(clienttest::SaveOpened(*status, "san", "CInitStatusDlg"));
  san::LogicalDriveEntry *entry = EntryOf(2);
  ASSERT_NE(entry, nullptr);
  entry->init_finished = 0;
  Step(3600 * 1000);
  status->OnTimer();
  EXPECT_TRUE(PumpGone([&] { return app->m_pInitStatusDlg == nullptr; })) << "the last drive ended: it closes";
  EXPECT_EQ(entry->init_finished, 1) << "the server said it ended";
  EXPECT_EQ(Activity().initRunning, 0);
  EXPECT_EQ(Drive(2)["initialized"], true);
}

TEST_F(InitDrives, AFailedPollRemovesTheRowWithoutTheMark) {
  StartClient();
  StartInitsFromAnotherClient({2});
  OpenControllerWindow();
  Choose(san::cmd::kInitializeStatus);
  ASSERT_TRUE(Pump([&] { return StatusDialog() != nullptr; }));
  Window()->CopyLogicalDrivesToEngine();
  san::LogicalDriveEntry *entry = EntryOf(2);
  ASSERT_NE(entry, nullptr);
  entry->init_finished = 0;
  // The status request never reaches the server: the link is cut.
  StatusDialog()->Model().Connection().Disconnect();
  StatusDialog()->OnTimer();
  EXPECT_TRUE(PumpGone([&] { return app->m_pInitStatusDlg == nullptr; }));
  EXPECT_EQ(entry->init_finished, 0) << "no mark after a failed poll";
}

TEST_F(InitDrives, CancelAllStopsEveryInitialisation) {
  StartClient();
  StartInitsFromAnotherClient({2, 5});
  OpenControllerWindow();
  Choose(san::cmd::kInitializeStatus);
  ASSERT_TRUE(Pump([&] { return StatusDialog() != nullptr; }));
  ASSERT_EQ(StatusDialog()->Model().Rows().size(), 2u);
  EXPECT_EQ(Activity().initRunning, 2);
  boxes.ExpectBox(san::kCancelInitQuestion, plat::IDNO);
  viewtest::Press(*StatusDialog(), 1735);
  EXPECT_EQ(Drive(5)["operation"], "init") << "No cancels nothing";
  ASSERT_NE(StatusDialog(), nullptr);
  boxes.ExpectBox(san::kCancelInitQuestion, plat::IDYES);
  viewtest::Press(*StatusDialog(), 1735);
  EXPECT_TRUE(PumpGone([&] { return app->m_pInitStatusDlg == nullptr; }));
  EXPECT_EQ(Drive(2)["operation"], "none");
  EXPECT_EQ(Drive(5)["operation"], "none");
  EXPECT_EQ(Activity().initRunning, 0);
}

TEST_F(InitDrives, ARefusedStartShowsTheServersCodeAndNoStatus) {
  OpenWindow();
  SimCtl({"inject", "units", "sub-opcode", "134", "0x8106"});
  boxes.ExpectBox("Error returned by the server. Error code : 0xf0eb.", plat::IDOK);
  StartDriveTwo();
  EXPECT_TRUE(boxes.AllExpectedShown()) << "the refusal's box";
  QCoreApplication::processEvents();
  EXPECT_EQ(app->m_pInitStatusDlg, nullptr) << "nothing started, nothing followed";
}

} // namespace
} // namespace admintest
