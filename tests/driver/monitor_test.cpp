// The health monitor on the simulated host: which events each tick
// fetches, what they carry into the rings, the limits and failures of the
// fetches, and the end of an event wait without events. One daemon runs
// every phase in order (the first tick comes 7 s after the bus scan; then
// one a second).
#include "devtable_sim.h"

using namespace devsim;

namespace {

constexpr const char *kPci0 = "/dev/rd/c0d0 #0";
constexpr const char *kPci1 = "/dev/rd/c0d0 #1";

json monitor_scenario() {
  json pci0 = internal_controller("pci0");
  pci0["devices"] = json::array({disk(0, 0), disk(0, 1),
                                 {{"channel", 1}, {"target", 15}, {"kind", "ses"}, {"vendor", "KIVSYS"}, {"product", "SHELF"}}});
  pci0["events"] = json::array({{{"code", 392}}, {{"code", 393}}, {{"code", 394}}, {{"code", 395}}, {{"code", 396}}});
  json pci1 = internal_controller("pci1");
  pci1["devices"] = json::array({disk(0, 0)});
  return scenario({pci0, pci1});
}

// The event numbers of the VQRCIOCTL_GETEVENT commands `where` received.
std::vector<uint32_t> fetched(const std::vector<JournalEntry> &j, const std::string &where) {
  std::vector<uint32_t> out;
  for (const auto &e : j)
    if (e.where == where && is_mailbox(e, 21))
      out.push_back(uint32_t(e.bytes[22]) | uint32_t(e.bytes[23]) << 8 | uint32_t(e.bytes[16]) << 16 |
                    uint32_t(e.bytes[17]) << 24);
  return out;
}

std::vector<uint32_t> numbers(uint32_t first, uint32_t count) {
  std::vector<uint32_t> v;
  for (uint32_t i = 0; i < count; ++i) v.push_back(first + i);
  return v;
}

class Monitor : public ScannedDaemonTest {
protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(start(monitor_scenario()));
    ASSERT_EQ(set_interval(fd_, 1), 0u);
  }
  json control(json request) {
    json r = sim_->control(request);
    EXPECT_TRUE(r.value("ok", false)) << request.dump() << " " << r.dump();
    return r;
  }
  // The events added since `from`, in order.
  std::vector<proto::EventInfo> events_from(uint32_t from) {
    std::vector<proto::EventInfo> out;
    for (uint32_t n = from; n < sysinfo(fd_).tka_events; ++n)
      if (auto e = event(fd_, n)) out.push_back(*e);
    return out;
  }
};

std::string sense_hex(uint8_t key, uint8_t asc, uint8_t ascq) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "7000%02x000000000a00000000%02x%02x0000", key, asc, ascq);
  return buf;
}

} // namespace

TEST_F(Monitor, TicksFetchNewEventsIntoTheRings) {
  ASSERT_TRUE(wait_health_passes(fd_, 1)) << "no first tick";
  // Newest number 5: events 0-4, once.
  EXPECT_EQ(fetched(sim_->journal(), kPci0), numbers(0, 5));
  EXPECT_EQ(fetched(sim_->journal(), kPci1), std::vector<uint32_t>{});
  const uint32_t found = 4; // the controller-found events of discovery come first
  auto first = events_from(found);
  ASSERT_EQ(first.size(), 5u);
  EXPECT_EQ(first[0].ei_EventCode, 392u);
  EXPECT_EQ(first[0].ei_ControllerNo, 0);
  EXPECT_EQ(first[0].ei_Data, (std::array<uint8_t, 4>{0, 20, 0, 17})); // interface index, type, detail, platform
  ASSERT_TRUE(next_tick(fd_));
  EXPECT_EQ(fetched(sim_->journal(), kPci0), numbers(0, 5)); // nothing new

  // What an event page carries into the rings.
  uint32_t mark = sysinfo(fd_).tka_events;
  const uint32_t senses = sysinfo(fd_).tka_ReqSenseCount;
  control({{"cmd", "event_page"}, {"controller", "pci0"}, {"code", 700}, {"channel", 1}, {"target", 2},
           {"lun", 3}, {"detail", 0x44}, {"detail_word", 0x12345678}});
  control({{"cmd", "event_page"}, {"controller", "pci0"}, {"code", 28}, {"target", 1}, {"sense", sense_hex(9, 0x81, 0x05)}});
  control({{"cmd", "event_page"}, {"controller", "pci0"}, {"code", 28}, {"channel", 1}, {"target", 15},
           {"sense", sense_hex(2, 0x3A, 0)}}); // not ready, no medium: dropped for the shelf
  control({{"cmd", "event_page"}, {"controller", "pci0"}, {"code", 28}, {"target", 1}, {"sense", sense_hex(2, 0x04, 1)}});
  control({{"cmd", "event_page"}, {"controller", "san0a"}, {"code", 28}, {"sense", sense_hex(9, 0x81, 0x05)}});
  control({{"cmd", "event_page"}, {"controller", "san0a"}, {"code", 702}, {"detail_word", 1}, {"sense", sense_hex(6, 0x29, 0)}});
  control({{"cmd", "event_page"}, {"controller", "san0a"}, {"code", 701}, {"hidden", true}});
  ASSERT_TRUE(next_tick(fd_));
  auto ev = events_from(mark);
  ASSERT_EQ(ev.size(), 5u);
  EXPECT_EQ(ev[0].ei_EventCode, 700u);
  EXPECT_EQ(ev[0].ei_ChannelNo, 1);
  EXPECT_EQ(ev[0].ei_TargetID, 2);
  EXPECT_EQ(ev[0].ei_LunID, 3);
  EXPECT_EQ(ev[0].ei_Data, (std::array<uint8_t, 4>{0, 20, 0x44, 17}));
  EXPECT_EQ(ev[0].ei_Spec, 0x12345678u);
  EXPECT_EQ(ev[1].ei_EventCode, 0x0105u); // the controller's own code from the vendor sense
  EXPECT_EQ(ev[1].ei_Spec, 0x70098105u);
  EXPECT_EQ(ev[2].ei_EventCode, 28u);     // not ready on a disk is kept
  EXPECT_EQ(ev[2].ei_Spec, 0x70020401u);
  EXPECT_EQ(ev[3].ei_EventCode, 28u);     // external controllers keep code 28
  EXPECT_EQ(ev[3].ei_ControllerNo, 2);
  EXPECT_EQ(ev[3].ei_Data[1], 100);
  EXPECT_EQ(ev[4].ei_EventCode, 702u);
  EXPECT_EQ(ev[4].ei_Spec, 0x70062900u);
  EXPECT_EQ(sysinfo(fd_).tka_ReqSenseCount, senses + 4); // every code-28 event, the dropped one too
  Bytes rs = record(proto::QRCIOC_GETREQSENSE);
  proto::put_u32le(&rs[4], senses);
  ASSERT_EQ(vxl::vxl_ioctl(fd_, proto::QRCIOC_GETREQSENSE, rs.data()), 0u);
  EXPECT_EQ(rs[14], 1);    // target
  EXPECT_EQ(rs[18], 0x09); // sense byte 2
  EXPECT_EQ(rs[28], 0x81); // sense byte 12

  // A failing health command skips only its controller for that tick; a
  // failing fetch steps over its event.
  mark = sysinfo(fd_).tka_events;
  control({{"cmd", "inject"}, {"controller", "pci0"}, {"sub_opcode", 17}});
  control({{"cmd", "inject"}, {"controller", "pci1"}, {"sub_opcode", 21}});
  control({{"cmd", "event"}, {"controller", "pci0"}, {"code", 710}});
  control({{"cmd", "events"}, {"controller", "pci1"}, {"code", 711}, {"count", 2}});
  control({{"cmd", "event"}, {"controller", "san0a"}, {"code", 712}});
  ASSERT_TRUE(next_tick(fd_));
  ev = events_from(mark);
  ASSERT_EQ(ev.size(), 2u);
  EXPECT_EQ(ev[0].ei_EventCode, 711u);
  EXPECT_EQ(ev[0].ei_Spec, 1u); // event 0 of the two failed and was stepped over
  EXPECT_EQ(ev[1].ei_EventCode, 712u);
  ASSERT_TRUE(next_tick(fd_));
  ev = events_from(mark + 2);
  ASSERT_EQ(ev.size(), 1u);
  EXPECT_EQ(ev[0].ei_EventCode, 710u);

  // A newest number that goes back (40, then 3 after a reset) is fetched
  // again from 0.
  control({{"cmd", "events"}, {"controller", "pci1"}, {"code", 720}, {"count", 38}});
  ASSERT_TRUE(next_tick(fd_));
  EXPECT_EQ(fetched(sim_->journal(), kPci1), numbers(0, 40));
  control({{"cmd", "reset_log"}, {"controller", "pci1"}});
  control({{"cmd", "events"}, {"controller", "pci1"}, {"code", 721}, {"count", 3}});
  mark = sysinfo(fd_).tka_events;
  ASSERT_TRUE(next_tick(fd_));
  auto again = fetched(sim_->journal(), kPci1);
  ASSERT_GE(again.size(), 3u);
  EXPECT_EQ(std::vector<uint32_t>(again.end() - 3, again.end()), numbers(0, 3));
  EXPECT_EQ(events_from(mark).size(), 3u);

  // 1000 events come 256 a tick, none skipped.
  control({{"cmd", "reset_log"}, {"controller", "pci1"}});
  ASSERT_TRUE(next_tick(fd_));
  mark = sysinfo(fd_).tka_events;
  control({{"cmd", "events"}, {"controller", "pci1"}, {"code", 730}, {"count", 1000}});
  std::vector<uint32_t> per_tick;
  for (int tick = 0; tick < 8 && sysinfo(fd_).tka_events - mark < 1000; ++tick) {
    const uint32_t before = sysinfo(fd_).tka_events;
    ASSERT_TRUE(next_tick(fd_));
    per_tick.push_back(sysinfo(fd_).tka_events - before);
  }
  uint32_t total = 0;
  for (uint32_t n : per_tick) {
    EXPECT_LE(n, 256u);
    total += n;
  }
  EXPECT_EQ(total, 1000u);
  EXPECT_GE(per_tick.size(), 4u);
  auto last = event(fd_, sysinfo(fd_).tka_events - 1);
  ASSERT_TRUE(last);
  EXPECT_EQ(last->ei_Spec, 999u); // the last one logged, in order
}

// A wait for an event that never comes ends at the first tick 17 s after
// it began, with 0xF082.
TEST_F(Monitor, EventWaitWithoutEventsEndsAtTheDeadline) {
  ASSERT_TRUE(wait_health_passes(fd_, 1));
  ASSERT_TRUE(next_tick(fd_)); // the scenario's events are in
  Bytes r = record(proto::QRCIOC_GETEVENTWAIT);
  proto::put_u32le(&r[4], sysinfo(fd_).tka_events);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(vxl::vxl_ioctl(fd_, proto::QRCIOC_GETEVENTWAIT, r.data()), st::kEntryNotHeld);
  const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_GE(took, 16.0);
  EXPECT_LE(took, 17.0 + 1.0 + 3.0);
}

// The events that end a simulated controller's long operations come into
// the rings like any other, with the logical drive in the LUN byte.
class OperationEnds : public ScannedDaemonTest {};

TEST_F(OperationEnds, EachEndReachesTheRings) {
  json pci0 = internal_controller("pci0");
  pci0["devices"] = json::array({disk(0, 0), disk(0, 1), disk(0, 2)});
  pci0["configuration"] = {
      {"logical_drives", json::array({{{"number", 3}, {"raid", 5}, {"members", {{0, 0}, {0, 1}, {0, 2}}}}})}};
  ASSERT_NO_FATAL_FAILURE(start(scenario({pci0}, false)));
  ASSERT_EQ(set_interval(fd_, 1), 0u);
  ASSERT_TRUE(wait_health_passes(fd_, 1));
  struct Case {
    const char *what;
    uint8_t start;
    uint32_t end;
  } cases[] = {{"consistency check", 140, 129}, {"initialisation", 134, 145}, {"background initialisation", 138, 181}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const uint32_t mark = sysinfo(fd_).tka_events;
    Bytes data(16), r = record(proto::QRCIOC_USER_NCMD);
    r[8] = 0;
    r[13] = proto::kDirFromDevice;
    r[36 + 16] = 3;
    r[36 + 21] = c.start;
    proto::put_u32le(&r[4], uint32_t(data.size()));
    ASSERT_EQ(vxl::vxl_ioctl(fd_, proto::QRCIOC_USER_NCMD, r.data(), data.data(), data.size()), 0u);
    ASSERT_TRUE(sim_->control({{"cmd", "step"}, {"ms", 600000}}).value("ok", false));
    std::optional<proto::EventInfo> end;
    for (int tick = 0; tick < 3 && !end; ++tick) {
      ASSERT_TRUE(next_tick(fd_));
      for (uint32_t n = mark; n < sysinfo(fd_).tka_events; ++n)
        if (auto e = event(fd_, n); e && e->ei_EventCode == c.end) end = e;
    }
    ASSERT_TRUE(end) << "no event " << c.end;
    EXPECT_EQ(end->ei_LunID, 3) << "the logical drive";
    EXPECT_EQ(end->ei_ControllerNo, 0);
  }
}
