// Save Configuration after a configuration session, on the user's path:
// rukcl on the manual pages' scenario, the wizard opened on the controller
// at firmware number 2068 and cancelled, then File > Save Configuration
// with a name typed without its extension into the file dialog. The files
// are "<name>.ucf" and "<name>.txt", and the report's Logical Devices rows
// show each drive's stripe as the controller holds it (64 KB), though the
// session's start read the controller again. The report numbers the
// logical drives as the controller does.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <filesystem>
#include <sstream>

#include "clients/platform/file_dialog.h"
#include "tests/clients/san_wizard_tests/wizard_program.h"
#include "tests/clients/support/user_path.h"

namespace wizardtest {
namespace {

class ReportAfterSession : public WizardProgram {
protected:
  void SetUp() override {
    WizardProgram::Start(kivtest::source_dir() + "/etc/scenarios/manual.json");
    ASSERT_FALSE(HasFatalFailure());
  }
  // The next file dialog answered: name typed into its name box, Save
  // pressed.
  void ExpectSaveDialog(const std::string &name) {
    boxes.ExpectDialog(plat::kFileDialogName, [name](QDialog &d) {
      EXPECT_TRUE(clienttest::TypeInto(*d.findChild<QLineEdit *>("fileNameEdit"), QString::fromStdString(name)));
      EXPECT_TRUE(clienttest::Press(d, "Save"));
      return d.result();
    });
  }
};

// The rows of the report's Logical Devices section.
std::vector<std::string> LogicalDeviceRows(const std::string &report) {
  std::vector<std::string> rows;
  std::istringstream in(report);
  std::string line;
  bool inside = false;
  int dashes = 0;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line == "Logical Devices:") inside = true, dashes = 0;
    else if (inside && line.rfind("---", 0) == 0) ++dashes;
    else if (inside && dashes == 1 && line.empty()) break;
    else if (inside && dashes == 1) rows.push_back(line);
  }
  return rows;
}

TEST_F(ReportAfterSession, TheReportShowsEachDrivesStripeAndTheFileGetsItsExtension) {
  san::CRaidSheet *sheet = OpenWizard(0); // the controller at 2068, its drives 0, 2 and 5
  ASSERT_NE(sheet, nullptr);
  ASSERT_TRUE(PressOnPage(*sheet, "Cancel"));
  ASSERT_TRUE(PumpGone([&] { return app->m_pWizard == nullptr; }));
  const std::string name = dir.file("cfg1");
  ExpectSaveDialog(name);
  // The file keeps group 0 only: drives 2 and 5 have groups of their own.
  boxes.ExpectBox("The configuration was saved without the configuration groups past group 0.", plat::IDOK);
  Choose(san::cmd::kSaveConfiguration);
  EXPECT_TRUE(boxes.AllExpectedShown()) << testing::PrintToString(BoxTexts());
  ASSERT_TRUE(std::filesystem::exists(name + ".ucf")) << "the default extension";
  const std::vector<std::string> rows = LogicalDeviceRows(kivtest::read_file(name + ".txt"));
  ASSERT_EQ(rows.size(), 3u) << testing::PrintToString(rows);
  for (const std::string &row : rows) EXPECT_EQ(row.substr(6, 13), "64KB         ") << row;
}

// The report names each logical drive by the controller's own number,
// which need not follow the rows: the Logical Devices rows and the SAN
// Map's drives of the controller at 2068 are 0, 2 and 5.
TEST_F(ReportAfterSession, TheReportNumbersEachLogicalDriveAsTheControllerDoes) {
  const std::string name = dir.file("numbers.ucf");
  ExpectSaveDialog(name);
  boxes.ExpectBox("The configuration was saved without the configuration groups past group 0.", plat::IDOK);
  Choose(san::cmd::kSaveConfiguration);
  ASSERT_TRUE(boxes.AllExpectedShown()) << testing::PrintToString(BoxTexts());
  const std::string report = kivtest::read_file(dir.file("numbers.txt"));
  std::vector<std::string> numbers;
  for (const std::string &row : LogicalDeviceRows(report)) numbers.push_back(row.substr(0, row.find(' ')));
  EXPECT_EQ(numbers, (std::vector<std::string>{"0", "2", "5"}));
  std::vector<std::string> mapped;
  for (size_t at = report.find("\nLD "); at != std::string::npos; at = report.find("\nLD ", at + 1))
    mapped.push_back(report.substr(at + 1, report.find(',', at) - at - 1));
  EXPECT_EQ(mapped, (std::vector<std::string>{"LD 00", "LD 00", "LD 00", "LD 00", "LD 02", "LD 02", "LD 02", "LD 02",
                                              "LD 05", "LD 05", "LD 05", "LD 05"}))
      << "four ports each";
}

} // namespace
} // namespace wizardtest
