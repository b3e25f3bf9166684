// The Intelligent BBU dialog: times, the threshold the user types and the
// action radios as plain rules; then the dialog on the simulated pair's
// battery through kivserv (threshold, recondition, fast charge that ends
// over simulated time, stop, a failed read, a battery that is not there)
// and the older interface's commands 0x70 and 0x71.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <fstream>

#include "clients/san/link/bbu_status.h"
#include "clients/san/shell/bbu_dlg.h"
#include "clients/san/shell/command_ids.h"
#include "tests/clients/san_card_tests/card_fixture.h"
#include "tests/clients/support/user_path.h"

namespace cardtest {
namespace {

using san::ThresholdInput;

TEST(BbuRules, TimesAndTypedThresholds) {
  EXPECT_EQ(san::FormatBbuTime(90, true), "1.50");
  EXPECT_EQ(san::FormatBbuTime(150, true), "2.50");
  EXPECT_EQ(san::FormatBbuTime(150, false), "150");
  // 61 minutes is 1.0166 hours, so 1.01 shows that the decimals are cut off. Rounding would give
  // 1.02.
  EXPECT_EQ(san::FormatBbuTime(61, true), "1.01");
  struct Case {
    std::string text;
    bool hours;
    ThresholdInput kind;
    uint16_t minutes;
  };
  // The result must fit 16 bits of minutes: 65535 passes, while 1093 hours is 65580 and does not.
  // In the text of 62 zeros, 7 and x, the x stands in the 64th place and is expected to be
  // ignored, although a letter in a short text makes it illegal.
  const Case cases[] = {
      {"2.5", true, ThresholdInput::kValue, 150},        {"2", true, ThresholdInput::kValue, 120},
      {"150", false, ThresholdInput::kValue, 150},       {"65535", false, ThresholdInput::kValue, 65535},
      {"65536", false, ThresholdInput::kOutOfRange, 0},  {"1093", true, ThresholdInput::kOutOfRange, 0},
      {"abc", true, ThresholdInput::kIllegal, 0},        {"-5", false, ThresholdInput::kIllegal, 0},
      {"nan", true, ThresholdInput::kIllegal, 0},        {"1e3", false, ThresholdInput::kIllegal, 0},
      {"2.5", false, ThresholdInput::kIllegal, 0},       {"1.2.3", true, ThresholdInput::kIllegal, 0},
      {" 5", false, ThresholdInput::kIllegal, 0},        {"", false, ThresholdInput::kIllegal, 0},
      {".", true, ThresholdInput::kIllegal, 0},          {std::string(62, '0') + "7x", false, ThresholdInput::kValue, 7},
      {"1" + std::string(63, '0'), false, ThresholdInput::kOutOfRange, 0}};
  for (const Case &c : cases) {
    const san::ParsedThreshold p = san::ParseThreshold(c.text, c.hours);
    EXPECT_EQ(p.kind, c.kind) << c.text;
    // Minutes are compared for refused texts too, so a refusal must leave them 0.
    EXPECT_EQ(p.minutes, c.minutes) << c.text;
  }
}

TEST(BbuRules, WhatTheRadiosOffer) {
  san::BbuStatus s;
  // The second argument says whether a status has been read, and the third is the action chosen.
  // Apply needs both.
  san::BbuControls c = san::BbuControlStates(s, false, san::BbuAction::kNone);
  EXPECT_FALSE(c.set_threshold) << "no threshold from a status never read";
  EXPECT_FALSE(c.apply);
  c = san::BbuControlStates(s, true, san::BbuAction::kFastCharge);
  EXPECT_TRUE(c.set_threshold && c.recondition && c.fast_charge && c.apply);
  EXPECT_FALSE(c.stop || c.discharge);
  s.flags = san::kBbuReconditioning;
  c = san::BbuControlStates(s, true, san::BbuAction::kNone);
  EXPECT_TRUE(c.set_threshold && c.stop);
  EXPECT_FALSE(c.recondition || c.fast_charge || c.discharge);
  // These three cases show where the code comes from: the third argument when it is not zero,
  // otherwise the fourth, and with both zero the low 16 bits of the result, so -1 gives ffff.
  EXPECT_EQ(san::BbuFailureText("Get BBU Status command failed.", -2, 0x8106, 0), "Get BBU Status command failed., code 8106");
  EXPECT_EQ(san::BbuFailureText("X", -1, 0, 0), "X, code ffff");
  EXPECT_EQ(san::BbuFailureText("X", -2, 0, 0xF080), "X, code f080");
}

// The families with the pair's battery as the test wants it.
class BatteryFamilies : public CardTest {
protected:
  // Called from the set-up before the program starts, so a derived fixture changes the battery
  // just by overriding Battery(). Only the first pair's battery is replaced in the copy.
  std::string ScenarioFile() override {
    nlohmann::json scenario = nlohmann::json::parse(std::ifstream(FamiliesHost::Scenario()));
    scenario["pairs"][0]["battery"] = Battery();
    const std::string path = dir.file("battery.json");
    // The temporary stream closes at the end of this statement, so the file is complete before its
    // path is handed on.
    std::ofstream(path) << scenario.dump(2);
    return path;
  }
  virtual nlohmann::json Battery() const {
    // The three minutes are the time left, the maximum and the alarm threshold, which the dialog
    // shows in hours as 1.50, 12.00 and 2.00.
    return {{"present", true}, {"charge", 70}, {"minutes", {90, 720, 120}}, {"status", 0x03}};
  }
};

class Bbu : public BatteryFamilies {
protected:
  void SetUp() override {
    BatteryFamilies::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_NE(Load(Of(4)), nullptr);
  }
  // Intelligent BBU chosen from the frame's menu; body drives the dialog,
  // which the title bar's close ends.
  void Run(const std::function<void(san::CBbuDlg &)> &body) {
    // The handler has to be in place before the menu command, because it runs while the dialog is
    // open.
    boxes.ExpectDialog("CBbuDlg", [&](QDialog &d) {
      body(static_cast<san::CBbuDlg &>(d));
      return int(QDialog::Rejected);
    });
    Choose(san::cmd::kIntelligentBbu);
    // If the dialog never opened, body never ran and none of its checks were made. This is the
    // check that catches it.
    EXPECT_TRUE(boxes.AllExpectedShown()) << testing::PrintToString(BoxTexts());
  }
  // Widgets are found by object name, idc and the number. The id must belong to a line edit of
  // this dialog.
  static QString Text(QWidget &d, int id) { return d.findChild<QLineEdit *>(QString("idc%1").arg(id))->text(); }
  static QRadioButton *Radio(QWidget &d, int id) { return d.findChild<QRadioButton *>(QString("idc%1").arg(id)); }
  static void Click(QWidget &d, int id) { EXPECT_TRUE(clienttest::PressId(d, id)) << id; }
  // The threshold typed, taken as the user leaves the box.
  static void Type(QWidget &d, const QString &text) {
    auto *box = d.findChild<QLineEdit *>("idc2293");
    EXPECT_TRUE(clienttest::TypeInto(*box, text));
    // Leaving the box is what makes the dialog take the text, so a test expecting a complaint
    // about the text must announce that box before calling Type.
    clienttest::PressKey(*box, Qt::Key_Tab);
  }
};

TEST_F(Bbu, ThresholdReconditionFastChargeAndStop) {
  // Time slept during set-up is left out by measuring from here.
  const uint64_t slept = sim_clock->slept_ms;
  Run([&](san::CBbuDlg &d) {
    EXPECT_EQ(Text(d, 591), "1.50");
    EXPECT_EQ(Text(d, 592), "12.00");
    EXPECT_EQ(Text(d, 2293), "2.00");
    EXPECT_EQ(Text(d, 594), "70");
    EXPECT_EQ(Text(d, 596), "Ni-Cad");
    EXPECT_TRUE(d.findChild<QAbstractButton *>("idc630")->isChecked()) << "never reconditioned";
    EXPECT_FALSE(d.findChild<QAbstractButton *>("idc2294")->isEnabled()) << "no action yet";
    EXPECT_FALSE(Radio(d, 2284)->isEnabled()) << "discharge is never offered";

    // 2.5 hours is 150 minutes, which the controller keeps.
    Click(d, 2283);
    Type(d, "2.5");
    boxes.ExpectBox("Changing Low Power Alarm Threshold to 2.50 hours", plat::IDOK);
    Click(d, 2294);
    EXPECT_EQ(d.Status().threshold_minutes, 150);
    EXPECT_EQ(d.Action(), san::BbuAction::kNone);
    // Refused texts change nothing.
    Click(d, 2283);
    boxes.ExpectBox("Illegal threshold hours value.", plat::IDOK);
    Type(d, "abc");
    Click(d, 785); // minutes
    // The refused text is gone and the kept 150 minutes is shown in the new unit.
    EXPECT_EQ(Text(d, 2293), "150");
    boxes.ExpectBox("New Threshold value out of range.\nIgnoring.", plat::IDOK);
    Type(d, "65536");
    // Above the maximum: sent as the maximum, and told.
    Type(d, "1000");
    boxes.ExpectBox("Changing Low Power Alarm Threshold to 1000 minutes", plat::IDOK);
    boxes.ExpectBox("Low Power Alarm Threshold now set to 720", plat::IDOK);
    Click(d, 2294);
    EXPECT_EQ(d.Status().threshold_minutes, 720);

    // Recondition: Cancel sends nothing; OK starts it.
    const std::string question = "Reconditioning the battery will degrade performance and\nincrease the potential "
                                 "for data loss during the process.\nDo you want to continue?";
    Click(d, 2282);
    boxes.ExpectBox(question, plat::IDCANCEL);
    Click(d, 2294);
    EXPECT_EQ(d.Status().flags & san::kBbuReconditioning, 0);
    Click(d, 2282);
    boxes.ExpectBox(question, plat::IDOK);
    Click(d, 2294);
    EXPECT_NE(d.Status().flags & san::kBbuReconditioning, 0);
    EXPECT_TRUE(d.findChild<QAbstractButton *>("idc612")->isChecked());
    // While reconditioning runs, only the threshold and stop can be chosen, as the plain rules
    // above also expect.
    EXPECT_FALSE(Radio(d, 2282)->isEnabled());
    EXPECT_FALSE(Radio(d, 2296)->isEnabled());
    EXPECT_TRUE(Radio(d, 2283)->isEnabled());
    EXPECT_TRUE(Radio(d, 2285)->isEnabled());
    Click(d, 2285);
    Click(d, 2294);
    EXPECT_EQ(d.Status().flags & 0x70, 0);
    // Fast charge ends by itself over simulated time.
    Click(d, 2296);
    Click(d, 2294);
    EXPECT_NE(d.Status().flags & san::kBbuFastCharging, 0);
    // 61 simulated seconds pass on the host without the test waiting. The status is checked only
    // after the click that follows, and the charge has then gone from 70 to 100.
    Control({{"cmd", "step"}, {"ms", 61000}});
    Click(d, 2295);
    EXPECT_EQ(d.Status().flags & san::kBbuFastCharging, 0);
    EXPECT_EQ(d.Status().charge, 100);
    EXPECT_TRUE(clienttest::SaveOpened(d, "san", "CBbuDlg"));
  });
  // The five are the two thresholds, the confirmed recondition, the stop and the fast charge, at
  // 1000 ms each. The cancelled recondition and the refused texts add nothing.
  EXPECT_EQ(sim_clock->slept_ms - slept, 5000u) << "a second after each of the five actions sent";
}

TEST_F(Bbu, AFailedReadClearsTheFieldsAndKeepsTheThresholdAway) {
  // Injected for one command only, so it is used up by the status read made as the dialog opens.
  Inject(linktest::SimId(4), "sub-opcode", 112, 0x8106);
  boxes.ExpectBox("Get BBU Status command failed., code 8106", plat::IDOK);
  Run([&](san::CBbuDlg &d) {
    // The fields must be empty and not zero, since a zero would look like a reading.
    EXPECT_EQ(Text(d, 591), "");
    EXPECT_EQ(Text(d, 2293), "");
    EXPECT_FALSE(Radio(d, 2283)->isEnabled());
  });
  // The older interface reads with 0x70 and sets with 0x71.
  ASSERT_NE(Load(Of(0)), nullptr);
  // Marked after the controller is loaded, so the counts below take in only what the dialog sends.
  const size_t mark = JournalMark();
  Run([&](san::CBbuDlg &d) {
    // Minutes are chosen before typing, because 100 read as hours would be 6000 minutes.
    Click(d, 785);
    Click(d, 2283);
    Type(d, "100");
    boxes.ExpectBox("Changing Low Power Alarm Threshold to 100 minutes", plat::IDOK);
    Click(d, 2294);
    EXPECT_EQ(d.Status().threshold_minutes, 100);
  });
  const std::vector<std::string> sent = server.JournalSince(mark);
  EXPECT_EQ(server.CountOld(sent, 0x70), 3u) << testing::PrintToString(sent);
  EXPECT_EQ(server.CountOld(sent, 0x71), 1u);
}

// Built on the battery fixture and not on Bbu, so the test loads the controller itself and can
// count the dialogs before the menu command.
class NoBbu : public BatteryFamilies {
  // Replaces the whole battery object. Present stays true, so the box the test expects cannot come
  // from that field being false.
  nlohmann::json Battery() const override { return {{"present", true}, {"type", 254}}; }
};

TEST_F(NoBbu, ABatteryThatIsNotThereShowsItsBoxInstead) {
  ASSERT_NE(Load(Of(4)), nullptr);
  // Dialogs may have been shown on the way here, so the test compares with this count and not with
  // zero.
  const size_t dialogs = boxes.Dialogs().size();
  boxes.ExpectBox("BBU physical battery is not connected or not installed.", plat::IDOK);
  Choose(san::cmd::kIntelligentBbu);
  EXPECT_TRUE(boxes.AllExpectedShown()) << testing::PrintToString(BoxTexts());
  EXPECT_EQ(boxes.Dialogs().size(), dialogs) << "no dialog";
}

} // namespace
} // namespace cardtest
