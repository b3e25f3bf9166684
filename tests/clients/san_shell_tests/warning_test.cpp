// The typed-YES WARNING dialog and the question dialog: the sentence of
// each code (code 0 by the controller's logical drives and the wizard's
// mode), the word that confirms, the five answers of the question.
// The WARNING is met as the user meets it: Clear Configuration chosen
// from the frame's menu over a configured controller of the simulated
// host, the word typed and OK or Cancel clicked.
#include <QApplication>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

#include "clients/common/shell/confirm_dialogs.h"
#include "clients/common/shell/context_help.h"
#include "clients/san/engine/config_engine.h"
#include "clients/san/engine/engine_types.h"
#include "clients/san/engine/warning_sentence.h"
#include "clients/san/link/controller_description.h"
#include "clients/san/shell/command_ids.h"
#include "clients/san/shell/warning_dlg.h"
#include "tests/clients/san_shell_tests/shell_fixture.h"
#include "tests/clients/san_views_tests/scenario_frame.h"
#include "tests/clients/support/box_help.h"
#include "tests/clients/support/user_path.h"

using namespace santest;

namespace {

constexpr const char *kDestructive = "Changing configuration is data destructive!";
constexpr const char *kChanged = "Existing configuration will be changed!";
constexpr const char *kClearQuestion =
    "You are about to clear the configuration. Clearing the configuration will delete all arrays and logical "
    "drives on this controller. Data on all logical drives will be destroyed.\n\nDo you want to proceed?";

// The units controller of the simulated host, configured, in the
// controller window of the frame main() builds.
class WarningFrame : public viewtest::ScenarioFrame {
protected:
  std::string ScenarioName() const override { return "units.json"; }

  int LogicalDrives() { return san::TheControllerDescription().ControllerLogicalDriveCount; }
  // Clear Configuration from the menu, its question answered Yes; script
  // answers the WARNING.
  void ClearWith(const plat::ScriptedInteraction::DialogScript &script) {
    boxes.ExpectBox(kClearQuestion, plat::IDYES);
    boxes.ExpectDialog("CWarningDlg", script);
    ASSERT_TRUE(clienttest::ChooseMenuItem(Frame(), san::cmd::kClearConfiguration));
    EXPECT_TRUE(boxes.AllExpectedShown()) << testing::PrintToString(BoxTexts());
  }
  // Types word into the warning and clicks button (OK or Cancel).
  static plat::ScriptedInteraction::DialogScript TypeAndPress(const std::string &word, const char *button) {
    return [word, button](QDialog &d) {
      auto *edit = d.findChild<QLineEdit *>("idc1841");
      EXPECT_TRUE(clienttest::TypeInto(*edit, QString::fromStdString(word)));
      EXPECT_TRUE(clienttest::Press(d, button));
      return d.result();
    };
  }
};

} // namespace

TEST(WarningSentence, EachCodeAndTheConfigurationRule) {
  const std::pair<int, const char *> fixed[] = {
      {1, "Existing controller firmware will be changed!"},
      {2, "All data on the selected Logical Drives will be lost!"},
      {3, "The SES firmware will be changed! It will take several minutes."},
      {4, "Making a device offline may result in data loss!"},
      {5, "Drive will be spun down and removed from service."},
      {6, ""},
      {-1, ""}};
  for (const auto &[code, text] : fixed) EXPECT_EQ(san::WarningSentence(code, 3, 0), text) << code;
  // Code 0: destructive with logical drives in the modes that rewrite.
  const std::pair<int, bool> modes[] = {{san::kWizardNew, true},         {san::kWizardEdit, true},
                                        {san::kWizardAdd, false},        {san::kWizardOpenConfiguration, true},
                                        {san::kWizardAssistedNew, true}, {san::kWizardAutoNew, true},
                                        {san::kWizardNone, false}};
  for (const auto &[mode, destructive] : modes) {
    EXPECT_EQ(san::WarningSentence(0, 2, mode), destructive ? kDestructive : kChanged) << mode;
    EXPECT_EQ(san::WarningSentence(0, 0, mode), kChanged) << "no logical drives, mode " << mode;
  }
}

TEST(WarningSentence, OnlyYesInAnyCaseConfirms) {
  for (const char *yes : {"yes", "YES", "Yes", "YeS"}) EXPECT_TRUE(common::IsConfirmationWord(yes)) << yes;
  for (const char *no : {"", "Y", "YES ", " yes", "yess", "no"}) EXPECT_FALSE(common::IsConfirmationWord(no)) << no;
}

TEST_F(WarningFrame, TheWarningConfirmsOnlyAfterYesAndOk) {
  const int held = LogicalDrives();
  ASSERT_GT(held, 0) << "the units controller starts configured";
  // As Clear Configuration opens it: the sentence of its logical drives,
  // an empty box of five characters.
  ClearWith([](QDialog &d) {
    EXPECT_EQ(d.windowTitle(), "WARNING");
    EXPECT_EQ(d.findChild<QLabel *>("idc1901")->text().toStdString(), kDestructive);
    auto *edit = d.findChild<QLineEdit *>("idc1841");
    EXPECT_EQ(edit->maxLength(), 5);
    EXPECT_TRUE(edit->text().isEmpty());
    EXPECT_TRUE(clienttest::SaveOpened(d, "san", "CWarningDlg"));
    EXPECT_TRUE(clienttest::Press(d, "OK"));
    return d.result();
  });
  for (const char *word : {"YES ", "Y", "yess"}) ClearWith(TypeAndPress(word, "OK"));
  // Six characters typed: the box keeps five, which are no YES.
  ClearWith([](QDialog &d) {
    auto *edit = d.findChild<QLineEdit *>("idc1841");
    EXPECT_TRUE(clienttest::TypeInto(*edit, "yesyes"));
    EXPECT_EQ(edit->text(), "yesye");
    EXPECT_TRUE(clienttest::Press(d, "OK"));
    return d.result();
  });
  ClearWith(TypeAndPress("yes", "Cancel"));
  QCoreApplication::processEvents();
  EXPECT_EQ(LogicalDrives(), held) << "nothing was cleared";
  for (const plat::BoxRequest &box : boxes.Boxes()) EXPECT_EQ(box.text, kClearQuestion) << "a refusal shows nothing";

  // YES in any case and OK: the configuration goes.
  ClearWith(TypeAndPress("YeS", "OK"));
  EXPECT_TRUE(Pump([&] { return LogicalDrives() == 0; })) << "cleared, the window reloaded";
}

TEST(WarningDialog, AGivenTextStandsForTheCodesSentence) {
  const std::string opened = "The configuration just opened has not been saved to the controller!";
  EXPECT_EQ(san::CWarningDlg(nullptr, 0, opened).Sentence(), opened);
}

// No command of the program asks this question: the dialog is run by its
// own Ask, as a caller would run it.
TEST_F(ShellTest, TheQuestionAnswersByItsButtonsAndEscapeCancels) {
  Seed("");
  StartUp();
  const std::pair<const char *, int> buttons[] = {
      {"YES", 0}, {"Yes to All", 1}, {"No", 2}, {"No to All", 3}, {"Cancel", 4}};
  bool pictured = false;
  for (const auto &[text, answer] : buttons) {
    san::CQuestionDlg dialog;
    dialog.caption = "Replace";
    dialog.question = "Overwrite the file?";
    boxes.ExpectDialog("CQuestionDlg", [&, text = text](QDialog &d) {
      EXPECT_EQ(d.windowTitle(), "Replace");
      EXPECT_EQ(d.findChild<QLabel *>("idc2306")->text(), "Overwrite the file?");
      if (!pictured) pictured = clienttest::SaveOpened(d, "san", "CQuestionDlg");
      EXPECT_TRUE(clienttest::Press(d, text));
      return d.result();
    });
    EXPECT_EQ(dialog.Ask(), answer) << text;
  }
  EXPECT_TRUE(pictured);
  san::CQuestionDlg escape;
  EXPECT_EQ(escape.caption, "Question dialog");
  EXPECT_EQ(escape.question, "Question");
  boxes.ExpectDialog("CQuestionDlg", [](QDialog &d) {
    clienttest::PressKey(d, Qt::Key_Escape);
    return d.result();
  });
  EXPECT_EQ(escape.Ask(), san::CQuestionDlg::kCancel);
}

// F1 in Clear Configuration's question (the real box main() shows, over
// the frame) opens the page the frame's F1 opens: the controller window's.
// The box stays until it is answered; No clears nothing.
TEST_F(WarningFrame, F1InTheClearQuestionOpensTheControllerWindowsPage) {
  clienttest::HelpBrowser browser(data, dir.path());
  const int held = LogicalDrives();
  const QMdiSubWindow *active = Frame().MdiArea()->activeSubWindow();
  ASSERT_NE(active, nullptr);
  const std::optional<uint32_t> topic = common::HelpContextOf(active->widget());
  ASSERT_TRUE(topic);
  plat::QtInteraction real;
  context.interaction = &real;
  QApplication::setActiveWindow(&Frame());
  clienttest::F1InBox help(browser, kClearQuestion); // then Escape: No
  ASSERT_TRUE(clienttest::ChooseMenuItem(Frame(), san::cmd::kClearConfiguration));
  context.interaction = &boxes;
  EXPECT_TRUE(help.Pressed());
  EXPECT_EQ(browser.SortedPagesOnce(1), std::vector<std::string>{browser.PageOf(*topic)});
  EXPECT_EQ(LogicalDrives(), held);
}
