// An event raised on the simulated host reaches rukcl's intake: kivdrvd
// fetches it, kivevent forwards it to the client's listener, the
// application's handler shows it, logs it and runs its launched programs.
#include <QApplication>
#include <gtest/gtest.h>
#include <mutex>

#include "clients/common/events/event_listener.h"
#include "clients/san/shell/client_app.h"
#include "clients/san/events/event_table.h"
#include "clients/san/shell/global_status.h"
#include "clients/san/shell/list_output_frame.h"
#include "clients/san/link/server_connection.h"
#include "tests/clients/san_events_tests/san_events_support.h"
#include "tests/clients/support/echo_counter.h"
#include "tests/events/daemon_process.h"
#include "tests/events/sim_rig.h"

using namespace san;
using namespace std::chrono_literals;

namespace {


// The log lines of an event's description.
std::vector<std::string> LogLines(const std::string &log, const std::string &description) {
  std::vector<std::string> found;
  for (const std::string &line : santest::Lines(log))
    if (line.size() >= description.size() && line.compare(line.size() - description.size(), description.size(), description) == 0)
      found.push_back(line);
  return found;
}

} // namespace

TEST(SanEventsEndToEnd, RaisedEventsAreShownLoggedAndAlerted) {
  santest::UseUtc();
  evtest::SimRig rig;
  if (auto why = rig.start(); !why.empty()) FAIL() << why;
  ASSERT_TRUE(evtest::built("kivevent"));

  kivtest::TempDir dir;
  const std::string recorder = santest::WriteRecorder(dir), out = dir.file("alerts"), log = dir.file("events.log");
  InitEventTable();
  clienttest::ScriptedBoxes boxes;
  ClientContext context;
  context.interaction = &boxes;
  CClientApp app(context);
  app.Connection().m_NewInterface = 1; // FSI: code 28 can carry the controller's own event
  app.settings.event_log_file = log;
  // Serious events: the recorder with the ID, server and device address;
  // critical ones: the same after 11 s, longer than kivevent waits for
  // the echo (ten retry intervals of 1 s), so it sends the packet again.
  std::array<LaunchAlert, 4> launch{};
  launch[0] = {1, 0x02, recorder + " " + out + " %i %S %d"};
  launch[1] = {1, 0x01, "sleep 11; " + recorder + " " + out + " slow %q"};
  app.SetAlertSettings(app.LogSettings(), launch);
  std::unique_ptr<CListOutputFrame> viewer(app.CreateLogViewer());
  CGlobalStatus view; // events from servers are taken while it exists
  app.m_pGlobalStatus = &view;

  const plat::SocketTable sockets = clienttest::EchoCountingSockets();
  common::EventListenerOptions o;
  o.port = 0;
  o.interaction = &boxes;
  o.sockets = &sockets;
  o.handler = [&](const sockaddr_in *sender, uint8_t *packet, size_t length) {
    app.OnControllerEvent(sender, packet, length);
  };
  common::EventListener listener(o);
  ASSERT_EQ(listener.Start(), 0);
  ASSERT_TRUE(clienttest::WaitUntil([&] { return listener.ListeningPort() != 0; }));
  // Keep-alives every second (code 516) come along and must leave no trace.
  evtest::ProgramGroup kivevent("kivevent",
                                {"-g", std::to_string(rig.port()), "-s", "1", "-k", "1", "-e",
                                 std::to_string(listener.ListeningPort()), "-i", "1", "-h", "127.0.0.1"},
                                dir.path());
  // The events are raised once kivevent's child has read the event count.
  ASSERT_TRUE(clienttest::WaitForKeepAliveEcho(60s)) << kivevent.err();

  ASSERT_TRUE(rig.raise("san0a", 12, {0, 1, 0}));  // external: listed
  ASSERT_TRUE(rig.raise("pci0", 392));            // internal: logged only
  ASSERT_TRUE(rig.control(R"({"cmd":"event","controller":"san0a","code":28,"channel":0,"target":2,)"
                          R"("sense":"7000020000000000000000000401"})"));
  ASSERT_TRUE(rig.control(R"({"cmd":"event","controller":"san0a","code":28,"sense":"7000090000000000000000008188"})"));
  ASSERT_TRUE(rig.raise("san0a", 20, {0, 3, 0})); // critical: the slow alert

  const std::string slow_done = "slow";
  bool arrived = clienttest::WaitUntil(
      [&] {
        QApplication::processEvents();
        auto lines = santest::Lines(out);
        return std::find(lines.begin(), lines.end(), slow_done) != lines.end() && clienttest::EchoesOf(20) >= 2;
      },
      90s);
  QApplication::processEvents();
  listener.Stop();
  kivevent.stop();
  ASSERT_TRUE(arrived) << "alerts: " << kivtest::read_file(out) << "\nlog:\n" << kivtest::read_file(log)
                       << "\nkivevent: " << kivevent.err();

  // Rows: the external controller's events only, in arrival order.
  std::vector<std::string> descriptions;
  for (const EventRow &row : viewer->ListControl()->Model().Rows()) descriptions.push_back(row.cells[5]);
  EXPECT_EQ(descriptions, (std::vector<std::string>{"A physical disk has failed.", "Request Sense Data available. 2/04/01",
                                                     "Battery present.", "SCSI command abort on physical disk."}));
  // Log lines: the external controller's type name, the internal one's
  // unknown; the resend logged once; no keep-alive.
  auto failed = LogLines(log, "A physical disk has failed.");
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_EQ(failed[0].substr(38, 8), "QRC900SS");
  auto internal = LogLines(log, "Battery present.");
  ASSERT_EQ(internal.size(), 2u);
  EXPECT_EQ(internal[0].substr(38, 8), "UNKNOWN ");
  EXPECT_EQ(internal[1].substr(38, 8), "QRC900SS"); // the FSI event 392
  EXPECT_EQ(LogLines(log, "SCSI command abort on physical disk.").size(), 1u);
  EXPECT_TRUE(LogLines(log, "Server alive.").empty());

  // The recorder got the fields as separate arguments; the slow alert ran once.
  const auto &row = viewer->ListControl()->Model().Rows().at(0);
  std::vector<std::string> want = {"12", row.cells[2]};
  for (size_t i = 0, j; i < row.cells[4].size(); i = j + 1) {
    j = row.cells[4].find(' ', i);
    if (j == std::string::npos) j = row.cells[4].size();
    if (j > i) want.push_back(row.cells[4].substr(i, j - i));
  }
  want.push_back("--");
  auto lines = santest::Lines(out);
  ASSERT_GE(lines.size(), want.size());
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + long(want.size())), want);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), slow_done), 1);
  EXPECT_GE(clienttest::EchoesOf(20), 2); // the resend was echoed
  EXPECT_GE(clienttest::EchoesOf(516), 1);
}
