// The configuration layouts and array texts, on byte fixtures.
#include <gtest/gtest.h>

#include <vector>

#include "agent/array_maps.h"
#include "protocol/bytes.h"

using namespace agent;

namespace {

// ---- Layout A: entries of 72 bytes from byte 4; spans of 16 bytes from entry byte 8.
struct SpanA {
  uint32_t size;
  std::vector<uint8_t> drives;   // channel * 16 + target
};

std::vector<uint8_t> layout_a(const std::vector<std::vector<SpanA>> &drives, size_t size = 3108) {
  std::vector<uint8_t> d(size);
  d[0] = uint8_t(drives.size());
  for (size_t n = 0; n < drives.size(); ++n) {
    uint8_t *e = &d[4 + n * 72];
    e[5] = uint8_t(drives[n].empty() ? 0 : drives[n][0].drives.size());
    e[6] = uint8_t(drives[n].size());
    for (size_t j = 0; j < drives[n].size(); ++j) {
      uint8_t *s = e + 8 + j * 16;
      proto::put_u32le(s + 4, drives[n][j].size);
      for (size_t i = 0; i < drives[n][j].drives.size(); ++i) s[8 + i] = drives[n][j].drives[i];
    }
  }
  return d;
}

TEST(LayoutA, SpannedDriveMakesOneArrayPerSpan) {
  ArrayMaps maps;
  parse_layout_a(layout_a({{{1000, {0x00, 0x01, 0x02}}, {3000, {0x10, 0x11, 0x12}}}}), maps);
  EXPECT_EQ(array_information_text(maps), "A0(0-0 0-1 0-2), A1(1-0 1-1 1-2)");
  EXPECT_EQ(drive_array_list_text(maps, 0), "A0 A1");
  EXPECT_EQ(drive_map_text(maps, 0), "0-0 1-0 0-1 1-1 0-2 1-2");   // drive position first, then span
  EXPECT_EQ(maps.logical_drive(0)->total_blocks, 12000u);
  EXPECT_EQ(device_array_list_text(maps, {1, 2}), "A1-2");
  EXPECT_EQ(device_drive_list_text(maps, {1, 2}), "0");
  EXPECT_EQ(device_array_list_text(maps, {3, 3}), "");
}

TEST(LayoutA, TwoDrivesOnOneSpanShareTheArray) {
  ArrayMaps maps;
  parse_layout_a(layout_a({{{2048 * 10, {0x00, 0x01}}}, {{2048 * 30, {0x00, 0x01}}}}), maps);
  EXPECT_EQ(array_information_text(maps), "A0(0-0 0-1)");
  EXPECT_EQ(drive_array_list_text(maps, 1), "A0");
  EXPECT_EQ(physical_size_mb(maps, 1), 60u);
  EXPECT_EQ(device_drive_list_text(maps, {0, 1}), "0 1");
  EXPECT_EQ(device_array_list_text(maps, {0, 1}), "A0-1");
  // A drive with no entry: empty texts and size 0.
  EXPECT_EQ(drive_map_text(maps, 5), "");
  EXPECT_EQ(physical_size_mb(maps, 5), 0u);
}

TEST(LayoutA, CountsBeyondTheDataKeepWhatFits) {
  // 200 logical drives announced, room for one entry; a span count and
  // drive count above what an entry holds are cut to 4 and 8.
  std::vector<uint8_t> d = layout_a({{{100, {0x00, 0x01}}}}, 4 + 72 + 10);
  d[0] = 200;
  d[4 + 5] = 200;
  d[4 + 6] = 200;
  ArrayMaps maps;
  parse_layout_a(d, maps);
  ASSERT_NE(maps.logical_drive(0), nullptr);
  EXPECT_EQ(maps.logical_drive(1), nullptr);
  EXPECT_EQ(maps.logical_drive(0)->drives.size(), 32u);   // 8 drives x 4 spans
  EXPECT_LE(maps.arrays().size(), 4u);
  ArrayMaps none;
  parse_layout_a(std::vector<uint8_t>(50, 0xFF), none);
  EXPECT_TRUE(none.arrays().empty());
  parse_layout_a({}, none);
}

// ---- Layout B: entries of 420 bytes from byte 4; spans of 52 bytes from
// entry byte 4; drive items of 12 bytes from span byte 4.
struct ItemB {
  uint8_t channel, target;
  uint32_t size;
};

std::vector<uint8_t> layout_b(const std::vector<std::vector<std::vector<ItemB>>> &drives, size_t base, size_t size) {
  std::vector<uint8_t> d(size);
  d[base] = uint8_t(drives.size());
  for (size_t n = 0; n < drives.size(); ++n) {
    uint8_t *e = &d[base + 4 + n * 420];
    e[2] = uint8_t(drives[n].size());
    for (size_t j = 0; j < drives[n].size(); ++j) {
      uint8_t *s = e + 4 + j * 52;
      s[0] = uint8_t(drives[n][j].size());
      for (size_t k = 0; k < drives[n][j].size(); ++k) {
        uint8_t *item = s + 4 + k * 12;
        item[0] = drives[n][j][k].channel;
        item[1] = drives[n][j][k].target;
        proto::put_u32le(item + 8, drives[n][j][k].size);
      }
    }
  }
  return d;
}

TEST(LayoutB, ArraysAreDrivePositionsAcrossSpans) {
  // Drive 0: two spans of two drives; drive 1 on the first span again.
  auto d = layout_b({{{{0, 0, 2048}, {0, 1, 2048}}, {{1, 0, 4096}, {1, 1, 4096}}}, {{{0, 0, 2048}, {0, 1, 2048}}}}, 8,
                    4468);
  ArrayMaps maps;
  parse_layout_b(std::span<const uint8_t>(d).subspan(8), maps);
  EXPECT_EQ(array_information_text(maps), "A0(0-0 1-0), A1(0-1 1-1)");
  EXPECT_EQ(drive_map_text(maps, 0), "0-0 0-1 1-0 1-1");
  EXPECT_EQ(drive_array_list_text(maps, 0), "A0 A1");
  EXPECT_EQ(physical_size_mb(maps, 0), 6u);
  EXPECT_EQ(drive_array_list_text(maps, 1), "A0 A1");
  EXPECT_EQ(device_array_list_text(maps, {1, 1}), "A1-1");
  EXPECT_EQ(device_drive_list_text(maps, {0, 0}), "0 1");
}

TEST(LayoutB, CountsBeyondTheDataKeepWhatFits) {
  // Family 0 from byte 0 of 3784 bytes: nine entries fit, 255 announced;
  // 9 spans and 12 drives per span are cut to 8 and 4.
  std::vector<std::vector<std::vector<ItemB>>> many(8, {{{0, 1, 2048}}});
  auto d = layout_b(many, 0, 3784);
  d[0] = 255;
  d[4 + 2] = 9;
  d[4 + 4] = 12;
  ArrayMaps maps;
  parse_layout_b(d, maps);
  for (uint32_t n = 0; n < 9; ++n) EXPECT_NE(maps.logical_drive(n), nullptr) << n;
  EXPECT_EQ(maps.logical_drive(9), nullptr);
  EXPECT_EQ(maps.logical_drive(0)->drives.size(), 4u);   // one span of four items (cut), seven empty spans
}

// ---- New-interface group configurations.
class GroupConfig {
public:
  GroupConfig &physical(uint16_t id, uint8_t channel, uint8_t target, uint32_t blocks) {
    std::vector<uint8_t> r(16);
    r[0] = 0x0F;
    proto::put_u16le(&r[2], id);
    proto::put_u32le(&r[4], blocks);
    r[9] = channel;
    r[10] = target;
    data.insert(data.end(), r.begin(), r.end());
    return *this;
  }
  GroupConfig &record(uint8_t level, uint16_t id, uint32_t size, std::vector<uint16_t> refs, uint32_t per_member = 0) {
    std::vector<uint8_t> r(16 + 8 * refs.size());
    r[0] = level;
    proto::put_u16le(&r[2], id);
    proto::put_u32le(&r[4], size);
    r[8] = uint8_t(refs.size());
    proto::put_u32le(&r[12], per_member);
    for (size_t i = 0; i < refs.size(); ++i) proto::put_u16le(&r[16 + i * 8 + 2], refs[i]);
    data.insert(data.end(), r.begin(), r.end());
    return *this;
  }
  std::vector<uint8_t> data;
};

TEST(GroupConfiguration, GroupsScaleByRaidLevel) {
  // RAID 5 over three disks (usable 2 x 1000), RAID 1 over two (usable 500),
  // and logical drive 2 spanning both groups.
  GroupConfig g;
  g.physical(0xC000, 0, 0, 1000).physical(0xC001, 0, 1, 1000).physical(0xC002, 0, 2, 1000);
  g.physical(0xC003, 1, 0, 500).physical(0xC004, 1, 1, 500);
  g.record(5, 0x8000, 2000, {0xC000, 0xC001, 0xC002});
  g.record(1, 0x8001, 500, {0xC003, 0xC004});
  g.record(12, 2, 2500, {0x8000, 0x8001});
  ArrayMaps maps;
  parse_group_configuration(g.data, maps);
  EXPECT_EQ(array_information_text(maps), "A0(0-0 0-1 0-2), A1(1-0 1-1)");
  ASSERT_NE(maps.logical_drive(2), nullptr);
  EXPECT_EQ(maps.logical_drive(2)->total_blocks, 3000u + 1000u);   // 2000 x 3/2 + 500 x 2
  EXPECT_EQ(drive_array_list_text(maps, 2), "A0 A1");
  EXPECT_EQ(drive_map_text(maps, 2), "0-0 0-1 0-2 1-0 1-1");

  // The same group read again with another logical drive stands for its array.
  GroupConfig again;
  again.physical(0xC000, 0, 0, 1000).physical(0xC001, 0, 1, 1000).physical(0xC002, 0, 2, 1000);
  again.record(5, 0x8000, 2000, {0xC000, 0xC001, 0xC002});
  again.record(12, 3, 2000, {0x8000});
  parse_group_configuration(again.data, maps);
  EXPECT_EQ(maps.arrays().size(), 2u);
  EXPECT_EQ(drive_array_list_text(maps, 3), "A0");
  EXPECT_EQ(device_drive_list_text(maps, {0, 1}), "2 3");
}

TEST(GroupConfiguration, RaidScalingIn64Bits) {
  // n / (n - 1) in integers would give x 1; the size x n / (n - 1) product
  // passes 32 bits.
  GroupConfig g;
  g.physical(0xC000, 0, 0, 0).physical(0xC001, 0, 1, 0).physical(0xC002, 0, 2, 0).physical(0xC003, 0, 3, 0);
  g.record(5, 0x8000, 3000000000u, {0xC000, 0xC001, 0xC002, 0xC003});
  g.record(3, 0x8001, 100, {0xC000});   // RAID 3 of one drive: 0
  g.record(12, 0, 0, {0x8000});
  g.record(12, 1, 0, {0x8001});
  ArrayMaps maps;
  parse_group_configuration(g.data, maps);
  EXPECT_EQ(maps.logical_drive(0)->total_blocks, 4000000000u);
  EXPECT_EQ(physical_size_mb(maps, 0), uint32_t(4000000000u >> 11));
  EXPECT_EQ(maps.logical_drive(1)->total_blocks, 0u);
}

TEST(GroupConfiguration, DriveOfDisksIsItsOwnGroup) {
  GroupConfig g;
  g.physical(0xC000, 2, 4, 800).physical(0xC001, 2, 5, 800);
  g.record(0, 4, 1600, {0xC000, 0xC001}, 700);
  ArrayMaps maps;
  parse_group_configuration(g.data, maps);
  EXPECT_EQ(array_information_text(maps), "A0(2-4 2-5)");
  EXPECT_EQ(maps.logical_drive(4)->total_blocks, 1400u);   // references x per-member size
  EXPECT_EQ(drive_array_list_text(maps, 4), "A0");
}

TEST(GroupConfiguration, BadRecordsEndTheParse) {
  struct Case {
    const char *what;
    GroupConfig config;
    bool drive_kept;
  };
  auto base = [] {
    GroupConfig g;
    g.physical(0xC000, 0, 0, 100).physical(0xC001, 0, 1, 100);
    g.record(1, 0x8000, 100, {0xC000, 0xC001});
    return g;
  };
  std::vector<Case> cases;
  cases.push_back({"unknown identifier", base().record(0, 0x7000, 0, {0x8000}).record(12, 0, 0, {0x8000}), false});
  cases.push_back({"dangling disk", base().record(1, 0x8001, 100, {0xC009}).record(12, 0, 0, {0x8000}), false});
  cases.push_back({"identifier below 0xC000", base().record(1, 0x8001, 100, {0x0100}).record(12, 0, 0, {0x8000}), false});
  cases.push_back({"missing group", base().record(12, 1, 0, {0x8005}).record(12, 0, 0, {0x8000}), false});
  cases.push_back({"drive without references", base().record(12, 1, 0, {}).record(12, 0, 0, {0x8000}), false});
  cases.push_back({"well formed", base().record(12, 0, 0, {0x8000}), true});
  for (Case &c : cases) {
    ArrayMaps maps;
    parse_group_configuration(c.config.data, maps);
    EXPECT_EQ(maps.logical_drive(0) != nullptr, c.drive_kept) << c.what;
    EXPECT_EQ(maps.arrays().size(), 1u) << c.what;   // what came before stays
  }

  // References announced beyond the data.
  GroupConfig cut = base();
  cut.record(12, 0, 0, {0x8000});
  cut.data[cut.data.size() - 24 + 8] = 40;   // the last record's reference count
  ArrayMaps maps;
  parse_group_configuration(cut.data, maps);
  EXPECT_EQ(maps.logical_drive(0), nullptr);
  // A head cut short is not read.
  parse_group_configuration(std::span<const uint8_t>(base().data).first(40), maps);
}

TEST(ArrayTexts, AreCutToTheirLengths) {
  // 64 arrays of 16 drives (the map's limits) make long texts.
  GroupConfig g;
  uint16_t id = 0xC000;
  for (uint16_t group = 0; group < 70; ++group) {
    std::vector<uint16_t> refs;
    for (uint8_t t = 0; t < 20; ++t) {
      g.physical(id, uint8_t(group), t, 10);
      refs.push_back(id++);
    }
    g.record(0, uint16_t(0x8000 + group), 10, refs);
  }
  std::vector<uint16_t> groups;
  for (uint16_t group = 0; group < 40; ++group) groups.push_back(uint16_t(0x8000 + group));
  g.record(12, 0, 0, groups);
  ArrayMaps maps;
  parse_group_configuration(g.data, maps);
  EXPECT_EQ(maps.arrays().size(), 64u);
  for (const ArrayEntry &a : maps.arrays()) EXPECT_EQ(a.drives.size(), 16u);
  EXPECT_EQ(array_information_text(maps).size(), 256u);
  EXPECT_EQ(drive_map_text(maps, 0).size(), 321u);
  EXPECT_EQ(drive_array_list_text(maps, 0).size(), 67u);
  EXPECT_LE(device_array_list_text(maps, {0, 0}).size(), 64u);
  EXPECT_LE(device_drive_list_text(maps, {0, 0}).size(), 128u);
}

} // namespace
