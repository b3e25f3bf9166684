// rukcl as its main() builds it over one server stack (kivdrvd on a
// scenario of the simulated host, kivserv through socat): every room's
// windows installed, one server group holding the server, an account
// signed on from the command line, and the controller window opened as a
// user opens it (a double click on the server in Global Status, a
// controller chosen in the toolbar's combo). Windows are then opened by
// the frame's menu and buttons (tests/clients/support/user_path.h). The
// client's waits step the simulated host's clock.
#pragma once

#include <QAbstractButton>
#include <QComboBox>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "clients/san/app/window_makers.h"
#include "clients/san/card/card_window.h"
#include "clients/san/shell/command_ids.h"
#include "clients/san/shell/controller_combo.h"
#include "tests/clients/san_link_tests/families_fixture.h"
#include "tests/clients/san_views_tests/views_fixture.h"
#include "tests/clients/support/user_path.h"

namespace viewtest {

class ProgramTest : public ViewsTest {
protected:
  void TearDown() override {
    Stop();
    server.Stop();
  }
  void InstallWindows(san::CClientApp &a) override { san::InstallWindowMakers(a); }

  // The stack on scenario, the settings file with its one group, and
  // rukcl started on them (StartServer, StartClient).
  void StartProgram(const std::string &scenario, const char *account = ServerStack::kAdmin,
                    const std::string &invoked = "rukcl") {
    StartServer(scenario);
    if (HasFatalFailure()) return;
    StartNeighbours();
    if (HasFatalFailure()) return;
    StartClient(account, invoked);
  }
  // Runs between the server's start and rukcl's: the other servers of the
  // group, on the server's data port, start here (none by default).
  virtual void StartNeighbours() {}
  // The stack on scenario; the client's waits step its clock unless the
  // test steps it itself (the client's waits then pass at once).
  void StartServer(const std::string &scenario, bool waits_step_simulated_clock = true) {
    ServerStack::Stack stack;
    stack.scenario = scenario;
    stack.port = PortFreeOnAllAddresses();
    server.Start(stack);
    ASSERT_FALSE(HasFatalFailure());
    if (!waits_step_simulated_clock) return;
    sim_clock = std::make_unique<linktest::SimulatedClock>(server.dir.file("sim.sock"));
    context.clock = sim_clock.get();
  }
  // The settings file with the server's one group (group), and rukcl started on it
  // with account's pair under the name invoked (an edition's name reads the
  // settings file of that name); the server probed.
  void StartClient(const char *account = ServerStack::kAdmin, const std::string &invoked = "rukcl") {
    std::vector<std::string> groups{group};
    groups.insert(groups.end(), more_groups.begin(), more_groups.end());
    SeedGroups(server.data_port(), groups, "Lab", settings_extra);
    const std::string edition = std::filesystem::path(invoked).stem().string();
    if (edition != "rukcl") kivtest::write_file(data + "/" + edition + ".ini", kivtest::read_file(Profile()));
    ASSERT_TRUE(Start("-u " + std::string(account) + " " + server.password, invoked));
    ASSERT_TRUE(Pump([&] { return app->m_pGlobalStatus != nullptr; }));
    ASSERT_TRUE(WaitProbed());
  }
  // A double click on the server's bar: the controller window over the
  // server's first controller.
  void OpenControllerWindow() {
    DoubleClick(0);
    ASSERT_TRUE(PumpFor([&] { return app->m_pControllerWnd != nullptr; }, std::chrono::seconds(20)))
        << testing::PrintToString(BoxTexts());
  }
  // The controller window closed by View > Controller View (its title
  // bar's close only hides it).
  void CloseControllerWindow() {
    ASSERT_TRUE(clienttest::ChooseMenuItem(Frame(), san::cmd::kControllerView));
    ASSERT_TRUE(PumpGone([&] { return app->m_pControllerWnd == nullptr; })) << "the controller window stays";
  }
  san::CCardSplitter *ControllerWindow() const {
    return dynamic_cast<san::CCardSplitter *>(app->m_pControllerWnd.data());
  }
  // The toolbar's controller combo chooses controller number; the
  // controller window shows it.
  void ChooseController(uint8_t number) {
    if (app->m_nController == number) return;
    san::CControllerCombo *combo = Frame().GetControllerCombo();
    ASSERT_NE(combo, nullptr);
    int index = -1;
    for (int i = 0; i < combo->entryCount; ++i)
      if (combo->entries[size_t(i)].number == number) index = i;
    ASSERT_GE(index, 0) << "controller " << int(number) << " is not in the combo";
    // A user waits until the frame's idle update takes the grey off.
    ASSERT_TRUE(Pump([&] {
      clienttest::Idle();
      return combo->isEnabled();
    })) << "the controller combo stays grey";
    ASSERT_TRUE(clienttest::ChooseComboItem(*combo, index));
    ASSERT_TRUE(Pump([&] { return app->m_nController == number; }));
  }
  // A command from the frame's menu.
  void Choose(uint32_t command) { ASSERT_TRUE(clienttest::ChooseMenuItem(Frame(), command)); }
  // The texts of every box shown so far.
  std::vector<std::string> BoxTexts() const {
    std::vector<std::string> out;
    for (const auto &b : boxes.Boxes()) out.push_back(b.text);
    return out;
  }
  // Pumps, deferred deletions included, until probe holds.
  static bool PumpGone(const std::function<bool()> &probe) {
    return clienttest::WaitUntil([&] {
      QCoreApplication::processEvents();
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      return probe();
    });
  }

  ServerStack server;
  std::unique_ptr<linktest::SimulatedClock> sim_clock;
  // Lines the client's settings file holds besides the groups.
  std::string settings_extra;
  // The current group of the settings file: the server's address first.
  std::string group = "Lab=127.0.0.1;";
  // The groups after it ("name=host;...").
  std::vector<std::string> more_groups;
};

} // namespace viewtest
