// The Shutdown dialog on the simulated pair through kivserv: Prepare shows
// the preparation at once and Ready once the simulated controllers have
// shut down; Return brings them back; a failed read at opening keeps the
// cleared record; the waits go by the client's clock.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QPushButton>
#include <filesystem>

#include "clients/san/shell/command_ids.h"
#include "clients/san/shell/shutdown_dlg.h"
#include "launcher/help_topics.h"
#include "tests/clients/san_card_tests/card_fixture.h"
#include "tests/clients/support/user_path.h"

namespace cardtest {
namespace {

class Shutdown : public CardTest {
protected:
  void SetUp() override {
    CardTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_NE(Load(Of(4)), nullptr);
  }
  // Shutdown chosen from the frame's menu; body drives the dialog, which
  // the title bar's close ends.
  void Run(const std::function<void(QDialog &)> &body) {
    boxes.ExpectDialog("CShutdownDlg", [&](QDialog &d) {
      body(d);
      return int(QDialog::Rejected);
    });
    Choose(san::cmd::kShutdown);
    EXPECT_TRUE(boxes.AllExpectedShown()) << testing::PrintToString(BoxTexts());
  }
  static bool Checked(QWidget &d, int id) { return d.findChild<QCheckBox *>(QString("idc%1").arg(id))->isChecked(); }
  static bool Enabled(QWidget &d, int id) {
    return d.findChild<QPushButton *>(QString("idc%1").arg(id))->isEnabled();
  }
  static void Click(QWidget &d, int id) { EXPECT_TRUE(clienttest::PressId(d, id)) << id; }
};

// Every control's topic of the debug dump, battery and shutdown dialogs
// has its page.
TEST(MaintenanceDialogs, EveryTopicHasAPage) {
  std::vector<uint32_t> topics = {0x21300, 0x21301, 0x21302, 0x21303, 0x21304};
  for (uint32_t t = 0x20D00; t <= 0x20D15; ++t) topics.push_back(t);
  for (uint32_t t = 0x20D30; t <= 0x20D35; ++t) topics.push_back(t);
  for (uint32_t topic : topics) {
    const char *page = launcher::find_help_page(launcher::rukcl_help_topics(), topic);
    ASSERT_NE(page, nullptr) << std::hex << topic;
    const std::string file = kivtest::source_dir() + "/launcher/html/ruk/" + launcher::help_page_file(page);
    EXPECT_TRUE(std::filesystem::exists(file)) << page;
  }
}

TEST(ShutdownDisplay, WhatEachStateAllows) {
  const san::ShutdownDisplay idle = san::ShutdownDisplayOf(0, 0);
  EXPECT_TRUE(idle.prepare);
  EXPECT_FALSE(idle.normal || idle.preparing || idle.ready);
  const san::ShutdownDisplay preparing = san::ShutdownDisplayOf(1, 0);
  EXPECT_TRUE(preparing.preparing && preparing.normal);
  EXPECT_FALSE(preparing.prepare);
  const san::ShutdownDisplay ready = san::ShutdownDisplayOf(0, 1);
  EXPECT_TRUE(ready.ready && ready.normal && ready.prepare);
}

TEST_F(Shutdown, PrepareThenReadyThenBackToNormal) {
  Run([&](QDialog &dialog) {
    EXPECT_TRUE(clienttest::SaveOpened(dialog, "san", "CShutdownDlg"));
    EXPECT_FALSE(Checked(dialog, 613));
    EXPECT_TRUE(Enabled(dialog, 2303));
    EXPECT_FALSE(Enabled(dialog, 2304));
    const uint64_t slept = sim_clock->slept_ms;
    Click(dialog, 2303);
    EXPECT_EQ(sim_clock->slept_ms - slept, 3000u);
    EXPECT_TRUE(Checked(dialog, 613));
    EXPECT_FALSE(Enabled(dialog, 2303)) << "only Return is offered";
    EXPECT_TRUE(Enabled(dialog, 2304));
    Control({{"cmd", "step"}, {"ms", 600000}});
    Click(dialog, 2302);
    EXPECT_TRUE(Checked(dialog, 2301)) << "ready to power off";
    Click(dialog, 2304);
    EXPECT_FALSE(Checked(dialog, 613));
    EXPECT_FALSE(Checked(dialog, 2301));
    EXPECT_TRUE(Enabled(dialog, 2303));
  });
  EXPECT_TRUE(BoxTexts().empty()) << testing::PrintToString(BoxTexts());
}

TEST_F(Shutdown, AFailedReadAtOpeningKeepsTheClearedRecord) {
  Inject(linktest::SimId(4), "sub-opcode", 112, 0x8106);
  boxes.ExpectBox("Active-Active Get Shutdown Status command failed.", plat::IDOK);
  Run([&](QDialog &dialog) {
    EXPECT_FALSE(Checked(dialog, 613));
    EXPECT_FALSE(Checked(dialog, 2301));
    EXPECT_TRUE(Enabled(dialog, 2303));
    EXPECT_FALSE(Enabled(dialog, 2304));
  });
}

} // namespace
} // namespace cardtest
