// An event raised on the simulated host reaches kiv2cl: kivdrvd fetches it,
// kivevent forwards it to the host client's listener, and the application
// lists it, logs it and raises the alerts its effective alarms word names.
#include <QApplication>
#include <gtest/gtest.h>

#include "clients/common/events/alert_mail.h"
#include "clients/host/events/event_intake.h"
#include "clients/host/shell/list_output_frame.h"
#include "clients/host/shell/alarm_sound.h"
#include "clients/host/shell/client_app.h"
#include "clients/platform/sockets.h"
#include "protocol/bytes.h"
#include "tests/clients/host_events_tests/host_events_support.h"
#include "tests/clients/support/mail_sink.h"
#include "tests/clients/support/echo_counter.h"
#include "tests/events/daemon_process.h"
#include "tests/events/sim_rig.h"

using namespace host;
using namespace hostevents;
using namespace std::chrono_literals;

namespace {

// kiv2cl as the event tests run it: its status list naming the rig's host,
// its boxes scripted, events logged to `log`.
struct Client {
  explicit Client(const std::string &log) {
    plat::LoadSocketLibrary();
    status.Add("127.0.0.1");
    app.m_GlobalStatus = &status;
    app.m_Interaction = &boxes;
    app.m_PlatformFlag = 0;
    app.m_EventPort = 0;
    app.m_LogSettings = {true, false, log};
  }
  clienttest::ScriptedBoxes boxes;
  StatusList status;
  CClientApp app;
};

// kivevent between the rig's kivdrvd and the application's listener, once
// its child has read the event count (a keep-alive echoed); nullptr when
// the listener or kivevent did not come up (a failure of the test).
std::unique_ptr<evtest::ProgramGroup> StartForwarding(evtest::SimRig &rig, CClientApp &app,
                                                      const plat::SocketTable &sockets, const std::string &folder) {
  StartEventListener(app, &sockets);
  uint16_t port = 0;
  EXPECT_TRUE(clienttest::WaitUntil([&] { return (port = TheEventListener()->ListeningPort()) != 0; }));
  auto kivevent = std::make_unique<evtest::ProgramGroup>(
      "kivevent",
      std::vector<std::string>{"-g", std::to_string(rig.port()), "-s", "1", "-k", "1", "-e", std::to_string(port),
                               "-i", "1", "-h", "127.0.0.1"},
      folder);
  const bool echoed = clienttest::WaitForKeepAliveEcho(60s);
  EXPECT_TRUE(echoed) << kivevent->err();
  return port && echoed ? std::move(kivevent) : nullptr;
}

} // namespace

TEST(HostEventsEndToEnd, ARaisedEventIsListedLoggedAndAlertedAsItsAlarmsSay) {
  clienttest::UseUtc();
  evtest::SimRig rig;
  if (auto why = rig.start(); !why.empty()) FAIL() << why;
  ASSERT_TRUE(evtest::built("kivevent"));
  clienttest::MailSink sink;
  ASSERT_TRUE(sink.ready());

  kivtest::TempDir dir;
  ASSERT_TRUE(kivtest::write_file(dir.file("platform.ini"), "[MAIL]\nSERVER=" + sink.url() + "\n"));
  ApplyBrand(kBrandTable[0], std::nullopt);
  common::SetMailSetup({dir.path(), "kiv2cl", GetBrandValues().alert_prefix});
  ASSERT_EQ(common::LoadMapiLibrary(), 0);
  ResetEventDefinitions();
  // Event 12 mails and launches; its pager and fax entries must stay quiet.
  SetAlarms(12, 1u << 2 | 1u << 4);

  Client client(dir.file("kiv2cl.log"));
  CClientApp &app = client.app;
  const std::string recorder = clienttest::WriteRecorder(dir), out = dir.file("alerts");
  AlertSettings alerts;
  alerts.emails = {{"ops@example.com", "Kiv Alert! disk", 1}};
  alerts.launch_apps = {{recorder + " " + out + " launched", 0, 1}};
  alerts.faxes = {{"5551234", "Head", 1, 0}};
  alerts.pagers = {{"ATDT", "5551234", "#", ",,,,", "ATZ", "ATH0", "", "", "", 0, 1}};
  app.SetAlerts(alerts);
  std::unique_ptr<CListOutputFrame> viewer(app.CreateLogViewer());

  const plat::SocketTable sockets = clienttest::EchoCountingSockets();
  // The event is raised once kivevent's child has read the event count.
  const std::unique_ptr<evtest::ProgramGroup> kivevent = StartForwarding(rig, app, sockets, dir.path());
  ASSERT_NE(kivevent, nullptr);

  ASSERT_TRUE(rig.raise("pci0", 12, {0, 1, 0}));
  const bool arrived = clienttest::WaitUntil(
      [&] {
        QApplication::processEvents();
        return clienttest::EchoesOf(12) >= 1 && clienttest::Lines(out).size() == 2 && sink.Messages().size() == 1;
      },
      60s);
  StopEventListener();
  kivevent->stop();
  QApplication::processEvents();
  ASSERT_TRUE(arrived) << "log:\n" << kivtest::read_file(dir.file("kiv2cl.log")) << "\nkivevent: " << kivevent->err();

  const auto &rows = viewer->ListControl()->Model().Rows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].cells[0].substr(3), "-12");
  EXPECT_EQ(rows[0].cells[2], "127.0.0.1 ");
  const auto log = clienttest::Lines(dir.file("kiv2cl.log"));
  ASSERT_EQ(log.size(), 3u); // titles and the one event; no keep-alive
  EXPECT_EQ(log[2].substr(0, 6), rows[0].cells[0]);
  EXPECT_EQ(clienttest::EchoesOf(12), 1);
  EXPECT_GE(clienttest::EchoesOf(516), 1);
  EXPECT_EQ(clienttest::Lines(out), (std::vector<std::string>{"launched", "--"}));
  EXPECT_EQ(clienttest::MailHeader(sink.Messages()[0], "Subject"), "Kiv Alert! disk");
  EXPECT_TRUE(client.boxes.Boxes().empty()); // no fax notice: the fax bit is clear
  EXPECT_FALSE(TheAlarm().IsOn());
  EXPECT_EQ(app.ServerGroups().groups.at(0), (common::ServerGroup{"Discovered", "127.0.0.1 "}));
  common::FreeMapiLibrary();
}

// A consistency check started on pci0's logical drive 0 runs to its end on
// the simulated clock; the controller's end event comes through kivdrvd and
// kivevent into kiv2cl's list and log.
TEST(HostEventsEndToEnd, TheEndOfAConsistencyCheckIsListed) {
  clienttest::UseUtc();
  evtest::SimRig rig;
  if (auto why = rig.start(); !why.empty()) FAIL() << why;
  ASSERT_TRUE(evtest::built("kivevent"));
  kivtest::TempDir dir;
  ResetEventDefinitions();
  Client client(dir.file("kiv2cl.log"));
  CClientApp &app = client.app;
  std::unique_ptr<CListOutputFrame> viewer(app.CreateLogViewer());
  const plat::SocketTable sockets = clienttest::EchoCountingSockets();
  const std::unique_ptr<evtest::ProgramGroup> kivevent = StartForwarding(rig, app, sockets, dir.path());
  ASSERT_NE(kivevent, nullptr);

  constexpr uint8_t kStartCheck = 140;
  ASSERT_EQ(rig.start_operation(0, 0, kStartCheck), 0u);
  ASSERT_TRUE(rig.control(R"({"cmd":"step","ms":3600000})"));
  const std::string finished = "Consistency check is finished.";
  auto listed = [&] {
    for (const auto &row : viewer->ListControl()->Model().Rows())
      if (std::find(row.cells.begin(), row.cells.end(), finished) != row.cells.end()) return true;
    return false;
  };
  const bool arrived = clienttest::WaitUntil(
      [&] {
        QApplication::processEvents();
        return listed();
      },
      60s);
  StopEventListener();
  kivevent->stop();
  QApplication::processEvents();
  ASSERT_TRUE(arrived) << "log:\n" << kivtest::read_file(dir.file("kiv2cl.log")) << "\nkivevent: " << kivevent->err();
  const std::string log = kivtest::read_file(dir.file("kiv2cl.log"));
  EXPECT_NE(log.find(finished), std::string::npos) << log;
}
