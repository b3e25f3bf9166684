// kiv2cl's WARNING and question forms: the sentence by code, wizard mode
// and logical-drive count, a caller's own text, the typed word met on the
// user's path, and each question button's answer.
#include <QLineEdit>
#include <QPushButton>

#include "clients/host/engine/wizard_record.h"
#include "clients/host/admin/warning_dlg.h"
#include "tests/clients/host_windows_tests/windows_fixture.h"
#include "tests/clients/host_windows_tests/windows_program.h"
#include "tests/clients/support/user_path.h"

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

// The WARNING form as the user meets it: Make Offline on a drive's Device
// Information in the frame main() builds.
class WarningForms : public WindowsProgram {};

TEST_F(WarningForms, TheTypedWordIsCutAtFiveAndCancelConfirmsNothing) {
  const uint64_t mark = CommandMark();
  std::string typed;
  boxes.ExpectDialog("CDeviceInfoDlg", [&](QDialog &info) {
    boxes.ExpectDialog("CWarningDlg", [&](QDialog &d) {
      EXPECT_TRUE(clienttest::TypeInto(*d.findChild<QLineEdit *>("idc1841"), "YESYESYES"));
      typed = dynamic_cast<CWarningDlg &>(d).Typed();
      EXPECT_TRUE(clienttest::Press(d, "Cancel"));
      return d.result();
    });
    EXPECT_TRUE(clienttest::Press(info, "Make Offline"));
    EXPECT_TRUE(clienttest::Press(info, "Close"));
    return info.result();
  });
  DoubleClickDevice(0, 3);
  EXPECT_TRUE(boxes.AllExpectedShown()) << ::testing::PrintToString(boxes.Dialogs());
  EXPECT_EQ(typed, "YESYE") << "at most 5 characters";
  EXPECT_TRUE(BlocksSince(mark, 130).empty()) << "Cancel sends nothing";
  EXPECT_EQ(SimDeviceState(0, 3), "online");
}

// A caller's own sentence, and each question button's answer as the
// question runs through the application's interaction.
TEST_F(WarningForms, ACallersSentenceAndTheQuestionsAnswers) {
  CWarningDlg own(nullptr, *app, 0, "A caller's own sentence.");
  EXPECT_EQ(own.Sentence(), "A caller's own sentence.");
  const std::pair<int, int> answers[] = {{2311, 0}, {2307, 1}, {2308, 2}, {2309, 3}, {2, 4}};
  for (const auto &[button, answer] : answers) {
    CQuestionDlg question(nullptr);
    question.caption = "Initialize Logical Drive";
    question.question = "Initialize logical drive 1?";
    boxes.ExpectDialog("CQuestionDlg", [button = button](QDialog &d) {
      EXPECT_TRUE(clienttest::PressId(d, button));
      return d.result();
    });
    EXPECT_EQ(question.Ask(*app), answer) << button;
    EXPECT_EQ(question.windowTitle(), "Initialize Logical Drive");
  }
}

} // namespace
} // namespace hostwindows
