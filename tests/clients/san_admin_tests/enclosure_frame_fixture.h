// The enclosure windows as the program opens them: rukcl built as its
// main() builds it on a seeded settings file, the administrator (or a
// user) signed on from the command line, the controller window opened by a
// double click on the enclosures scenario's server (kivserv through socat,
// kivdrvd on the simulated host) and a controller picked in the frame's
// combo. The scenario: "enc106", an FSI controller of type 106 with three
// SES enclosures (the first with three fans and one supply, the third
// with a backplane part number longer than its field), their SES devices
// at channel 1, targets 10-12; "enc109", an FSI controller of type 109 at
// firmware number 2068 with two "Brom" enclosures of two sensors and two
// alarms. Waits step the simulated host's clock.
#pragma once

#include <QAbstractButton>
#include <QComboBox>
#include <QCoreApplication>
#include <QTabWidget>
#include <nlohmann/json.hpp>

#include "clients/san/app/window_makers.h"
#include "clients/san/card/card_window.h"
#include "clients/san/shell/command_ids.h"
#include "clients/san/shell/controller_combo.h"
#include "clients/san/shell/main_frame.h"
#include "tests/clients/san_admin_tests/options_fixture.h"
#include "tests/clients/san_views_tests/views_fixture.h"

namespace enclosuretest {

using namespace std::chrono_literals;

inline constexpr uint8_t kEnc106 = 0, kEnc109 = 1;

class EnclosureFrame : public viewtest::ViewsTest {
protected:
  void SetUp() override {
    nlohmann::json scenario =
        nlohmann::json::parse(kivtest::read_file(kivtest::source_dir() + "/etc/scenarios/enclosures.json"));
    Edit(scenario);
    viewtest::ServerStack::Stack stack;
    stack.scenario = dir.file("enclosures.json");
    kivtest::write_file(stack.scenario, scenario.dump());
    stack.port = viewtest::PortFreeOnAllAddresses();
    server.Start(stack);
    ASSERT_FALSE(HasFatalFailure());
    sim_clock = std::make_unique<linktest::SimulatedClock>(server.dir.file("sim.sock"));
    context.clock = sim_clock.get();
    SeedGroups(stack.port, {"Lab=127.0.0.1;"}, "Lab");
    const std::string who = user_ ? viewtest::ServerStack::kUser : viewtest::ServerStack::kAdmin;
    if (!invoked_.empty()) {
      // Another edition reads the settings file of its own name.
      kivtest::write_file(data + "/" + edition_profile_, kivtest::read_file(Profile()));
      ASSERT_TRUE(Start("-u " + who + " " + server.password, invoked_));
      ASSERT_TRUE(Pump([&] { return app->m_pGlobalStatus != nullptr; }));
    } else {
      StartUp("-u " + who + " " + server.password);
    }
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
  // Started as the edition with code 2 (before SetUp).
  void AsEdition2() {
    invoked_ = "/opt/kiv/ruktescl.exe";
    edition_profile_ = "ruktescl.ini";
  }

  void Pick(uint8_t controller) {
    QComboBox &combo = *Frame().GetControllerCombo();
    for (int i = 0; i < combo.count(); ++i)
      if (app->m_nController != controller) {
        combo.setCurrentIndex(i);
        emit combo.activated(i);
      }
    ASSERT_EQ(app->m_nController, controller);
    QCoreApplication::processEvents();
  }
  // A command from the frame's menu, as a click on its item.
  void Run(uint32_t id) {
    Frame().UpdateCommandUI();
    QAction *item = Frame().MenuAction(id);
    ASSERT_NE(item, nullptr) << id;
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
  // The journal's entries of kind after mark, as their bytes.
  std::vector<std::vector<unsigned>> Entries(size_t mark, const std::string &kind) {
    std::vector<std::vector<unsigned>> out;
    for (const nlohmann::json &e : Journal()) {
      if (e["seq"].get<size_t>() <= mark || e["kind"].get<std::string>() != kind) continue;
      std::istringstream in(e["bytes"].get<std::string>());
      std::vector<unsigned> b;
      unsigned v;
      while (in >> std::hex >> v) b.push_back(v);
      out.push_back(b);
    }
    return out;
  }
  void Inject(const std::string &controller, const std::string &kind, int code, int status, int count = 1,
              int skip = 0, const std::vector<std::string> &extra = {}) {
    std::vector<std::string> args = {"inject", controller, kind, std::to_string(code), std::to_string(status),
                                     "--count", std::to_string(count), "--skip", std::to_string(skip)};
    args.insert(args.end(), extra.begin(), extra.end());
    std::string said;
    ASSERT_EQ(server.SimCtl(args, &said), 0) << said;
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
  bool user_ = false;
  std::string invoked_, edition_profile_;
};

} // namespace enclosuretest
