// The wizard sheet on the simulated new-interface controller: the wizard
// command opens it with the welcome page only; the welcome page's methods
// run the method dialog and set the mode's pages; the pending file's
// warning, the start assistant and an opened configuration file; the
// pictures of the sheet and its dialogs.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>

#include "clients/platform/profile.h"
#include "clients/san/engine/config_engine.h"
#include "clients/san/shell/command_ids.h"
#include "clients/san/wizard/welcome_page.h"
#include "tests/clients/san_wizard_tests/wizard_fixture.h"

namespace wizardtest {
namespace {

using san::WizardPage;

class Sheet : public WizardTest {
protected:
  void SetUp() override {
    WizardTest::SetUp();
    if (HasFatalFailure()) return;
    Open(Of(4));
  }
  san::CWelcomePage &Welcome(san::CRaidSheet &sheet) {
    return *static_cast<san::CWelcomePage *>(sheet.Page(WizardPage::kWelcome));
  }
};

TEST_F(Sheet, TheCommandOpensTheWelcomePageAloneAndTheCloseEndsTheSession) {
  engine.LogicalDriveEntries()[0].physical_size = 77;
  engine.Spares().count = 1;
  san::CRaidSheet *sheet = RunWizardCommand();
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(sheet->windowTitle().toStdString(), "Confyra (" + app->m_szControllerLabel + ")");
  EXPECT_EQ(sheet->Shown(), std::vector<WizardPage>{WizardPage::kWelcome});
  EXPECT_EQ(engine.Wizard().wizard_mode, san::kWizardNone);
  EXPECT_EQ(engine.Wizard().AppliedWizardMode, san::kWizardNone);
  EXPECT_EQ(engine.LogicalDriveEntries()[0].physical_size, 0u);
  EXPECT_EQ(engine.Spares().count, 0);
  EXPECT_EQ(app->m_bBusy, 1u);
  EXPECT_FALSE(app->commands.IsEnabled(san::cmd::kConfigurationWizard)) << "one wizard at a time";
  auto *text = sheet->findChild<QLabel *>("idc391");
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->text().toStdString().rfind("Welcome to Confyra!\n\nConfyra allows you", 0), 0u);
  EXPECT_EQ(text->font().pixelSize(), 18);
  EXPECT_TRUE(text->font().bold());

  // Cancel closes the modeless sheet; its end clears the application's marks.
  app->m_bSaveConfigPending = 1;
  Click(Welcome(*sheet), 2);
  EXPECT_TRUE(clienttest::WaitUntil([&] {
    Pump();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return app->m_pWizard == nullptr;
  }));
  EXPECT_EQ(app->m_bBusy, 0u);
  EXPECT_EQ(app->m_bSaveConfigPending, 0u);
  EXPECT_FALSE(engine.Wizard().active);
  EXPECT_TRUE(app->commands.IsEnabled(san::cmd::kConfigurationWizard));
}

TEST_F(Sheet, TheMethodsSetTheirModesPagesAndCaptions) {
  san::CRaidSheet *sheet = RunWizardCommand();
  ASSERT_NE(sheet, nullptr);
  // Automatic: Edit is never offered; New gives mode 8.
  ExpectMethod(385, [](QDialog &d) {
    EXPECT_EQ(d.windowTitle().toStdString(), "Automatic Configuration");
    EXPECT_FALSE(d.findChild<QWidget *>("idc1842")->isVisible());
    EXPECT_FALSE(d.findChild<QWidget *>("idc1843")->isVisible());
    EXPECT_TRUE(clienttest::SaveScreen(d, "san", "CConfigMethodDlg"));
  });
  Click(Welcome(*sheet), 387);
  EXPECT_TRUE(boxes.AllExpectedShown());
  EXPECT_EQ(engine.Wizard().wizard_mode, san::kWizardAutoNew);
  EXPECT_EQ(sheet->Shown(), (std::vector<WizardPage>{WizardPage::kWelcome, WizardPage::kFinish}));
  EXPECT_EQ(sheet->Active(), WizardPage::kFinish);
  EXPECT_EQ(sheet->windowTitle().toStdString(),
            "Automatic Configuration/New Configuration (" + app->m_szControllerLabel + ")");
  EXPECT_EQ(engine.Wizard().AssistStepMarks, (std::array<int, 4>{1, 1, 1, 1}));
  EXPECT_EQ(sheet->Answers().unconfigured, 6) << "a new configuration takes every drive";
  EXPECT_EQ(san::CollectAssistParams(sheet->Answers()), (san::AssistParams{1, 1, 1, 0, 5, 0, 100}));

  // Back to the welcome page and the same mode again: the pages stay.
  PressOnActive(*sheet, 392);
  EXPECT_EQ(sheet->Active(), WizardPage::kWelcome);
  sheet->Answers().percent = 55;
  ExpectMethod(385);
  Click(Welcome(*sheet), 387);
  EXPECT_EQ(sheet->Active(), WizardPage::kFinish);
  EXPECT_EQ(sheet->Answers().percent, 55) << "nothing reloaded";

  // Assisted, Add Logical Drive: the five assisted pages from Fault Tolerance.
  ExpectMethod(570, [](QDialog &d) {
    EXPECT_EQ(d.windowTitle().toStdString(), "Assisted Configuration");
    EXPECT_TRUE(d.findChild<QWidget *>("idc570")->isEnabled());
  });
  Click(Welcome(*sheet), 386);
  EXPECT_EQ(engine.Wizard().wizard_mode, san::kWizardAssistedAdd);
  EXPECT_EQ(sheet->Shown().size(), 6u);
  EXPECT_EQ(sheet->Active(), WizardPage::kFaultTol);
  EXPECT_GT(sheet->Answers().available_mb, 0u) << "room beside logical drive 0";
  EXPECT_EQ(engine.Wizard().ExistingLogicalDriveCount, 1);
  // Next and Back move by position.
  PressOnActive(*sheet, 383);
  EXPECT_EQ(sheet->Active(), WizardPage::kOptimize);
  PressOnActive(*sheet, 392);
  EXPECT_EQ(sheet->Active(), WizardPage::kFaultTol);

  // Manual: Edit is there (a logical drive exists).
  ExpectMethod(1842, [](QDialog &d) { EXPECT_TRUE(d.findChild<QWidget *>("idc1842")->isVisible()); });
  Click(Welcome(*sheet), 397);
  EXPECT_EQ(engine.Wizard().wizard_mode, san::kWizardEdit);
  EXPECT_EQ(engine.Wizard().LunMapSource, 3);
  EXPECT_EQ(engine.Wizard().ArraysPageRefresh, 0) << "the Disk Arrays page took the reload";
  EXPECT_EQ(sheet->Active(), WizardPage::kDrvGroup);

  // Cancel in the method dialog changes nothing.
  boxes.ExpectDialog("CConfigMethodDlg", [](QDialog &d) {
    d.findChild<QPushButton *>("idc2")->click();
    return d.result();
  });
  Click(Welcome(*sheet), 387);
  EXPECT_EQ(engine.Wizard().wizard_mode, san::kWizardEdit);
  EXPECT_TRUE(boxes.AllExpectedShown());
}

TEST_F(Sheet, AnOpenedFileAsksTheTypedYesBeforeAnotherMethod) {
  app->Context().opened_configuration_file = dir.file("older.ucf");
  std::array<uint8_t, 64> parameters{};
  parameters[6] = 4;
  ASSERT_TRUE(app->Context().open_configuration_wizard);
  app->Context().open_configuration_wizard(san::kWizardOpenConfiguration, parameters, 16, 8);
  san::CRaidSheet *sheet = san::OpenWizard();
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(sheet->windowTitle().toStdString(), "Open Configuration (" + app->m_szControllerLabel + ") - older.ucf");
  EXPECT_EQ(sheet->Shown(), (std::vector<WizardPage>{WizardPage::kWelcome, WizardPage::kDrvGroup}));
  EXPECT_EQ(engine.Wizard().OpenedParameters[6], 4);
  EXPECT_EQ(san::TheControllerDescription().SavedStripeSize, 8u);
  EXPECT_EQ(engine.Wizard().ControllerStripeSize, 16u);

  for (const char *word : {"no", ""}) {
    ExpectTyped(word);
    Click(Welcome(*sheet), 387);
  }
  EXPECT_TRUE(boxes.AllExpectedShown());
  EXPECT_EQ(boxes.Dialogs(), (std::vector<std::string>{"CWarningDlg", "CWarningDlg"})) << "no method dialog";
  EXPECT_EQ(engine.Wizard().wizard_mode, san::kWizardOpenConfiguration);

  ExpectTyped("yes");
  ExpectMethod(385);
  Click(Welcome(*sheet), 387);
  EXPECT_EQ(engine.Wizard().wizard_mode, san::kWizardAutoNew);
  EXPECT_EQ(app->m_strConfigFile, "");
}

TEST_F(Sheet, EstimateAddCapacityLeavesTheEngineFresh) {
  san::CRaidSheet *sheet = RunWizardCommand();
  ASSERT_NE(sheet, nullptr);
  app->BeginConfigurationSession();
  const san::ArrayPlan fresh = engine.Working();
  const san::ConfigModel model = engine.WorkingModel();
  const san::DriveGroupList groups = engine.DriveGroups();
  const san::LogicalDriveTable entries = engine.LogicalDriveEntries();
  EXPECT_GT(sheet->EstimateAddCapacity(), 0u);
  EXPECT_EQ(engine.DriveGroups(), groups);
  EXPECT_EQ(engine.LogicalDriveEntries(), entries);
  EXPECT_EQ(engine.Working().arrays, fresh.arrays);
  EXPECT_EQ(engine.Working().order, fresh.order);
  EXPECT_EQ(engine.Working().marks, fresh.marks);
  EXPECT_EQ(engine.Working().free, fresh.free);
  EXPECT_EQ(engine.Working().pairs, fresh.pairs);
  EXPECT_EQ(engine.WorkingModel(), model);
  const uint16_t lds = description.ControllerLogicalDriveCount;
  description.ControllerLogicalDriveCount = 0;
  EXPECT_EQ(sheet->EstimateAddCapacity(), 0u);
  description.ControllerLogicalDriveCount = lds;
}

TEST_F(Sheet, TheStartAssistantSavesDontAskAndYesOpensTheWizard) {
  app->settings_context.path = data + "/rukcl.ini";
  boxes.ExpectDialog("CStartAssistDlg", [](QDialog &d) {
    d.findChild<QCheckBox *>("idc610")->setChecked(true);
    EXPECT_TRUE(clienttest::SaveScreen(d, "san", "CStartAssistDlg"));
    d.findChild<QPushButton *>("idc1")->click();
    return d.result();
  });
  app->alerts.auto_config_on = 1;
  san::Openers().StartAssistant();
  EXPECT_TRUE(boxes.AllExpectedShown());
  EXPECT_EQ(app->alerts.auto_config_on, 0);
  EXPECT_EQ(plat::GetProfileString(app->settings_context.path, "COMM_SECTION", "SMARTCONFIGENABLED", "<none>"), "0");
  EXPECT_TRUE(clienttest::WaitUntil([&] {
    Pump();
    return san::OpenWizard() != nullptr;
  })) << "Yes posts the wizard command";

  // No with the box clear saves nothing and opens nothing.
  delete app->m_pWizard.data();
  app->alerts.auto_config_on = 1;
  boxes.ExpectDialog("CStartAssistDlg", [](QDialog &d) {
    d.findChild<QPushButton *>("idc2")->click();
    return d.result();
  });
  san::Openers().StartAssistant();
  Pump();
  EXPECT_EQ(app->alerts.auto_config_on, 1);
  EXPECT_EQ(san::OpenWizard(), nullptr);
}

} // namespace
} // namespace wizardtest
