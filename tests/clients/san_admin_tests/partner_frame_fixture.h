// The controller information and flash windows as the program opens them:
// rukcl as its main() builds it, the administrator (or a user) signed on,
// the controller window opened on the partners scenario's server (kivserv
// through socat, kivdrvd on the simulated host): an FSI pair of type 'm'
// at firmware 7.80 ("duoa", "duob") and an older pair of type 'b' at
// firmware 5.00 ("olda", "oldb"). Waits step the simulated host's clock.
#pragma once

#include <QComboBox>

#include "clients/san/shell/controller_combo.h"
#include <nlohmann/json.hpp>

#include "clients/san/app/window_makers.h"
#include "clients/san/shell/command_ids.h"
#include "clients/san/shell/main_frame.h"
#include "tests/clients/san_admin_tests/options_fixture.h"
#include "tests/clients/san_views_tests/program_fixture.h"

namespace partnertest {

using namespace std::chrono_literals;

// The scenario's controllers in list order.
inline constexpr uint8_t kDuoA = 0, kDuoB = 1, kOldA = 2, kOldB = 3;

class PartnerFrame : public viewtest::ProgramTest {
protected:
  void SetUp() override {
    StartProgram(Scenario(), AsUser() ? viewtest::ServerStack::kUser : viewtest::ServerStack::kAdmin);
    ASSERT_FALSE(HasFatalFailure());
    OpenControllerWindow();
  }
  virtual bool AsUser() const { return false; }
  // The simulated host's scenario file.
  virtual std::string Scenario() { return kivtest::source_dir() + "/etc/scenarios/partners.json"; }

  // Makes the controller current through the frame's combo.
  void Pick(uint8_t controller) { ChooseController(controller); }
  // A command from the frame's menu.
  void Run(uint32_t id) { Choose(id); }
  std::vector<std::string> Texts() const { return BoxTexts(); }
  nlohmann::json Journal() { return server.Journal(); }
  size_t Mark() { return server.JournalMark(); }
  std::vector<std::string> Commands(size_t mark) { return optionstest::CommandsOf(Journal(), mark); }
  template <class W> static W *Find(QWidget &parent, int id) {
    return parent.findChild<W *>(QString("idc%1").arg(id));
  }
};

} // namespace partnertest
