// The device windows as the user reaches them in the real frame over the
// real controller view: Enclosure Information from the Administration menu
// (pci0's SAF-TE enclosure), and Device Information from a double click on
// a disk.
#include <gtest/gtest.h>

#include <QDialog>
#include <QTreeWidget>

#include "clients/host/card/card_view.h"
#include "clients/host/card/card_view_geometry.h"
#include "clients/host/admin/enclosure_sheet.h"
#include "clients/host/shell/main_menu.h"
#include "tests/clients/host_maintenance_tests/frame_fixture.h"
#include "tests/clients/support/user_path.h"

namespace hostmaintenance {
namespace {

TEST_F(SimFrame, EnclosureInformationOpensTheSheetOfTheViewsController) {
  std::vector<std::string> types;
  std::string title;
  boxes.ExpectDialog("EnclosureSheet", [&](QDialog &d) {
    auto &sheet = dynamic_cast<host::EnclosureSheet &>(d);
    title = sheet.windowTitle().toStdString();
    QTreeWidget *list = sheet.InfoTab()->List();
    for (int r = 0; r < list->topLevelItemCount(); ++r) types.push_back(list->topLevelItem(r)->text(1).toStdString());
    // The sheet whole at the size it opens at, with its list's columns.
    EXPECT_TRUE(clienttest::SaveOpened(sheet, "host", "EnclosureSheet"));
    EXPECT_TRUE(clienttest::Press(d, "Close"));
    return d.result();
  });
  ASSERT_TRUE(Pick("&Administration", host::cmd::kEnclosureInformation));
  EXPECT_TRUE(boxes.AllExpectedShown());
  EXPECT_EQ(title, "Enclosure Information");
  EXPECT_EQ(types, std::vector<std::string>{"SAF-TE"});
}

TEST_F(SimFrame, ADoubleClickOnADiskOpensItsDeviceInformation) {
  auto &view = dynamic_cast<host::CCardView &>(*app->m_ControllerViewWnd.data());
  // A point of the view that the hit test gives to channel 0, target 1.
  host::CardViewData data = view.Data();
  const int wanted = 1;
  QPoint disk(-1, -1);
  for (int y = data.devices_rect.top; y < data.devices_rect.bottom && disk.x() < 0; y += 2)
    for (int x = data.devices_rect.left; x < data.devices_rect.right; x += 2)
      if (host::HitTestDevice(data, *app, x, y) == wanted) {
        disk = QPoint(x, y);
        break;
      }
  ASSERT_GE(disk.x(), 0) << "the disk is drawn";
  std::string caption;
  boxes.ExpectDialog("CDeviceInfoDlg", [&](QDialog &d) {
    caption = d.windowTitle().toStdString();
    EXPECT_TRUE(clienttest::Press(d, "Close"));
    return d.result();
  });
  clienttest::DoubleClick(view, disk);
  EXPECT_TRUE(boxes.AllExpectedShown());
  EXPECT_EQ(caption, "Disk Device Information (Channel:0 Target:1 Lun:0)");
}

} // namespace
} // namespace hostmaintenance
