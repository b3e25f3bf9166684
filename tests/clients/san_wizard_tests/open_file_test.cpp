// Open Configuration of an older configuration file opens the wizard on
// it: the file's drive groups on the Disk Arrays page of mode 4, under the
// file's name, on the offline sources' simulated old controller.
#include <gtest/gtest.h>

#include "clients/san/engine/config_engine.h"
#include "tests/clients/san_wizard_tests/wizard_fixture.h"
#include "tests/support/process.h"

namespace wizardtest {
namespace {

using san::WizardPage;

class OfflineFamilies : public linktest::Families {
protected:
  void SetUp() override { StartOnFamilies(kivtest::source_dir() + "/etc/scenarios/offline-config.json"); }
};

class OpenFile : public WizardOn<OfflineFamilies> {};

// A file for the old controller: group 0 on 0:2-0:4 (2048 MB each), the
// spare 1:0, its controller parameters and information.
std::string OlderFile() {
  std::string information;
  for (int i = 0; i < 256; ++i) information += std::string(i == 29 ? "3" : "0") + (i == 127 ? ";\r\n" : ";");
  std::string zeros;
  for (int i = 0; i < 52; ++i) zeros += "0;";
  return "FILE_TYPE = KIV_CONFIGURATION\r\nBEGIN\r\nP 0 = 3.0;2.2048;3.2048;4.2048;\r\nEND\r\nBEGIN\r\n"
         "LD0 = 12582912.000000;8388608.000000;5;0;\r\nEND\r\nBEGIN\r\nH = 1;16;\r\nEND\r\nDATA_BEGIN\r\n"
         "0;0;0;0;0;0;4;0;0;0;4;8;" +
         zeros + "\r\nPLACE_HOLDER\r\n" + information + "\r\nDATA_END\r\n";
}

TEST_F(OpenFile, AnOlderFileOpensTheWizardOnItsDiskArrays) {
  Open(Of(2));
  const std::string path = dir.file("older.ucf");
  ASSERT_TRUE(kivtest::write_file(path, OlderFile()));
  boxes.ExpectFile(path);
  app->OnOpenConfiguration();
  san::CRaidSheet *sheet = san::OpenWizard();
  ASSERT_NE(sheet, nullptr) << testing::PrintToString(BoxTexts());
  EXPECT_EQ(engine.Wizard().wizard_mode, san::kWizardOpenConfiguration);
  EXPECT_EQ(sheet->Shown(), (std::vector<WizardPage>{WizardPage::kWelcome, WizardPage::kDrvGroup}));
  EXPECT_EQ(sheet->Active(), WizardPage::kDrvGroup);
  EXPECT_EQ(sheet->windowTitle().toStdString(), "Open Configuration (" + app->m_szControllerLabel + ") - older.ucf");
  EXPECT_EQ(engine.DriveGroups()[0].count, 3) << "the file's group survives the session start";
  EXPECT_EQ(engine.Wizard().ControllerStripeSize, 16u);
  EXPECT_EQ(engine.Wizard().LdPageRefresh, 1);
  EXPECT_TRUE(BoxTexts().empty()) << testing::PrintToString(BoxTexts());
}

} // namespace
} // namespace wizardtest
