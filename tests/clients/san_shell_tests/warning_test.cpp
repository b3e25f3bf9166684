// The typed-YES WARNING dialog and the question dialog: the sentence of
// each code (code 0 by the controller's logical drives and the wizard's
// mode), the word that confirms, the five answers of the question.
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

#include "clients/common/shell/confirm_dialogs.h"
#include "clients/san/engine/config_engine.h"
#include "clients/san/engine/engine_types.h"
#include "clients/san/engine/warning_sentence.h"
#include "clients/san/link/controller_description.h"
#include "clients/san/shell/warning_dlg.h"
#include "tests/clients/san_shell_tests/shell_fixture.h"

using namespace santest;

namespace {

constexpr const char *kDestructive = "Changing configuration is data destructive!";
constexpr const char *kChanged = "Existing configuration will be changed!";

// Types word into the warning and presses OK.
plat::ScriptedInteraction::DialogScript Type(const std::string &word) {
  return [word](QDialog &d) {
    d.findChild<QLineEdit *>("idc1841")->setText(QString::fromStdString(word));
    d.findChild<QPushButton *>("idc1")->click();
    return d.result();
  };
}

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

TEST_F(ShellTest, TheWarningConfirmsOnlyAfterYesAndOk) {
  Seed("");
  StartUp();
  san::ControllerDescription &d = san::TheControllerDescription();
  d.ControllerLogicalDriveCount = 2;
  app->Engine().Wizard().wizard_mode = san::kWizardNone;
  {
    san::CWarningDlg dialog(nullptr);
    EXPECT_EQ(dialog.Sentence(), kChanged) << "no wizard runs";
    EXPECT_EQ(dialog.findChild<QLabel *>("idc1901")->text().toStdString(), kChanged);
    EXPECT_EQ(dialog.findChild<QLineEdit *>("idc1841")->maxLength(), 5);
    EXPECT_TRUE(dialog.findChild<QLineEdit *>("idc1841")->text().isEmpty());
    EXPECT_EQ(dialog.windowTitle(), "WARNING");
    EXPECT_TRUE(clienttest::SaveScreen(dialog, "san", "CWarningDlg"));
  }
  app->Engine().Wizard().wizard_mode = san::kWizardNew;
  EXPECT_EQ(san::CWarningDlg(nullptr).Sentence(), kDestructive);
  EXPECT_EQ(san::CWarningDlg(nullptr, 1).Sentence(), "Existing controller firmware will be changed!");
  const std::string opened = "The configuration just opened has not been saved to the controller!";
  EXPECT_EQ(san::CWarningDlg(nullptr, 0, opened).Sentence(), opened);
  d = san::ControllerDescription{};

  const std::pair<std::string, bool> typed[] = {{"yes", true}, {"YeS", true}, {"YES ", false}, {"Y", false}, {"", false}};
  for (const auto &[word, confirms] : typed) {
    boxes.ExpectDialog("CWarningDlg", Type(word));
    EXPECT_EQ(san::RunWarning(*app, 0), confirms) << word;
  }
  // Six characters typed: the edit keeps five.
  boxes.ExpectDialog("CWarningDlg", [](QDialog &dialog) {
    auto *edit = dialog.findChild<QLineEdit *>("idc1841");
    edit->setText("yesyes");
    EXPECT_EQ(edit->text(), "yesye");
    return int(QDialog::Accepted);
  });
  EXPECT_FALSE(san::RunWarning(*app, 0));
  boxes.ExpectDialog("CWarningDlg", [](QDialog &dialog) {
    dialog.findChild<QLineEdit *>("idc1841")->setText("yes");
    dialog.findChild<QPushButton *>("idc2")->click();
    return dialog.result();
  });
  EXPECT_FALSE(san::RunWarning(*app, 0)) << "Cancel after typing";
  EXPECT_TRUE(boxes.Boxes().empty()) << "a refusal shows nothing";
}

TEST_F(ShellTest, TheQuestionAnswersByItsButtonsAndEscapeCancels) {
  Seed("");
  StartUp();
  const std::pair<int, int> buttons[] = {{2311, 0}, {2307, 1}, {2308, 2}, {2309, 3}, {2, 4}};
  for (const auto &[id, answer] : buttons) {
    san::CQuestionDlg dialog;
    dialog.caption = "Replace";
    dialog.question = "Overwrite the file?";
    boxes.ExpectDialog("CQuestionDlg", [&](QDialog &d) {
      EXPECT_EQ(d.windowTitle(), "Replace");
      EXPECT_EQ(d.findChild<QLabel *>("idc2306")->text(), "Overwrite the file?");
      d.findChild<QPushButton *>(QString("idc%1").arg(id))->click();
      return d.result();
    });
    EXPECT_EQ(dialog.Ask(), answer) << id;
  }
  {
    san::CQuestionDlg shown;
    shown.caption = "Save Configuration";
    shown.question = "The file exists. Replace it?";
    boxes.ExpectDialog("CQuestionDlg", [](QDialog &) { return int(QDialog::Rejected); });
    EXPECT_EQ(shown.Ask(), san::CQuestionDlg::kCancel);
    EXPECT_TRUE(clienttest::SaveScreen(shown, "san", "CQuestionDlg"));
  }
  san::CQuestionDlg escape;
  EXPECT_EQ(escape.caption, "Question dialog");
  EXPECT_EQ(escape.question, "Question");
  boxes.ExpectDialog("CQuestionDlg", [](QDialog &d) {
    QKeyEvent key(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(&d, &key);
    return d.result();
  });
  EXPECT_EQ(escape.Ask(), san::CQuestionDlg::kCancel);
}
