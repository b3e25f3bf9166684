// The device tables through vxllib on the simulated host: the records
// against the scenario, the walks, lookups, sums, resets, the cabinet
// lookup and the initialisation requests.
#include "devtable_sim.h"

using namespace devsim;

namespace {

// Controller 0: pci0, two channels, disks of 512- and 2048-byte blocks, a
// SAF-TE enclosure and no logical drive. Controller 1: pci1 with logical
// drives 0 and 2. Controllers 2 and 3: the external pair.
json tables_scenario() {
  json pci0 = internal_controller("pci0");
  // Target 6 on channel 0 is listed after target 4 on channel 1, so the order the walk test
  // expects is not the order of this list. The second disk differs from the first only in target
  // and block size, which lets the size checks show that capacity depends on the block size.
  pci0["devices"] = json::array({disk(0, 0), disk(0, 1, 2000000, 2048), disk(0, 2, 3000000), disk(1, 4),
                                 {{"channel", 0}, {"target", 6}, {"kind", "saf-te"}, {"vendor", "KIVSYS"},
                                  {"product", "SAF-TE BAY"}}});
  json pci1 = internal_controller("pci1");
  pci1["devices"] = json::array({disk(0, 0), disk(0, 1), disk(0, 2, 3000000)});
  // Number 1 is left unused on purpose of the lookups: an exact request for drive 1 must fail,
  // while an at-or-after request from 1 must land on drive 2.
  pci1["configuration"] = {{"logical_drives", json::array({{{"number", 0}, {"raid", 1}, {"write_back", true},
                                                            {"members", {{0, 0}, {0, 1}}}},
                                                           {{"number", 2}, {"raid", 0}, {"members", {{0, 2}}}}})}};
  json s = scenario({pci0, pci1});
  // The counter test reads these as amounts per disk and simulated second: ten seconds at 10 reads
  // and 80 KB give 100 reads and 800 KB.
  s["rates"] = {{"reads", 10}, {"writes", 5}, {"read_kb", 80}, {"write_kb", 40}};
  return s;
}

// One daemon and one connection serve the whole suite, so state carries over between tests. The
// counter test moves simulated time and clears counters; a test added here must not rely on
// absolute counter values unless it sets them up itself, as that one does.
class DeviceTables : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    sim_ = new SimDaemon(tables_scenario());
    ASSERT_TRUE(sim_->start()) << sim_->describe();
    fd_ = sim_->open();
    ASSERT_EQ(buscan(fd_), 0u);
  }
  static void TearDownTestSuite() {
    delete sim_;
    sim_ = nullptr;
  }
  static inline SimDaemon *sim_ = nullptr;
  static inline int fd_ = -1;
};

// With no status pointer a refusal goes unnoticed here and the returned record is decoded all the
// same, so callers that expect success without checking must rely on the field values.
proto::PhysDevStat physdev(int fd, uint8_t c, uint8_t ch, uint8_t t, uint8_t l, uint32_t *status = nullptr) {
  return decoded<proto::PhysDevStat>(physdev_request(fd, proto::QRCIOC_GETPHYSDEVSTAT, c, ch, t, l, status));
}

} // namespace

// Builds the whole expected record and compares it in one go, so a change in any decoded field
// shows up, not just in the ones a test happens to name.
TEST_F(DeviceTables, PhysicalRecordMatchesTheScenarioByteForByte) {
  uint32_t status = 1;
  Bytes raw = physdev_request(fd_, proto::QRCIOC_GETPHYSDEVSTAT, 0, 0, 0, 0, &status);
  ASSERT_EQ(status, 0u);
  proto::PhysDevStat got = decoded<proto::PhysDevStat>(raw);
  proto::PhysDevStat want;
  want.index = 0; // the first device the first walk met
  want.controller = 0, want.channel = 0, want.target = 0, want.lun = 0;
  want.if_index = 0;
  want.ctl_type = 20;
  want.speed_flags = 64;
  want.dev_type = 0;
  want.inq2 = 3, want.inq3 = 2, want.inq7 = 0x32; // the simulated disk's inquiry data
  want.dev_state = 0; // an online disk in no logical drive reports itself unconfigured
  want.present_bits = 1;
  want.valid = 1;
  want.block_size = 512;
  want.size_blocks = 2000000;
  // 2000000 blocks of 512 bytes are 1024000000 bytes, or 1000000 KB.
  want.size_kb = 1000000;
  want.org_size_kb = 1000000;
  // Laid out as in SCSI inquiry data: vendor padded with blanks to 8 characters, product to 16,
  // then 4 of revision, 28 in all. The blanks count in the comparison.
  const std::string id = "KIVSYS  SIMDISK         0100";
  std::copy(id.begin(), id.end(), want.inquiry_id.begin());
  want.bus_speed = 160;
  want.bus_width = 16;
  // The counters and their time are the refresh's (tested apart).
  want.reads = got.reads, want.read_blocks = got.read_blocks, want.read_kb = got.read_kb;
  want.writes = got.writes, want.write_blocks = got.write_blocks, want.write_kb = got.write_kb;
  want.stat_time = got.stat_time;
  // The counters and their time were copied from the answer and so compare equal by construction;
  // the time gets its own check below.
  EXPECT_EQ(got, want);
  EXPECT_NE(got.stat_time, 0u);
  // A decoded comparison sees only what the fields cover, so the tail from byte 148 and the single
  // byte 35 are checked in the raw record.
  for (size_t i = 148; i < raw.size(); ++i) ASSERT_EQ(raw[i], 0) << "byte " << i;
  EXPECT_EQ(raw[35], 0);

  // The same 2000000 blocks at 2048 bytes give 4000000 KB, four times the first disk, so the size
  // must be worked out from the device's own block size.
  proto::PhysDevStat big = physdev(fd_, 0, 0, 1, 0);
  EXPECT_EQ(big.block_size, 2048u);
  EXPECT_EQ(big.size_kb, 4000000u);
}

// Each answer supplies the starting address of the next request, until the daemon reports that
// nothing valid is left.
TEST_F(DeviceTables, InfoValidWalksEveryDeviceInAddressOrder) {
  std::vector<std::array<int, 3>> seen;
  uint8_t ch = 0, t = 0, l = 0;
  // Five devices need six requests, the last one refused. The bound keeps a lookup that stops
  // advancing from looping forever; the list comparison then fails instead.
  for (int guard = 0; guard < 20; ++guard) {
    uint32_t status = 0;
    auto d = decoded<proto::PhysDevStat>(
        physdev_request(fd_, proto::QRCIOC_GETPHYSDEVINFOVALID, 0, ch, t, l, &status));
    if (status != 0) {
      EXPECT_EQ(status, st::kPhysDevNoneValid);
      break;
    }
    EXPECT_EQ(d.controller, 0);
    seen.push_back({d.channel, d.target, d.lun});
    // Asking from the next LUN skips the device just returned. After 0:6:0 the request starts at
    // 0:6:1, and the lookup has to cross into channel 1 to find 1:4:0.
    ch = d.channel, t = d.target, l = uint8_t(d.lun + 1);
  }
  EXPECT_EQ(seen, (std::vector<std::array<int, 3>>{{0, 0, 0}, {0, 1, 0}, {0, 2, 0}, {0, 6, 0}, {1, 4, 0}}));
}

TEST_F(DeviceTables, ByIndexAnswersEveryRecordUpToTheCount) {
  const uint32_t count = sysinfo(fd_).tka_PhysDevs;
  // Index requests span all controllers, so the count is 5 + 3 + 4 = 12 and the valid indexes run
  // from 0 to 11.
  ASSERT_EQ(count, 5u + 3 + 2 * 2); // pci0, pci1 and the pair's two devices seen by each member
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t status = 1;
    auto d = decoded<proto::PhysDevStat>(physdev_by_index(fd_, i, &status));
    EXPECT_EQ(status, 0u);
    EXPECT_EQ(d.index, i);
  }
  uint32_t status = 0;
  // The count itself is the first index past the end, here 12. The refusal must appear both as the
  // call's result and in the record's first word.
  Bytes past = physdev_by_index(fd_, count, &status);
  EXPECT_EQ(status, st::kPhysDevIndexBeyond);
  EXPECT_EQ(proto::get_u32le(&past[0]), st::kPhysDevIndexBeyond);
  EXPECT_EQ(past[8], 0); // nothing else written
}

TEST_F(DeviceTables, UnknownAddressesAnswerTheirStatuses) {
  struct Case {
    uint32_t code;
    uint8_t c, ch, t;
    uint32_t want;
  };
  // The same missing address gets a different status from each request. The walk from 0:1:5 starts
  // just past the controller's last device at 1:4 and must stop there, although controller 1 has
  // devices of its own.
  const Case cases[] = {
      {proto::QRCIOC_GETPHYSDEVSTAT, 0, 0, 9, st::kPhysDevNotFound},
      {proto::QRCIOC_RESETPHYSDEVSTAT, 0, 0, 9, st::kPhysDevResetNotFound},
      {proto::QRCIOC_GETPHYSDEVINFOVALID, 0, 1, 5, st::kPhysDevNoneValid},
      {proto::QRCIOC_GETPHYSDEVINFOVALID, 9, 0, 0, st::kPhysDevNoneValid},
      {proto::QRCIOC_GETCABINETSTAT, 0, 0, 0, st::kNoSuchController}, // a disk is no cabinet
  };
  for (const auto &c : cases) {
    uint32_t status = 0;
    physdev_request(fd_, c.code, c.c, c.ch, c.t, 0, &status);
    EXPECT_EQ(status, c.want) << std::hex << c.code;
  }
  struct LogCase {
    uint32_t code;
    uint8_t c, n;
    uint32_t want;
  };
  // Drive 1 falls in the numbering gap of controller 1, and 3 lies past its highest drive, 2, so
  // even the at-or-after lookup finds nothing.
  const LogCase log_cases[] = {
      {proto::QRCIOC_GETLOGDEVSTAT, 1, 1, st::kLogDevNotFound},
      {proto::QRCIOC_RESETLOGDEVSTAT, 1, 1, st::kLogDevResetNotFound},
      {proto::QRCIOC_GETLOGDEVINFOVALID, 1, 3, st::kNoSuchController},
      {proto::QRCIOC_GETLOGDEVINFOVALID, 0, 0, st::kNoSuchController}, // pci0 has none
  };
  for (const auto &c : log_cases) {
    uint32_t status = 0;
    logdev_request(fd_, c.code, c.c, c.n, &status);
    EXPECT_EQ(status, c.want) << std::hex << c.code;
  }
  uint32_t status = 0;
  // The fill step runs before the outer request is sent, so the nested count query has finished on
  // this connection by then. The count is the first index without a record.
  ask(fd_, proto::QRCIOC_GETLOGDEVSTATBYINX, [&](Bytes &r) { proto::put_u32le(&r[4], sysinfo(fd_).tka_LogDevs); },
      &status);
  EXPECT_EQ(status, st::kLogDevIndexBeyond);
  // Controllers are numbered 0 to 3, which makes 4 the first missing one for the three sum
  // requests.
  ask(fd_, proto::QRCIOC_GETCTLPHYSDEVSTAT, [](Bytes &r) { r[4] = 4; }, &status);
  EXPECT_EQ(status, st::kCtlPhysStatNoController);
  ask(fd_, proto::QRCIOC_GETCHANPHYSDEVSTAT, [](Bytes &r) { r[4] = 4; }, &status);
  EXPECT_EQ(status, st::kCtlPhysStatNoController);
  ask(fd_, proto::QRCIOC_GETCTLSYSDEVSTAT, [](Bytes &r) { r[4] = 4; }, &status);
  EXPECT_EQ(status, st::kCtlSysStatNoController);
}

TEST_F(DeviceTables, LogicalRecordsAndTheAtOrAfterLookup) {
  uint32_t status = 1;
  Bytes raw = logdev_request(fd_, proto::QRCIOC_GETLOGDEVSTAT, 1, 0, &status);
  ASSERT_EQ(status, 0u);
  auto l = decoded<proto::LogDevStat>(raw);
  EXPECT_EQ(l.controller, 1);
  EXPECT_EQ(l.logdev, 0);
  EXPECT_EQ(l.dev_state, 1);
  EXPECT_EQ(l.raid_level, 0x81); // RAID 1, write-back
  EXPECT_EQ(l.ctl_type, 20);
  EXPECT_EQ(l.if_index, 1);
  EXPECT_EQ(l.ld_status, 1u);
  EXPECT_EQ(l.block_size, 512u);
  // A mirror offers the capacity of one member, so two disks of 2000000 blocks still make a drive
  // of 2000000.
  EXPECT_EQ(l.size_blocks, 2000000u);
  EXPECT_EQ(l.size_kb, 1000000u);
  for (size_t i = 88; i < raw.size(); ++i) ASSERT_EQ(raw[i], 0) << "byte " << i;

  // Drive 1 does not exist, so the lookup moves up to drive 2, the single 3000000-block disk.
  auto next = decoded<proto::LogDevStat>(logdev_request(fd_, proto::QRCIOC_GETLOGDEVINFOVALID, 1, 1, &status));
  EXPECT_EQ(status, 0u);
  EXPECT_EQ(next.logdev, 2);
  EXPECT_EQ(next.size_blocks, 3000000u);

  // Bytes 86-87 go back as the caller sent them.
  Bytes mine = ask(fd_, proto::QRCIOC_GETLOGDEVSTAT, [](Bytes &r) { r[8] = 1, r[9] = 2, r[86] = 0xAB, r[87] = 0xCD; });
  EXPECT_EQ(mine[86], 0xAB);
  EXPECT_EQ(mine[87], 0xCD);
}

TEST_F(DeviceTables, CabinetLookupFindsTheEnclosure) {
  uint32_t status = 1;
  auto c = decoded<proto::PhysDevStat>(physdev_request(fd_, proto::QRCIOC_GETCABINETSTAT, 0, 0, 6, 0, &status));
  ASSERT_EQ(status, 0u);
  EXPECT_EQ(c.dev_type, 3);
  EXPECT_EQ(c.encl_kind, 3); // SAF-TE
  EXPECT_EQ(c.encl_config, (std::array<uint8_t, 6>{})); // internal controllers refuse the configuration read
  // The address is the one that just succeeded; only byte 37 differs. The refusal shows that the
  // lookup matches on that byte as well.
  Bytes other = ask(fd_, proto::QRCIOC_GETCABINETSTAT, [](Bytes &r) { r[8] = 0, r[9] = 0, r[10] = 6, r[37] = 1; },
                    &status);
  EXPECT_EQ(status, st::kNoSuchController);
}

TEST_F(DeviceTables, InitialisationRequestsAreRefusedByTheirStatuses) {
  struct Case {
    uint32_t code;
    uint8_t c, n;
    uint32_t want;
  };
  // Drives 0 and 2 exist on controller 1 and the others named here do not, so each request must
  // tell a drive it refuses to handle from a drive it cannot find.
  const Case cases[] = {
      {proto::QRCIOC_SYSDEVINITSTART, 1, 0, st::kInitStartNewInterface},
      {proto::QRCIOC_SYSDEVINITSTART, 1, 5, st::kInitStartNoLogDev},
      {proto::QRCIOC_SYSDEVINITSTOP, 1, 2, st::kInitStopNewInterface},
      {proto::QRCIOC_SYSDEVINITSTOP, 0, 0, st::kInitStopNoLogDev},
      {proto::QRCIOC_SYSDEVINITSTATUS, 1, 0, st::kInitNotRunning},
      {proto::QRCIOC_SYSDEVINITSTATUS, 1, 7, st::kInitStatusNoLogDev},
  };
  for (const auto &c : cases) {
    uint32_t status = 0;
    // These requests carry controller and drive in bytes 4 and 5, unlike the logical device
    // requests, which use bytes 8 and 9.
    ask(fd_, c.code, [&](Bytes &r) { r[4] = c.c, r[5] = c.n; }, &status);
    EXPECT_EQ(status, c.want) << std::hex << c.code << " " << int(c.n);
  }
}

// The steps depend on their order: baseline, time step, refreshed counters, sums over them, then
// resets. Clearing anything earlier would spoil the totals expected from the sums.
TEST_F(DeviceTables, CountersSumsAndResets) {
  // A first refresh sets the simulated controller's baseline; ten simulated
  // seconds later, in a new second of the daemon's clock, the counters move.
  physdev(fd_, 0, 0, 0, 0);
  logdev_request(fd_, proto::QRCIOC_GETLOGDEVSTAT, 1, 0, nullptr);
  ASSERT_TRUE(sim_->control({{"cmd", "step"}, {"ms", 10000}})["ok"].get<bool>());
  const uint32_t before = physdev(fd_, 0, 0, 0, 0).stat_time;
  proto::PhysDevStat d{};
  // Polls until the record carries a later time than the one read before, and keeps that last
  // record in d for the checks below.
  ASSERT_TRUE(kivtest::wait_until([&] { return (d = physdev(fd_, 0, 0, 0, 0)).stat_time > before; },
                                  std::chrono::seconds(10)));
  EXPECT_EQ(d.reads, 100u);
  EXPECT_EQ(d.read_kb, 800u);
  // 800 KB in blocks of 512 bytes are 1600 blocks.
  EXPECT_EQ(d.read_blocks, 1600u);
  EXPECT_EQ(d.writes, 50u);
  EXPECT_EQ(d.write_kb, 400u);
  EXPECT_EQ(d.write_blocks, 800u);

  auto sums = decoded<proto::CtlPhysSums>(ask(fd_, proto::QRCIOC_GETCTLPHYSDEVSTAT, [](Bytes &r) { r[4] = 0; }));
  EXPECT_EQ(sums.devices, 5u);
  // In KB, from the three channel 0 disks and the one on channel 1: 7500000 in total. The
  // enclosure counts as a device but adds no size.
  EXPECT_EQ(sums.size_kb, 1000000u + 4000000 + 1500000 + 1000000);
  EXPECT_EQ(sums.reads, 400u); // four disks; the enclosure moves nothing
  EXPECT_EQ(sums.stat_time, d.stat_time);
  auto chan = decoded<proto::CtlPhysSums>(ask(fd_, proto::QRCIOC_GETCHANPHYSDEVSTAT, [](Bytes &r) { r[4] = 0, r[5] = 1; }));
  EXPECT_EQ(chan.devices, 1u);
  EXPECT_EQ(chan.channel, 1);
  EXPECT_EQ(chan.reads, 100u);

  logdev_request(fd_, proto::QRCIOC_GETLOGDEVSTAT, 1, 0, nullptr);
  auto lsums = decoded<proto::CtlLogSums>(ask(fd_, proto::QRCIOC_GETCTLSYSDEVSTAT, [](Bytes &r) { r[4] = 1; }));
  EXPECT_EQ(lsums.drives, 2u);
  // The mirror adds 1000000 KB and the single-disk drive 3000000 × 512 / 1024 = 1500000 KB.
  EXPECT_EQ(lsums.size_kb, 2500000u);
  EXPECT_EQ(lsums.reads, 300u); // two members and one
  // Three disks' worth of reads at 800 KB each come to 2400 KB; the expected hits are half of
  // that.
  EXPECT_EQ(lsums.read_hit_kb, 1200u);

  uint32_t status = 1;
  physdev_request(fd_, proto::QRCIOC_RESETPHYSDEVSTAT, 0, 0, 0, 0, &status);
  EXPECT_EQ(status, 0u);
  EXPECT_EQ(physdev(fd_, 0, 0, 0, 0).reads, 0u);
  // The disk at target 2 keeps its count, which proves that the reset touched one device only. It
  // also leaves a nonzero value for the reset of all devices to clear.
  EXPECT_EQ(physdev(fd_, 0, 0, 2, 0).reads, 100u);
  ask(fd_, proto::QRCIOC_RESETALLPHYSDEVSTAT, [](Bytes &) {}, &status);
  EXPECT_EQ(status, 0u);
  EXPECT_EQ(physdev(fd_, 0, 0, 2, 0).reads, 0u);
  logdev_request(fd_, proto::QRCIOC_RESETLOGDEVSTAT, 1, 0, &status);
  EXPECT_EQ(status, 0u);
  EXPECT_EQ(decoded<proto::LogDevStat>(logdev_request(fd_, proto::QRCIOC_GETLOGDEVSTAT, 1, 0, nullptr)).reads, 0u);
  ask(fd_, proto::QRCIOC_RESETALLLOGDEVSTAT, [](Bytes &) {}, &status);
  EXPECT_EQ(status, 0u);
  // Drive 2 is the one to look at here, since drive 0 was already cleared by its own reset.
  EXPECT_EQ(decoded<proto::LogDevStat>(logdev_request(fd_, proto::QRCIOC_GETLOGDEVSTAT, 1, 2, nullptr)).reads, 0u);
}

TEST_F(DeviceTables, ControllerInformationCarriesTheCounts) {
  auto c0 = controller_info(fd_, 0);
  // The enclosure is included, four disks and one SAF-TE device, and is counted again in the
  // enclosures field.
  EXPECT_EQ(c0.entry12[1], 5); // devices present
  EXPECT_EQ(c0.entry12[6], 0); // logical drives
  EXPECT_EQ(c0.enclosures, 1);
  auto c1 = controller_info(fd_, 1);
  EXPECT_EQ(c1.entry12[1], 3);
  EXPECT_EQ(c1.entry12[6], 2);
  EXPECT_EQ(c1.entry12[7], 0x20);
  EXPECT_EQ(c1.entry12[3], 0); // byte 15 stays 0
}
