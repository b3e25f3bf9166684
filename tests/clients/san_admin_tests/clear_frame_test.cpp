// Clear Configuration as the user meets it: the menu command of the
// program's frame, guarded by its question and the typed YES. On the
// partners scenario's FSI controller (the new interface, which clears with
// one request) the clear is quiet for the firmware's refusals, so a
// refused one must be told by the command. On the families scenario's
// controllers: the new interface's clear, and an older controller's empty
// configuration and reset (also when the write fails); then the system
// devices are rescanned and the window reloads.
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>

#include "clients/san/link/controller_description.h"
#include "tests/clients/san_admin_tests/partner_frame_fixture.h"
#include "tests/clients/support/user_path.h"

namespace partnertest {
namespace {

constexpr const char *kQuestion =
    "You are about to clear the configuration. Clearing the configuration will delete all arrays and logical "
    "drives on this controller. Data on all logical drives will be destroyed.\n\nDo you want to proceed?";
constexpr uint8_t kClearConf = 0xca; // the new interface's clear, a sub-opcode
constexpr const char *kResetNotice = "Initiating controller system reset.\nReset will take 30+ seconds.";

using ClearFrame = PartnerFrame;

// The warning's word typed and its OK clicked.
void ExpectClearTyped(clienttest::ScriptedBoxes &boxes, const std::string &word) {
  boxes.ExpectDialog("CWarningDlg", [word](QDialog &w) {
    w.show();
    w.findChild<QLineEdit *>("idc1841")->setText(QString::fromStdString(word));
    auto *ok = w.findChild<QPushButton *>("idc1");
    clienttest::Click(*ok, ok->rect().center());
    return w.result();
  });
}

TEST_F(ClearFrame, ARefusedClearOnTheNewInterfaceShowsTheFirmwareStatusAndKeepsTheConfiguration) {
  Pick(kDuoA);
  const int held = san::TheControllerDescription().ControllerLogicalDriveCount;
  ASSERT_GT(held, 0) << "the pair starts configured";
  std::string said;
  ASSERT_EQ(server.SimCtl({"inject", "duoa", "sub-opcode", std::to_string(kClearConf), "0x8106", "--count", "1"},
                          &said),
            0)
      << said;
  boxes.ExpectBox(kQuestion, plat::IDYES);
  ExpectClearTyped(boxes, "YES");
  boxes.ExpectBox("Error returned by firmware. Error code : 0x8106.", plat::IDOK);
  const size_t mark = Mark();
  Run(san::cmd::kClearConfiguration);
  EXPECT_TRUE(boxes.AllExpectedShown()) << testing::PrintToString(Texts());
  EXPECT_EQ(Texts().size(), 2u) << testing::PrintToString(Texts());
  const std::vector<std::string> sent = Commands(mark);
  EXPECT_EQ(std::count(sent.begin(), sent.end(), "sub " + std::to_string(kClearConf)), 1)
      << testing::PrintToString(sent);
  EXPECT_EQ(san::TheControllerDescription().ControllerLogicalDriveCount, held) << "nothing was cleared";
}

// The families scenario: fam0, fam2 and fam3 (older), the FSI pair.
class ClearFamilies : public ClearFrame {
protected:
  static constexpr uint8_t kFam2 = 1, kFsiA = 3;
  // An older controller's configuration write (opcode 0x60) and reset (87).
  static constexpr const char *kOldWrite = "old 96", *kOldReset = "old 87";
  std::string Scenario() override { return kivtest::source_dir() + "/etc/scenarios/families.json"; }
  // The controller picked, of the configuration family, configured.
  void PickConfigured(uint8_t controller, int family) {
    Pick(controller);
    ASSERT_EQ(san::TheControllerDescription().ConfigurationKind, family);
    ASSERT_NE(san::TheControllerDescription().ControllerLogicalDriveCount, 0) << "it starts configured";
  }
  size_t Count(const std::vector<std::string> &sent, const std::string &command) {
    return size_t(std::count(sent.begin(), sent.end(), command));
  }
  // System device scans (command 40) kivserv logged so far.
  size_t Rescans() {
    const std::string log = server.ServerLog();
    size_t n = 0;
    for (size_t at = log.find("cmd 0x28 "); at != std::string::npos; at = log.find("cmd 0x28 ", at + 1)) ++n;
    return n;
  }
};

TEST_F(ClearFamilies, NoOrAnythingButYesSendsNothingAndYesClearsTheNewInterface) {
  PickConfigured(kFsiA, 4);
  const size_t mark = Mark();
  boxes.ExpectBox(kQuestion, plat::IDNO);
  Run(san::cmd::kClearConfiguration);
  ExpectClearTyped(boxes, "Y");
  boxes.ExpectBox(kQuestion, plat::IDYES);
  Run(san::cmd::kClearConfiguration);
  EXPECT_TRUE(boxes.AllExpectedShown());
  const std::string clear = "sub " + std::to_string(kClearConf);
  EXPECT_EQ(Count(Commands(mark), clear), 0u) << testing::PrintToString(Commands(mark));
  ASSERT_EQ(boxes.Boxes().size(), 2u) << "no box after a refusal";
  EXPECT_EQ(boxes.Boxes()[0].caption, "Controller-" + std::to_string(kFsiA));
  EXPECT_EQ(boxes.Boxes()[0].default_button, 1) << "No is the default";

  const size_t rescans = Rescans();
  boxes.ExpectBox(kQuestion, plat::IDYES);
  ExpectClearTyped(boxes, "yes");
  Run(san::cmd::kClearConfiguration);
  EXPECT_TRUE(boxes.AllExpectedShown());
  EXPECT_EQ(Count(Commands(mark), clear), 1u) << testing::PrintToString(Commands(mark));
  EXPECT_TRUE(clienttest::WaitUntil([&] { return Rescans() == rescans + 1; })) << "command 40";
  EXPECT_TRUE(Pump([] { return san::TheControllerDescription().ControllerLogicalDriveCount == 0; }))
      << "the window reloaded";
  EXPECT_EQ(boxes.Boxes().size(), 3u) << testing::PrintToString(Texts());
}

TEST_F(ClearFamilies, AnOlderControllerGetsAnEmptyConfigurationAndAReset) {
  PickConfigured(kFam2, 2);
  const size_t mark = Mark();
  boxes.ExpectBox(kQuestion, plat::IDYES);
  ExpectClearTyped(boxes, "YES");
  boxes.ExpectBox(kResetNotice, plat::IDOK);
  Run(san::cmd::kClearConfiguration);
  EXPECT_TRUE(boxes.AllExpectedShown()) << testing::PrintToString(Texts());
  const std::vector<std::string> sent = Commands(mark);
  EXPECT_GE(Count(sent, kOldWrite), 1u) << testing::PrintToString(sent);
  EXPECT_EQ(Count(sent, kOldReset), 1u) << testing::PrintToString(sent);
  EXPECT_EQ(app->m_bBusy, 0u);
  EXPECT_EQ(san::TheControllerDescription().ControllerLogicalDriveCount, 0);
}

// The write refused three times: its box, ours, and the reset all the same.
TEST_F(ClearFamilies, AnOlderControllerIsResetEvenAfterAFailedWrite) {
  PickConfigured(kFam2, 2);
  const size_t mark = Mark();
  std::string said;
  ASSERT_EQ(server.SimCtl({"inject", "fam2", "opcode", "96", "0x8106", "--count", "3"}, &said), 0) << said;
  boxes.ExpectBox(kQuestion, plat::IDYES);
  ExpectClearTyped(boxes, "yes");
  boxes.ExpectBox("Error code : 106.\nController is busy. Please stop I/O and try again.", plat::IDOK);
  boxes.ExpectBox("Error in creating the new configuration.\nConfiguration save cannot be completed.", plat::IDOK);
  boxes.ExpectBox(kResetNotice, plat::IDOK);
  Run(san::cmd::kClearConfiguration);
  EXPECT_TRUE(boxes.AllExpectedShown()) << testing::PrintToString(Texts());
  const std::vector<std::string> sent = Commands(mark);
  EXPECT_EQ(Count(sent, kOldReset), 1u) << testing::PrintToString(sent);
}

} // namespace
} // namespace partnertest
