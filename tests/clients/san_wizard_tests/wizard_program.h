// What the wizard's window tests share on the user's path: rukcl as its
// main() builds it over a scenario's server stack with the controller
// window open (san_views_tests/program_fixture.h), the wizard opened from
// the Administration menu over a controller chosen in the frame's combo,
// the welcome page's method and the method dialog's choice pressed, and
// the WARNING dialog answered by typing.
#pragma once

#include <QDialog>
#include <QLineEdit>

#include "clients/platform/file_dialog.h"
#include "clients/san/engine/config_engine.h"
#include "clients/san/link/controller_description.h"
#include "clients/san/shell/command_ids.h"
#include "clients/san/wizard/raid_sheet.h"
#include "clients/san/wizard/wizard_commands.h"
#include "clients/san/wizard/wizard_page.h"
#include "tests/clients/san_views_tests/program_fixture.h"
#include "tests/clients/support/user_path.h"

namespace wizardtest {

class WizardProgram : public viewtest::ProgramTest {
protected:
  void TearDown() override {
    if (app && app->m_pWizard) app->m_pWizard->close();
    ProgramTest::TearDown();
  }
  // The program on scenario with the controller window open.
  void Start(const std::string &scenario) {
    StartProgram(scenario);
    if (HasFatalFailure()) return;
    OpenControllerWindow();
  }
  // The wizard from the Administration menu on controller; its sheet,
  // shown over the controller window.
  san::CRaidSheet *OpenWizard(uint8_t controller) {
    ChooseController(controller);
    if (HasFatalFailure()) return nullptr;
    Choose(san::cmd::kConfigurationWizard);
    EXPECT_TRUE(Pump([] { return san::OpenWizard() && san::OpenWizard()->isVisible(); }))
        << testing::PrintToString(BoxTexts());
    return san::OpenWizard();
  }
  // The welcome page's method button (its text), and in the method dialog
  // the button with choice's text.
  void Method(san::CRaidSheet &sheet, const QString &method, const QString &choice) {
    boxes.ExpectDialog("CConfigMethodDlg", [choice](QDialog &d) {
      clienttest::Press(d, choice);
      return d.result();
    });
    ASSERT_TRUE(clienttest::Press(*sheet.currentPage(), method));
    ASSERT_TRUE(boxes.AllExpectedShown()) << testing::PrintToString(BoxTexts());
  }
  // Manual Configuration with the method dialog's choice.
  san::CRaidSheet *Manual(uint8_t controller, const QString &choice) {
    san::CRaidSheet *sheet = OpenWizard(controller);
    if (!sheet) return nullptr;
    Method(*sheet, "Manual Configuration...", choice);
    return HasFatalFailure() ? nullptr : sheet;
  }
  // A button of the sheet's page in front, pressed.
  static bool PressOnPage(san::CRaidSheet &sheet, const QString &text) {
    return clienttest::Press(*sheet.currentPage(), text);
  }
  // The next file dialog answered: path typed into its name box, button
  // pressed.
  void ExpectFileDialog(const std::string &path, const QString &button) {
    boxes.ExpectDialog(plat::kFileDialogName, [path, button](QDialog &d) {
      EXPECT_TRUE(clienttest::TypeInto(*d.findChild<QLineEdit *>("fileNameEdit"), QString::fromStdString(path)));
      EXPECT_TRUE(clienttest::Press(d, button));
      return d.result();
    });
  }
  // The WARNING dialog: word typed into its box, then OK.
  void ExpectTyped(const std::string &word) {
    boxes.ExpectDialog("CWarningDlg", [word](QDialog &d) {
      auto *box = d.findChild<QLineEdit *>("idc1841");
      EXPECT_NE(box, nullptr);
      if (box) clienttest::TypeInto(*box, QString::fromStdString(word));
      clienttest::Press(d, "OK");
      return d.result();
    });
  }
  // The unit's logical drives as kivsimctl lists them, one line each,
  // without the progress of an initialisation a commit started.
  std::string UnitDrives(const std::string &unit) {
    std::string out, drives;
    EXPECT_EQ(server.SimCtl({"status"}, &out), 0);
    const size_t at_unit = out.find("unit " + unit + "\n"), end = out.find("\nunit ", at_unit + 1);
    for (size_t at = out.find("  logical drive ", at_unit); at < end; at = out.find("  logical drive ", at + 1)) {
      const std::string line = out.substr(at, out.find('\n', at) - at);
      drives += line.substr(0, line.find(", init")) + "\n";
    }
    return drives;
  }
  san::ConfigEngine &Engine() { return app->Engine(); }
  static san::ControllerDescription &Description() { return san::TheControllerDescription(); }
};

} // namespace wizardtest
