// kivevent as a program, against the real kivdrvd. Keep-alive packets need
// no event from a controller, so the children, ports and resend rules are
// tested with them on any daemon; forwarding raised events goes through
// the daemon's ring and health monitor on the simulated host.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cmath>
#include <ctime>
#include <set>
#include <string>
#include <thread>

#include "protocol/kivs_event_info.h"
#include "tests/events/daemon_process.h"
#include "tests/events/echo_listener.h"
#include "tests/events/sim_rig.h"
#include "tests/support/driver_daemon.h"
#include "tests/support/process.h"

namespace {

using evtest::EchoListener;
using evtest::ListenerMode;
using evtest::ProgramGroup;
using namespace std::chrono_literals;

proto::KivsEventInfo decode(const std::vector<uint8_t> &bytes) {
  proto::KivsEventInfo p;
  EXPECT_EQ(bytes.size(), 44u);
  EXPECT_TRUE(proto::decode_fields(std::span<const uint8_t>(bytes), p));
  return p;
}

std::string port(uint16_t p) { return std::to_string(p); }

// Any kivdrvd: the keep-alive tests need only its connection.
class KiveventProgram : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(daemon.start()) << daemon.describe();
  }
  kivtest::TempDir dir{"kivevent-"};
  kivtest::DriverDaemon daemon;
};

TEST_F(KiveventProgram, RefusedCommandLines) {
  struct Case {
    std::vector<std::string> args;
    std::string first_line;
  };
  const Case cases[] = {
      {{"-q", "-h", "127.0.0.1"}, "Unknown argument"},
      {{"-e", "70000", "-h", "127.0.0.1"}, "70000"},
      {{"-g", "0", "-h", "127.0.0.1"}, "0"},
      {{"-s", "soon", "-h", "127.0.0.1"}, "soon"},
      {{"-k", "5"}, "KIVEVENT: No host or invalid port address"},
  };
  for (const auto &c : cases) {
    ProgramGroup p("kivevent", c.args, dir.path());
    EXPECT_EQ(p.wait_exit(10s), 2) << c.first_line;
    EXPECT_EQ(p.out().rfind(c.first_line + "\nusages: kivevent [-s <scantime>] [-e <port>] [-i <port>] -h <hostname> \n", 0),
              0u)
        << p.out();
    EXPECT_TRUE(p.members().empty()) << c.first_line;
  }
}

// The children let go of the caller's pipes: a shell pipeline ends as soon
// as the command has, while they go on.
TEST_F(KiveventProgram, InAPipelineTheCommandReturnsWhileItsChildrenRun) {
  kivtest::become_subreaper();
  const std::vector<pid_t> before = kivtest::child_pids(); // the daemon and its watcher
  EchoListener listener;
  kivtest::SpawnOptions so;
  so.stdout_path = dir.file("pipeline.out");
  kivtest::ChildProcess sh("/bin/sh", {"-c", "echo x | " + kivtest::bin_path("kivevent") + " -g " +
                                                 port(daemon.port()) + " -s 1 -k 1 -e " + port(listener.port()) +
                                                 " -i " + port(listener.port()) + " -h 127.0.0.1 | cat"},
                           so);
  EXPECT_EQ(sh.wait_exit(10s), 0);
  EXPECT_TRUE(listener.wait_packets(2, 10000)); // keep-alives still come
  for (pid_t k : kivtest::child_pids()) {
    if (std::find(before.begin(), before.end(), k) == before.end()) {
      kivtest::stop_process(k, SIGTERM, 5s);
    }
  }
}

TEST_F(KiveventProgram, TwoChildrenPerHostWithTheValuesBeforeIt) {
  // -i first, then host a, then -e, then host b: a goes to 159 (not
  // listened on here) and to the host port; b to the new SAN port and the
  // host port.
  EchoListener host_port, san_port;
  ProgramGroup p("kivevent",
                 {"-g", port(daemon.port()), "-s", "1", "-k", "1", "-i", port(host_port.port()), "-h", "127.0.0.1", "-e",
                  port(san_port.port()), "-h", "localhost"},
                 dir.path());
  EXPECT_EQ(p.wait_exit(10s), 0); // the parent primes the daemon and ends
  EXPECT_TRUE(p.wait_members(4, 5s));
  EXPECT_EQ(p.members().size(), 4u);
  EXPECT_TRUE(host_port.wait_packets(2, 30000));
  EXPECT_TRUE(san_port.wait_packets(1, 30000));
  p.stop();
  // Each host-port packet came from one of two children: keep-alives of
  // both arrive, at most one per child per second.
  for (const auto &bytes : host_port.packets()) {
    auto k = decode(bytes);
    EXPECT_EQ(k.event_code, 516u);
    EXPECT_EQ(k.detail[3], 17);
  }
}

TEST_F(KiveventProgram, SanChildWithPortZeroEndsAloneAndItsSiblingRuns) {
  EchoListener host_port;
  ProgramGroup p("kivevent", {"-g", port(daemon.port()), "-s", "1", "-k", "2", "-e", "0", "-i", port(host_port.port()),
                              "-h", "127.0.0.1"},
                 dir.path());
  EXPECT_EQ(p.wait_exit(10s), 0);
  ASSERT_TRUE(p.wait_members(2, 5s));
  std::vector<pid_t> children = p.members();
  ASSERT_EQ(children.size(), 2u);
  EXPECT_EQ(p.wait_member(children[0], 5s), 2); // the SAN child, started first
  EXPECT_EQ(p.wait_member(children[1], 500ms), std::nullopt);
  EXPECT_NE(p.out().find("no host or invalid port address\nusages: kivevent"), std::string::npos) << p.out();

  // -k 2: the host child's keep-alives.
  ASSERT_TRUE(host_port.wait_packets(2, 30000));
  auto first = decode(host_port.packets()[0]), second = decode(host_port.packets()[1]);
  for (const auto &k : {first, second}) {
    EXPECT_EQ(k.hdr.cmd, 25);
    EXPECT_EQ(k.event_code, 516u);
    EXPECT_EQ(k.detail, (std::array<uint8_t, 4>{0, 0, 0, 17}));
    EXPECT_EQ(k.seq_no, 0u);
    EXPECT_NEAR(double(k.time), double(time(nullptr)), 30.0);
  }
  EXPECT_GE(second.time, first.time + 2);
}

TEST_F(KiveventProgram, RefusedEchoesBringTheSamePacketAgain) {
  // Wrong sequence number, an instant close and silence, then an echo: the
  // SAN child sends its one keep-alive packet four times, a second apart
  // (ten seconds after the silent listener), and nothing else in between.
  EchoListener san, host;
  san.script({ListenerMode::kWrongSequence, ListenerMode::kCloseAtOnce, ListenerMode::kSilent});
  ProgramGroup p("kivevent", {"-g", port(daemon.port()), "-s", "1", "-k", "1", "-z", "1", "-e", port(san.port()), "-i",
                              port(host.port()), "-h", "127.0.0.1"},
                 dir.path());
  EXPECT_EQ(p.wait_exit(10s), 0);
  ASSERT_TRUE(san.wait_packets(3, 60000)) << p.out();
  const auto packets = san.packets();
  const auto accepted = san.accept_times();
  p.stop();
  // The closed attempt read nothing: the wrong-sequence, silent and echoed
  // attempts each brought the same packet.
  EXPECT_EQ(packets[1], packets[0]);
  EXPECT_EQ(packets[2], packets[0]);
  EXPECT_EQ(decode(packets[0]).event_code, 516u);
  ASSERT_GE(accepted.size(), 4u);
  EXPECT_GE(accepted[1] - accepted[0], 0.9); // the retry interval
  EXPECT_GE(accepted[3] - accepted[2], 10.0); // ten retry intervals for the echo
  EXPECT_NE(p.out().find("-- compare failure"), std::string::npos) << p.out();
  EXPECT_NE(p.out().find("-- read failure"), std::string::npos);
}

// ---- Raised events: kivdrvd's ring and health monitor on the simulated host.

class KiveventForwarding : public ::testing::Test {
protected:
  void SetUp() override {
    std::string why = rig.start();
    if (!why.empty()) FAIL() << why;
  }
  // Starts kivevent -z 1 for both listeners and waits for the two children
  // to read the event count.
  std::unique_ptr<ProgramGroup> forward(EchoListener &san, EchoListener &host, std::vector<std::string> extra = {}) {
    std::vector<std::string> args{"-g", port(rig.port()), "-s", "1", "-z", "1"};
    args.insert(args.end(), extra.begin(), extra.end());
    args.insert(args.end(), {"-e", port(san.port()), "-i", port(host.port()), "-h", "127.0.0.1"});
    auto p = std::make_unique<ProgramGroup>("kivevent", args, dir.path());
    EXPECT_EQ(p->wait_exit(10s), 0);
    EXPECT_TRUE(kivtest::wait_until(
        [&] {
          std::string out = p->out();
          size_t n = 0;
          for (size_t at = 0; (at = out.find("-- beginning event num", at)) != std::string::npos; ++at) ++n;
          return n >= 2;
        },
        20s))
        << p->out();
    return p;
  }
  kivtest::TempDir dir{"kivevent-"};
  evtest::SimRig rig;
};

TEST_F(KiveventForwarding, RaisedEventsReachBothPortsWithTheDriversFields) {
  EchoListener san, host;
  auto p = forward(san, host);
  const uint32_t start = rig.event_count();
  ASSERT_TRUE(rig.raise("pci0", 12, {0, 1, 0}));   // a physical drive failed
  ASSERT_TRUE(rig.raise("san0a", 0x19D));          // controller device start complete
  ASSERT_TRUE(rig.wait_count(start + 2));
  for (EchoListener *l : {&san, &host}) {
    ASSERT_TRUE(l->wait_packets(rig.event_count() - start, 30000)) << p->out();
    std::set<uint32_t> seen;
    for (const auto &bytes : l->packets()) {
      const auto got = decode(bytes);
      EXPECT_GE(got.seq_no, start); // nothing older than the child
      EXPECT_TRUE(seen.insert(got.seq_no).second) << "sent twice: " << got.seq_no;
      auto ev = rig.event(got.seq_no);
      ASSERT_TRUE(ev);
      // The newest number is the ring's when the child read the event: an
      // event is sent as soon as it is held, before later ones are added.
      EXPECT_GE(got.last_seq_no, got.seq_no);
      EXPECT_LE(got.last_seq_no, ev->ei_LastSeqNo);
      ev->ei_LastSeqNo = got.last_seq_no;
      EXPECT_EQ(got, proto::event_packet(*ev, ev->ei_Time)) << got.seq_no;
    }
  }
}

TEST_F(KiveventForwarding, GoesOnFromTheNewCountAfterADaemonRestart) {
  EchoListener san, host;
  auto p = forward(san, host);
  ASSERT_TRUE(rig.restart()) << rig.describe();
  // Events raised on the restarted daemon reach both listeners. (One raised
  // before a child has seen the new count can be numbered below the child's
  // next number and is passed over, so they are raised until some arrive.)
  const uint32_t code = 0x19E; // soft ECC error corrected
  auto arrived = [&](EchoListener &l) {
    for (const auto &b : l.packets())
      if (decode(b).event_code == code) return true;
    return false;
  };
  for (uint32_t target = 0; target < 20 && !(arrived(san) && arrived(host)); ++target) {
    ASSERT_TRUE(rig.raise("pci0", code, {1, target, 0}));
    kivtest::wait_until([&] { return arrived(san) && arrived(host); }, 4s);
  }
  EXPECT_TRUE(arrived(san)) << p->out();
  EXPECT_TRUE(arrived(host)) << p->out();
  EXPECT_EQ(p->members().size(), 2u); // both children still run
}

TEST_F(KiveventForwarding, FarBehindJumpsToTheOldestHeldEvent) {
  EchoListener san, host;
  // The SAN listener keeps its first two connections silent (ten seconds
  // each) while 300 events pass through the 256-entry ring.
  san.script({ListenerMode::kSilent, ListenerMode::kSilent});
  auto p = forward(san, host);
  const uint32_t start = rig.event_count();
  ASSERT_TRUE(rig.raise("pci0", 0x19E));
  ASSERT_TRUE(san.wait_packets(1, 20000));
  // One request for all 300, so they pass within the silent window even on
  // a slow (sanitized) build.
  ASSERT_TRUE(rig.control(R"({"cmd": "events", "controller": "pci0", "code": 414, "count": 300})"));
  ASSERT_TRUE(rig.wait_count(start + 301, 30));
  ASSERT_TRUE(san.wait_packets(4, 60000)) << p->out();
  const auto packets = san.packets();
  EXPECT_EQ(decode(packets[1]).seq_no, decode(packets[0]).seq_no);
  EXPECT_EQ(decode(packets[2]).seq_no, decode(packets[0]).seq_no); // echoed at last
  // The next one is the oldest still held, not the next number (lost).
  EXPECT_GE(decode(packets[3]).seq_no, start + 301 - 256);
  EXPECT_NE(p->out().find("event is not in the buffer, skip events"), std::string::npos) << p->out();
}

} // namespace
