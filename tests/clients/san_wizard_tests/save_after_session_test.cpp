// Save Configuration of an older controller after a configuration session
// on another, on the user's path: rukcl on the levels scenario, the wizard
// opened on the duplex pair and cancelled, then another older controller
// (logical drive 0, RAID 5) chosen in the toolbar and its configuration
// saved with File > Save Configuration. The file holds that controller's
// configuration, and the report beside it that controller's stripe: once
// the simulated host has emptied the controller, File > Open Configuration
// of the file puts its logical drive back.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/clients/san_wizard_tests/wizard_program.h"
#include "tests/clients/support/user_path.h"

namespace wizardtest {
namespace {

constexpr uint8_t kTypeDuplex = 104, kTypeSingle = 101; // the pair's and the single controller's type codes

class SaveAfterSession : public WizardProgram {
protected:
  void SetUp() override {
    WizardProgram::Start(kivtest::source_dir() + "/etc/scenarios/levels.json");
    ASSERT_FALSE(HasFatalFailure());
  }
  // The first controller of the server's list with the type code.
  uint8_t OfType(uint8_t type) {
    san::CServerConnection &link = app->Connection();
    EXPECT_EQ(link.GetControllerList(), 0);
    const int count = link.m_Buffer[8];
    for (int c = 0; c < count; ++c)
      if (link.GetControllerInfoNew(uint8_t(c)) == 0 && link.m_Buffer[109] == type) return uint8_t(c);
    ADD_FAILURE() << "no controller of type " << int(type);
    return 0;
  }
};

TEST_F(SaveAfterSession, TheFileHoldsTheSavedControllersConfiguration) {
  const uint8_t pair = OfType(kTypeDuplex), single = OfType(kTypeSingle);
  ASSERT_NE(pair, single);
  const std::string held = UnitDrives("single1378");
  ASSERT_NE(held, "") << "logical drive 0";
  // A session on the pair: the wizard opened there and cancelled.
  san::CRaidSheet *sheet = OpenWizard(pair);
  ASSERT_NE(sheet, nullptr);
  ASSERT_TRUE(PressOnPage(*sheet, "Cancel"));
  ASSERT_TRUE(PumpGone([&] { return app->m_pWizard == nullptr; }));

  ChooseController(single);
  const std::string path = dir.file("single.ucf");
  ExpectFileDialog(path, "Save");
  Choose(san::cmd::kSaveConfiguration);
  ASSERT_TRUE(boxes.AllExpectedShown()) << testing::PrintToString(BoxTexts());
  ASSERT_TRUE(std::filesystem::exists(path));

  // The report beside it gives logical drive 0 the stripe the
  // controller's image keeps (64 KB), as the pages show it.
  const std::string report = kivtest::read_file(dir.file("single.txt"));
  const size_t row = report.find("\r\n0     ", report.find("Logical Devices:"));
  ASSERT_NE(row, std::string::npos) << report;
  EXPECT_EQ(report.substr(row + 8, 13), "64KB         ") << report.substr(row, 100);

  std::string said;
  ASSERT_EQ(server.SimCtl({"delete-ld", "single1378", "0"}, &said), 0) << said;
  ASSERT_EQ(UnitDrives("single1378"), "");
  ExpectFileDialog(path, "Open");
  ExpectTyped("YES");
  boxes.ExpectBox("Initiating controller system reset.\nReset will take 30+ seconds.", plat::IDOK);
  Choose(san::cmd::kOpenConfiguration);
  EXPECT_TRUE(boxes.AllExpectedShown()) << testing::PrintToString(BoxTexts());
  EXPECT_EQ(UnitDrives("single1378"), held) << "the saved controller's logical drive, back";

}

} // namespace
} // namespace wizardtest
