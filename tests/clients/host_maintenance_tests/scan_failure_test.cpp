// Scan Devices when the server refuses the scan (the scripted peer): the
// failure's box, and the controller list read again all the same.
#include <gtest/gtest.h>

#include <algorithm>

#include "clients/host/shell/menu_commands.h"
#include "protocol/kivs_hdr.h"
#include "tests/clients/host_shell_tests/shell_fixture.h"
#include "tests/clients/support/fake_server.h"

namespace hostmaintenance {
namespace {

// Scripts a peer that refuses the scan but answers the controller list, so the test can tell the
// failure of one command from the success of the next.
class ScanRefused : public hostshell::ShellTest {
protected:
  void SetUp() override {
    fake.Respond([](const clienttest::Bytes &request) {
      clienttest::Bytes reply = clienttest::FakeServer::ReplyTo(request, 16);
      if (request[proto::kKhCmd] == proto::KIVS_SCAN_DEVICES) {
        // The status is stored low byte first, so 0x01 at 12 and 0xF2 at 13 read back as 0xF201.
        reply[12] = 0x01; // status 0xF201: refused
        reply[13] = 0xF2;
      } else if (request[proto::kKhCmd] == proto::KIVS_GET_CONTROLLER_LIST) {
        // Built anew at 20 instead of 16, which leaves room for the write to byte 16 below.
        reply = clienttest::FakeServer::ReplyTo(request, 20);
        reply[proto::kKhCtl] = 1;
        reply[16] = 1;
      } else {
        return clienttest::FakeServer::Echo(request);
      }
      return clienttest::FakeServer::One(reply);
    });
    // The fake server's port is known only at run time, so it has to be in the seeded settings
    // before StartUp().
    Seed("DATA_PORT=" + std::to_string(fake.port()) + "\n");
    AddLoopbackServer("local");
    StartUp();
    ASSERT_EQ(link.Connect(app->GetCurrentServerAddress()), 0);
  }
  void TearDown() override {
    link.Disconnect();
    Stop();
  }
  clienttest::FakeServer fake;
  host::CServerConnection &link = app->Link();
};

TEST_F(ScanRefused, TheFailureIsToldAndTheListIsReadAgain) {
  // The expectation must be queued before ScanDevices() runs, because the box comes up inside that
  // call.
  boxes.ExpectBox(host::kScanFailed, plat::IDOK);
  EXPECT_NE(host::ScanDevices(*app, Frame()), 0);
  EXPECT_TRUE(boxes.AllExpectedShown());
  EXPECT_EQ(boxes.Boxes().back().caption, "Scan Devices");
  const auto requests = fake.Requests();
  std::vector<int> commands;
  for (const auto &r : requests) commands.push_back(r[proto::kKhCmd]);
  const auto scan = std::find(commands.begin(), commands.end(), proto::KIVS_SCAN_DEVICES);
  ASSERT_NE(scan, commands.end());
  // The search begins at the scan's own position, so a list request sent earlier, while
  // connecting, cannot satisfy it.
  EXPECT_NE(std::find(scan, commands.end(), proto::KIVS_GET_CONTROLLER_LIST), commands.end())
      << "the controller list after the failed scan";
}

} // namespace
} // namespace hostmaintenance
