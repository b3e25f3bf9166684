// New-interface commands, the controller lock, the paged group read and
// the refused old-interface and SCSI commands, against the real kivserv
// and kivdrvd on the simulated host.
#include <algorithm>
#include <functional>

#include "clients/host/link/link_texts.h"
#include "protocol/bytes.h"
#include "tests/clients/host_link_tests/real_server.h"

namespace hostlink {
namespace {

using host::CServerConnection;
namespace texts = host::texts;

using clienttest::Hex;

// Each test starts with admin signed on as administrator and controller 0 described to it as
// firmware 7.00. Tests that need a second administrator or a user open their own connection on the
// same app.
class Commands : public RealServer {
protected:
  void SetUp() override {
    RealServer::SetUp();
    // A failed ASSERT in RealServer::SetUp returns only from that function, so without this check
    // the sign-on would run against a half-built setup.
    if (HasFatalFailure()) return;
    SignOnAsAdministrator(admin);
    DescribeController(admin, 0, 0x700);
  }
  void TearDown() override {
    admin.Disconnect();
    RealServer::TearDown();
  }

  CServerConnection admin{app};
};

TEST_F(Commands, ALockedParameterBlockRoundTrip) {
  ASSERT_EQ(admin.m_LockSupported, 1u) << "firmware 7.00 takes the lock";
  ASSERT_EQ(admin.GetControllerParameter(0), 0);
  // The parameter block is the 128 bytes that the read left at offset 156. It is copied out
  // because m_Buffer is shared by all exchanges on the connection, the lock call included.
  std::vector<uint8_t> block(admin.m_Buffer.begin() + 156, admin.m_Buffer.begin() + 156 + 128);
  // The XOR flips four bits whatever the byte held, so the block is sure to differ from the stored
  // one and a write that changed nothing fails the last comparison.
  block[5] ^= 0x5A;
  ASSERT_EQ(admin.LockController(1), 1);
  // SetControllerParameter sends what lies at offset 156, so the changed block goes back there
  // after the lock exchange, not before it.
  std::copy(block.begin(), block.end(), admin.m_Buffer.begin() + 156);
  EXPECT_EQ(admin.SetControllerParameter(), 0) << Hex(admin.m_LastFirmwareStatus);
  ASSERT_EQ(admin.UnlockController(1), 1);
  ASSERT_EQ(admin.GetControllerParameter(0), 0);
  EXPECT_EQ(std::vector<uint8_t>(admin.m_Buffer.begin() + 156, admin.m_Buffer.begin() + 156 + 128), block);
  // Byte 31 of a journalled block is the byte PutLockId fills at m_Buffer[123]. The sub-opcode
  // shows the same distance of 92: byte 113 of a request, byte 21 of the block.
  const auto writes = RanWith(209);
  ASSERT_EQ(writes.size(), 1u);
  EXPECT_EQ(writes[0].block[31], admin.m_LockId) << "the write named the lock";
  // The equality above would also hold for 0, which is what a write without a lock carries. The id
  // is still readable here because unlocking does not clear it.
  EXPECT_NE(admin.m_LockId, 0);
}

TEST_F(Commands, AnInjectedFirmwareFailureShowsItsBoxOnce) {
  std::string said;
  // The count of 2 covers the loud call and the quiet one below; the third GetControllerInfo finds
  // the injection used up and returns 0.
  ASSERT_EQ(SimCtl({"inject", "pci0", "sub-opcode", "1", "0x8104", "--count", "2"}, &said), 0) << said;
  boxes.ExpectBox("Error returned by firmware. Error code : 0x8104.", plat::IDOK);
  EXPECT_EQ(admin.GetControllerInfo(), -2);
  EXPECT_EQ(admin.m_LastFirmwareStatus, 0x8104u) << "as it came, unmasked";
  // m_Quiet silences one call: the failure still gives -2 and the status, but no second box is
  // expected, and the flag is back at 0 afterwards.
  admin.m_Quiet = 1;
  EXPECT_EQ(admin.GetControllerInfo(), -2);
  EXPECT_EQ(admin.m_Quiet, 0u);
  EXPECT_EQ(admin.m_LastFirmwareStatus, 0x8104u);
  EXPECT_EQ(admin.GetControllerInfo(), 0);
  EXPECT_TRUE(boxes.AllExpectedShown());
}

// kivserv refuses a frame without the new-interface flag (0xF1D4), and
// from a user every command outside its reading list (0xF080); the
// refusal is a 16-byte reply, so its length fails too.
TEST_F(Commands, ServerRefusalsShowTheServersBox) {
  // admin keeps the cleared flag for the rest of the test, so everything further down goes through
  // a connection of its own.
  admin.m_NewInterface = 0;
  boxes.ExpectBox("Error returned by Kiv server. Error code : 0xf1d4.", plat::IDOK);
  boxes.ExpectBox(texts::kCommunicationError, plat::IDOK);
  EXPECT_EQ(admin.GetControllerInfo(), -2);
  EXPECT_EQ(admin.m_LastServerError, 0xF1D4u);

  CServerConnection user(app);
  Remember(kUser, password);
  ASSERT_EQ(user.Login(kUser, password), 0);
  // The role is held in app, not in the connection, so this changes it for admin as well. The
  // refusals below still come from the server, as m_LastServerError shows.
  app.m_Administrator = 0;
  user.m_NewInterface = 1;
  std::vector<uint8_t> area(4096);
  std::array<uint8_t, 12> battery{};
  // The lambdas bring different signatures to one int result. BkgndPtrlOpStatus returns no code,
  // so its row maps a non-null result to -2; that row therefore relies on a non-null result even
  // after a refusal, and the server error is what proves the refusal.
  const std::function<int()> refused[] = {
      [&] { return user.GetXlddMap(); },                 // 14
      [&] { return user.GetBbuInfo(battery); },          // 112
      [&] { return user.NvramEventOpGetInfo(); },        // 153
      [&] { return user.BkgndPtrlOpStatus() ? -2 : 0; }, // 154
      [&] { return user.GetBdtForSysDrive(0, area); },   // 224
  };
  for (const auto &call : refused) {
    // Both boxes are queued before the call, in the order they appear: the server's code first,
    // then the communication error for the short reply.
    boxes.ExpectBox("Error returned by Kiv server. Error code : 0xf080.", plat::IDOK);
    boxes.ExpectBox(texts::kCommunicationError, plat::IDOK);
    EXPECT_EQ(call(), -2);
    EXPECT_EQ(user.m_LastServerError, 0xF080u);
  }
  EXPECT_TRUE(boxes.AllExpectedShown());
  EXPECT_EQ(user.GetControllerInfo(), 0) << "reading is allowed";
  user.Disconnect();
}

TEST_F(Commands, TheLockKeepsOtherClientsOut) {
  CServerConnection other(app);
  ASSERT_EQ(other.Login(kAdmin, password), 0);
  DescribeController(other, 0, 0x700);
  ASSERT_EQ(other.m_LockSupported, 1u);
  // The lock calls return 1 for success and 0 for failure, the reverse of the commands, which
  // return 0 for success.
  ASSERT_EQ(admin.LockController(1), 1);
  boxes.ExpectBox(texts::kLockedByAnother, plat::IDOK);
  EXPECT_EQ(other.LockController(1), 0);
  // The argument decides only whether a refusal shows a box; the result is 0 either way.
  EXPECT_EQ(other.LockController(0), 0) << "no box";
  // The mask drops the top bits: 0x8181 & 0xFFF is 0x181, which is 385. The refused delete below
  // reports the same status unmasked in its box.
  EXPECT_EQ(other.m_LastFirmwareStatus & 0xFFF, 385u);
  // A change that names no lock is refused by the controller.
  boxes.ExpectBox("Error returned by firmware. Error code : 0x8181.", plat::IDOK);
  // The scenario has logical drives 0 and 1 only, so number 0x7F would hit nothing even if the
  // controller let the command through.
  EXPECT_EQ(other.DeleteRaidDev(0x7F), -2);
  EXPECT_EQ(admin.UnlockController(1), 1);
  EXPECT_EQ(other.LockController(1), 1);
  EXPECT_EQ(other.UnlockController(1), 1);
  EXPECT_TRUE(boxes.AllExpectedShown());
  other.Disconnect();
}

TEST_F(Commands, UsersAndOlderFirmwareSendNoLock) {
  // Firmware 6.99 (controller 1): no probe, writes carry 0.
  CServerConnection old(app);
  ASSERT_EQ(old.Login(kAdmin, password), 0);
  // Sub-opcode 2 is the lock command. The count is taken before DescribeController so that a probe
  // sent from there would show, and it is compared as a difference because admin may have sent
  // some already.
  const size_t locks = RanWith(2).size();
  // The high byte is the major version and the low byte the minor one in binary: 0x663 is 6 and
  // 0x63, which is 99.
  DescribeController(old, 1, 0x663);
  EXPECT_EQ(old.m_LockSupported, 0u);
  EXPECT_EQ(old.LockController(1), 1) << "nothing to do";
  EXPECT_EQ(RanWith(2).size(), locks);
  old.m_Buffer.fill(0);
  old.PutLockId();
  EXPECT_EQ(old.m_Buffer[123], 0);
  old.Disconnect();

  // A user: nothing sent, id 0, no cluster map.
  CServerConnection user(app);
  Remember(kUser, password);
  ASSERT_EQ(user.Login(kUser, password), 0);
  app.m_Administrator = 0;
  const size_t ran = Journal().size();
  DescribeController(user, 0, 0x700);
  EXPECT_EQ(user.LockController(1), 1);
  EXPECT_EQ(user.UnlockController(1), 1);
  // The lock state is forced to look held, with id 9, to show that PutLockId goes by the role and
  // not only by these fields.
  user.m_LockHeld = user.m_LockSupported = 1;
  user.m_LockId = 9;
  // The 0xEE filler proves that PutLockId stores a 0 itself; in a zeroed buffer an untouched byte
  // would look the same.
  user.m_Buffer.fill(0xEE);
  user.PutLockId();
  EXPECT_EQ(user.m_Buffer[123], 0);
  // The result is -1, not the -2 of a server refusal, and no box is expected.
  EXPECT_EQ(user.GetClusterMap(0), -1);
  EXPECT_EQ(Journal().size(), ran) << "nothing reached the controller";
  user.Disconnect();
}

TEST_F(Commands, GroupsReadByTheTryAndPageZero) {
  // GetGroupConfInfo fills in a 4-byte little-endian length followed by the group's record stream,
  // hence the 4 extra bytes and the first record at index 4.
  std::vector<uint8_t> record(4 + 16384);
  ASSERT_EQ(admin.GetGroupConfInfo(0, record), 0);
  const uint32_t n = proto::get_u32le(record.data());
  EXPECT_GT(n, 0u);
  EXPECT_LT(n, 4096u);
  EXPECT_EQ(record[4], 0x0F) << "a physical-device record first";
  const auto reads = RanWith(204);
  // The whole journal is counted, so this holds only while SetUp reads no group.
  ASSERT_EQ(reads.size(), 2u) << "the try, then page 0";
  EXPECT_EQ(admin.GetGroupConfInfoFirst(0), 0);
  // A missing group gives -1 and status 0x8002 without a box, unlike other firmware errors, so a
  // walk over the groups can step past gaps.
  EXPECT_EQ(admin.GetGroupConfInfo(40, record), -1) << "no such group";
  EXPECT_EQ(admin.m_LastFirmwareStatus, 0x8002u);
  EXPECT_TRUE(boxes.Boxes().empty());
}

// Every command the simulated controller serves.
TEST_F(Commands, EveryServedCommandSucceeds) {
  std::vector<uint8_t> area(4096);
  std::array<uint8_t, 12> battery{};
  struct Row {
    const char *name;
    std::function<int()> call;
  };
  // The order of the rows matters: the patrol status is asked between start and stop, where bit 0
  // of byte 5 is expected set. Calls that return a number are turned into 0 or -1; device 0:1 must
  // give 0xC001, and cell 2 at 16 targets per channel is 0:2, so 0xC002.
  const Row rows[] = {
      {"GetControllerInfo", [&] { return admin.GetControllerInfo(); }},
      {"GetLogDevInfoValid", [&] { return admin.GetLogDevInfoValid(0, 0); }},
      {"GetPhysDevInfoValid", [&] { return admin.GetPhysDevInfoValid(0, 0, 1, 0, false); }},
      {"ResetPhysDevErrors", [&] { return admin.GetPhysDevInfoValid(0, 0, 1, 0, true); }},
      {"GetXlddMap",
       [&] {
         const int r = admin.GetXlddMap();
         EXPECT_EQ(proto::get_u32le(&admin.m_Buffer[156]), 32u);
         EXPECT_EQ(admin.m_Buffer[160], 0x03) << "logical drives 0 and 1";
         return r;
       }},
      {"GetClusterMap",
       [&] {
         const int r = admin.GetClusterMap(0);
         EXPECT_EQ(admin.m_Buffer[156], 2) << "pci0 and its cluster partner pci1";
         return r;
       }},
      {"LocateDevice", [&] { return admin.LocateDevice(0, 0, 2, 0); }},
      {"LocateDeviceByNumber", [&] { return admin.LocateDeviceByNumber(0, 0, 1); }},
      {"BkgndPtrlOpStart", [&] { return admin.BkgndPtrlOpStart(); }},
      {"BkgndPtrlOpStatus", [&] { return (admin.BkgndPtrlOpStatus()[5] & 1) == 1 ? 0 : -1; }},
      {"BkgndPtrlOpStop", [&] { return admin.BkgndPtrlOpStop(); }},
      {"XlatePhysDevCmd", [&] { return admin.XlatePhysDevCmd(0, 1); }},
      {"TranslatePhysDevToRaidDev", [&] { return admin.TranslatePhysDevToRaidDev(0, 1) == 0xC001 ? 0 : -1; }},
      {"TranslateCellToRaidDev", [&] { return admin.TranslateCellToRaidDev(2, 16) == 0xC002 ? 0 : -1; }},
      {"GetPhysDevParameter", [&] { return admin.GetPhysDevParameter(0, 0, 1, 0); }},
      {"SetPhysDevParameter", [&] { return admin.SetPhysDevParameter(0, 1, 0); }},
      {"GetLogDevParameter", [&] { return admin.GetLogDevParameter(0, 0); }},
      {"SetLogDevParameter", [&] { return admin.SetLogDevParameter(0); }},
      {"ClearConfSuspMode", [&] { return admin.ClearConfSuspMode(); }},
      {"GetEnvStatus", [&] { return admin.GetEnvStatus(0, 255, area); }},
      {"GetBdtForSysDrive", [&] { return admin.GetBdtForSysDrive(0, area); }},
      {"GetBbuInfo", [&] { return admin.GetBbuInfo(battery); }},
  };
  for (const Row &row : rows) {
    // Each set writes back what its get left at 156.
    EXPECT_EQ(row.call(), 0) << row.name << ": server " << Hex(admin.m_LastServerError) << ", firmware "
                             << Hex(admin.m_LastFirmwareStatus);
  }
  EXPECT_TRUE(boxes.Boxes().empty());
}

// Old-interface and SCSI commands reach no internal controller: kivserv
// refuses the old command under the new-interface flag (0xF0B2), kivdrvd
// without it (0xF20F) and the SCSI command (0xF215).
TEST_F(Commands, OldAndScsiCommandsAreRefusedBeforeTheController) {
  const size_t ran = Journal().size();
  std::vector<uint8_t> data(96);
  EXPECT_LT(admin.SendQrcCmd(5, 0, 0, 0, 0, 0, data), 0);
  EXPECT_EQ(proto::get_u16le(&admin.m_Buffer[12]), 0xF0B2);
  // With the flag cleared the same call gets past the check that refused it above and is turned
  // down one stage later, hence the different code at offset 12.
  admin.m_NewInterface = 0;
  EXPECT_LT(admin.SendQrcCmd(5, 0, 0, 0, 0, 0, data), 0);
  EXPECT_EQ(proto::get_u16le(&admin.m_Buffer[12]), 0xF20F);
  std::array<uint8_t, 88> block{};
  block[10] = 0x12;
  std::array<uint8_t, 36> result{};
  // SendQrcCdb returns the refusal code itself, where SendQrcCmd returns a negative result and
  // leaves the code in the buffer.
  EXPECT_EQ(admin.SendQrcCdb(0, 0, 1, block, result), 0xF215);
  EXPECT_EQ(Journal().size(), ran);
}

} // namespace
} // namespace hostlink
