// What the wizard's window tests share: the controller window open on a
// controller of the simulated host (kivserv through socat, kivdrvd), the
// application with the wizard installed as the program installs it, the
// administrator mode, and helpers that find the open sheet and save the
// pictures of its windows.
#pragma once

#include <QApplication>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>

#include "clients/san/card/dialog_openers.h"
#include "clients/san/shell/command_ids.h"
#include "clients/san/shell/command_rules.h"
#include "clients/san/wizard/raid_sheet.h"
#include "clients/san/wizard/wizard_commands.h"
#include "clients/san/wizard/wizard_page.h"
#include "tests/clients/san_card_tests/card_fixture.h"
#include "tests/clients/support/client_test_support.h"
#include "tests/clients/support/user_path.h"

namespace wizardtest {

template <class Host> class WizardOn : public cardtest::CardOn<Host> {
protected:
  void SetUp() override {
    cardtest::CardOn<Host>::SetUp();
    if (this->HasFatalFailure()) return;
    san::InstallWizard(*this->app);
    was_admin = san::g_bAdminMode;
    san::g_bAdminMode = 1;
  }
  void TearDown() override {
    if (this->app && this->app->m_pWizard) delete this->app->m_pWizard.data();
    window.reset();
    san::SetOpeners(nullptr);
    san::g_bAdminMode = was_admin;
    cardtest::CardOn<Host>::TearDown();
  }
  // The controller window open on controller.
  void Open(uint8_t controller) {
    this->app->m_nController = controller;
    this->context.current_controller = controller;
    this->app->m_szControllerLabel = "127.0.0.1, Controller-" + std::to_string(controller);
    window = std::make_unique<san::CCardSplitter>(this->records);
    this->app->m_pControllerWnd = window.get();
    ASSERT_TRUE(window->Create(QSize(900, 600))) << testing::PrintToString(this->BoxTexts());
    // The fixture signed the administrator on.
    san::g_bAdminMode = 1;
  }
  // The wizard command as the frame's menu runs it; the sheet it opened.
  san::CRaidSheet *RunWizardCommand() {
    const san::CommandState s = san::TakeCommandState(*this->app);
    EXPECT_TRUE(this->app->commands.Run(san::cmd::kConfigurationWizard))
        << s.window << s.devices << s.idle << s.admin << s.free;
    return san::OpenWizard();
  }
  static void Pump() { QCoreApplication::processEvents(); }
  static void Click(QWidget &parent, int id) {
    auto *b = parent.findChild<QPushButton *>(QString("idc%1").arg(id));
    ASSERT_NE(b, nullptr) << id;
    b->click();
  }
  // The active page's Next > (383) or < Back (392) pressed.
  static void PressOnActive(san::CRaidSheet &sheet, int id) { Click(*sheet.Page(sheet.Active()), id); }
  // The WARNING dialog gets word typed and OK.
  void ExpectTyped(const std::string &word) {
    this->boxes.ExpectDialog("CWarningDlg", [word](QDialog &d) {
      EXPECT_TRUE(clienttest::TypeInto(*d.findChild<QLineEdit *>("idc1841"), QString::fromStdString(word)));
      clienttest::PressId(d, 1);
      return d.result();
    });
  }
  // The method dialog presses button id (and runs check on it first).
  void ExpectMethod(int id, std::function<void(QDialog &)> check = {}) {
    this->boxes.ExpectDialog("CConfigMethodDlg", [id, check](QDialog &d) {
      if (check) check(d);
      clienttest::PressId(d, id);
      return d.result();
    });
  }

  std::unique_ptr<san::CCardSplitter> window;
  uint32_t was_admin = 0;
};

using WizardTest = WizardOn<linktest::Families>;

} // namespace wizardtest
