// Configuration transactions and their commit, observed at the simulated
// controller: identifiers and time-outs in stepped time, the commands a
// commit sends for each kind of change, and what the controller then holds.
#include "tests/kel/kel_config_fixture.h"

#include "platform/device_io.h"
#include "sim/cod_config.h"

#include <algorithm>

namespace {

using namespace keltest;

// Sub-codes as they appear in the journal of commands the controller received. The last two are
// reads, named here so that configCommands can drop them.
constexpr uint8_t kSetRaidDevState = 130, kCreateNewConf = 192, kDeleteRaidDev = 193, kAddNewConf = 196,
                  kClearConf = 202, kGetInfo = 1, kGetGroupConf = 204;

// Most tests here follow one path: configure the controller, begin a transaction, change the
// library's copy, note the journal size, commit, and compare the commands sent since then. A
// refresh afterwards reads the controller's configuration back into the image.
class Commit : public KelConfigTest {
protected:
  // Group 0: a RAID 5 drive 0 on disks 0-3 and a standby spare on disk 4.
  void startConfigured() {
    List l;
    for (uint8_t t = 0; t < 4; ++t) l.pdd(0, t);
    l.pdd(0, 4, KEL_STATE_STANDBY);
    // The length is per disk: 500000 of each disk's 2000000 blocks, which leaves 1500000 a disk
    // for the tests that resize.
    l.drive(5, 0, {0, 1, 2, 3}, 0, 500000);
    startWith(l);
  }
  // Takes the sub-codes sent since journal entry from, in sending order, without the two reads and
  // sub-code 5. Tests compare the whole list, so an extra command or a changed order fails them.
  std::vector<uint8_t> configCommands(size_t from) {
    std::vector<uint8_t> out;
    for (uint8_t s : subCodes(from))
      if (s != kGetInfo && s != kGetGroupConf && s != 5) out.push_back(s);
    return out;
  }
};

TEST_F(Commit, TransactionIdentifiersAndTimeOuts) {
  startConfigured();
  int32_t first = begin();
  int32_t second = -1;
  // One transaction at a time: while the first is open and not timed out, another begin is
  // refused.
  EXPECT_EQ(kelBeginConfig(second, 0), KEL_ERR_INVALID_TRANSACTION_ID);
  EXPECT_EQ(kelCheckTransaction(first + 1, 0), KEL_ERR_INVALID_TRANSACTION_ID);
  EXPECT_EQ(kelCheckTransaction(first, 0), 0u);
  // Idle past the time-out: the next begin replaces it.
  psSleepMs(601 * 1000);
  ASSERT_EQ(kelBeginConfig(second, 0), 0u);
  EXPECT_NE(second, first);
  EXPECT_EQ(kelCheckTransaction(first, 0), KEL_ERR_INVALID_TRANSACTION_ID);
  // A check after the time-out ends it.
  EXPECT_EQ(kelSetTransactionTimeout(0), KEL_ERR_INVALID_PARAMETER);
  // The new time-out also applies to the transaction already open: second was begun under the
  // longer limit and is over after 31 s.
  ASSERT_EQ(kelSetTransactionTimeout(30), 0u);
  psSleepMs(31 * 1000);
  // The first check reports the time-out and ends the transaction, so the same check repeated
  // finds no such identifier. The refresh then succeeds because no transaction is open any more.
  EXPECT_EQ(kelCheckTransaction(second, 0), KEL_ERR_TRANSACTION_TIMED_OUT);
  EXPECT_EQ(kelCheckTransaction(second, 0), KEL_ERR_INVALID_TRANSACTION_ID);
  EXPECT_EQ(kelRefreshConfig(0), 0u);
  // The time-out is set without naming a controller or transaction, so the 30 s are not left in
  // force at the end.
  ASSERT_EQ(kelSetTransactionTimeout(600), 0u);
}

TEST_F(Commit, BeginNeedsAnImageAndACommitWithoutChangesSendsNothing) {
  // The library is started but no configuration has been read, so there is no image to copy for a
  // transaction.
  start(scenario());
  int32_t id = -1;
  EXPECT_EQ(kelBeginConfig(id, 0), KEL_ERR_UNINITIALIZED_BUFFER);
  EXPECT_EQ(kelBeginConfig(id, 9), KEL_ERR_INVALID_CONTROLLER);
  kelTerminate();
  startConfigured();
  id = begin();
  size_t from = journalSize();
  EXPECT_EQ(kelCommitConfig(id, 0), 0u);
  // Compares the whole journal and not configCommands, so even a read sent by the empty commit
  // would be noticed.
  EXPECT_EQ(journalSize(), from);
  EXPECT_EQ(kelCommitConfig(id, 0), KEL_ERR_INVALID_TRANSACTION_ID);  // the commit ended it
}

TEST_F(Commit, DeletedGroupIsClearedOnly) {
  startConfigured();
  int32_t id = begin();
  ASSERT_EQ(kelDeleteGroup(id, 0, 0), 0u);
  size_t from = journalSize();
  ASSERT_EQ(kelCommitConfig(id, 0), 0u);
  // Group 0 was the only one, so its deletion leaves nothing to keep and the commit sends a single
  // clear instead of deleting the drive and the disks one by one.
  EXPECT_EQ(configCommands(from), (std::vector<uint8_t>{kClearConf}));
  EXPECT_TRUE(unit().config.drives.empty());
  ASSERT_EQ(kelRefreshConfig(0), 0u);
  // Preset to a wrong value, so the 0 below must come from the call.
  uint32_t groups = 9;
  ASSERT_EQ(kelGetNumGroups(0, groups), 0u);
  EXPECT_EQ(groups, 0u);
}

TEST_F(Commit, ClearConfigDeletesEveryGroup) {
  startConfigured();
  int32_t id = begin();
  ASSERT_EQ(kelClearConfig(id, 0), 0u);
  // The group is gone from the transaction's copy at once; the controller hears of it at the
  // commit.
  EXPECT_FALSE(copy().groups[0].has_value());
  size_t from = journalSize();
  ASSERT_EQ(kelCommitConfig(id, 0), 0u);
  EXPECT_EQ(configCommands(from), (std::vector<uint8_t>{kClearConf}));
}

TEST_F(Commit, ResizedDriveIsDeletedThenAddedWithItsNewLayout) {
  startConfigured();
  int32_t id = begin();
  // RAID 5 on four disks has three disks of data: (3 * 602112 + 4000) / 3 is 603445 blocks a disk,
  // and the multiple of 4096 below that is 147 * 4096 = 602112.
  ASSERT_EQ(kelAdjustLogicalDrive(id, 0, 0, 5, 64, 8, 1, 3 * 602112 + 4000), 0u);
  EXPECT_EQ(copy().drives[0].spans[0].length, 602112u);  // rounded down to 4096 blocks
  size_t from = journalSize();
  ASSERT_EQ(kelCommitConfig(id, 0), 0u);
  // The order matters: the drive is added again under the number 0 it already had, so the old one
  // must go first.
  EXPECT_EQ(configCommands(from), (std::vector<uint8_t>{kDeleteRaidDev, kAddNewConf}));
  const sim::LogicalDrive *d = unit().drive(0);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->memberBlocks, 602112u);
  EXPECT_TRUE(d->writeBack);
  ASSERT_EQ(kelRefreshConfig(0), 0u);
  EXPECT_EQ(image().drives[0].spans[0].length, 602112u);
}

TEST_F(Commit, NewGroupIsOneCreateRequestReadBackAlike) {
  startConfigured();
  int32_t id = begin();
  uint32_t group = 0, array = 0;
  ASSERT_EQ(kelCreateGroup(id, 0, group), 0u);
  EXPECT_EQ(group, 1u);
  // Channel and target pairs. Disk (0, 5) comes last on purpose, to show that the request keeps
  // the caller's order and does not sort by target.
  const uint8_t disks[] = {0, 6, 0, 7, 0, 8, 0, 5};
  ASSERT_EQ(kelCreateArray(id, 0, group, 4, disks, array), 0u);
  uint8_t spare[2] = {1, 0};
  ASSERT_EQ(kelCreateStandbySpare(id, 0, group, spare), 0u);
  // Drive 3 is created before drive 2; the request is expected to list them by number all the
  // same.
  ASSERT_EQ(CreateLD(id, 0, group, array, 3, 5, 64, 8, 1, 600000), 0u);
  ASSERT_EQ(CreateLD(id, 0, group, array, 2, 0, 64, 8, 0, 400000), 0u);
  size_t from = journalSize();
  ASSERT_EQ(kelCommitConfig(id, 0), 0u);
  EXPECT_EQ(configCommands(from), (std::vector<uint8_t>{kCreateNewConf}));
  // The request: the array's disks, the spare, then drives 2 and 3.
  std::string t = trace();
  // The set-up also configures through kelCreateNewConfig, so the search runs from the end of the
  // trace to find the commit's request.
  size_t at = t.rfind("CreateNewConfig:\n");
  ASSERT_NE(at, std::string::npos);
  std::string request = t.substr(at);
  // New disks are numbered downwards from 0xffff by their place in the request: entry 3 is fffc
  // and entry 4, the spare, is fffb.
  EXPECT_NE(request.find("3. (0, 5), fffc, state = 1"), std::string::npos) << request.substr(0, 600);
  EXPECT_NE(request.find("4. (1, 0), fffb, state = 21"), std::string::npos);
  EXPECT_LT(request.find("No = 2,"), request.find("No = 3,"));
  ASSERT_EQ(kelRefreshConfig(0), 0u);
  KelLogicalDrive d3 = image().drives[3];
  EXPECT_EQ(d3.raid, 5);
  EXPECT_EQ(d3.group, 1u);
  // Write cache was asked for as 1 and reads back as 0x10, so the two values cannot be compared
  // directly.
  EXPECT_EQ(d3.writeCache, 0x10);
  uint32_t spares = 0;
  ASSERT_EQ(kelGetNumStandbySpares(0, 1, spares), 0u);
  EXPECT_EQ(spares, 1u);
}

TEST_F(Commit, AddedSpareIsAPddOfAnAddRequest) {
  startConfigured();
  int32_t id = begin();
  uint8_t spare[2] = {0, 5};
  ASSERT_EQ(kelCreateStandbySpare(id, 0, 0, spare), 0u);
  size_t from = journalSize();
  ASSERT_EQ(kelCommitConfig(id, 0), 0u);
  // The group exists on the controller, so the spare goes out as an addition and no create request
  // is needed. It is the request's first entry, hence number ffff.
  EXPECT_EQ(configCommands(from), (std::vector<uint8_t>{kAddNewConf}));
  EXPECT_EQ(unit().device({0, 5, 0})->state, KEL_STATE_STANDBY);
  std::string t = trace();
  EXPECT_NE(t.substr(t.rfind("AddNewConfig:\n")).find("0. (0, 5), ffff, state = 21"), std::string::npos);
}

TEST_F(Commit, RemovedSpareIsDeleted) {
  startConfigured();
  int32_t id = begin();
  uint8_t spare[2] = {0, 4};
  ASSERT_EQ(kelDeleteHotSpare(id, 0, 0, spare), 0u);
  // The first call has already taken the spare out of the copy, so a second one fails before
  // anything is committed.
  EXPECT_EQ(kelDeleteHotSpare(id, 0, 0, spare), KEL_ERR_DEVICE_NOT_FOUND);
  size_t from = journalSize();
  ASSERT_EQ(kelCommitConfig(id, 0), 0u);
  EXPECT_EQ(configCommands(from), (std::vector<uint8_t>{kDeleteRaidDev}));
  // -1 means that the disk belongs to no group.
  EXPECT_EQ(sim::groupOfDisk(unit(), {0, 4, 0}), -1);
}

// An array the controller has without logical drives (its online disks in
// no drive) takes disks and gives them up at commit.
TEST_F(Commit, DisksAddedToAndRemovedFromAnArrayOnTheControllerAreSent) {
  List l;
  l.pdd(0, 0).pdd(0, 1).pdd(0, 2);
  startWith(l);
  // Online disks that no drive uses still form an array, here array 0 with disks 0 to 2.
  ASSERT_EQ(image().groups[0]->arrays[0].disks, (std::vector<uint16_t>{0, 1, 2}));
  int32_t id = begin();
  const uint8_t added[] = {0, 3};
  ASSERT_EQ(kelAddPhysicalDisksToArray(id, 0, 0, 0, 1, added), 0u);
  size_t from = journalSize();
  ASSERT_EQ(kelCommitConfig(id, 0), 0u);
  EXPECT_EQ(configCommands(from), (std::vector<uint8_t>{kAddNewConf}));
  ASSERT_EQ(kelRefreshConfig(0), 0u);
  EXPECT_EQ(image().groups[0]->arrays[0].disks, (std::vector<uint16_t>{0, 1, 2, 3}));

  // The commit ended the first transaction, and the refresh made the image current, so the removal
  // needs a new identifier.
  id = begin();
  const uint8_t removed[] = {0, 1};
  ASSERT_EQ(kelRemovePhysicalDisksFromArray(id, 0, 0, 0, 1, removed), 0u);
  from = journalSize();
  ASSERT_EQ(kelCommitConfig(id, 0), 0u);
  // An online disk gets a state change before it is deleted. The standby spare in
  // RemovedSpareIsDeleted goes with the deletion alone.
  EXPECT_EQ(configCommands(from), (std::vector<uint8_t>{kSetRaidDevState, kDeleteRaidDev}));
  EXPECT_EQ(sim::groupOfDisk(unit(), {0, 1, 0}), -1);
  ASSERT_EQ(kelRefreshConfig(0), 0u);
  EXPECT_EQ(image().groups[0]->arrays[0].disks, (std::vector<uint16_t>{0, 2, 3}));
}

// The group an addition goes to is named by a device the controller still
// has once the commit's deletions are sent.
TEST_F(Commit, AdditionNamesTheGroupByADeviceItKeeps) {
  startConfigured();  // the spare (0, 4) names group 0
  int32_t id = begin();
  const uint8_t first[2] = {0, 4}, second[2] = {0, 5}, third[2] = {0, 6};
  // One spare is added before the deletion and one after it, so the result must not depend on the
  // order of the calls within the transaction.
  ASSERT_EQ(kelCreateStandbySpare(id, 0, 0, second), 0u);
  ASSERT_EQ(kelDeleteHotSpare(id, 0, 0, first), 0u);
  ASSERT_EQ(kelCreateStandbySpare(id, 0, 0, third), 0u);
  size_t from = journalSize();
  ASSERT_EQ(kelCommitConfig(id, 0), 0u);
  std::vector<Sent> commands = sent(from);
  auto add = std::find_if(commands.begin(), commands.end(), [](const Sent &c) { return c.subCode() == kAddNewConf; });
  ASSERT_NE(add, commands.end());
  // Bytes 16 and 17 of the command block, low byte first, name the device that stands for the
  // group. Spare (0, 4) is deleted by then and could no longer do so.
  EXPECT_EQ(proto::get_u16le(&add->block[16]), sim::raidDeviceNumber({0, 0, 0}));  // the first disk of array 0
  ASSERT_EQ(kelRefreshConfig(0), 0u);
  EXPECT_EQ(image().groups[0]->spares, (std::vector<uint16_t>{5, 6}));

  // A group whose every device goes is gone from the controller: what it
  // gains is sent as a new group.
  List spareOnly;
  spareOnly.pdd(0, 0, KEL_STATE_STANDBY);
  startWith(spareOnly);
  id = begin();
  const uint8_t old[2] = {0, 0}, fresh[2] = {0, 1};
  ASSERT_EQ(kelDeleteHotSpare(id, 0, 0, old), 0u);
  ASSERT_EQ(kelCreateStandbySpare(id, 0, 0, fresh), 0u);
  from = journalSize();
  ASSERT_EQ(kelCommitConfig(id, 0), 0u);
  // The deletion empties the group, so no device is left to name it in an addition, and the new
  // spare goes out in a create request.
  EXPECT_EQ(configCommands(from), (std::vector<uint8_t>{kDeleteRaidDev, kCreateNewConf}));
  ASSERT_EQ(kelRefreshConfig(0), 0u);
  EXPECT_EQ(image().groups[0]->spares, (std::vector<uint16_t>{1}));
}

TEST_F(Commit, RefusalMidwayEndsTheTransactionAndKeepsTheDoneSteps) {
  startConfigured();
  int32_t id = begin();
  ASSERT_EQ(kelDeleteLogicalDrive(id, 0, 0), 0u);
  uint32_t group = 0, array = 0;
  ASSERT_EQ(kelCreateGroup(id, 0, group), 0u);
  const uint8_t disks[] = {0, 6, 0, 7};
  ASSERT_EQ(kelCreateArray(id, 0, group, 2, disks, array), 0u);
  // Another program configures disk (0, 7) meanwhile: CREATENEWCONF is refused.
  List other;
  other.pdd(0, 7);
  // Sent past the transaction, straight to the controller. The transaction's copy does not show
  // it, so the conflict surfaces at the commit.
  ASSERT_EQ(kelCreateNewConfig(0, other.bytes), 0u);
  // Taken after the other program's request, which would otherwise be counted among the commit's
  // commands.
  size_t from = journalSize();
  // The controller's refusal is passed on unchanged as the result of the commit.
  EXPECT_EQ(kelCommitConfig(id, 0), 0x98156u);
  EXPECT_EQ(configCommands(from), (std::vector<uint8_t>{kDeleteRaidDev, kCreateNewConf}));
  // There is no rollback: a caller that gets an error must refresh to learn what the controller
  // now holds, and cannot commit the same transaction again.
  EXPECT_EQ(unit().drive(0), nullptr);  // the deletion stays done
  EXPECT_EQ(kelCheckTransaction(id, 0), KEL_ERR_INVALID_TRANSACTION_ID);
  EXPECT_NE(trace().find("Error Creating Group 1, ret = 98156"), std::string::npos);
}

TEST_F(Commit, ListThatDoesNotFitIsNotSent) {
  // 64 disks make 4 spans of 16: each drive is 4 ILDDs of 16 members, so
  // 32 drives need 18 KB of ILDDs.
  json devices = json::array();
  for (int c = 0; c < 2; ++c)
    for (int t = 0; t < 32; ++t) devices.push_back({{"channel", c}, {"target", t}, {"blocks", kDiskBlocks}});
  json s = scenario();
  s["controllers"][0]["devices"] = devices;
  // The empty list makes startWith skip the configuration request, so all 64 disks are free.
  startWith(List{}, s);
  int32_t id = begin();
  uint32_t group = 0, array = 0;
  ASSERT_EQ(kelCreateGroup(id, 0, group), 0u);
  std::vector<uint8_t> pairs;
  for (uint8_t c = 0; c < 2; ++c)
    for (uint8_t t = 0; t < 32; ++t) pairs.insert(pairs.end(), {c, t});
  ASSERT_EQ(kelCreateArray(id, 0, group, 64, pairs, array), 0u);
  // 64 * 4096 blocks over 64 disks is 4096 a disk, and 32 drives take 131072 of each disk's
  // 2000000. Space is plentiful, so the size of the list is what stops the commit.
  for (uint8_t d = 0; d < 32; ++d) ASSERT_EQ(CreateLD(id, 0, group, array, d, 0, 64, 8, 0, 64 * 4096), 0u) << int(d);
  size_t from = journalSize();
  EXPECT_EQ(kelCommitConfig(id, 0), KEL_ERR_NOT_ENOUGH_MEMORY);
  EXPECT_EQ(configCommands(from), std::vector<uint8_t>{});
  EXPECT_NE(trace().find("descriptor list larger than 16384 bytes, not sent"), std::string::npos);
}

TEST_F(Commit, StaleTransactionSendsNothing) {
  startConfigured();
  int32_t id = begin();
  ASSERT_EQ(kelDeleteLogicalDrive(id, 0, 0), 0u);
  // The commit goes by the copy's generation, so raising it by hand is enough to make the
  // transaction stale.
  copy().generation += 1;  // as after a read of the configuration under it
  size_t from = journalSize();
  EXPECT_EQ(kelCommitConfig(id, 0), KEL_ERR_TRANSACTION_STALE);
  // Staleness is found before the first command, so the drive deletion in the copy does not reach
  // the controller. The transaction is ended even so.
  EXPECT_EQ(journalSize(), from);
  EXPECT_EQ(kelCheckTransaction(id, 0), KEL_ERR_INVALID_TRANSACTION_ID);
}

} // namespace
