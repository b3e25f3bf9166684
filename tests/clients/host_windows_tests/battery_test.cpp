// The battery dialogs of kiv2cl: the plain rules (time texts, the typed
// threshold, the actions offered, the threshold sent, where the gauge
// dial's labels and needle go at 0, 50 and 100 %), then both dialogs over
// the simulated controller's battery through the real server: the
// threshold set under the lock and read back, a reconditioning that ends
// on stepped time and one stopped from the dialog, refused commands, and
// the old-interface gauge whose hours the command sends as minutes.
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <gtest/gtest.h>

#include "clients/common/engine/bbu_status.h"
#include "clients/host/app/window_makers.h"
#include "clients/host/admin/bbu_command.h"
#include "clients/host/admin/bbu_dlg.h"
#include "clients/host/admin/bbu_gauge.h"
#include "clients/host/admin/bbu_gauge_dlg.h"
#include "clients/platform/clock.h"
#include "tests/clients/host_windows_tests/windows_fixture.h"
#include "tests/clients/host_windows_tests/windows_program.h"
#include "tests/clients/support/client_test_support.h"
#include "tests/clients/support/user_path.h"

namespace hostwindows {
namespace {

using namespace common;

TEST(BatteryTexts, TimesAndThresholds) {
  EXPECT_EQ(FormatBbuTime(90, true), "1.50");
  EXPECT_EQ(FormatBbuTime(90, false), "90");
  EXPECT_EQ(host::HoursMinutesText(605), "10:5");
  struct Case {
    const char *typed;
    bool hours;
    ThresholdInput kind;
    uint16_t minutes;
  };
  const Case cases[] = {
      {"3.5", true, ThresholdInput::kValue, 210},     {"1.99", true, ThresholdInput::kValue, 119},
      {"400", false, ThresholdInput::kValue, 400},    {"-1", true, ThresholdInput::kIllegal, 0},
      {"-30", false, ThresholdInput::kIllegal, 0},    {"1093", true, ThresholdInput::kOutOfRange, 0},
      {"65536", false, ThresholdInput::kOutOfRange, 0}, {"abc", false, ThresholdInput::kIllegal, 0},
      {"1.5", false, ThresholdInput::kIllegal, 0},
  };
  for (const Case &c : cases) {
    const ParsedThreshold p = ParseThreshold(c.typed, c.hours);
    EXPECT_EQ(p.kind, c.kind) << c.typed;
    if (c.kind == ThresholdInput::kValue) {
      EXPECT_EQ(p.minutes, c.minutes) << c.typed;
    }
  }
}

TEST(BatteryGauge, NeedleAndLabels) {
  constexpr int kWidth = 200, kHeight = 110;
  struct Case {
    int value;
    host::GaugeNeedle needle;
  };
  // Centre (100, 102), length 66: left, up, right.
  const Case cases[] = {{0, {100, 102, 34, 102}}, {50, {100, 102, 100, 36}}, {100, {100, 102, 166, 102}}};
  for (const Case &c : cases) {
    const host::GaugeNeedle n = host::GaugeNeedleFor(kWidth, kHeight, c.value);
    EXPECT_EQ(n.x0, c.needle.x0) << c.value;
    EXPECT_EQ(n.y0, c.needle.y0) << c.value;
    EXPECT_EQ(n.x1, c.needle.x1) << c.value;
    EXPECT_EQ(n.y1, c.needle.y1) << c.value;
  }
  const auto labels = host::GaugeLabels(kHeight);
  EXPECT_EQ(labels[0].top, 90);
  EXPECT_EQ(labels[2].left, 95);
  EXPECT_EQ(labels[4].left, 177);
  EXPECT_EQ(host::PowerGaugeValue(600), 10);
  EXPECT_EQ(host::PowerGaugeValue(601), 11) << "hours rounded up";
}

TEST(BatteryRules, ActionsThresholdsAndGaugeHours) {
  BbuStatus idle, reconditioning;
  reconditioning.flags = kBbuReconditioning | kBbuNeverReconditioned;
  struct Case {
    const char *name;
    const BbuStatus &status;
    bool read;
    BbuAction action;
    bool set, stop, apply;
  };
  const Case cases[] = {
      {"nothing read", idle, false, BbuAction::kNone, false, false, false},
      {"idle", idle, true, BbuAction::kNone, true, false, false},
      {"threshold chosen", idle, true, BbuAction::kSetThreshold, true, false, true},
      {"reconditioning", reconditioning, true, BbuAction::kNone, true, true, false},
      {"stop chosen", reconditioning, true, BbuAction::kStop, true, true, true},
  };
  for (const Case &c : cases) {
    const BbuControls got = host::HostBbuControlStates(c.status, c.read, c.action);
    EXPECT_EQ(got.set_threshold, c.set) << c.name;
    EXPECT_EQ(got.stop, c.stop) << c.name;
    EXPECT_EQ(got.apply, c.apply) << c.name;
    EXPECT_FALSE(got.recondition || got.discharge || got.fast_charge) << c.name << ": never offered here";
  }
  // Entered, maximum, sent.
  const std::array<std::array<uint16_t, 3>, 5> sent = {
      {{400, 300, 300}, {400, 720, 400}, {11999, 11999, 11999}, {15000, 20000, 12000}, {11000, 20000, 11000}}};
  for (const auto &[entered, maximum, expected] : sent)
    EXPECT_EQ(host::ThresholdToSend(entered, maximum), expected) << entered << " of " << maximum;
  const std::pair<const char *, int> hours[] = {{"5", 5}, {"-3", 0}, {"99", 12}, {"99999999999999999999", 12},
                                                {"abc", -1}, {"", -1}};
  for (const auto &[typed, expected] : hours) EXPECT_EQ(host::ClampGaugeHours(typed, 12), expected) << typed;
}

// The simulated controller's battery: 600 of 720 minutes, threshold 120,
// charge 96, Ni-Cad version 1; the dialog opened from its menu item in
// the frame main() builds.
class BatteryDialog : public WindowsProgram {
protected:
  void SetUp() override {
    WindowsProgram::SetUp();
    if (HasFatalFailure()) return;
    app->m_Clock = &clock;
  }
  void TearDown() override {
    app->m_Clock = nullptr;
    WindowsProgram::TearDown();
  }
  // The Intelligent BBU item of the Administration menu: the dialog, with
  // steps run while it is open; the user then presses Close.
  void WithBatteryDialog(const std::function<void(QDialog &)> &steps) {
    boxes.ExpectDialog("CBbuDlg", [&steps](QDialog &d) {
      steps(d);
      EXPECT_TRUE(clienttest::Press(d, "Close"));
      return d.result();
    });
    Choose(host::cmd::kIntelligentBbu);
    EXPECT_TRUE(boxes.AllExpectedShown()) << ::testing::PrintToString(BoxTexts());
  }
  static std::string Text(QWidget &d, int id) {
    return d.findChild<QLineEdit *>(QString("idc%1").arg(id))->text().toStdString();
  }
  template <typename T> static T *Control(QWidget &d, int id) { return d.findChild<T *>(QString("idc%1").arg(id)); }
  static void Click(QWidget &d, int id) { EXPECT_TRUE(clienttest::PressId(d, id)) << id; }
  // The threshold typed over its box; the box is left for the minutes
  // button, as the user moves on.
  static void TypeThreshold(QWidget &d, const char *text) {
    EXPECT_TRUE(clienttest::TypeInto(*Control<QLineEdit>(d, 2293), text)) << text;
  }
  // The status as a fresh read on the connection gives it.
  BbuStatus ReadBack() {
    std::array<uint8_t, kBbuStatusSize> record{};
    EXPECT_EQ(link.GetBbuInfo(record), 0);
    return ParseBbuStatus(record);
  }

  plat::FakeClock clock;
};

TEST_F(BatteryDialog, TheThresholdIsSetUnderTheLockAndReadBack) {
  WithBatteryDialog([this](QDialog &d) {
    EXPECT_TRUE(clienttest::SaveOpened(d, "host", "CBbuDlg"));
    EXPECT_EQ(Text(d, 591), "10.00");
    EXPECT_EQ(Text(d, 592), "12.00");
    EXPECT_EQ(Text(d, 2293), "2.00");
    EXPECT_EQ(Text(d, 594), "96");
    EXPECT_EQ(Text(d, 596), "Ni-Cad");
    EXPECT_EQ(Text(d, 597), "1");
    for (int flag : {627, 630, 623, 612, 635, 619}) EXPECT_FALSE(Control<QCheckBox>(d, flag)->isChecked()) << flag;
    EXPECT_TRUE(Control<QRadioButton>(d, 2283)->isEnabled());
    for (int action : {2282, 2284, 2296, 2285}) EXPECT_FALSE(Control<QRadioButton>(d, action)->isEnabled()) << action;
    EXPECT_TRUE(clienttest::IsGrey(d, "Apply"));

    Click(d, 785);
    EXPECT_EQ(Text(d, 591), "600") << "minutes";
    Click(d, 2283);
    EXPECT_FALSE(clienttest::IsGrey(d, "Apply"));
    TypeThreshold(d, "400");
    boxes.ExpectBox("Changing Low Power Alarm Threshold to 400 minutes", plat::IDOK);
    const uint64_t before = CommandMark();
    Click(d, 2294);
    EXPECT_TRUE(boxes.AllExpectedShown()) << ::testing::PrintToString(BoxTexts());
    std::vector<int> subs;
    for (const std::vector<uint8_t> &block : BlocksSince(before))
      if (block[21] == 2 || block[21] == 113 || block[21] == 4) subs.push_back(block[21]);
    EXPECT_EQ(subs, (std::vector<int>{2, 113, 4})) << "lock, threshold, unlock";
    EXPECT_EQ(ReadBack().threshold_minutes, 400);
    EXPECT_EQ(Text(d, 2293), "400");
    EXPECT_TRUE(clienttest::IsGrey(d, "Apply")) << "no action after Apply";
    EXPECT_EQ(clock.Sleeps(), std::vector<uint32_t>{1000});
    EXPECT_EQ(boxes.WaitCursorDepth(), 0);

    // Above the maximum: 720 sent, and the value read back is told.
    Click(d, 2288);
    Click(d, 2283);
    TypeThreshold(d, "13");
    boxes.ExpectBox("Changing Low Power Alarm Threshold to 13.00 hours", plat::IDOK);
    boxes.ExpectBox("Low Power Alarm Threshold now set to 12.00 hours", plat::IDOK);
    Click(d, 2294);
    EXPECT_TRUE(boxes.AllExpectedShown()) << ::testing::PrintToString(BoxTexts());
    EXPECT_EQ(ReadBack().threshold_minutes, 720);
  });
}

TEST_F(BatteryDialog, AReconditioningEndsOnSteppedTimeOrFromStop) {
  WithBatteryDialog([this](QDialog &d) {
    // Started elsewhere (this dialog never offers it): the dialog shows it.
    ASSERT_EQ(link.StartBbuRecondition(), 0);
    Click(d, 2295);
    EXPECT_TRUE(Control<QCheckBox>(d, 612)->isChecked());
    EXPECT_TRUE(Control<QRadioButton>(d, 2285)->isEnabled());
    StepSimulatedTime(60000);
    Click(d, 2295);
    EXPECT_FALSE(Control<QCheckBox>(d, 612)->isChecked()) << "ended on the simulated clock";
    EXPECT_FALSE(Control<QRadioButton>(d, 2285)->isEnabled());
    EXPECT_EQ(Text(d, 594), "100");

    ASSERT_EQ(link.StartBbuRecondition(), 0);
    Click(d, 2295);
    Click(d, 2285);
    Click(d, 2294);
    const std::vector<std::vector<uint8_t>> set = BlocksWith(113);
    ASSERT_FALSE(set.empty());
    EXPECT_EQ(set.back()[22], 18);
    EXPECT_EQ(set.back()[23], 3) << "stop";
    EXPECT_FALSE(Control<QCheckBox>(d, 612)->isChecked());
    EXPECT_FALSE(ReadBack().flags & kBbuReconditioning);
    EXPECT_TRUE(boxes.Boxes().empty()) << ::testing::PrintToString(BoxTexts());
  });
}

TEST_F(BatteryDialog, RefusedCommandsAndTypedThresholdsKeepTheDialog) {
  std::string said;
  ASSERT_EQ(SimCtl({"inject", "pci0", "sub-opcode", "112", "0x8104", "--count", "1"}, &said), 0) << said;
  boxes.ExpectBox("Get BBU Status command failed., code 8104", plat::IDOK);
  WithBatteryDialog([&](QDialog &d) {
    EXPECT_TRUE(boxes.AllExpectedShown()) << ::testing::PrintToString(BoxTexts());
    EXPECT_EQ(Text(d, 591), "") << "nothing invented";
    EXPECT_FALSE(Control<QRadioButton>(d, 2283)->isEnabled()) << "no threshold from a failed read";
    Click(d, 2295);
    EXPECT_EQ(Text(d, 591), "10.00");

    // Each typed value is taken as the user leaves the box (for the
    // units' other button).
    struct Typed {
      const char *text;
      bool hours;
      const char *box;
    };
    const Typed typed[] = {{"-1", true, "Illegal threshold hours value."},
                           {"1.5", false, "Illegal threshold minutes value."},
                           {"1093", true, "New Threshold value out of range.\nIgnoring."},
                           {"65536", false, "New Threshold value out of range.\nIgnoring."}};
    for (const Typed &t : typed) {
      Click(d, t.hours ? 2288 : 785);
      Click(d, 2283);
      TypeThreshold(d, t.text);
      boxes.ExpectBox(t.box, plat::IDOK);
      Click(d, t.hours ? 785 : 2288);
      EXPECT_TRUE(boxes.AllExpectedShown()) << t.text << ::testing::PrintToString(BoxTexts());
    }
    Click(d, 785);
    EXPECT_EQ(Text(d, 2293), "120") << "the threshold kept";

    ASSERT_EQ(SimCtl({"inject", "pci0", "sub-opcode", "113", "0x8104", "--count", "1"}, &said), 0) << said;
    Click(d, 2283);
    TypeThreshold(d, "200");
    boxes.ExpectBox("Changing Low Power Alarm Threshold to 200 minutes", plat::IDOK);
    // The dialog's own box only: the connection shows none for it.
    boxes.ExpectBox("Set BBU Low Power Alarm Threshold command failed., code 8104", plat::IDOK);
    boxes.ExpectBox("Low Power Alarm Threshold now set to 120 minutes", plat::IDOK);
    Click(d, 2294);
    EXPECT_TRUE(boxes.AllExpectedShown()) << ::testing::PrintToString(BoxTexts());
    EXPECT_EQ(ReadBack().threshold_minutes, 120);
  });
}

// The old interface's gauge: kivdrvd serves no old-interface controller,
// so no frame over it offers the gauge's menu item; the window makers the
// program installs open it here.
class BatteryGaugeWindow : public WindowsTest {
protected:
  void SetUp() override {
    WindowsTest::SetUp();
    if (HasFatalFailure()) return;
    host::InstallWindowMakers(app);
  }
  std::vector<std::string> BoxTexts() const {
    std::vector<std::string> texts;
    for (const plat::BoxRequest &b : boxes.Boxes()) texts.push_back(b.text);
    return texts;
  }
};

// kivdrvd takes no old-interface command, so the gauge reads the same
// record through the new interface here; the command's sending of the
// hours is the menu tests'.
TEST_F(BatteryGaugeWindow, TheGaugeShowsTheBatteryAndAnswersWholeHours) {
  boxes.ExpectDialog("CBbuGaugeDlg", [](QDialog &dialog) {
    auto &gauge = dynamic_cast<host::CBbuGaugeDlg &>(dialog);
    EXPECT_EQ(gauge.findChild<QLabel *>("idc1835")->text(), "10:0");
    EXPECT_EQ(gauge.findChild<QLabel *>("idc1836")->text(), "12:0");
    EXPECT_EQ(gauge.findChild<QLabel *>("idc1838")->text(), "96");
    auto *power = gauge.findChild<host::CBbuGauge *>("idc1831");
    auto *charge = gauge.findChild<host::CBbuGauge *>("idc1832");
    EXPECT_EQ(power->Value(), 10);
    EXPECT_EQ(charge->Value(), 96);
    QSpinBox *spin = gauge.findChild<QSpinBox *>("idc148");
    EXPECT_EQ(spin->maximum(), 12) << "the maximum power in hours";
    EXPECT_EQ(gauge.StartHours(), 2);
    EXPECT_EQ(gauge.Hours(), 2);
    EXPECT_EQ(gauge.findChild<QLineEdit *>("idc1825")->text(), "2");
    EXPECT_TRUE(clienttest::SaveOpened(gauge, "host", "CBbuGaugeDlg"));
    EXPECT_TRUE(clienttest::SaveScreen(*power, "host", "CBbuGauge"));
    // Typed over the box: what the box lets through is clamped to the
    // battery's hours, and the last whole value typed is the answer.
    QLineEdit &box = *gauge.findChild<QLineEdit *>("idc1825");
    EXPECT_TRUE(clienttest::TypeInto(box, "-4"));
    EXPECT_EQ(gauge.Hours(), 4) << "no sign before the hours";
    EXPECT_TRUE(clienttest::TypeInto(box, "99"));
    EXPECT_EQ(gauge.Hours(), 9) << "no hours beyond the battery's";
    EXPECT_TRUE(clienttest::TypeInto(box, "5"));
    EXPECT_EQ(gauge.Hours(), 5);
    EXPECT_TRUE(clienttest::Press(gauge, "OK"));
    return gauge.result();
  });
  const host::BbuGaugeResult result = app.m_WindowMakers.bbu_gauge();
  EXPECT_TRUE(boxes.AllExpectedShown());
  EXPECT_TRUE(result.accepted);
  EXPECT_EQ(result.start_hours, 2);
  EXPECT_EQ(result.hours, 5);

  boxes.ExpectDialog("CBbuGaugeDlg", [](QDialog &gauge) {
    EXPECT_TRUE(clienttest::Press(gauge, "Cancel"));
    return gauge.result();
  });
  EXPECT_FALSE(app.m_WindowMakers.bbu_gauge().accepted);
}

TEST_F(BatteryGaugeWindow, AFailedReadOpensNoGauge) {
  std::string said;
  ASSERT_EQ(SimCtl({"inject", "pci0", "sub-opcode", "112", "0x8104", "--count", "1"}, &said), 0) << said;
  boxes.ExpectBox("Get BBU Status command failed., code 8104", plat::IDOK);
  const host::BbuGaugeResult result = host::RunBbuGauge(app, nullptr);
  EXPECT_TRUE(boxes.AllExpectedShown()) << ::testing::PrintToString(BoxTexts());
  EXPECT_FALSE(result.accepted);
  EXPECT_TRUE(boxes.Dialogs().empty()) << "the gauge did not open";
}

} // namespace
} // namespace hostwindows
