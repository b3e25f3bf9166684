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
#include "tests/clients/san_views_tests/views_fixture.h"

namespace partnertest {

using namespace std::chrono_literals;

// The scenario's controllers in list order.
inline constexpr uint8_t kDuoA = 0, kDuoB = 1, kOldA = 2, kOldB = 3;

class PartnerFrame : public viewtest::ViewsTest {
protected:
  void SetUp() override {
    viewtest::ServerStack::Stack stack;
    stack.scenario = Scenario();
    stack.port = viewtest::PortFreeOnAllAddresses();
    server.Start(stack);
    ASSERT_FALSE(HasFatalFailure());
    sim_clock = std::make_unique<linktest::SimulatedClock>(server.dir.file("sim.sock"));
    context.clock = sim_clock.get();
    SeedGroups(stack.port, {"Lab=127.0.0.1;"}, "Lab");
    StartUp(std::string("-u ") + (AsUser() ? viewtest::ServerStack::kUser : viewtest::ServerStack::kAdmin) + " " +
            server.password);
    ASSERT_TRUE(WaitProbed());
    DoubleClick(0);
    ASSERT_TRUE(PumpFor([&] { return app->m_pControllerWnd != nullptr; }, 20s)) << testing::PrintToString(Texts());
  }
  void TearDown() override {
    Stop();
    server.Stop();
  }
  void InstallWindows(san::CClientApp &a) override { san::InstallWindowMakers(a); }
  virtual bool AsUser() const { return false; }
  // The simulated host's scenario file.
  virtual std::string Scenario() { return kivtest::source_dir() + "/etc/scenarios/partners.json"; }

  // Makes the controller current through the frame's combo.
  void Pick(uint8_t controller) {
    QComboBox &combo = *Frame().GetControllerCombo();
    for (int i = 0; i < combo.count() && app->m_nController != controller; ++i) {
      combo.setCurrentIndex(i);
      emit combo.activated(i);
    }
    ASSERT_EQ(app->m_nController, controller);
  }
  // A command from the frame's menu, as a click on its item.
  void Run(uint32_t id) {
    Frame().UpdateCommandUI();
    QAction *item = Frame().MenuAction(id);
    ASSERT_NE(item, nullptr);
    ASSERT_TRUE(item->isEnabled()) << id;
    item->trigger();
  }
  std::vector<std::string> Texts() const {
    std::vector<std::string> out;
    for (const auto &b : boxes.Boxes()) out.push_back(b.text);
    return out;
  }
  nlohmann::json Journal() {
    auto line = kivtest::unix_request_line(server.dir.file("sim.sock"),
                                           nlohmann::json({{"cmd", "journal"}, {"last", 100000}}).dump());
    return line ? nlohmann::json::parse(*line, nullptr, false)["entries"] : nlohmann::json();
  }
  size_t Mark() {
    const nlohmann::json all = Journal();
    return all.empty() ? 0 : all.back()["seq"].get<size_t>();
  }
  std::vector<std::string> Commands(size_t mark) { return optionstest::CommandsOf(Journal(), mark); }
  template <class W> static W *Find(QWidget &parent, int id) {
    return parent.findChild<W *>(QString("idc%1").arg(id));
  }

  viewtest::ServerStack server;
  std::unique_ptr<linktest::SimulatedClock> sim_clock;
};

} // namespace partnertest
