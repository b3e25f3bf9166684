// File > Open Configuration of a file saved from a controller whose
// logical drives lie in configuration groups of their own, on the user's
// path: rukcl on the manual pages' scenario (the controller at firmware
// number 2068 holds logical drives 0, 2 and 5, each in a group of its
// own), File > Save Configuration and File > Clear Configuration, then File
// > Open Configuration of the saved file, each file typed into the file
// dialog, with no configuration session before. The file holds group 0
// alone: the user hears it before the typed YES, and the controller then
// holds group 0's drive, as the simulated host lists it.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <algorithm>
#include <filesystem>

#include "clients/san/files/config_file_commands.h"
#include "tests/clients/san_wizard_tests/wizard_program.h"
#include "tests/clients/support/user_path.h"

namespace wizardtest {
namespace {

constexpr const char *kClearQuestion =
    "You are about to clear the configuration. Clearing the configuration will delete all arrays and logical "
    "drives on this controller. Data on all logical drives will be destroyed.\n\nDo you want to proceed?";

class OpenConfiguration : public WizardProgram {
protected:
  void SetUp() override {
    WizardProgram::Start(kivtest::source_dir() + "/etc/scenarios/manual.json");
    ASSERT_FALSE(HasFatalFailure());
  }
};

TEST_F(OpenConfiguration, AFileOfGroupZeroAloneSaysSoBeforeTheTypedYes) {
  const auto drive_count = [&] {
    const std::string drives = UnitDrives("m2068");
    return std::count(drives.begin(), drives.end(), '\n');
  };
  ASSERT_EQ(drive_count(), 3) << UnitDrives("m2068");
  const std::string path = dir.file("groups.ucf");
  ExpectFileDialog(path, "Save");
  boxes.ExpectBox("The configuration was saved without the configuration groups past group 0.", plat::IDOK);
  Choose(san::cmd::kSaveConfiguration);
  ASSERT_TRUE(boxes.AllExpectedShown()) << testing::PrintToString(BoxTexts());

  // The same file without its report, over the controller that holds the
  // further groups: the controller's groups say it (the typed YES refused).
  const std::string alone = dir.file("alone.ucf");
  std::filesystem::copy_file(path, alone);
  ExpectFileDialog(alone, "Open");
  boxes.ExpectBox(san::kGroupZeroAloneNotice, plat::IDOK);
  ExpectTyped("no");
  Choose(san::cmd::kOpenConfiguration);
  ASSERT_TRUE(boxes.AllExpectedShown()) << testing::PrintToString(BoxTexts());
  ASSERT_EQ(drive_count(), 3) << "nothing written";

  boxes.ExpectBox(kClearQuestion, plat::IDYES);
  ExpectTyped("YES");
  Choose(san::cmd::kClearConfiguration);
  ASSERT_TRUE(boxes.AllExpectedShown()) << testing::PrintToString(BoxTexts());
  ASSERT_EQ(UnitDrives("m2068"), "") << "cleared";

  ExpectFileDialog(path, "Open");
  boxes.ExpectBox(san::kGroupZeroAloneNotice, plat::IDOK);
  std::string before_warning;
  boxes.ExpectDialog("CWarningDlg", [&](QDialog &d) {
    const std::vector<std::string> shown = BoxTexts();
    before_warning = shown.empty() ? "" : shown.back();
    clienttest::TypeInto(*d.findChild<QLineEdit *>("idc1841"), "YES");
    clienttest::Press(d, "OK");
    return d.result();
  });
  boxes.ExpectBox("Initiating controller system reset.\nReset will take 30+ seconds.", plat::IDOK);
  Choose(san::cmd::kOpenConfiguration);
  EXPECT_TRUE(boxes.AllExpectedShown()) << testing::PrintToString(BoxTexts());
  EXPECT_EQ(before_warning, san::kGroupZeroAloneNotice);
  EXPECT_EQ(drive_count(), 1) << "group 0's drive alone\n" << UnitDrives("m2068");
  EXPECT_EQ(UnitDrives("m2068").rfind("  logical drive 0", 0), 0u) << UnitDrives("m2068");
}

} // namespace
} // namespace wizardtest
