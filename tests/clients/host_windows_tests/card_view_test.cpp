// The controller view's picture and mouse over the simulated host's pci0
// (firmware 7.00 in shared mode, two channels of 16 targets, logical drive
// 0 on 0:0-0:2, 1 on 0:3-0:4, hot spare 1:0, a SAF-TE processor at 0:6):
// hit tests as tables, the right-click member highlight, the logical-drive
// list's scrolling, double-clicks and the window's scroll ranges.
#include <QCoreApplication>
#include <QMdiSubWindow>
#include <QScrollBar>
#include <QMouseEvent>

#include "clients/host/card/card_view.h"
#include "clients/host/card/card_view_geometry.h"
#include "clients/host/engine/config_editor.h"
#include "clients/host/shell/bitmaps.h"
#include "tests/clients/host_view_tests/view_fixture.h"
#include "tests/clients/host_windows_tests/windows_program.h"
#include "tests/clients/support/user_path.h"

namespace hostwindows {
namespace {

using namespace host;

// The right button pressed or released at point of the view, as the window
// system sends it (a press and release apart, which a click is not).
void RightButton(QWidget &view, QEvent::Type type, QPoint at) {
  QMouseEvent event(type, at, view.mapToGlobal(at), Qt::RightButton,
                    type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::RightButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&view, &event);
}

// The controller view as the program opens it with two columns of eight
// targets per channel, as the settings file asks.
class CardGeometry : public WindowsProgram {
protected:
  std::string SettingsLines() override { return "TARGETS_PER_COLUMN=8\n"; }
  CardViewModel &Model() { return Card().Model(); }
  CConfigEditor &Editor() { return Card().Model().ViewEditor(); }
  // A right click (press and release) at point of the view.
  void RightClick(QPoint at) { clienttest::RightClick(Card(), at); }
  // The middle of logical drive row's picture (0 the top row).
  QPoint DriveRow(int row) {
    const CardViewData &d = Card().Data();
    return {d.ld_rect.left + 26, d.ld_rect.top + 5 + 21 * row + 3};
  }
};

TEST_F(CardGeometry, DeviceHitTests) {
  CardViewData &d = Card().Data();
  ASSERT_EQ(d.shared_heading_row, 1);
  ASSERT_EQ(d.channels[0].columns, 2);
  const int x0 = d.devices_rect.left + 1, y0 = d.devices_rect.top + 21, box0 = d.channels[0].box_width + 6;
  struct Case {
    const char *what;
    int dx, dy, cell;
  } cases[] = {
      {"0:0", 15, 2, 0},
      {"0:4, row 4", 15, 4 * 16 + 5, 4},
      {"0:6, the processor", 40, 6 * 16 + 1, 6},
      {"0:5, no device", 15, 5 * 16 + 5, -1},
      {"left of the first column", 5, 2, -1},
      {"the gap between two columns", 10 + 52, 2, -1},
      {"second column: target 8 has no device", 10 + 55 + 5, 2, -1},
      {"between the channel boxes", box0 - 3, 2, -1},
      {"1:0, the hot spare", box0 + 15, 2, 16},
      {"below the last row", 15, 8 * 16 + 2, -1},
      {"the shared heading row above the cells", 15, -14, -1},
      {"beyond the last box", 2 * box0 + 15, 2, -1},
  };
  for (const Case &c : cases) {
    app->m_CurrentChannel = app->m_CurrentTarget = -1;
    EXPECT_EQ(HitTestDevice(d, *app, x0 + c.dx, y0 + c.dy), c.cell) << c.what;
    if (c.cell >= 0) {
      EXPECT_EQ(app->m_CurrentChannel * 16 + app->m_CurrentTarget, c.cell) << c.what << ": the current device";
      EXPECT_EQ(d.selection_frame.right - d.selection_frame.left, 48) << c.what;
    }
  }
  // Without the shared heading the cells sit 16 pixels higher.
  d.devices_rect.top -= 16;
  EXPECT_EQ(HitTestDevice(d, *app, x0 + 15, y0 - 14), 0);
}

TEST_F(CardGeometry, LogicalDriveHitTests) {
  CardViewData &d = Card().Data();
  const int x0 = d.ld_rect.left + 1, y0 = d.ld_rect.top + 5;
  struct Case {
    const char *what;
    int dx, dy, drive;
  } cases[] = {{"row 0's picture", 25, 3, 0},
               {"row 1's picture", 25, 21 + 3, 1},
               {"row 2: no drive", 25, 42 + 3, -1},
               {"left of the picture", 5, 3, -1},
               {"row 0's texts right of the picture", 55, 3, 0},
               {"past the area's right edge", d.ld_rect.right - x0 + 1, 3, -1}};
  for (const Case &c : cases) EXPECT_EQ(HitTestLogicalDrive(d, Editor(), x0 + c.dx, y0 + c.dy), c.drive) << c.what;
  // A new (empty) row takes no click.
  Editor().GetLogicalDrive(1)->state = kLogDrvNew;
  EXPECT_EQ(HitTestLogicalDrive(d, Editor(), x0 + 25, y0 + 24), -1);
}

// Marks of drive items, editor array drives and editor devices.
std::vector<std::string> Marked(CardViewData &d, CConfigEditor &editor) {
  std::vector<std::string> marked;
  for (int c = 0; c < 2; ++c)
    for (int t = 0; t < 16; ++t)
      if (d.DriveItem(c, t).Marked()) marked.push_back("item " + std::to_string(c) + ":" + std::to_string(t));
  for (int i = 0; i < editor.GetDriveGroupCount(); ++i)
    for (int k = 0; k < editor.GetDriveGroup(i)->GetDriveCount(); ++k)
      if (const CDiskItem *m = editor.GetDriveGroup(i)->GetDrive(k); m->Marked())
        marked.push_back("array " + std::to_string(m->channel) + ":" + std::to_string(m->target));
  for (const auto &a : editor.available)
    if (a->Marked()) marked.push_back("device " + std::to_string(a->channel) + ":" + std::to_string(a->target));
  return marked;
}

TEST_F(CardGeometry, RightClicksHighlightMembersAndTakeTheHighlightBack) {
  CardViewData &d = Card().Data();
  CConfigEditor &editor = Editor();
  RightClick(DriveRow(0));
  EXPECT_EQ(d.highlighted_drive, 0);
  EXPECT_EQ(Marked(d, editor), (std::vector<std::string>{"item 0:0", "item 0:1", "item 0:2", "array 0:0", "array 0:1",
                                                         "array 0:2"}));
  EXPECT_EQ(editor.FindLogicalDriveItem(0)->selected, 1) << "the row shows the selected icon";
  RightClick(DriveRow(1));
  EXPECT_EQ(d.highlighted_drive, 1);
  EXPECT_EQ(editor.FindLogicalDriveItem(0)->selected, 0);
  EXPECT_EQ(Marked(d, editor), (std::vector<std::string>{"item 0:3", "item 0:4", "array 0:3", "array 0:4"}));
  RightClick(DriveRow(1));
  EXPECT_EQ(d.highlighted_drive, -1);
  EXPECT_EQ(d.right_pressed_drive, -2);
  EXPECT_TRUE(Marked(d, editor).empty());
  // Pressed on a drive, released off it: nothing changes.
  RightClick(DriveRow(0));
  RightButton(Card(), QEvent::MouseButtonPress, DriveRow(0));
  RightButton(Card(), QEvent::MouseButtonRelease, DriveRow(0) - QPoint(20, 0));
  EXPECT_EQ(d.highlighted_drive, 0);
}

TEST_F(CardGeometry, TheListScrollsOnlyWhenRowsAreHidden) {
  CardViewData &d = Card().Data();
  const int drives = Editor().GetLogicalDriveCount(0);
  ASSERT_EQ(drives, 2);
  ASSERT_GE(d.visible_rows, 2);
  EXPECT_FALSE(ScrollLogicalDriveList(d, drives, ScrollCode::PageDown, 0)) << "every row fits";
  EXPECT_FALSE(ScrollLogicalDriveList(d, drives, ScrollCode::Thumb, 5));
  d.visible_rows = 1;
  EXPECT_TRUE(ScrollLogicalDriveList(d, drives, ScrollCode::PageDown, 0));
  EXPECT_EQ(d.list_position, 1) << "stops at the last page";
  EXPECT_FALSE(ScrollLogicalDriveList(d, drives, ScrollCode::LineDown, 0));
  // The first row shown is the drive at the list position, and takes the click.
  EXPECT_EQ(HitTestLogicalDrive(d, Editor(), d.ld_rect.left + 26, d.ld_rect.top + 8), 1);
  EXPECT_TRUE(ScrollLogicalDriveList(d, drives, ScrollCode::LineUp, 0));
  EXPECT_EQ(d.list_position, 0);
}

TEST_F(CardGeometry, RowsWithAnUnknownRaidLevel) {
  EXPECT_STREQ(RowRaidText(5), "RAID 5");
  EXPECT_STREQ(RowRaidText(12), "Unknown");
  CardViewData &d = Card().Data();
  const size_t before = boxes.Boxes().size();
  boxes.ExpectBox(kUnexpectedData, plat::IDOK);
  d.logical_drives[1].raid = 12;
  ReportUnexpectedRaidLevels(Model());
  EXPECT_TRUE(boxes.AllExpectedShown());
  Editor().GetLogicalDrive(1)->raid = 12;
  const QImage list = PaintLogicalDriveList(d, Editor(), MakeCardViewFonts());
  EXPECT_FALSE(list.isNull()) << "painting reads it silently";
  EXPECT_EQ(boxes.Boxes().size(), before + 1);
}

// Six mirrored logical drives on one channel: the list scrolled.
class ManyDrives : public WindowsProgram {
protected:
  std::string Scenario() override {
    nlohmann::json c = hostview::InternalController("pci0", {7, 0, 0, 0}, 1, 16);
    nlohmann::json drives = nlohmann::json::array();
    for (int t = 0; t < 12; ++t)
      c["devices"].push_back({{"channel", 0}, {"target", t}, {"vendor", "KIVSYS"}, {"product", "SIMDISK 2G"},
                              {"blocks", 4194304}});
    for (int n = 0; n < 6; ++n) drives.push_back({{"number", n}, {"raid", 1}, {"members", {{0, 2 * n}, {0, 2 * n + 1}}}});
    c["configuration"] = {{"logical_drives", drives}};
    return WriteControllers(nlohmann::json::array({c}));
  }
};

TEST_F(ManyDrives, TheListScrolledToThreeShowsAndHitsDriveThree) {
  CardViewData &d = Card().Data();
  CConfigEditor &editor = Card().Model().ViewEditor();
  ASSERT_EQ(editor.GetLogicalDriveCount(0), 6);
  d.visible_rows = 2;
  EXPECT_TRUE(ScrollLogicalDriveList(d, 6, ScrollCode::Thumb, 3));
  EXPECT_EQ(d.list_position, 3);
  const int x = d.ld_rect.left + 26, row0 = d.ld_rect.top + 8;
  EXPECT_EQ(HitTestLogicalDrive(d, editor, x, row0), 3);
  editor.GetLogicalDrive(4)->state = kLogDrvNew;
  EXPECT_EQ(HitTestLogicalDrive(d, editor, x, row0 + 21), -1) << "a state-4 row";
  EXPECT_TRUE(ScrollLogicalDriveList(d, 6, ScrollCode::PageDown, 0));
  EXPECT_EQ(d.list_position, 4) << "the last page";
  // The picture starts at drive 4: its state picture where row 0's goes.
  const QImage list = PaintLogicalDriveList(d, editor, MakeCardViewFonts());
  EXPECT_EQ(list.pixel(1 + 19 + 5, 5 + 3), HostBitmap(editor.GetLogicalDrive(4)->GetStateBitmap()).pixel(5, 4));
}

// The window as the program opens it: the mouse, the dialogs it opens,
// scrolling.
class CardMouse : public WindowsProgram {
protected:
  QMdiSubWindow &Sub() { return *qobject_cast<QMdiSubWindow *>(Card().parentWidget()); }
  // The sub-window's edge dragged until the view is size.
  void ResizeView(QSize size) {
    Sub().resize(Sub().size() - Card().size() + size);
    QCoreApplication::processEvents();
    EXPECT_EQ(Card().size(), size);
  }
  // The next dialog named name, closed by its Close; its name noted.
  void ExpectClosed(const char *name) {
    boxes.ExpectDialog(name, [this, name](QDialog &d) {
      opened.push_back(name);
      EXPECT_TRUE(clienttest::Press(d, "Close"));
      return d.result();
    });
  }
  std::vector<std::string> opened;
};

TEST_F(CardMouse, DoubleClicksOpenTheDevicesAndTheDrivesDialogs) {
  ExpectClosed("CDeviceInfoDlg");
  DoubleClickDevice(0, 1);
  ExpectClosed("CDeviceSummaryDlg"); // the SAF-TE processor
  DoubleClickDevice(0, 6);
  ExpectClosed("CLogDrvInfoDlg");
  DoubleClickLogicalDriveRow(1);
  EXPECT_EQ(opened, (std::vector<std::string>{"CDeviceInfoDlg", "CDeviceSummaryDlg", "CLogDrvInfoDlg"}));
  EXPECT_EQ(app->m_CurrentLogicalDrive, 1);
  const CardViewData &d = Card().Data();
  EXPECT_EQ(d.double_click, 0) << "cleared after each";
  // A click makes the cell's device current.
  const QPoint spare(d.devices_rect.left + 1 + 10 + 5 + d.channels[0].box_width + 6, d.devices_rect.top + 21 + 4);
  clienttest::Click(Card(), spare);
  EXPECT_EQ(app->m_CurrentChannel, 1);
  EXPECT_EQ(app->m_CurrentTarget, 0);
  // A busy application takes no press.
  app->m_Busy = 1;
  clienttest::Click(Card(), {spare.x() - d.channels[0].box_width - 6, spare.y() + 2 * 16});
  EXPECT_EQ(Card().Data().selected_item, 16);
  app->m_Busy = 0;
}

TEST_F(CardMouse, RightButtonThroughTheWindowAndScrollRangesAfterAResize) {
  const CardViewData &d = Card().Data();
  const QPoint drive0(d.ld_rect.left + 26, d.ld_rect.top + 8);
  clienttest::RightClick(Card(), drive0);
  EXPECT_EQ(d.highlighted_drive, 0);
  EXPECT_TRUE(Card().Data().drive_items[1].Marked());
  const ViewLayout &l = d.layout;
  // As opened: as wide as the picture; as high as the frame's room lets it.
  EXPECT_EQ(l.h_scroll_max, 0) << "the content's width fits";
  const int height = Card().height();
  EXPECT_EQ(l.v_scroll_max, height < l.content_height ? (l.content_height - height) / l.v_unit + 1 : 0);
  // The user drags the window's corner until it shows half the picture.
  const QSize opened = Card().size();
  ResizeView({l.content_width / 2, l.content_height / 2});
  EXPECT_EQ(l.h_scroll_max, (l.content_width - l.content_width / 2) / l.h_unit + 1);
  EXPECT_EQ(l.v_scroll_max, (l.content_height - l.content_height / 2) / l.v_unit + 1);
  // The horizontal thumb dragged past the bar's end, a click on the
  // vertical bar's track below its thumb.
  QScrollBar &h_bar = *Card().Scroller().HorizontalBar(), &v_bar = *Card().Scroller().VerticalBar();
  ASSERT_TRUE(h_bar.isVisible() && v_bar.isVisible());
  const QRect h_thumb = ScrollBarPart(h_bar, QStyle::SC_ScrollBarSlider);
  clienttest::Drag(h_bar, h_thumb.center(), {h_bar.width() + 200, h_thumb.center().y()});
  EXPECT_EQ(Card().Scroller().Scroll().h_position, l.h_scroll_max) << "clamped";
  clienttest::Click(v_bar, ScrollBarPart(v_bar, QStyle::SC_ScrollBarAddPage).center());
  EXPECT_EQ(Card().Scroller().Scroll().v_position, std::min(5, l.v_scroll_max));
  // Points follow the scroll positions.
  EXPECT_EQ(Card().Scroller().ToView({0, 0}), QPoint(Card().Scroller().Scroll().h_position * l.h_unit,
                                                     Card().Scroller().Scroll().v_position * l.v_unit));
  ResizeView(opened);
  EXPECT_EQ(Card().Scroller().Scroll().h_position, 0) << "a resize starts the window at its corner";
  EXPECT_EQ(l.h_scroll_max, 0);
}

TEST_F(CardMouse, PictureInSharedModeWithACrossedChannel) {
  // What a refresh leaves after channel 1 failed.
  Card().Data().channel_failure_mask = 0x02;
  Card().update();
  EXPECT_TRUE(clienttest::SaveOpened(Sub(), "host", "CCardView-crossed-channel"));
  const QImage devices = PaintDevices(Card().Data(), Card().Model().ViewEditor(), Card().Fonts());
  // The red cross runs through the middle of channel 1's box.
  const int x = Card().Data().channels[0].box_width + 7 + Card().Data().channels[1].box_width / 2;
  bool red = false;
  for (int y = 0; y < devices.height() && !red; ++y) red = devices.pixelColor(x, y) == ViewColour(kColourRed);
  EXPECT_TRUE(red);
}

} // namespace
} // namespace hostwindows
