// The Device Information dialog's model against a scripted kivserv, for
// what the real one never answers: an expansion whose status reply names a
// logical drive outside the connection's tables (200) makes the drive a
// member of nothing, where drive 0 makes it a member of the expansion.
#include <gtest/gtest.h>

#include "clients/common/engine/controller_activity.h"
#include "clients/host/admin/device_info.h"
#include "clients/host/shell/view_seams.h"
#include "protocol/kivs_hdr.h"
#include "tests/clients/host_link_tests/host_fixture.h"
#include "tests/clients/host_view_tests/scripted_peer.h"

namespace hostwindows {
namespace {

using namespace host;
using hostview::Bytes;
using hostview::FakeServer;

// The view holds its controller's refresh.
class ReadyView : public ControllerViewPlaceholder {
public:
  bool IsControllerReady() const override { return true; }
};

class ExpandingStatus : public hostlink::StatusList {
public:
  common::CControllerActivity activity;
  common::CControllerActivity GetControllerActivity(int, int) const override { return activity; }
  void SetControllerActivity(int, int, uint8_t kind) override { activity.longOperation = kind; }
};

class DeviceInfoScripted : public hostlink::HostLinkTest {
protected:
  DeviceInfoScripted() {
    app.m_DataPort = fake.port();
    expanding.servers = status.servers;
    expanding.activity.longOperation = common::kLongOpOther;
    app.m_GlobalStatus = &expanding;
    app.m_Administrator = 1;
    app.m_ControllerViewWnd = &view;
    // One online disk at 0:1, member of the only array, which logical
    // drive 0 spans.
    peer.devices = {{0, 1, 0, 3, 1}};
    fake.Respond([this](const Bytes &q) {
      if (q[4] != proto::KIVS_GET_REBUILD_STATUS) return peer(q);
      Bytes r = FakeServer::ReplyTo(q, 32);
      std::fill(r.begin() + 12, r.end(), 0);
      r[proto::kKhLun] = named_drive;
      return FakeServer::One(r);
    });
  }
  void SetUp() override {
    ASSERT_EQ(connection.Connect(app.GetCurrentServerAddress()), 0);
    connection.m_TargetsPerChannel = 16;
    connection.m_FirmwareNumber = 0x520; // the record through the remote request
    connection.m_DiskArrayCount = 1;
    connection.m_DiskArrays[0].member_count = 1;
    connection.m_DiskArrays[0].members[0].channel = 0;
    connection.m_DiskArrays[0].members[0].target = 1;
    connection.m_LogicalDriveCount = 1;
    connection.m_LogicalDrives[0].span_count = 1;
    connection.m_LogicalDrives[0].span_arrays[0] = 0;
  }
  void TearDown() override {
    app.m_ControllerViewWnd = nullptr;
    app.m_GlobalStatus = nullptr;
    connection.Disconnect();
  }
  bool OffersMakeOffline(uint8_t drive) {
    named_drive = drive;
    DeviceInfoModel model(app, 0, 1, 0);
    EXPECT_EQ(model.Load(), 0);
    return model.Shown().state.make_offline;
  }

  hostview::ScriptedPeer peer;
  FakeServer fake;
  ExpandingStatus expanding;
  ReadyView view;
  CServerConnection &connection = app.Link();
  uint8_t named_drive = 0;
};

TEST_F(DeviceInfoScripted, AnExpansionNamingADriveOutsideTheTablesHasNoMembers) {
  EXPECT_FALSE(OffersMakeOffline(0)) << "a member of the expanding drive stays online";
  EXPECT_TRUE(OffersMakeOffline(200)) << "drive 200 is in no table";
  EXPECT_TRUE(OffersMakeOffline(1)) << "past the connection's one logical drive";
}

} // namespace
} // namespace hostwindows
