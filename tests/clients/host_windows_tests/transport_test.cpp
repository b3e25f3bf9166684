// The "Disk Array Transport Information" dialog: the record walk and the
// panes' geometry as plain code, then the dialog opened from a logical
// drive's information dialog in the frame main() builds over the simulated
// pci0 (group 0: logical drive 0 on 0:0-0:2 with the hot spare 1:0; group
// 1: logical drive 1 on 0:3-0:4).
#include <QPushButton>
#include <QScrollBar>
#include <set>

#include "clients/host/card/transport_info_dlg.h"
#include "clients/host/engine/config_editor.h"
#include "clients/host/card/scroll_steps.h"
#include "protocol/bytes.h"
#include "tests/clients/host_windows_tests/windows_fixture.h"
#include "tests/clients/host_windows_tests/windows_program.h"
#include "tests/clients/support/user_path.h"
#include "tests/clients/support/text_fit_check.h"

namespace hostwindows {
namespace {

using namespace host;

// A record list: the u32 count, then the records given.
std::vector<uint8_t> Records(std::initializer_list<std::vector<uint8_t>> records, int count_adjust = 0) {
  std::vector<uint8_t> out(4);
  for (const auto &r : records) out.insert(out.end(), r.begin(), r.end());
  proto::put_u32le(out.data(), uint32_t(int(out.size()) - 4 + count_adjust));
  return out;
}
std::vector<uint8_t> Physical(uint8_t state, uint8_t channel, uint8_t target) {
  std::vector<uint8_t> r(16);
  r[0] = kPhysicalRecordType;
  r[1] = state;
  r[9] = channel;
  r[10] = target;
  return r;
}
std::vector<uint8_t> LogicalDrive(uint16_t number, uint8_t members, uint32_t in_use = 1) {
  std::vector<uint8_t> r(16 + 8 * members);
  r[0] = 5;
  proto::put_u16le(&r[2], number);
  proto::put_u32le(&r[4], in_use);
  r[8] = members;
  return r;
}

TEST(TransportRecords, OnlyWholeRecordsInsideTheCount) {
  struct Case {
    const char *what;
    std::vector<uint8_t> list;
    uint32_t drive;
    bool holds;
  } cases[] = {
      {"after a physical record", Records({Physical(1, 0, 0), LogicalDrive(3, 2)}), 3, true},
      {"another drive", Records({Physical(1, 0, 0), LogicalDrive(3, 2)}), 4, false},
      {"a record not in use", Records({LogicalDrive(3, 1, 0)}), 3, false},
      {"a drive behind a cut record", Records({LogicalDrive(1, 40), LogicalDrive(3, 0)}, -20), 3, false},
      {"a count past the buffer", Records({LogicalDrive(3, 1)}, 100000), 3, true},
      {"the last record cut by the count", Records({Physical(1, 0, 0), LogicalDrive(3, 2)}, -1), 3, false},
  };
  for (const Case &c : cases) EXPECT_EQ(GroupHoldsLogicalDrive(c.list, c.drive), c.holds) << c.what;
  // A list cut inside a record's member entries, on the heap for the sanitizer.
  const std::vector<uint8_t> whole = Records({LogicalDrive(7, 3)});
  const std::vector<uint8_t> cut(whole.begin(), whole.begin() + 4 + 16 + 16);
  EXPECT_TRUE(GroupRecords(cut).empty());
  EXPECT_TRUE(GroupRecords(std::vector<uint8_t>(3)).empty());
}

TEST(TransportRecords, SparesOnlyFromTheHeadOfTheList) {
  const auto list = Records({Physical(0x21, 1, 0), Physical(1, 0, 1), LogicalDrive(0, 1), Physical(0x21, 1, 5)});
  EXPECT_TRUE(GroupNamesSpare(list, 1, 0, 0));
  EXPECT_FALSE(GroupNamesSpare(list, 0, 1, 0)) << "a member";
  EXPECT_FALSE(GroupNamesSpare(list, 1, 5, 0)) << "behind a drive record";
  EXPECT_FALSE(GroupNamesSpare(list, 1, 0, 1)) << "another LUN";
}

TEST(TransportLayout, PanesGeometry) {
  struct Case {
    int limit, shared;
    int cells_per_row, rows, per_page, block, cells;
  } cases[] = {{16, 1, 10, 2, 4, 49, 20}, {16, 0, 8, 2, 4, 49, 16}, {8, 0, 8, 1, 8, 25, 8}};
  for (const Case &c : cases) {
    const TransportArrayLayout l = TransportArrayLayout::For(c.limit, c.shared);
    EXPECT_EQ(l.cells_per_row, c.cells_per_row) << c.limit << "/" << c.shared;
    EXPECT_EQ(l.rows_per_array, c.rows);
    EXPECT_EQ(l.arrays_per_page, c.per_page);
    EXPECT_EQ(l.block_height, c.block);
    EXPECT_EQ(l.cells, c.cells);
  }
  EXPECT_EQ(SpareLastFirstRow(3, 5), 0) << "the spares fit: not negative";
  EXPECT_EQ(SpareLastFirstRow(11, 5), 1);
  EXPECT_EQ(DriveLastFirstRow(2, 6), 0);
  EXPECT_EQ(DriveLastFirstRow(9, 6), 3);
  EXPECT_EQ(NextScrollPosition(ScrollCode::PageDown, 0, 4, 0, 3), 3) << "stops at the last page";
  EXPECT_EQ(NextScrollPosition(ScrollCode::Thumb, 2, 4, 99, 3), 3);
  EXPECT_EQ(NextScrollPosition(ScrollCode::LineUp, 0, 4, 0, 3), 0);
  EXPECT_EQ(NextScrollPosition(ScrollCode::LineDown, 0, 4, 0, -2), 0) << "nothing to scroll";
}

// The dialog as the user opens it: a double click on a logical drive's row
// of the controller view, then the information dialog's Transport...
// button.
class TransportWindow : public WindowsProgram {
protected:
  void SetUp() override {
    WindowsProgram::SetUp();
    if (HasFatalFailure()) return;
    app->m_Interaction = &stepping;
  }
  void TearDown() override {
    app->m_Interaction = &boxes;
    WindowsProgram::TearDown();
  }
  // The transport dialog of the drive on the view's row, with steps run
  // while it is open (before_transport first, in the information dialog);
  // the user then presses Cancel, and Close on the information dialog.
  void WithTransport(int row, const std::function<void(CTransportInfoDlg &)> &steps,
                     const std::function<void()> &before_transport = nullptr) {
    boxes.ExpectDialog("CLogDrvInfoDlg", [&](QDialog &info) {
      if (before_transport) before_transport();
      boxes.ExpectDialog("CTransportInfoDlg", [&](QDialog &d) {
        steps(dynamic_cast<CTransportInfoDlg &>(d));
        EXPECT_TRUE(clienttest::Press(d, "Cancel"));
        return d.result();
      });
      EXPECT_TRUE(clienttest::Press(info, "Transport..."));
      EXPECT_TRUE(clienttest::Press(info, "Close"));
      return info.result();
    });
    DoubleClickLogicalDriveRow(row);
    EXPECT_TRUE(boxes.AllExpectedShown()) << ::testing::PrintToString(BoxTexts())
                                          << ::testing::PrintToString(boxes.Dialogs());
  }
  // Paints every pane once.
  static void PaintPanes(CTransportInfoDlg &d) {
    for (QWidget *pane : std::initializer_list<QWidget *>{d.ArrayPane(), d.SparePane(), d.DrivePane()}) pane->grab();
  }
  // The locate commands the controller ran after mark: (device, kind) pairs.
  std::vector<std::pair<int, int>> Locates(uint64_t mark) {
    std::vector<std::pair<int, int>> found;
    for (const std::vector<uint8_t> &b : BlocksSince(mark, 148)) found.emplace_back(proto::get_u16le(&b[16]), b[22]);
    return found;
  }
  CConfigEditor &ViewEditor() { return Card().Model().ViewEditor(); }

  BoxesWithStep stepping{boxes};
};

TEST_F(TransportWindow, TheDrivePanesNumbersReadBlackOnItsGrey) {
  WithTransport(0, [](CTransportInfoDlg &d) {
    PaintPanes(d);
    ASSERT_EQ(d.DrivePane()->drawn, std::vector<uint32_t>{0});
    const QImage pane = d.DrivePane()->grab().toImage();
    // The number of the first row: "%d" at (2, 3), left of the state picture at x = 19.
    EXPECT_GE(clienttest::ContrastRatio(pane, QRect(2, 3, 16, 14), QColor(192, 192, 192)), 7.0);
  });
}

TEST_F(TransportWindow, EachDriveFindsItsGroupAndThePanesShowThatGroupOnly) {
  struct Case {
    uint32_t drive;
    int group;
    std::vector<uint32_t> drives;
    size_t spares;
  } cases[] = {{0, 0, {0}, 1}, {1, 1, {1}, 0}};
  for (const Case &c : cases)
    WithTransport(int(c.drive), [&](CTransportInfoDlg &d) {
      if (c.drive == 0) {
        EXPECT_TRUE(clienttest::SaveOpened(d, "host", "CTransportInfoDlg"));
      }
      // The view's editor, and its shared mode's ten cells a row.
      EXPECT_EQ(d.Surroundings().editor, &ViewEditor());
      EXPECT_EQ(d.shared_mode, 1);
      EXPECT_EQ(d.cells_per_row, 10);
      EXPECT_EQ(d.group_index, c.group) << "drive " << c.drive;
      PaintPanes(d);
      EXPECT_EQ(d.DrivePane()->drawn, c.drives) << "drive " << c.drive;
      ASSERT_EQ(d.SparePane()->drawn.size(), c.spares) << "drive " << c.drive;
      if (c.spares) {
        EXPECT_EQ(d.SparePane()->drawn[0]->channel, 1);
        EXPECT_EQ(d.SparePane()->drawn[0]->target, 0);
      }
      int labelled = 0;
      for (int i = 0; i < ViewEditor().GetDriveGroupCount(); ++i)
        labelled += ViewEditor().GetDriveGroup(i)->label != std::array<int32_t, 4>{} ? 1 : 0;
      EXPECT_EQ(labelled, 1) << "drive " << c.drive << ": its array alone is labelled";
      EXPECT_FALSE(d.findChild<QScrollBar *>("idc166")->isVisible()) << "every array fits";
    });
}

TEST_F(TransportWindow, LocateSendsTheGroupEveryTickUntilTheBoxCloses) {
  const uint64_t mark = CommandMark();
  bool locating_in_box = false;
  WithTransport(1, [&](CTransportInfoDlg &d) {
    ASSERT_EQ(d.group_index, 1);
    // The box is modal: the dialog's timer ticks under it.
    stepping.inside_box = [&] {
      locating_in_box = d.Locating();
      d.OnTimer();
      d.OnTimer();
    };
    boxes.ExpectBox(kLocateWarning, plat::IDOK);
    EXPECT_TRUE(clienttest::Press(d, "Locate Transport..."));
    stepping.inside_box = nullptr;
    EXPECT_TRUE(locating_in_box);
    EXPECT_FALSE(d.Locating()) << "closing the box ends it";
  });
  ASSERT_FALSE(boxes.Boxes().empty());
  EXPECT_EQ(boxes.Boxes().at(0).caption, "Locate Device");
  EXPECT_EQ(Locates(mark), (std::vector<std::pair<int, int>>{{1, 16}, {1, 16}, {1, 16}}));
}

TEST_F(TransportWindow, AFailedTickStopsLocatingWithoutABox) {
  bool after_failure = true;
  WithTransport(0, [&](CTransportInfoDlg &d) {
    std::string said;
    stepping.inside_box = [&] {
      ASSERT_EQ(SimCtl({"inject", "pci0", "sub-opcode", "148", "0x8109", "--count", "1"}, &said), 0) << said;
      d.OnTimer();
      after_failure = d.Locating();
    };
    boxes.ExpectBox(kLocateWarning, plat::IDOK);
    EXPECT_TRUE(clienttest::Press(d, "Locate Transport..."));
    stepping.inside_box = nullptr;
  });
  EXPECT_FALSE(after_failure);
  EXPECT_EQ(boxes.Boxes().size(), 1u) << "no box for the failure";
}

TEST_F(TransportWindow, NoGroupLocatesNothingAndFailingReadsEndAfterGroup63) {
  const uint64_t mark = CommandMark();
  WithTransport(
      0,
      [&](CTransportInfoDlg &d) {
        EXPECT_EQ(d.group_index, -1);
        std::set<int> tried;
        for (const std::vector<uint8_t> &b : BlocksSince(mark, 204)) tried.insert(proto::get_u16le(&b[22]));
        EXPECT_EQ(tried.size(), 64u);
        EXPECT_EQ(*tried.rbegin(), 63);
        PaintPanes(d);
        EXPECT_TRUE(d.DrivePane()->drawn.empty());
        EXPECT_TRUE(d.SparePane()->drawn.empty());
        EXPECT_TRUE(clienttest::Press(d, "Locate Transport..."));
      },
      [&] {
        // Every group read refused from here on.
        std::string said;
        ASSERT_EQ(SimCtl({"inject", "pci0", "sub-opcode", "204", "0x8109", "--count", "100000"}, &said), 0) << said;
      });
  EXPECT_TRUE(Locates(mark).empty());
}

} // namespace
} // namespace hostwindows
