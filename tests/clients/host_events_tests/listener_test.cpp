// kiv2cl's event listener: packets over a real loopback connection handed to
// the application and echoed, old events, a port in use, and the close.
#include <condition_variable>
#include <gtest/gtest.h>

#include "clients/host/events/event_intake.h"
#include "clients/host/shell/list_output_frame.h"
#include "clients/host/shell/client_app.h"
#include "clients/platform/sockets.h"
#include "protocol/bytes.h"
#include "tests/clients/host_events_tests/host_events_support.h"

using namespace host;
using namespace hostevents;

namespace {

// A Global Status list whose NoteServerEvent can hold the handler.
class HeldStatus : public StatusList {
public:
  // Runs inside the packet's handler. It announces its entry, then sleeps until hold_ is false;
  // when Hold was not called the wait returns at once, so the other tests pass straight through.
  void NoteServerEvent(int i, const sockaddr_in &sender) override {
    std::unique_lock<std::mutex> hold(lock_);
    entered_ = true;
    cv_.notify_all();
    cv_.wait(hold, [this] { return !hold_; });
    // The base method takes its own private mutex, not this one, so this lock is given up before
    // the event is noted.
    hold.unlock();
    StatusList::NoteServerEvent(i, sender);
  }
  // Written without the lock, so it has to be called before a packet can reach the handler.
  void Hold() { hold_ = true; }
  void WaitEntered() {
    // entered_ is never set back, so after the first event this returns at once.
    std::unique_lock<std::mutex> hold(lock_);
    cv_.wait(hold, [this] { return entered_; });
  }
  void Release() {
    std::lock_guard<std::mutex> hold(lock_);
    hold_ = false;
    cv_.notify_all();
  }

private:
  std::mutex lock_;
  std::condition_variable cv_;
  bool hold_ = false, entered_ = false;
};

class HostListener : public ::testing::Test {
protected:
  void SetUp() override {
    plat::LoadSocketLibrary();
    ResetEventDefinitions();
    status_.Add("127.0.0.1");
    app_.m_GlobalStatus = &status_;
    app_.m_Interaction = &boxes_;
    app_.m_PlatformFlag = 0;
    app_.m_EventPort = 0; // a free port
    app_.m_LogSettings.enabled = false;
    viewer_.reset(app_.CreateLogViewer());
  }
  // The listener's handler uses app_ and status_, so it is stopped before the members are
  // destroyed.
  void TearDown() override { StopEventListener(); }
  uint16_t Start() {
    StartEventListener(app_);
    uint16_t port = 0;
    // The port reads 0 until the listener is listening, so it is polled rather than read once.
    EXPECT_TRUE(clienttest::WaitUntil([&] { return (port = TheEventListener()->ListeningPort()) != 0; }));
    return port;
  }
  size_t Rows() {
    // Rows arrive through posted events; without this the count could miss the latest packet.
    QApplication::processEvents();
    return viewer_->ListControl()->Model().Rows().size();
  }

  clienttest::ScriptedBoxes boxes_;
  HeldStatus status_;
  CClientApp app_;
  std::unique_ptr<CListOutputFrame> viewer_;
};

} // namespace

TEST_F(HostListener, EchoesEachPacketAndHandsItOverOnce) {
  const uint16_t port = Start();
  proto::KivsEventInfo e = Packet(12, 5, 5);
  e.hdr.ctl = 1;
  auto echo = SendToListener(port, e);
  ASSERT_TRUE(echo);
  // Byte 4 of the echo is 0x99. Sequence number 5 stands at offset 16 and event code 12 at offset
  // 20, both little-endian.
  EXPECT_EQ((*echo)[4], 0x99);
  EXPECT_EQ(proto::get_u32le(echo->data() + 20), 12u);
  EXPECT_EQ(proto::get_u32le(echo->data() + 16), 5u);
  EXPECT_EQ(Rows(), 1u);
  ASSERT_TRUE(SendToListener(port, e)); // the forwarder's resend: echoed only
  EXPECT_EQ(Rows(), 1u);
  // The resend was dropped before it reached the server's record too, not only the viewer.
  EXPECT_EQ(status_.servers[0].noted.size(), 1u);
}

TEST_F(HostListener, SkipsEventsOlderThanTheStart) {
  app_.m_SkipOldEvents = 1;
  app_.m_StartTime = 999999990;
  const uint16_t port = Start();
  proto::KivsEventInfo old_event = Packet(12, 1, 1); // time 999999990: not later
  ASSERT_TRUE(SendToListener(port, old_event));
  EXPECT_EQ(Rows(), 0u);
  // A new sequence number keeps this packet from passing for a resend of the first; only its time,
  // one second past the start, lets it in.
  proto::KivsEventInfo fresh = Packet(12, 2, 2);
  fresh.time = 999999991;
  ASSERT_TRUE(SendToListener(port, fresh));
  EXPECT_EQ(Rows(), 1u);
}

TEST_F(HostListener, APortInUseShowsTheBindBox) {
  const uint16_t port = Start();
  StopEventListener();
  // Someone else holds the port now.
  const int holder = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // Bound to every local address, so the listener's own bind on this port must fail.
  sockaddr_in at = Sender("0.0.0.0");
  at.sin_port = htons(port);
  ASSERT_EQ(bind(holder, reinterpret_cast<sockaddr *>(&at), sizeof at), 0);
  ASSERT_EQ(listen(holder, 1), 0);
  boxes_.ExpectBox("Event Listener: Listen socket bind() error", plat::IDOK);
  app_.m_EventPort = port;
  StartEventListener(app_);
  EXPECT_TRUE(WaitForEventListener(10000));
  // Result 0 marks a listener that never got its port; an orderly close ends with 1.
  EXPECT_EQ(TheEventListener()->Result(), 0);
  EXPECT_TRUE(boxes_.AllExpectedShown());
  close(holder);
}

TEST_F(HostListener, CloseWaitsWhileTheHandlerRuns) {
  const uint16_t port = Start();
  status_.Hold();
  // SendToListener blocks until the echo comes or its receive times out, so it needs a thread of
  // its own while this one holds and releases the handler.
  std::thread forwarder([port] { SendToListener(port, Packet(12)); });
  status_.WaitEntered();
  EXPECT_NE(CloseEventListenSocket(), 0); // inside the handler: nothing closed
  status_.Release();
  forwarder.join();
  // After Release the handler still needs a moment to leave, so the close is retried until it
  // returns 0.
  EXPECT_TRUE(clienttest::WaitUntil([] { return CloseEventListenSocket() == 0; }));
  app_.m_Closing = true;
  EXPECT_TRUE(WaitForEventListener(10000)); // idle: the closed socket ends it
  EXPECT_EQ(TheEventListener()->Result(), 1);
}
