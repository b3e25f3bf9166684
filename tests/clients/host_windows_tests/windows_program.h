// kiv2cl's windows as the user opens them: the program as its main()
// builds it (hostshell::HostProgram) over the real kivserv and kivdrvd on
// the host client's simulated host (pci0: firmware 7.00, two channels of
// 16 targets, logical drive 0 on 0:0-0:2, 1 on 0:3-0:4, hot spare 1:0),
// the controller view opened by a double click on the server's tile and
// simulated time frozen; the commands the simulated controller ran, read
// from its journal.
#pragma once

#include <QCoreApplication>
#include <QPoint>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "clients/host/card/card_view.h"
#include "clients/host/card/view_scroller.h"
#include "clients/host/engine/client_messages.h"
#include "clients/host/shell/main_menu.h"
#include "tests/clients/host_link_tests/real_server.h"
#include "tests/clients/host_shell_tests/program_fixture.h"
#include "tests/support/unix_line.h"

namespace hostwindows {

using clienttest::ScrollBarPart;

class WindowsProgram : public hostshell::HostProgram {
protected:
  // The simulated host's scenario file: the host client's, or a test's own.
  virtual std::string Scenario() { return hostlink::HostScenario(); }
  // A simulated host of controllers, written to the test's folder; its path.
  std::string WriteControllers(const nlohmann::json &controllers) {
    const std::string path = ShellTest::dir.file("windows-scenario.json");
    const nlohmann::json host = {{"time_scale", 1.0}, {"discovery_ms", 0}, {"vendor_list", {"KIVSYS"}},
                                 {"controllers", controllers}};
    std::ofstream(path) << host.dump(2);
    return path;
  }
  // What the user set before the controller view opens.
  virtual void BeforeView() {}
  // Unconfigured disks bring the configuration assistant's offer as the view
  // opens (tested with the shell): switched off, as by a user who keeps it off.
  void NoAssistantOffer() {
    host::AlertSettings alerts = app->Alerts();
    alerts.auto_config_on = 0;
    app->SetAlerts(alerts);
  }
  // Further lines of the settings file's [APPLICATION] section.
  virtual std::string SettingsLines() { return ""; }
  // The account whose pair the command line gives.
  virtual const char *Account() { return kAdmin; }
  void SetUp() override {
    StartProgram(Scenario(), SettingsLines(), Account());
    if (HasFatalFailure()) return;
    BeforeView();
    OpenControllerView();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(SimRequest({{"cmd", "scale"}, {"value", 0}}).is_object()) << "simulated time frozen";
  }

  host::CCardView &Card() { return dynamic_cast<host::CCardView &>(*app->m_ControllerViewWnd.data()); }
  // A double click on the row of the controller view's logical-drive list
  // (0 the top row).
  void DoubleClickLogicalDriveRow(int row) {
    const host::CardViewData &d = Card().Data();
    clienttest::DoubleClick(Card(), QPoint(d.ld_rect.left + 26, d.ld_rect.top + 5 + 21 * row + 4));
  }

  // A double click on the cell of the device at channel:target.
  void DoubleClickDevice(int channel, int target) {
    const host::CardViewData &d = Card().Data();
    int x = d.devices_rect.left + 1 + 10 + 5;
    for (int c = 0; c < channel; ++c) x += d.channels[size_t(c)].box_width + 6;
    clienttest::DoubleClick(Card(), QPoint(x + (target / d.rows_per_column) * 55,
                                           d.devices_rect.top + 21 + (target % d.rows_per_column) * 16 + 4));
  }
  // The controller view scrolled to its end, as the user drags its
  // vertical bar's thumb down (nothing when the whole picture shows).
  void ScrollCardToTheEnd() {
    QScrollBar &bar = *Card().Scroller().VerticalBar();
    if (!bar.isVisible()) return;
    const QRect thumb = ScrollBarPart(bar, QStyle::SC_ScrollBarSlider);
    clienttest::Drag(bar, thumb.center(), {thumb.center().x(), bar.height() + 200});
  }
  // What the controller view's own threads post to it after an event: its
  // refresh, handled.
  void RefreshCard() {
    plat::PostWindowMessage(&Card(), host::WM_REFRESH_CONTROLLER);
    QCoreApplication::sendPostedEvents(&Card());
  }

  // One request to the simulated host's control socket; its answer, or
  // null when none came.
  nlohmann::json SimRequest(const nlohmann::json &request) {
    const auto said = kivtest::unix_request_line(clienttest::RealServer::dir.file("sim.sock"), request.dump());
    if (!said) return nullptr;
    nlohmann::json answer = nlohmann::json::parse(*said, nullptr, false);
    return answer.is_discarded() ? nlohmann::json() : answer;
  }
  // The simulated state of the device at channel:target of the first
  // controller ("online", "dead", "rebuild", "hot_spare", ...), or "".
  std::string SimDeviceState(int channel, int target) {
    const nlohmann::json status = SimRequest({{"cmd", "status"}});
    if (!status.is_object()) return "";
    for (const auto &d : status["units"][0]["devices"])
      if (d["address"][0] == channel && d["address"][1] == target) return d["state"].get<std::string>();
    return "";
  }
  void StepSimulatedTime(int ms) { ASSERT_TRUE(SimRequest({{"cmd", "step"}, {"ms", ms}}).is_object()); }
  // The newest journal entry's number (0 for none): what came before it is
  // not counted.
  uint64_t CommandMark() {
    const nlohmann::json journal = SimRequest({{"cmd", "journal"}, {"last", 1}});
    return journal.is_object() && !journal["entries"].empty() ? journal["entries"].back()["seq"].get<uint64_t>() : 0;
  }
  // The command blocks (32 bytes each) the simulated controllers ran after
  // entry mark, oldest first; with sub, those with that sub-opcode only.
  std::vector<std::vector<uint8_t>> BlocksSince(uint64_t mark, int sub = -1) {
    std::vector<std::vector<uint8_t>> found;
    const nlohmann::json journal = SimRequest({{"cmd", "journal"}, {"last", 100000}});
    if (!journal.is_object()) return found;
    for (const auto &e : journal["entries"]) {
      if (e["seq"].get<uint64_t>() <= mark) continue;
      std::vector<uint8_t> block;
      const std::string hex = e["bytes"].get<std::string>();
      for (size_t at = 0; at + 2 <= hex.size(); at += 3)
        block.push_back(uint8_t(std::stoul(hex.substr(at, 2), nullptr, 16)));
      if (block.size() == 32 && (sub < 0 || block[21] == sub)) found.push_back(block);
    }
    return found;
  }
  std::vector<std::vector<uint8_t>> BlocksWith(uint8_t sub) { return BlocksSince(0, sub); }
};

} // namespace hostwindows
