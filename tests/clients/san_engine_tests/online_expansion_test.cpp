// The online-expansion decisions without windows: the Expand Array methods
// by span records, the migration offers, RaidPhysicalSize and the two
// request records of old command 42.
#include <gtest/gtest.h>

#include <vector>

#include "clients/san/engine/online_expansion.h"
#include "clients/san/engine/zova_pages.h"

namespace san {
namespace {

// Checks the decisions behind expanding an array, migrating a RAID level and moving or cloning
// logical drives, and the byte records that carry such requests. Array and drive records built by
// hand feed the method and selection rules, which need no controller. The request builders turn
// lists into fixed-size records, and the decoders must read the same values back or refuse the
// record. The page helpers work on one ZovaSelection that adding and removing logical drives
// change in place.
common::DiskArrayRecord Array(uint8_t index, std::vector<std::pair<uint8_t, uint8_t>> members) {
  common::DiskArrayRecord a;
  a.index = index;
  a.member_count = uint8_t(members.size());
  for (size_t i = 0; i < members.size(); ++i) a.members[i] = {members[i].first, members[i].second};
  return a;
}
// Spans and members are independent lists, so a test may give a drive its arrays and leave the
// members empty when only the spans matter.
common::LogicalDriveRecord Drive(std::vector<uint32_t> arrays, std::vector<std::pair<uint8_t, uint8_t>> members) {
  common::LogicalDriveRecord d;
  d.span_count = uint8_t(arrays.size());
  for (size_t i = 0; i < arrays.size(); ++i) d.span_arrays[i] = arrays[i];
  d.member_count = uint16_t(members.size());
  for (size_t i = 0; i < members.size(); ++i) d.members[i] = {members[i].first, members[i].second};
  return d;
}

TEST(ExpansionMethods, BySpanRecordsAndRoomInTheArray) {
  const auto a0 = Array(0, {{0, 0}, {0, 1}});
  const auto a1 = Array(1, {{0, 2}, {0, 3}});
  const auto on0 = Drive({0}, {{0, 0}, {0, 1}});
  const auto spanned = Drive({1, 0}, {{0, 2}, {0, 3}, {0, 0}, {0, 1}});
  // Adding a drive needs only an array with room below max. Expanding also needs n = 1 on such an
  // array, and one that qualifies is enough: in the second row array 0 fails because the spanned
  // drive has it as its second span, but array 1 passes.
  struct Case {
    std::vector<common::DiskArrayRecord> arrays;
    std::vector<common::LogicalDriveRecord> drives;
    int max;
    bool expand, add;
  } cases[] = {
      {{a0}, {on0}, 8, true, true},               // n = 1
      {{a0, a1}, {on0, spanned}, 8, true, true},  // array 1 has n = 1 (its drive starts there)
      {{a0}, {on0, spanned}, 8, false, true},     // n = 2 on array 0
      {{a0}, {on0}, 2, false, false},             // a full array
      {{}, {}, 8, false, false},
  };
  for (const Case &c : cases) {
    const ExpansionMethods m = ExpansionMethodsFor(c.arrays, c.drives, c.max);
    EXPECT_EQ(m.expand, c.expand);
    EXPECT_EQ(m.add, c.add);
  }
}

TEST(ExpansionSelection, SameArrayOnlyForSingleSpans) {
  const std::vector<common::LogicalDriveRecord> drives = {Drive({0}, {}), Drive({0}, {}), Drive({1}, {}),
                                                          Drive({0, 1}, {})};
  EXPECT_TRUE(SameArray(drives, 0, 1));
  // Three ways to fail: another array, a drive with two spans even though it shares array 0, and
  // an index past the four records.
  EXPECT_FALSE(SameArray(drives, 0, 2));
  EXPECT_FALSE(SameArray(drives, 0, 3));
  EXPECT_FALSE(SameArray(drives, 0, 9));
  ZovaSelection s;
  // Ten slots are marked but 8 is expected, so the result is not a plain tally of the marks.
  for (size_t slot : {3u, 7u, 9u, 10u, 11u, 12u, 13u, 14u, 15u, 40u}) s.devices[slot] = 1;
  EXPECT_EQ(SelectedDeviceCount(s), 8);
}

TEST(ExpansionSelection, RaidPhysicalSize) {
  // The physical space a logical size needs: 3000 on four RAID 5 drives takes 3000 * 4 / 3 = 4000.
  // A return of 0 means the combination is not possible, as with nine drives, none, or RAID 0 on a
  // single drive.
  EXPECT_EQ(RaidPhysicalSize(5, 3000, 4), 4000u);
  EXPECT_EQ(RaidPhysicalSize(3, 3000, 4), 4000u);
  EXPECT_EQ(RaidPhysicalSize(5, 3000, 9), 0u);
  EXPECT_EQ(RaidPhysicalSize(5, 3000, 0), 0u);
  EXPECT_EQ(RaidPhysicalSize(0, 3000, 1), 0u);
  EXPECT_EQ(RaidPhysicalSize(7, 3000, 1), 3000u);
  EXPECT_EQ(RaidPhysicalSize(1, 3000, 2), 6000u);
  EXPECT_EQ(RaidPhysicalSize(6, 3000, 4), 6000u);
  EXPECT_EQ(RaidPhysicalSize(0, 3000, 4), 3000u);
  // Products past 32 bits stop at the largest size rather than wrap.
  EXPECT_EQ(RaidPhysicalSize(1, 0x90000000u, 2), 0xFFFFFFFFu);
  // 0xF0000000 * 8 / 7 is about 4.6 billion, above the 32-bit limit of about 4.29 billion.
  EXPECT_EQ(RaidPhysicalSize(5, 0xF0000000u, 8), 0xFFFFFFFFu);
}

TEST(ExpansionSelection, MigrationOffersByCode) {
  // The codes are collected in the order offered, so the order is checked too. A level is offered
  // to itself, except that code 7 gets the same list as RAID 0, and an unsupported code such as 2
  // gets an empty list.
  const auto codes = [](int code) {
    std::vector<int> out;
    for (const RaidOffer &o : MigrationOffers(code)) out.push_back(o.code);
    return out;
  };
  EXPECT_EQ(codes(0), (std::vector<int>{0, 3, 5, 6}));
  EXPECT_EQ(codes(7), (std::vector<int>{0, 3, 5, 6}));
  EXPECT_EQ(codes(1), (std::vector<int>{1, 3, 5, 6}));
  for (int code : {3, 5, 6}) EXPECT_EQ(codes(code), (std::vector<int>{3, 5, 6}));
  EXPECT_TRUE(codes(2).empty());
  EXPECT_STREQ(MigrationOffers(5)[2].name, "RAID 0+1");
}

TEST(ExpansionRequests, MigrationRecordByteForByte) {
  const ZovaMigration lds[] = {{2, 5}, {4, 6}};
  const ZovaDrive drives[] = {{0, 5}, {1, 2}};
  const MigrationRequestBytes r = MigrationRequest(lds, drives);
  // Byte 0 counts the drives, whose channel and target pairs start at byte 8. Byte 24 counts the
  // logical drives, whose entries start at byte 25 and take three bytes each, so the second begins
  // at 28. Bytes not set here must be zero for the comparison to hold.
  MigrationRequestBytes want{};
  want[0] = 2;
  want[8] = 0, want[9] = 5, want[10] = 1, want[11] = 2;
  want[24] = 2;
  want[25] = 2, want[26] = 5, want[28] = 4, want[29] = 6;
  EXPECT_EQ(r, want);
  const auto back = DecodeMigrationRequest(r);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->drive_count, 2);
  EXPECT_EQ(back->logical_drives[1].raid, 6);
  // Tables are cut at 8 drives and 16 logical drives.
  std::vector<ZovaDrive> nine(9, ZovaDrive{1, 1});
  std::vector<ZovaMigration> seventeen(17, ZovaMigration{1, 5});
  const MigrationRequestBytes cut = MigrationRequest(seventeen, nine);
  EXPECT_EQ(cut[0], 8);
  EXPECT_EQ(cut[24], 16);
  // Checked sizes and counts.
  EXPECT_FALSE(DecodeMigrationRequest(std::span(r).first(72)));
  MigrationRequestBytes bad = r;
  // Building and decoding treat excess differently: the builder cuts its lists to fit, while the
  // decoder refuses a count above the table size.
  bad[0] = 9;
  EXPECT_FALSE(DecodeMigrationRequest(bad));
  bad = r;
  bad[24] = 17;
  EXPECT_FALSE(DecodeMigrationRequest(bad));
}

TEST(ExpansionRequests, CloneMoveRecordByteForByte) {
  const uint8_t lds[] = {3, 1};
  const ZovaDrive drives[] = {{2, 9}};
  const CloneMoveRequestBytes r = CloneMoveRequest(lds, drives);
  CloneMoveRequestBytes want{};
  // The drive part matches the migration record, but the logical drives are single bytes starting
  // at 28, with no RAID level beside them.
  want[0] = 1, want[8] = 2, want[9] = 9, want[24] = 2, want[28] = 3, want[29] = 1;
  EXPECT_EQ(r, want);
  const auto back = DecodeCloneMoveRequest(r);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->logical_drive_count, 2);
  EXPECT_EQ(back->logical_drives[0].number, 3);
  EXPECT_FALSE(DecodeCloneMoveRequest(std::span(r).first(24)));
  EXPECT_FALSE(DecodeCloneMoveRequest(MigrationRequestBytes{}));
}

} // namespace
} // namespace san

namespace san {
namespace {

TEST(ExpansionPages, AddTakesTheArrayInMigrationsAndMovesAndRemoveGivesItBack) {
  std::vector<common::LogicalDriveRecord> records = {Drive({0}, {{0, 0}, {0, 1}, {0, 2}}), Drive({0}, {}),
                                                     Drive({1}, {}), Drive({0, 1}, {})};
  LogicalDriveTable planned{};
  // Each logical drive is 4096 blocks, or 2 MB at 2048 blocks per megabyte, which makes the 8 MB
  // total expected of the upper list below.
  for (int i = 0; i < 4; ++i) planned[size_t(i)].logical_size = 4096;
  struct Case {
    int mode;
    std::vector<int> selected;
    int needed;
  } cases[] = {{kWizardClone, {0}, 0}, {kWizardMigration, {0, 1}, 3}, {kWizardMoveArray, {0, 1}, 3}};
  // Logical drives 0 and 1 lie on array 0 alone. Adding drive 0 as a clone takes just that one and
  // needs no drives, while the other two modes pull in drive 1 as well and need 3, the member
  // count of drive 0. Drive 3 also touches array 0 but is spanned, so it stays out.
  for (const Case &c : cases) {
    ZovaSelection s;
    ASSERT_TRUE(ZovaAdd(s, c.mode, 0, planned, records));
    std::vector<int> got;
    for (int i = 0; i < 32; ++i)
      if (s.logical_drives[size_t(i)]) got.push_back(i);
    EXPECT_EQ(got, c.selected) << c.mode;
    EXPECT_EQ(s.drives_needed, c.needed) << c.mode;
    ZovaRemove(s, c.mode, 0, planned, records);
    EXPECT_EQ(s.logical_drives[1], c.mode == kWizardMigration ? 1 : 0) << "only a move gives the array back";
  }
  ZovaSelection s;
  // A refused add must leave the selection unchanged, so the lists built next still show all four
  // logical drives in the upper one.
  EXPECT_FALSE(ZovaAdd(s, kWizardClone, 3, planned, records)) << "spanned";
  EXPECT_EQ(s.logical_drives[3], 0);
  const ZovaLdLists lists = ZovaLogicalDriveLists(planned, records, s);
  EXPECT_EQ(lists.upper.size(), 4u);
  EXPECT_EQ(lists.upper[3].cells[1], "A0,A1");
  EXPECT_EQ(lists.upper_logical_mb, 8u);
}

TEST(ExpansionPages, DeviceRowsParseBackOrAreSkipped) {
  // The result is channel * 16 + target, here 1 * 16 + 2 = 18. A target of 16 would run into the
  // next channel's numbers, so it is refused with -1, as are a channel out of range and text after
  // the number.
  EXPECT_EQ(ZovaParseDevice("Channel 1 - Target 2", 16), 18);
  EXPECT_EQ(ZovaParseDevice("Channel 1 - Target 16", 16), -1);
  EXPECT_EQ(ZovaParseDevice("Channel x - Target 2", 16), -1);
  EXPECT_EQ(ZovaParseDevice("Channel 1 - Target 2 extra", 16), -1);
  EXPECT_EQ(ZovaParseDevice("Channel 99 - Target 2", 16), -1);
}

} // namespace
} // namespace san
