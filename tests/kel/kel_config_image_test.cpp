// The configuration image read from the simulated controller: arrays, free
// space and fragments, spanned drives, disks in no array, and malformed
// descriptor lists.
#include "tests/kel/kel_config_fixture.h"

namespace {

using namespace keltest;

// The tests write a descriptor list, let the simulated controller take it, and check what
// kelRefreshConfig makes of it through the library's queries and the image itself.
// MalformedListsReadCleanly differs: it hands its lists directly to the parser.
class ConfigImage : public KelConfigTest {};

TEST_F(ConfigImage, Raid5OnFourDisksIsOneArrayWithItsFreeSpace) {
  List l;
  for (uint8_t t = 0; t < 4; ++t) l.pdd(0, t);
  l.drive(5, 0, {0, 1, 2, 3}, 0, 500000);
  startWith(l);
  uint32_t groups = 0, arrays = 0, disks = 0, drives = 0, size = 0, free = 0;
  ASSERT_EQ(kelGetNumGroups(0, groups), 0u);
  EXPECT_EQ(groups, 1u);
  ASSERT_EQ(kelGetNumArraysInGroup(0, 0, arrays), 0u);
  EXPECT_EQ(arrays, 1u);
  ASSERT_EQ(kelGetNumPhysicalDisksInArray(0, 0, 0, disks), 0u);
  EXPECT_EQ(disks, 4u);
  ASSERT_EQ(kelGetNumLogicalDrivesInArray(0, 0, 0, drives), 0u);
  EXPECT_EQ(drives, 1u);
  // Sizes count raw blocks over all disks, parity included: 4 * 2000000 = 8000000 in all, less 4 *
  // 500000 for the drive, leaves 6000000.
  ASSERT_EQ(kelGetArraySpace(0, 0, 0, size, free), 0u);
  EXPECT_EQ(size, 4u * kDiskBlocks);
  EXPECT_EQ(free, size - 4u * 500000);
  EXPECT_EQ(image().groups[0]->arrays[0].spanCount, 1u);
  uint8_t flag = 0;
  ASSERT_EQ(kelIsConfig(0, flag), 0u);
  EXPECT_EQ(flag, 1);
  EXPECT_NE(trace().find("Config Dump: Controller = 0, logdisks = 1, physdisks = 4, COD groups = 1"),
            std::string::npos);
}

TEST_F(ConfigImage, GapBetweenTwoDrivesIsOneFragment) {
  List l;
  for (uint8_t t = 0; t < 4; ++t) l.pdd(0, t);
  // Drive 0 at 0-400000, drive 1 at 1000000-1200000: a gap of 600000 a disk.
  l.drive(0, 0, {0, 1, 2, 3}, 0, 400000).drive(0, 1, {0, 1, 2, 3}, 1000000, 200000);
  startWith(l);
  uint32_t fragments = 0, fragmented = 0;
  // Only the hole between the drives counts as a fragment, 4 * 600000 = 2400000 blocks. The free
  // space after drive 1 is not one.
  ASSERT_EQ(kelIsGroupFragmented(0, 0, fragments, fragmented), 0u);
  EXPECT_EQ(fragments, 1u);
  EXPECT_EQ(fragmented, 4u * 600000);
  uint64_t size = 0, free = 0, freeAll = 0;
  // Here free is a single stretch, 3200000 blocks, while freeAll adds the gap to it and comes to
  // 5600000.
  ASSERT_EQ(kelGetLargeArraySpace(0, 0, 0, size, free, freeAll), 0u);
  // After drive 1: 800000 a disk, larger than the gap.
  EXPECT_EQ(free, 4u * 800000);
  EXPECT_EQ(freeAll, 4u * (800000 + 600000));
  EXPECT_EQ(image().groups[0]->arrays[0].drives, (std::vector<uint8_t>{0, 1}));
}

TEST_F(ConfigImage, SpannedDriveOfTwoIlddsIsOneEntryOnAnEightDiskArray) {
  List l;
  for (uint8_t t = 0; t < 8; ++t) l.pdd(0, t);
  // Two inner drives, 0x8000 and 0x8001, which the type 12 descriptor below joins into drive 0 by
  // naming them as its members. Its size is 8 * 300000 = 2400000 blocks.
  l.drive(5, 0x8000, {0, 1, 2, 3}, 0, 300000).drive(5, 0x8001, {4, 5, 6, 7}, 0, 300000);
  l.head(12, 1, 0, 2400000, 2, 6, 5, 0, 300000).members({{0x8000, 0}, {0x8001, 0}});
  startWith(l);
  const KelLogicalDrive &ld = image().drives[0];
  ASSERT_TRUE(ld.present());
  // The level comes from the inner drives, not from the outer descriptor's type 12. The two inner
  // drives side by side count as hspans within one entry, so vspans stays 1.
  EXPECT_EQ(ld.raid, 5);
  EXPECT_EQ(ld.vspans, 1);
  EXPECT_EQ(ld.spans[0].hspans, 2);
  EXPECT_EQ(ld.spans[0].length, 300000u);
  const KelArray &a = image().groups[0]->arrays[0];
  EXPECT_EQ(a.disks.size(), 8u);
  EXPECT_EQ(a.spanCount, 2u);
  EXPECT_TRUE(a.flags & KEL_FLAG_SPANNED);
  // Preset to 1, so the 0 must come from the call.
  uint8_t expandable = 1;
  ASSERT_EQ(kelIsArrayExpandable(0, 0, 0, expandable), 0u);
  EXPECT_EQ(expandable, 0);
  // A disk of the second span lies in the drive's only entry.
  uint8_t pair[2] = {0, 6};
  uint32_t start = 1, length = 0;
  ASSERT_EQ(kelGetDiskSegment(0, 0, pair, start, length), 0u);
  EXPECT_EQ(start, 0u);
  EXPECT_EQ(length, 300000u);
  // Two bytes a disk: 16 bytes just hold the eight disks, and the 14 bytes below hold seven, which
  // is refused.
  std::array<uint8_t, 16> pairs{};
  uint32_t count = 0;
  ASSERT_EQ(GetCurrentController(0, 0, pairs, count), 0u);
  EXPECT_EQ(count, 8u);
  std::array<uint8_t, 14> shortList{};
  EXPECT_EQ(GetCurrentController(0, 0, shortList, count), KEL_ERR_NOT_ENOUGH_MEMORY);
}

TEST_F(ConfigImage, FreeSpaceOf4096BlocksADiskReadsAsZero) {
  // The two values lie on either side of the limit: 4096 blocks left on a disk count as nothing,
  // while 8192 count in full, 4 * 8192 = 32768, with no 4096 taken off.
  for (uint32_t left : {4096u, 8192u}) {
    SCOPED_TRACE(left);
    List l;
    for (uint8_t t = 0; t < 4; ++t) l.pdd(0, t);
    l.drive(0, 0, {0, 1, 2, 3}, 0, kDiskBlocks - left);
    startWith(l);
    uint32_t size = 0, free = 1;
    ASSERT_EQ(kelGetArraySpace(0, 0, 0, size, free), 0u);
    EXPECT_EQ(free, left == 4096 ? 0u : 4 * left);
    // Ends the library's session, so the next round starts again with its own list.
    kelTerminate();
  }
}

TEST_F(ConfigImage, OnlineDiskInNoArrayMakesAnExtraArrayAndAnOfflineOneASpare) {
  List l;
  for (uint8_t t = 0; t < 3; ++t) l.pdd(0, t);
  l.pdd(0, 3).pdd(0, 4, KEL_STATE_OFFLINE);
  l.drive(5, 0, {0, 1, 2}, 0, 500000);
  startWith(l);
  KelGroup &g = *image().groups[0];
  // Disks 0 to 2 form array 0 through the drive. Disk 3 is online but in no drive and gets array 1
  // to itself, while offline disk 4 joins the spares and is counted as a standby spare too.
  EXPECT_EQ(g.arrayCount, 2u);
  EXPECT_EQ(g.arrays[1].disks, (std::vector<uint16_t>{3}));
  EXPECT_EQ(g.arrays[1].size, kDiskBlocks);
  EXPECT_EQ(g.spares, (std::vector<uint16_t>{4}));
  uint32_t standby = 0;
  ASSERT_EQ(kelGetNumStandbySpares(0, 0, standby), 0u);
  EXPECT_EQ(standby, 1u);
}

// Malformed lists read into an image: nothing outside the list is read and
// the records stay in bounds.
TEST_F(ConfigImage, MalformedListsReadCleanly) {
  // No refresh follows: the lists go to kelReadGroupList from memory, so they need not be ones the
  // controller would accept.
  start(scenario());
  struct Case {
    const char *name;
    List list;
    size_t drives, disks;
  };
  std::vector<Case> cases;
  {
    List l;
    l.pdd(0, 0).pdd(4, 1).pdd(0, 200).pdd(0, 1);  // channel 4 and target 200 are skipped
    l.drive(1, 0, {0, 1}, 0, 1000);
    cases.push_back({"PDD beyond channel 3 or target 127", l, 1, 2});
  }
  {
    List l;
    l.pdd(0, 0).pdd(0, 1);
    // The second member matches no disk, so this drive is left out. Drive 1 behind it must still
    // be read, which shows that parsing goes on after a bad descriptor.
    l.head(1, 1, 0, 2000, 2, 6, 5, 0, 1000).members({{List::number(0, 0), 0}, {0x1234, 0}});
    l.drive(0, 1, {0, 1}, 100000, 1000);
    cases.push_back({"member naming no PDD", l, 1, 2});
  }
  {
    List l;
    l.pdd(0, 0).pdd(0, 1);
    // The outer drive names inner drive 0x8005, which the list does not contain; the disks are
    // kept without it.
    l.head(12, 1, 0, 2000, 1, 6, 5, 0, 1000).members({{0x8005, 0}});
    cases.push_back({"member naming no ILDD", l, 0, 2});
  }
  {
    List l;
    l.pdd(0, 0).pdd(0, 1);
    l.head(1, 1, 0, 2000, 200, 6, 5, 0, 1000);  // 200 members in a 16 KB list: past its end
    cases.push_back({"members past the buffer", l, 0, 2});
  }
  {
    List l;
    // A PDD takes 16 bytes, so 1024 of the 1100 fit in the 16384-byte buffer. 256 are kept and
    // 1024 - 256 = 768 skipped. The addresses repeat every 16 entries, and repeated ones are
    // counted as separate disks.
    for (int k = 0; k < 1100; ++k) l.pdd(0, uint8_t(k % 16));  // fills the buffer with PDDs to its last byte
    cases.push_back({"PDDs to the end of the buffer", l, 0, 256});  // cut at 256
  }
  for (Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> buffer(KEL_CONFIG_BUFFER_SIZE);
    // A list longer than the buffer is cut at its end; behind a shorter one the buffer stays zero.
    std::copy_n(c.list.bytes.begin(), std::min(c.list.bytes.size(), buffer.size()), buffer.begin());
    KelConfig img;
    img.groupCount = 1;
    kelReadGroupList(0, img, 0, buffer);
    size_t drives = 0;
    for (const auto &d : img.drives) drives += d.present();
    EXPECT_EQ(drives, c.drives);
    EXPECT_EQ(img.groups[0]->diskCount, c.disks);
  }
  // The trace gathers the messages of all the cases, so it is searched once after the loop.
  EXPECT_NE(trace().find("out of range, skipped"), std::string::npos);
  EXPECT_NE(trace().find("names an unknown device, left out"), std::string::npos);
  EXPECT_NE(trace().find("more than 256 PDD's, 768 skipped"), std::string::npos);
}

TEST_F(ConfigImage, GroupOfMoreThan256DisksKeepsItsLogicalDrives) {
  // 260 disks on channels 0-2: a RAID 1 drive on the first two, the rest
  // standby spares, all in one group.
  json devices = json::array();
  List l;
  for (int k = 0; k < 260; ++k) {
    // A hundred disks a channel: k = 99 is (0, 99), k = 100 is (1, 0) and k = 259 is (2, 59).
    uint8_t channel = uint8_t(k / 100), target = uint8_t(k % 100);
    devices.push_back({{"channel", channel}, {"target", target}, {"blocks", kDiskBlocks}});
    l.pdd(channel, target, k < 2 ? KEL_STATE_ONLINE : KEL_STATE_STANDBY);
  }
  // The drive's descriptor lies behind all 260 PDDs. The four beyond the limit must be stepped
  // over, not taken as the end of the list, or the drive would be lost.
  l.drive(1, 0, {0, 1}, 0, 500000);
  // The device list below replaces the scenario's own disks, and the channel and target limits are
  // raised to cover the new addresses.
  json s = scenario(0);
  s["controllers"][0]["channels"] = 3;
  s["controllers"][0]["targets"] = 100;
  s["controllers"][0]["devices"] = devices;
  startWith(l, s);
  const KelLogicalDrive &ld = image().drives[0];
  ASSERT_TRUE(ld.present());
  EXPECT_EQ(ld.raid, 1);
  EXPECT_EQ(image().groups[0]->arrays[0].disks.size(), 2u);
  EXPECT_EQ(image().groups[0]->diskCount, 256u);
  EXPECT_NE(trace().find("kelParseDescriptors: more than 256 PDD's, 4 skipped\n"), std::string::npos);
}

TEST_F(ConfigImage, GroupConfigInfoIsRefusedDuringATransactionAndPastGroup63) {
  List l;
  l.pdd(0, 0).pdd(0, 1).drive(1, 0, {0, 1}, 0, 100000);
  startWith(l);
  std::vector<uint8_t> data(KEL_CONFIG_BUFFER_SIZE);
  // The call takes a span of fixed size, so the buffer must have exactly KEL_CONFIG_BUFFER_SIZE
  // bytes.
  std::span<uint8_t, KEL_CONFIG_BUFFER_SIZE> span(data.data(), data.size());
  EXPECT_EQ(kelGetGroupConfigInfo(0, 64, span), KEL_ERR_INVALID_GROUP);
  ASSERT_EQ(kelGetGroupConfigInfo(0, 0, span), 0u);
  // The raw list is handed out, and it starts with a PDD, whose type byte is 0x0F.
  EXPECT_EQ(data[0], 0x0F);
  // While a transaction is open, neither the raw list nor a refresh is available, even though
  // nothing has been changed yet. Cancelling it is enough to get the list again.
  int32_t id = begin();
  EXPECT_EQ(kelGetGroupConfigInfo(0, 0, span), KEL_ERR_INVALID_TRANSACTION_ID);
  EXPECT_EQ(kelRefreshConfig(0), KEL_ERR_INVALID_TRANSACTION_ID);
  ASSERT_EQ(kelCancelConfig(id, 0), 0u);
  EXPECT_EQ(kelGetGroupConfigInfo(0, 0, span), 0u);
}

} // namespace
