// What the tests of rukcl's drive, logical-drive and long-operation dialogs
// share: the client as its main() builds it (the program's window makers,
// the real frame and Global Status view) signed on as the administrator to
// one server stack (kivdrvd on the simulated host, kivserv through socat)
// whose host holds the "units" controller of units.json (or the controller
// a test names) with its clock stopped, so that long operations move only
// when a test steps it; the controller window opened by a double click on
// the server.
#pragma once

#include <QCoreApplication>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "clients/san/app/window_makers.h"
#include "clients/san/card/card_window.h"
#include "clients/san/link/controller_description.h"
#include "clients/san/link/server_connection.h"
#include "clients/san/shell/global_status.h"
#include "tests/clients/san_views_tests/views_fixture.h"
#include "tests/support/unix_line.h"

namespace admintest {

using namespace std::chrono_literals;
using viewtest::Control;
using viewtest::ServerStack;

inline std::string LabelText(QWidget &w, int id) {
  auto *label = Control<QLabel>(w, id);
  return label ? label->text().toStdString() : "<no idc" + std::to_string(id) + ">";
}
inline std::string ButtonText(QWidget &w, int id) {
  auto *button = Control<QPushButton>(w, id);
  return button ? button->text().toStdString() : "<no idc" + std::to_string(id) + ">";
}
inline bool Enabled(QWidget &w, int id) {
  auto *widget = w.findChild<QWidget *>(QString("idc%1").arg(id));
  return widget && widget->isEnabled();
}

class DriveDialogs : public viewtest::ViewsTest {
protected:
  void SetUp() override {
    if (ServerStack::Scenario().empty()) GTEST_SKIP() << "no simulated host in this tree";
    ServerStack::Stack stack;
    stack.scenario = ScenarioPath();
    stack.port = viewtest::PortFreeOnAllAddresses();
    server.Start(stack);
    ASSERT_FALSE(HasFatalFailure());
    port_ = stack.port;
  }
  void TearDown() override {
    Stop();
    server.Stop();
  }

  // The program's start: the window makers main() installs, then
  // InitInstance with the administrator's pair on the command line; the
  // server probed and its controller window opened.
  void OpenWindow() {
    SeedGroups(port_, {"Lab=127.0.0.1;"}, "Lab", settings_extra);
    san::AppStart start;
    start.invoked_path = "rukcl";
    start.command_line = std::string("-u ") + ServerStack::kAdmin + " " + server.password;
    start.data_folder = data;
    start.bridge.folder = dir.file("no-launcher");
    start.bridge.open_wait_ms = 0;
    app = std::make_unique<san::CClientApp>(context, std::move(start));
    san::InstallWindowMakers(*app);
    ASSERT_TRUE(app->InitInstance());
    ASSERT_TRUE(Pump([&] { return app->m_pGlobalStatus != nullptr; }));
    ASSERT_TRUE(WaitProbed());
    DoubleClick(0);
    ASSERT_TRUE(PumpFor([&] { return Window() != nullptr; }, 20s)) << testing::PrintToString(boxes.Dialogs());
  }
  // Pumps, deferred deletions included, until probe holds.
  static bool PumpGone(const std::function<bool()> &probe) {
    return clienttest::WaitUntil([&] {
      QCoreApplication::processEvents();
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      return probe();
    });
  }
  san::CCardSplitter *Window() { return dynamic_cast<san::CCardSplitter *>(app->m_pControllerWnd.data()); }
  uint8_t Controller() const { return app->m_nController.load(); }
  san::CControllerActivity Activity() { return View().GetControllerActivity(app->m_nServer, Controller()); }

  // The simulated host's control socket.
  nlohmann::json Control(const nlohmann::json &request) {
    auto line = kivtest::unix_request_line(server.dir.file("sim.sock"), request.dump());
    return line ? nlohmann::json::parse(*line, nullptr, false) : nlohmann::json();
  }
  // The simulated clock moves ms on.
  void Step(uint32_t ms) { Control({{"cmd", "step"}, {"ms", ms}}); }
  // What reached the simulated controller after entry mark: "<kind> <bytes>".
  std::vector<std::string> JournalSince(size_t mark) {
    std::vector<std::string> out;
    const nlohmann::json journal = Control({{"cmd", "journal"}, {"last", 400}}); // kept: the loop reads into it
    for (const nlohmann::json &e : journal["entries"])
      if (e["seq"].get<size_t>() > mark) out.push_back(e["kind"].get<std::string>() + " " + e["bytes"].get<std::string>());
    return out;
  }
  size_t JournalMark() {
    const nlohmann::json all = Control({{"cmd", "journal"}, {"last", 400}})["entries"];
    return all.empty() ? 0 : all.back()["seq"].get<size_t>();
  }
  int SimCtl(const std::vector<std::string> &args) {
    std::string said;
    const int r = server.SimCtl(args, &said);
    EXPECT_EQ(r, 0) << said;
    return r;
  }

  // The scenario the stack runs: the units controller of units.json.
  virtual std::string ScenarioPath() { return OneController("units.json", "units"); }
  // One controller of a shipped scenario alone, with its clock stopped.
  std::string OneController(const std::string &file, const std::string &id) {
    nlohmann::json scenario = nlohmann::json::parse(std::ifstream(kivtest::source_dir() + "/etc/scenarios/" + file));
    nlohmann::json kept = nlohmann::json::array();
    for (const auto &c : scenario["controllers"])
      if (c.value("id", "") == id) kept.push_back(c);
    scenario["controllers"] = kept;
    scenario.erase("pairs");
    scenario["time_scale"] = 0;
    const std::string path = dir.file(id + "-only.json");
    std::ofstream(path) << scenario.dump(2);
    return path;
  }

  ServerStack server;
  uint16_t port_ = 0;
  // Lines the client's settings file holds besides the groups.
  std::string settings_extra;
};

} // namespace admintest
