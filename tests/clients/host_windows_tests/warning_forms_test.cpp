// kiv2cl's WARNING and question forms: the sentence by code, wizard mode
// and logical-drive count, a caller's own text, the typed word, and each
// question button's answer; a picture of each form.
#include <QLineEdit>
#include <QPushButton>

#include "clients/host/engine/wizard_record.h"
#include "clients/host/admin/warning_dlg.h"
#include "tests/clients/host_windows_tests/windows_fixture.h"

namespace hostwindows {
namespace {

using namespace host;

TEST(WarningSentences, ByCodeWizardModeAndLogicalDrives) {
  struct Case {
    int code;
    uint32_t drives;
    int mode;
    const char *sentence;
  };
  const Case cases[] = {
      {1, 0, 0, "Existing controller firmware will be changed!"},
      {2, 3, 2, "All data on the selected Logical Drives will be lost!"},
      {3, 0, 0, "Making a device online may result in data corruption.\n"},
      {4, 0, 0, "Making a device offline may result in data or data redundancy loss.\n"},
      {0, 0, 0, "Existing configuration will be changed!"},
      {0, 2, 0, "Changing configuration is data destructive!"},
      {0, 2, 1, "Changing configuration is data destructive!"},
      {0, 2, 8, "Changing configuration is data destructive!"},
      {0, 2, 2, "Existing configuration will be changed!"},
      {0, 2, 255, "Existing configuration will be changed!"},
      {9, 2, 5, "Changing configuration is data destructive!"},
  };
  for (const Case &c : cases) EXPECT_EQ(WarningSentence(c.code, c.drives, c.mode), c.sentence) << c.code << "/" << c.mode;
}

class WarningForms : public WindowsTest {};

TEST_F(WarningForms, TypedWordsACallersTextAndTheQuestionsAnswers) {
  struct Typed {
    const char *word;
    bool ok, confirmed;
  };
  const Typed typed[] = {{"yes", true, true}, {"YES", true, true}, {"YE", true, false}, {"Yes", false, false}};
  for (const Typed &t : typed) {
    CWarningDlg dialog(nullptr, app, 4);
    auto *edit = dialog.findChild<QLineEdit *>("idc1841");
    edit->setText("YESYESYES");
    EXPECT_EQ(dialog.Typed(), "YESYE") << "at most 5 characters";
    edit->setText(t.word);
    dialog.findChild<QPushButton *>(t.ok ? "idc1" : "idc2")->click();
    EXPECT_EQ(dialog.Confirmed(dialog.result()), t.confirmed) << t.word;
  }
  CWarningDlg own(nullptr, app, 0, "A caller's own sentence.");
  EXPECT_EQ(own.Sentence(), "A caller's own sentence.");
  CWarningDlg shown(nullptr, app, 4);
  EXPECT_TRUE(clienttest::SaveScreen(shown, "host", "CWarningDlg"));

  const std::pair<int, int> answers[] = {{2311, 0}, {2307, 1}, {2308, 2}, {2309, 3}, {2, 4}};
  for (const auto &[button, answer] : answers) {
    CQuestionDlg question(nullptr);
    question.caption = "Initialize Logical Drive";
    question.question = "Initialize logical drive 1?";
    boxes.ExpectDialog("CQuestionDlg", [button](QDialog &d) {
      d.findChild<QPushButton *>(QString("idc%1").arg(button))->click();
      return d.result();
    });
    EXPECT_EQ(question.Ask(app), answer) << button;
    EXPECT_EQ(question.windowTitle(), "Initialize Logical Drive");
    if (button == 2311) {
      EXPECT_TRUE(clienttest::SaveScreen(question, "host", "CQuestionDlg"));
    }
  }
}

} // namespace
} // namespace hostwindows
