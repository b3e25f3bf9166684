// kiv2cl's WARNING form: the sentence by code, wizard mode and
// logical-drive count, and the typed word met on the user's path. The
// question form's buttons are met where the program asks it
// (init_drives_test.cpp); the wizard's own sentence after an opened file
// on its welcome page (host_wizard_tests).
#include <QLineEdit>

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

} // namespace
} // namespace hostwindows
