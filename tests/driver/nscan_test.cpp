// The new-interface scan of each controller, seen in the commands the
// simulated controllers received: the logical-drive and physical-device
// walks, and the ends of walks and discovery polls that would not end by
// themselves.
#include "driver/nscan.h"
#include "sim_daemon.h"

using namespace drvsim;

namespace {

struct Addr {
  int channel, target, lun;
  bool operator==(const Addr &) const = default;
};
std::ostream &operator<<(std::ostream &o, const Addr &a) {
  return o << "(" << a.channel << "," << a.target << "," << a.lun << ")";
}

// The first walk only: the scan's device checks and the device scan that
// follows ask again from the start.
template <typename T> std::vector<T> first_walk(std::vector<T> asked) {
  for (size_t i = 1; i < asked.size(); ++i)
    if (asked[i] == asked[0]) return {asked.begin(), asked.begin() + long(i)};
  return asked;
}

// The addresses the controller scan's physical walk asked `where` for
// (sub-opcode 5), in order.
std::vector<Addr> physical_walk(const std::vector<JournalEntry> &journal, const std::string &where) {
  std::vector<Addr> out;
  for (const auto &e : journal)
    if (e.where == where && is_mailbox(e, 5)) out.push_back({e.bytes[18] & 7, e.bytes[17], e.bytes[16]});
  return first_walk(out);
}

std::vector<int> logical_walk(const std::vector<JournalEntry> &journal, const std::string &where) {
  std::vector<int> out;
  for (const auto &e : journal)
    if (e.where == where && is_mailbox(e, 3)) out.push_back(e.bytes[16]);
  return first_walk(out);
}

json devices(std::initializer_list<Addr> list) {
  json d = json::array();
  for (const Addr &a : list) d.push_back({{"channel", a.channel}, {"target", a.target}, {"lun", a.lun}});
  return d;
}

json walk_controller(const std::string &id, int type) {
  json c = internal_controller(id, type);
  c["devices"] = devices({{0, 0, 0}, {0, 1, 0}, {0, 1, 1}, {0, 15, 0}, {1, 0, 0}});
  c["configuration"] = {{"logical_drives",
                         json::array({{{"number", 0}, {"raid", 0}, {"members", {{0, 0}}}},
                                      {{"number", 1}, {"raid", 0}, {"members", {{0, 1}}}},
                                      {{"number", 5}, {"raid", 0}, {"members", {{0, 15}}}}})}};
  return c;
}

// Each reply is followed by its next LUN: the controller answers with the
// next device at or after it, on a later target once a target's LUNs are
// done, so a LUN above 0 is reached and enters the tables.
TEST(ControllerScan, WalksVisitEachDriveAndDeviceOnce) {
  SimDaemon d(scenario({walk_controller("pci0", 20), walk_controller("pci1", 29)}, false));
  ASSERT_TRUE(d.start()) << d.describe();
  int fd = d.open();
  ASSERT_EQ(buscan(fd), 0u);
  auto journal = d.journal();
  for (const char *where : {"/dev/rd/c0d0 #0", "/dev/rd/c0d0 #1"}) {
    EXPECT_EQ(logical_walk(journal, where), (std::vector<int>{0, 1, 2, 6})) << where; // drives 0, 1, 5
    EXPECT_EQ(physical_walk(journal, where),
              (std::vector<Addr>{{0, 0, 0}, {0, 0, 1}, {0, 1, 1}, {0, 1, 2}, {0, 15, 1}, {1, 0, 1}}))
        << where;
  }
  for (uint8_t ctl : {0, 1}) {
    Bytes r = record(proto::QRCIOC_GETPHYSDEVSTAT);
    r[8] = ctl;
    r[9] = 0;
    r[10] = 1;
    r[11] = 1;
    EXPECT_EQ(vxl::vxl_ioctl(fd, proto::QRCIOC_GETPHYSDEVSTAT, r.data()), 0u) << int(ctl);
    EXPECT_NE(proto::get_u32le(&r[68]), 0u) << int(ctl); // present
    EXPECT_EQ(r[34], 0) << int(ctl); // a LUN-1 record keeps no highest LUN
  }
  // The LUN-0 record at the same target counts the LUN above it.
  Bytes r0 = record(proto::QRCIOC_GETPHYSDEVSTAT);
  r0[10] = 1;
  ASSERT_EQ(vxl::vxl_ioctl(fd, proto::QRCIOC_GETPHYSDEVSTAT, r0.data()), 0u);
  EXPECT_EQ(r0[34], 1);
}

// Walks that would never end: the address after a device on channel 8 or 9
// would wrap to channel 0 (the mailbox keeps 3 bits of it), where the same
// device answers again.
TEST(ControllerScan, WalksEndBeforeTheChannelWraps) {
  json below = internal_controller("pci0");
  below["channels"] = 9;
  below["devices"] = devices({{0, 0, 0}, {8, 0, 1}});
  json past = internal_controller("pci1");
  past["channels"] = 10;
  past["devices"] = devices({{9, 0, 0}});
  SimDaemon d(scenario({below, past}, false));
  ASSERT_TRUE(d.start()) << d.describe();
  ASSERT_EQ(buscan(d.open()), 0u);
  auto journal = d.journal();
  EXPECT_EQ(physical_walk(journal, "/dev/rd/c0d0 #0"), (std::vector<Addr>{{0, 0, 0}, {0, 0, 1}}));
  // (The device check that follows asks for (9,0,0) by its address.)
  auto past_walk = physical_walk(journal, "/dev/rd/c0d0 #1");
  ASSERT_FALSE(past_walk.empty());
  EXPECT_EQ(past_walk[0], (Addr{0, 0, 0}));
  EXPECT_LE(past_walk.size(), 2u);
  std::string log = d.daemon().log_text();
  EXPECT_NE(log.find("ctl 0: past channel 7, walk ended"), std::string::npos);
  EXPECT_NE(log.find("ctl 1: past channel 7, walk ended"), std::string::npos);
}

// An external controller whose discovery never ends: polled at pauses
// rising to a second (on the simulated clock), given up after 120 s, and
// the scan goes on.
TEST(ControllerScan, AnEndlessControllerDiscoveryIsGivenUp) {
  json s = scenario({});
  s["controllers"][0]["info"] = {{"0x98", 1}}; // "discovery running", always
  SimDaemon d(s);
  ASSERT_TRUE(d.start()) << d.describe();
  ASSERT_EQ(buscan(d.open()), 0u);
  EXPECT_TRUE(d.daemon().wait_for_log("discovery still running after 120 s, going on"));
  size_t polls = 0;
  for (const auto &e : d.journal())
    if (e.where == "/dev/sg0" && e.bytes.size() >= 3 && e.bytes[0] == 0x22 && e.bytes[2] == 1) ++polls;
  // Polls until the first one at or after 120 s.
  uint64_t at = 0;
  size_t rounds = 1;
  for (; at < kiv::kDiscoveryLimitMs; ++rounds) at += kiv::discovery_poll_pause_ms(uint32_t(rounds));
  // The bus scan's and the discovery's reads, the polls, then the read of
  // the device scan's dual-controller status stage.
  EXPECT_EQ(polls, rounds + 3);
  EXPECT_LT(rounds, 130u);
  json status = d.control({{"cmd", "status"}});
  EXPECT_GE(status["time_ms"].get<uint64_t>(), kiv::kDiscoveryLimitMs);
}

// Four external controllers whose discoveries end at different times are
// all discovered, and the scan lasts about as long as the slowest: their
// polls go round together rather than one controller after the other.
TEST(ControllerScan, ControllersDiscoverTogetherAndEachIsFound) {
  json s = scenario({}, false);
  const int discovery_ms[] = {300, 2500, 40, 1200};
  for (int i = 0; i < 4; ++i) {
    json c = pair_members()[0];
    c.erase("pair");
    c.erase("slot");
    c["id"] = "san" + std::to_string(i);
    c["serial"] = "KS1000000000001" + std::to_string(i);
    c["discovery_ms"] = discovery_ms[i];
    c["paths"] = json::array({{{"sg", "sg" + std::to_string(i)}, {"host", 1}, {"channel", 0}, {"target", i}}});
    c["devices"] = json::array({{{"channel", 0}, {"target", i}}});
    s["controllers"].push_back(c);
  }
  SimDaemon d(s);
  ASSERT_TRUE(d.start()) << d.describe();
  const int fd = d.open();
  ASSERT_EQ(buscan(fd), 0u);
  // Each controller is known, and its walk found its one device.
  for (uint8_t n = 0; n < 4; ++n) {
    EXPECT_EQ(controller_info(fd, n).status, 0u) << int(n);
    Bytes r = record(proto::QRCIOC_GETPHYSDEVSTAT);
    r[8] = n;
    r[10] = n;
    EXPECT_EQ(vxl::vxl_ioctl(fd, proto::QRCIOC_GETPHYSDEVSTAT, r.data()), 0u) << int(n);
    EXPECT_NE(proto::get_u32le(&r[68]), 0u) << int(n); // present
  }
  // On the frozen clock only the polls' pauses pass: the slowest discovery
  // and at most one pause past it.
  json status = d.control({{"cmd", "status"}});
  const uint64_t took = status["time_ms"].get<uint64_t>();
  EXPECT_GE(took, 2500u);
  EXPECT_LE(took, 2500u + kiv::kDiscoveryPollMs);
}

} // namespace
