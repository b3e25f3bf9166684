// kivevlog as a program: its command line, a log it cannot open, a daemon
// that does not serve the event requests, and the entries of events raised
// on the simulated host (through kivdrvd's ring and health monitor), also
// across a kivdrvd restart.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <string>
#include <sys/stat.h>
#include <thread>

#include "protocol/status.h"
#include "tests/events/daemon_process.h"
#include "tests/events/sim_rig.h"
#include "tests/support/process.h"
#include "tests/vxllib/fake_daemon.h"
#include "vxllib/vxl_names.h"

namespace {

using evtest::ProgramGroup;
using namespace std::chrono_literals;

TEST(KivevlogProgram, LogThatCannotBeOpened) {
  kivtest::TempDir dir("kivevlog-");
  for (const std::string &path : {dir.path(), dir.file("missing/events.log")}) {
    ProgramGroup p("kivevlog", {"-f", path, "-i", "1"}, dir.path());
    EXPECT_EQ(p.wait_exit(10s), 1) << path;
    const int err = path == dir.path() ? EISDIR : ENOENT;
    EXPECT_EQ(p.out(), "can not open " + path + ", errno=" + std::to_string(err) + " " + strerror(err) + "\n");
    EXPECT_EQ(p.err(), "");
  }
  struct stat st;
  EXPECT_NE(stat(dir.file("missing").c_str(), &st), 0); // nothing was made
}

TEST(KivevlogProgram, RefusedCommandLines) {
  kivtest::TempDir dir("kivevlog-");
  const std::string usage = "Usage: kivevlog [-f <logfile>] [ -i <port> ]\n"
                            "    -f <logfile> : Event log file name, default stdout.\n";
  struct Case {
    std::vector<std::string> args;
    std::string error;
    int port;
  };
  const Case cases[] = {
      {{"-x"}, "Invalid option", 43162},
      {{"-i"}, "Invalid option", 43162},
      {{"-i", "2000", "-i", "65536"}, "65536", 2000},
      {{"-i", "0"}, "0", 43162},
      {{"-i", "port"}, "port", 43162},
  };
  for (const auto &c : cases) {
    ProgramGroup p("kivevlog", c.args, dir.path());
    EXPECT_EQ(p.wait_exit(10s), 2) << c.error;
    EXPECT_EQ(p.out(), "Error: " + c.error + "\n" + usage + "    -i <port>    : Driver IPC port, default " +
                           std::to_string(c.port) + ".\nLegend: [optional arguments], <argument descriptions>.\n");
  }
}

TEST(KivevlogProgram, StatusItCannotGoOnFromEndsWithOne) {
  // A daemon that serves everything but the event requests (as kivdrvd
  // before its ring): the logger says so and ends with 1, logging nothing.
  vxltest::FakeDaemon daemon([](vxltest::FakeConnection &c, const vxltest::Request &req) {
    std::vector<uint8_t> rec = req.payload;
    const bool event = req.header.cmd == proto::QRCIOC_GETEVENTWAIT || req.header.cmd == proto::QRCIOC_GETEVENTCOUNT;
    if (rec.size() >= 4 && event) proto::put_u32le(rec.data(), proto::status::kUnknownRequest);
    c.send_ack();
    c.reply(req, rec);
  });
  kivtest::TempDir dir("kivevlog-");
  ProgramGroup p("kivevlog", {"-i", std::to_string(daemon.port()), "-f", dir.file("events.log")}, dir.path());
  EXPECT_EQ(p.wait_exit(20s), 1);
  EXPECT_EQ(p.err(), "kivevlog: vxl_getevent failed with return code 0xf224\n");
  EXPECT_EQ(kivtest::read_file(dir.file("events.log")), "");
}

// ---- Raised events on the simulated host.

class KivevlogLogging : public ::testing::Test {
protected:
  void start_rig() {
    std::string why = rig.start();
    if (!why.empty()) FAIL() << why;
  }
  std::unique_ptr<ProgramGroup> start_logger() {
    return std::make_unique<ProgramGroup>("kivevlog", std::vector<std::string>{"-i", std::to_string(rig.port()), "-f", log()},
                                          dir.path());
  }
  std::string log() const { return dir.file("events.log"); }
  std::string log_text() const { return kivtest::read_file(log()); }
  // The entry for a ring record, up to "logged at " (the rest is the time
  // of writing).
  static std::string entry_head(const proto::EventInfo &ev, uint32_t code) {
    setenv("TZ", "UTC", 1);
    tzset();
    char head[256], when[32];
    time_t t = ev.ei_Time;
    ctime_r(&t, when);
    when[24] = 0;
    snprintf(head, sizeof head, "SeqNo=%u ctl=%u chn=%u tgt=%u lun=%u Event=%4X:%s\n  occurred at %s and logged at ",
             ev.ei_SeqNo, ev.ei_ControllerNo, ev.ei_ChannelNo, ev.ei_TargetID, ev.ei_LunID, code,
             vxl::vxl_eventname(code), when);
    return head;
  }
  // The event count once the monitor has fetched every event there is.
  uint32_t stable_count() {
    const uint32_t n = rig.settled_count();
    EXPECT_NE(n, 0u) << "the health passes stopped";
    return n;
  }
  kivtest::TempDir dir{"kivevlog-"};
  evtest::SimRig rig;
};

TEST_F(KivevlogLogging, EntriesOfRaisedEvents) {
  EVTEST_START(start_rig());
  auto logger = start_logger();
  const uint32_t first = stable_count();
  ASSERT_TRUE(kivtest::wait_until([&] { return log_text().find("SeqNo=" + std::to_string(first - 1) + " ") != std::string::npos; }, 20s))
      << log_text();
  // A vendor-unique sense event of an external controller carries the
  // controller's own code (0x123); a 702 gets its sense line.
  // The daemon packs the detail word from the event's sense bytes 0, 2, 12
  // and 13.
  ASSERT_TRUE(rig.control(R"({"cmd": "event_page", "controller": "san0a", "code": 28, "target": 2,
                              "sense": "00 00 09 00 00 00 00 00 00 00 00 00 81 23 00 00"})"));
  ASSERT_TRUE(rig.control(R"({"cmd": "event_page", "controller": "san0a", "code": 702, "target": 3,
                              "sense": "70 00 04 00 00 00 00 00 00 00 00 00 03 02 00 00"})"));
  ASSERT_TRUE(rig.wait_count(first + 2));
  ASSERT_TRUE(kivtest::wait_until([&] { return log_text().find("SeqNo=" + std::to_string(first + 1) + " ") != std::string::npos; }, 20s))
      << log_text();
  const std::string text = log_text();
  auto sense = rig.event(first), request = rig.event(first + 1);
  ASSERT_TRUE(sense && request);
  ASSERT_EQ(sense->ei_EventCode, 28u);
  ASSERT_EQ(sense->ei_Spec, 0x00098123u);
  ASSERT_EQ(request->ei_EventCode, 702u);

  const std::string one = entry_head(*sense, 0x123), two = entry_head(*request, 702);
  const size_t at_one = text.find(one), at_two = text.find(two);
  ASSERT_NE(at_one, std::string::npos) << one << "\n---\n" << text;
  ASSERT_NE(at_two, std::string::npos) << two << "\n---\n" << text;
  // "logged at" a ctime text, an empty line, then the next entry (no sense line).
  EXPECT_EQ(text.substr(at_one + one.size() + 24, 2), "\n\n");
  EXPECT_EQ(at_one + one.size() + 26, at_two);
  EXPECT_EQ(text.substr(at_two + two.size() + 24), "\n\n  Sense  4/03/02\n");
}

TEST_F(KivevlogLogging, LateStartBeginsAtTheOldestHeldEvent) {
  rig.preload("pci0", 0x19E, 300);
  EVTEST_START(start_rig());
  const uint32_t count = stable_count();
  ASSERT_GT(count, 300u);
  auto logger = start_logger();
  ASSERT_TRUE(kivtest::wait_until([&] { return !log_text().empty(); }, 20s));
  EXPECT_EQ(log_text().rfind("SeqNo=" + std::to_string(count - 256) + " ", 0), 0u) << log_text().substr(0, 200);
}

TEST_F(KivevlogLogging, LogsEventsRaisedAfterADaemonRestart) {
  EVTEST_START(start_rig());
  auto logger = start_logger();
  ASSERT_TRUE(rig.restart()) << rig.describe();
  // One raised before the logger has seen the new count can be numbered
  // below its next number and is passed over, so events are raised until
  // some are logged.
  auto logged = [&] { return log_text().find("chn=1 tgt=") != std::string::npos; };
  for (uint32_t target = 0; target < 20 && !logged(); ++target) {
    ASSERT_TRUE(rig.raise("pci0", 0x19E, {1, target, 0}));
    kivtest::wait_until(logged, 4s);
  }
  EXPECT_TRUE(logged()) << log_text();
  EXPECT_NE(log_text().find(" Event= 19E:"), std::string::npos);
  EXPECT_EQ(logger->wait_exit(10ms), std::nullopt); // still running
  EXPECT_EQ(logger->err(), "");
}

} // namespace
