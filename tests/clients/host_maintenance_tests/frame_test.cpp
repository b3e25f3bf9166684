// The maintenance commands from the real frame's menus, over the real
// controller view on the simulated host: Error Table, Flash Utility, Clear
// Configuration, Controller Options and Scan Devices (Physical Device
// Options: device_options_test.cpp).
#include <gtest/gtest.h>

#include <QDialog>
#include <QListWidget>
#include <QPushButton>
#include <filesystem>
#include <QTreeWidget>

#include "clients/host/files/brand.h"
#include "clients/host/engine/client_messages.h"
#include "clients/host/link/error_ring_reader.h"
#include "clients/host/admin/error_record_pages.h"
#include "clients/host/admin/error_table_sheet.h"
#include "clients/platform/window_messages.h"
#include "clients/host/shell/main_menu.h"
#include "clients/host/shell/menu_commands.h"
#include "tests/clients/host_maintenance_tests/frame_fixture.h"

namespace hostmaintenance {
namespace {

using host::cmd::kClearConfiguration;
using host::cmd::kControllerOptions;
using host::cmd::kScanDevices;

// Error Table (one sheet at a time) and the Flash Utility from the menus;
// a request-sense notice posted to the controller view reaches the sheet.
TEST_F(SimFrame, ErrorTableAndFlashUtilityFromTheMenus) {
  ASSERT_TRUE(Pick("&View", host::cmd::kErrorTable));
  auto *sheet = dynamic_cast<host::CErrorTableSheet *>(app->m_ErrorTableSheet.data());
  ASSERT_TRUE(sheet);
  EXPECT_FALSE(Pick("&View", host::cmd::kErrorTable)) << "one sheet at a time";
  EXPECT_TRUE(clienttest::SaveOpened(*sheet, "host", "CErrorTableSheet"));
  QPushButton *refresh = sheet->SensePage()->findChild<QPushButton *>("idc1864");
  ASSERT_FALSE(refresh->isEnabled());
  host::ErrorRingReader reader(false);
  const uint32_t had = reader.Count(link);
  ASSERT_EQ(SimCtl({"event", "pci0", "28", "0", "1", "0", "--sense", "700003000000000a000000001100"}), 0);
  ASSERT_TRUE(clienttest::WaitUntil([&] { return reader.Count(link) > had; }, std::chrono::seconds(30)));
  plat::PostWindowMessage(app->m_ControllerViewWnd.data(), host::WM_ERROR_TABLE_REQUEST_SENSE);
  EXPECT_TRUE(Pump([&] { return refresh->isEnabled(); })) << "0x413 through the view";
  EXPECT_TRUE(clienttest::Press(*sheet->SensePage(), "Close"));
  EXPECT_TRUE(PumpGone([&] { return !app->m_ErrorTableSheet; }));

  bool flash_shown = false;
  boxes.ExpectDialog("CImageFlashDlg", [&](QDialog &d) {
    flash_shown = true;
    EXPECT_EQ(d.findChild<QTreeWidget *>("idc223")->topLevelItemCount(), 5);
    EXPECT_TRUE(clienttest::Press(d, "Close"));
    return d.result();
  });
  ASSERT_TRUE(Pick("&Administration", host::cmd::kFlashUtility));
  EXPECT_TRUE(flash_shown);
}

TEST_F(SimFrame, ClearConfigurationShowsItsDialogOnNewerFirmware) {
  std::vector<std::string> entries;
  boxes.ExpectDialog("CClearConfigDlg", [&](QDialog &d) {
    QListWidget *list = d.findChild<QListWidget *>("idc2559");
    for (int i = 0; i < list->count(); ++i) entries.push_back(list->item(i)->text().toStdString());
    EXPECT_TRUE(clienttest::Press(d, "Cancel"));
    return d.result();
  });
  ASSERT_TRUE(Pick("&File", kClearConfiguration));
  EXPECT_TRUE(boxes.AllExpectedShown());
  EXPECT_EQ(entries, (std::vector<std::string>{"A0", "A1"}));
}

// Controller Options: on the new interface the sheet's (not this
// module's); an old-interface array controller gets dialog 302, whose
// reads kivdrvd refuses: the error, no dialog.
TEST_F(SimFrame, ControllerOptionsFollowTheInterface) {
  boxes.ExpectDialog("CControllerOptionsSheet", [](QDialog &d) {
    EXPECT_TRUE(clienttest::Press(d, "Cancel"));
    return d.result();
  });
  ASSERT_TRUE(Pick("&Administration", kControllerOptions));
  EXPECT_EQ(Dialogs(), std::vector<std::string>{"CControllerOptionsSheet"}) << "the new interface's sheet";
  EXPECT_TRUE(boxes.Boxes().empty());
  app->Link().m_NewInterface = 0;
  boxes.on_unexpected = [](const std::string &) {};
  ASSERT_TRUE(Pick("&Administration", kControllerOptions));
  app->Link().m_NewInterface = 1;
  EXPECT_EQ(Dialogs().size(), 1u) << "no dialog on the old interface's refusal";
  ASSERT_FALSE(boxes.Boxes().empty());
  EXPECT_EQ(boxes.Boxes().back().text.rfind("Error returned by Kiv server.", 0), 0u) << boxes.Boxes().back().text;
}

// The scan's box and the controller list read again with the selection
// kept (an open wizard's pages: the wizard's tests); brand 1 warns first.
TEST_F(SimFrame, ScanDevicesReloadsAndKeepsTheSelection) {
  const int position = app->m_CurrentControllerPosition;
  boxes.ExpectBox(host::kScanCompleted, plat::IDOK);
  ASSERT_TRUE(Pick("&Administration", kScanDevices));
  EXPECT_TRUE(boxes.AllExpectedShown());
  EXPECT_EQ(boxes.Boxes().back().caption, "Scan Devices");
  EXPECT_EQ(app->m_CurrentControllerPosition, position);
  EXPECT_EQ(records.GetControllers(0).size(), 2u);

  // The install folder stays; only the brand's code changes.
  const std::string settings = host::GetClientFileNames().settings;
  const std::optional<std::string> install =
      settings.empty() ? std::nullopt : std::optional<std::string>(std::filesystem::path(settings).parent_path());
  host::BrandRecord slow = host::kBrandTable[0];
  slow.code = host::kBrandWithSlowScan;
  host::ApplyBrand(slow, install);
  boxes.ExpectBox(host::kScanNote, plat::IDOK);
  boxes.ExpectBox(host::kScanCompleted, plat::IDOK);
  ASSERT_TRUE(Pick("&Administration", kScanDevices));
  host::ApplyBrand(host::kBrandTable[0], install);
  EXPECT_TRUE(boxes.AllExpectedShown());
}

} // namespace
} // namespace hostmaintenance
