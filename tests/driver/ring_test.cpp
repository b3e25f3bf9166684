// The event, bad-block and request-sense rings in-process: the requests
// served from them through the dispatcher. This program adds events of its
// own, so it runs apart from the other in-process tests.
#include <gtest/gtest.h>

#include <array>
#include <thread>

#include "driver/dispatcher.h"
#include "driver/event_ring.h"
#include "driver/tka.h"
#include "protocol/bytes.h"
#include "protocol/qrc_codes.h"
#include "protocol/ring_records.h"
#include "protocol/status.h"

namespace {

namespace st = proto::status;

// Runs one request on a record whose word 1 is `seq`; the record after it.
std::array<uint8_t, 32> ask(uint32_t code, uint32_t seq) {
  std::array<uint8_t, 32> rec{};
  proto::put_u32le(&rec[4], seq);
  kiv::kiv_local_ioctl(code, rec.data());
  return rec;
}

proto::EventInfo event_of(const std::array<uint8_t, 32> &rec) {
  proto::EventInfo e;
  proto::decode_fields(std::span<const uint8_t>(rec), e);
  return e;
}

TEST(EventRing, HoldsTheLast256EventsByNumber) {
  // Before any event: the count is 0 and event 0 is not held.
  ASSERT_EQ(kiv::tka().tka_events.load(), 0u);
  EXPECT_EQ(proto::get_u32le(ask(proto::QRCIOC_GETEVENTCOUNT, 7).data() + 4), 0u);
  auto none = ask(proto::QRCIOC_GETEVENT, 0);
  EXPECT_EQ(proto::get_u32le(none.data()), st::kEntryNotHeld);

  for (uint32_t n = 0; n < 300; ++n)
    kiv::kiv_eventadd(uint8_t(n % 3), 1, 2, 3, 4, 5, 6, 0x1000 + n, 390 + n % 10);
  EXPECT_EQ(proto::get_u32le(ask(proto::QRCIOC_GETEVENTCOUNT, 0).data() + 4), 300u);

  struct Case {
    uint32_t seq;
    bool held;
  };
  for (Case c : {Case{10, false}, Case{43, false}, Case{44, true}, Case{299, true}, Case{300, false}, Case{556, false}}) {
    SCOPED_TRACE(c.seq);
    auto rec = ask(proto::QRCIOC_GETEVENT, c.seq);
    if (!c.held) {
      // Refused: the status and nothing else (word 1 still the number asked for).
      std::array<uint8_t, 32> expect{};
      proto::put_u32le(&expect[0], st::kEntryNotHeld);
      proto::put_u32le(&expect[4], c.seq);
      EXPECT_EQ(rec, expect);
      continue;
    }
    proto::EventInfo e = event_of(rec);
    EXPECT_EQ(e.ei_Status, 0u);
    EXPECT_EQ(e.ei_SeqNo, c.seq);
    EXPECT_EQ(e.ei_EventCode, 390 + c.seq % 10);
    EXPECT_EQ(e.ei_ControllerNo, c.seq % 3);
    EXPECT_EQ(e.ei_ChannelNo, 4);
    EXPECT_EQ(e.ei_TargetID, 5);
    EXPECT_EQ(e.ei_LunID, 6);
    EXPECT_EQ(e.ei_Data, (std::array<uint8_t, 4>{1, 2, 3, 17})); // detail byte 3: the platform number
    EXPECT_EQ(e.ei_Spec, 0x1000 + c.seq);
    EXPECT_EQ(e.ei_LastSeqNo, 299u);
    EXPECT_NE(e.ei_Time, 0u);
  }
}

TEST(EventRing, AWaitForAnEventThatExistsReturnsAtOnce) {
  kiv::kiv_eventadd(0, 0, 0, 0, 0, 0, 0, 0, 390);
  uint32_t newest = kiv::tka().tka_events.load() - 1;
  auto rec = ask(proto::QRCIOC_GETEVENTWAIT, newest);
  EXPECT_EQ(event_of(rec).ei_Status, 0u);
  EXPECT_EQ(event_of(rec).ei_SeqNo, newest);
  EXPECT_EQ(kiv::tka().tka_EventWaiting.load(), 0);
}

TEST(EventRing, TheDeadlineCheckEndsAWaitWithNoEvent) {
  std::array<uint8_t, 32> rec{};
  uint32_t next = kiv::tka().tka_events.load();
  std::thread waiter([&] {
    proto::put_u32le(&rec[4], next);
    kiv::kiv_local_ioctl(proto::QRCIOC_GETEVENTWAIT, rec.data());
  });
  while (!kiv::tka().tka_EventWaiting.load()) std::this_thread::yield();
  kiv::event_wait_deadline_check(0); // not yet due: the waiter sleeps on
  EXPECT_EQ(kiv::tka().tka_EventWaiting.load(), 1);
  kiv::event_wait_deadline_check(UINT32_MAX);
  waiter.join();
  EXPECT_EQ(proto::get_u32le(rec.data()), st::kEntryNotHeld);
}

TEST(OtherRings, BadBlocksAreNeverAddedAndRequestSensesAreReadByNumber) {
  auto count = ask(proto::QRCIOC_GETBADBLOCKCOUNT, 9);
  EXPECT_EQ(proto::get_u32le(count.data() + 4), 0u);
  EXPECT_EQ(proto::get_u32le(ask(proto::QRCIOC_GETBADBLOCK, 0).data()), st::kEntryNotHeld);

  const uint8_t sense[16] = {0x70, 0, 3, 0, 0, 0, 0, 10, 0, 0, 0, 0, 0x11, 0x01, 0, 0};
  kiv::reqsenseadd(2, 1, 4, 0, sense);
  auto rec = ask(proto::QRCIOC_GETREQSENSE, 0);
  proto::ReqSenseInfo r;
  proto::decode_fields(std::span<const uint8_t>(rec), r);
  EXPECT_EQ(r.status, 0u);
  EXPECT_EQ(r.seq_no, 0u);
  EXPECT_EQ(r.controller, 2);
  EXPECT_EQ(r.channel, 1);
  EXPECT_EQ(r.target, 4);
  EXPECT_EQ(r.sense[12], 0x11);
  EXPECT_EQ(proto::get_u32le(ask(proto::QRCIOC_GETREQSENSECOUNT, 0).data() + 4), 1u);
  EXPECT_EQ(proto::get_u32le(ask(proto::QRCIOC_GETREQSENSE, 1).data()), st::kEntryNotHeld);
}

} // namespace
