// The client requests against the real kivserv and kivdrvd on the
// simulated host.
#include <functional>

#include "protocol/bytes.h"
#include "protocol/kivs_hdr.h"
#include "tests/clients/host_link_tests/real_server.h"

namespace hostlink {
namespace {

using host::CServerConnection;

using clienttest::Hex;

// Runs the client's requests against the server programs on a simulated host and checks three
// things: the return value, the reply left in the connection's buffer, and the state of the
// simulated drives. Most tests sign on as administrator and then describe controller 0, because
// the requests depend on both. The connection keeps one buffer for requests and replies, so a
// reply must be read before the next call.
class ServedRequests : public RealServer {
protected:
  // The connection is closed while the server is still up; the base class then stops the server.
  void TearDown() override {
    c.Disconnect();
    RealServer::TearDown();
  }
  CServerConnection c{app};
};

TEST_F(ServedRequests, TheProbesAreAnsweredBeforeSignOn) {
  ASSERT_EQ(c.Connect(app.GetCurrentServerAddress()), 0);
  ASSERT_EQ(c.GetServerInfo(), 0) << Hex(proto::get_u16le(&c.m_Buffer[12]));
  EXPECT_EQ(c.m_Buffer[8], 2) << "two controllers";
  EXPECT_FALSE(c.ServerDescription().empty());
  // Kept in a local because the next request overwrites the buffer. The same value comes at offset
  // 112 in one reply and at offset 16 in the other.
  const uint32_t first = proto::get_u32le(&c.m_Buffer[112]);
  ASSERT_EQ(c.GetControllerList(), 0);
  EXPECT_EQ(c.m_Buffer[8], 2);
  EXPECT_EQ(proto::get_u32le(&c.m_Buffer[16]), first);
  ASSERT_EQ(c.GetControllerInfoNew(0), 0);
  EXPECT_EQ(c.m_Buffer[29], 7) << "firmware major";
  EXPECT_EQ(c.m_Buffer[28], 0) << "firmware minor";
  ASSERT_EQ(c.GetControllerInfoNew(1), 0);
  // Major and minor joined into one number: 6 * 256 + 99 = 1635, firmware 6.99.
  EXPECT_EQ(c.m_Buffer[29] * 256 + c.m_Buffer[28], 6 * 256 + 99);
  // Anything else needs the sign-on (0xF09C).
  EXPECT_EQ(c.GetPhysDeviceInfo(0, 0, 0, 0), -2);
}

// Every request the simulated host serves, as an administrator on the
// new interface, in one table; and the ones it refuses.
TEST_F(ServedRequests, EveryServedRequestSucceeds) {
  SignOnAsAdministrator(c);
  DescribeController(c, 0, 0x700);
  struct Row {
    const char *name;
    std::function<int()> call;
    int expected;
  };
  // The rows run in order on one controller, and the order matters: DoConsistencyCheck starts the
  // check that CancelConsistencyCheck ends two rows later.
  const Row rows[] = {
      {"GetServerInfo", [&] { return c.GetServerInfo(); }, 0},
      {"GetControllerList", [&] { return c.GetControllerList(); }, 0},
      {"GetControllerInfoNew", [&] { return c.GetControllerInfoNew(0); }, 0},
      {"GetPhysDeviceInfo", [&] { return c.GetPhysDeviceInfo(0, 0, 0, 0); }, 0},
      {"GetLogDeviceInfo", [&] { return c.GetLogDeviceInfo(0, 1); }, 0},
      {"SendSimpleRequest 18", [&] { return c.SendSimpleRequest(0, 0, proto::KIVS_GET_REBUILD_RATE); }, 0},
      {"GetDriverVersion", [&] { return c.GetDriverVersion(); }, 0},
      {"ResetPhysDevErrors", [&] { return c.ResetPhysDevErrors(0, 0, 0, 0); }, 0},
      {"ScanSysDevs", [&] { return c.ScanSysDevs(); }, 0},
      {"ScanDevices", [&] { return c.ScanDevices(); }, 0},
      {"GetCtlPhysDevStats", [&] { return c.GetCtlPhysDevStats(0); }, 0},
      {"GetBadblockCount",
       [&] {
         // This call takes no arguments and the buffer still holds the reply of the row before, so
         // the first 32 bytes are cleared to keep old values out of the request.
         std::fill(c.m_Buffer.begin(), c.m_Buffer.begin() + 32, 0);
         return c.GetBadblockCount();
       },
       0},
      {"GetReqsenseCount",
       [&] {
         std::fill(c.m_Buffer.begin(), c.m_Buffer.begin() + 32, 0);
         return c.GetReqsenseCount();
       },
       0},
      {"DoConsistencyCheck", [&] { return c.DoConsistencyCheck(0, 1, false); }, 0},
      {"GetRebuildStatus", [&] { return c.GetRebuildStatus(0, 0); }, 0},
      {"CancelConsistencyCheck", [&] { return c.CancelConsistencyCheck(0, 1); }, 0},
      // No host adapter behind the simulated host.
      {"SendHbaCmd", [&] { return c.SendHbaCmd(0); }, -2},
      {"SendHbaCmdWithData", [&] { return c.SendHbaCmdWithData(0); }, -2},
      // Internal controllers take no old-interface command (kivdrvd 0xF20F).
      {"ReadControllerParameterBlock", [&] { return c.ReadControllerParameterBlock(0); }, -2},
  };
  // The message is built only after a row has failed, so the status and error it prints belong to
  // that row's own reply. A failure does not stop the rows after it.
  for (const Row &row : rows)
    EXPECT_EQ(row.call(), row.expected) << row.name << ": status " << Hex(proto::get_u16le(&c.m_Buffer[12]))
                                        << ", error " << int(c.m_Buffer[7]);
}

TEST_F(ServedRequests, DeviceCommandsChangeASimulatedDrive) {
  SignOnAsAdministrator(c);
  DescribeController(c, 0, 0x700);
  // The hot spare at 1:0 goes out of service first, or it would take the
  // failed drive's place and leave nothing to rebuild by hand.
  ASSERT_EQ(c.MakePhysDevOnline(0, 1, 0), 0) << Hex(c.m_LastServerError);
  EXPECT_EQ(c.m_LastServerError, 0u);
  EXPECT_EQ(DeviceState(1, 0), "online");
  // The arguments are controller, channel and target, so this is drive 0:1. It has to be dead
  // before a rebuild can be started on it by hand.
  ASSERT_EQ(c.MakePhysDevOffline(0, 0, 1), 0);
  EXPECT_EQ(DeviceState(0, 1), "dead");
  ASSERT_EQ(c.DoRebuild(0, 0, 1), 0) << Hex(c.m_LastServerError);
  EXPECT_EQ(DeviceState(0, 1), "rebuild");
  EXPECT_EQ(c.GetRebuildStatus(0, 0), 0) << "a rebuild runs";
  EXPECT_EQ(c.CancelRebuild(0, 0, 1), 0);
  // Puts 1:0 back into the role it had at the start, now that the rebuild of 0:1 is cancelled.
  ASSERT_EQ(c.MakePhysDevHotspare(0, 1, 0), 0) << Hex(c.m_LastServerError);
  EXPECT_EQ(DeviceState(1, 0), "hot_spare");
  // A member cannot become a hot spare: the server's reason is kept.
  EXPECT_EQ(c.MakePhysDevHotspare(0, 0, 0), -2);
  EXPECT_NE(c.m_LastServerError, 0u);
}

TEST_F(ServedRequests, ARestoringCheckSetsBit7OnTheNewInterface) {
  SignOnAsAdministrator(c);
  DescribeController(c, 0, 0x700);
  EXPECT_EQ(c.DoConsistencyCheck(0, 1, true), 0) << Hex(proto::get_u16le(&c.m_Buffer[12]));
  // Drive 1 with bit 7 set: 0x01 | 0x80 = 0x81. The cancel below names the plain drive number
  // again.
  EXPECT_EQ(c.m_Buffer[11], 0x81) << "the reply echoes the drive byte";
  EXPECT_EQ(c.CancelConsistencyCheck(0, 1), 0);
}

TEST_F(ServedRequests, AUsersChangesAreRefusedAndRecorded) {
  Remember(kUser, password);
  // Signs on directly, since the administrator helper would also set the administrator flag. The
  // refusals below therefore come from the server, as the error code 0xF080 shows.
  ASSERT_EQ(c.Login(kUser, password), 0);
  c.m_NewInterface = 1;
  EXPECT_EQ(c.MakePhysDevOnline(0, 1, 0), -2);
  EXPECT_EQ(c.m_LastServerError, 0xF080u) << "not super-user";
  EXPECT_EQ(c.MakePhysDevHotspare(0, 0, 4), -2);
  EXPECT_EQ(c.m_LastServerError, 0xF080u);
  EXPECT_EQ(c.DoRebuild(0, 0, 1), -2);
  EXPECT_EQ(c.m_LastServerError, 0xF080u);
  // Asked of the simulated host itself, not through the connection. Had the first request gone
  // through, 1:0 would now be online.
  EXPECT_EQ(DeviceState(1, 0), "hot_spare") << "nothing changed";
  EXPECT_EQ(c.GetPhysDeviceInfo(0, 0, 0, 0), 0) << "reading is allowed";
}

} // namespace
} // namespace hostlink
