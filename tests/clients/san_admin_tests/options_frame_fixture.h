// The Controller Options windows as the program opens them: rukcl as its
// main() builds it over the options scenario's server
// (san_views_tests/program_fixture.h), a controller picked in the frame's
// combo, command 32869 chosen from the frame's menu, and buttons pressed
// as a user presses them. Reset waits step the simulated host's clock.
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
#include "tests/clients/san_views_tests/program_fixture.h"

namespace optionstest {

using namespace std::chrono_literals;

class OptionsFrame : public viewtest::ProgramTest {
protected:
  void SetUp() override {
    nlohmann::json scenario =
        nlohmann::json::parse(kivtest::read_file(kivtest::source_dir() + "/etc/scenarios/options.json"));
    Edit(scenario);
    kivtest::write_file(dir.file("options.json"), scenario.dump());
    StartProgram(dir.file("options.json"));
    ASSERT_FALSE(HasFatalFailure());
    OpenControllerWindow();
  }
  virtual void Edit(nlohmann::json &) {}

  // Makes the controller current through the frame's combo.
  void Pick(uint8_t controller) { ChooseController(controller); }
  // Command 32869 from the frame's menu.
  void RunOptions() { Choose(san::cmd::kControllerOptions); }
  std::vector<std::string> Texts() const { return BoxTexts(); }
  nlohmann::json Journal() { return server.Journal(); }
  size_t Mark() { return server.JournalMark(); }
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
  // The button with control id pressed as a user presses it.
  static void Click(QWidget &parent, int id) { ASSERT_TRUE(clienttest::PressId(parent, id)) << id; }
};

} // namespace optionstest
