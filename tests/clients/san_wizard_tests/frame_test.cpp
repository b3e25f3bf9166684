// The wizard in the program as its main() builds it: rukcl on a seeded
// settings file with every room's windows installed, the administrator
// signed on from the command line, the controller window opened by a
// double click on the offline sources' server (kivserv through socat,
// kivdrvd on the simulated host; its first controller is the older one
// with free drives). The wizard opens from the Administration menu, from
// its toolbar button, and from Open Configuration of an older file; the
// pictures of the sheet and its welcome page come from here, at the size
// the program opens them.
#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QPushButton>

#include "clients/san/app/window_makers.h"
#include "clients/san/engine/config_engine.h"
#include "clients/san/shell/command_ids.h"
#include "clients/san/shell/main_frame.h"
#include "clients/san/wizard/raid_sheet.h"
#include "clients/san/wizard/wizard_page.h"
#include "clients/san/wizard/wizard_commands.h"
#include "tests/clients/san_views_tests/views_fixture.h"

namespace {

using namespace std::chrono_literals;
using san::WizardPage;

constexpr uint32_t kOpenConfiguration = 32839;

class WizardFrame : public viewtest::ViewsTest {
protected:
  void SetUp() override {
    viewtest::ServerStack::Stack stack;
    stack.scenario = kivtest::source_dir() + "/etc/scenarios/offline-config.json";
    stack.port = viewtest::PortFreeOnAllAddresses();
    server.Start(stack);
    ASSERT_FALSE(HasFatalFailure());
    SeedGroups(stack.port, {"Lab=127.0.0.1;"}, "Lab");
    StartUp("-u " + std::string(viewtest::ServerStack::kAdmin) + " " + server.password);
    ASSERT_TRUE(WaitProbed());
    DoubleClick(0);
    ASSERT_TRUE(PumpFor([&] { return app->m_pControllerWnd != nullptr; }, 20s)) << testing::PrintToString(Texts());
    ASSERT_EQ(app->m_nController, 0);
  }
  void TearDown() override {
    Stop();
    server.Stop();
  }
  void InstallWindows(san::CClientApp &a) override { san::InstallWindowMakers(a); }

  std::vector<std::string> Texts() const {
    std::vector<std::string> out;
    for (const auto &b : boxes.Boxes()) out.push_back(b.text);
    return out;
  }
  // The action's trigger, once the frame's command states allow it.
  void Trigger(QAction *action, uint32_t id) {
    Frame().UpdateCommandUI();
    ASSERT_NE(action, nullptr) << id;
    ASSERT_TRUE(action->isEnabled()) << id;
    action->trigger();
  }
  // The sheet the command opened, shown over the controller window.
  san::CRaidSheet *OpenedSheet() {
    EXPECT_TRUE(Pump([&] { return san::OpenWizard() != nullptr && san::OpenWizard()->isVisible(); }))
        << testing::PrintToString(Texts());
    return san::OpenWizard();
  }
  // Cancel on the welcome page ends the sheet and its session.
  void CancelSheet(san::CRaidSheet &sheet) {
    sheet.Page(WizardPage::kWelcome)->findChild<QPushButton *>("idc2")->click();
    EXPECT_TRUE(Pump([&] {
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      return app->m_pWizard == nullptr;
    }));
  }

  viewtest::ServerStack server;
};

TEST_F(WizardFrame, TheMenuAndTheToolbarButtonOpenTheWizardOverTheControllerWindow) {
  const std::string caption = "Confyra (" + app->m_szControllerLabel + ")";
  Trigger(Frame().MenuAction(san::cmd::kConfigurationWizard), san::cmd::kConfigurationWizard);
  san::CRaidSheet *sheet = OpenedSheet();
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(app->m_pWizard.data(), static_cast<QWidget *>(sheet));
  EXPECT_EQ(sheet->windowTitle().toStdString(), caption);
  EXPECT_EQ(sheet->Active(), WizardPage::kWelcome);
  EXPECT_EQ(sheet->parentWidget(), app->m_pControllerWnd.data()) << "over the controller window";
  EXPECT_TRUE(clienttest::SaveScreen(*sheet, "san", "CRaidSheet"));
  EXPECT_TRUE(clienttest::SaveScreen(*sheet->Page(WizardPage::kWelcome), "san", "CWelcomePage"));
  Frame().UpdateCommandUI();
  EXPECT_FALSE(Frame().MenuAction(san::cmd::kConfigurationWizard)->isEnabled()) << "one wizard at a time";
  EXPECT_FALSE(Frame().ToolbarAction(san::cmd::kConfigurationWizard)->isEnabled());
  CancelSheet(*sheet);

  Trigger(Frame().ToolbarAction(san::cmd::kConfigurationWizard), san::cmd::kConfigurationWizard);
  sheet = OpenedSheet();
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(sheet->windowTitle().toStdString(), caption);
  EXPECT_EQ(sheet->Shown(), std::vector<WizardPage>{WizardPage::kWelcome});
  CancelSheet(*sheet);
  EXPECT_TRUE(Texts().empty()) << testing::PrintToString(Texts());
}

// A file for the older controller: group 0 on 0:2-0:4 (2048 MB each), the
// spare 1:0, its controller parameters and information.
std::string OlderFile() {
  std::string information;
  for (int i = 0; i < 256; ++i) information += std::string(i == 29 ? "3" : "0") + (i == 127 ? ";\r\n" : ";");
  std::string zeros;
  for (int i = 0; i < 52; ++i) zeros += "0;";
  return "FILE_TYPE = KIV_CONFIGURATION\r\nBEGIN\r\nP 0 = 3.0;2.2048;3.2048;4.2048;\r\nEND\r\nBEGIN\r\n"
         "LD0 = 12582912.000000;8388608.000000;5;0;\r\nEND\r\nBEGIN\r\nH = 1;16;\r\nEND\r\nDATA_BEGIN\r\n"
         "0;0;0;0;0;0;4;0;0;0;4;8;" +
         zeros + "\r\nPLACE_HOLDER\r\n" + information + "\r\nDATA_END\r\n";
}

TEST_F(WizardFrame, OpenConfigurationOpensTheWizardOnTheFile) {
  const std::string path = dir.file("older.ucf");
  ASSERT_TRUE(kivtest::write_file(path, OlderFile()));
  boxes.ExpectFile(path);
  Trigger(Frame().MenuAction(kOpenConfiguration), kOpenConfiguration);
  san::CRaidSheet *sheet = OpenedSheet();
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(app->Engine().Wizard().wizard_mode, san::kWizardOpenConfiguration);
  EXPECT_EQ(sheet->Shown(), (std::vector<WizardPage>{WizardPage::kWelcome, WizardPage::kDrvGroup}));
  EXPECT_EQ(sheet->Active(), WizardPage::kDrvGroup);
  EXPECT_EQ(sheet->windowTitle().toStdString(), "Open Configuration (" + app->m_szControllerLabel + ") - older.ucf");
  EXPECT_EQ(app->Engine().DriveGroups()[0].count, 3) << "the file's group survives the session start";
  EXPECT_EQ(app->Engine().Wizard().ControllerStripeSize, 16u);
  EXPECT_EQ(app->Engine().Wizard().LdPageRefresh, 1);
  EXPECT_TRUE(Texts().empty()) << testing::PrintToString(Texts());
  sheet->close();
  EXPECT_TRUE(Pump([&] {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return app->m_pWizard == nullptr;
  }));
}

} // namespace
