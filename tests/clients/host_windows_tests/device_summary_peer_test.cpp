// The device summary of an older controller on the scripted peer (kivdrvd
// marks every controller new-interface): the transfer speed of a CD-ROM
// below firmware 4.04, and the enclosure state boxes of cells of kind 13
// to 15.
#include "clients/host/admin/controller_info_dlg.h"
#include "protocol/bytes.h"
#include "protocol/kivs_hdr.h"
#include "tests/clients/host_link_tests/host_fixture.h"
#include "tests/clients/support/fake_server.h"

namespace hostwindows {
namespace {

using clienttest::Bytes;
using clienttest::FakeServer;

// What the peer's device record says.
struct Device {
  uint8_t type = 0;
  uint16_t code = 0x0C; // old interface: rate in bits 2-4, width in bits 0-1
  std::array<uint8_t, 3> present{};     // fan, power, temperature
  std::array<uint32_t, 3> first{};      // bytes 48, 52, 56
  std::array<uint32_t, 3> second{};     // bytes 36, 40, 44
};

class SummaryPeer : public hostlink::HostLinkTest {
protected:
  void SetUp() override {
    app.m_DataPort = fake.port();
    fake.Respond([this](const Bytes &r) {
      if (r[4] != proto::KIVS_GET_PHYS_DEVICE_INFO) return FakeServer::Echo(r);
      Bytes reply = FakeServer::ReplyTo(r, 112);
      std::fill(reply.begin() + 12, reply.end(), 0);
      reply[16] = device.type;
      for (size_t i = 0; i < 3; ++i) {
        reply[30 + i] = device.present[i];
        proto::put_u32le(&reply[36 + 4 * i], device.second[i]);
        proto::put_u32le(&reply[48 + 4 * i], device.first[i]);
      }
      proto::put_u16le(&reply[100], device.code);
      return FakeServer::One(reply);
    });
    ASSERT_EQ(link.Connect(app.GetCurrentServerAddress()), 0);
    link.m_NewInterface = 0;
  }
  void TearDown() override { link.Disconnect(); }

  Device device;
  FakeServer fake;
  host::CServerConnection &link = app.Link();
};

TEST_F(SummaryPeer, ACdRomBelowFirmware404HasNoTransferSpeed) {
  struct Case {
    uint8_t type;
    uint32_t firmware;
    uint16_t code;
    bool not_available, asynchronous;
  };
  const Case cases[] = {
      {5, 1027, 0x0C, true, false},  // CD-ROM at 4.03
      {5, 1028, 0x0C, false, false}, // at 4.04 its rate
      {0, 1027, 0x0C, false, false}, // a disk has one
      {0, 1027, 0x01, false, true},  // no rate bits
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.type) + " at " + std::to_string(c.firmware));
    device.type = c.type;
    device.code = c.code;
    link.m_FirmwareNumber = c.firmware;
    host::CDeviceSummaryDlg dialog(0, 2, 0, c.type == 5 ? 11 : 0, nullptr, app);
    ASSERT_EQ(dialog.Load(), 0);
    const std::string speed = dialog.View().Text(1937);
    EXPECT_EQ(speed == "N/A", c.not_available) << speed;
    EXPECT_EQ(speed == "ASYNC", c.asynchronous) << speed;
    if (!c.not_available && !c.asynchronous) {
      EXPECT_NE(speed.find("MB/Sec"), std::string::npos) << speed;
    }
    EXPECT_FALSE(dialog.View().enclosure);
  }
}

// Each box: 4 when its item is absent, else 2 when the first count is
// set, else 1 when the second is, else 0.
TEST_F(SummaryPeer, EnclosureCellsShowTheirStateBoxes) {
  device.type = 3;
  device.present = {0, 1, 1};
  device.first = {7, 2, 0};
  device.second = {0, 0, 5};
  for (int kind : {13, 14, 15}) {
    SCOPED_TRACE(kind);
    host::CDeviceSummaryDlg dialog(0, 6, 0, kind, nullptr, app);
    ASSERT_EQ(dialog.Load(), 0);
    EXPECT_TRUE(dialog.View().enclosure);
    EXPECT_EQ(dialog.findChild<host::StateBox *>("idc1863")->State(), 4) << "fan absent";
    EXPECT_EQ(dialog.findChild<host::StateBox *>("idc1854")->State(), 2) << "power";
    EXPECT_EQ(dialog.findChild<host::StateBox *>("idc1859")->State(), 1) << "temperature";
  }
  device.present = {1, 1, 1};
  device.first = {};
  device.second = {};
  host::CDeviceSummaryDlg quiet(0, 6, 0, 13, nullptr, app);
  ASSERT_EQ(quiet.Load(), 0);
  EXPECT_EQ(quiet.findChild<host::StateBox *>("idc1863")->State(), 0);
  host::CDeviceSummaryDlg other(0, 6, 0, 12, nullptr, app);
  ASSERT_EQ(other.Load(), 0);
  EXPECT_FALSE(other.View().enclosure) << "kind 12 is no enclosure";
  EXPECT_FALSE(other.findChild<host::StateBox *>("idc1863")->isVisibleTo(&other));
  EXPECT_TRUE(quiet.findChild<host::StateBox *>("idc1863")->isVisibleTo(&quiet));
}

} // namespace
} // namespace hostwindows
