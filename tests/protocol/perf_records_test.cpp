/*
 * Checks the performance trace records byte by byte: time marks, counter records whose form
 * depends on the counts, and snapshots of controllers, logical and physical devices. The snapshots
 * are built from the device table and information records, and a logical device's snapshot also
 * draws on its controller's. The last test pins the offsets of the device table records
 * themselves, which the snapshots take as input.
 */
#include "protocol/perf_records.h"

#include <gtest/gtest.h>

#include "protocol/bytes.h"
#include "protocol/devtable_records.h"

using namespace proto;

TEST(PerfRecords, TimeRecordsByteExact) {
  // The second argument keeps its low 24 bits, high byte first (BB CC DD), while the first is
  // stored low byte first.
  EXPECT_EQ(perf_abs_time(0x01020304, 0xAABBCCDD), (PerfRecord{7, 0xBB, 0xCC, 0xDD, 4, 3, 2, 1}));
  // Just the low 16 bits are kept: 65836 - 65536 = 300 = 0x012C, stored as 2C 01.
  EXPECT_EQ(perf_time_delta(65536 + 300), (PerfRecord{8, 0, 0x2C, 0x01}));
  // The interval is multiplied by 100: 7 becomes 700 = 0x02BC, stored as BC 02.
  EXPECT_EQ(perf_interval(7), (PerfRecord{17, 0, 0xBC, 0x02}));
  EXPECT_EQ(perf_pause(), (PerfRecord{5, 0, 0, 0}));
  EXPECT_EQ(perf_type2(), (PerfRecord{2, 0, 0, 16}));
}

TEST(PerfRecords, CounterFormsFollowWhatMoved) {
  struct Case {
    PerfCounts c;
    uint8_t type;
    size_t size;
  };
  // A record with one direction takes 4 + 4 + 4 + 1 = 13 bytes, one with both takes 4 + 16 + 2 =
  // 22, and with no counts at all the record is empty, so nothing is to be logged.
  const Case cases[] = {
      {{5, 40, 0, 0, 0, 0}, 0x22, 13},
      {{0, 0, 6, 48, 0, 0}, 0x26, 13},
      {{5, 40, 6, 48, 0, 0}, 0x2A, 22},
      {{0, 8, 0, 0, 0, 0}, 0x22, 13}, // KB alone still counts as reads
      {{0, 0, 0, 0, 0, 0}, 0, 0},
  };
  for (const auto &c : cases) {
    PerfRecord r = perf_phys_counts(3, 2, 9, 1, c.c);
    ASSERT_EQ(r.size(), c.size);
    // An empty record has no bytes to index.
    if (!c.size) continue;
    EXPECT_EQ(r[0], c.type);
    // The second argument goes above the low five bits that hold the first: 2 * 32 + 3 = 67.
    EXPECT_EQ(r[1], 2 * 32 + 3);
    EXPECT_EQ(r[2], 9);
    EXPECT_EQ(r[3], 1);
  }
  PerfRecord both = perf_log_counts(1, 5, {10, 100, 20, 200, 37, 0});
  EXPECT_EQ(both, (PerfRecord{0x3A, 1, 0, 5, 10, 0, 0, 0, 100, 0, 0, 0, 20, 0, 0, 0, 200, 0, 0, 0, 37, 0}));
  // With no reads the record holds just the write pair and one closing byte. That byte is 0 like
  // the sixth count; the 37 is left out.
  PerfRecord writes = perf_log_counts(1, 5, {0, 0, 20, 200, 37, 0});
  EXPECT_EQ(writes, (PerfRecord{0x36, 1, 0, 5, 20, 0, 0, 0, 200, 0, 0, 0, 0}));
}

TEST(PerfRecords, HitFigureIsComputedWideAndCapped) {
  // 50 * 100 / 200 = 25. A figure above 100, such as 150 for 300 of 200, is cut to 100, and a
  // total of 0 gives 0 instead of a division by zero.
  EXPECT_EQ(perf_hit_figure(50, 200), 25);
  EXPECT_EQ(perf_hit_figure(0xFFFFFFFF, 0xFFFFFFFF), 100); // x 100 would pass 32 bits
  EXPECT_EQ(perf_hit_figure(300, 200), 100);
  EXPECT_EQ(perf_hit_figure(5, 0), 0);
}

TEST(PerfRecords, ControllerSnapshotTakesTheInformationBytes) {
  ControllerInfo info;
  info.number = 2;
  info.bus_type = 6;
  info.entry12 = {0, 5, 1, 0, 0, 0, 3, 0x20}; // 13 devices, 14 dead, 18 logical drives, 19
  info.phys_channels = 2;
  info.max_targets = 16;
  info.type_code = 100;
  info.state = 0x10001;
  info.cache_size = 512u << 20;
  info.stripe_size = 64 * 1024;
  info.pci_address = 0x12345678;
  info.name = fixed_text<16>("KIV SAN 100");
  PerfRecord r = perf_controller(info);
  ASSERT_EQ(r.size(), 256u);
  EXPECT_EQ(r[0], 10);
  EXPECT_EQ(r[4], 2);
  EXPECT_EQ(r[6], 6);
  // Information bytes 13, 14, 18 and 19 land four places lower, at 9, 10, 14 and 15. The shift
  // does not hold for the whole record: number and bus type stay at 4 and 6.
  EXPECT_EQ(r[9], 5);
  EXPECT_EQ(r[10], 1);
  EXPECT_EQ(r[14], 3);
  EXPECT_EQ(r[15], 0x20);
  EXPECT_EQ(r[28], 2);
  EXPECT_EQ(r[30], 16);
  EXPECT_EQ(r[31], 1); // information byte 63
  EXPECT_EQ(r[60], 100);
  // The state set above lies at information bytes 80-83, just before these, so it must not show up
  // here.
  EXPECT_EQ(get_u32le(&r[64]), 0u); // information bytes 84-87
  // Cache and stripe size are given in bytes and stored in KB: 512 MB becomes 524288 and 64 KB
  // becomes 64.
  EXPECT_EQ(get_u32le(&r[72]), 512u * 1024);
  EXPECT_EQ(get_u16le(&r[80]), 64);
  // Just the low 16 bits of the PCI address 0x12345678 are stored here.
  EXPECT_EQ(get_u16le(&r[96]), 0x5678);
  EXPECT_EQ(std::string(reinterpret_cast<const char *>(&r[112])), "KIV SAN 100");
  EXPECT_EQ(r[255], 0);

  LogDevStat ld;
  ld.ctl_type = 100;
  ld.controller = 2;
  ld.logdev = 4;
  ld.dev_state = 9;
  ld.raid_level = 0x85;
  ld.size_kb = 0x01020304;
  PerfRecord l = perf_logdev(ld, r);
  EXPECT_EQ((std::vector<uint8_t>(l.begin(), l.begin() + 16)),
            (std::vector<uint8_t>{12, 0, 0, 0, 100, 2, 4, 0, 9, 0x85, 0, 0, 4, 3, 2, 1}));
  // The device record has no stripe size set; the 64 comes from the controller snapshot passed as
  // second argument, which therefore has to be built first.
  EXPECT_EQ(get_u16le(&l[80]), 64);
}

TEST(PerfRecords, PhysicalSnapshotCarriesTheDeviceType) {
  PhysDevStat d;
  d.controller = 1, d.channel = 0, d.target = 3, d.lun = 0;
  d.dev_type = 13;
  d.dev_state = 1;
  d.present_bits = 1;
  d.encl_kind = 3;
  d.encl_config = {2, 1, 1, 6, 0, 0};
  d.size_kb = 1000;
  d.org_size_kb = 2000;
  d.block_size = 512;
  d.bus_speed = 160;
  d.bus_width = 16;
  PerfRecord r = perf_physdev(d);
  ASSERT_EQ(r.size(), 128u);
  // The device type 13 sits at byte 12, the enclosure kind 3 at byte 20 and the six configuration
  // bytes at 22-27.
  EXPECT_EQ((std::vector<uint8_t>(r.begin(), r.begin() + 28)),
            (std::vector<uint8_t>{11, 0, 0, 0, 1, 0, 3, 0, 0, 0, 0, 0, 13, 0, 0, 0, 0, 1, 1, 0, 3, 0, 2, 1, 1, 6, 0, 0}));
  EXPECT_EQ(get_u32le(&r[52]), 1000u);
  EXPECT_EQ(get_u32le(&r[56]), 2000u);
  EXPECT_EQ(get_u32le(&r[60]), 512u);
  EXPECT_EQ(get_u16le(&r[96]), 160);
  EXPECT_EQ(r[98], 16);
}

TEST(DevtableRecords, FieldsAtTheirOffsets) {
  PhysDevStat p;
  p.valid = 1;
  p.stat_time = 0xA1B2C3D4;
  p.inquiry_id[0] = 'K';
  p.further147 = 0x47;
  auto b = encode_fields(p);
  EXPECT_EQ(get_u32le(&b[68]), 1u);
  EXPECT_EQ(get_u32le(&b[136]), 0xA1B2C3D4u);
  EXPECT_EQ(b[108], 'K');
  EXPECT_EQ(b[147], 0x47);

  LogDevStat l;
  l.caller86 = {0x86, 0x87};
  l.read_hit_kb = 9;
  auto lb = encode_fields(l);
  EXPECT_EQ(lb[86], 0x86);
  EXPECT_EQ(get_u32le(&lb[64]), 9u);

  CtlPhysSums s;
  s.channel = 1;
  s.misc = 4;
  auto sb = encode_fields(s);
  EXPECT_EQ(sb[5], 1);
  EXPECT_EQ(get_u32le(&sb[60]), 4u);

  SizeLimitRecord z;
  z.inquiry_id[27] = '?';
  // The last of 28 id bytes falls on 47, so the id starts at byte 20.
  EXPECT_EQ(encode_fields(z)[47], '?');
}
