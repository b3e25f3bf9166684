// Physical disks, groups, arrays and spares over the simulated controller:
// the walk, free disks for a transaction, redundancy, array edits and their
// refusals, spare lists, and a configuration read back by another process.
#include "tests/kel/kel_config_fixture.h"

#include "platform/host_devices.h"
#include "platform/raw_tables.h"
#include "sim/simulation.h"

#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace keltest;

class Disks : public KelConfigTest {};
class Groups : public KelConfigTest {
protected:
  // Turns targets into the channel and target byte pairs the calls take, all on channel 0: {2, 3}
  // becomes 0, 2, 0, 3.
  std::vector<uint8_t> pairsOf(std::initializer_list<uint8_t> targets) {
    std::vector<uint8_t> out;
    for (uint8_t t : targets) out.insert(out.end(), {0, t});
    return out;
  }
};

TEST_F(Disks, WalkListsDisksInOrderAndSkipsOtherDevices) {
  json s = scenario(0);
  // Four devices, three of them disks. The saf-te device must be left out, while the dead disk
  // still counts as a disk.
  s["controllers"][0]["devices"] = {{{"channel", 0}, {"target", 0}},
                                    {{"channel", 0}, {"target", 3}, {"kind", "saf-te"}},
                                    {{"channel", 0}, {"target", 5}, {"state", "dead"}},
                                    {{"channel", 1}, {"target", 2}}};
  start(s);
  // Room for four pairs; three are filled and the last stays zero.
  std::array<uint8_t, 8> pairs{};
  uint16_t count = 0;
  ASSERT_EQ(kelGetAllPhysicalDisks(0, count, pairs), 0u);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(pairs, (std::array<uint8_t, 8>{0, 0, 0, 5, 1, 2, 0, 0}));
  ASSERT_EQ(kelGetPhysicalDisksInState(0, KEL_STATE_OFFLINE, count, pairs), 0u);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(pairs[0], 0);
  EXPECT_EQ(pairs[1], 5);
  // Four bytes hold two pairs and there are three disks. The call fails but still reports the two
  // it had room for, so count is meaningful after this error.
  std::array<uint8_t, 4> shortList{};
  EXPECT_EQ(kelGetAllPhysicalDisks(0, count, shortList), KEL_ERR_NOT_ENOUGH_MEMORY);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(kelSpinDownPhysicalDisk(0, 2, 0), KEL_ERR_INDEX_OUT_OF_BOUNDS);
  EXPECT_EQ(kelSpinDownPhysicalDisk(0, 1, 2), 0u);
}

TEST_F(Disks, WalkCutShortByAFailedReadIsAFailure) {
  start(fixture("two_internal_one_pair"));
  // The second disk read fails without sense on both paths of the pair.
  control({{"cmd", "inject"}, {"controller", "sanA"}, {"sub_opcode", 5}, {"mode", "transport"}, {"skip", 1}});
  // No skip here: sanB sees its first disk read only when the failed one on sanA is tried again
  // over the other path. Without this second injection the retry would succeed and the walk would
  // go on.
  control({{"cmd", "inject"}, {"controller", "sanB"}, {"sub_opcode", 5}, {"mode", "transport"}});
  std::array<uint8_t, 8> pairs{};
  uint16_t count = 0;
  EXPECT_EQ(kelGetAllPhysicalDisks(kPair, count, pairs), KEL_ERR_DRIVER_COMMUNICATION);
  // The disk found before the failure stays counted, so a caller must look at the return code and
  // not take count as the whole list.
  EXPECT_EQ(count, 1);
  // A busy answer cuts it short as well; the whole walk lists all three.
  control({{"cmd", "inject"}, {"controller", "sanA"}, {"sub_opcode", 5}, {"status", 0x8106}, {"skip", 2}});
  EXPECT_EQ(kelGetAllPhysicalDisks(kPair, count, pairs), KEL_CTL_BUSY);
  EXPECT_EQ(count, 2);
  ASSERT_EQ(kelGetAllPhysicalDisks(kPair, count, pairs), 0u);
  EXPECT_EQ(count, 3);
}

TEST_F(Disks, FreeDisksRedundancyAndGroupsOfDisks) {
  // Disks 0 to 3 carry a RAID 5 drive as array 0, disks 4 and 5 a RAID 0 drive as array 1, and
  // disk 6 is a standby spare. The lookups below rely on this layout.
  List l;
  for (uint8_t t = 0; t < 4; ++t) l.pdd(0, t);
  l.pdd(0, 4).pdd(0, 5).pdd(0, 6, KEL_STATE_STANDBY);
  l.drive(5, 0, {0, 1, 2, 3}, 0, 400000).drive(0, 1, {4, 5}, 0, 400000);
  startWith(l);
  struct Case {
    uint8_t target;
    uint8_t redundant;
  } cases[] = {{0, 1}, {4, 0}, {6, 0}};
  for (const Case &c : cases) {
    // Starts at neither valid answer, so an expected 0 has to be written by the call.
    uint8_t flag = 9;
    ASSERT_EQ(kelIsDiskInRedundantDrive(0, 0, c.target, flag), 0u);
    EXPECT_EQ(flag, c.redundant) << int(c.target);
  }
  uint8_t flag = 0;
  EXPECT_EQ(kelIsDiskInRedundantDrive(0, 2, 0, flag), KEL_ERR_INVALID_CONTROLLER);  // channel 2 of 2

  // Four kinds of address: in use, present but unconfigured, in range with no disk behind it, and
  // on a channel out of range. The lookups tell the last from the others by its own error code.
  uint8_t configured[2] = {0, 4}, unconfigured[2] = {0, 8}, missing[2] = {0, 20}, outside[2] = {4, 0};
  uint32_t group = 9, array = 9, used = 0;
  ASSERT_EQ(kelGetGroupForPhysicalDisk(0, configured, group), 0u);
  EXPECT_EQ(group, 0u);
  EXPECT_EQ(kelGetGroupForPhysicalDisk(0, unconfigured, group), KEL_ERR_INVALID_PHYSICAL_DISK);
  EXPECT_EQ(kelGetGroupForPhysicalDisk(0, outside, group), KEL_ERR_INDEX_OUT_OF_BOUNDS);
  ASSERT_EQ(kelGetArrayForPhysicalDisk(0, configured, group, array), 0u);
  EXPECT_EQ(array, 1u);
  // A spare sits in no array, which gives a different error from a disk that is not configured at
  // all.
  uint8_t spare[2] = {0, 6};
  EXPECT_EQ(kelGetArrayForPhysicalDisk(0, spare, group, array), KEL_ERR_INVALID_ARRAY);
  ASSERT_EQ(kelGetSpaceUsedOnArray(0, 0, 4, used), 0u);
  EXPECT_EQ(used, 400000u);

  // kelGetFreeDiskSize answers yes or no: 1 means the disk is free and size is filled in, 0 means
  // it is not. The zeros below are therefore refusals, not success, and a bad address gives 0 as
  // well.
  int32_t id = begin();
  uint32_t size = 0;
  EXPECT_EQ(kelGetFreeDiskSize(0, configured, size), 0u);    // in use
  EXPECT_EQ(kelGetFreeDiskSize(0, missing, size), 0u);       // no such disk
  EXPECT_EQ(kelGetFreeDiskSize(0, outside, size), 0u);
  ASSERT_EQ(kelGetFreeDiskSize(0, unconfigured, size), 1u);  // unconfigured on the controller
  EXPECT_EQ(size, kDiskBlocks);
  // The drive goes first, because an array that still holds a drive cannot be deleted.
  ASSERT_EQ(kelDeleteLogicalDrive(id, 0, 1), 0u);
  ASSERT_EQ(kelDeleteArray(id, 0, 0, 1), 0u);
  // Cleared so that the size checked next cannot be left over from the earlier call.
  size = 0;
  ASSERT_EQ(kelGetFreeDiskSize(0, configured, size), 1u);  // freed in the transaction
  EXPECT_EQ(size, kDiskBlocks);
  // The new array takes index 1, the slot just freed. Its disks stop being free at once, although
  // nothing has been committed.
  uint32_t newArray = 9;
  const uint8_t two[] = {0, 4, 0, 8};
  ASSERT_EQ(kelCreateArray(id, 0, 0, 2, two, newArray), 0u);
  EXPECT_EQ(newArray, 1u);
  EXPECT_EQ(kelGetFreeDiskSize(0, unconfigured, size), 0u);  // placed in the new array
  ASSERT_EQ(kelCancelConfig(id, 0), 0u);
}

TEST_F(Disks, OnlineAndOfflineNeedAConfiguredDisk) {
  List l;
  l.pdd(0, 0).pdd(0, 1).drive(1, 0, {0, 1}, 0, 400000);
  startWith(l);
  EXPECT_EQ(kelSetPhysicalDiskOffline(0, 0, 5), KEL_ERR_INVALID_PARAMETER);
  // The disk is taken offline by its address but brought back through its logical drive: forcing
  // drive 0 online also sets its offline disk online.
  ASSERT_EQ(kelSetPhysicalDiskOffline(0, 0, 1), 0u);
  EXPECT_EQ(unit().device({0, 1, 0})->state, KEL_STATE_OFFLINE);
  ASSERT_EQ(kelForceLogicalDriveOnline(0, 0), 0u);
  EXPECT_EQ(unit().device({0, 1, 0})->state, KEL_STATE_ONLINE);
  EXPECT_EQ(kelForceLogicalDriveOnline(0, 7), KEL_ERR_INVALID_LOGICAL_DRIVE);
}

TEST_F(Groups, RaidLevelMasksByDiskCount) {
  startWith(List{}, scenario(20));
  int32_t id = begin();
  uint32_t group = 0;
  ASSERT_EQ(kelCreateGroup(id, 0, group), 0u);
  // The mask depends on the number of disks. Four and eight disks give 0x5D, which is 0x1D plus
  // 0x40; five give 0x1D without it. The rows share one group, so their targets must not overlap,
  // and together they use up all twenty disks.
  struct Case {
    std::initializer_list<uint8_t> targets;
    uint8_t mask;
  } cases[] = {{{0}, 0x20}, {{1, 2}, 0x03}, {{3, 4, 5, 6}, 0x5D}, {{7, 8, 9, 10, 11}, 0x1D},
               {{12, 13, 14, 15, 16, 17, 18, 19}, 0x5D}};
  for (const Case &c : cases) {
    auto pairs = pairsOf(c.targets);
    uint32_t array = 0;
    ASSERT_EQ(kelCreateArray(id, 0, group, uint32_t(c.targets.size()), pairs, array), 0u);
    uint8_t mask = 0;
    ASSERT_EQ(kelGetArrayRaidLevels(id, 0, group, array, mask), 0u);
    EXPECT_EQ(mask, c.mask) << c.targets.size() << " disks";
  }
  // No disk is left for another array, so the transaction is dropped and a new one started.
  // Eighteen disks then give 0xDD, the 0x5D of eight disks plus 0x80.
  ASSERT_EQ(kelCancelConfig(id, 0), 0u);
  id = begin();
  ASSERT_EQ(kelCreateGroup(id, 0, group), 0u);
  auto eighteen = pairsOf({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17});
  uint32_t array = 0;
  ASSERT_EQ(kelCreateArray(id, 0, group, 18, eighteen, array), 0u);
  uint8_t mask = 0;
  ASSERT_EQ(kelGetArrayRaidLevels(id, 0, group, array, mask), 0u);
  EXPECT_EQ(mask, 0xDD);
  // Disk 18 is still unused. Once a drive lies on its array, deleting the array is refused.
  ASSERT_EQ(kelCreateArray(id, 0, group, 1, pairsOf({18}), array), 0u);
  ASSERT_EQ(CreateLD(id, 0, group, array, 0, 7, 64, 8, 0, 400000), 0u);
  EXPECT_EQ(kelDeleteArray(id, 0, group, array), KEL_ERR_ARRAY_NOT_EMPTY);
}

TEST_F(Groups, ArrayEditsAreAllOrNothing) {
  startWith(List{});
  int32_t id = begin();
  uint32_t group = 0, first = 0, second = 0, again = 9;
  ASSERT_EQ(kelCreateGroup(id, 0, group), 0u);
  // One pair of four is a disk that does not exist: nothing is taken.
  auto bad = pairsOf({0, 1, 2, 30});
  EXPECT_EQ(kelCreateArray(id, 0, group, 4, bad, first), KEL_ERR_INVALID_PHYSICAL_DISK);
  // A size of 0 in the working copy marks a disk as not taken. Disks 0 to 2 come before the bad
  // pair, so they are the ones a partial edit would leave behind.
  for (uint8_t t : {0, 1, 2}) EXPECT_EQ(copy().phys[t].size, 0u) << int(t);
  EXPECT_EQ(copy().groups[group]->diskCount, 0u);
  ASSERT_EQ(kelCreateArray(id, 0, group, 2, pairsOf({0, 1}), first), 0u);
  ASSERT_EQ(kelCreateArray(id, 0, group, 2, pairsOf({2, 3}), second), 0u);
  EXPECT_EQ(second, 1u);
  // A pair named twice, or not in the array: refused, nothing changes.
  ASSERT_EQ(kelAddPhysicalDisksToArray(id, 0, group, first, 1, pairsOf({4})), 0u);
  // Disk 4 is in the array once, so its second mention finds nothing to remove. The array must
  // keep its 3 disks and the group its 5, from 3 + 2.
  EXPECT_EQ(kelRemovePhysicalDisksFromArray(id, 0, group, first, 2, pairsOf({4, 4})), KEL_ERR_DEVICE_NOT_FOUND);
  EXPECT_EQ(kelRemovePhysicalDisksFromArray(id, 0, group, first, 1, pairsOf({2})), KEL_ERR_DEVICE_NOT_FOUND);
  EXPECT_EQ(copy().groups[group]->arrays[first].disks.size(), 3u);
  EXPECT_EQ(copy().groups[group]->diskCount, 5u);
  // The first mention of disk 5 is valid and the second finds it taken, so the first must be
  // undone too.
  EXPECT_EQ(kelAddPhysicalDisksToArray(id, 0, group, first, 2, pairsOf({5, 5})), KEL_ERR_INVALID_PHYSICAL_DISK);
  EXPECT_EQ(copy().phys[5].size, 0u);
  // Deleting array 0 of two keeps array 1 in place and frees slot 0.
  ASSERT_EQ(kelDeleteArray(id, 0, group, first), 0u);
  EXPECT_EQ(copy().groups[group]->arrays[1].disks.size(), 2u);
  // A new array fills the lowest free slot, so it gets index 0 and arrayCount stays at 2. Indexes
  // therefore do not shift on deletion, and one held for array 1 remains good.
  ASSERT_EQ(kelCreateArray(id, 0, group, 1, pairsOf({6}), again), 0u);
  EXPECT_EQ(again, 0u);
  EXPECT_EQ(copy().groups[group]->arrayCount, 2u);
  uint32_t size = 0, free = 0, all = 0;
  ASSERT_EQ(kelGetNewArraySpace(id, 0, group, 1, size, free, all), 0u);
  EXPECT_EQ(size, 2 * kDiskBlocks);
  EXPECT_EQ(kelGetNewArraySpace(id, 0, group, 5, size, free, all), KEL_ERR_INVALID_ARRAY);
  EXPECT_EQ(kelGetNewArraySpace(id, 0, 7, 0, size, free, all), KEL_ERR_INVALID_GROUP);
}

TEST_F(Groups, RefusedDisksGiveTheirDeviceNumbersBack) {
  startWith(List{});
  int32_t id = begin();
  uint32_t group = 0, array = 0;
  ASSERT_EQ(kelCreateGroup(id, 0, group), 0u);
  EXPECT_EQ(kelCreateArray(id, 0, group, 4, pairsOf({0, 1, 2, 30}), array), KEL_ERR_INVALID_PHYSICAL_DISK);
  // Device numbers count down from 0xFFFF as disks join the group. A refused call must restore the
  // counter, or the numbers would have gaps.
  EXPECT_EQ(copy().groups[group]->nextDeviceNumber, 0xFFFF);
  ASSERT_EQ(kelCreateArray(id, 0, group, 2, pairsOf({0, 1}), array), 0u);
  EXPECT_EQ(kelAddPhysicalDisksToArray(id, 0, group, array, 2, pairsOf({3, 30})), KEL_ERR_INVALID_PHYSICAL_DISK);
  // Disks 0 and 1 took 0xFFFF and 0xFFFE, leaving 0xFFFD as the next. Disk 3 was refused along
  // with disk 30, so it gives that number back and disk 2 receives it below.
  EXPECT_EQ(copy().groups[group]->nextDeviceNumber, 0xFFFD);
  EXPECT_EQ(copy().phys[3].number, 0u);
  ASSERT_EQ(kelAddPhysicalDisksToArray(id, 0, group, array, 1, pairsOf({2})), 0u);
  ASSERT_EQ(kelCommitConfig(id, 0), 0u);
  std::string t = trace();
  // Cuts the trace to the last configuration written, so that earlier text cannot satisfy the
  // searches.
  t = t.substr(t.rfind("CreateNewConfig:\n"));
  for (const char *pdd : {"0. (0, 0), ffff,", "1. (0, 1), fffe,", "2. (0, 2), fffd,"})
    EXPECT_NE(t.find(pdd), std::string::npos) << pdd;
}

TEST_F(Groups, SparesKeepAscendingOrderAndGoWithTheirGroup) {
  startWith(List{});
  int32_t id = begin();
  uint32_t group = 0, array = 0;
  ASSERT_EQ(kelCreateGroup(id, 0, group), 0u);
  ASSERT_EQ(kelCreateArray(id, 0, group, 2, pairsOf({0, 1}), array), 0u);
  // Added out of order on purpose; the list must come out sorted.
  for (uint8_t t : {7, 3, 5}) {
    uint8_t pair[2] = {0, t};
    ASSERT_EQ(kelCreateStandbySpare(id, 0, group, pair), 0u);
  }
  uint8_t sixty1[2] = {1, 0};
  ASSERT_EQ(kelCreateSpare61(id, 0, group, sixty1), 0u);
  // Spares are kept by disk index. The pair (1, 0) has index 128, so it follows the disks of
  // channel 0. Both kinds of spare share this list, and the counts after the commit tell them
  // apart.
  EXPECT_EQ(copy().groups[group]->spares, (std::vector<uint16_t>{3, 5, 7, 128}));
  uint8_t middle[2] = {0, 5};
  ASSERT_EQ(kelDeleteHotSpare(id, 0, group, middle), 0u);
  EXPECT_EQ(copy().groups[group]->spares, (std::vector<uint16_t>{3, 7, 128}));
  ASSERT_EQ(kelCreateStandbySpare(id, 0, group, middle), 0u);
  ASSERT_EQ(kelCommitConfig(id, 0), 0u);
  ASSERT_EQ(kelRefreshConfig(0), 0u);
  std::array<uint8_t, 8> pairs{};
  uint32_t count = 0;
  // The number after the buffer limits how many spares are returned: 0 gives all three, 2 gives
  // two. The spare at (1, 0) is not among them, as it is counted by kelGetNumSpares61.
  ASSERT_EQ(kelGetDedicatedHotSpareInfo(0, 0, pairs, 0, count, KEL_STATE_STANDBY), 0u);
  EXPECT_EQ(count, 3u);
  EXPECT_EQ(pairs, (std::array<uint8_t, 8>{0, 3, 0, 5, 0, 7, 0, 0}));
  ASSERT_EQ(kelGetDedicatedHotSpareInfo(0, 0, pairs, 2, count, KEL_STATE_STANDBY), 0u);
  EXPECT_EQ(count, 2u);
  std::array<uint8_t, 4> shortList{};
  EXPECT_EQ(kelGetDedicatedHotSpareInfo(0, 0, shortList, 0, count, KEL_STATE_STANDBY), KEL_ERR_NOT_ENOUGH_MEMORY);
  ASSERT_EQ(kelGetNumSpares61(0, 0, count), 0u);
  EXPECT_EQ(count, 1u);

  id = begin();
  // Deleting the group empties its slot and releases its disks and spares in one step, with no
  // need to delete its array first.
  ASSERT_EQ(kelDeleteGroup(id, 0, 0), 0u);
  EXPECT_FALSE(copy().groups[0].has_value());
  for (uint16_t idx : {3, 5, 7, 128}) EXPECT_EQ(copy().phys[idx].size, 0u) << idx;
  EXPECT_EQ(copy().diskCount, 0u);
}

TEST_F(Groups, LargeArraySpaceNeeds64Bits) {
  List l;
  for (uint8_t t = 0; t < 4; ++t) l.pdd(0, t, KEL_STATE_ONLINE, 0xF0000000u);
  l.drive(0, 0, {0, 1, 2, 3}, 0, 409600);
  startWith(l, scenario(4, 0xF0000000u));
  uint32_t size = 0, free = 0;
  // One disk's 0xF0000000 blocks fit in 32 bits, but four make 16106127360, above the limit of
  // 4294967295. The 32-bit call must report this and not return a truncated size.
  EXPECT_EQ(kelGetArraySpace(0, 0, 0, size, free), KEL_ERR_INTEGER_OVERFLOW);
  uint64_t size64 = 0, free64 = 0, all = 0;
  ASSERT_EQ(kelGetLargeArraySpace(0, 0, 0, size64, free64, all), 0u);
  EXPECT_EQ(size64, 4ull * 0xF0000000u);
  // The drive takes 409600 blocks on each disk, so that amount is subtracted four times.
  EXPECT_EQ(free64, 4ull * (0xF0000000u - 409600));
}

// A canonical text of an image, for comparing two reads.
std::string describe(const KelConfig &c) {
  std::ostringstream out;
  out << "drives " << c.ldCount << " disks " << c.diskCount << " groups " << c.groupCount << "\n";
  // Walks by index and skips empty slots, so equal configurations give equal text. Byte-sized
  // fields are cast to int because a stream would print them as characters.
  for (size_t d = 0; d < KEL_MAX_DRIVES; ++d) {
    const KelLogicalDrive &ld = c.drives[d];
    if (!ld.present()) continue;
    out << "LD " << d << " g" << ld.group << " a" << ld.array << " raid " << int(ld.raid) << " size " << ld.size
        << " codes " << int(ld.stripeCode) << "/" << int(ld.cacheLineCode) << "/" << int(ld.writeCache) << " first "
        << int(ld.firstSpan);
    for (uint8_t v = 0; v < ld.vspans; ++v)
      out << " {" << int(ld.spans[v].hspans) << "," << ld.spans[v].start << "," << ld.spans[v].length << "}";
    out << "\n";
  }
  for (uint32_t g = 0; g < c.groupCount; ++g) {
    if (!c.groups[g]) continue;
    const KelGroup &grp = *c.groups[g];
    out << "group " << g << " disks " << grp.diskCount << " drives " << grp.ldCount << " spares";
    for (uint16_t s : grp.spares) out << " " << s << ":" << int(c.phys[s].state);
    out << "\n";
    for (uint32_t a = 0; a < grp.arrayCount; ++a) {
      const KelArray &arr = grp.arrays[a];
      out << " array " << a << " size " << arr.size << " free " << arr.freeSpace << " spans " << arr.spanCount
          << " disks";
      for (uint16_t d : arr.disks) out << " " << d;
      out << "\n";
    }
  }
  return out.str();
}

TEST_F(Groups, NewGroupIsReadBackAlikeByAnotherProcess) {
  kivtest::TempDir folder("kiv-kelcfg-");
  json s = scenario();
  s["time_scale"] = 0;
  // The state file is what carries the configuration from the first simulation to the second; both
  // are built from the same scenario file but use their own sockets.
  s["state"] = folder.file("state.json");
  std::ofstream(folder.file("s.json")) << s.dump();
  // These are globals of the process and may still refer to an earlier simulation, so they are
  // reset before kelInitialize looks for devices. The child inherits the parent's values through
  // fork and needs this as well.
  auto attach = [](sim::Simulation &simulation) {
    host::setHostDevices(&simulation.host());
    psResetRawTables();
    kernelDeviceHandle = -1;
    return kelInitialize(KEL_DEVICES_INTERNAL | KEL_DEVICES_EXTERNAL);
  };
  std::string first;
  {
    sim::Simulation one(folder.file("s.json"), {"", folder.file("one.sock")});
    ASSERT_EQ(attach(one), 0u);
    ASSERT_EQ(kelRefreshConfig(0), 0u);
    int32_t id = begin();
    uint32_t group = 0, array = 0;
    ASSERT_EQ(kelCreateGroup(id, 0, group), 0u);
    ASSERT_EQ(kelCreateArray(id, 0, group, 4, pairsOf({2, 3, 4, 5}), array), 0u);
    // Asks for 3000000 blocks on four disks. RAID 5 leaves three disks' worth for data, 1000000
    // each, which is cut to 999424; the drive ends up with 3 * 999424 = 2998272.
    ASSERT_EQ(CreateLD(id, 0, group, array, 0, 5, 64, 8, 1, 3000000), 0u);
    uint8_t spare[2] = {0, 6};
    ASSERT_EQ(kelCreateStandbySpare(id, 0, group, spare), 0u);
    ASSERT_EQ(kelCommitConfig(id, 0), 0u);
    // Reads the configuration back from the controller, so the text describes what was stored and
    // not the transaction's working copy.
    ASSERT_EQ(kelRefreshConfig(0), 0u);
    first = describe(image());
    std::array<uint8_t, KEL_LOG_INFO_SIZE> info{};
    ASSERT_EQ(kelGetLogicalDriveInfoValid(0, 0, info), 0u);
    EXPECT_EQ(info[5], 5);  // RAID 5
    EXPECT_EQ(proto::get_u32le(&info[40]), 3u * 999424);
    // Detaches the library before the simulation goes out of scope, which would otherwise leave
    // the host pointer dangling. The block also ends the first simulation before the fork, so the
    // two do not use the state file at once.
    kelTerminate();
    host::setHostDevices(nullptr);
  }
  EXPECT_NE(first.find("LD 0 g0 a0 raid 5 size 2998272 codes 8/5/16 first 0 {1,0,999424}"), std::string::npos)
      << first;
  pid_t child = fork();
  ASSERT_GE(child, 0);
  // The child reports through its exit code, as a failed assertion there would be recorded only in
  // its own copy of the test. It stays 1 unless both the attach and the refresh succeed.
  if (child == 0) {
    int rc = 1;
    {
      sim::Simulation two(folder.file("s.json"), {"", folder.file("two.sock")});
      if (attach(two) == 0 && kelRefreshConfig(0) == 0) {
        std::ofstream(folder.file("second.txt")) << describe(*kelCurrentImage(0));
        rc = 0;
      }
      kelTerminate();
      host::setHostDevices(nullptr);
    }
    // Keeps the child from returning into the test runner. _exit runs no destructors, which is why
    // the second simulation lives in an inner block that has already closed.
    _exit(rc);
  }
  int status = 0;
  // Waiting first ensures that second.txt is complete before it is compared.
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(kivtest::read_file(folder.file("second.txt")), first);
}

} // namespace
