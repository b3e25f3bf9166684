// An edit of the shipped default scenario's controller pair through
// kivserv: its hot spare turned back into a drive, made a disk array of its
// own and given a logical drive on the older Logical Drives page. The
// commit declares the drive to the controller before the logical drive
// that uses it, adds both to the kept array's group and clears nothing.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>

#include "clients/san/wizard/drive_windows.h"
#include "clients/san/engine/config_engine.h"
#include "clients/san/link/controller_description.h"
#include "clients/san/wizard/drive_windows.h"
#include "clients/san/wizard/drv_group.h"
#include "clients/san/wizard/log_drv_conf.h"
#include "tests/clients/san_wizard_tests/wizard_fixture.h"
#include "tests/clients/support/client_test_support.h"
#include "tests/clients/support/user_path.h"

namespace wizardtest {
namespace {

using san::WizardPage;

struct DefaultHost {
  static std::string Scenario() { return kivtest::source_dir() + "/etc/scenarios/default.json"; }
};

class DefaultPair : public WizardOn<DefaultHost> {
protected:
  // The scenario's first new-interface controller: the pair.
  uint8_t PairController() {
    EXPECT_EQ(Link().GetControllerList(), 0);
    const int count = Link().m_Buffer[8];
    for (int c = 0; c < count; ++c)
      if (Link().GetControllerInfoNew(uint8_t(c)) == 0 && (Link().m_Buffer[29] << 8 | Link().m_Buffer[28]) >= 1635)
        return uint8_t(c);
    ADD_FAILURE() << "no new-interface controller";
    return 0;
  }
  // The pair's configuration commands after mark (new-interface opcode and
  // the first mailbox bytes).
  std::vector<std::string> Sent(size_t mark) {
    std::vector<std::string> sent;
    for (const nlohmann::json &e : server.Journal())
      if (e["seq"].get<size_t>() > mark && e["kind"] == "cdb" && e["bytes"].get<std::string>().rfind("22 00 c", 0) == 0)
        sent.push_back(e["bytes"].get<std::string>().substr(6, 14));
    return sent;
  }
};

TEST_F(DefaultPair, ASpareMadeANewArrayGetsItsLogicalDriveInAnEdit) {
  Open(PairController());
  san::CRaidSheet *sheet = RunWizardCommand();
  ASSERT_NE(sheet, nullptr);
  ExpectMethod(1842);
  Click(*sheet->Page(WizardPage::kWelcome), 397);
  auto &arrays = *static_cast<san::CDrvGroup *>(sheet->Page(WizardPage::kDrvGroup));
  san::DiskArraysLogic &l = arrays.Logic();
  // The user clicks the spare 1:0 among the unused drives.
  auto click_spare = [&] {
    int spare = -1;
    for (int i = 0; i < int(l.unused.items.size()); ++i)
      if (l.unused.items[size_t(i)].channel == 1 && l.unused.items[size_t(i)].target == 0) spare = i;
    ASSERT_GE(spare, 0);
    int x = 0, y = 0;
    ASSERT_TRUE(l.unused.ItemOrigin(spare, x, y));
    clienttest::Click(arrays, arrays.unusedWnd->mapTo(&arrays, QPoint(x + 5, y + 5)));
    ASSERT_TRUE(l.unused.items[size_t(spare)].selected);
  };
  click_spare();
  Click(arrays, 454);
  ASSERT_EQ(Engine().Wizard().RemovedSpares.size(), 1u);
  // Its Insert, with the sheet in front as the click left it.
  sheet->activateWindow();
  ASSERT_TRUE(clienttest::WaitUntil([&] {
    QCoreApplication::processEvents();
    return sheet->isActiveWindow();
  }));
  click_spare();
  ASSERT_TRUE(arrays.unusedWnd->hasFocus());
  clienttest::PressKey(*arrays.unusedWnd, Qt::Key_Insert);
  ASSERT_EQ(l.arrays.Count(), 2);
  PressOnActive(*sheet, 383);
  ASSERT_EQ(sheet->Active(), WizardPage::kLogDrvConf);
  auto &page = *static_cast<san::CLogDrvConf *>(sheet->Page(WizardPage::kLogDrvConf));
  // The logical size typed; the physical one follows as the box is left.
  ASSERT_TRUE(clienttest::TypeInto(*page.findChild<QLineEdit *>("idc85"), "100"));
  clienttest::PressKey(*page.findChild<QLineEdit *>("idc85"), Qt::Key_Tab);
  Click(page, 1570);
  ASSERT_EQ(page.Logic().count, 2);

  const size_t mark = JournalMark();
  ExpectTyped("YES");
  boxes.ExpectBox("Initiating controller system reset.\nReset will take 30+ seconds.", plat::IDOK);
  // The older page offers no Apply of its own: Next > leads to the
  // mapping page, whose Apply commits.
  PressOnActive(*sheet, 383);
  ASSERT_EQ(sheet->Active(), WizardPage::kListLunMap);
  ASSERT_TRUE(PressOnPage(*sheet, "Set Sequential")) << "LUN 0 mapped";
  auto *apply = sheet->Page(WizardPage::kListLunMap)->findChild<QPushButton *>("idc1");
  ASSERT_TRUE(apply && apply->isVisible() && apply->isEnabled()) << "the mapping page's Apply is offered";
  clienttest::Click(*apply, apply->rect().center());
  EXPECT_TRUE(boxes.AllExpectedShown()) << testing::PrintToString(BoxTexts());
  const std::vector<std::string> sent = Sent(mark);
  auto at = [&](const std::string &prefix) {
    return std::find_if(sent.begin(), sent.end(), [&](const std::string &c) { return c.rfind(prefix, 0) == 0; }) -
           sent.begin();
  };
  auto count = [&](const std::string &prefix) {
    return std::count_if(sent.begin(), sent.end(), [&](const std::string &c) { return c.rfind(prefix, 0) == 0; });
  };
  // The spare 1:0 (device 0xc080) deleted, then declared again as a member
  // (16 bytes into the group of 0:0), then the logical drive on it.
  EXPECT_EQ(count("c1 c0 80"), 1) << testing::PrintToString(sent);
  EXPECT_EQ(count("c4 c0 00"), 2);
  EXPECT_LT(at("c1 c0 80"), at("c4 c0 00"));
  EXPECT_EQ(count("ca"), 0) << "nothing cleared";
  EXPECT_EQ(count("c0"), 0) << "no group made afresh";
  EXPECT_EQ(Description().ControllerLogicalDriveCount, 2);
}

} // namespace
} // namespace wizardtest
