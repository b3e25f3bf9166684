// The wizard sheet on the simulated new-interface controller: the wizard
// command opens it with the welcome page only; the welcome page's methods
// run the method dialog and set the mode's pages; an older configuration
// file opened from the File menu on the old controller and the pending
// file's warning; the start assistant the controller window's first load
// offers; the pictures of the sheet and its dialogs.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QTabBar>
#include <QLabel>

#include "clients/platform/profile.h"
#include "tests/support/temp_dir.h"
#include "clients/san/engine/config_engine.h"
#include "clients/san/shell/command_ids.h"
#include "clients/san/wizard/welcome_page.h"
#include "tests/clients/san_autoconfig_tests/older_config_file.h"
#include "tests/clients/san_views_tests/views_fixture.h"
#include "tests/clients/san_wizard_tests/wizard_fixture.h"
#include "tests/clients/support/help_browser.h"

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

// The command opens the welcome page alone on a fresh session: what an
// earlier session's Details left in the engine is gone.
TEST_F(Sheet, TheCommandOpensTheWelcomePageAloneAndTheCloseEndsTheSession) {
  san::CRaidSheet *sheet = RunWizardCommand();
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(sheet->windowTitle().toStdString(), "Confyra (" + app->m_szControllerLabel + ")");
  EXPECT_EQ(sheet->Shown(), std::vector<WizardPage>{WizardPage::kWelcome});
  EXPECT_EQ(Engine().Wizard().wizard_mode, san::kWizardNone);
  EXPECT_EQ(Engine().Wizard().AppliedWizardMode, san::kWizardNone);
  EXPECT_EQ(app->m_bBusy, 1u);
  EXPECT_FALSE(clienttest::MenuItemEnabled(Frame(), san::cmd::kConfigurationWizard)) << "one wizard at a time";
  auto *text = sheet->findChild<QLabel *>("idc391");
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->text().toStdString().rfind("Welcome to Confyra!\n\nConfyra allows you", 0), 0u);
  EXPECT_EQ(text->font().pixelSize(), 18);
  EXPECT_TRUE(text->font().bold());

  // Automatic, New Configuration, and its Details: the proposal fills the
  // engine and a save is pending.
  ExpectMethod(385);
  Click(Welcome(*sheet), 387);
  ASSERT_EQ(sheet->Active(), WizardPage::kFinish);
  boxes.ExpectDialog("CConfyraDetails", [](QDialog &d) {
    clienttest::Press(d, "OK");
    return d.result();
  });
  PressOnActive(*sheet, 422);
  EXPECT_TRUE(boxes.AllExpectedShown()) << testing::PrintToString(BoxTexts());
  EXPECT_EQ(app->m_bSaveConfigPending, 1u);
  EXPECT_GT(Engine().LogicalDriveEntries()[0].physical_size, 0u);

  // Cancel closes the modeless sheet; its end clears the application's marks.
  PressOnActive(*sheet, 2);
  EXPECT_TRUE(clienttest::WaitUntil([&] {
    Pump();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return app->m_pWizard == nullptr;
  }));
  EXPECT_EQ(app->m_bBusy, 0u);
  EXPECT_EQ(app->m_bSaveConfigPending, 0u);
  EXPECT_FALSE(Engine().Wizard().active);
  EXPECT_TRUE(clienttest::MenuItemEnabled(Frame(), san::cmd::kConfigurationWizard));

  // The command again: nothing of the proposal is left.
  sheet = RunWizardCommand();
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(sheet->Shown(), std::vector<WizardPage>{WizardPage::kWelcome});
  EXPECT_EQ(Engine().Wizard().wizard_mode, san::kWizardNone);
  EXPECT_EQ(Engine().LogicalDriveEntries()[0].physical_size, 0u);
  EXPECT_EQ(Engine().Spares().count, 0);
}

TEST_F(Sheet, TheMethodsSetTheirModesPagesAndCaptions) {
  san::CRaidSheet *sheet = RunWizardCommand();
  ASSERT_NE(sheet, nullptr);
  // Automatic: Edit is never offered; New gives mode 8.
  ExpectMethod(385, [](QDialog &d) {
    EXPECT_EQ(d.windowTitle().toStdString(), "Automatic Configuration");
    EXPECT_FALSE(d.findChild<QWidget *>("idc1842")->isVisible());
    EXPECT_FALSE(d.findChild<QWidget *>("idc1843")->isVisible());
    EXPECT_TRUE(clienttest::SaveOpened(d, "san", "CConfigMethodDlg"));
  });
  Click(Welcome(*sheet), 387);
  EXPECT_TRUE(boxes.AllExpectedShown());
  EXPECT_EQ(Engine().Wizard().wizard_mode, san::kWizardAutoNew);
  EXPECT_EQ(sheet->Shown(), (std::vector<WizardPage>{WizardPage::kWelcome, WizardPage::kFinish}));
  EXPECT_EQ(sheet->Active(), WizardPage::kFinish);
  EXPECT_EQ(sheet->windowTitle().toStdString(),
            "Automatic Configuration/New Configuration (" + app->m_szControllerLabel + ")");
  EXPECT_EQ(Engine().Wizard().AssistStepMarks, (std::array<int, 4>{1, 1, 1, 1}));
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
  BackToWelcome(*sheet);
  ExpectMethod(570, [](QDialog &d) {
    EXPECT_EQ(d.windowTitle().toStdString(), "Assisted Configuration");
    EXPECT_TRUE(d.findChild<QWidget *>("idc570")->isEnabled());
  });
  Click(Welcome(*sheet), 386);
  EXPECT_EQ(Engine().Wizard().wizard_mode, san::kWizardAssistedAdd);
  EXPECT_EQ(sheet->Shown().size(), 6u);
  EXPECT_EQ(sheet->Active(), WizardPage::kFaultTol);
  EXPECT_GT(sheet->Answers().available_mb, 0u) << "room beside logical drive 0";
  EXPECT_EQ(Engine().Wizard().ExistingLogicalDriveCount, 1);
  // Next and Back move by position.
  PressOnActive(*sheet, 383);
  EXPECT_EQ(sheet->Active(), WizardPage::kOptimize);
  PressOnActive(*sheet, 392);
  EXPECT_EQ(sheet->Active(), WizardPage::kFaultTol);

  // Manual: Edit is there (a logical drive exists).
  BackToWelcome(*sheet);
  ExpectMethod(1842, [](QDialog &d) { EXPECT_TRUE(d.findChild<QWidget *>("idc1842")->isVisible()); });
  Click(Welcome(*sheet), 397);
  EXPECT_EQ(Engine().Wizard().wizard_mode, san::kWizardEdit);
  EXPECT_EQ(Engine().Wizard().LunMapSource, 3);
  EXPECT_EQ(Engine().Wizard().ArraysPageRefresh, 0) << "the Disk Arrays page took the reload";
  EXPECT_EQ(sheet->Active(), WizardPage::kDrvGroup);

  // Cancel in the method dialog changes nothing.
  BackToWelcome(*sheet);
  ExpectMethod(2);
  Click(Welcome(*sheet), 387);
  EXPECT_EQ(Engine().Wizard().wizard_mode, san::kWizardEdit);
  EXPECT_TRUE(boxes.AllExpectedShown());
}

// The offline configuration scenario: its old-interface controller's free
// drives fit the older configuration file.
struct OfflineConfigHost {
  static std::string Scenario() { return kivtest::source_dir() + "/etc/scenarios/offline-config.json"; }
};

class OpenedFileSheet : public WizardOn<OfflineConfigHost> {
protected:
  san::CWelcomePage &Welcome(san::CRaidSheet &sheet) {
    return *static_cast<san::CWelcomePage *>(sheet.Page(WizardPage::kWelcome));
  }
};

// File > Open Configuration of an older file on the old controller opens
// the wizard on the file; another method then needs the typed yes.
TEST_F(OpenedFileSheet, AnOpenedFileAsksTheTypedYesBeforeAnotherMethod) {
  Open(Of(2));
  ASSERT_FALSE(HasFatalFailure());
  const std::string path = dir.file("older.ucf");
  ASSERT_TRUE(kivtest::write_file(path, autotest::OlderConfigurationFile()));
  boxes.ExpectFile(path);
  Choose(san::cmd::kOpenConfiguration);
  ASSERT_TRUE(Pump([] { return san::OpenWizard() && san::OpenWizard()->isVisible(); }))
      << testing::PrintToString(BoxTexts());
  san::CRaidSheet *sheet = san::OpenWizard();
  EXPECT_EQ(sheet->windowTitle().toStdString(), "Open Configuration (" + app->m_szControllerLabel + ") - older.ucf");
  EXPECT_EQ(sheet->Shown(), (std::vector<WizardPage>{WizardPage::kWelcome, WizardPage::kDrvGroup}));
  EXPECT_EQ(Engine().Wizard().OpenedParameters[6], 4);
  EXPECT_EQ(san::TheControllerDescription().SavedStripeSize, 8u);
  EXPECT_EQ(Engine().Wizard().ControllerStripeSize, 16u);

  BackToWelcome(*sheet);
  const size_t shown = boxes.Dialogs().size(); // the start assistant may have offered itself
  for (const char *word : {"no", ""}) {
    ExpectTyped(word);
    Click(Welcome(*sheet), 387);
  }
  EXPECT_TRUE(boxes.AllExpectedShown());
  const std::vector<std::string> dialogs = boxes.Dialogs();
  EXPECT_EQ(std::vector<std::string>(dialogs.begin() + long(shown), dialogs.end()),
            (std::vector<std::string>{"CWarningDlg", "CWarningDlg"}))
      << "no method dialog";
  EXPECT_EQ(Engine().Wizard().wizard_mode, san::kWizardOpenConfiguration);

  ExpectTyped("yes");
  ExpectMethod(385);
  // The old controller's free drives differ in size.
  boxes.ExpectBox("Confyra has detected drives of different sizes. Configuration created by this method will not be "
                  "optimum.\nYou can choose 'Manual Configuration' from 'Welcome' page to create your own optimized "
                  "configuration.",
                  plat::IDOK);
  Click(Welcome(*sheet), 387);
  EXPECT_TRUE(boxes.AllExpectedShown()) << testing::PrintToString(BoxTexts());
  EXPECT_EQ(Engine().Wizard().wizard_mode, san::kWizardAutoNew);
  EXPECT_EQ(app->m_strConfigFile, "");
}

// The method dialog offers Add Logical Drive by the capacity a trial plan
// finds; the trial leaves the engine as it found it. (The first trial of a
// sheet is the reference: the sheet's opening session leaves devices out
// of the working model that every later session start puts in.)
TEST_F(Sheet, TheAddCapacityEstimateLeavesTheEngineAsItFoundIt) {
  san::CRaidSheet *sheet = RunWizardCommand();
  ASSERT_NE(sheet, nullptr);
  // The Automatic method's dialog, its estimate read and Cancel pressed.
  auto estimate = [&] {
    uint32_t mb = 0;
    boxes.ExpectDialog("CConfigMethodDlg", [&](QDialog &d) {
      mb = static_cast<san::CConfigMethodDlg &>(d).add_capacity_mb;
      EXPECT_TRUE(d.findChild<QWidget *>("idc570")->isEnabled()) << "Add Logical Drive";
      clienttest::PressId(d, 2);
      return d.result();
    });
    Click(Welcome(*sheet), 387);
    EXPECT_TRUE(boxes.AllExpectedShown());
    return mb;
  };
  const uint32_t first = estimate();
  EXPECT_GT(first, 0u);
  const san::ArrayPlan fresh = Engine().Working();
  const san::ConfigModel model = Engine().WorkingModel();
  const san::DriveGroupList groups = Engine().DriveGroups();
  const san::LogicalDriveTable entries = Engine().LogicalDriveEntries();
  EXPECT_EQ(estimate(), first);
  EXPECT_EQ(Engine().DriveGroups(), groups);
  EXPECT_EQ(Engine().LogicalDriveEntries(), entries);
  EXPECT_EQ(Engine().Working().arrays, fresh.arrays);
  EXPECT_EQ(Engine().Working().order, fresh.order);
  EXPECT_EQ(Engine().Working().marks, fresh.marks);
  EXPECT_EQ(Engine().Working().free, fresh.free);
  EXPECT_EQ(Engine().Working().pairs, fresh.pairs);
  EXPECT_EQ(Engine().WorkingModel(), model);
  EXPECT_EQ(Engine().Wizard().wizard_mode, san::kWizardNone) << "Cancel chose nothing";
}

// F1 in the Details sheet on its tab bar and its own buttons, which lie
// outside its page: Cancel, which the page's table lists, opens that
// section, the tab bar the page's own.
TEST_F(Sheet, F1OnTheDetailsSheetsTabBarAndButtonsOpensItsPagesHelp) {
  clienttest::HelpBrowser browser(data, dir.path());
  san::CRaidSheet *sheet = RunWizardCommand();
  ASSERT_NE(sheet, nullptr);
  ExpectMethod(385);
  Click(Welcome(*sheet), 387);
  ASSERT_EQ(sheet->Active(), WizardPage::kFinish);
  boxes.ExpectDialog("CConfyraDetails", [](QDialog &d) {
    clienttest::PressF1On(d.findChild<QTabBar *>());
    clienttest::PressF1On(d.findChild<QWidget *>("idc2", Qt::FindDirectChildrenOnly));
    clienttest::Press(d, "OK");
    return d.result();
  });
  PressOnActive(*sheet, 422);
  EXPECT_TRUE(boxes.AllExpectedShown()) << testing::PrintToString(BoxTexts());
  std::vector<std::string> expected = {browser.WindowPageOf(131924), browser.PageOf(131924)};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(browser.SortedPagesOnce(2), expected);
  PressOnActive(*sheet, 2);
}

// rukcl on the families' host with the start assistant's offer scripted
// before the controller window's first load makes it.
class StartAssistantOffer : public WizardProgram {
protected:
  void SetUp() override { StartProgram(viewtest::ServerStack::FamiliesScenario()); }
  // The offer answered by pressing id, with "Don't ask" ticked first when
  // tick; the controller window opened by a double click on the server.
  void OpenWindowAnswering(int id, bool tick) {
    ASSERT_EQ(app->alerts.auto_config_on, 1);
    boxes.ExpectDialog("CStartAssistDlg", [id, tick](QDialog &d) {
      if (tick) {
        EXPECT_TRUE(clienttest::Press(*d.findChild<QCheckBox *>("idc610")));
      }
      EXPECT_TRUE(clienttest::SaveOpened(d, "san", "CStartAssistDlg"));
      clienttest::PressId(d, id);
      return d.result();
    });
    OpenControllerWindow();
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_TRUE(boxes.AllExpectedShown()) << testing::PrintToString(boxes.Dialogs());
  }
};

TEST_F(StartAssistantOffer, DontAskIsSavedAndYesOpensTheWizard) {
  OpenWindowAnswering(1, true);
  EXPECT_EQ(app->alerts.auto_config_on, 0);
  EXPECT_EQ(plat::GetProfileString(app->settings_context.path, "COMM_SECTION", "SMARTCONFIGENABLED", "<none>"), "0");
  EXPECT_TRUE(Pump([] { return san::OpenWizard() != nullptr; })) << "Yes posts the wizard command";
}

// The question lists no controls for help: F1 opens the contents.
TEST_F(StartAssistantOffer, F1InTheQuestionOpensTheContents) {
  clienttest::HelpBrowser browser(data, dir.path());
  boxes.ExpectDialog("CStartAssistDlg", [](QDialog &d) {
    clienttest::PressF1On(d.findChild<QWidget *>("idc610"));
    clienttest::PressId(d, 2);
    return d.result();
  });
  OpenControllerWindow();
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_TRUE(boxes.AllExpectedShown()) << testing::PrintToString(boxes.Dialogs());
  EXPECT_EQ(browser.SortedPagesOnce(1), std::vector<std::string>{browser.PageOf(0)});
}

TEST_F(StartAssistantOffer, NoWithTheBoxClearSavesNothingAndOpensNothing) {
  OpenWindowAnswering(2, false);
  QCoreApplication::processEvents();
  EXPECT_EQ(app->alerts.auto_config_on, 1);
  EXPECT_EQ(plat::GetProfileString(app->settings_context.path, "COMM_SECTION", "SMARTCONFIGENABLED", "<none>"),
            "<none>");
  EXPECT_EQ(san::OpenWizard(), nullptr);
}

} // namespace
} // namespace wizardtest
