// What the older wizard tests share, on the user's path: rukcl as its
// main() builds it over a scenario's server stack (wizard_program.h), the
// administrator signed on from the command line, the controller window
// opened by a double click on the server; a controller chosen in the
// frame's combo, the wizard opened from the Administration menu, the
// sheet's and its dialogs' buttons clicked on the real widgets.
#pragma once

#include <QDialog>
#include <QLineEdit>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "clients/san/link/controller_description.h"
#include "clients/san/link/server_connection.h"
#include "clients/san/shell/command_ids.h"
#include "clients/san/wizard/raid_sheet.h"
#include "clients/san/wizard/wizard_commands.h"
#include "clients/san/wizard/wizard_page.h"
#include "tests/clients/san_wizard_tests/wizard_program.h"
#include "tests/clients/support/client_test_support.h"
#include "tests/clients/support/user_path.h"

namespace wizardtest {

// The scenario with a controller of each configuration family.
struct FamiliesHost {
  static std::string Scenario() { return viewtest::ServerStack::FamiliesScenario(); }
};

template <class Host> class WizardOn : public WizardProgram {
protected:
  void SetUp() override {
    Start(Host::Scenario());
    if (HasFatalFailure()) return;
    FindFamilies();
  }
  // The controller chosen in the frame's combo: the controller window shows it.
  void Open(uint8_t controller) { ChooseController(controller); }
  // The wizard from the Administration menu on the current controller; the
  // sheet, shown.
  san::CRaidSheet *RunWizardCommand() { return OpenWizard(app->m_nController); }
  // The family's controller (a failure names what the set-up found).
  uint8_t Of(int family) {
    const auto found = families.find(family);
    if (found != families.end()) return found->second;
    ADD_FAILURE() << "no controller of family " << family << " among " << testing::PrintToString(families);
    return 0xFF;
  }
  // The button with control id of parent, clicked (a hidden, covered or
  // grey one fails).
  static void Click(QWidget &parent, int id) { ASSERT_TRUE(clienttest::PressId(parent, id)) << id; }
  // The active page's Next > (383) or < Back (392) clicked.
  static void PressOnActive(san::CRaidSheet &sheet, int id) { Click(*sheet.currentPage(), id); }
  // < Back clicked until the welcome page is in front.
  static void BackToWelcome(san::CRaidSheet &sheet) {
    for (int i = 0; i < 16 && sheet.Active() != san::WizardPage::kWelcome; ++i) PressOnActive(sheet, 392);
    ASSERT_EQ(sheet.Active(), san::WizardPage::kWelcome);
  }
  // The method dialog clicks button id (and runs check on it first).
  void ExpectMethod(int id, std::function<void(QDialog &)> check = {}) {
    boxes.ExpectDialog("CConfigMethodDlg", [id, check](QDialog &d) {
      if (check) check(d);
      clienttest::PressId(d, id);
      return d.result();
    });
  }
  static void Pump() { QCoreApplication::processEvents(); }
  using WizardProgram::Pump;
  // The application's own link, signed on as the administrator.
  san::CServerConnection &Link() { return app->Connection(); }
  // The simulated host's journal and controls.
  size_t JournalMark() { return server.JournalMark(); }
  std::vector<std::string> JournalSince(size_t mark) { return server.JournalSince(mark); }
  static size_t CountOld(const std::vector<std::string> &lines, uint8_t opcode) {
    return viewtest::ServerStack::CountOld(lines, opcode);
  }
  nlohmann::json Control(const nlohmann::json &request) { return server.Control(request); }
  void Inject(const std::string &controller, const std::string &kind, int code, int status, int count = 1,
              int skip = 0) {
    std::string said;
    ASSERT_EQ(server.SimCtl({"inject", controller, kind, std::to_string(code), std::to_string(status), "--count",
                             std::to_string(count), "--skip", std::to_string(skip)},
                            &said),
              0)
        << said;
  }

  std::map<int, uint8_t> families; // family -> controller number

private:
  // The first controller of each family, as the controller list and the
  // controllers' information tell them on the application's link.
  void FindFamilies() {
    san::CServerConnection &link = Link();
    ASSERT_EQ(link.GetControllerList(), 0);
    const int count = link.m_Buffer[8];
    for (int c = 0; c < count; ++c) {
      ASSERT_EQ(link.GetControllerInfoNew(uint8_t(c)), 0);
      san::ControllerDescription d;
      san::SetDescriptionLimits(d, uint16_t(link.m_Buffer[29] << 8 | link.m_Buffer[28]), link.m_Buffer[37]);
      families.emplace(int(d.ConfigurationKind), uint8_t(c));
    }
  }
};

using WizardTest = WizardOn<FamiliesHost>;

} // namespace wizardtest
