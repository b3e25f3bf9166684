// Clear Configuration on the simulated controllers with the controller
// window open: the question and the typed YES guard it; the new interface
// clears with one request, older controllers get an empty configuration
// and a reset (also when the write fails); then the system devices are
// rescanned and the window reloads.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>

#include "clients/san/card/card_window.h"
#include "tests/clients/san_card_tests/card_fixture.h"

namespace cardtest {
namespace {

constexpr const char *kQuestion =
    "You are about to clear the configuration. Clearing the configuration will delete all arrays and logical "
    "drives on this controller. Data on all logical drives will be destroyed.\n\nDo you want to proceed?";
constexpr const char *kResetNotice = "Initiating controller system reset.\nReset will take 30+ seconds.";
constexpr uint8_t kOldReset = 87;
constexpr uint8_t kOldWrite = 0x60;

class Clear : public CardTest {
protected:
  // The window open on the family's controller.
  void Open(int family) {
    app->m_nController = Of(family);
    context.current_controller = Of(family);
    window = std::make_unique<san::CCardSplitter>(records);
    app->m_pControllerWnd = window.get();
    ASSERT_TRUE(window->Create(QSize(900, 600))) << testing::PrintToString(BoxTexts());
    ASSERT_NE(description.ControllerLogicalDriveCount, 0) << "family " << family << " starts configured";
  }
  void TearDown() override {
    window.reset();
    CardTest::TearDown();
  }
  void ExpectTyped(const std::string &word) {
    boxes.ExpectDialog("CWarningDlg", [word](QDialog &d) {
      d.findChild<QLineEdit *>("idc1841")->setText(QString::fromStdString(word));
      d.findChild<QPushButton *>("idc1")->click();
      return d.result();
    });
  }
  // System device scans (command 40) kivserv logged so far.
  size_t Rescans() {
    const std::string log = ServerLog();
    size_t n = 0;
    for (size_t at = log.find("cmd 0x28 "); at != std::string::npos; at = log.find("cmd 0x28 ", at + 1)) ++n;
    return n;
  }
  std::unique_ptr<san::CCardSplitter> window;
};

TEST_F(Clear, NoOrAnythingButYesSendsNothingAndYesClearsTheNewInterface) {
  Open(4);
  size_t mark = JournalMark();
  boxes.ExpectBox(kQuestion, plat::IDNO);
  app->OnClearConfiguration();
  ExpectTyped("Y");
  boxes.ExpectBox(kQuestion, plat::IDYES);
  app->OnClearConfiguration();
  EXPECT_TRUE(boxes.AllExpectedShown());
  EXPECT_TRUE(JournalSince(mark).empty()) << testing::PrintToString(JournalSince(mark));
  EXPECT_EQ(boxes.Boxes().size(), 2u) << "no box after a refusal";
  EXPECT_EQ(boxes.Boxes()[0].caption, "Controller-" + std::to_string(Of(4)));
  EXPECT_EQ(boxes.Boxes()[0].default_button, 1) << "No is the default";

  const size_t rescans = Rescans();
  boxes.ExpectBox(kQuestion, plat::IDYES);
  ExpectTyped("yes");
  app->OnClearConfiguration();
  EXPECT_TRUE(boxes.AllExpectedShown());
  size_t clears = 0;
  for (const std::string &line : JournalSince(mark)) clears += line.rfind("cdb 22 00 ca", 0) == 0;
  EXPECT_EQ(clears, 1u) << testing::PrintToString(JournalSince(mark));
  EXPECT_TRUE(clienttest::WaitUntil([&] { return Rescans() == rescans + 1; })) << "command 40";
  EXPECT_EQ(description.ControllerLogicalDriveCount, 0) << "the window reloaded";
  EXPECT_EQ(boxes.Boxes().size(), 3u) << testing::PrintToString(BoxTexts());
}

// The new interface's clear is quiet for firmware refusals: a refused one
// is told with its status, and the configuration stays.
TEST_F(Clear, ARefusedClearOnTheNewInterfaceShowsItsStatus) {
  Open(4);
  const int held = description.ControllerLogicalDriveCount;
  Inject(linktest::SimId(4), "sub-opcode", 0xca, 0x8106, 1);
  boxes.ExpectBox(kQuestion, plat::IDYES);
  ExpectTyped("YES");
  boxes.ExpectBox("Error returned by firmware. Error code : 0x8106.", plat::IDOK);
  app->OnClearConfiguration();
  EXPECT_TRUE(boxes.AllExpectedShown()) << testing::PrintToString(BoxTexts());
  EXPECT_EQ(boxes.Boxes().size(), 2u) << testing::PrintToString(BoxTexts());
  EXPECT_EQ(description.ControllerLogicalDriveCount, held) << "nothing was cleared";
}

TEST_F(Clear, AnOlderControllerGetsAnEmptyConfigurationAndAResetEvenAfterAFailedWrite) {
  Open(2);
  size_t mark = JournalMark();
  boxes.ExpectBox(kQuestion, plat::IDYES);
  ExpectTyped("YES");
  boxes.ExpectBox(kResetNotice, plat::IDOK);
  app->OnClearConfiguration();
  std::vector<std::string> sent = JournalSince(mark);
  EXPECT_GE(CountOld(sent, kOldWrite), 1u) << testing::PrintToString(sent);
  EXPECT_EQ(CountOld(sent, kOldReset), 1u) << testing::PrintToString(sent);
  EXPECT_EQ(app->m_bBusy, 0u);
  EXPECT_EQ(description.ControllerLogicalDriveCount, 0);

  // The write refused three times: its box, ours, and the reset all the same.
  mark = JournalMark();
  Inject(linktest::SimId(2), "opcode", kOldWrite, 0x8106, 3);
  boxes.ExpectBox(kQuestion, plat::IDYES);
  ExpectTyped("yes");
  boxes.ExpectBox("Error code : 106.\nController is busy. Please stop I/O and try again.", plat::IDOK);
  boxes.ExpectBox("Error in creating the new configuration.\nConfiguration save cannot be completed.", plat::IDOK);
  boxes.ExpectBox(kResetNotice, plat::IDOK);
  app->OnClearConfiguration();
  EXPECT_TRUE(boxes.AllExpectedShown()) << testing::PrintToString(BoxTexts());
  sent = JournalSince(mark);
  EXPECT_EQ(CountOld(sent, kOldReset), 1u) << testing::PrintToString(sent);
}

} // namespace
} // namespace cardtest
