// The configuration topology of a group: from record streams (arrays
// counted by their first drive, spans, records past the end, members that
// name no earlier record) and, on an old-interface controller, from the
// connection's logical-drive table and the view's hot spares.
#include <gtest/gtest.h>

#include "clients/common/engine/config_stream.h"
#include "clients/host/engine/config_topology.h"
#include "clients/host/engine/engine_types.h"
#include "clients/host/link/server_connection.h"
#include "clients/host/shell/client_app.h"

namespace hostconfig {
namespace {

using namespace host;
namespace stream = common::stream;

uint16_t Disk(stream::Writer &w, uint8_t target, uint8_t state = 1) {
  const uint16_t number = uint16_t(0xC000 + target);
  w.Device(state, number, 100000, 0, 0, target, 0);
  return number;
}
void Raid(stream::Writer &w, uint8_t type, uint16_t number, std::vector<uint16_t> members) {
  w.Head(type, 1, number, 1000, uint8_t(members.size()), 8, 5, 0, 1000);
  for (uint16_t m : members) w.AddMember(1, m, 0);
}

class Topology : public ::testing::Test {
protected:
  CClientApp app;
  CServerConnection connection{app};
  ControllerViewTables view;
  CConfigTopology topology{connection, &view};
};

TEST_F(Topology, ArraysAreCountedByTheirFirstDrive) {
  stream::Writer w;
  const uint16_t a = Disk(w, 0), b = Disk(w, 1), c = Disk(w, 2), d = Disk(w, 3);
  Disk(w, 4, 33);
  Raid(w, 5, 0, {a, b, c});
  Raid(w, 0, 1, {a, b, c}); // a second drive of the same array
  Raid(w, 1, 2, {d, d});
  ASSERT_EQ(topology.Parse(w.Bytes()), 1);
  EXPECT_EQ(topology.m_ArrayCount, 2u);
  EXPECT_EQ(topology.m_Spanned, 0u);
  EXPECT_EQ(topology.m_PhysicalDevices.size(), 5u);
  EXPECT_EQ(topology.FindDeviceByAddress(0, 4), 0xC004);
  EXPECT_EQ(topology.FindDeviceByAddress(1, 4), -1);
  EXPECT_TRUE(CConfigTopology::HaveSameMembers(*topology.FindLogicalDevice(0), *topology.FindLogicalDevice(1)));
  EXPECT_FALSE(CConfigTopology::HaveSameMembers(*topology.FindLogicalDevice(0), *topology.FindLogicalDevice(2)));
}

TEST_F(Topology, ASpannedDeviceFindsItsArrayThroughItsFirstSpan) {
  stream::Writer w;
  const uint16_t a = Disk(w, 0), b = Disk(w, 1), c = Disk(w, 2), d = Disk(w, 3);
  Raid(w, 1, 0x8000, {a, b});
  Raid(w, 1, 0x8001, {c, d});
  Raid(w, 12, 0, {0x8000, 0x8001, 0x8005}); // the last names nothing: dropped
  w.Raw(std::vector<uint8_t>(8, 0x42));      // a record of another kind: 8 bytes
  Raid(w, 0, 1, {c});
  ASSERT_EQ(topology.Parse(w.Bytes()), 1);
  EXPECT_EQ(topology.m_Spanned, 1u);
  const CTopoRaidDevice *spanned = topology.FindLogicalDevice(0);
  ASSERT_NE(spanned, nullptr);
  EXPECT_EQ(spanned->m_SubDevices.size(), 2u);
  EXPECT_TRUE(spanned->ContainsDrive(*topology.FindPhysicalDevice(d)));
  EXPECT_EQ(topology.m_ArrayCount, 1u) << "drive 1 lies on the spanned device's drives";
}

TEST_F(Topology, ARecordPastTheEndLeavesItEmpty) {
  stream::Writer w;
  const uint16_t a = Disk(w, 0);
  Raid(w, 0, 0, {a, a, a});
  const auto bytes = w.Bytes();
  for (size_t cut : {size_t(8), bytes.size() - 1}) {
    EXPECT_EQ(topology.Parse(bytes.first(cut)), 0) << cut;
    EXPECT_TRUE(topology.m_PhysicalDevices.empty());
    EXPECT_TRUE(topology.m_RaidDevices.empty());
    EXPECT_EQ(connection.m_LastFirmwareStatus, 1u);
  }
  // A record without members ends the walk; what came before stays.
  stream::Writer end;
  Disk(end, 0);
  Raid(end, 0, 0, {});
  Disk(end, 1);
  EXPECT_EQ(topology.Parse(end.Bytes()), 1);
  EXPECT_EQ(topology.m_PhysicalDevices.size(), 1u);
}

// Old interface: logical drives 0 and 1 on the same three drives, the
// spare from the view; a spanned drive on arrays 2 and 3 puts each member
// on the span of its own array.
TEST_F(Topology, OldInterfaceFromTheTablesAndTheView) {
  connection.m_ConfigKind = kConfigOld;
  view.limits.channel_count = 2;
  view.limits.targets_per_channel = 16;
  view.drive_items[kDriveItemTargets + 5] = CDiskItem{};
  view.drive_items[kDriveItemTargets + 5].present = 1;
  view.drive_items[kDriveItemTargets + 5].state = kDriveHotSpare;
  connection.m_LogicalDriveCount = 3;
  for (int n = 0; n < 2; ++n) {
    LogicalDriveRecord &d = connection.m_LogicalDrives[size_t(n)];
    d.span_count = 1;
    d.member_count = 3;
    for (uint8_t t = 0; t < 3; ++t) d.members[t] = DriveMemberRecord{0, t, 0, 0, 0, 100};
  }
  LogicalDriveRecord &spanned = connection.m_LogicalDrives[2];
  spanned.span_count = 2;
  spanned.span_arrays = {2, 3};
  spanned.member_count = 5;
  spanned.members[0] = DriveMemberRecord{0, 8, 0, 2, 0, 100};
  spanned.members[1] = DriveMemberRecord{0, 9, 0, 2, 0, 100};
  spanned.members[2] = DriveMemberRecord{0, 10, 0, 3, 0, 100};
  spanned.members[3] = DriveMemberRecord{0, 11, 0, 3, 0, 100};
  spanned.members[4] = DriveMemberRecord{0, 12, 0, 7, 0, 100}; // on no span of its own: dropped
  ASSERT_EQ(topology.Load(0), 1);
  EXPECT_EQ(topology.FindPhysicalByAddress(0, 0)->m_Device, 0xC000u);
  EXPECT_EQ(topology.FindPhysicalByAddress(0, 2)->m_Device, 0xC002u);
  EXPECT_EQ(topology.FindLogicalDevice(1)->m_Physical.size(), 3u);
  const CTopoRaidDevice *d2 = topology.FindLogicalDevice(2);
  ASSERT_EQ(d2->m_SubDevices.size(), 2u);
  EXPECT_EQ(d2->m_SubDevices[0]->m_Device, 0x8000u);
  EXPECT_EQ(d2->m_SubDevices[0]->m_Physical.size(), 2u);
  EXPECT_EQ(d2->m_SubDevices[1]->m_Physical.front()->m_Target, 10u);
  EXPECT_EQ(d2->m_SubDevices[1]->m_Physical.size(), 2u);
  const CTopoPhysicalDevice *spare = topology.FindPhysicalByAddress(1, 5);
  ASSERT_NE(spare, nullptr);
  EXPECT_EQ(spare->m_State, 33u);
  EXPECT_EQ(topology.m_Spanned, 0u);
  EXPECT_EQ(topology.m_ArrayCount, 0u);
}

} // namespace
} // namespace hostconfig
