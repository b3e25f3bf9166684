// The Preferences dialog: ranges, the port question, Set Defaults, the
// store in the settings file and its failure.
#include <QCheckBox>
#include <gtest/gtest.h>

#include "clients/platform/profile.h"
#include "clients/san/shell/command_ids.h"
#include "clients/san/shell/list_output_frame.h"
#include "clients/san/shell/preferences_dlg.h"
#include "clients/san/wizard/raid_sheet.h"
#include "clients/san/wizard/wizard_page.h"
#include "tests/clients/san_views_tests/program_fixture.h"
#include "tests/clients/san_views_tests/views_fixture.h"
#include "tests/clients/support/user_path.h"

using namespace viewtest;
using san::PreferenceValues;

namespace {

class Preferences : public ViewsTest {
protected:
  void SetUp() override {
    SeedGroups(PortFreeOnAllAddresses(), {"Lab=127.0.0.61;"}, "Lab");
    StartUp();
    before_ = PreferenceValues::Of(*app);
  }
  // Runs the command with the dialog's edits set (empty: left) and OK
  // pressed; then the dialog closes by Cancel when OK left it open. The
  // dialog's result.
  int Run(const std::map<int, std::string> &edits, const std::vector<int> &buttons = {1}) {
    int result = -1;
    boxes.ExpectDialog("dialog763", [&](QDialog &d) {
      for (const auto &[id, text] : edits)
        EXPECT_TRUE(clienttest::TypeInto(*Control<QLineEdit>(d, id), QString::fromStdString(text)));
      for (int id : buttons) Press(d, id);
      result = d.result();
      if (d.isVisible()) Press(d, 2);
      return d.result();
    });
    clienttest::ChooseMenuItem(Frame(), san::cmd::kPreferences);
    EXPECT_TRUE(boxes.AllExpectedShown());
    return result;
  }
  PreferenceValues before_;
};

} // namespace

TEST_F(Preferences, OutOfRangeValuesKeepTheDialogOpen) {
  const std::pair<int, const char *> bad[] = {{2604, "5"}, {2604, "1001"}, {2606, "0"}, {2605, "65536"}, {2606, "abc"}};
  for (auto [id, text] : bad) {
    const bool port = id != 2604;
    boxes.ExpectBox(port ? "Please enter an integer between 1 and 65535." : "Please enter an integer between 10 and 1000.",
                    plat::IDOK);
    EXPECT_EQ(Run({{id, text}}), QDialog::Rejected) << text;
    EXPECT_EQ(PreferenceValues::Of(*app), before_);
  }
}

TEST_F(Preferences, OnlyTheViewSizeChangesWithoutAQuestion) {
  EXPECT_EQ(Run({{2604, "250"}}), QDialog::Accepted);
  EXPECT_EQ(app->settings.log_view_size, 250);
  EXPECT_EQ(plat::GetProfileString(Profile(), "APPLICATION", "EVENTTABLESIZE", ""), "250");
  EXPECT_EQ(app->LogViewer()->ListControl()->Model().Limit(), 250u);
}

TEST_F(Preferences, APortChangeAsksFirst) {
  boxes.ExpectBox(san::kPortWarning, plat::IDNO);
  EXPECT_EQ(Run({{2605, "4159"}, {2604, "300"}}), QDialog::Rejected);
  EXPECT_EQ(PreferenceValues::Of(*app), before_);
  EXPECT_EQ(boxes.Boxes().back().default_button, 1); // No
  boxes.ExpectBox(san::kPortWarning, plat::IDYES);
  EXPECT_EQ(Run({{2606, "4157"}}), QDialog::Accepted);
  EXPECT_EQ(app->settings.data_port, 4157);
  EXPECT_EQ(app->Context().data_port, 4157); // the next connection's
  EXPECT_EQ(plat::GetProfileString(Profile(), "APPLICATION", "DATA_PORT", ""), "4157");
}

TEST_F(Preferences, SetDefaultsShowsTheDefaultsAndOkTakesThem) {
  app->settings.span_enabled = 1;
  app->settings.search_all_groups = 1;
  app->alerts.auto_config_on = 0;
  app->settings.log_view_size = 500;
  boxes.ExpectDialog("dialog763", [&](QDialog &d) {
    EXPECT_TRUE(Control<QCheckBox>(d, 607)->isChecked());
    EXPECT_EQ(Control<QLineEdit>(d, 2604)->text().toStdString(), "500");
    clienttest::SaveOpened(d, "san", "CPreferencesDlg");
    Press(d, 2525);
    EXPECT_FALSE(Control<QCheckBox>(d, 607)->isChecked());
    EXPECT_TRUE(Control<QCheckBox>(d, 2601)->isChecked());
    EXPECT_EQ(Control<QLineEdit>(d, 2606)->text().toStdString(), "157");
    EXPECT_EQ(Control<QLineEdit>(d, 2605)->text().toStdString(), "159");
    EXPECT_EQ(Control<QLineEdit>(d, 2604)->text().toStdString(), "100");
    Press(d, 2); // Cancel: nothing is stored before OK
    return d.result();
  });
  clienttest::ChooseMenuItem(Frame(), san::cmd::kPreferences);
  EXPECT_EQ(app->settings.span_enabled, 1);
  boxes.ExpectBox(san::kPortWarning, plat::IDYES); // the seeded ports differ from the defaults
  EXPECT_EQ(Run({}, {2525, 1}), QDialog::Accepted);
  EXPECT_EQ(PreferenceValues::Of(*app), PreferenceValues{});
  EXPECT_EQ(plat::GetProfileString(Profile(), "COMM_SECTION", "SMARTCONFIGENABLED", ""), "1");
}

TEST_F(Preferences, AnUnwritableProfileKeepsTheDialogOpenWithTheValuesInEffect) {
  app->settings_context.path = dir.file("missing/rukcl.ini");
  boxes.ExpectBox("Current setting can't be saved to Profile for error #2 (No such file or directory)", plat::IDOK);
  EXPECT_EQ(Run({{2604, "20"}}), QDialog::Rejected);
  EXPECT_EQ(app->settings.log_view_size, 20);
}

// The command waits while the wizard runs: the wizard opened from the
// Administration menu over a controller of the simulated host, and left by
// its Cancel.
TEST_F(ProgramTest, PreferencesWaitWhileTheWizardRuns) {
  StartProgram(kivtest::source_dir() + "/etc/scenarios/units.json");
  ASSERT_FALSE(HasFatalFailure());
  OpenControllerWindow();
  EXPECT_TRUE(clienttest::MenuItemEnabled(Frame(), san::cmd::kPreferences));
  Choose(san::cmd::kConfigurationWizard);
  ASSERT_TRUE(Pump([&] { return san::OpenWizard() && san::OpenWizard()->isVisible(); }));
  EXPECT_FALSE(clienttest::MenuItemEnabled(Frame(), san::cmd::kPreferences));
  ASSERT_TRUE(clienttest::Press(*san::OpenWizard()->Page(san::WizardPage::kWelcome), "Cancel"));
  ASSERT_TRUE(PumpGone([&] { return san::OpenWizard() == nullptr && app->m_pWizard == nullptr; }));
  EXPECT_TRUE(clienttest::MenuItemEnabled(Frame(), san::cmd::kPreferences));
}

// Enter presses OK, the default button, wherever the keyboard is: the
// ports typed are kept (after the port question), not put back to their
// defaults with the dialog left open.
TEST_F(Preferences, EnterPressesOk) {
  int result = -1;
  boxes.ExpectBox(san::kPortWarning, plat::IDYES);
  boxes.ExpectDialog("dialog763", [&](QDialog &d) {
    EXPECT_TRUE(clienttest::TypeInto(*Control<QLineEdit>(d, 2606), "22157"));
    EXPECT_TRUE(clienttest::TypeInto(*Control<QLineEdit>(d, 2605), "22159"));
    clienttest::PressKey(*Control<QLineEdit>(d, 2605), Qt::Key_Return);
    result = d.result();
    if (d.isVisible()) Press(d, 2);
    return d.result();
  });
  ASSERT_TRUE(clienttest::ChooseMenuItem(Frame(), san::cmd::kPreferences));
  EXPECT_TRUE(boxes.AllExpectedShown()) << testing::PrintToString(boxes.Boxes().size());
  EXPECT_EQ(result, QDialog::Accepted);
  EXPECT_EQ(app->settings.data_port, 22157);
  EXPECT_EQ(app->settings.event_port, 22159);
}
