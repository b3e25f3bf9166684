// The request wrappers and the pass-through against the real kivserv and
// kivdrvd on the simulated host.
#include "clients/san/link/link_texts.h"
#include "protocol/bytes.h"
#include "tests/clients/san_link_tests/real_server.h"

namespace linktest {
namespace {

using san::CServerConnection;

using clienttest::Hex;

class Wrappers : public RealServer {
protected:
  void SetUp() override {
    RealServer::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_EQ(admin.Login(kAdmin, password, 1), 0);
    ASSERT_EQ(admin.GetControllerList(), 0) << Hex(proto::get_u16le(&admin.m_Buffer[12]));
    controllers = admin.m_Buffer[8];
    ASSERT_GT(controllers, 0);
  }
  void TearDown() override {
    admin.Disconnect();
    RealServer::TearDown();
  }

  // The first controller that runs the new interface (feature word bit 8
  // of its report), or -1.
  int FsiController() {
    for (int c = 0; c < controllers; ++c)
      if (admin.GetControllerInfoNew(uint8_t(c)) == 0 && (proto::get_u16le(&admin.m_Buffer[110]) & 0x100)) return c;
    return -1;
  }
  // Drives the FSI controller through the pass-through, or skips.
  int UseFsiController(CServerConnection &c) {
    const int fsi = FsiController();
    if (fsi < 0) return -1;
    c.m_NewInterface = 1;
    context.current_controller = uint8_t(fsi);
    c.m_QuietAll = 1;
    if (c.GetControllerInfo(uint8_t(fsi)) != 0 && c.m_LastServerError) return -2;
    return fsi;
  }

  CServerConnection admin{context};
  int controllers = 0;
};

#define EXPECT_SERVED(connection, call)                                                                          \
  EXPECT_EQ((call), 0) << #call << ": " << Hex(uint32_t((connection).m_LastServerError))

#define USE_FSI(connection, var)                                                                                  \
  const int var = UseFsiController(connection);                                                                  \
  ASSERT_NE(var, -1) << "no controller of the simulated host reports the new interface";                         \
  ASSERT_NE(var, -2) << "kivserv refuses the pass-through with " << Hex(uint32_t((connection).m_LastServerError));

TEST_F(Wrappers, ServerInformationMatchesTheControllerList) {
  std::vector<uint32_t> words;
  for (int i = 0; i < controllers; ++i) words.push_back(proto::get_u32le(&admin.m_Buffer[16 + 4 * i]));
  ASSERT_EQ(admin.GetServerInfo(), 0);
  EXPECT_EQ(admin.m_Buffer[8], controllers);
  EXPECT_FALSE(admin.ServerDescription().empty());
  for (int i = 0; i < controllers; ++i) {
    EXPECT_EQ(proto::get_u32le(&admin.m_Buffer[112 + 4 * i]), words[i]) << i;
  }
}

TEST_F(Wrappers, ControllerDeviceAndLogicalDriveInformation) {
  // Every controller of the scenario has a drive at 0:0 and logical drive 0.
  for (int c = 0; c < controllers; ++c) {
    SCOPED_TRACE(c);
    EXPECT_EQ(admin.GetControllerInfoNew(uint8_t(c)), 0);
    EXPECT_SERVED(admin, admin.GetPhysDeviceInfo(uint8_t(c), 0, 0, 0));
    EXPECT_SERVED(admin, admin.GetLogDeviceInfo(uint8_t(c), 0));
  }
  EXPECT_SERVED(admin, admin.ScanDevices());
  EXPECT_SERVED(admin, admin.ScanSysDevs());
}

TEST_F(Wrappers, OfflineAndRebuildChangeASimulatedDrive) {
  // Drive 0:1 is a member of logical drive 0 on controller 0. As the
  // controller window does, drive it in the mode its report names.
  ASSERT_EQ(admin.GetControllerInfoNew(0), 0);
  admin.m_NewInterface = (proto::get_u16le(&admin.m_Buffer[110]) & 0x100) ? 1 : 0;
  // The hot spare at 1:0 is taken out of service first, or it would take
  // the failed drive's place and leave nothing to rebuild by hand.
  EXPECT_SERVED(admin, admin.MakePhysDevOnline(0, 1, 0));
  EXPECT_SERVED(admin, admin.MakePhysDevOffline(0, 0, 1));
  EXPECT_SERVED(admin, admin.DoRebuild(0, 0, 1));
  EXPECT_SERVED(admin, admin.GetRebuildStatus(0, 0)); // a rebuild runs
  EXPECT_SERVED(admin, admin.CancelRebuild(0, 0, 1));
  EXPECT_SERVED(admin, admin.MakePhysDevHotspare(0, 1, 0));
  // A drive that is a member cannot be made a hot spare.
  EXPECT_EQ(admin.MakePhysDevHotspare(0, 0, 0), -2);
}

TEST_F(Wrappers, PassThroughReadsAndARoundTrip) {
  USE_FSI(admin, c);
  EXPECT_EQ(admin.GetControllerInfo(uint8_t(c)), 0);
  EXPECT_EQ(admin.GetPhysDevInfoValid(uint8_t(c), 0, 0, 0), 0);
  ASSERT_EQ(admin.GetControllerParameter(uint8_t(c)), 0);
  const std::vector<uint8_t> block(admin.m_Buffer.begin() + 156, admin.m_Buffer.begin() + 156 + 128);
  EXPECT_EQ(admin.SetControllerParameter(uint8_t(c)), 0);
  ASSERT_EQ(admin.GetControllerParameter(uint8_t(c)), 0);
  EXPECT_EQ(std::vector<uint8_t>(admin.m_Buffer.begin() + 156, admin.m_Buffer.begin() + 156 + 128), block);
}

TEST_F(Wrappers, AnInjectedFailureShowsTheFirmwareBoxOnce) {
  USE_FSI(admin, c);
  // Every simulated controller refuses its next two information reads (a
  // new-interface status keeps its bit 15).
  for (const char *id : {"pci0", "san0a", "san0b"}) {
    std::string said;
    ASSERT_EQ(SimCtl({"inject", id, "sub-opcode", "1", "0x8104", "--count", "2"}, &said), 0) << said;
  }
  boxes.ExpectBox("Error returned by firmware. Error code : 0x8104.", plat::IDOK);
  EXPECT_EQ(admin.GetControllerInfo(uint8_t(c)), -2);
  EXPECT_EQ(admin.m_FirmwareStatus, 0x8104);
  admin.m_QuietFirmwareError = 1;
  EXPECT_EQ(admin.GetControllerInfo(uint8_t(c)), -2);
  EXPECT_EQ(admin.m_QuietFirmwareError, 0);
  EXPECT_EQ(admin.GetControllerInfo(uint8_t(c)), 0);
}

TEST_F(Wrappers, TheServerRefusesWhatTheModeOrTheRightForbids) {
  USE_FSI(admin, c);
  admin.m_NewInterface = 0;
  boxes.ExpectBox("Error returned by the server. Error code : 0xf1d4.", plat::IDOK);
  EXPECT_EQ(admin.GetControllerInfo(uint8_t(c)), -2);

  CServerConnection user(context);
  ASSERT_EQ(user.Login(kUser, password, 1), 0);
  user.m_NewInterface = 1;
  boxes.ExpectBox("Error returned by the server. Error code : 0xf080.", plat::IDOK);
  EXPECT_EQ(user.ClearConf(), -2);
  EXPECT_EQ(user.GetControllerInfo(uint8_t(c)), 0) << "reading is allowed";
  user.Disconnect();
}

} // namespace
} // namespace linktest
