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

#include <QAbstractButton>
#include <QCoreApplication>
#include <QToolBar>

#include "tests/clients/san_wizard_tests/wizard_program.h"

namespace {

using san::WizardPage;

constexpr uint32_t kOpenConfiguration = 32839;

class WizardFrame : public wizardtest::WizardProgram {
protected:
  void SetUp() override {
    Start(kivtest::source_dir() + "/etc/scenarios/offline-config.json");
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(app->m_nController, 0);
  }
  // The sheet the command opened, shown over the controller window.
  san::CRaidSheet *OpenedSheet() {
    EXPECT_TRUE(Pump([&] { return san::OpenWizard() != nullptr && san::OpenWizard()->isVisible(); }))
        << testing::PrintToString(BoxTexts());
    return san::OpenWizard();
  }
  // Cancel on the page in front ends the sheet and its session.
  void CancelSheet(san::CRaidSheet &sheet) {
    ASSERT_TRUE(PressOnPage(sheet, "Cancel"));
    EXPECT_TRUE(PumpGone([&] { return app->m_pWizard == nullptr; }));
  }
};

TEST_F(WizardFrame, TheMenuAndTheToolbarButtonOpenTheWizardOverTheControllerWindow) {
  const std::string caption = "Confyra (" + app->m_szControllerLabel + ")";
  Choose(san::cmd::kConfigurationWizard);
  san::CRaidSheet *sheet = OpenedSheet();
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(app->m_pWizard.data(), static_cast<QWidget *>(sheet));
  EXPECT_EQ(sheet->windowTitle().toStdString(), caption);
  EXPECT_EQ(sheet->Active(), WizardPage::kWelcome);
  EXPECT_EQ(sheet->parentWidget(), app->m_pControllerWnd.data()) << "over the controller window";
  EXPECT_TRUE(clienttest::SaveOpened(*sheet, "san", "CRaidSheet"));
  EXPECT_TRUE(clienttest::SaveOpened(*sheet->Page(WizardPage::kWelcome), "san", "CWelcomePage"));
  EXPECT_FALSE(clienttest::MenuItemEnabled(Frame(), san::cmd::kConfigurationWizard)) << "one wizard at a time";
  clienttest::Idle();
  auto *toolbar_button = Frame().ToolBar()->widgetForAction(Frame().ToolbarAction(san::cmd::kConfigurationWizard));
  ASSERT_NE(toolbar_button, nullptr);
  EXPECT_FALSE(toolbar_button->isEnabled());
  CancelSheet(*sheet);

  ASSERT_TRUE(clienttest::ClickToolbarButton(Frame(), san::cmd::kConfigurationWizard));
  sheet = OpenedSheet();
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(sheet->windowTitle().toStdString(), caption);
  EXPECT_EQ(sheet->Shown(), std::vector<WizardPage>{WizardPage::kWelcome});
  CancelSheet(*sheet);
  EXPECT_TRUE(BoxTexts().empty()) << testing::PrintToString(BoxTexts());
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
  Choose(kOpenConfiguration);
  san::CRaidSheet *sheet = OpenedSheet();
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(app->Engine().Wizard().wizard_mode, san::kWizardOpenConfiguration);
  EXPECT_EQ(sheet->Shown(), (std::vector<WizardPage>{WizardPage::kWelcome, WizardPage::kDrvGroup}));
  EXPECT_EQ(sheet->Active(), WizardPage::kDrvGroup);
  EXPECT_EQ(sheet->windowTitle().toStdString(), "Open Configuration (" + app->m_szControllerLabel + ") - older.ucf");
  EXPECT_EQ(app->Engine().DriveGroups()[0].count, 3) << "the file's group survives the session start";
  EXPECT_EQ(app->Engine().Wizard().ControllerStripeSize, 16u);
  EXPECT_EQ(app->Engine().Wizard().LdPageRefresh, 1);
  clienttest::ExpectWhole(*sheet, "CDrvGroup of an opened file");
  EXPECT_TRUE(BoxTexts().empty()) << testing::PrintToString(BoxTexts());
  CancelSheet(*sheet);
}

} // namespace
