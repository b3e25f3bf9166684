// The logical-drive, status and controller windows as the user reaches them
// in the real frame over the real controller view on the simulated host:
// Initialize Logical Drives and Controller Information from their menu
// items, the Initialize Status window closed and opened again from the
// View menu, Rebuild Status after a drive failed, and the Logical Drive
// Information dialog from a double click on its row.
#include <gtest/gtest.h>

#include <QDialog>
#include <QLabel>
#include <sstream>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <arpa/inet.h>

#include "clients/host/card/card_view.h"
#include "clients/host/engine/wizard_record.h"
#include "clients/host/admin/logical_drive_info_dlg.h"
#include "clients/host/admin/init_logical_drives_dlg.h"
#include "clients/host/admin/init_status_dlg.h"
#include "clients/host/admin/operation_status_dlg.h"
#include "clients/host/shell/main_menu.h"
#include "tests/clients/host_maintenance_tests/frame_fixture.h"
#include "tests/clients/support/user_path.h"

namespace hostmaintenance {
namespace {

using namespace host;

class DriveWindows : public SimFrame {
protected:
  CCardView &View() { return dynamic_cast<CCardView &>(*app->m_ControllerViewWnd.data()); }
  // A double click on the row of the controller view's logical-drive list
  // (0 the top row).
  void DoubleClickLogicalDrive(int row) {
    const CardViewData &d = View().Data();
    clienttest::DoubleClick(View(), QPoint(d.ld_rect.left + 26, d.ld_rect.top + 5 + 21 * row + 4));
  }
};

TEST_F(DriveWindows, InitializeLogicalDrivesStartsADriveAndItsStatusWindowOpens) {
  std::vector<uint32_t> listed;
  boxes.ExpectDialog("CInitLogDrvDlg", [&](QDialog &dialog) {
    auto &d = dynamic_cast<CInitLogDrvDlg &>(dialog);
    EXPECT_TRUE(d.Model().Rows(InitLogDrvModel::kUninitialized).empty()) << "the scenario's drives are initialised";
    for (const InitDriveRow &r : d.Model().Rows(InitLogDrvModel::kInitialized)) listed.push_back(r.number);
    QListWidget *initialized = d.List(InitLogDrvModel::kInitialized);
    if (initialized->count() < 2) {
      EXPECT_TRUE(clienttest::Press(d, "Cancel"));
      return d.result();
    }
    clienttest::Click(*initialized->viewport(), initialized->visualItemRect(initialized->item(1)).center());
    boxes.ExpectDialog("CWarningDlg", [](QDialog &warning) {
      EXPECT_TRUE(clienttest::TypeInto(*warning.findChild<QLineEdit *>("idc1841"), "Yes"));
      EXPECT_TRUE(clienttest::Press(*warning.findChild<QPushButton *>("idc1")));
      return warning.result();
    });
    EXPECT_TRUE(clienttest::Press(*d.findChild<QPushButton *>("idc1")));
    return d.result();
  });
  ASSERT_TRUE(Pick("&Administration", cmd::kInitLogicalDrives));
  EXPECT_TRUE(boxes.AllExpectedShown());
  EXPECT_EQ(listed, (std::vector<uint32_t>{0, 1}));
  ASSERT_TRUE(Pump([&] { return app->m_InitStatusDlg != nullptr; })) << "0x41F reached the controller view";
  auto *status = dynamic_cast<CInitStatusDlg *>(app->m_InitStatusDlg.data());
  ASSERT_NE(status, nullptr);
  ASSERT_EQ(status->Model().Rows().size(), 1u);
  EXPECT_EQ(status->Model().Rows()[0].drive, 1);
  EXPECT_FALSE(Enabled("&View", cmd::kForegroundInitStatus)) << "the window is open";

  EXPECT_TRUE(clienttest::Press(*status, "Close"));
  ASSERT_TRUE(Pump([&] { return app->m_InitStatusDlg == nullptr; }));
  EXPECT_TRUE(Enabled("&View", cmd::kForegroundInitStatus)) << "the drive still initialises";
  ASSERT_TRUE(Pick("&View", cmd::kForegroundInitStatus));
  ASSERT_TRUE(Pump([&] { return app->m_InitStatusDlg != nullptr && app->m_InitStatusDlg->isVisible(); }));
  EXPECT_TRUE(clienttest::Press(*app->m_InitStatusDlg.data(), "Close"));
}

TEST_F(DriveWindows, ControllerInformationFromItsMenuItem) {
  std::string caption, bios;
  boxes.ExpectDialog("CPciControllerInfoDlg", [&](QDialog &d) {
    caption = d.windowTitle().toStdString();
    bios = d.findChild<QLabel *>("idc1791")->text().toStdString();
    EXPECT_TRUE(clienttest::Press(d, "Close"));
    return d.result();
  });
  ASSERT_TRUE(Pick("&Administration", cmd::kControllerInformation));
  EXPECT_TRUE(boxes.AllExpectedShown());
  EXPECT_EQ(caption.rfind("Controller Information (127.0.0.1, Controller-0, ", 0), 0u) << caption;
  // The new interface's BIOS entry, from the controller's flash descriptor.
  EXPECT_EQ(bios, "7.00-00");
  EXPECT_TRUE(boxes.Boxes().empty()) << boxes.Boxes().front().text;
}

// The rebuild's start event (which kivevent brings, tested with the
// events) marks the activity entry; the command follows it.
TEST_F(DriveWindows, RebuildStatusFollowsTheRebuildOfAFailedDrive) {
  std::string said;
  ASSERT_EQ(SimCtl({"fail", "pci0", "0", "0"}, &said), 0) << said; // the hot spare 1:0 takes over
  EXPECT_FALSE(Enabled("&View", cmd::kRebuildStatus));
  ASSERT_TRUE(records.UpdateControllerActivity(0, htonl(INADDR_LOOPBACK), 0, [](common::CControllerActivity &a) {
    a.longOperation = common::kLongOpRebuild;
  }));
  ASSERT_TRUE(Enabled("&View", cmd::kRebuildStatus));
  ASSERT_TRUE(Pick("&View", cmd::kRebuildStatus));
  ASSERT_TRUE(Pump([&] { return app->m_LongOpStatusDlg != nullptr; }));
  auto *status = dynamic_cast<COperationStatusDlg *>(app->m_LongOpStatusDlg.data());
  ASSERT_NE(status, nullptr);
  EXPECT_EQ(status->windowTitle(), "Rebuild Status (Controller-0)");
  EXPECT_EQ(status->Poll(), OperationStatusModel::Poll::Running);
  EXPECT_FALSE(Enabled("&View", cmd::kRebuildStatus)) << "the window is open";
  EXPECT_TRUE(clienttest::Press(*status, "Close"));
}

TEST_F(DriveWindows, ADoubleClickOnALogicalDriveRowOpensItsInformation) {
  std::string caption;
  boxes.ExpectDialog("CLogDrvInfoDlg", [&](QDialog &d) {
    caption = d.windowTitle().toStdString();
    EXPECT_TRUE(clienttest::Press(d, "Close"));
    return d.result();
  });
  DoubleClickLogicalDrive(1);
  EXPECT_TRUE(boxes.AllExpectedShown());
  EXPECT_EQ(caption, "Logical Drive - 1 Information");
}

// Older controllers keep the write-back flag in the configuration: the
// switch goes through the configuration engine (wizard mode none), never
// the new interface's drive parameter. kivdrvd refuses old-interface
// commands, so the read fails: the error shows and nothing is written.
TEST_F(DriveWindows, AnOldInterfaceWriteCacheSwitchRewritesTheConfiguration) {
  CServerConnection &c = app->Link();
  ControllerWorkspace w = View().Workspace();
  w.wizard->mode = kWizardNewManual;
  std::vector<std::string> shown;
  QString before, after;
  boxes.ExpectDialog("CLogDrvInfoDlg", [&](QDialog &dialog) {
    // The controller taken for one of the old interface while the dialog
    // is open (kivdrvd serves none).
    c.m_NewInterface = 0;
    c.m_ConfigKind = kConfigOld;
    auto *state = dialog.findChild<QLabel *>("idc1545");
    before = state->text();
    boxes.on_unexpected = [&](const std::string &what) { shown.push_back(what); };
    boxes.ExpectBox(kWriteCacheWarning, plat::IDYES);
    EXPECT_TRUE(clienttest::PressId(dialog, 1705));
    after = state->text();
    c.m_NewInterface = 1;
    c.m_ConfigKind = kConfigNew;
    EXPECT_TRUE(clienttest::Press(dialog, "Close"));
    return dialog.result();
  });
  DoubleClickLogicalDrive(1);
  EXPECT_TRUE(boxes.AllExpectedShown());
  EXPECT_EQ(w.wizard->mode, kWizardNone);
  EXPECT_FALSE(shown.empty()) << "the refused read tells";
  EXPECT_EQ(after, before);
  std::string journal;
  ASSERT_EQ(SimCtl({"journal", "200"}, &journal), 0);
  // Each line: time, where, kind, the command block's bytes, "->", status;
  // the sub-opcode is the block's byte 21.
  std::istringstream lines(journal);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::vector<std::string> block;
    std::string word;
    for (int skip = 0; skip < 3 && words >> word; ++skip) {}
    while (words >> word && word != "->") block.push_back(word);
    if (block.size() == 32) {
      EXPECT_NE(block[21], "cf") << "no drive parameter written: " << line;
    }
  }
}

} // namespace
} // namespace hostmaintenance
