// The Controller Options windows as the program opens them: rukcl built
// as its main() builds it (every room's windows installed) on a seeded
// settings file, the administrator signed on from the command line, the
// controller window opened by a double click on the options scenario's
// server (kivserv through socat, kivdrvd on the simulated host), a
// controller picked in the frame's combo, and command 32869 run from the
// frame's menu. Reset waits step the simulated host's clock.
#pragma once

#include <QComboBox>
#include <QTabWidget>
#include <nlohmann/json.hpp>

#include "clients/san/admin/ctrl_opt_classic.h"
#include "clients/san/admin/ctrl_opt_sheet.h"
#include "clients/san/app/window_makers.h"
#include "clients/san/card/card_window.h"
#include "clients/san/shell/command_ids.h"
#include "clients/san/shell/controller_combo.h"
#include "clients/san/shell/main_frame.h"
#include "tests/clients/san_admin_tests/options_fixture.h"
#include "tests/clients/san_views_tests/views_fixture.h"

namespace optionstest {

using namespace std::chrono_literals;

class OptionsFrame : public viewtest::ViewsTest {
protected:
  void SetUp() override {
    nlohmann::json scenario =
        nlohmann::json::parse(kivtest::read_file(kivtest::source_dir() + "/etc/scenarios/options.json"));
    Edit(scenario);
    viewtest::ServerStack::Stack stack;
    stack.scenario = dir.file("options.json");
    kivtest::write_file(stack.scenario, scenario.dump());
    stack.port = viewtest::PortFreeOnAllAddresses();
    server.Start(stack);
    ASSERT_FALSE(HasFatalFailure());
    sim_clock = std::make_unique<linktest::SimulatedClock>(server.dir.file("sim.sock"));
    context.clock = sim_clock.get();
    SeedGroups(stack.port, {"Lab=127.0.0.1;"}, "Lab");
    StartUp(std::string("-u ") + viewtest::ServerStack::kAdmin + " " + server.password);
    ASSERT_TRUE(WaitProbed());
    DoubleClick(0);
    ASSERT_TRUE(PumpFor([&] { return app->m_pControllerWnd != nullptr; }, 20s)) << testing::PrintToString(Texts());
  }
  void TearDown() override {
    Stop();
    server.Stop();
  }
  void InstallWindows(san::CClientApp &a) override { san::InstallWindowMakers(a); }
  virtual void Edit(nlohmann::json &) {}

  // Makes the controller current through the frame's combo.
  void Pick(uint8_t controller) {
    QComboBox &combo = *Frame().GetControllerCombo();
    for (int i = 0; i < combo.count(); ++i)
      if (app->m_nController != controller) {
        combo.setCurrentIndex(i);
        emit combo.activated(i);
      }
    ASSERT_EQ(app->m_nController, controller);
  }
  // Command 32869 from the frame's menu, as a click on its item.
  void RunOptions() {
    Frame().UpdateCommandUI();
    QAction *item = Frame().MenuAction(san::cmd::kControllerOptions);
    ASSERT_NE(item, nullptr);
    ASSERT_TRUE(item->isEnabled());
    item->trigger();
  }
  std::vector<std::string> Texts() const {
    std::vector<std::string> out;
    for (const auto &b : boxes.Boxes()) out.push_back(b.text);
    return out;
  }
  // What reached the simulated controllers since mark, as the link tests
  // read the journal.
  nlohmann::json Journal() {
    auto line = kivtest::unix_request_line(server.dir.file("sim.sock"),
                                           nlohmann::json({{"cmd", "journal"}, {"last", 100000}}).dump());
    return line ? nlohmann::json::parse(*line, nullptr, false)["entries"] : nlohmann::json();
  }
  size_t Mark() {
    const nlohmann::json all = Journal();
    return all.empty() ? 0 : all.back()["seq"].get<size_t>();
  }
  std::vector<std::string> Commands(size_t mark) { return CommandsOf(Journal(), mark); }
  // The current controller's block and a controller's old record as they
  // stand, read on the current connection once the window has closed.
  std::array<uint8_t, 128> BlockNow() {
    san::ControllerParamBlock b(app->Connection());
    EXPECT_EQ(b.Read(), 0);
    return b.block;
  }
  std::array<uint8_t, 64> OldRecordNow(uint8_t controller) {
    std::array<uint8_t, 64> page{};
    EXPECT_EQ(app->Connection().SendQrcCmd(61, controller, 0, 0, 0, 0, page), 0);
    return page;
  }

  template <class W> static W *Find(QWidget &parent, int id) {
    return parent.findChild<W *>(QString("idc%1").arg(id));
  }
  static void Click(QWidget &parent, int id) {
    auto *b = Find<QAbstractButton>(parent, id);
    ASSERT_NE(b, nullptr) << id;
    ASSERT_TRUE(b->isEnabled()) << id;
    b->click();
  }

  viewtest::ServerStack server;
  std::unique_ptr<linktest::SimulatedClock> sim_clock;
};

} // namespace optionstest
