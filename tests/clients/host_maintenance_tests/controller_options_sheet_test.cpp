// The new-interface Controller Options sheet: the parameter block's fields
// both ways, and the sheet opened from the Administration menu of the
// frame main() builds over the simulated pci0's block through the real
// kivserv (the question, the lock, the write and its read-back).
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDialog>
#include <QComboBox>
#include <QLineEdit>
#include <QTabBar>
#include <QTabWidget>

#include "clients/host/engine/controller_param_block.h"
#include "clients/host/admin/controller_options_dlg.h"
#include "clients/host/admin/controller_options_sheet.h"
#include "protocol/kivs_passthru.h"
#include "clients/host/shell/main_menu.h"
#include "tests/clients/host_maintenance_tests/frame_fixture.h"
#include "tests/clients/support/help_browser.h"
#include "tests/clients/support/user_path.h"

namespace hostmaintenance {
namespace {

using namespace host;

TEST(ControllerParamBlockFields, BlockToFieldsAndBack) {
  ControllerParamBlock b{};
  for (size_t i = 0; i < b.size(); ++i) b[i] = uint8_t(0xA0 + i % 16); // bytes nobody names
  b[0] = 0x40;       // background initialisation
  b[1] = 0x04;       // auto drive sizing (bit 10)
  b[2] = 0x20;       // polling (bit 21 is patrol, 22 polling): bit 21
  b[3] = 0;
  b[4] = 0x20;       // one rebuild bit: reads as on
  b[5] = 30;
  b[6] = 8;          // 64 KB
  b[9] = 3;
  b[10] = 12;
  b[62] = 10;
  b[64] = 7;
  b[73] = 2;         // 8 hours
  b[82] = 1;
  b[83] = 5;         // above 2 shows as 2
  b[98] = 11;
  b[99] = 22;
  b[100] = 33;
  const OptionsController c{true, true, true};
  const OptionsMainFields m = DecodeMainFields(b, c);
  EXPECT_TRUE(m.background_init);
  EXPECT_FALSE(m.clustering);
  EXPECT_TRUE(m.auto_sizing);
  EXPECT_TRUE(m.auto_rebuild);
  EXPECT_EQ(m.rebuild_rate, 30);
  EXPECT_TRUE(m.cache_line_64);
  EXPECT_EQ(m.devices_per_spin, 3);
  EXPECT_EQ(m.spin_delay, 12);
  EXPECT_EQ(m.host_id, 7);
  EXPECT_EQ(m.bgi_rate, 11);
  EXPECT_EQ(m.check_rate, 33);
  const OptionsAdvancedFields a = DecodeAdvancedFields(b);
  EXPECT_TRUE(a.patrol_auto);
  EXPECT_FALSE(a.polling);
  EXPECT_EQ(a.patrol_hours, 8);
  EXPECT_EQ(a.speeds, (std::array<uint8_t, 4>{1, 2, 2, 2})) << "stored values above 2 show as 2";

  ControllerParamBlock out = b;
  EncodeMainFields(m, c, out);
  EncodeAdvancedFields(a, c, out);
  ControllerParamBlock expected = b;
  expected[4] = 0x60;  // both rebuild bits
  expected[8] = 2;     // spin-up on command
  expected[11] = 5;    // initial delay
  expected[83] = 2;
  expected[86] = std::min<uint8_t>(b[86], 2);
  expected[87] = std::min<uint8_t>(b[87], 2);
  EXPECT_EQ(out, expected);

  // Without the cache-line choice byte 6 goes back as 5; up to 6.09 the
  // three rates read and go back as 0; the host id only with clustering;
  // the interval only while polling; speeds only on a fibre controller.
  const OptionsController old{false, false, false};
  OptionsMainFields m2 = DecodeMainFields(b, old);
  EXPECT_FALSE(m2.cache_line_64);
  EXPECT_EQ(m2.zova_rate, 0);
  m2.host_id = 3;
  OptionsAdvancedFields a2 = a;
  a2.polling_interval = 99;
  a2.speeds = {2, 2, 2, 2};
  a2.patrol_hours = 6;
  out = b;
  EncodeMainFields(m2, old, out);
  EncodeAdvancedFields(a2, old, out);
  EXPECT_EQ(out[6], 5);
  EXPECT_EQ(out[98] | out[99] | out[100], 0);
  EXPECT_EQ(out[64], 7) << "clustering off keeps the host id";
  EXPECT_EQ(out[62], 10) << "polling off keeps the interval";
  EXPECT_EQ(out[82], 1) << "not a fibre controller";
  EXPECT_EQ(out[73], 2) << "6 hours round up to 2 steps (the check refuses them first)";

  struct Check {
    bool polling;
    int interval, hours;
    const char *message;
  } checks[] = {
      {true, 0, 8, kPollingRangeText}, {true, 255, 8, kPollingRangeText}, {false, 0, 8, nullptr},
      {true, 254, 6, "The Patrol Read Delay has to be between 0 and 1016, and in multiple of 4 hours."},
      {false, 0, 1020, "The Patrol Read Delay has to be between 0 and 1016, and in multiple of 4 hours."},
      {false, 0, 1016, nullptr},
  };
  for (const Check &k : checks) {
    OptionsAdvancedFields f;
    f.polling = k.polling;
    f.polling_interval = k.interval;
    f.patrol_hours = k.hours;
    const auto said = CheckAdvancedFields(f);
    EXPECT_EQ(said.value_or(""), k.message ? k.message : "") << k.interval << " " << k.hours;
  }
}

// pci0 in the frame; the sheet opened by Administration > Controller
// Options..., its steps run while it is open.
class OptionsSheet : public SimFrame {
protected:
  void SetUp() override {
    SimFrame::SetUp();
    if (HasFatalFailure()) return;
    before = Block();
  }
  // The block as the controller keeps it (read on the frame's link while
  // no sheet is open).
  ControllerParamBlock Block() {
    ControllerParamBlock b{};
    EXPECT_EQ(link.GetControllerParameter(0), 0);
    std::copy_n(&link.m_Buffer[proto::kNcmdData], kControllerParamBlockSize, b.begin());
    return b;
  }
  void WithSheet(const std::function<void(CControllerOptionsSheet &)> &steps) {
    boxes.ExpectDialog("CControllerOptionsSheet", [&steps](QDialog &d) {
      steps(dynamic_cast<CControllerOptionsSheet &>(d));
      return d.result();
    });
    ASSERT_TRUE(Pick("&Administration", cmd::kControllerOptions));
    EXPECT_TRUE(boxes.AllExpectedShown()) << ::testing::PrintToString(boxes.Dialogs());
  }
  template <typename W> static W *Control(QWidget &w, int id) { return w.findChild<W *>(QString("idc%1").arg(id)); }
  ControllerParamBlock before{};
};

TEST_F(OptionsSheet, OkWithoutChangesSendsAndAsksNothing) {
  // A block as the pages write it back (spin-up on command, 5 s initial
  // delay, a known cache line and spin count).
  ControllerParamBlock b = before;
  b[6] = 5;
  b[8] = 2;
  b[9] = 2;
  b[11] = 5;
  for (size_t i : {5u, 98u, 99u, 100u}) b[i] = uint8_t(std::min<int>(b[i], 50));
  ASSERT_EQ(link.LockController(1), 1);
  std::copy(b.begin(), b.end(), &link.m_Buffer[proto::kNcmdData]);
  ASSERT_EQ(link.SetControllerParameter(), 0);
  ASSERT_EQ(link.UnlockController(1), 1);
  const size_t mark = JournalMark();
  const size_t shown_boxes = boxes.Boxes().size();
  WithSheet([&](CControllerOptionsSheet &sheet) {
    ASSERT_EQ(sheet.Tabs()->count(), 2);
    EXPECT_TRUE(clienttest::SaveOpened(sheet, "host", "CControllerOptionsSheet"));
    // Ids of pci0's devices (disks 0:0-0:4 and 1:0, the SAF-TE processor at
    // 0:6) are not offered, the block's own is.
    QComboBox *host_id = Control<QComboBox>(*sheet.MainPage(), 2152);
    std::vector<int> offered, expected;
    for (int i = 0; i < host_id->count(); ++i) offered.push_back(host_id->itemText(i).toInt());
    for (int j = 0; j < 16; ++j)
      if ((j >= 5 && j != 6) || j == b[64]) expected.push_back(j);
    EXPECT_EQ(offered, expected);
    EXPECT_TRUE(clienttest::ClickTab(*sheet.Tabs(), 1));
    EXPECT_TRUE(clienttest::SaveOpened(sheet, "host", "CControllerOptionsAdvanced"));
    EXPECT_TRUE(clienttest::Press(sheet, "OK"));
    EXPECT_EQ(sheet.result(), QDialog::Accepted);
  });
  EXPECT_EQ(CountSince(mark, 209), 0u) << "nothing sent";
  EXPECT_EQ(boxes.Boxes().size(), shown_boxes) << "nothing asked";
}

// F1 on the sheet's own controls, outside its pages: OK, which the shown
// page's table lists, opens that section; the tab bar the page's own, once
// for each F1 (each page handed over is waited for before the next F1, so
// a second one would be counted).
TEST_F(OptionsSheet, F1OnTheTabBarAndTheSheetsButtonsOpensTheShownPagesHelp) {
  clienttest::HelpBrowser browser(data, ShellTest::dir.path(), "kiv", launcher::kiv2cl_help_topics());
  const HelpFromThisApp wired(*app);
  WithSheet([&](CControllerOptionsSheet &sheet) {
    // Both pages shown once, as a user who looked at Advanced first.
    EXPECT_TRUE(clienttest::ClickTab(*sheet.Tabs(), 1));
    EXPECT_TRUE(clienttest::ClickTab(*sheet.Tabs(), 0));
    clienttest::PressF1On(sheet.Tabs()->tabBar());
    browser.SortedPagesOnce(1);
    clienttest::PressF1On(sheet.findChild<QWidget *>("idc1"));
    browser.SortedPagesOnce(2);
    clienttest::PressF1On(sheet.Tabs()->tabBar());
    browser.SortedPagesOnce(3);
    EXPECT_TRUE(clienttest::Press(sheet, "Cancel"));
  });
  std::vector<std::string> expected = {browser.WindowPageOf(0x20D5D), browser.PageOf(0x20D5D),
                                       browser.WindowPageOf(0x20D5D)};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(browser.SortedPagesOnce(3), expected);
}

TEST_F(OptionsSheet, YesWritesUnderTheLockNoAsksAgainAnotherLockRefuses) {
  const size_t mark = JournalMark();
  const int new_rate = before[5] == 17 ? 18 : 17;
  WithSheet([&](CControllerOptionsSheet &sheet) {
    EXPECT_TRUE(clienttest::TypeInto(*Control<QLineEdit>(*sheet.MainPage(), 1654), QString::number(new_rate)));
    EXPECT_TRUE(clienttest::ClickTab(*sheet.Tabs(), 1));
    EXPECT_TRUE(clienttest::TypeInto(*Control<QLineEdit>(*sheet.AdvancedPage(), 2536), "8"));

    boxes.ExpectBox(kChangeSettingsQuestion, plat::IDNO);
    EXPECT_TRUE(clienttest::Press(sheet, "OK"));
    EXPECT_TRUE(sheet.isVisible()) << "No keeps the sheet open";
    EXPECT_EQ(CountSince(mark, 209), 0u);

    // Another client holds the lock: the box, nothing sent.
    CServerConnection other{*app};
    SignOnOther(other);
    ASSERT_EQ(other.LockController(1), 1);
    boxes.ExpectBox(kChangeSettingsQuestion, plat::IDYES);
    boxes.ExpectBox("Controller has been locked by another client program.", plat::IDOK);
    EXPECT_TRUE(clienttest::Press(sheet, "OK"));
    EXPECT_TRUE(sheet.isVisible());
    EXPECT_EQ(CountSince(mark, 209), 0u);
    ASSERT_EQ(other.UnlockController(1), 1);
    other.Disconnect();

    boxes.ExpectBox(kChangeSettingsQuestion, plat::IDYES);
    EXPECT_TRUE(clienttest::Press(sheet, "OK")) << "OK asks again after No";
    EXPECT_EQ(sheet.result(), QDialog::Accepted);
  });
  EXPECT_EQ(CountSince(mark, 209), 1u);
  const ControllerParamBlock after = Block();
  EXPECT_EQ(after[5], new_rate);
  EXPECT_EQ(after[73], 2) << "8 hours in steps of 4";
  EXPECT_EQ(after[8], 2);
  for (size_t i : {12u, 40u, 120u}) EXPECT_EQ(after[i], before[i]) << "byte " << i << " passes through";
}

TEST_F(OptionsSheet, AnUnreadableBlockOpensNoSheet) {
  ASSERT_EQ(SimCtl({"inject", "pci0", "sub-opcode", "208", "0x8109", "--count", "1"}), 0);
  boxes.on_unexpected = [](const std::string &) {}; // the command's own box
  const size_t shown_boxes = boxes.Boxes().size();
  ASSERT_TRUE(Pick("&Administration", cmd::kControllerOptions));
  EXPECT_TRUE(Dialogs().empty());
  bool told = false;
  for (size_t i = shown_boxes; i < boxes.Boxes().size(); ++i)
    told |= boxes.Boxes()[i].text == "Error in connecting selected server.";
  EXPECT_TRUE(told);
}

} // namespace
} // namespace hostmaintenance
