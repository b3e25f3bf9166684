// vxllib's event wait, driver time and controller mark against a scripted
// driver.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "protocol/qrc_codes.h"
#include "protocol/status.h"
#include "tests/events/scripted_driver.h"
#include "vxllib/vxl_controller.h"
#include "vxllib/vxl_events.h"
#include "vxllib/vxl_exchange.h"

namespace {

namespace st = proto::status;
using evtest::ScriptedDriver;

// The scripted ring holds the newest 256 events, numbered from 0. After 300 events the oldest held
// is 300 - 256 = 44, and after 1000 it is 744. A wanted number below that is raised one at a time,
// each step costing one wait request: from 0 to 744 takes 745 requests.
TEST(VxlGetEvent, WantedEventsAgainstTheRing) {
  struct Case {
    const char *what;
    uint32_t events;  // in the ring before the call
    uint32_t wanted;
    uint32_t status;  // expected result
    uint32_t word1;   // ei_SeqNo afterwards
    size_t waits;     // QRCIOC_GETEVENTWAIT requests
  };
  // When the wanted number is at or past the count, the result is kEntryNotHeld and ei_SeqNo is
  // set to the count, so a reader asking for 5 after a restart with 3 events goes on from 3.
  const Case cases[] = {
      {"held event", 10, 4, 0, 4, 1},
      {"the next event does not exist yet", 10, 10, st::kEntryNotHeld, 10, 1},
      {"daemon started again: the count comes back", 3, 5, st::kEntryNotHeld, 3, 1},
      {"overwritten: stepped one by one to the oldest held", 1000, 0, 0, 744, 745},
      {"the oldest held", 300, 44, 0, 44, 1},
      {"just overwritten", 300, 43, 0, 44, 2},
  };
  for (const auto &c : cases) {
    // A new driver for each case, so the request count starts at zero.
    ScriptedDriver d;
    d.add_many(c.events);
    proto::EventInfo ev{};
    ev.ei_SeqNo = c.wanted;
    EXPECT_EQ(vxl::vxl_getevent(7, d.link().request, ev), c.status) << c.what;
    EXPECT_EQ(ev.ei_SeqNo, c.word1) << c.what;
    EXPECT_EQ(d.calls(proto::QRCIOC_GETEVENTWAIT), int(c.waits)) << c.what;
    // On kEntryNotHeld word1 is the count, one past the newest event, so there is no event to
    // compare with.
    if (c.status == 0) {
      EXPECT_EQ(ev, d.event(c.word1)) << c.what;
    }
  }
}

TEST(VxlGetEvent, FailuresAreReturnedAsTheyCame) {
  {
    // A transport failure leaves the record as sent; a status left in it
    // by an earlier reply must not be taken for the daemon's answer.
    ScriptedDriver d;
    d.break_transport(st::kRecvFailed);
    proto::EventInfo ev{};
    ev.ei_Status = st::kEntryNotHeld;
    EXPECT_EQ(vxl::vxl_getevent(7, d.link().request, ev), st::kRecvFailed);
  }
  {
    ScriptedDriver d;
    // A refusal of the wait itself is final: the event count is not asked for afterwards.
    d.refuse(proto::QRCIOC_GETEVENTWAIT, st::kEventWaitFailed);
    proto::EventInfo ev{};
    EXPECT_EQ(vxl::vxl_getevent(7, d.link().request, ev), st::kEventWaitFailed);
    EXPECT_EQ(d.calls(proto::QRCIOC_GETEVENTCOUNT), 0);
  }
  {
    ScriptedDriver d;
    // Event 0 of an empty ring is not held, so the call goes on to ask for the count, and the
    // refusal of that second request becomes the result.
    d.refuse(proto::QRCIOC_GETEVENTCOUNT, st::kUnknownRequest);
    proto::EventInfo ev{};
    EXPECT_EQ(vxl::vxl_getevent(7, d.link().request, ev), st::kUnknownRequest);
  }
}

TEST(VxlDriverTime, StartTimeAndConversions) {
  ScriptedDriver d;
  // The clock may tick during the call, so the start time is checked against a reading taken on
  // each side of it.
  const uint32_t before = vxl::vxl_time();
  EXPECT_EQ(vxl::setsystartime(7, d.link().request), 0u);
  const uint32_t after = vxl::vxl_time();
  // 12345 hundredths of running time: 123 s, the remainder dropped.
  EXPECT_GE(vxl::vxl_systartime(), before - 123);
  EXPECT_LE(vxl::vxl_systartime(), after - 123);

  // Without a running time there is nothing to subtract, so the start time is no earlier than
  // before, where the successful call gave about 123 s less.
  d.refuse(proto::QRCIOC_GETSYSTIME, st::kUnknownRequest);
  EXPECT_EQ(vxl::setsystartime(7, d.link().request), st::kUnknownRequest);
  EXPECT_EQ(vxl::vxl_errno.load(), st::kUnknownRequest);
  EXPECT_GE(vxl::vxl_systartime(), before);

  EXPECT_EQ(vxl::vxl_drvtime(1234567), 1234567u);
  // The expected texts are in UTC; without a fixed zone they would depend on the machine's. tzset
  // makes the C library read the changed variable.
  setenv("TZ", "UTC", 1);
  tzset();
  EXPECT_EQ(vxl::vxl_ctime(0), "Thu Jan  1 00:00:00 1970\n");
  EXPECT_EQ(vxl::vxl_ctime(1700000000), "Tue Nov 14 22:13:20 2023\n");
}

// Bit 0 alone decides the mark: 0xFE has the other seven bits set and still reads as 0. A
// controller the driver does not know gives -1, so callers must not treat the result as a plain
// boolean.
TEST(VxlControllerMark, InfoByte57) {
  ScriptedDriver d;
  d.set_new_interface(0, true);  // byte 57 = 0x01
  d.set_new_interface(1, false); // byte 57 = 0xFE
  EXPECT_EQ(vxl::vxl_ctlinfobit(7, 0, d.link().request), 1);
  EXPECT_EQ(vxl::vxl_ctlinfobit(7, 1, d.link().request), 0);
  EXPECT_EQ(vxl::vxl_ctlinfobit(7, 9, d.link().request), -1); // unknown controller
  EXPECT_EQ(vxl::vxl_prescan(7), 0);
}

} // namespace
