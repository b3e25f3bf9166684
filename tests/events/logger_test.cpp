// kivevlog's loop and entries against a scripted driver and clock.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "events/logger.h"
#include "protocol/qrc_codes.h"
#include "protocol/status.h"
#include "tests/events/fake_clock.h"
#include "tests/events/scripted_driver.h"
#include "tests/support/stream_capture.h"

namespace {

namespace st = proto::status;
using evtest::FakeClock;
using evtest::ScriptedDriver;

using Capture = kivtest::StreamCapture;

// The logger writes into the two captures and gets its events and its time from the fakes, so a
// test can compare the output as exact text. The clock stands at 1700000100, 22:15:00 UTC, which
// is 100 seconds after the time that event() gives its entries.
class LoggerTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The expected entries contain formatted local times, so the zone has to be fixed; tzset makes
    // the C library take up the changed variable.
    setenv("TZ", "UTC", 1);
    tzset();
  }
  // The logger works on the fixture's driver, clock and streams through what it is given here, so
  // it must not outlive the fixture.
  kivev::EventLogger logger() { return kivev::EventLogger({driver.link(), clock.clock(), log.file(), err.file()}); }
  ScriptedDriver driver;
  FakeClock clock{1700000100};
  Capture log, err;
};

// The sequence number stays 0 here: the scripted driver overwrites it on add, and EntryText sets
// its own.
proto::EventInfo event(uint32_t code, uint8_t ctl, uint32_t spec) {
  proto::EventInfo ev{};
  ev.ei_EventCode = code;
  ev.ei_Time = 1700000000;
  ev.ei_ControllerNo = ctl;
  ev.ei_ChannelNo = 1;
  ev.ei_TargetID = 12;
  ev.ei_LunID = 0;
  ev.ei_Spec = spec;
  return ev;
}

TEST_F(LoggerTest, EntryText) {
  proto::EventInfo ev = event(0x1A0, 0, 0);
  ev.ei_SeqNo = 7;
  // The time of the event arrives as finished text and is copied as it stands; only the logging
  // time is converted, here 1700000100 to 22:15:00.
  kivev::logevent(log.file(), ev, "Tue Nov 14 22:13:20 2023", 1700000100);
  EXPECT_EQ(log.text(), "SeqNo=7 ctl=0 chn=1 tgt=12 lun=0 Event= 1A0:VXLEV_CTLDEV_BBU_RECOND_NEEDED\n"
                        "  occurred at Tue Nov 14 22:13:20 2023 and logged at Tue Nov 14 22:15:00 2023\n"
                        "\n");
  // Without a name the hexadecimal code stands in its place as well. The capture still holds the
  // first entry, hence the search instead of a comparison of the whole text.
  ev.ei_EventCode = 0x3FF; // no name
  kivev::logevent(log.file(), ev, "x", 0);
  EXPECT_NE(log.text().find("Event= 3FF:3FF\n  occurred at x and logged at Thu Jan  1 00:00:00 1970\n\n"),
            std::string::npos);
}

TEST_F(LoggerTest, LogsEveryEventWithTheControllersOwnCodes) {
  driver.set_new_interface(0, true);
  // The scripted driver gives controllers 0 and 1 the mark by default, so controller 1 has to lose
  // it explicitly.
  driver.set_new_interface(1, false);
  driver.add(event(392, 0, 0));
  driver.add(event(28, 0, 0x00098123));  // vendor-unique sense: the controller's own code 0x123
  driver.add(event(28, 1, 0x00098123));  // the same from a controller without the new interface
  driver.add(event(702, 0, 0x70040302)); // request sense of an external controller
  driver.add(event(28, 0, 0x00032900));  // sense key 3: stays 28
  auto l = logger();
  l.begin();
  // One turn logs one event. The codes are given in decimal and logged in hexadecimal: 392 is 188,
  // 28 is 1C and 702 is 2BE.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(l.turn(), std::nullopt);
  EXPECT_EQ(l.next_event(), 5u);
  const std::string at = "  occurred at Tue Nov 14 22:13:20 2023 and logged at Tue Nov 14 22:15:00 2023\n\n";
  // The sense line splits the low three bytes of the detail word: 0x00098123 gives 9/81/23, and
  // the top byte of 0x70040302 does not appear in 4/03/02. The entry that got the controller's own
  // code 123 has no sense line.
  EXPECT_EQ(log.text(), "SeqNo=0 ctl=0 chn=1 tgt=12 lun=0 Event= 188:VXLEV_CTLDEV_BBU_FOUND\n" + at +
                            "SeqNo=1 ctl=0 chn=1 tgt=12 lun=0 Event= 123:VXLEV_AEMI_OVER_TEMPERATURE\n" + at +
                            "SeqNo=2 ctl=1 chn=1 tgt=12 lun=0 Event=  1C:VXLEV_PHYSDEV_REQSENSE\n" + at +
                            "  Sense  9/81/23\n"
                            "SeqNo=3 ctl=0 chn=1 tgt=12 lun=0 Event= 2BE:VXLEV_LOG_REQUEST_SENSE\n" + at +
                            "  Sense  4/03/02\n"
                            "SeqNo=4 ctl=0 chn=1 tgt=12 lun=0 Event=  1C:VXLEV_PHYSDEV_REQSENSE\n" + at +
                            "  Sense  3/29/00\n");
  EXPECT_EQ(err.text(), "");
}

// Of 300 events the ring holds the newest 256, numbers 44 to 299. The first turn must therefore
// log number 44 and not ask for number 0, and the next number is then 45.
TEST_F(LoggerTest, LateStartBeginsAtTheOldestHeldEvent) {
  driver.add_many(300);
  auto l = logger();
  l.begin();
  EXPECT_EQ(l.turn(), std::nullopt);
  EXPECT_EQ(log.text().rfind("SeqNo=44 ", 0), 0u) << log.text();
  EXPECT_EQ(l.next_event(), 45u);
}

TEST_F(LoggerTest, IdleAndRestartedDaemon) {
  driver.add_many(5);
  auto l = logger();
  l.begin();
  for (int i = 0; i < 5; ++i) l.turn();
  // Number 5 does not exist yet, so the driver answers that it is not held. That is a normal end
  // of the wait: no pause, no output and the same number next time.
  EXPECT_EQ(l.turn(), std::nullopt); // the wait ended without an event
  EXPECT_EQ(l.next_event(), 5u);
  EXPECT_TRUE(clock.sleeps().empty());

  // kivdrvd started again: the connection fails once, then the new daemon
  // counts from 0.
  driver.restart();
  driver.break_transport(st::kConnectionEnded);
  EXPECT_EQ(l.turn(), std::nullopt);
  EXPECT_EQ(clock.sleeps(), std::vector<unsigned>{7});
  EXPECT_EQ(l.turn(), std::nullopt); // count 0 below 5: start again from it
  EXPECT_EQ(l.next_event(), 0u);
  driver.add(event(416, 0, 0));
  // The size is kept so that the check sees only text written after the restart; the earlier
  // SeqNo=0 entry would otherwise match too.
  const size_t before = log.text().size();
  EXPECT_EQ(l.turn(), std::nullopt);
  EXPECT_EQ(log.text().substr(before).rfind("SeqNo=0 ctl=0 chn=1 tgt=12 lun=0 Event= 1A0:", 0), 0u);
}

TEST_F(LoggerTest, TransportFailuresWaitAndGoOn) {
  driver.add_many(1);
  auto l = logger();
  // begin comes before the failures are queued, because the requests it makes itself would use
  // them up.
  l.begin();
  for (uint32_t rc : {uint32_t(st::kConnectionEnded), uint32_t(st::kReconnectFailed), uint32_t(st::kResendFailed),
                      uint32_t(st::kSendFailed), uint32_t(st::kRecvFailed), uint32_t(st::kRecvReplyFailed),
                      uint32_t(st::kBadReply)})
    driver.break_transport(rc);
  for (int i = 0; i < 7; ++i) EXPECT_EQ(l.turn(), std::nullopt);
  // Seven pauses of 7 seconds each, one for each failed turn. The eighth turn then logs number 0,
  // so a failure does not skip an event.
  EXPECT_EQ(clock.sleeps(), std::vector<unsigned>(7, 7));
  EXPECT_EQ(log.text(), "");
  EXPECT_EQ(l.turn(), std::nullopt);
  EXPECT_EQ(log.text().rfind("SeqNo=0 ", 0), 0u);
  EXPECT_EQ(err.text(), "");
}

TEST_F(LoggerTest, UnexpectedStatusEndsWithOne) {
  // A refusal is an answer from the daemon and not a broken connection, so the logger does not
  // pause and try again: turn returns the value 1, which ends the loop.
  driver.refuse(proto::QRCIOC_GETEVENTWAIT, st::kUnknownRequest);
  auto l = logger();
  l.begin();
  EXPECT_EQ(l.turn(), 1);
  EXPECT_EQ(err.text(), "kivevlog: vxl_getevent failed with return code 0xf224\n");
  EXPECT_EQ(log.text(), "");
}

TEST_F(LoggerTest, ReconnectsAfterAFailedFirstOpen) {
  // The first open, made by begin, fails; the second, made by the first turn, gives descriptor 9.
  driver.script_opens({-1, 9});
  driver.add_many(1);
  auto l = logger();
  l.begin(); // kivdrvd down: no scan, no start time
  // The driver counts requests even on a bad descriptor, so 0 means that the scan was not even
  // tried.
  EXPECT_EQ(driver.calls(proto::QRCIOC_BUSCAN), 0);
  EXPECT_EQ(l.turn(), std::nullopt);
  EXPECT_EQ(driver.opens(), 2);
  // A single entry shows that the turn sent one request only, on the new descriptor.
  EXPECT_EQ(driver.descriptors_used(), std::vector<int>{9});
  EXPECT_EQ(log.text().rfind("SeqNo=0 ", 0), 0u);
}

} // namespace
