// The controller view's picture and mouse over the simulated host's pci0
// (firmware 7.00 in shared mode, two channels of 16 targets, logical drive
// 0 on 0:0-0:2, 1 on 0:3-0:4, hot spare 1:0, a SAF-TE processor at 0:6):
// hit tests as tables, the right-click member highlight, the logical-drive
// list's scrolling, double-clicks and the window's scroll ranges.
#include <QCoreApplication>
#include <QMouseEvent>
#include <QScrollBar>

#include "clients/host/engine/config_editor.h"
#include "clients/host/shell/bitmaps.h"
#include "clients/host/card/card_view.h"
#include "tests/clients/host_view_tests/view_fixture.h"
#include "tests/clients/host_windows_tests/windows_program.h"
#include "tests/clients/support/user_path.h"

namespace hostwindows {
namespace {

using namespace host;

class CardGeometry : public hostview::ViewTest {
protected:
  void SetUp() override {
    ViewTest::SetUp();
    if (HasFatalFailure()) return;
    app.m_Settings.targets_per_column = 8; // two columns per channel
    ASSERT_EQ(model.Create({13, 6}), 0) << ::testing::PrintToString(BoxTexts());
  }
  CardViewData &d = model.data;
  CardViewModel model{app, connection};
};

TEST_F(CardGeometry, DeviceHitTests) {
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
    app.m_CurrentChannel = app.m_CurrentTarget = -1;
    EXPECT_EQ(HitTestDevice(d, app, x0 + c.dx, y0 + c.dy), c.cell) << c.what;
    if (c.cell >= 0) {
      EXPECT_EQ(app.m_CurrentChannel * 16 + app.m_CurrentTarget, c.cell) << c.what << ": the current device";
      EXPECT_EQ(d.selection_frame.right - d.selection_frame.left, 48) << c.what;
    }
  }
  // Without the shared heading the cells sit 16 pixels higher.
  d.devices_rect.top -= 16;
  EXPECT_EQ(HitTestDevice(d, app, x0 + 15, y0 - 14), 0);
}

TEST_F(CardGeometry, LogicalDriveHitTests) {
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
  for (const Case &c : cases) EXPECT_EQ(HitTestLogicalDrive(d, model.ViewEditor(), x0 + c.dx, y0 + c.dy), c.drive) << c.what;
  // A new (empty) row takes no click.
  model.ViewEditor().GetLogicalDrive(1)->state = kLogDrvNew;
  EXPECT_EQ(HitTestLogicalDrive(d, model.ViewEditor(), x0 + 25, y0 + 24), -1);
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
  CConfigEditor &editor = model.ViewEditor();
  auto right_click = [&](int drive) {
    d.right_pressed_drive = drive;
    RightButtonUp(d, editor, connection, drive);
  };
  right_click(0);
  EXPECT_EQ(d.highlighted_drive, 0);
  EXPECT_EQ(Marked(d, editor), (std::vector<std::string>{"item 0:0", "item 0:1", "item 0:2", "array 0:0", "array 0:1",
                                                         "array 0:2"}));
  EXPECT_EQ(editor.FindLogicalDriveItem(0)->selected, 1) << "the row shows the selected icon";
  right_click(1);
  EXPECT_EQ(d.highlighted_drive, 1);
  EXPECT_EQ(editor.FindLogicalDriveItem(0)->selected, 0);
  EXPECT_EQ(Marked(d, editor), (std::vector<std::string>{"item 0:3", "item 0:4", "array 0:3", "array 0:4"}));
  right_click(1);
  EXPECT_EQ(d.highlighted_drive, -1);
  EXPECT_EQ(d.right_pressed_drive, -2);
  EXPECT_TRUE(Marked(d, editor).empty());
  // Released off the drive pressed: nothing changes.
  right_click(0);
  d.right_pressed_drive = 0;
  RightButtonUp(d, editor, connection, -1);
  EXPECT_EQ(d.highlighted_drive, 0);
}

TEST_F(CardGeometry, TheListScrollsOnlyWhenRowsAreHidden) {
  const int drives = model.ViewEditor().GetLogicalDriveCount(0);
  ASSERT_EQ(drives, 2);
  ASSERT_GE(d.visible_rows, 2);
  EXPECT_FALSE(ScrollLogicalDriveList(d, drives, ScrollCode::PageDown, 0)) << "every row fits";
  EXPECT_FALSE(ScrollLogicalDriveList(d, drives, ScrollCode::Thumb, 5));
  d.visible_rows = 1;
  EXPECT_TRUE(ScrollLogicalDriveList(d, drives, ScrollCode::PageDown, 0));
  EXPECT_EQ(d.list_position, 1) << "stops at the last page";
  EXPECT_FALSE(ScrollLogicalDriveList(d, drives, ScrollCode::LineDown, 0));
  // The first row shown is the drive at the list position, and takes the click.
  EXPECT_EQ(HitTestLogicalDrive(d, model.ViewEditor(), d.ld_rect.left + 26, d.ld_rect.top + 8), 1);
  EXPECT_TRUE(ScrollLogicalDriveList(d, drives, ScrollCode::LineUp, 0));
  EXPECT_EQ(d.list_position, 0);
}

TEST_F(CardGeometry, RowsWithAnUnknownRaidLevel) {
  EXPECT_STREQ(RowRaidText(5), "RAID 5");
  EXPECT_STREQ(RowRaidText(12), "Unknown");
  boxes.ExpectBox(kUnexpectedData, plat::IDOK);
  d.logical_drives[1].raid = 12;
  ReportUnexpectedRaidLevels(model);
  EXPECT_TRUE(boxes.AllExpectedShown());
  model.ViewEditor().GetLogicalDrive(1)->raid = 12;
  const QImage list = PaintLogicalDriveList(d, model.ViewEditor(), MakeCardViewFonts());
  EXPECT_FALSE(list.isNull()) << "painting reads it silently";
  EXPECT_EQ(boxes.Boxes().size(), 1u);
}

// Six mirrored logical drives on one channel: the list scrolled.
class ManyDrives : public hostview::ViewTest {
protected:
  ManyDrives() {
    nlohmann::json c = hostview::InternalController("pci0", {7, 0, 0, 0}, 1, 16);
    nlohmann::json drives = nlohmann::json::array();
    for (int t = 0; t < 12; ++t)
      c["devices"].push_back({{"channel", 0}, {"target", t}, {"vendor", "KIVSYS"}, {"product", "SIMDISK 2G"},
                              {"blocks", 4194304}});
    for (int n = 0; n < 6; ++n) drives.push_back({{"number", n}, {"raid", 1}, {"members", {{0, 2 * n}, {0, 2 * n + 1}}}});
    c["configuration"] = {{"logical_drives", drives}};
    scenario = nlohmann::json::array({c});
  }
  void SetUp() override {
    ViewTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_EQ(model.Create({13, 6}), 0) << ::testing::PrintToString(BoxTexts());
  }
  CardViewModel model{app, connection};
};

TEST_F(ManyDrives, TheListScrolledToThreeShowsAndHitsDriveThree) {
  CardViewData &d = model.data;
  CConfigEditor &editor = model.ViewEditor();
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

// The window: mouse, dialogs through the window makers, scrolling.
class CardMouse : public hostview::ViewTest {
protected:
  void SetUp() override {
    ViewTest::SetUp();
    if (HasFatalFailure()) return;
    app.m_WindowMakers.run_device_info = [this](int c, int t, int l) { opened.push_back({132, c, t, l, -1}); };
    app.m_WindowMakers.run_device_summary = [this](int c, int t, int l, int k) { opened.push_back({579, c, t, l, k}); };
    app.m_WindowMakers.run_logical_drive_info = [this] { opened.push_back({135, -1, -1, -1, app.m_CurrentLogicalDrive}); };
    view = CCardView::Create(app);
    ASSERT_NE(view, nullptr) << ::testing::PrintToString(BoxTexts());
    const ViewLayout &l = view->Data().layout;
    view->resize(l.content_width, l.content_height);
    view->show(); // resize events come to a shown window
  }
  void TearDown() override {
    delete view;
    ViewTest::TearDown();
  }
  void Mouse(QEvent::Type type, QPoint at, Qt::MouseButton button = Qt::LeftButton) {
    QMouseEvent event(type, at, view->mapToGlobal(at), button, type == QEvent::MouseButtonRelease ? Qt::NoButton : button,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(view, &event);
  }
  void DoubleClick(QPoint at) {
    Mouse(QEvent::MouseButtonPress, at);
    Mouse(QEvent::MouseButtonRelease, at);
    Mouse(QEvent::MouseButtonDblClick, at);
    Mouse(QEvent::MouseButtonRelease, at);
  }
  QPoint Cell(int channel, int target) const {
    const CardViewData &d = view->Data();
    int x = d.devices_rect.left + 1 + 10 + 5;
    for (int c = 0; c < channel; ++c) x += d.channels[size_t(c)].box_width + 6;
    return {x + (target / d.rows_per_column) * 55, d.devices_rect.top + 21 + (target % d.rows_per_column) * 16 + 4};
  }
  struct Opened {
    int dialog, channel, target, lun, kind;
    bool operator==(const Opened &) const = default;
  };
  std::vector<Opened> opened;
  CCardView *view = nullptr;
};

TEST_F(CardMouse, DoubleClicksOpenTheDevicesAndTheDrivesDialogs) {
  DoubleClick(Cell(0, 1));
  DoubleClick(Cell(0, 6));
  const CardViewData &d = view->Data();
  DoubleClick({d.ld_rect.left + 26, d.ld_rect.top + 5 + 21 + 4});
  EXPECT_EQ(opened, (std::vector<Opened>{{132, 0, 1, 0, -1}, {579, 0, 6, 0, 13}, {135, -1, -1, -1, 1}}));
  EXPECT_EQ(app.m_CurrentLogicalDrive, 1);
  EXPECT_EQ(d.double_click, 0) << "cleared after each";
  // A press and release make the cell's device current.
  Mouse(QEvent::MouseButtonPress, Cell(1, 0));
  Mouse(QEvent::MouseButtonRelease, Cell(1, 0));
  EXPECT_EQ(app.m_CurrentChannel, 1);
  EXPECT_EQ(app.m_CurrentTarget, 0);
  // A busy application takes no press.
  app.m_Busy = 1;
  Mouse(QEvent::MouseButtonPress, Cell(0, 2));
  EXPECT_EQ(view->Data().selected_item, 16);
  app.m_Busy = 0;
}

TEST_F(CardMouse, RightButtonThroughTheWindowAndScrollRangesAfterAResize) {
  const CardViewData &d = view->Data();
  const QPoint drive0(d.ld_rect.left + 26, d.ld_rect.top + 8);
  Mouse(QEvent::MouseButtonPress, drive0, Qt::RightButton);
  Mouse(QEvent::MouseButtonRelease, drive0, Qt::RightButton);
  EXPECT_EQ(d.highlighted_drive, 0);
  EXPECT_TRUE(view->Data().drive_items[1].Marked());
  const ViewLayout &l = d.layout;
  EXPECT_EQ(l.h_scroll_max, 0) << "the content fits";
  EXPECT_EQ(l.v_scroll_max, 0);
  view->resize(l.content_width / 2, l.content_height / 2);
  EXPECT_EQ(l.h_scroll_max, (l.content_width - l.content_width / 2) / l.h_unit + 1);
  EXPECT_EQ(l.v_scroll_max, (l.content_height - l.content_height / 2) / l.v_unit + 1);
  // The horizontal thumb dragged past the bar's end, a click on the
  // vertical bar's track below its thumb.
  QScrollBar &h_bar = *view->Scroller().HorizontalBar(), &v_bar = *view->Scroller().VerticalBar();
  ASSERT_TRUE(h_bar.isVisible() && v_bar.isVisible());
  const QRect h_thumb = ScrollBarPart(h_bar, QStyle::SC_ScrollBarSlider);
  clienttest::Drag(h_bar, h_thumb.center(), {h_bar.width() + 200, h_thumb.center().y()});
  EXPECT_EQ(view->Scroller().Scroll().h_position, l.h_scroll_max) << "clamped";
  clienttest::Click(v_bar, ScrollBarPart(v_bar, QStyle::SC_ScrollBarAddPage).center());
  EXPECT_EQ(view->Scroller().Scroll().v_position, std::min(5, l.v_scroll_max));
  // Points follow the scroll positions.
  EXPECT_EQ(view->Scroller().ToView({0, 0}), QPoint(view->Scroller().Scroll().h_position * l.h_unit, view->Scroller().Scroll().v_position * l.v_unit));
  view->resize(l.content_width, l.content_height);
  EXPECT_EQ(view->Scroller().Scroll().h_position, 0) << "a resize starts the window at its corner";
  EXPECT_EQ(l.h_scroll_max, 0);
}

TEST_F(CardMouse, PictureInSharedModeWithACrossedChannel) {
  view->Data().channel_failure_mask = 0x02;
  const ViewLayout &l = view->Data().layout;
  // (The window as the program opens it is host_view_tests' CardWindow's picture.)
  EXPECT_TRUE(clienttest::SaveScreen(*view, "host", "CCardView-crossed-channel", l.content_width, l.content_height));
  const QImage devices = PaintDevices(view->Data(), view->Model().ViewEditor(), view->Fonts());
  // The red cross runs through the middle of channel 1's box.
  const int x = view->Data().channels[0].box_width + 7 + view->Data().channels[1].box_width / 2;
  bool red = false;
  for (int y = 0; y < devices.height() && !red; ++y) red = devices.pixelColor(x, y) == ViewColour(kColourRed);
  EXPECT_TRUE(red);
}

} // namespace
} // namespace hostwindows
