// An older configuration file opened through Open Configuration against
// the simulated old-interface controller: a file whose drives are free and
// of the recorded sizes is taken for the wizard with its parameters, stripe
// sizes and LUN map; a
// configured drive or another size is incompatible; a file without its
// controller data cannot be opened.
#include "clients/san/files/config_file_commands.h"
#include "clients/san/link/controller_description.h"
#include "clients/san/files/old_config_open.h"
#include "tests/clients/san_autoconfig_tests/offline_host_fixture.h"
#include "tests/clients/san_autoconfig_tests/older_config_file.h"

namespace autotest {
namespace {

using namespace san;

constexpr char kIncompatible[] =
    "This file is incompatible with the current controller hardware. The file can be edited and saved, but "
    "configuration can not be applied to the selected controller.";

using Firmware = OlderFirmware;

std::string OlderFile(const std::string &group_line = "P 0 = 3.0;2.2048;3.2048;4.2048;", bool data = true,
                      Firmware firmware = {}) {
  return OlderConfigurationFile(group_line, data, firmware);
}

// The old controller current, the link's context as the link's own tests
// set it: no wizard to open (rukcl's own command opens it, the wizard
// sheet's tests); what the file gave stays in the engine and the
// controller's description.
class OlderFileOpen : public OfflineHost {
protected:
  void SetUp() override {
    OfflineHost::SetUp();
    if (HasFatalFailure()) return;
    SelectCurrent(2);
  }
  // Opens text as a configuration file through Open Configuration: whether
  // it was taken for the wizard (no box), else the box that refused it.
  int Open(const std::string &text) {
    const std::string path = dir.file("older.ucf");
    EXPECT_TRUE(kivtest::write_file(path, text));
    const size_t shown = BoxTexts().size();
    // What a taken file sets, cleared, so that each open shows its own.
    engine.Wizard().OpenedParameters.fill(0);
    engine.Wizard().ControllerStripeSize = TheControllerDescription().SavedStripeSize = 0;
    ConfigurationFiles(admin, engine).OpenFrom(path);
    const std::vector<std::string> texts = BoxTexts();
    if (texts.size() == shown) return kOldOpenStarted;
    return texts.back() == kIncompatible ? kOldOpenIncompatible : kOldOpenUnreadable;
  }
  uint32_t ControllerStripe() { return engine.Wizard().ControllerStripeSize; }
  static uint32_t SavedStripe() { return TheControllerDescription().SavedStripeSize; }
};

TEST_F(OlderFileOpen, AFileThatFitsTheControllerIsTakenForTheWizard) {
  ASSERT_EQ(Open(OlderFile()), kOldOpenStarted);
  EXPECT_TRUE(BoxTexts().empty());
  EXPECT_EQ(engine.Wizard().wizard_mode, kWizardOpenConfiguration);
  EXPECT_EQ(engine.Wizard().OpenedParameters[6], 4);
  // Firmware 3.0: the stripe sizes come from the factors.
  EXPECT_EQ(ControllerStripe(), 16u);
  EXPECT_EQ(TheControllerDescription().ControllerStripeSize, 16u);
  EXPECT_EQ(SavedStripe(), 8u);
  EXPECT_EQ(engine.DriveGroups()[0].count, 3);
  EXPECT_EQ(engine.Spares().count, 1);
  EXPECT_EQ(engine.LunMapState().FileLunMapPresent, 1u);
  EXPECT_EQ(engine.LunMapState().FileLunMap[LunMapEntryOffset(0, 3) + 2], 2);
}

TEST_F(OlderFileOpen, OlderFirmwareTakesTheStripeSizeFromItsCode) {
  const std::string group = "P 0 = 3.0;2.2048;3.2048;4.2048;";
  struct Case {
    Firmware firmware;
    uint32_t controller, saved;
  } cases[] = {
      {{59, 2, 0}, 32, 32}, {{60, 2, 0}, 16, 8}, {{0, 1, 0}, 32, 32}, {{0, 3, 98}, 32, 32}, {{0, 3, 110}, 16, 8},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.firmware.major) + "." + std::to_string(c.firmware.minor) + " type " +
                 std::to_string(c.firmware.type));
    ASSERT_EQ(Open(OlderFile(group, true, c.firmware)), kOldOpenStarted);
    EXPECT_EQ(ControllerStripe(), c.controller);
    EXPECT_EQ(SavedStripe(), c.saved);
  }
}

TEST_F(OlderFileOpen, FilesThatDoNotFitOrLackTheirDataAreRefused) {
  for (const char *text : {kIncompatible, kIncompatible, kIncompatible, "Could not open this file",
                           "Could not open this file"})
    boxes.ExpectBox(text, plat::IDOK);
  // A configured member, a drive of another size, a configured spare.
  EXPECT_EQ(Open(OlderFile("P 0 = 3.0;1.2048;3.2048;4.2048;")), kOldOpenIncompatible);
  EXPECT_EQ(Open(OlderFile("P 0 = 3.0;2.2048;3.2048;17.2048;")), kOldOpenIncompatible);
  std::string spare_configured = OlderFile();
  spare_configured.replace(spare_configured.find("H = 1;16;"), 9, "H = 1;0;");
  EXPECT_EQ(Open(spare_configured), kOldOpenIncompatible);
  // A drive of 4096 MB where the file says so fits.
  EXPECT_EQ(Open(OlderFile("P 0 = 2.0;3.2048;17.4096;")), kOldOpenStarted);
  // No controller data, or a broken line.
  EXPECT_EQ(Open(OlderFile("P 0 = 3.0;2.2048;3.2048;4.2048;", false)), kOldOpenUnreadable);
  EXPECT_EQ(Open(OlderFile("P 0 = 17.0;")), kOldOpenUnreadable);
  EXPECT_TRUE(boxes.AllExpectedShown());
}

} // namespace
} // namespace autotest
