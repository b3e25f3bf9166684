// The configuration assistant's offer in the real frame on the simulated
// host: offered after the controller view loads a controller with free
// drives; Yes opens the wizard; No with "Don't ask me this question any
// more" stores the choice and asks no more; a failed store is told.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDialog>
#include <QPushButton>

#include "clients/host/admin/start_assistant_dlg.h"
#include "clients/host/shell/view_seams.h"
#include "clients/platform/profile.h"
#include "tests/clients/host_maintenance_tests/frame_fixture.h"
#include "tests/clients/support/user_path.h"

namespace hostmaintenance {
namespace {

class AssistantOffer : public SimFrame {
protected:
  void SetUp() override {
    SimFrame::SetUp();
    if (HasFatalFailure()) return;
    app->m_WindowMakers.wizard = [this](const std::string &, QWidget *) -> QWidget * {
      ++wizards;
      return nullptr;
    };
    // Every group deleted behind the view's back: its disks are free.
    ASSERT_EQ(link.LockController(1), 1);
    ASSERT_EQ(link.RefreshConfigGroupCount(), 0);
    ASSERT_EQ(link.ClearAllGroups(), 0);
    ASSERT_EQ(link.UnlockController(1), 1);
    ASSERT_EQ(link.ScanSysDevs(), 0);
  }
  // The controller chosen again in the frame: the view reloads, with the offer answered by pressing button (1 Yes,
  // 2 No), the box ticked or not.
  void ReloadAnswering(int button, bool dont_ask) {
    boxes.ExpectDialog("CStartConfigAssistantDlg", [&, button, dont_ask](QDialog &d) {
      EXPECT_EQ(d.windowTitle().toStdString(), host::kStartAssistantCaption);
      auto *check = d.findChild<QCheckBox *>("idc610");
      EXPECT_EQ(check->text().toStdString(), host::kDontAskAgain);
      check->setChecked(dont_ask);
      if (!screen_saved) screen_saved = clienttest::SaveOpened(d, "host", "CStartConfigAssistantDlg");
      EXPECT_TRUE(clienttest::Press(*d.findChild<QPushButton *>(QString("idc%1").arg(button))));
      return d.result();
    });
    Frame().SelectController(app->m_CurrentControllerPosition);
    EXPECT_TRUE(boxes.AllExpectedShown());
  }
  int wizards = 0;
  bool screen_saved = false;
};

TEST_F(AssistantOffer, YesOpensTheWizard) {
  ReloadAnswering(1, false);
  EXPECT_TRUE(Pump([&] { return wizards == 1; })) << "32865 posted to the frame";
  EXPECT_TRUE(screen_saved);
}

TEST_F(AssistantOffer, NoWithTheBoxTickedStopsTheOffer) {
  ReloadAnswering(2, true);
  EXPECT_EQ(plat::GetProfileString(Profile(), "COMM_SECTION", "SMARTCONFIGENABLED", "<none>"), "0");
  EXPECT_EQ(app->Alerts().auto_config_on, 0);
  Frame().SelectController(app->m_CurrentControllerPosition); // no dialog this time
  QCoreApplication::processEvents();
  EXPECT_EQ(Dialogs().size(), 1u);
  EXPECT_EQ(wizards, 0);
}

TEST_F(AssistantOffer, AFailedStoreIsToldAndTheOfferStillEnds) {
  app->m_SettingsContext.path = hostshell::ShellTest::dir.file("gone/kiv2cl.ini");
  boxes.on_unexpected = [](const std::string &) {};
  ReloadAnswering(2, true);
  ASSERT_FALSE(boxes.Boxes().empty());
  const plat::BoxRequest box = boxes.Boxes().back();
  EXPECT_EQ(box.text.rfind("Current setting can't be saved to Profile for error #", 0), 0u) << box.text;
  EXPECT_EQ(box.icon, plat::BoxIcon::Warning);
  EXPECT_EQ(app->Alerts().auto_config_on, 0) << "not asked again in this run";
  EXPECT_EQ(wizards, 0);
}

} // namespace
} // namespace hostmaintenance
