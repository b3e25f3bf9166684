// kivevent's child loop against a scripted driver and clock, delivering to
// a real listener on loopback.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "events/forwarder.h"
#include "events/forwarder_options.h"
#include "protocol/qrc_codes.h"
#include "protocol/status.h"
#include "tests/events/echo_listener.h"
#include "tests/events/fake_clock.h"
#include "tests/events/scripted_driver.h"
#include "tests/support/stream_capture.h"

namespace {

namespace st = proto::status;
using evtest::EchoListener;
using evtest::FakeClock;
using evtest::ListenerMode;
using evtest::ScriptedDriver;
using namespace std::chrono_literals;

using Capture = kivtest::StreamCapture;

struct Rig {
  ScriptedDriver driver;
  FakeClock clock;
  EchoListener listener;
  Capture out, err;
  kivev::ChildSettings settings;
  kivev::HostLookup lookup = kivev::system_lookup;

  Rig() {
    settings.host = "127.0.0.1";
    settings.port = listener.port();
    settings.retry_seconds = 3;
    settings.verbose = true;
    settings.echo_wait = 300ms;
  }
  std::unique_ptr<kivev::EventChild> child() {
    return std::make_unique<kivev::EventChild>(
        settings, kivev::ChildEnv{driver.link(), clock.clock(), lookup, out.file(), err.file()});
  }
  proto::KivsEventInfo packet(size_t i) {
    proto::KivsEventInfo p;
    auto got = listener.packets().at(i);
    EXPECT_EQ(got.size(), 44u);
    EXPECT_TRUE(proto::decode_fields(std::span<const uint8_t>(got), p));
    return p;
  }
};

TEST(Forwarder, SendsOnlyNewEventsWithTheDriversFields) {
  Rig r;
  r.driver.add_many(5);
  auto child = r.child();
  child->begin();
  EXPECT_EQ(child->next_event(), 5u); // the five older events are not sent
  EXPECT_NE(r.out.text().find("  127.0.0.1: p=" + std::to_string(r.settings.port) + ". e=5. -- beginning event num\n"),
            std::string::npos);

  // No new event: the wait in kivdrvd holds and the turn ends without a
  // pause of its own.
  r.driver.hold_waits(true);
  EXPECT_EQ(child->turn(), std::nullopt);
  EXPECT_EQ(r.listener.connections(), 0u);
  EXPECT_EQ(r.driver.waits_held(), 1);
  EXPECT_TRUE(r.clock.sleeps().empty());

  r.driver.add_many(2);
  EXPECT_EQ(child->turn(), std::nullopt);
  EXPECT_EQ(child->turn(), std::nullopt);
  ASSERT_EQ(r.listener.packets().size(), 2u);
  for (uint32_t i = 0; i < 2; ++i) {
    const proto::EventInfo ev = r.driver.event(5 + i);
    const proto::KivsEventInfo p = r.packet(i);
    EXPECT_EQ(p.hdr.length, 44u);
    EXPECT_EQ(p.hdr.cmd, 25);
    EXPECT_EQ(p.hdr.ctl, ev.ei_ControllerNo);
    EXPECT_EQ(p.hdr.chn, ev.ei_ChannelNo);
    EXPECT_EQ(p.hdr.tgt, ev.ei_TargetID);
    EXPECT_EQ(p.hdr.lun, ev.ei_LunID);
    EXPECT_EQ(p.seq_no, ev.ei_SeqNo);
    EXPECT_EQ(p.event_code, ev.ei_EventCode);
    EXPECT_EQ(p.time, ev.ei_Time);
    EXPECT_EQ(p.detail, ev.ei_Data);
    EXPECT_EQ(p.spec, ev.ei_Spec);
    EXPECT_EQ(p.last_seq_no, 6u); // the newest when it was read
  }
  EXPECT_EQ(child->next_event(), 7u);
  const proto::EventInfo ev = r.driver.event(6);
  char line[160];
  snprintf(line, sizeof line, "  127.0.0.1: p=%3d. e=7. -- c#=%d. chn=%d. tgt=%3d. lun=%2d. typ=%2x seq=%4u. code=%3u.\n",
           r.settings.port, ev.ei_ControllerNo, ev.ei_ChannelNo, ev.ei_TargetID, ev.ei_LunID, ev.ei_Data[1], 6u,
           ev.ei_EventCode);
  EXPECT_NE(r.out.text().find(line), std::string::npos) << r.out.text();
}

// An event raised while the child waits in kivdrvd goes out on the turn
// that reads the wait's answer, once; the next wait asks for the next one.
TEST(Forwarder, AnEventRaisedWhileTheChildWaitsIsSentOnce) {
  Rig r;
  r.driver.hold_waits(true);
  auto child = r.child();
  child->begin();
  for (int i = 0; i < 3; ++i) EXPECT_EQ(child->turn(), std::nullopt);
  EXPECT_EQ(r.driver.waits_held(), 3);
  r.driver.add_many(1);
  EXPECT_EQ(child->turn(), std::nullopt);
  ASSERT_EQ(r.listener.packets().size(), 1u);
  EXPECT_EQ(r.packet(0).seq_no, 0u);
  for (int i = 0; i < 2; ++i) EXPECT_EQ(child->turn(), std::nullopt);
  EXPECT_EQ(r.listener.packets().size(), 1u);
  // One wait begun per event, each held until its event came.
  EXPECT_EQ(r.driver.numbers_asked(proto::QRCIOC_GETEVENTWAIT), (std::vector<uint32_t>{0, 1}));
  EXPECT_EQ(r.driver.calls(proto::QRCIOC_GETEVENT), 0);
  EXPECT_TRUE(r.clock.sleeps().empty());
}

TEST(Forwarder, RefusedDeliveryBringsTheSamePacketAgainBeforeTheNext) {
  struct Case {
    ListenerMode mode;
    const char *what;
    const char *verbose;
    size_t packets_per_failure; // packets the listener reads on a failed attempt
  };
  const Case cases[] = {
      {ListenerMode::kWrongSequence, "wrong sequence number", "-- compare failure", 1},
      {ListenerMode::kWrongCommand, "command byte without bit 7", "-- compare failure", 1},
      {ListenerMode::kShortEcho, "echo of 40 bytes", "-- read failure", 1},
      {ListenerMode::kSilent, "no echo", "-- read failure", 1},
      {ListenerMode::kCloseAtOnce, "closed at once", "failure", 0},
  };
  for (const auto &c : cases) {
    Rig r;
    auto child = r.child();
    child->begin();
    r.driver.add_many(2);
    r.listener.script({c.mode, c.mode});
    EXPECT_EQ(child->turn(), std::nullopt) << c.what;
    EXPECT_EQ(child->turn(), std::nullopt) << c.what;
    const auto packets = r.listener.packets();
    ASSERT_EQ(packets.size(), 2 * c.packets_per_failure + 2) << c.what;
    for (size_t i = 0; i + 1 < packets.size(); ++i) EXPECT_EQ(packets[i], packets[0]) << c.what;
    EXPECT_EQ(r.packet(0).seq_no, 0u) << c.what;
    EXPECT_EQ(r.packet(packets.size() - 1).seq_no, 1u) << c.what; // the next event only after it
    EXPECT_EQ(r.listener.connections(), 4u) << c.what;
    EXPECT_EQ(r.clock.sleeps(), (std::vector<unsigned>{3, 3})) << c.what; // the retry interval
    EXPECT_NE(r.out.text().find(c.verbose), std::string::npos) << c.what;
  }
}

TEST(Forwarder, SilentListenerIsGivenUpAfterTheEchoWait) {
  Rig r;
  r.settings.echo_wait = 0ms; // ten retry intervals
  r.settings.retry_seconds = 1;
  auto child = r.child();
  child->begin();
  r.driver.add_many(1);
  r.listener.script({ListenerMode::kSilent});
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(child->turn(), std::nullopt);
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_GE(took, 9s);
  EXPECT_EQ(r.listener.packets().size(), 2u);
}

// Ten retry intervals of 31782758 s are 96 ms past a multiple of 2^32 ms:
// the echo wait must not shrink to that, nor to a negative poll time-out
// for other long intervals. An echo after 300 ms is taken at the first try.
TEST(Forwarder, LongEchoWaitIsNotCutShort) {
  Rig r;
  r.settings.echo_wait = 0ms; // ten retry intervals
  r.settings.retry_seconds = 31782758;
  auto child = r.child();
  child->begin();
  r.driver.add_many(1);
  r.listener.script({ListenerMode::kLateEcho});
  EXPECT_EQ(child->turn(), std::nullopt);
  EXPECT_EQ(r.listener.connections(), 1u);
  EXPECT_TRUE(r.clock.sleeps().empty()) << "no retry";
  EXPECT_EQ(child->next_event(), 1u);
}

TEST(Forwarder, KeepAlivePacket) {
  Rig r;
  r.settings.keepalive_seconds = 60;
  auto child = r.child();
  child->begin();
  EXPECT_EQ(child->turn(), std::nullopt); // not due yet: a poll
  EXPECT_EQ(r.listener.connections(), 0u);
  r.clock.advance(60);
  const uint32_t sent_at = r.clock.now();
  EXPECT_EQ(child->turn(), std::nullopt);
  ASSERT_EQ(r.listener.packets().size(), 1u);
  const auto p = r.packet(0);
  EXPECT_EQ(p.event_code, 516u);
  EXPECT_EQ(p.detail, (std::array<uint8_t, 4>{0, 0, 0, 17}));
  EXPECT_EQ(p.time, sent_at);
  EXPECT_EQ(p.seq_no, 0u);
  EXPECT_EQ(p.hdr.ctl | p.hdr.chn | p.hdr.tgt | p.hdr.lun, 0);
  EXPECT_NE(r.out.text().find("-- timeout\n"), std::string::npos);
  EXPECT_EQ(child->turn(), std::nullopt); // the next is 60 s on: a poll
  EXPECT_EQ(r.listener.packets().size(), 1u);
}

// A child waiting in kivdrvd waits a poll interval at a time, never past
// the next keep-alive; the keep-alive goes out while the wait goes on, and
// the event the wait brings afterwards follows it.
TEST(Forwarder, KeepAliveWhileAWaitGoesOn) {
  Rig r;
  r.settings.keepalive_seconds = 60;
  r.driver.hold_waits(true);
  auto child = r.child();
  child->begin();
  EXPECT_EQ(child->turn(), std::nullopt);
  r.clock.advance(57);
  EXPECT_EQ(child->turn(), std::nullopt);
  using std::chrono::seconds;
  EXPECT_EQ(r.driver.wait_limits(), (std::vector<std::chrono::milliseconds>{seconds(7), seconds(3)}));
  r.clock.advance(3);
  EXPECT_EQ(child->turn(), std::nullopt);
  ASSERT_EQ(r.listener.packets().size(), 1u);
  EXPECT_EQ(r.packet(0).event_code, 516u);
  r.driver.add_many(1);
  EXPECT_EQ(child->turn(), std::nullopt);
  ASSERT_EQ(r.listener.packets().size(), 2u);
  EXPECT_EQ(r.packet(1).seq_no, 0u);
  EXPECT_EQ(r.driver.numbers_asked(proto::QRCIOC_GETEVENTWAIT), (std::vector<uint32_t>{0}));
}

TEST(Forwarder, RestartedDaemonAndLostEvents) {
  {
    // kivdrvd started again with fewer events: go on from its count.
    Rig r;
    r.driver.add_many(10);
    auto child = r.child();
    child->begin();
    r.driver.restart();
    r.driver.add_many(3);
    EXPECT_EQ(child->turn(), std::nullopt);
    EXPECT_EQ(child->next_event(), 3u);
    EXPECT_NE(r.out.text().find("event thread event # mismatch\n"), std::string::npos);
    r.driver.add_many(1);
    EXPECT_EQ(child->turn(), std::nullopt);
    ASSERT_EQ(r.listener.packets().size(), 1u);
    EXPECT_EQ(r.packet(0).seq_no, 3u);
  }
  {
    // 300 events while the child waited at 10: it goes on with the oldest
    // event still held (44) at once.
    Rig r;
    r.driver.add_many(10);
    auto child = r.child();
    child->begin();
    r.driver.add_many(300);
    EXPECT_EQ(child->turn(), std::nullopt);
    EXPECT_EQ(child->next_event(), 54u);
    EXPECT_NE(r.out.text().find("event is not in the buffer, skip events 10 to 53, event count 310\n"),
              std::string::npos)
        << r.out.text();
    EXPECT_EQ(child->turn(), std::nullopt);
    ASSERT_EQ(r.listener.packets().size(), 1u);
    EXPECT_EQ(r.packet(0).seq_no, 54u);
    EXPECT_EQ(r.driver.numbers_asked(proto::QRCIOC_GETEVENTWAIT), (std::vector<uint32_t>{10, 54}));
  }
}

TEST(Forwarder, DriverFailures) {
  struct Case {
    const char *what;
    uint32_t status;
    bool count_read; // the count is read at once; otherwise a pause first
  };
  const Case cases[] = {
      {"no such event", st::kEntryNotHeld, true},
      {"wait gave up", st::kEventWaitFailed, true},
      {"request not served", st::kUnknownRequest, false},
      {"connection ended", st::kConnectionEnded, false},
  };
  for (const auto &c : cases) {
    Rig r;
    r.driver.add_many(2);
    auto child = r.child();
    child->begin();
    r.driver.add_many(1);
    r.driver.refuse(proto::QRCIOC_GETEVENTWAIT, c.status);
    EXPECT_EQ(child->turn(), std::nullopt) << c.what;
    EXPECT_EQ(r.clock.sleeps(), c.count_read ? std::vector<unsigned>{} : std::vector<unsigned>{7}) << c.what;
    EXPECT_EQ(r.driver.calls(proto::QRCIOC_GETEVENTCOUNT), c.count_read ? 2 : 1) << c.what;
    EXPECT_EQ(child->turn(), std::nullopt) << c.what; // the same event asked again
    EXPECT_EQ(r.driver.numbers_asked(proto::QRCIOC_GETEVENTWAIT), (std::vector<uint32_t>{2, 2})) << c.what;
    ASSERT_EQ(r.listener.packets().size(), 1u) << c.what;
  }
}

TEST(Forwarder, ReconnectsAfterAFailedFirstOpen) {
  Rig r;
  r.driver.add_many(4);
  r.driver.script_opens({-1, -1, 9}); // kivdrvd down at start and at the first poll
  auto child = r.child();
  child->begin();
  EXPECT_EQ(child->next_event(), 0u); // no count could be read
  EXPECT_EQ(child->turn(), std::nullopt);
  EXPECT_EQ(r.driver.opens(), 2);
  EXPECT_EQ(r.clock.sleeps(), std::vector<unsigned>{7});
  EXPECT_EQ(child->turn(), std::nullopt);
  EXPECT_EQ(r.driver.opens(), 3);
  EXPECT_EQ(child->driver_fd(), 9);
  EXPECT_EQ(r.driver.descriptors_used(), (std::vector<int>{-1, 9}));
  ASSERT_EQ(r.listener.packets().size(), 1u);
  EXPECT_EQ(r.packet(0).seq_no, 0u);
}

TEST(Forwarder, HostLookup) {
  {
    // A look-up that may work later is a failed connect: the child stays.
    Rig r;
    int lookups = 0;
    const uint16_t port = r.settings.port;
    r.settings.host = "client-host";
    r.lookup = [&](const std::string &name) {
      EXPECT_EQ(name, "client-host");
      return ++lookups < 3 ? kivev::LookupResult{kivev::LookupResult::kTryAgain, 0}
                           : kivev::LookupResult{kivev::LookupResult::kFound, 0x7F000001};
    };
    auto child = r.child();
    child->begin();
    r.driver.add_many(1);
    EXPECT_EQ(child->turn(), std::nullopt);
    EXPECT_EQ(lookups, 3);
    EXPECT_EQ(r.listener.packets().size(), 1u);
    EXPECT_EQ(r.clock.sleeps(), (std::vector<unsigned>{3, 3}));
    char line[80];
    snprintf(line, sizeof line, "client-host: p=%3d. -- connect failure fd=-1.\n", port);
    EXPECT_NE(r.out.text().find(line), std::string::npos) << r.out.text();
  }
  {
    // A name that does not exist ends the child with 3.
    Rig r;
    r.settings.host = "no-such-client";
    r.lookup = [](const std::string &) { return kivev::LookupResult{kivev::LookupResult::kNoSuchHost, 0}; };
    auto child = r.child();
    child->begin();
    r.driver.add_many(1);
    EXPECT_EQ(child->turn(), 3);
    EXPECT_EQ(r.err.text(), "kivevent: host 'no-such-client' not present\n");
  }
}

TEST(Forwarder, ChildWithoutHostOrPortEndsWithUsage) {
  for (auto [host, port] : {std::pair<std::string, uint16_t>{"a", 0}, {"", 158}}) {
    ScriptedDriver d;
    FakeClock clock;
    Capture out;
    kivev::ChildSettings s;
    s.host = host;
    s.port = port;
    s.keepalive_seconds = 5;
    EXPECT_EQ(kivev::start_event_thread(s, {d.link(), clock.clock(), kivev::system_lookup, out.file(), nullptr}, 4000),
              2);
    EXPECT_EQ(out.text().rfind("no host or invalid port address\nusages: kivevent", 0), 0u) << out.text();
    EXPECT_NE(out.text().find("in seconds, default 5\n"), std::string::npos);
    EXPECT_NE(out.text().find("IPC with driver, default 4000\n"), std::string::npos);
    EXPECT_EQ(d.opens(), 0);
  }
}

} // namespace
