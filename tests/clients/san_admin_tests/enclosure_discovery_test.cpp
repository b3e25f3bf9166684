// Enclosure Discovery in the program as its main() builds it: the units
// controller (new interface, firmware number 1832, an SES enclosure) in the
// controller window, the command chosen from the frame's menu: one start
// reaches the controller and its box is shown.
#include <QAction>
#include <algorithm>

#include "clients/san/link/link_texts.h"
#include "clients/san/shell/command_ids.h"
#include "clients/san/shell/main_frame.h"
#include "tests/clients/san_admin_tests/drive_dialogs_fixture.h"

namespace admintest {
namespace {

TEST_F(DriveDialogs, EnclosureDiscoveryFromTheMenuStartsOneDiscovery) {
  OpenWindow();
  ASSERT_EQ(app->m_bEnclosureDiscovery, 1u) << "SES from firmware number 1832";
  const size_t mark = JournalMark();
  boxes.ExpectBox(san::texts::kDiscoveryStarted, plat::IDOK);
  Choose(san::cmd::kEnclosureDiscovery);
  EXPECT_TRUE(boxes.AllExpectedShown()) << testing::PrintToString(boxes.Dialogs());
  const std::vector<std::string> sent = JournalSince(mark);
  // The internal controller's mailbox carries the sub-opcode (129) in byte 21.
  const auto starts = std::count_if(sent.begin(), sent.end(), [](const std::string &l) {
    return l.rfind("mailbox ", 0) == 0 && l.size() >= 8 + 22 * 3 && l.substr(8 + 21 * 3, 2) == "81";
  });
  EXPECT_EQ(starts, 1) << testing::PrintToString(sent);
}

} // namespace
} // namespace admintest
