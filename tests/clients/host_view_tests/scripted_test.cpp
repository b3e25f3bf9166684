// The controller view against the scripted kivserv: the old-interface
// branch of the refresh, firmware below 3.00 on the older device roads,
// and the mends for answers outside the view's tables.
#include <gtest/gtest.h>

#include "clients/common/engine/controller_activity.h"
#include "clients/host/engine/config_engine.h"
#include "clients/host/link/server_connection.h"
#include "clients/host/card/card_view_model.h"
#include "clients/host/card/device_display_kind.h"
#include "clients/host/card/installation_aborted_dlg.h"
#include "protocol/kivs_passthru.h"
#include "tests/clients/host_link_tests/fake_fixture.h"
#include "tests/clients/host_link_tests/host_fixture.h"
#include "tests/clients/host_view_tests/scripted_peer.h"

namespace hostview {
namespace {

using namespace host;

// The link's fixture with the Global Status list a test scripts.
class ScriptedStatus : public hostlink::StatusList {
public:
  // Tests fill this list directly. The overrides below ignore the server and controller they are
  // asked about, so one list and one activity record answer for them all.
  std::vector<ControllerListEntry> controllers;
  common::CControllerActivity activity;
  common::CControllerActivity GetControllerActivity(int, int) const override { return activity; }
  bool UpdateControllerActivity(int, uint32_t, int,
                                const std::function<void(common::CControllerActivity &)> &change) override {
    // The change is applied at once to the one shared activity record, so a test can read back
    // what a refresh wrote.
    change(activity);
    return true;
  }
  std::vector<ControllerListEntry> GetControllers(size_t) const override { return controllers; }
  std::string GetServerName(size_t) const override { return "scripted"; }
};

class ScriptedView : public hostlink::HostLinkTest {
protected:
  // The wiring is done here because SetUp connects right after construction and needs the fake's
  // port. The responder calls the peer member for each request, so script fields a test changes
  // later take effect from the next request on.
  ScriptedView() {
    app.m_DataPort = fake.port();
    scripted.servers = status.servers;
    app.m_GlobalStatus = &scripted;
    fake.Respond([this](const Bytes &q) { return peer(q); });
  }
  void SetUp() override { ASSERT_EQ(connection.Connect(app.GetCurrentServerAddress()), 0); }
  void TearDown() override { connection.Disconnect(); }
  // The items lie in one flat array, a run of kDriveItemTargets per channel, so the stride is that
  // constant and not the number of targets the controller reports.
  const CDiskItem &Item(const CardViewModel &m, int channel, int target) {
    return m.data.drive_items[size_t(channel) * kDriveItemTargets + size_t(target)];
  }

  // Declared before the fake server, so it is destroyed after it: the server's responder refers to
  // this peer.
  ScriptedPeer peer;
  FakeServer fake;
  ScriptedStatus scripted;
  CServerConnection &connection = app.Link();
};

TEST_F(ScriptedView, OldInterfaceFamiliesAndDeviceRoads) {
  struct Case {
    int firmware, family, max_drives;
    uint8_t device_request;
  };
  // The two versions sit on either side of the 3.00 boundary: 767 is 0x2FF, the highest value with
  // major 2, and 768 is 0x300.
  for (const Case &c : {Case{767, kInterfaceOldBelow300, 8, proto::KIVS_GET_PHYS_DEVICE_INFO},
                        Case{768, kInterfaceOld, 32, proto::KIVS_REMOTEIOCTL}}) {
    SCOPED_TRACE(c.firmware);
    peer.firmware = c.firmware;
    peer.stripe_bytes = 32 * 1024;
    peer.cache_line_bytes = 16 * 1024;
    peer.devices = {{0, 2}, {1, 5, 1, 0, 0, 0}};
    // The fake keeps counting across both rounds, so the check at the end looks for growth from
    // here and not for a total.
    const size_t before = ScriptedPeer::Count(fake, c.device_request);
    CardViewModel model(app, connection);
    ASSERT_EQ(model.Create({13, 6}), 0) << ::testing::PrintToString(BoxTexts());
    const CardViewData &d = model.data;
    EXPECT_EQ(connection.m_NewInterface, 0u);
    EXPECT_EQ(d.limits.interface_kind, c.family);
    EXPECT_EQ(d.limits.max_logical_drives, c.max_drives);
    EXPECT_EQ(d.limits.max_arrays, 32);
    EXPECT_EQ(d.limits.max_array_drives, 8);
    EXPECT_EQ(connection.m_MaxArraysPerDrive, 4u);
    EXPECT_EQ(connection.m_StripeSizeCount, 4u);
    EXPECT_EQ(d.stripe_kb, 32u);
    EXPECT_EQ(d.cache_line_kb, 16u);
    EXPECT_EQ(d.not_laid_out, 0);
    EXPECT_EQ(connection.m_ConfigGroupCount, 0u);
    EXPECT_EQ(Item(model, 0, 2).state, kDisplayOnline);
    EXPECT_EQ(Item(model, 1, 5).present, 1); // the tape, found by the road of this firmware
    EXPECT_EQ(Item(model, 1, 5).state, 12);
    EXPECT_GT(ScriptedPeer::Count(fake, c.device_request), before);
  }
}

TEST_F(ScriptedView, TheOlderSearchFindsTheNextDeviceOnALaterChannel) {
  peer.devices = {{2, 0}};
  // No view model is created in this test, so the firmware number that picks the older road and
  // the bounds of the search are set on the connection by hand.
  connection.m_FirmwareNumber = 767;
  connection.m_ChannelCount = 3;
  connection.m_TargetsPerChannel = 16;
  ASSERT_EQ(connection.GetPhysDevInfoIoctl(0, 1, 5, 0), 0);
  // The device record starts at byte 32 of the buffer. Its bytes 9 and 10 give the channel and
  // target found, 2:0, not the 1:5 that was asked.
  EXPECT_EQ(connection.m_Buffer[32 + 9], 2);
  EXPECT_EQ(connection.m_Buffer[32 + 10], 0);
  EXPECT_EQ(proto::get_u32le(&connection.m_Buffer[32 + 76]), 8388608u);
  // 1:5 to 1:15, then 2:0: twelve requests.
  EXPECT_EQ(ScriptedPeer::Count(fake, proto::KIVS_GET_PHYS_DEVICE_INFO), 12u);
  // With no devices left, a search from 2:0 runs out of targets on the last channel and must
  // return -1.
  peer.devices.clear();
  EXPECT_EQ(connection.GetPhysDevInfoIoctl(0, 2, 0, 0), -1); // nothing answers
}

TEST_F(ScriptedView, TheOlderLogicalDriveRequestIsRearrangedIntoTheRecord) {
  connection.m_FirmwareNumber = 767;
  fake.Respond([](const Bytes &q) {
    if (q[4] != proto::KIVS_GET_LOG_DEVICE_INFO) return FakeServer::Echo(q);
    // The older reply is 32 bytes with its own layout. The drive moves from byte 11 to record byte
    // 9, the state from 16 to 10, the capacity from 24 to 40, and the two codes from 18 and 19 to
    // 84 and 85.
    Bytes r = FakeServer::ReplyTo(q, 32);
    r[11] = 3;    // the drive
    r[16] = 4;    // its state
    r[18] = 8;    // stripe code
    r[19] = 5;    // cache-line code
    proto::put_u32le(&r[24], 0x12345678); // capacity
    return FakeServer::One(r);
  });
  ASSERT_EQ(connection.GetLogDevInfoIoctl(0, 3), 0);
  const uint8_t *record = &connection.m_Buffer[32];
  EXPECT_EQ(proto::get_u32le(record), 0u);
  EXPECT_EQ(record[9], 3);
  EXPECT_EQ(record[10], 4);
  EXPECT_EQ(proto::get_u32le(record + 40), 0x12345678u);
  EXPECT_EQ(record[84], 8);
  EXPECT_EQ(record[85], 5);
  // The reply carried the state 4 in this byte, so a zero shows it was cleared and not merely left
  // unset.
  EXPECT_EQ(connection.m_Buffer[16], 0); // the reply's own bytes are cleared
}

TEST_F(ScriptedView, ACutGroupGivesOnlyItsWholeDeviceRecords) {
  // Group 0: a device record (0:4), then an array record announcing three
  // members of which the data hold only part, then a device that is never
  // reached.
  Bytes records(16 + 40 + 16, 0);
  records[0] = 15;
  records[1] = 1;
  records[9] = 0;
  records[10] = 4;
  // The size is in blocks, 2048 to the megabyte, so this drive must show as 10 MB.
  proto::put_u32le(&records[4], 2048 * 10);
  records[16] = 5;
  records[16 + 8] = 3;
  records[56] = 15;
  records[56 + 10] = 9;
  // The announced length covers the 16-byte device record and 20 of the array record's 40 bytes.
  const uint32_t sent = 16 + 20;
  fake.Respond([&](const Bytes &q) {
    if (q[4] != proto::KIVS_QRC_NCMD || q[proto::kNcmdSubOpcode] != 204) return FakeServer::Echo(q);
    // Groups other than 0 are refused with an error status, so any row must come from group 0.
    if (proto::get_u16le(&q[114]) != 0) return FakeServer::One(hostlink::NcmdReplyWith(q, 0x8002, 0, 0));
    Bytes r = hostlink::NcmdReplyWith(q, 0, 0, 7936);
    proto::put_u32le(&r[96], sent);
    // All 72 bytes are copied although 36 are announced. The device at target 9 is therefore
    // really in the reply, and a reader that ignored the announced length could return it as a
    // second row.
    std::copy(records.begin(), records.end(), r.begin() + 156);
    return FakeServer::One(r);
  });
  const std::vector<SuspendedDriveRow> rows = CollectSuspendedDriveRows(connection, 1);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].target, 4);
  EXPECT_EQ(rows[0].size_mb, 10u);
}

TEST_F(ScriptedView, AScanEndsAtAnAnswerOutsideTheTablesOrNotAfterTheAddressAsked) {
  struct Case {
    const char *what;
    // Takes the channel and target asked and returns the address the peer claims to have found.
    std::function<std::optional<std::pair<int, int>>(int, int)> answer;
    int disks;
  };
  // In the first case 0:3 is counted once; when it comes back for a later address the scan has to
  // stop, as going on from the answer would loop. In the last case targets run from 0 to 254, so
  // 1:255 is already outside and no disk is counted.
  const std::vector<Case> cases = {
      {"the same device again", [](int, int) { return std::pair{0, 3}; }, 1},
      {"back to an earlier channel",
       [](int c, int t) { return c == 0 && t == 0 ? std::pair{1, 0} : std::pair{0, 9}; }, 1},
      {"a channel past the view", [](int, int t) { return t == 0 ? std::pair{0, 0} : std::pair{7, 0}; }, 1},
      {"a target past the channel", [](int, int t) { return t == 0 ? std::pair{0, 0} : std::pair{1, 200}; }, 1},
      {"target 255 of the last channel", [](int, int t) { return t == 0 ? std::pair{1, 255} : std::pair{0, 0}; }, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    peer.firmware = 0x700;
    peer.targets = 255;
    peer.answer_address = c.answer;
    CardViewModel model(app, connection);
    ASSERT_EQ(model.Create({13, 6}), 0);
    EXPECT_EQ(model.data.disk_device_count, c.disks);
  }
}

TEST_F(ScriptedView, TheLogicalDriveWalkEndsAtANumberPastTheRowsOrGoingBack) {
  peer.firmware = 0x609; // the remote road, not the shared mode's walk
  CardViewModel model(app, connection);
  ASSERT_EQ(model.Create({13, 6}), 0);
  struct Case {
    std::vector<int> answers;
    std::vector<int> rows; // the drives shown, position by position
  };
  // In the first case 40 is past the rows, so the walk ends and the 1 behind it is not shown. In
  // the second, 1 comes after 2 and ends the walk. Gaps are allowed, as 0, 2, 5 shows.
  for (const Case &c : {Case{{0, 40, 1}, {0}}, Case{{2, 1}, {2}}, Case{{0, 2, 5}, {0, 2, 5}}}) {
    SCOPED_TRACE(::testing::PrintToString(c.answers));
    peer.logical_answers = c.answers;
    // The count matches the number of scripted answers, so a shorter result comes from the answer
    // that ended the walk and not from the count.
    model.data.logical_drive_count = int(c.answers.size());
    ASSERT_EQ(model.LoadLogicalDrives(), 0);
    std::vector<int> shown;
    // Rows without a drive hold a negative number and are skipped.
    for (int n : model.data.drive_number_by_row)
      if (n >= 0) shown.push_back(n);
    EXPECT_EQ(shown, c.rows);
    EXPECT_EQ(model.data.row_count, int(c.rows.size()));
    // Drives are stored by their number, not by row: with 0, 2, 5 the second row shows drive 2,
    // whose data are in logical_drives[2].
    for (int n : c.rows) EXPECT_EQ(model.data.logical_drives[size_t(n)].number, uint32_t(n));
  }
}

TEST_F(ScriptedView, OnlyUnequalInitialisationWordsCountAsInitialising) {
  peer.firmware = 0x609;
  CardViewModel model(app, connection);
  ASSERT_EQ(model.Create({13, 6}), 0);
  struct Case {
    uint32_t done, total;
    int initialising;
  };
  // Equal words mean finished and a zero first word means not started; 400 of 500 is running. The
  // running case comes last, so its 1 cannot carry over into a round that expects 0.
  for (const Case &c : {Case{500, 500, 0}, Case{0, 500, 0}, Case{400, 500, 1}}) {
    SCOPED_TRACE(c.done);
    // The case is captured by copy because the responder stays installed after the loop has ended.
    fake.Respond([this, c](const Bytes &q) {
      if (q[4] != proto::KIVS_SYSDEV_INITSTATUS) return peer(q);
      Bytes r = FakeServer::ReplyTo(q, 32);
      proto::put_u32le(&r[20], c.done);
      proto::put_u32le(&r[24], c.total);
      return FakeServer::One(r);
    });
    peer.logical_answers = {0};
    model.data.logical_drive_count = 1;
    // Set again in every round, since loading the drives must leave it at 0.
    scripted.activity.SetRefreshPending(1);
    ASSERT_EQ(model.LoadLogicalDrives(), 0);
    EXPECT_EQ(scripted.activity.initRunning, c.initialising);
    EXPECT_EQ(scripted.activity.refreshPending, 0);
  }
}

TEST_F(ScriptedView, AtMost48ReportsAndEachLandsInTheEntryOfItsController) {
  peer.controllers = 255;
  ControllerListEntry second, first;
  second.controller = 2;
  first.controller = 0;
  scripted.controllers = {second, first}; // the list puts controller 2 first
  // This is a position in the list, not a controller number: position 0 holds controller 2.
  app.m_CurrentControllerPosition = 0;
  // Each report names its own firmware: controller i answers major i.
  fake.Respond([this](const Bytes &q) {
    Answer a = peer(q);
    // Byte 8 of the request is the controller asked about and byte 29 of the report is the
    // firmware's major number. A report filed under the wrong entry would therefore show the wrong
    // major.
    if (q[4] == proto::KIVS_GET_CONTROLLER_INFO_NEW) a.pieces[0][29] = q[8];
    return a;
  });
  CardViewModel model(app, connection);
  ASSERT_EQ(model.Create({13, 6}), 0) << ::testing::PrintToString(BoxTexts());
  EXPECT_EQ(ScriptedPeer::Count(fake, proto::KIVS_GET_CONTROLLER_INFO_NEW), 48u);
  ASSERT_EQ(model.data.controllers->size(), 2u);
  EXPECT_EQ((*model.data.controllers)[0].firmware_major, 2u);
  EXPECT_EQ((*model.data.controllers)[1].firmware_major, 0u);
  EXPECT_EQ(model.ControllerNumber(), 2);
  // The minor byte stays as the peer sent it: the low byte of 767 is 255, so controller 2 gives 2
  // * 256 + 255 = 767.
  EXPECT_EQ(connection.m_FirmwareNumber, 2u * 256 + uint8_t(767));
}

} // namespace
} // namespace hostview
