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
#include "tests/clients/san_views_tests/program_fixture.h"

namespace enclosuretest {

using namespace std::chrono_literals;

inline constexpr uint8_t kEnc106 = 0, kEnc109 = 1;

class EnclosureFrame : public viewtest::ProgramTest {
protected:
  void SetUp() override {
    nlohmann::json scenario =
        nlohmann::json::parse(kivtest::read_file(kivtest::source_dir() + "/etc/scenarios/enclosures.json"));
    Edit(scenario);
    kivtest::write_file(dir.file("enclosures.json"), scenario.dump());
    StartProgram(dir.file("enclosures.json"), user_ ? viewtest::ServerStack::kUser : viewtest::ServerStack::kAdmin,
                 invoked_);
    ASSERT_FALSE(HasFatalFailure());
    OpenControllerWindow();
  }
  virtual void Edit(nlohmann::json &) {}
  // Started as the edition with code 2 (before SetUp).
  void AsEdition2() { invoked_ = "/opt/kiv/ruktescl.exe"; }

  void Pick(uint8_t controller) {
    ChooseController(controller);
    QCoreApplication::processEvents();
  }
  // A command from the frame's menu.
  void Run(uint32_t id) { Choose(id); }
  std::vector<std::string> Texts() const { return BoxTexts(); }
  nlohmann::json Journal() { return server.Journal(); }
  size_t Mark() { return server.JournalMark(); }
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
  // The button with control id pressed as a user presses it.
  static void Click(QWidget &parent, int id) { ASSERT_TRUE(clienttest::PressId(parent, id)) << id; }

  bool user_ = false;
  std::string invoked_ = "rukcl";
};

} // namespace enclosuretest
