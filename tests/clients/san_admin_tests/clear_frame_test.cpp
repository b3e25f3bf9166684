// Clear Configuration as the user meets it: the menu command of the
// program's frame on the partners scenario's FSI controller (the new
// interface, which clears with one request). The clear is quiet for the
// firmware's refusals, so a refused one must be told by the command.
#include <QLineEdit>
#include <QPushButton>

#include "clients/san/link/controller_description.h"
#include "tests/clients/san_admin_tests/partner_frame_fixture.h"

namespace partnertest {
namespace {

constexpr const char *kQuestion =
    "You are about to clear the configuration. Clearing the configuration will delete all arrays and logical "
    "drives on this controller. Data on all logical drives will be destroyed.\n\nDo you want to proceed?";
constexpr uint8_t kClearConf = 0xca; // the new interface's clear, a sub-opcode

using ClearFrame = PartnerFrame;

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
  boxes.ExpectDialog("CWarningDlg", [](QDialog &w) {
    w.findChild<QLineEdit *>("idc1841")->setText("YES");
    w.findChild<QPushButton *>("idc1")->click();
    return w.result();
  });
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

} // namespace
} // namespace partnertest
