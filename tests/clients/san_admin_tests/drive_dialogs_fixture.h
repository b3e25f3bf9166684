// What the tests of rukcl's drive, logical-drive and long-operation dialogs
// share: the client as its main() builds it (the program's window makers,
// the real frame and Global Status view) signed on as the administrator to
// one server stack (kivdrvd on the simulated host, kivserv through socat)
// whose host holds the "units" controller of units.json (or the controller
// a test names) with its clock stopped, so that long operations move only
// when a test steps it; the controller window opened by a double click on
// the server (san_views_tests/program_fixture.h).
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
#include "tests/clients/san_views_tests/program_fixture.h"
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

class DriveDialogs : public viewtest::ProgramTest {
protected:
  void SetUp() override {
    if (ServerStack::Scenario().empty()) GTEST_SKIP() << "no simulated host in this tree";
    StartServer(ScenarioPath(), false);
    ASSERT_FALSE(HasFatalFailure());
  }

  // The program's start on the server, and its controller window opened.
  void OpenWindow() {
    StartClient();
    ASSERT_FALSE(HasFatalFailure());
    OpenControllerWindow();
  }
  san::CCardSplitter *Window() { return dynamic_cast<san::CCardSplitter *>(app->m_pControllerWnd.data()); }
  // A double click on the drive channel:target's bar in the controller
  // window's cage, as a user opens its information.
  void DoubleClickDrive(int channel, int target) {
    san::CCardView &cards = *Window()->cardView;
    const san::CardModel &m = cards.Model();
    const san::CardRect bar = m.MemberBarRect(channel, target);
    const QPoint at(m.cageRect.left + bar.left + 5, m.cageRect.top + bar.top + 5);
    clienttest::DoubleClick(*cards.viewport(), clienttest::ContentsPoint(cards, at));
  }
  // A double click on row's small coloured box in the logical drives pane.
  void DoubleClickLogicalDrive(int row) {
    san::CCardLuns &luns = *Window()->lunsPane;
    const san::LunPane &pane = luns.Pane();
    const QPoint at(pane.listRect.left + 1 + 19 + 5, pane.listRect.top + 5 + 3 + row * pane.rowHeight);
    clienttest::DoubleClick(*luns.viewport(), clienttest::ContentsPoint(luns, at));
  }
  uint8_t Controller() const { return app->m_nController.load(); }
  san::CControllerActivity Activity() { return View().GetControllerActivity(app->m_nServer, Controller()); }

  nlohmann::json Control(const nlohmann::json &request) { return server.Control(request); }
  // The simulated clock moves ms on.
  void Step(uint32_t ms) { Control({{"cmd", "step"}, {"ms", ms}}); }
  std::vector<std::string> JournalSince(size_t mark) { return server.JournalSince(mark); }
  size_t JournalMark() { return server.JournalMark(); }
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
};

} // namespace admintest
