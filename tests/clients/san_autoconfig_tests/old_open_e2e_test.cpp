// An older configuration file opened through Open Configuration against
// the simulated old-interface controller: a file whose drives are free and of the recorded sizes
// reaches the wizard with its parameters, stripe sizes and LUN map; a
// configured drive or another size is incompatible; a file without its
// controller data cannot be opened.
#include "clients/san/files/config_file_commands.h"
#include "clients/san/link/controller_description.h"
#include "clients/san/files/old_config_open.h"
#include "tests/clients/san_autoconfig_tests/offline_host_fixture.h"

namespace autotest {
namespace {

using namespace san;

constexpr char kIncompatible[] =
    "This file is incompatible with the current controller hardware. The file can be edited and saved, but "
    "configuration can not be applied to the selected controller.";

std::string Repeat(const std::string &item, size_t n) {
  std::string out;
  for (size_t i = 0; i < n; ++i) out += item;
  return out;
}

// The controller information bytes the stripe sizes depend on.
struct Firmware {
  int minor = 0, major = 3, type = 0; // information bytes 28, 29 and 109
};

// A file for the old controller: group 0 on 0:2-0:4 (2048 MB each), the
// spare 1:0, stripe code 4 with the factors 4 (kept) and 8 (controller).
std::string OlderFile(const std::string &group_line = "P 0 = 3.0;2.2048;3.2048;4.2048;", bool data = true,
                      Firmware firmware = {}) {
  std::string text = "FILE_TYPE = KIV_CONFIGURATION\r\nBEGIN\r\n" + group_line +
                     "\r\nEND\r\nBEGIN\r\nLD0 = 12582912.000000;8388608.000000;5;0;\r\nEND\r\nBEGIN\r\nH = 1;16;\r\n"
                     "END\r\n";
  if (!data) return text;
  std::string information;
  for (int i = 0; i < 256; ++i) // two lines of 128
    information += std::to_string(i == 28 ? firmware.minor : i == 29 ? firmware.major : i == 109 ? firmware.type : 0) +
                   (i == 127 ? ";\r\n" : ";");
  return text + "DATA_BEGIN\r\n0;0;0;0;0;0;4;0;0;0;4;8;" + Repeat("0;", 52) + "\r\nPLACE_HOLDER\r\n" + information +
         "\r\nDATA_END\r\nLUN_MAP_BEGIN\r\n0;0;0;20;\r\nLUN_MAP_END\r\n";
}

class OlderFileOpen : public OfflineHost {
protected:
  struct Opened {
    int mode;
    std::array<uint8_t, 64> parameters;
    uint32_t controller_stripe, saved_stripe;
  };
  std::vector<Opened> opened;

  void SetUp() override {
    OfflineHost::SetUp();
    if (HasFatalFailure()) return;
    context.open_configuration_wizard = [this](int mode, const std::array<uint8_t, 64> &parameters,
                                               uint32_t controller_stripe, uint32_t saved_stripe) {
      opened.push_back({mode, parameters, controller_stripe, saved_stripe});
    };
    SelectCurrent(2);
  }
  // Opens text as a configuration file through Open Configuration: whether
  // it reached the wizard, else the box that refused it.
  int Open(const std::string &text) {
    const std::string path = dir.file("older.ucf");
    EXPECT_TRUE(kivtest::write_file(path, text));
    const size_t before = opened.size(), shown = BoxTexts().size();
    ConfigurationFiles(admin, engine).OpenFrom(path);
    if (opened.size() > before) return kOldOpenStarted;
    const std::vector<std::string> texts = BoxTexts();
    if (texts.size() == shown) return -1;
    return texts.back() == kIncompatible ? kOldOpenIncompatible : kOldOpenUnreadable;
  }
};

TEST_F(OlderFileOpen, AFileThatFitsTheControllerReachesTheWizard) {
  ASSERT_EQ(Open(OlderFile()), kOldOpenStarted);
  EXPECT_TRUE(BoxTexts().empty());
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0].mode, kWizardOpenConfiguration);
  EXPECT_EQ(opened[0].parameters[6], 4);
  // Firmware 3.0: the stripe sizes come from the factors.
  EXPECT_EQ(opened[0].controller_stripe, 16u);
  EXPECT_EQ(opened[0].saved_stripe, 8u);
  EXPECT_EQ(engine.Wizard().OpenedParameters, opened[0].parameters);
  EXPECT_EQ(engine.Wizard().ControllerStripeSize, 16u);
  EXPECT_EQ(TheControllerDescription().SavedStripeSize, 8u);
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
    opened.clear();
    ASSERT_EQ(Open(OlderFile(group, true, c.firmware)), kOldOpenStarted);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].controller_stripe, c.controller);
    EXPECT_EQ(opened[0].saved_stripe, c.saved);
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
  EXPECT_EQ(opened.size(), 1u);
}

} // namespace
} // namespace autotest
