// Reply layouts byte for byte, as a client gets them from the kivserv
// program: the expected reply is built from the records this test reads
// from the same kivdrvd through vxllib, with the layouts as test data.
// On a simulated host with an internal controller and an external pair,
// each controller kind is asked; parts the daemon does not serve yet are
// skipped with the reason.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "protocol/bytes.h"
#include "protocol/kivs_event_info.h"
#include "protocol/kivs_hdr.h"
#include "protocol/kivs_status.h"
#include "protocol/qrc_codes.h"
#include "tests/server/handler_scenario.h"
#include "tests/server/reply_layouts.h"
#include "tests/server/served_host.h"
#include "vxllib/vxl_events.h"

namespace kivserv::test {
namespace {

using namespace proto;
namespace st = proto::status;
using nlohmann::json;

// Compares a reply with the layout applied to the record read before it;
// the record bytes at `moving` (u32 times that the daemon stamps anew) must
// lie between their values before and after the reply.
void expect_layout(const char *what, const Bytes &reply, const Layout &layout, const Bytes &request,
                   const Bytes &before, const Bytes &after, std::initializer_list<int> moving = {}) {
  Bytes want = expected_reply(layout, before, request);
  for (int at : moving) {
    for (const LayoutRow &row : layout.rows) {
      if (row.record != at) continue;
      const uint32_t got = get_u32le(&reply[size_t(row.reply)]);
      EXPECT_GE(got, get_u32le(&before[size_t(at)])) << what << ": record byte " << at;
      EXPECT_LE(got, get_u32le(&after[size_t(at)])) << what << ": record byte " << at;
      put_u32le(&want[size_t(row.reply)], got);
    }
  }
  EXPECT_EQ(first_difference(reply, want), "") << what;
}

class HostReplies : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(host.start()) << host.describe(); }
  ServedHost host;
};

TEST_F(HostReplies, DriverVersionAndRingCounts) {
  auto s = host.session(Who::User);
  ASSERT_TRUE(s);
  struct Case {
    const Layout &layout;
    uint32_t code;
  };
  for (const Case &c : {Case{driver_version_layout(), QRCIOC_GET_DRIVER_VERSION},
                        Case{event_count_layout(), QRCIOC_GETEVENTCOUNT},
                        Case{badblock_count_layout(), QRCIOC_GETBADBLOCKCOUNT},
                        Case{reqsense_count_layout(), QRCIOC_GETREQSENSECOUNT}}) {
    Bytes before = record_of(c.code), after = record_of(c.code);
    ASSERT_EQ(host.driver(c.code, before), 0u);
    Bytes request = make_request(c.layout.cmd);
    Bytes reply = s->exchange(request);
    ASSERT_EQ(host.driver(c.code, after), 0u);
    if (before != after) continue; // an event arrived in between; the next run compares
    Bytes want = expected_reply(c.layout, before, request);
    if (c.layout.cmd == KIVS_GET_DRIVER_VERSION) want[kKhCtl] = 21;
    EXPECT_EQ(first_difference(reply, want), "") << int(c.layout.cmd);
  }
}

TEST_F(HostReplies, LongerReplyCarriesZerosNotEarlierBytes) {
  auto s = host.session(Who::User);
  ASSERT_TRUE(s);
  // Command 24 names reply bytes 16-19 only; the rest of its 44 bytes keep
  // what the client sent.
  Bytes r = s->exchange(make_request(KIVS_EVENT_COUNT, 44, 0xAA));
  ASSERT_EQ(r.size(), 44u);
  EXPECT_EQ(Bytes(r.begin() + 20, r.end()), Bytes(24, 0xAA));
  // A 16-byte request after it: the same bytes read as zero, not as the
  // earlier request's.
  r = s->exchange(make_request(KIVS_EVENT_COUNT));
  ASSERT_EQ(r.size(), 44u);
  EXPECT_EQ(Bytes(r.begin() + 20, r.end()), Bytes(24, 0));
}

TEST_F(HostReplies, BadInputNeverReachesTheDriver) {
  auto s = host.session(Who::Admin);
  ASSERT_TRUE(s);
  struct Case {
    const char *what;
    Bytes request;
    uint16_t want;
  };
  Bytes ncmd_long = make_request(KIVS_QRC_NCMD, 156);
  ncmd_long[kKhFlags] = 1, ncmd_long[20] = 1;
  put_u32le(&ncmd_long[16], 16265);
  Bytes cdb_bad_dir = make_request(KIVS_QRC_CDB, 112);
  cdb_bad_dir[22] = 3;
  Bytes hba_short = make_request(KIVS_HBA_CMD, 40);
  hba_short[17] = 2;
  put_u32le(&hba_short[28], 16);
  const Case cases[] = {
      {"25 of 43 bytes", make_request(KIVS_EVENT_INFO, 43), st::kEventInfoLengthWrong},
      {"43 of 31 bytes", make_request(KIVS_GET_BADBLOCK_INFO, 31), st::kBadBlockInfoLengthWrong},
      {"45 of 49 bytes", make_request(KIVS_GET_REQSENSE_INFO, 49), st::kReqSenseInfoLengthWrong},
      {"48 beyond one exchange", ncmd_long, st::kRequestTooBig},
      {"20 bad direction", cdb_bad_dir, st::kCdbLengthWrong},
      {"41 data shorter than said", hba_short, st::kHbaDataLengthWrong},
  };
  for (const Case &c : cases) {
    Bytes r = s->exchange(c.request);
    ASSERT_EQ(r.size(), 16u) << c.what;
    EXPECT_EQ(status_of(r), c.want) << c.what;
  }
}

// ---- On the simulated host.

class SimulatedReplies : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(host.start()) << host.describe();
    Bytes scan = record_of(QRCIOC_BUSCAN);
    host.driver(QRCIOC_BUSCAN, scan); // kivserv's start-up scan, so discovery has run
    internal = host.controller_of_kind(false);
    external = host.controller_of_kind(true);
    ASSERT_TRUE(internal && external) << "kivdrvd finds both controller kinds on the simulated host";
    user = host.session(Who::User);
    ASSERT_TRUE(user);
  }
  // Record `code` before and after asking `request`.
  template <typename Fill> Bytes ask(const Bytes &request, uint32_t code, Fill fill, Bytes &before, Bytes &after) {
    before = record_of(code), after = record_of(code);
    fill(before), fill(after);
    EXPECT_EQ(host.driver(code, before), 0u) << std::hex << code;
    Bytes reply = user->exchange(request);
    host.driver(code, after);
    return reply;
  }
  std::vector<std::pair<const char *, uint8_t>> kinds() { return {{"internal", *internal}, {"external", *external}}; }

  ServedHost host{handler_scenario()};
  std::optional<uint8_t> internal, external;
  std::unique_ptr<ServerProcess> user;
};

TEST_F(SimulatedReplies, ControllerListAndInformation) {
  std::vector<uint32_t> words;
  for (uint8_t n : host.controllers()) {
    Bytes info = record_of(QRCIOC_GET_CONTROLLER_INFO);
    info[4] = n;
    ASSERT_EQ(host.driver(QRCIOC_GET_CONTROLLER_INFO, info), 0u);
    words.push_back(get_u32le(&info[80]));
  }
  Bytes list = user->exchange(make_request(KIVS_GET_CONTROLLER_LIST));
  ASSERT_EQ(list.size(), 16 + 4 * words.size());
  EXPECT_EQ(list[kKhCtl], words.size());
  EXPECT_EQ(list[kKhChn], 0) << "Linux (17) is above 9";
  Bytes server = user->exchange(make_request(KIVS_GET_SERVER_INFO));
  ASSERT_EQ(server.size(), 112 + 4 * words.size());
  EXPECT_EQ(std::string(reinterpret_cast<const char *>(&server[16])), "Linux");
  for (size_t i = 0; i < words.size(); ++i) {
    EXPECT_EQ(get_u32le(&list[16 + 4 * i]), words[i]);
    EXPECT_EQ(get_u32le(&server[112 + 4 * i]), words[i]);
  }
  for (auto [kind, ctl] : kinds()) {
    for (const Layout *layout : {&controller_info_layout(), &controller_info_new_layout()}) {
      Bytes before, after, request = addressed(layout->cmd, ctl);
      Bytes reply = ask(request, QRCIOC_GET_CONTROLLER_INFO, [ctl](Bytes &r) { r[4] = ctl; }, before, after);
      expect_layout(kind, reply, *layout, request, before, after);
    }
  }
}

TEST_F(SimulatedReplies, DeviceInformationAndStatistics) {
  Bytes probe = record_of(QRCIOC_GETPHYSDEVSTAT);
  probe[8] = *internal;
  ASSERT_SERVED(host, QRCIOC_GETPHYSDEVSTAT, probe);
  for (auto [kind, ctl] : kinds()) {
    auto fill = [ctl](Bytes &r) { r[8] = ctl, r[9] = 0, r[10] = 1, r[11] = 0; };
    for (uint8_t flags : {uint8_t(0), kKivsFlagNewInterface}) {
      Bytes before, after, request = addressed(KIVS_GET_PHYS_DEVICE_INFO, ctl, 0, 1, 0, flags);
      Bytes reply = ask(request, QRCIOC_GETPHYSDEVSTAT, fill, before, after);
      if (flags) {
        // Bytes 64-67: the full size in KB in device blocks; the rest by
        // the layout.
        const uint32_t kb = get_u32le(&before[140]), block = get_u32le(&before[72]);
        const uint32_t blocks = block == 0 ? 0 : block >= 1024 ? kb / (block / 1024) : (1024 / block) * kb;
        ASSERT_GE(reply.size(), 68u) << kind;
        EXPECT_EQ(get_u32le(&reply[64]), blocks) << kind;
        Bytes rest = reply;
        put_u32le(&rest[64], 0);
        expect_layout(kind, rest, physdev_info_layout_new(), request, before, after);
      } else {
        expect_layout(kind, reply, physdev_info_layout_old(), request, before, after);
      }
    }
    Bytes before, after, request = addressed(KIVS_GET_PHYS_DEVICE_STATS, ctl, 0, 1, 0);
    Bytes reply = ask(request, QRCIOC_GETPHYSDEVSTAT, fill, before, after);
    expect_layout(kind, reply, physdev_stats_layout(), request, before, after, {136});
  }
  Bytes log_probe = record_of(QRCIOC_GETLOGDEVSTAT);
  log_probe[8] = *internal;
  ASSERT_SERVED(host, QRCIOC_GETLOGDEVSTAT, log_probe);
  for (auto [kind, ctl] : kinds()) {
    auto fill = [ctl](Bytes &r) { r[8] = ctl, r[9] = 0; };
    Bytes before, after, request = addressed(KIVS_GET_LOG_DEVICE_INFO, ctl);
    Bytes reply = ask(request, QRCIOC_GETLOGDEVSTAT, fill, before, after);
    expect_layout(kind, reply, logdev_info_layout(), request, before, after);
    request = addressed(KIVS_GET_LOG_DEVICE_STATS, ctl);
    reply = ask(request, QRCIOC_GETLOGDEVSTAT, fill, before, after);
    expect_layout(kind, reply, logdev_stats_layout(), request, before, after, {80});
  }
}

TEST_F(SimulatedReplies, StatisticsSums) {
  Bytes probe = record_of(QRCIOC_GETCTLPHYSDEVSTAT);
  probe[4] = *internal;
  ASSERT_SERVED(host, QRCIOC_GETCTLPHYSDEVSTAT, probe);
  for (auto [kind, ctl] : kinds()) {
    struct Case {
      uint8_t cmd;
      uint32_t code;
      const Layout &layout;
    };
    for (const Case &c : {Case{KIVS_GET_CTL_SYSDEV_STATS, QRCIOC_GETCTLSYSDEVSTAT, logdev_sums_layout()},
                          Case{KIVS_GET_CTL_PHYSDEV_STATS, QRCIOC_GETCTLPHYSDEVSTAT, physdev_sums_layout()},
                          Case{KIVS_GET_CHAN_PHYSDEV_STATS, QRCIOC_GETCHANPHYSDEVSTAT, physdev_sums_layout()}}) {
      Bytes before, after, request = addressed(c.cmd, ctl, 0);
      Bytes reply = ask(request, c.code, [ctl](Bytes &r) { r[4] = ctl, r[5] = 0; }, before, after);
      Layout layout = c.layout;
      layout.cmd = c.cmd;
      expect_layout(kind, reply, layout, request, before, after, {8});
    }
  }
}

TEST_F(SimulatedReplies, RingEntries) {
  Bytes count = record_of(QRCIOC_GETEVENTCOUNT);
  ASSERT_EQ(host.driver(QRCIOC_GETEVENTCOUNT, count), 0u);
  const uint32_t events = get_u32le(&count[4]);
  ASSERT_GT(events, 0u) << "the simulated host's events are in the driver's ring";
  Bytes before, after, request = make_request(KIVS_EVENT_INFO, 44);
  put_u32le(&request[16], events - 1);
  Bytes reply = ask(request, QRCIOC_GETEVENT, [&](Bytes &r) { put_u32le(&r[4], events - 1); }, before, after);
  // The newest number may move on between the reads.
  expect_layout("25", reply, event_packet_layout(), request, before, after, {28});
  // Byte for byte the packet kivevent pushes for that event (read before
  // or after the request), but for the reply bit of the command byte.
  auto kivevent_packet = [](const Bytes &record) {
    EventInfo event;
    EXPECT_TRUE(decode_fields(record, event));
    const auto packet = encode_fields(event_packet(event, vxl::vxl_drvtime(event.ei_Time)));
    Bytes expected(packet.begin(), packet.end());
    expected[kKhCmd] = kivs_reply_code(KIVS_EVENT_INFO);
    return expected;
  };
  EXPECT_TRUE(reply == kivevent_packet(before) || reply == kivevent_packet(after));

  // The bad-block ring is never filled: every number is answered 0xF082.
  Bytes bad = make_request(KIVS_GET_BADBLOCK_INFO, 32);
  Bytes r = user->exchange(bad);
  ASSERT_EQ(r.size(), 16u);
  EXPECT_EQ(status_of(r), st::kEntryNotHeld);
}

} // namespace
} // namespace kivserv::test
