// Controller discovery on the simulated host: the controller table as
// QRCIOC_GET_CONTROLLER_INFO returns it, the controller-found events, the
// raw-number routing and the dual-controller status; the scan requests
// over real controllers.
#include <atomic>
#include <thread>

#include "protocol/passthru_records.h"
#include "protocol/ring_records.h"
#include "protocol/status.h"
#include "sim_daemon.h"

using namespace drvsim;

namespace {

namespace st = proto::status;

std::array<char, 16> name16(const std::string &s) { return proto::fixed_text<16>(s); }

template <size_t N> std::array<uint8_t, N> bytes_of(std::initializer_list<uint8_t> b) {
  std::array<uint8_t, N> a{};
  std::copy(b.begin(), b.end(), a.begin());
  return a;
}

// Compares two controller records byte by byte and names the bytes that differ.
void expect_record(const proto::ControllerInfo &got, const proto::ControllerInfo &want) {
  auto g = proto::encode_fields(got), w = proto::encode_fields(want);
  for (size_t i = 0; i < g.size(); ++i) EXPECT_EQ(int(g[i]), int(w[i])) << "controller record byte " << i;
}

proto::Tka sysinfo(int fd) {
  Bytes r = record(proto::QRCIOC_GETSYSINFO);
  vxl::vxl_ioctl(fd, proto::QRCIOC_GETSYSINFO, r.data());
  proto::Tka t;
  proto::decode_fields(std::span<const uint8_t>(r), t);
  return t;
}

proto::EventInfo event(int fd, uint32_t seq, uint32_t code = proto::QRCIOC_GETEVENT) {
  Bytes r = record(code);
  proto::put_u32le(&r[4], seq);
  vxl::vxl_ioctl(fd, code, r.data());
  proto::EventInfo e;
  proto::decode_fields(std::span<const uint8_t>(r), e);
  return e;
}

// What the scenario's controllers must look like in the table.
proto::ControllerInfo internal_record() {
  proto::ControllerInfo r;
  r.number = 0;
  r.slot = 0x20;           // low byte of the PCI address 2:4.0 (0x220)
  r.bus_type = 3;          // type 20
  r.bus_number = 2;
  r.bus_flags = 0xFD;      // 160 MHz (0xBC) + 16 bits (1) + 0x40
  r.entry12[1] = 2;        // devices present, from the scan's recount
  r.entry12[7] = 0x20;
  r.kdrv_version = {0, 2, 0, 0, 1, 1, 20, 1}; // the kernel driver's version 2.00 of 1 Jan 2001
  r.kdrv_build = 1;
  r.fw_minor = 0;
  r.fw_major = 6;
  r.fw_build = 12;
  r.flags = 0x0101;        // battery, new interface
  r.phys_channels = 2;
  r.channels = 2;
  r.max_targets = 16;
  r.irq = 11;
  r.rebuild_rate = 50;
  r.type_code = 20;
  r.cache_size = 64u << 20;
  r.memory_size = 32u << 20;
  r.logical_sector_size = 512;
  r.physical_sector_size = 512;
  r.size124 = (32u * 16) << 10;
  r.pci_address = 0x220;
  r.host_ports = r.host_ports2 = 1;
  r.host_controller = 0;
  r.partner = 255;
  r.name = name16("KIV 2000 PCI");
  r.identity = bytes_of<16>({'K', 'P', '2', '0', '0', '0', '0', '0', '0', '0', '0', '0', '0', '0', '0', '0'});
  return r;
}

proto::ControllerInfo external_record(uint8_t number, uint8_t slot, uint8_t partner) {
  proto::ControllerInfo r;
  r.number = number;
  r.slot = uint8_t(slot << 4 | slot);
  r.bus_type = 6;
  r.bus_flags = 0xE0; // 100 MHz (0xA0) + 8 bits (0) + 0x40
  r.entry12[1] = 2;   // devices present, from the scan's recount
  r.entry12[7] = 0x20;
  r.fw_major = 7;
  r.flags = 0x0105;   // battery, dual, new interface
  r.phys_channels = 2;
  r.channels = 2;
  r.max_targets = 16;
  r.rebuild_rate = 50;
  r.interface_index = slot;
  r.type_code = 100;
  r.cache_size = 512u << 20;
  r.memory_size = 256u << 20;
  r.logical_sector_size = 512;
  r.physical_sector_size = 512;
  r.size124 = (256u * 16) << 10;
  r.host_ports = r.host_ports2 = 2;
  r.host_controller = 1;
  r.target = slot;
  r.partner = partner;
  // Hardware address: 6 bytes of the slot's node name from its third byte.
  std::array<uint8_t, 6> hw = {0xC0, 0xDE, 0x00, 0x00, 0x10, slot};
  std::copy(hw.begin(), hw.end(), r.entry160.begin());
  r.name = name16("KIV Ext-4100");
  r.dual_active = 4;
  std::string serial = slot ? "KS10000000000002" : "KS10000000000001";
  std::copy(serial.begin(), serial.end(), r.identity.begin());
  return r;
}

TEST(Discovery, FindsInternalExternalAndPairedControllers) {
  SimDaemon d(scenario({internal_controller("pci0")}));
  ASSERT_TRUE(d.start()) << d.describe();
  int fd = d.open();
  ASSERT_GE(fd, 0);
  ASSERT_EQ(buscan(fd), 0u);

  proto::Tka t = sysinfo(fd);
  EXPECT_EQ(t.tka_Controllers, 3);    // the pair member on two sg paths has one entry
  EXPECT_EQ(t.tka_QRCControllers, 1);
  EXPECT_EQ(t.tka_OSControllers, 2);

  expect_record(controller_info(fd, 0), internal_record());
  expect_record(controller_info(fd, 1), external_record(1, 0, 2));
  expect_record(controller_info(fd, 2), external_record(2, 1, 1));
  EXPECT_EQ(controller_info(fd, 3).status, st::kNoSuchController);

  // One controller-found event each: number, channels, targets, LUNs,
  // interface index, type, firmware and memory.
  ASSERT_EQ(t.tka_events, 3u);
  struct Want {
    uint8_t ctl, index, type;
    uint32_t word;
  };
  const Want want[] = {{0, 0, 20, 0x06000040}, {1, 0, 100, 0x07000200}, {2, 1, 100, 0x07000200}};
  for (uint32_t n = 0; n < 3; ++n) {
    SCOPED_TRACE(n);
    proto::EventInfo e = event(fd, n);
    EXPECT_EQ(e.ei_Status, 0u);
    EXPECT_EQ(e.ei_EventCode, 390u);
    EXPECT_EQ(e.ei_ControllerNo, want[n].ctl);
    EXPECT_EQ(e.ei_ChannelNo, 2);
    EXPECT_EQ(e.ei_TargetID, 16);
    EXPECT_EQ(e.ei_LunID, 1);
    EXPECT_EQ(e.ei_Data, (std::array<uint8_t, 4>{want[n].index, want[n].type, 0, 17}));
    EXPECT_EQ(e.ei_Spec, want[n].word);
  }
  // A second bus scan discovers nothing new.
  ASSERT_EQ(buscan(fd), 0u);
  EXPECT_EQ(sysinfo(fd).tka_events, 3u);
}

TEST(Discovery, ConcurrentBusScansDiscoverOnce) {
  SimDaemon d(scenario({internal_controller("pci0")}));
  ASSERT_TRUE(d.start()) << d.describe();
  std::atomic<uint32_t> status[2] = {1, 1};
  std::thread scans[2];
  for (int i = 0; i < 2; ++i)
    scans[i] = std::thread([&, i] {
      int fd = d.open();
      status[i] = buscan(fd);
    });
  for (auto &s : scans) s.join();
  EXPECT_EQ(status[0], 0u);
  EXPECT_EQ(status[1], 0u);
  std::string log = d.daemon().log_text();
  size_t scans_run = 0;
  for (size_t at = log.find("kiv_setcontrollers: bus scan"); at != std::string::npos;
       at = log.find("kiv_setcontrollers: bus scan", at + 1))
    ++scans_run;
  EXPECT_EQ(scans_run, 1u);
  EXPECT_EQ(sysinfo(d.open()).tka_events, 3u);
}

// One controller-found event, added by a bus scan on a third connection,
// ends the waits of two connections that wait for its number.
TEST(EventWait, OneControllerFoundEventWakesTwoWaiters) {
  SimDaemon d(scenario({internal_controller("pci0")}, false));
  ASSERT_TRUE(d.start()) << d.describe();
  proto::EventInfo got[2];
  std::thread waiters[2];
  for (int i = 0; i < 2; ++i) {
    int fd = d.open();
    waiters[i] = std::thread([&, i, fd] { got[i] = event(fd, 0, proto::QRCIOC_GETEVENTWAIT); });
  }
  // Both sleep on event 0 before anything adds it.
  const std::string sleeping = "eventWait: waiting for event 0";
  for (int tries = 0; tries < 500; ++tries) {
    std::string log = d.daemon().log_text();
    size_t n = 0;
    for (size_t at = log.find(sleeping); at != std::string::npos; at = log.find(sleeping, at + 1)) ++n;
    if (n == 2) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_EQ(buscan(d.open()), 0u); // another connection: discovery adds event 0
  for (auto &w : waiters) w.join();
  for (const auto &e : got) {
    EXPECT_EQ(e.ei_Status, 0u);
    EXPECT_EQ(e.ei_SeqNo, 0u);
    EXPECT_EQ(e.ei_EventCode, 390u);
    EXPECT_EQ(e.ei_LastSeqNo, 0u);
  }
}

// The first internal controller answers the bus scan but fails the
// discovery's information read: it gets no entry, the numbers move up, and
// every command still reaches the controller its entry names.
TEST(Discovery, ALeftOutControllerShiftsNumbersButNotRouting) {
  SimDaemon d(scenario({internal_controller("pci0"), internal_controller("pci1")}));
  ASSERT_TRUE(d.start()) << d.describe();
  // The bus scan's read passes, the discovery's read of pci0 fails.
  ASSERT_TRUE(d.control({{"cmd", "inject"}, {"controller", "pci0"}, {"sub_opcode", 1}, {"skip", 1}})["ok"]);
  int fd = d.open();
  ASSERT_EQ(buscan(fd), 0u);
  EXPECT_EQ(sysinfo(fd).tka_Controllers, 3);

  proto::ControllerInfo c0 = controller_info(fd, 0), c1 = controller_info(fd, 1), c2 = controller_info(fd, 2);
  EXPECT_EQ(c0.type_code, 20);
  EXPECT_EQ(c0.host_controller, 1); // raw controller 1: pci1
  EXPECT_EQ(c0.interface_index, 0);
  EXPECT_EQ(c0.identity[15], '1');
  // The pair's partner bytes name entries, not raw controllers (2 and 3).
  EXPECT_EQ(c1.partner, 2);
  EXPECT_EQ(c2.partner, 1);

  // A command to controller 0 reaches pci1, one to controller 2 san0b.
  for (auto [ctl, where] : {std::pair<uint8_t, const char *>{0, "/dev/rd/c0d0 #1"}, {2, "/dev/sg1"}}) {
    SCOPED_TRACE(where);
    Bytes r, data(1024);
    ASSERT_EQ(ncmd_read(fd, ctl, 1, data, r), 0u); // VQRCIOCTL_GETCONTROLLERINFO
    EXPECT_EQ(proto::get_u16le(&r[14]), 0);
    auto journal = d.journal(1);
    ASSERT_EQ(journal.size(), 1u);
    EXPECT_EQ(journal[0].where, where);
    EXPECT_EQ(data[2], ctl == 0 ? 20 : 100);
  }
}

// QRCIOC_USER_NCMD reading controller information from controller `ctl`;
// where the journal saw it and the serial's last character.
std::pair<std::string, char> info_read(SimDaemon &d, int fd, uint8_t ctl) {
  Bytes r, data(1024);
  if (ncmd_read(fd, ctl, 1, data, r) != 0 || proto::get_u16le(&r[14]) != 0) return {"refused", 0};
  auto journal = d.journal(1);
  return {journal.empty() ? "" : journal[0].where, char(data[0x6F])};
}

// Raw numbers and the kernel's numbers part when a kernel controller is
// left out of the bus scan, or comes after the external paths: every
// command still reaches the controller its entry names.
TEST(Discovery, InternalControllersAreReachedByTheKernelsNumber) {
  SimDaemon d(scenario({internal_controller("pci0"), internal_controller("pci1")}));
  ASSERT_TRUE(d.start()) << d.describe();
  // The bus scan's read of pci0 fails: raw controller 0 is pci1.
  ASSERT_TRUE(d.control({{"cmd", "inject"}, {"controller", "pci0"}, {"sub_opcode", 1}})["ok"]);
  int fd = d.open();
  ASSERT_EQ(buscan(fd), 0u);
  ASSERT_EQ(sysinfo(fd).tka_Controllers, 3);
  EXPECT_EQ(controller_info(fd, 0).identity[15], '1');
  EXPECT_EQ(info_read(d, fd, 0), std::make_pair(std::string("/dev/rd/c0d0 #1"), '1'));

  // A rescan finds pci0 after the pair: controller 3, still kernel number 0.
  Bytes force = record(proto::QRCIOC_FORCEBUSCAN);
  ASSERT_EQ(vxl::vxl_ioctl(fd, proto::QRCIOC_FORCEBUSCAN, force.data()), 0u);
  ASSERT_EQ(sysinfo(fd).tka_Controllers, 4);
  EXPECT_EQ(controller_info(fd, 3).identity[15], '0');
  EXPECT_EQ(info_read(d, fd, 3), std::make_pair(std::string("/dev/rd/c0d0 #0"), '0'));
  EXPECT_EQ(info_read(d, fd, 0), std::make_pair(std::string("/dev/rd/c0d0 #1"), '1'));
  EXPECT_EQ(info_read(d, fd, 2), std::make_pair(std::string("/dev/sg1"), '2'));
}

// Forced rescans on one connection while another sends commands and reads
// the counts: every command reaches its own controller and every count
// stays what the scans find (the kernel device, the raw records and the
// entries change under the locks their readers take).
TEST(Discovery, ForcedRescansBesideCommandsKeepTargetsAndCounts) {
  SimDaemon d(scenario({internal_controller("pci0"), internal_controller("pci1")}), 0x1);
  ASSERT_TRUE(d.start()) << d.describe();
  int fd = d.open(), other = d.open();
  ASSERT_EQ(buscan(fd), 0u);
  const char serial_end[] = {'0', '1', '1', '2'}; // pci0, pci1, san0a, san0b
  uint8_t devices[4];
  for (uint8_t n = 0; n < 4; ++n) devices[n] = controller_info(fd, n).entry12[1];
  std::atomic<bool> done{false};
  std::thread rescans([&] {
    for (int i = 0; i < 25; ++i) {
      Bytes force = record(proto::QRCIOC_FORCEBUSCAN);
      EXPECT_EQ(vxl::vxl_ioctl(fd, proto::QRCIOC_FORCEBUSCAN, force.data()), 0u);
    }
    done = true;
  });
  auto check = [&](int round) {
    const uint8_t n = uint8_t(round % 4);
    Bytes r, data(1024);
    ASSERT_EQ(ncmd_read(other, n, 1, data, r), 0u) << round;
    ASSERT_EQ(proto::get_u16le(&r[14]), 0) << round;
    ASSERT_EQ(char(data[0x6F]), serial_end[n]) << "controller " << int(n);
    proto::ControllerInfo c = controller_info(other, n);
    ASSERT_EQ(c.entry12[1], devices[n]) << "controller " << int(n);
    ASSERT_EQ(c.identity[15], serial_end[n]);
  };
  for (int round = 0; (!done || round < 4) && !::testing::Test::HasFatalFailure(); ++round) check(round);
  rescans.join();
  EXPECT_EQ(sysinfo(fd).tka_Controllers, 4);
}

TEST(Discovery, AnInternalControllerPluggedInLaterIsReachedByItsNumber) {
  SimDaemon d(scenario({internal_controller("pci0")}));
  ASSERT_TRUE(d.start()) << d.describe();
  int fd = d.open();
  ASSERT_EQ(buscan(fd), 0u);
  ASSERT_TRUE(d.control({{"cmd", "plug"}, {"controller", internal_controller("pci1")}})["ok"]);
  Bytes force = record(proto::QRCIOC_FORCEBUSCAN);
  ASSERT_EQ(vxl::vxl_ioctl(fd, proto::QRCIOC_FORCEBUSCAN, force.data()), 0u);
  ASSERT_EQ(sysinfo(fd).tka_Controllers, 4);
  EXPECT_EQ(info_read(d, fd, 3), std::make_pair(std::string("/dev/rd/c0d0 #1"), '1'));
  EXPECT_EQ(info_read(d, fd, 0), std::make_pair(std::string("/dev/rd/c0d0 #0"), '0'));
}

// The storage trace writes through the debug log's writer: whole 128-byte
// lines, counted against -dfs, so the log never passes its size.
TEST(StorageTrace, LinesKeepToTheDebugLogsCap) {
  for (uint32_t units : {20u, 100000u}) {
    SCOPED_TRACE(units);
    SimDaemon d(scenario({internal_controller("pci0")}), 0x801, units);
    ASSERT_TRUE(d.start()) << d.describe();
    ASSERT_EQ(buscan(d.open()), 0u);
    const std::string log = d.daemon().log_text();
    EXPECT_LE(log.size(), size_t(units) * 128);
    EXPECT_EQ(log.size() % 128, 0u);
    // Lines fill whole 128-byte units: every line end closes a unit.
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), '\n');
    for (size_t at = log.find('\n'); at != std::string::npos; at = log.find('\n', at + 1))
      ASSERT_EQ(at % 128, 127u) << log.substr(at / 128 * 128, 128);
    if (units > 20) {
      EXPECT_NE(log.find("psBusScan: Calling psBusScanTolva, rescan = FALSE."), std::string::npos);
    }
  }
}

TEST(Discovery, OneFailedNativePairStatusMarksCriticalAndOfflineWithoutEvents) {
  json s = scenario({});
  s["controllers"][0]["info"] = {{"0x215", 1}};                // pair status 1: one failed; native
  s["controllers"][1]["info"] = {{"0x215", 1}, {"0x219", 0}};  // the same seen from the failed one
  SimDaemon d(s);
  ASSERT_TRUE(d.start()) << d.describe();
  int fd = d.open();
  ASSERT_EQ(buscan(fd), 0u);
  proto::ControllerInfo a = controller_info(fd, 0), b = controller_info(fd, 1);
  constexpr uint32_t kCritical = 1u << 5, kPartnerCritical = 1u << 21, kOffline = 1u << 22;
  EXPECT_EQ(a.state, kCritical | kPartnerCritical);
  EXPECT_EQ(b.state, kOffline | kPartnerCritical);
  EXPECT_EQ(a.flags & 0x000C, 0x000C); // dual, one of the pair failed
  EXPECT_EQ(b.flags & 0x000C, 0x000C);
  // External controllers log these changes themselves: only the two
  // controller-found events.
  EXPECT_EQ(sysinfo(fd).tka_events, 2u);
  EXPECT_EQ(event(fd, 1).ei_EventCode, 390u);
}

TEST(Discovery, NoControllersAnswerEmptyAndVqrcRequestsFail) {
  SimDaemon d(scenario({}, false));
  ASSERT_TRUE(d.start()) << d.describe();
  int fd = d.open();
  ASSERT_EQ(buscan(fd), 0u);
  EXPECT_EQ(sysinfo(fd).tka_Controllers, 0);
  EXPECT_EQ(controller_info(fd, 0).status, st::kNoSuchController);
}

TEST(KernelRequests, ControllerInfoFromTheKernelStandInAndTheFixedVersion) {
  SimDaemon d(scenario({internal_controller("pci0"), internal_controller("pci1")}, false));
  ASSERT_TRUE(d.start()) << d.describe();
  int fd = d.open();
  ASSERT_EQ(buscan(fd), 0u); // opens the kernel device
  for (uint8_t n : {0, 1, 2}) {
    SCOPED_TRACE(int(n));
    Bytes r = record(proto::VQRCIOC_GETCONTROLLERINFO);
    r[17] = n;
    EXPECT_EQ(vxl::vxl_ioctl(fd, proto::VQRCIOC_GETCONTROLLERINFO, r.data()), n < 2 ? 0u : 0xFFFFFFFFu);
    if (n == 2) continue; // past the kernel's count: its refusal in word 0
    EXPECT_EQ(proto::get_u32le(&r[4]), 1024u); // new-interface firmware
    EXPECT_EQ(r[18], 2);                        // PCI bus
    EXPECT_EQ(r[42], 11);                       // interrupt line
    EXPECT_EQ(proto::get_u32le(&r[120]), 0x220u);
  }
  Bytes v = record(proto::VQRCIOC_GETDRIVERVERSION);
  ASSERT_EQ(vxl::vxl_ioctl(fd, proto::VQRCIOC_GETDRIVERVERSION, v.data()), 0u);
  EXPECT_EQ(v, (Bytes{0, 0, 0, 0, 2, 0, 0, 0, 1, 1, 20, 1, 1, 0, 17, 0}));
}

TEST(ScanRequests, AForcedAsyncScanReturnsBeforeItEndsAndABusScanWaitsForIt) {
  json s = scenario({internal_controller("pci0")});
  s["time_scale"] = 1;
  s["discovery_ms"] = 1500; // each external controller's discovery runs 1.5 s
  SimDaemon d(s);
  ASSERT_TRUE(d.start()) << d.describe();
  int fd = d.open();
  Bytes r = record(proto::QRCIOC_FORCEBUSCANASYNC);
  ASSERT_EQ(vxl::vxl_ioctl(fd, proto::QRCIOC_FORCEBUSCANASYNC, r.data()), 0u);
  proto::Tka t = sysinfo(fd);
  EXPECT_EQ(t.tka_KIVScanning, 1); // still scanning
  EXPECT_EQ(t.tka_UserScanning, 1);
  ASSERT_EQ(buscan(fd), 0u);       // waits for that scan
  t = sysinfo(fd);
  EXPECT_EQ(t.tka_KIVScanning, 0);
  EXPECT_EQ(t.tka_UserScanning, 0);
  EXPECT_EQ(t.tka_UserScanDone, 1);
  // The first reply showing a controller's discovery running started the monitor.
  EXPECT_TRUE(d.daemon().wait_for_log("ThdTimer"));
}

TEST(ScanRequests, AForcedAsyncScanThatEndsAtOnceStillEndsTheUserScan) {
  SimDaemon d(scenario({}, false));
  ASSERT_TRUE(d.start()) << d.describe();
  int fd = d.open();
  for (int i = 0; i < 20; ++i) {
    Bytes r = record(proto::QRCIOC_FORCEBUSCANASYNC);
    ASSERT_EQ(vxl::vxl_ioctl(fd, proto::QRCIOC_FORCEBUSCANASYNC, r.data()), 0u);
    ASSERT_EQ(buscan(fd), 0u);
    proto::Tka t = sysinfo(fd);
    EXPECT_EQ(t.tka_UserScanning, 0);
    EXPECT_EQ(t.tka_UserScanDone, 1);
  }
}

} // namespace
