// The Bad Data Blocks list on the scripted peer, for what the simulated
// host never answers: a table claiming more blocks than a reply can hold,
// and an older controller's bad-block records, some of other drives.
#include <QTreeWidget>
#include <atomic>

#include "clients/host/admin/logical_drive_info_dlg.h"
#include "protocol/bytes.h"
#include "protocol/kivs_hdr.h"
#include "protocol/kivs_passthru.h"
#include "tests/clients/host_link_tests/host_fixture.h"
#include "tests/clients/support/fake_server.h"

namespace hostwindows {
namespace {

using clienttest::Bytes;
using clienttest::FakeServer;

constexpr uint8_t kBadDataTable = 224; // VQRCIOCTL_GETBDT_FOR_SYSDRIVE

class BadBlocksPeer : public hostlink::HostLinkTest {
protected:
  void SetUp() override {
    app.m_DataPort = fake.port();
    fake.Respond([this](const Bytes &r) { return Reply(r); });
    ASSERT_EQ(link.Connect(app.GetCurrentServerAddress()), 0);
    link.m_NewInterface = 1;
  }
  void TearDown() override { link.Disconnect(); }

  clienttest::Answer Reply(const Bytes &r) {
    using namespace proto;
    if (r[4] == KIVS_QRC_NCMD && r[kNcmdSubOpcode] == kBadDataTable) {
      Bytes reply = FakeServer::NcmdReply(r);
      put_u32le(&reply[kNcmdData], claimed);
      for (size_t at = kNcmdData + 4, n = 0; at + 4 <= reply.size(); at += 4, ++n) put_u32le(&reply[at], uint32_t(n));
      return FakeServer::One(reply);
    }
    if (r[4] == KIVS_GET_BADBLOCK_COUNT) {
      Bytes reply = FakeServer::ReplyTo(r, 32);
      put_u32le(&reply[16], uint32_t(records.size()));
      return FakeServer::One(reply);
    }
    if (r[4] == KIVS_GET_BADBLOCK_INFO) {
      const uint32_t index = get_u32le(&r[16]);
      ++info_requests;
      Bytes reply = FakeServer::ReplyTo(r, 32);
      if (index < records.size()) {
        reply[8] = records[index].controller;
        reply[11] = records[index].drive;
        put_u32le(&reply[24], records[index].block);
      }
      return FakeServer::One(reply);
    }
    return FakeServer::Echo(r);
  }
  std::vector<std::pair<std::string, std::string>> Rows(int drive) {
    host::CBadDataBlocksDlg dialog(0, drive, nullptr, app);
    std::vector<std::pair<std::string, std::string>> rows;
    for (int i = 0; i < dialog.List()->topLevelItemCount(); ++i)
      rows.emplace_back(dialog.List()->topLevelItem(i)->text(0).toStdString(),
                        dialog.List()->topLevelItem(i)->text(1).toStdString());
    return rows;
  }

  struct Record {
    uint8_t controller, drive;
    uint32_t block;
  };
  uint32_t claimed = 0;
  std::vector<Record> records;
  std::atomic<size_t> info_requests{0};
  FakeServer fake;
  host::CServerConnection &link = app.Link();
};

TEST_F(BadBlocksPeer, ACountBeyondTheTableStopsAtItsEnd) {
  claimed = 5000;
  const auto rows = Rows(1);
  ASSERT_EQ(rows.size(), 1022u) << "4092 bytes hold the count and 1022 blocks";
  EXPECT_EQ(rows.front(), (std::pair<std::string, std::string>{"1021", "000003fd"})) << "the last first";
  EXPECT_EQ(rows.back(), (std::pair<std::string, std::string>{"0", "00000000"}));
}

// Only the drive's own records count; a foreign one moves the index on.
TEST_F(BadBlocksPeer, AnOlderControllerListsOnlyTheDrivesOwnRecords) {
  link.m_NewInterface = 0;
  records = {{0, 1, 0x10}, {1, 1, 0x11}, {0, 2, 0x12}, {0, 0x81, 0x20}};
  EXPECT_EQ(Rows(1), (std::vector<std::pair<std::string, std::string>>{{"1", "00000020"}, {"0", "00000010"}}));
}

// A peer that announces 65,535 records and answers every index: the walk
// asks only for the 256 the daemon's ring can hold, the newest.
TEST_F(BadBlocksPeer, AnOlderControllersWalkIsBoundToTheRing) {
  link.m_NewInterface = 0;
  records.assign(65535, Record{0, 2, 0});
  records.front() = {0, 1, 0x10};   // beyond the ring: never asked
  records[65535 - 256] = {0, 1, 0x20}; // the oldest the ring holds
  records.back() = {0, 1, 0x30};
  EXPECT_EQ(Rows(1), (std::vector<std::pair<std::string, std::string>>{{"1", "00000030"}, {"0", "00000020"}}));
  EXPECT_EQ(info_requests.load(), 256u);
}

} // namespace
} // namespace hostwindows
