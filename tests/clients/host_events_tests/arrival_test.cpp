// The arrival of events in kiv2cl: naming and filing the sender, the row and
// log line with their texts, the view actions and the re-probe of a batch.
#include <gtest/gtest.h>
#include <thread>

#include "clients/host/shell/list_output_frame.h"
#include "clients/host/engine/client_messages.h"
#include "clients/host/shell/view_actions.h"
#include "tests/clients/host_events_tests/host_events_support.h"

using namespace host;
using namespace hostevents;
using clienttest::Lines;

namespace {

class Arrival : public ::testing::Test {
protected:
  void SetUp() override {
    // The rows show the event time as text, so the time zone has to be fixed for it to compare
    // equal.
    clienttest::UseUtc();
    ResetEventDefinitions();
    ApplyBrand(kBrandTable[0], std::nullopt);
    status_.Add("10.0.0.1");
    status_.Add("10.0.0.2");
    app_.m_GlobalStatus = &status_;
    app_.m_Interaction = &boxes_;
    app_.m_PlatformFlag = 0; // no resolver: dotted names
    app_.m_LogSettings = {true, false, dir_.file("kiv2cl.log")};
    viewer_.reset(app_.CreateLogViewer());
    app_.m_ControllerView.window = &controller_view_;
  }
  std::vector<std::string> LogLines() const { return Lines(dir_.file("kiv2cl.log")); }
  // Runs the queued Qt events first, so that rows still on their way to the list are in the model.
  // The result refers to the live model and changes with later deliveries.
  const std::vector<common::EventRow> &Rows() {
    QApplication::processEvents();
    return viewer_->ListControl()->Model().Rows();
  }

  kivtest::TempDir dir_;
  clienttest::ScriptedBoxes boxes_;
  StatusList status_;
  MessageLog controller_view_;
  CClientApp app_;
  std::unique_ptr<CListOutputFrame> viewer_;
  const sockaddr_in one_ = Sender("10.0.0.1"), two_ = Sender("10.0.0.2");
};

} // namespace

// A keep-alive marks its server as heard from and goes no further: no row, no log line and no
// message to the controller view.
TEST_F(Arrival, KeepAliveOnlyNotesTheServer) {
  Deliver(app_, &one_, Packet(516));
  EXPECT_EQ(status_.servers[0].noted.size(), 1u);
  EXPECT_TRUE(Rows().empty());
  EXPECT_EQ(LogLines().size(), 2u); // the titles only
  EXPECT_TRUE(controller_view_.Of(WM_ERROR_TABLE_NVRAM_LOG).empty());
}

TEST_F(Arrival, RequestSenseTextsAndSeverity) {
  struct Case {
    uint32_t sense;
    const char *description;
    const char *severity;
  } cases[] = {
      {0x00014700, "SCSI parity error", "3"},
      {0x00000400, "Logical unit not ready, cause not reportable", "2"},
      {0x00000007, "Unknown additional sense code", "2"},
  };
  uint32_t seq = 1;
  for (const Case &c : cases) {
    proto::KivsEventInfo e = Packet(28, seq, seq);
    // Each packet needs a number of its own, since a repeated one from the same sender is dropped
    // as a resend.
    ++seq;
    // In the first two values the low two bytes, 47 00 and 04 00, are the SCSI additional sense
    // code and qualifier of the text expected; 00 07 has no text and gets the fallback.
    e.spec = c.sense;
    Deliver(app_, &one_, e);
  }
  const auto &rows = Rows();
  ASSERT_EQ(rows.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(rows[i].cells[5], cases[i].description);
    EXPECT_EQ(rows[i].cells[1], cases[i].severity);
  }
  EXPECT_EQ(rows[0].cells[0], "  W-28"); // the parity error is a warning
  EXPECT_EQ(rows[1].cells[0], "  E-28");
  EXPECT_EQ(rows[0].cells[2], "10.0.0.1 ");
  EXPECT_EQ(rows[0].cells[3], "Sun Sep  9 01:46:30 2001");
  // Two title lines and one line for each of the three events.
  EXPECT_EQ(LogLines().size(), 5u);
}

// The third argument of Packet is the last number of the batch. Events 5 and 6 of a batch ending
// at 7 only leave the refresh pending; event 7 posts the single request.
TEST_F(Arrival, ABatchOfDriveEventsAsksForOneReprobe) {
  for (uint32_t seq : {5u, 6u, 7u}) {
    proto::KivsEventInfo e = Packet(3, seq, 7); // "Physical disk error found.", action 2
    e.hdr.ctl = 1;
    Deliver(app_, &one_, e);
    EXPECT_EQ(status_.window.Of(WM_REPROBE_SERVER).size(), seq == 7 ? 1u : 0u);
  }
  // Set only after the first batch, so that the second one, 8 and 9, is the first to invalidate
  // the view.
  app_.m_CurrentController = 1;
  // The last value packs the server index into the high half and the controller into the low half:
  // server 0, controller 1.
  EXPECT_EQ(status_.window.Of(WM_REPROBE_SERVER), (std::vector<Message>{{WM_REPROBE_SERVER, 3, 0 << 16 | 1}}));
  EXPECT_TRUE(controller_view_.Of(WM_INVALIDATE_VIEW).empty()); // controller 1 was not the current one then
  for (uint32_t seq : {8u, 9u}) {
    proto::KivsEventInfo e = Packet(3, seq, 9);
    e.hdr.ctl = 1;
    Deliver(app_, &one_, e);
  }
  EXPECT_EQ(status_.window.Of(WM_REPROBE_SERVER).size(), 2u);
  EXPECT_EQ(controller_view_.Of(WM_INVALIDATE_VIEW).size(), 1u);
  EXPECT_EQ(app_.m_PendingRefresh, 0);
  // This message is posted per event, not per batch: three events and then two make five.
  EXPECT_EQ(controller_view_.Of(WM_ERROR_TABLE_NVRAM_LOG).size(), 5u);

  // While a capture runs no re-probe is asked for; the refresh waits.
  app_.m_CaptureRunning = 1;
  // Event 10 is a batch by itself and would normally ask at once. Here the request count stays at
  // 2 and the pending value is kept instead of returning to 0.
  Deliver(app_, &one_, Packet(3, 10, 10));
  EXPECT_EQ(status_.window.Of(WM_REPROBE_SERVER).size(), 2u);
  EXPECT_EQ(app_.m_PendingRefresh, 3);
}

// An event from this controller type is still logged and alerted, but it gets no row, and the
// rebuild noted for controller 0 stays as it was.
TEST_F(Arrival, ExternalControllersAreLoggedButChangeNoActivity) {
  SetAlarms(7, 1u << 4);
  CLaunchAppEntry entry{"true", 0, 1};
  AlertSettings alerts;
  alerts.launch_apps = {entry};
  app_.SetAlerts(alerts);
  status_.servers[0].activity[0].longOperation = common::kLongOpRebuild;
  Deliver(app_, &one_, Packet(7, 1, 1, 100)); // rebuild over, type 100 ('d')
  EXPECT_TRUE(Rows().empty());
  ASSERT_EQ(LogLines().size(), 3u);
  EXPECT_NE(LogLines()[2].find("Rebuild is over."), std::string::npos);
  EXPECT_EQ(status_.servers[0].activity[0].longOperation, common::kLongOpRebuild);
  EXPECT_TRUE(status_.window.Of(WM_REBUILD_COMPLETED).empty());
  EXPECT_TRUE(boxes_.Boxes().empty()); // "true" started: the alert ran
}

// The end of a rebuild clears the activity on whichever listed server sent it, while the
// completion message is posted only for the current server, index 0.
TEST_F(Arrival, RebuildOutcomePopsUpForTheCurrentServerOnly) {
  for (auto *s : {&status_.servers[0], &status_.servers[1]}) s->activity[1].longOperation = common::kLongOpRebuild;
  proto::KivsEventInfo e = Packet(7);
  e.hdr.ctl = 1;
  e.hdr.chn = 2;
  e.hdr.tgt = 5;
  Deliver(app_, &two_, e); // server 1, not the current one
  EXPECT_EQ(status_.servers[1].activity[1].longOperation, 0);
  EXPECT_TRUE(status_.window.Of(WM_REBUILD_COMPLETED).empty());
  e.seq_no = 2;
  Deliver(app_, &one_, e);
  EXPECT_EQ(status_.servers[0].activity[1].longOperation, 0);
  // Channel 2 and target 5 travel as 2 * 256 + 5 = 517, next to server 0 and controller 1 in the
  // second value.
  EXPECT_EQ(status_.window.Of(WM_REBUILD_COMPLETED),
            (std::vector<Message>{{WM_REBUILD_COMPLETED, 2 * 256 + 5, 0 << 16 | 1}}));

  // A controller past the server's entries, a server not listed, an
  // action outside the table: no activity changes.
  e = Packet(6, 3, 3); // rebuild started
  e.hdr.ctl = 7;
  Deliver(app_, &one_, e);
  const sockaddr_in stranger = Sender("10.0.0.9");
  e.hdr.ctl = 0;
  e.seq_no = 4;
  Deliver(app_, &stranger, e);
  EXPECT_EQ(status_.servers[0].activity[0].longOperation, 0);
  EXPECT_EQ(FindViewAction(0), nullptr);
  EXPECT_EQ(FindViewAction(21), nullptr);
  // Bad data blocks go to the view whatever the server.
  e = Packet(156, 5, 5);
  e.hdr.lun = 3;
  Deliver(app_, &stranger, e);
  // A sender that isn't listed has 0xFFFF as its server index in the high half, with controller 0
  // below it. The unsigned literal keeps the value from being sign-extended to 64 bits.
  EXPECT_EQ(status_.window.Of(WM_BAD_DATA_BLOCKS), (std::vector<Message>{{WM_BAD_DATA_BLOCKS, 3, intptr_t(0xFFFF0000u)}}));
}

TEST_F(Arrival, SendersAreFiledUnderDiscoveredOnce) {
  common::ServerGroupTable groups;
  groups.groups = {{"Lab", "10.0.0.2", "alpha"}};
  app_.SetServerGroups(groups);
  Deliver(app_, &one_, Packet(516));
  Deliver(app_, &two_, Packet(516));
  // A second event from the same sender must not file it again.
  Deliver(app_, &one_, Packet(1, 2, 2));
  auto table = app_.ServerGroups();
  ASSERT_EQ(table.groups.size(), 2u);
  // 10.0.0.2 is listed without the blank, which does not count.
  EXPECT_EQ(table.groups[1], (common::ServerGroup{"Discovered", "10.0.0.1 ", "10.0.0.2 "}));
}

// Without a sender address the event still gets a row, with an empty server cell, but no server is
// filed. A code missing from the definitions falls back to the end entry, whose code -1 shows up
// in the first cell.
TEST_F(Arrival, NoSenderAndUnknownCodes) {
  Deliver(app_, nullptr, Packet(7));
  Deliver(app_, &one_, Packet(4711, 2, 2));
  const auto &rows = Rows();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].cells[4], "One Adapter failed, but can't find which one. No action.");
  EXPECT_EQ(rows[0].cells[2], "");
  EXPECT_EQ(rows[1].cells[5], "Unknown"); // the end entry
  EXPECT_EQ(rows[1].cells[0], "  C--1");
  EXPECT_TRUE(app_.ServerGroups().groups.at(0).size() == 2); // only the sender was filed
}

TEST_F(Arrival, DriveFailureDuringTheWizardIsNoted) {
  app_.m_WizardOpen = true;
  for (uint32_t code : {14u, 134u}) {
    // Cleared for each code, so that 134 has to set the flag by itself.
    app_.m_DriveFailedInWizard = 0;
    // The code doubles as the packet number, which gives 14 and 15, then 134 and 135, so none can
    // pass for a resend.
    Deliver(app_, &two_, Packet(code, code, code)); // not the current server
    EXPECT_EQ(app_.m_DriveFailedInWizard, 0);
    Deliver(app_, &one_, Packet(code, code + 1, code + 1));
    EXPECT_EQ(app_.m_DriveFailedInWizard, 1) << code;
  }
}

TEST_F(Arrival, ResendsAreHandledOnceAndClosingStopsIntake) {
  Deliver(app_, &one_, Packet(1));
  Deliver(app_, &one_, Packet(1)); // the forwarder's resend
  EXPECT_EQ(Rows().size(), 1u);
  app_.m_Closing = true;
  Deliver(app_, &one_, Packet(1, 2, 2));
  EXPECT_EQ(Rows().size(), 1u);
  // Two titles and the first event: neither the resend nor the event after closing reached the
  // log.
  EXPECT_EQ(LogLines().size(), 3u);
}

TEST_F(Arrival, EventsOnTwoThreadsAtOnce) {
  // The listener and the user-interface thread's silence events meet here.
  auto run = [this](const sockaddr_in *sender, uint32_t first) {
    // The threads use separate ranges, 0 to 99 and 1000 to 1099, and each packet closes its own
    // batch, so all 200 events take the full path.
    for (uint32_t i = 0; i < 100; ++i) Deliver(app_, sender, Packet(i % 2 ? 3 : 7, first + i, first + i));
  };
  std::thread a(run, &one_, 0);
  std::thread b(run, &two_, 1000);
  a.join();
  b.join();
  EXPECT_EQ(Rows().size(), 100u); // the view's size
  // The log keeps every event even though the view holds only 100: 200 lines and two titles.
  EXPECT_EQ(LogLines().size(), 202u);
  // The group name and two servers; filing from both threads at once neither loses nor doubles an
  // entry.
  EXPECT_EQ(app_.ServerGroups().groups.at(0).size(), 3u);
}
