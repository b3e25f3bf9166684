// kiv2cl's alert dispatch: pages to a fake modem on a pseudo-terminal, mail
// to a local SMTP sink, faxes without a route, and launched programs whose
// arguments a recorder writes down.
#include <filesystem>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <gtest/gtest.h>

#include "clients/common/events/alert_mail.h"
#include "clients/common/events/comm_channel.h"
#include "tests/clients/host_events_tests/host_events_support.h"
#include "tests/clients/support/mail_sink.h"
#include "tests/clients/support/pty_pair.h"

using namespace host;
using namespace hostevents;
using clienttest::Lines;

namespace {

constexpr uint32_t kPager = 1u << 0, kFax = 1u << 1, kEmail = 1u << 2, kLaunch = 1u << 4;

// The channel's clock: its waits are instant, but the one after a page's
// hang-up string lasts until the fake modem has heard the whole page (the
// port's close purges what it has not sent yet).
class ModemClock : public plat::FakeClock {
public:
  std::function<void(size_t sleeps)> on_sleep;
  void SleepMs(uint32_t ms) override {
    plat::FakeClock::SleepMs(ms);
    if (on_sleep) on_sleep(Sleeps().size());
  }
};

class PagerDispatch : public clienttest::PtyPair {
protected:
  // The channel on COM1 (the near end).
  void SetUp() override {
    PtyPair::SetUp();
    common::CommEnvironment env;
    env.platform.com_devices[0] = near_;
    env.clock = &clock_;
    env.closing = &app_.m_Closing;
    common::InitCommChannel(nullptr, [](common::CommLineSettings &line) { line.port = 1; }, env);
    ASSERT_EQ(modem_.Open(far_), 0);
    ASSERT_EQ(modem_.Configure({19200, 8, 0, 0, 0}), 0);
    clock_.on_sleep = [this](size_t sleeps) {
      if (sleeps % 3 == 0) {
        EXPECT_TRUE(HearUntil("ATH0\r")) << heard_;
      }
    };
  }
  bool HearUntil(const std::string &end) {
    char buf[128];
    return clienttest::WaitUntil([&] {
      const long n = modem_.Read(buf, sizeof buf, 50);
      if (n > 0) heard_.append(buf, size_t(n));
      return heard_.size() >= end.size() && heard_.compare(heard_.size() - end.size(), end.size(), end) == 0;
    });
  }
  void TearDown() override {
    common::CloseCommChannel();
    PtyPair::TearDown();
  }

  CClientApp app_;
  ModemClock clock_;
  plat::SerialPort modem_;
  std::string heard_;
};

CPagerRecipient Pager(const std::string &number) {
  return {"ATDT", number, "#", ",,,,", "ATZ", "ATH0", "", "", "", 0, 1};
}

} // namespace

TEST_F(PagerDispatch, NumericAndTextPagesWithTheirWaits) {
  AlertSettings alerts;
  alerts.pagers = {Pager("5551234")};
  app_.SetAlerts(alerts);
  app_.DispatchAlerts(kPager, 128, 'I', "alpha", "ctl: 0 ", "Consistency check is started.");
  EXPECT_EQ(heard_, "ATZ\rATDT5551234#,,,,128\rATH0\r");
  EXPECT_EQ(clock_.Sleeps(), (std::vector<uint32_t>{1000, 18000, 5000}));
  EXPECT_EQ(common::TheCommChannel().connected, 0); // closed after the list

  heard_.clear();
  alerts.text_pager = 1;
  app_.SetAlerts(alerts);
  app_.DispatchAlerts(kPager, 12, 'S', "alpha", "ctl: 0 ", "Disk failed.");
  EXPECT_EQ(heard_, "ATZ\rATDT5551234#,,,,S0012 ctl: 0  Disk failed.\rATH0\r");
}

TEST_F(PagerDispatch, ClosingBetweenPagesClosesThePort) {
  auto hear = clock_.on_sleep;
  clock_.on_sleep = [&](size_t sleeps) {
    hear(sleeps);
    if (sleeps == 3) app_.m_Closing = true;
  };
  AlertSettings alerts;
  alerts.pagers = {Pager("1"), Pager("2")};
  app_.SetAlerts(alerts);
  app_.DispatchAlerts(kPager, 7, 'I', "a", "s", "d");
  EXPECT_EQ(heard_, "ATZ\rATDT1#,,,,7\rATH0\r"); // nothing of the second page
  EXPECT_EQ(clock_.Sleeps().size(), 3u);
  EXPECT_EQ(common::TheCommChannel().connected, 0);
  app_.m_Closing = false;
  EXPECT_EQ(common::OpenCommPort(), 1); // the port was given back
  common::CloseCommPort();
}

// A port above COM4 is the TELNET device that platform.ini in the data
// folder names (here the pseudo-terminal): the channel the program sets
// up from its settings file pages the modem on the far end through it.
TEST_F(PagerDispatch, PortFiveIsTheTelnetDevicePlatformIniNames) {
  kivtest::TempDir data;
  ASSERT_TRUE(kivtest::write_file(data.file("platform.ini"), "[SERIAL]\nTELNET=" + near_ + "\n"));
  ASSERT_TRUE(kivtest::write_file(data.file("kiv2cl.ini"), "[COMM_SECTION]\nCOMM_SETTING=5,19200l,0,8,0,2\n"));
  app_.m_Start.data_folder = data.path();
  app_.m_SettingsContext.path = data.file("kiv2cl.ini");
  app_.m_Clock = &clock_;
  ASSERT_EQ(app_.InitCommChannel(nullptr), 1);
  EXPECT_EQ(common::TheCommChannel().line.port, 5);
  AlertSettings alerts;
  alerts.pagers = {Pager("5551234")};
  app_.SetAlerts(alerts);
  app_.DispatchAlerts(kPager, 128, 'I', "alpha", "ctl: 0 ", "Consistency check is started.");
  EXPECT_EQ(heard_, "ATZ\rATDT5551234#,,,,128\rATH0\r");
  EXPECT_EQ(common::TheCommChannel().connected, 0);
}

// The README's line redirector (socat UNIX-LISTEN:...,fork TCP:...) with
// nothing at the modem host's port takes the connection and closes it. The
// page's writes then fail as any write to a dead line does: the page keeps
// its waits, the port is closed, and the alerts after the pager still go
// out.
TEST(HostDispatch, APageThroughARedirectorThatClosesFailsQuietlyAndTheAlertsGoOn) {
  kivtest::TempDir dir;
  // A port bound but not listening: every connection to it is refused.
  const int refusing = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(refusing, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ASSERT_EQ(::bind(refusing, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
  ASSERT_EQ(::getsockname(refusing, reinterpret_cast<sockaddr *>(&address), &length), 0);
  const std::string line = dir.file("telnet.sock");
  kivtest::ChildProcess redirector(
      "/usr/bin/socat", {"UNIX-LISTEN:" + line + ",fork", "TCP:127.0.0.1:" + std::to_string(ntohs(address.sin_port))});
  // Listening once a connection is taken (the file is there from bind on).
  ASSERT_TRUE(clienttest::WaitUntil([&] {
    plat::SerialPort probe;
    return probe.Open(line) == 0;
  }));

  ASSERT_TRUE(kivtest::write_file(dir.file("platform.ini"), "[SERIAL]\nTELNET=" + line + "\n"));
  ASSERT_TRUE(kivtest::write_file(dir.file("kiv2cl.ini"), "[COMM_SECTION]\nCOMM_SETTING=5,19200l,0,8,0,2\n"));
  clienttest::ScriptedBoxes boxes;
  CClientApp app;
  app.m_Interaction = &boxes;
  app.m_Start.data_folder = dir.path();
  app.m_SettingsContext.path = dir.file("kiv2cl.ini");
  ModemClock clock;
  app.m_Clock = &clock;
  // The dial string goes out once the redirector has hung up.
  clock.on_sleep = [](size_t sleeps) {
    if (sleeps != 1) return;
    EXPECT_TRUE(clienttest::WaitUntil([] {
      pollfd p{common::TheCommChannel().port.Descriptor(), POLLRDHUP, 0};
      return ::poll(&p, 1, 0) == 1 && (p.revents & (POLLRDHUP | POLLHUP));
    }));
  };
  ASSERT_EQ(app.InitCommChannel(nullptr), 1);
  ASSERT_EQ(common::TheCommChannel().line.port, 5);
  const std::string recorder = clienttest::WriteRecorder(dir), out = dir.file("argv");
  AlertSettings alerts;
  alerts.pagers = {Pager("5551234")};
  alerts.launch_apps = {{recorder + " " + out + " after-the-page", 0, 1}};
  app.SetAlerts(alerts);

  app.DispatchAlerts(kPager | kLaunch, 128, 'I', "alpha", "ctl: 0 ", "Consistency check is started.");
  EXPECT_EQ(clock.Sleeps(), (std::vector<uint32_t>{1000, 18000, 5000}));
  EXPECT_EQ(common::TheCommChannel().connected, 0);
  ASSERT_TRUE(clienttest::WaitUntil([&] { return Lines(out) == std::vector<std::string>{"after-the-page", "--"}; }));
  EXPECT_TRUE(boxes.Boxes().empty());
  common::CloseCommChannel();
  ::close(refusing);
}

TEST(HostDispatch, MailGoesToSixteenOfSeventeenAndFaxesAreRefusedOnce) {
  clienttest::MailSink sink;
  ASSERT_TRUE(sink.ready());
  kivtest::TempDir folder;
  ASSERT_TRUE(kivtest::write_file(folder.file("platform.ini"), "[MAIL]\nSERVER=" + sink.url() + "\n"));
  ApplyBrand(kBrandTable[0], std::nullopt);
  common::SetMailSetup({folder.path(), "kiv2cl", GetBrandValues().alert_prefix});
  ASSERT_EQ(common::LoadMapiLibrary(), 0);
  clienttest::ScriptedBoxes boxes;
  CClientApp app;
  app.m_Interaction = &boxes;
  AlertSettings alerts;
  std::string seventeen;
  for (int i = 1; i <= 17; ++i) seventeen += "r" + std::to_string(i) + "@example.com;";
  alerts.emails = {{seventeen, "Kiv Alert! disk", 1}, {"off@example.com", "x", 0}, {"", "x", 1}};
  alerts.faxes = {{"5551234", "Head", 1, 0}, {"5550000", "Head", 0, 0}};
  app.SetAlerts(alerts);
  const std::string notice =
      "Fax alert not sent to 5551234: faxes need a fax user script (FAXUSERSCRIPT) on this system.";
  boxes.ExpectBox(notice, plat::IDOK);

  app.DispatchAlerts(kEmail | kFax, 12, 'C', "alpha", "ctl: 0 chn: 1 tgt: 2 ", "A physical disk has failed.");
  app.DispatchAlerts(kFax, 12, 'C', "alpha", "ctl: 0 chn: 1 tgt: 2 ", "A physical disk has failed.");
  ASSERT_TRUE(clienttest::WaitUntil([&] { return sink.Messages().size() == 1; }));
  const std::string m = sink.Messages()[0];
  EXPECT_EQ(clienttest::MailHeader(m, "Subject"), "Kiv Alert! disk");
  const std::string to = clienttest::MailHeader(m, "To");
  EXPECT_NE(to.find("r16@example.com"), std::string::npos) << to;
  EXPECT_EQ(to.find("r17@example.com"), std::string::npos) << to;
  EXPECT_NE(m.find("C  12 alpha ctl: 0 chn: 1 tgt: 2  A physical disk has failed."), std::string::npos) << m;
  EXPECT_NE(m.find("Kiv Manager"), std::string::npos) << m;
  // The notice is queued, not waited for; once per number and run.
  EXPECT_TRUE(boxes.Boxes().empty());
  QApplication::processEvents();
  EXPECT_EQ(boxes.Boxes().size(), 1u);
  EXPECT_TRUE(boxes.AllExpectedShown());
  EXPECT_EQ(sink.Messages().size(), 1u); // no fax went out as mail
  common::FreeMapiLibrary();
}

TEST(HostDispatch, LaunchedProgramsGetTheirWordsVerbatim) {
  kivtest::TempDir dir;
  const std::string recorder = clienttest::WriteRecorder(dir), out = dir.file("argv"), marker = dir.file("ran");
  clienttest::ScriptedBoxes boxes;
  CClientApp app;
  app.m_Interaction = &boxes;
  AlertSettings alerts;
  alerts.launch_apps = {{recorder + " " + out + " \"a b\" 'c;d' $(touch " + marker + ") \\\"q", 0, 1},
                        {dir.file("missing-program") + " x", 0, 1},
                        {"", 0, 1},
                        {recorder + " " + out + " second", 0, 1},
                        {recorder + " " + out + " disabled", 0, 0}};
  app.SetAlerts(alerts);
  boxes.ExpectBox(dir.file("missing-program") + " x cann't be started.", plat::IDOK);
  app.DispatchAlerts(kLaunch, 1, 'I', "alpha", "s", "d");
  ASSERT_TRUE(clienttest::WaitUntil([&] {
    const auto lines = Lines(out);
    return std::count(lines.begin(), lines.end(), "--") == 2;
  }));
  auto lines = Lines(out);
  // The two programs may finish in either order.
  const std::vector<std::string> first = {"a b", "'c;d'", "$(touch", marker + ")", "\"q", "--"},
                                 second = {"second", "--"};
  const bool first_first = lines[0] == "a b";
  std::vector<std::string> want = first_first ? first : second;
  want.insert(want.end(), (first_first ? second : first).begin(), (first_first ? second : first).end());
  EXPECT_EQ(lines, want);
  EXPECT_FALSE(std::filesystem::exists(marker));
  EXPECT_TRUE(boxes.AllExpectedShown());
  const auto shown = boxes.Boxes();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].icon, plat::BoxIcon::Error);
}

TEST(HostDispatch, LaunchOnceWaitsForTheLastStartToEnd) {
  kivtest::TempDir dir;
  const std::string script = dir.file("once.sh"), out = dir.file("runs"), stop = dir.file("stop");
  // Each run waits for the stop file and takes it; it ends with the folder.
  kivtest::write_file(script, "#!/bin/sh\necho run >> '" + out + "'\nwhile [ ! -e '" + stop + "' ] && [ -d '" +
                                  dir.path() + "' ]; do sleep 0.05; done\nrm -f '" + stop + "'\n");
  chmod(script.c_str(), 0755);
  CClientApp app;
  AlertSettings alerts;
  alerts.launch_apps = {{script, 1, 1}};
  app.SetAlerts(alerts);
  app.DispatchAlerts(kLaunch, 1, 'I', "a", "s", "d");
  ASSERT_TRUE(clienttest::WaitUntil([&] { return Lines(out).size() == 1; }));
  app.DispatchAlerts(kLaunch, 1, 'I', "a", "s", "d"); // still running: not again
  kivtest::write_file(stop, "");
  // Once it ended, the next event starts it again, and that run waits.
  ASSERT_TRUE(clienttest::WaitUntil([&] {
    app.DispatchAlerts(kLaunch, 1, 'I', "a", "s", "d");
    return Lines(out).size() == 2;
  }));
  for (int i = 0; i < 5; ++i) app.DispatchAlerts(kLaunch, 1, 'I', "a", "s", "d");
  EXPECT_EQ(Lines(out).size(), 2u);
  kivtest::write_file(stop, ""); // lets the second run end
}
