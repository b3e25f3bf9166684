// The configuration tables read from, and plans written to, the simulated
// host's new-interface controller pci0 through the real kivserv: the
// scenario's RAID 5 (write-back) on 0:0-0:2 and RAID 1 on 0:3-0:4 in two
// groups with the hot spare 1:0 in the first; writes read back equal, the
// simulated controller's journal shows what went.
#include <algorithm>

#include "clients/common/engine/config_stream.h"
#include "clients/host/engine/config_topology.h"
#include "clients/host/link/config_model.h"
#include "clients/host/link/link_texts.h"
#include "protocol/bytes.h"
#include "tests/clients/host_link_tests/real_server.h"

namespace hostlink {
namespace {

using host::CServerConnection;
using host::ConfigModel;
using host::ConfigWriteContext;
namespace stream = common::stream;

constexpr uint32_t kDiskBlocks = 71132960;
constexpr uint32_t kPiece = 2097152; // 1 GB on each drive
// These sub-opcodes are compared with byte 21 of a journalled block.
constexpr uint8_t kCreate = 192, kDelete = 193, kAdd = 196;

// A logical drive of the model: spans of drives (channel, target) on
// controller slots of 16 targets, each drive's piece at start.
host::ModelLogicalDrive Drive(uint8_t number, uint8_t raid, std::vector<std::vector<std::pair<uint8_t, uint8_t>>> spans,
                              uint32_t start = 0) {
  // The argument lists spans first, the model columns first, so the loops transpose it: {{0:0,
  // 0:1}, {0:2, 0:3}} gives two columns, the first with rows 0:0 and 0:2. The first span sets the
  // width, so there must be at least one and the others must be as long. Fields not set here stay
  // zero, which matters because tests compare whole drives.
  host::ModelLogicalDrive d{};
  d.number = number;
  d.raid = raid;
  d.drive_count = uint8_t(spans[0].size());
  for (size_t c = 0; c < spans[0].size(); ++c) {
    d.columns[c].span_count = uint8_t(spans.size());
    for (size_t k = 0; k < spans.size(); ++k)
      d.columns[c].rows[k] = host::ModelRow{spans[k][c].first, spans[k][c].second, {}, start, kPiece};
  }
  return d;
}

// The modes used below are 0 for a new configuration, 1 for an edit, 2 for adding to a written one
// and 255 for a lone hot spare.
ConfigWriteContext Context(int mode) {
  ConfigWriteContext context;
  context.wizard_mode = mode;
  context.targets_per_channel = 16;
  // All slots get the same usable size, 71132960 - 16 = 71132944 blocks, far above the pieces used
  // here, so capacity never decides a result.
  context.usable_sizes.assign(host::kMaxSlots, kDiskBlocks - 16);
  return context;
}

// The connection's tables are a snapshot: a write does not stand in for a read, so tests call
// ReadConfiguration again before they check what the controller holds.
class ConfigE2e : public RealServer {
protected:
  void SetUp() override {
    RealServer::SetUp();
    if (HasFatalFailure()) return;
    SignOnAsAdministrator(admin);
    DescribeController(admin, 0, 0x700);
    // Slot numbers in the models and contexts are channel * 16 + target, so 0:4 is slot 4 and 1:0
    // is slot 16.
    admin.m_TargetsPerChannel = 16;
    admin.m_NewerThan609 = 1;
  }
  void TearDown() override {
    admin.Disconnect();
    RealServer::TearDown();
  }
  // Every group gone, the connection's tables read again.
  void ClearEverything() {
    ASSERT_EQ(admin.ReadConfiguration(0), 0);
    ASSERT_EQ(admin.LockController(1), 1);
    ASSERT_EQ(admin.ClearAllGroups(), 0);
    ASSERT_EQ(admin.UnlockController(1), 1);
    // The tables still describe the groups from the first read until they are read again.
    ASSERT_EQ(admin.ReadConfiguration(0), 0);
    ASSERT_EQ(admin.m_LogicalDriveCount, 0u);
  }
  int Write(const ConfigModel &model, const ConfigWriteContext &context, int flag = 0) {
    // The lock surrounds the whole operation, and the write's result is kept across the unlock. A
    // refused lock gives -1 with nothing written.
    if (!admin.LockController(1)) return -1;
    const int result = admin.ApplyConfigurationOperation(model, flag, context);
    admin.UnlockController(1);
    return result;
  }
  // The logical record of drive number in the group streams.
  std::optional<stream::Record> LogicalRecord(uint16_t number) {
    // This needs a ReadConfiguration first, since m_ConfigGroupCount bounds the walk. Groups that
    // cannot be read are skipped, and an absent drive gives an empty result.
    std::vector<uint8_t> record(16384);
    for (uint16_t g = 0; g < admin.m_ConfigGroupCount; ++g) {
      if (admin.GetGroupConfInfo(g, record) != 0) continue;
      // The first four bytes hold the stream's length, so the parser sees only the bytes that
      // belong to the group and not the rest of the buffer.
      const std::span<const uint8_t> s(record.data() + 4, proto::get_u32le(record.data()));
      for (const stream::Record &r : stream::ReadAll(s).records)
        if (!r.IsDevice() && r.id == number) return r;
    }
    return std::nullopt;
  }

  CServerConnection admin{app};
};

TEST_F(ConfigE2e, TheScenarioReadsAsTwoGroupsWithTheirSpare) {
  ASSERT_EQ(admin.ReadConfiguration(0), 0);
  EXPECT_EQ(admin.m_ConfigGroupCount, 2);
  ASSERT_EQ(admin.m_DiskArrayCount, 2u);
  ASSERT_EQ(admin.m_LogicalDriveCount, 2u);
  const auto &raid5 = admin.m_LogicalDrives[0];
  // The top bit marks write-back and the low bits hold the level: 0x85 is 0x80 | 5.
  EXPECT_EQ(raid5.raid, 0x85) << "write-back";
  EXPECT_EQ(raid5.span_count, 1);
  EXPECT_EQ(raid5.member_count, 3);
  EXPECT_EQ(raid5.group, 0);
  EXPECT_EQ(admin.m_LogicalDrives[1].raid, 1);
  EXPECT_EQ(admin.m_LogicalDrives[1].group, 1);
  EXPECT_EQ(admin.m_DiskArrays[1].members[1].target, 4);
  ASSERT_EQ(admin.m_HotSpareCount, 1u);
  EXPECT_EQ(admin.m_HotSpares[0].m_Channel, 1u);
  EXPECT_EQ(admin.m_HotSpares[0].m_InUse, 1u);
  EXPECT_EQ(admin.m_DeviceGroupMap[CServerConnection::CellOf(0, 2)], 0);
  EXPECT_EQ(admin.m_DeviceGroupMap[CServerConnection::CellOf(0, 4)], 1);
  // The spare belongs to no array, yet it maps to the group that lists it; 0:5 is in no group at
  // all.
  EXPECT_EQ(admin.m_DeviceGroupMap[CServerConnection::CellOf(1, 0)], 0);
  EXPECT_EQ(admin.m_DeviceGroupMap[CServerConnection::CellOf(0, 5)], host::kNoGroup);
  EXPECT_EQ(admin.FindLogicalDriveOfDevice(0, 4), 1);
  // For the spare the lookup goes through its group and so finds the RAID 5.
  EXPECT_EQ(admin.FindLogicalDriveOfDevice(1, 0), 0);

  auto model = std::make_unique<ConfigModel>();
  admin.FillConfigModel(*model);
  ASSERT_EQ(model->count, 2);
  EXPECT_EQ(model->drives[0].drive_count, 3);
  EXPECT_EQ(model->drives[1].raid, 1);
  EXPECT_EQ(model->devices[4].configured, 1) << "slot 0:4";
  EXPECT_EQ(model->devices[4].mark, 3) << "online in the older codes";
  EXPECT_EQ(model->devices[16].configured, 0) << "the spare is in no array";
  // The same model is filled again for logical drive 1 alone. The drive moves to index 0 but keeps
  // its number 1, and slot 0:0 must lose the mark the first fill gave it.
  admin.FillConfigModelEx(*model, 1);
  ASSERT_EQ(model->count, 1);
  EXPECT_EQ(model->drives[0].number, 1);
  EXPECT_EQ(model->devices[0].configured, 0);
}

// The RAID 5 with a hot spare: one create with the new drives, one
// addition of the logical drive to the last drive's number, one of the
// spare; it reads back equal, stripe and cache line included.
TEST_F(ConfigE2e, ARaid5WithAHotSpareReadsBackEqual) {
  // The scenario already occupies 0:0 to 0:4 and the spare 1:0, so they have to be freed before
  // they can be used in a new plan.
  ClearEverything();
  auto model = std::make_unique<ConfigModel>();
  model->count = 1;
  model->drives[0] = Drive(0, 0x85, {{{0, 0}, {0, 1}, {0, 2}}});
  ConfigWriteContext context = Context(0);
  context.plan[0].number = 0;
  // Three pieces make 6291456 raw blocks; RAID 5 spends one piece on parity, which leaves 4194304.
  context.plan[0].raw_size = 3 * kPiece;
  context.plan[0].logical_size = 2 * kPiece;
  context.plan[0].stripe_kb = 32;
  context.plan[0].cache_line_kb = 16;
  context.spares.push_back({16, true}); // 1:0
  // Clearing has already put commands in the journal, so only entries from this index on belong to
  // the write.
  const size_t before = Journal().size();
  ASSERT_EQ(Write(*model, context), 0) << admin.m_LastFirmwareStatus;

  const std::vector<Ran> ran = Journal();
  // Only creates and additions are collected, in the order they ran; lock commands and reads in
  // between do not disturb the comparison.
  std::vector<uint8_t> subs;
  for (size_t i = before; i < ran.size(); ++i)
    if (ran[i].block[21] == kCreate || ran[i].block[21] == kAdd) subs.push_back(ran[i].block[21]);
  EXPECT_EQ(subs, (std::vector<uint8_t>{kCreate, kAdd, kAdd}));

  ASSERT_EQ(admin.ReadConfiguration(0), 0);
  ASSERT_EQ(admin.m_LogicalDriveCount, 1u);
  auto back = std::make_unique<ConfigModel>();
  admin.FillConfigModel(*back);
  EXPECT_EQ(back->drives[0], model->drives[0]);
  ASSERT_EQ(admin.m_HotSpareCount, 1u);
  EXPECT_EQ(admin.m_HotSpares[0].m_Target, 0u);
  const auto record = LogicalRecord(0);
  ASSERT_TRUE(record);
  // A size code is the number of significant bits of twice the size in KB: 32 KB gives 64, so code
  // 7, and 16 KB gives 32, so code 6.
  EXPECT_EQ(CServerConnection::DecodeSizeCode(record->stripe_code), 32u);
  EXPECT_EQ(CServerConnection::DecodeSizeCode(record->cache_line_code), 16u);
  EXPECT_TRUE(record->WriteBack());
}

TEST_F(ConfigE2e, ASpannedDriveReadsBackEqual) {
  ClearEverything();
  auto model = std::make_unique<ConfigModel>();
  model->count = 1;
  // Two mirrored pairs, 0:0 with 0:1 and 0:2 with 0:3, form the two spans. They come back as two
  // disk arrays under one logical drive with four members.
  model->drives[0] = Drive(0, 1, {{{0, 0}, {0, 1}}, {{0, 2}, {0, 3}}});
  ASSERT_EQ(Write(*model, Context(0)), 0) << admin.m_LastFirmwareStatus;
  ASSERT_EQ(admin.ReadConfiguration(0), 0);
  const auto record = LogicalRecord(0);
  ASSERT_TRUE(record);
  EXPECT_EQ(record->type, stream::kSpannedRaid);
  ASSERT_EQ(admin.m_LogicalDriveCount, 1u);
  EXPECT_EQ(admin.m_DiskArrayCount, 2u);
  EXPECT_EQ(admin.m_LogicalDrives[0].span_count, 2);
  EXPECT_EQ(admin.m_LogicalDrives[0].member_count, 4);
  // The size counts both halves of the mirrors, 4 * 2097152 = 8388608 blocks, twice what the drive
  // can store.
  EXPECT_EQ(admin.m_LogicalDrives[0].size, 4u * kPiece) << "raw blocks";
  auto back = std::make_unique<ConfigModel>();
  admin.FillConfigModel(*back);
  EXPECT_EQ(back->drives[0], model->drives[0]);
}

// A second logical drive on the drives of a written one goes to its group
// with the members copied from it.
TEST_F(ConfigE2e, ASecondDriveOnTheDrivesOfTheFirstJoinsItsGroup) {
  ClearEverything();
  auto model = std::make_unique<ConfigModel>();
  model->count = 1;
  model->drives[0] = Drive(0, 5, {{{0, 0}, {0, 1}, {0, 2}}});
  ASSERT_EQ(Write(*model, Context(0)), 0) << admin.m_LastFirmwareStatus;
  model->count = 2;
  // The second drive starts at kPiece, the first block after the first drive's piece on the same
  // three disks.
  model->drives[1] = Drive(1, 0, {{{0, 0}, {0, 1}, {0, 2}}}, kPiece);
  // The model lists both drives, and drives_before tells the writer that the first of them is
  // already on the controller, so only the second is sent.
  ConfigWriteContext context = Context(2);
  context.drives_before = 1;
  context.engine_drive_count = 1;
  const size_t before = RanWith(kAdd).size();
  ASSERT_EQ(Write(*model, context, 1), 0) << admin.m_LastFirmwareStatus;
  const auto adds = RanWith(kAdd);
  ASSERT_EQ(adds.size(), before + 1);
  // Bytes 16 and 17 of the block name the existing logical drive whose group is to take the new
  // one.
  EXPECT_EQ(proto::get_u16le(&adds.back().block[16]), 0) << "to logical drive 0's group";
  ASSERT_EQ(admin.ReadConfiguration(0), 0);
  EXPECT_EQ(admin.m_ConfigGroupCount, 1);
  EXPECT_EQ(admin.m_LogicalDriveCount, 2u);
  auto back = std::make_unique<ConfigModel>();
  admin.FillConfigModel(*back);
  EXPECT_EQ(back->drives[1], model->drives[1]);
}

// Edit mode: the deleted logical drive goes, and so do the drives it alone
// used; the rest stays.
TEST_F(ConfigE2e, AnEditDeletesTheListedDriveAndItsDrives) {
  ASSERT_EQ(admin.ReadConfiguration(0), 0);
  auto model = std::make_unique<ConfigModel>();
  admin.FillConfigModel(*model);
  // The RAID 1 is last in the model, so lowering the count drops it. The context still says 2
  // drives from before and names the missing one by its number, not its index.
  model->count = 1;
  ConfigWriteContext context = Context(1);
  context.drives_before = 2;
  context.engine_drive_count = 2;
  context.deleted = {1};
  // 0:3 and 0:4 serve logical drive 1 alone; the RAID 5's disks and its spare must not be listed.
  EXPECT_EQ(admin.FindDrivesToRelease(context.deleted),
            (std::vector<CServerConnection::DriveAddress>{{0, 3}, {0, 4}}));
  ASSERT_EQ(Write(*model, context), 0) << admin.m_LastFirmwareStatus;
  const auto deletes = RanWith(kDelete);
  ASSERT_FALSE(deletes.empty());
  // The logical drive has to be the first thing deleted, ahead of the disks under it.
  EXPECT_EQ(proto::get_u16le(&deletes[0].block[16]), 1);
  ASSERT_EQ(admin.ReadConfiguration(0), 0);
  EXPECT_EQ(admin.m_LogicalDriveCount, 1u);
  EXPECT_EQ(admin.m_LogicalDrives[0].raid, 0x85);
  EXPECT_EQ(admin.FindArrayMember(0, 3), nullptr);
  EXPECT_EQ(admin.m_HotSpareCount, 1u) << "the spare in use stays";
}

TEST_F(ConfigE2e, ReleaseGroupAndMakeHotspareNew) {
  ASSERT_EQ(admin.ReadConfiguration(0), 0);
  ASSERT_EQ(admin.LockController(1), 1);
  EXPECT_EQ(ReleaseGroup(admin, 1), 0) << admin.m_LastFirmwareStatus;
  // The tables are read again with the lock still held, so the spare is planned from a state in
  // which 0:3 is already free.
  ASSERT_EQ(admin.ReadConfiguration(0), 0);
  EXPECT_EQ(admin.m_LogicalDriveCount, 1u);
  EXPECT_EQ(admin.m_ConfigGroupCount, 1);
  ConfigWriteContext context = Context(255);
  context.engine_drive_count = 1;
  EXPECT_EQ(admin.MakeHotspareNew(3, 0, context), 0) << admin.m_LastFirmwareStatus; // 0:3
  ASSERT_EQ(admin.UnlockController(1), 1);
  ASSERT_EQ(admin.ReadConfiguration(0), 0);
  ASSERT_EQ(admin.m_HotSpareCount, 2u);
  EXPECT_EQ(admin.m_HotSpares[1].m_Target, 3u);
  // This asks for the device's state without going through admin, so it does not depend on the
  // client's own tables.
  EXPECT_EQ(DeviceState(0, 3), "hot_spare");
}

// A user who is not an administrator takes no lock and every write is
// refused by the server; the configuration stays.
TEST_F(ConfigE2e, AUsersWritesAreRefused) {
  CServerConnection user{app};
  // The helper is given the ordinary user's name here, so despite its own name it leaves
  // m_Administrator at 0, which the ASSERT below confirms.
  SignOnAsAdministrator(user, kUser);
  DescribeController(user, 0, 0x700);
  user.m_TargetsPerChannel = 16;
  ASSERT_EQ(app.m_Administrator, 0u);
  ASSERT_EQ(user.ReadConfiguration(0), 0);
  auto model = std::make_unique<ConfigModel>();
  model->count = 1;
  // Number 2 and disk 0:5 are both unused, so the plan clashes with nothing and the refusal can be
  // put down to the role.
  model->drives[0] = Drive(2, 0, {{{0, 5}}});
  boxes.ExpectBox("Error returned by Kiv server. Error code : 0xf080.", plat::IDOK);
  boxes.ExpectBox(host::texts::kCommunicationError, plat::IDOK);
  const size_t before = Journal().size();
  // For a user the call reports success without taking a lock, so the write goes ahead and it is
  // the server that stops it.
  ASSERT_EQ(user.LockController(1), 1) << "nothing to lock";
  EXPECT_EQ(user.ApplyConfigurationOperation(*model, 0, Context(0)), -2);
  EXPECT_TRUE(boxes.AllExpectedShown());
  const auto ran = Journal();
  EXPECT_TRUE(std::none_of(ran.begin() + ptrdiff_t(before), ran.end(),
                           [](const Ran &r) { return r.block[21] == kCreate || r.block[21] == 2; }))
      << "no create and no lock reached the controller";
  // The check goes through the administrator's connection with a fresh read, so it shows the
  // controller's state and not the user's tables.
  ASSERT_EQ(admin.ReadConfiguration(0), 0);
  EXPECT_EQ(admin.m_LogicalDriveCount, 2u);
  user.Disconnect();
}

} // namespace
} // namespace hostlink
