// The configuration read of every family through the real kivserv and
// kivdrvd: the connection's tables and the engine's as-read model, for an
// administrator and for an ordinary user.
#include "tests/clients/san_link_tests/families_fixture.h"

namespace linktest {
namespace {

using namespace san;

class ConfigRead : public Families {};

TEST_F(ConfigRead, EveryFamilyReadsItsRaid5Drive) {
  for (int family : {0, 2, 3, 4}) {
    SCOPED_TRACE(family);
    Select(family);
    EXPECT_EQ(admin.m_Family, family);
    // The connection's tables: one array of the three drives, one drive on it.
    ASSERT_EQ(admin.m_DiskArrayCount, 1u);
    EXPECT_EQ(admin.m_DiskArrays[0].member_count, 3);
    ASSERT_EQ(admin.m_LogicalDriveCount, 1u);
    const LogicalDriveRecord &drive = admin.m_LogicalDrives[0];
    EXPECT_EQ(drive.raid & 0x7F, kRaid5);
    EXPECT_EQ(drive.span_count, 1);
    EXPECT_EQ(drive.member_count, 3);
    EXPECT_EQ(drive.members[0].size, 1048576u);
    // The engine's as-read model.
    const ConfigModel &model = engine.AsReadModel();
    ASSERT_EQ(model.logical_drive_count, 1);
    EXPECT_EQ(model.logical_drives[0].raid & 0x7F, kRaid5);
    EXPECT_EQ(model.logical_drives[0].arm_count, 3);
    EXPECT_EQ(model.logical_drives[0].arms[2].extents[0].size, 1048576u);
    EXPECT_EQ(engine.AsRead().arrays.count, 1);
  }
  // The new interface's hot spare.
  EXPECT_EQ(admin.m_HotSpareCount, 1u);
  EXPECT_EQ(admin.m_HotSpares[0].channel, 1);
}

TEST_F(ConfigRead, AUserReadsEveryFamilyToo) {
  CServerConnection &user = User();
  ConnectionPort user_port(user);
  ConfigEngine user_engine(user_port);
  for (int family : {0, 2, 3, 4}) {
    SCOPED_TRACE(family);
    EXPECT_EQ(ReloadController(user, user_engine, Of(family)), 0);
    EXPECT_EQ(user_engine.AsReadModel().logical_drive_count, 1);
  }
}

} // namespace
} // namespace linktest
