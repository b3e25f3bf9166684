// The event listener against a test sender on loopback.
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

#include "tests/clients/client_listener_tests/listener_harness.h"

using namespace listenertest;
using namespace std::chrono_literals;

namespace {

// Runs an event listener on loopback and checks what it echoes, what reaches its handler and how
// it ends. Tests take Options(), change the copy where needed, build a listener from it and, apart
// from the busy-port test, get the port to send to from StartListening. The options hold pointers
// to boxes_ and clock_ and a handler bound to deliveries_, so a listener must not outlive the
// fixture; every test keeps it as a local. The handler and the test body share deliveries_, which
// takes its own lock on each access.
class Listener : public ::testing::Test {
protected:
  common::EventListenerOptions Options() {
    common::EventListenerOptions o;
    o.port = 0; // any free port; the test reads it back
    o.handler = deliveries_.Handler();
    o.interaction = &boxes_;
    o.clock = &clock_;
    o.sockets = &plat::BsdSocketTable();
    // Short, so that a silent sender costs a test little; waits for a missing echo must be longer
    // than this.
    o.receive_timeout_ms = 300;
    // Only matters with skip_old_events: an event stamped 1000 or less counts as old, 1001 as new.
    o.start_time = 1000;
    return o;
  }
  // The port reads 0 until the listener is bound, so this polls for it after Start. Both checks
  // are EXPECTs: on failure the test goes on with port 0.
  uint16_t StartListening(common::EventListener &l) {
    EXPECT_EQ(l.Start(), 0);
    EXPECT_TRUE(clienttest::WaitUntil([&] { return l.ListeningPort() != 0; }));
    return l.ListeningPort();
  }

  Deliveries deliveries_;
  clienttest::ScriptedBoxes boxes_;
  plat::FakeClock clock_;
};

// The echo is the packet itself with the top bit of the command byte set: 25 | 0x80 = 153. All
// other bytes must come back unchanged.
std::vector<uint8_t> Echoed(std::vector<uint8_t> p) {
  p[4] |= 0x80;
  return p;
}

} // namespace

TEST_F(Listener, DeliversOnceWithTheSenderAndEchoesTheCodeAsItCame) {
  auto options = Options();
  // The extra step overwrites the code in the listener's own buffer, after Deliveries has copied
  // the packet. The record therefore still equals what was sent, and the echo must carry 28, not
  // 0x123.
  options.handler = deliveries_.Handler([](uint8_t *packet) { proto::put_u32le(packet + 20, 0x123); });
  common::EventListener l(options);
  uint16_t port = StartListening(l);
  auto packet = EventPacket(28, 2000);
  EXPECT_EQ(Exchange(port, {packet}), Echoed(packet)); // 44 bytes, 153, code 28
  ASSERT_EQ(deliveries_.size(), 1u);
  EXPECT_EQ(deliveries_.at(0).packet, packet);
  EXPECT_EQ(deliveries_.at(0).sender, htonl(INADDR_LOOPBACK));
  // Polled because the sleep may be recorded after the echo has reached the sender. The whole list
  // is compared, so a second sleep or another length fails.
  EXPECT_TRUE(clienttest::WaitUntil([&] { return clock_.Sleeps() == std::vector<uint32_t>{100}; }));
}

TEST_F(Listener, SplitPacketsArriveWhole) {
  // The default receive time-out: a sender held up between its pieces on a
  // busy machine must not look like a short one.
  auto options = Options();
  options.receive_timeout_ms = common::EventListenerOptions().receive_timeout_ms;
  common::EventListener l(options);
  uint16_t port = StartListening(l);
  auto packet = EventPacket(5, 2000);
  // The cut after 10 bytes falls inside the address bytes; the remaining 34 follow after
  // Exchange's 50 ms pause.
  std::vector<uint8_t> head(packet.begin(), packet.begin() + 10), tail(packet.begin() + 10, packet.end());
  EXPECT_EQ(Exchange(port, {head, tail}), Echoed(packet));
  ASSERT_EQ(deliveries_.size(), 1u);
  EXPECT_EQ(deliveries_.at(0).packet, packet);
}

TEST_F(Listener, BadOrSilentSendersGetNoEchoAndStallNoOne) {
  common::EventListener l(Options());
  uint16_t port = StartListening(l);
  auto good = EventPacket(7, 2000);
  auto wrong_length = good;
  // Only the length field is wrong here; 44 bytes are still sent.
  wrong_length[0] = 40;
  auto wrong_command = good;
  wrong_command[4] = 26;
  // 30 of 44 bytes: the listener has to give up on the rest by its receive time-out, as it must
  // for the empty packet below, which only connects.
  std::vector<uint8_t> short_packet(good.begin(), good.begin() + 30);
  for (const auto &bad : {wrong_length, wrong_command, short_packet, std::vector<uint8_t>{}})
    EXPECT_TRUE(Exchange(port, {bad}, 1000).empty());

  // A silent sender holds the listener for the receive time-out only.
  int silent = kivtest::connect_loopback(port, 0);
  ASSERT_GE(silent, 0);
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(Exchange(port, {good}), Echoed(good));
  // Exchange reads until the listener closes the connection or 3 s pass without data. Staying
  // under 2 s thus needs both the 300 ms time-out on the silent sender and a prompt close after
  // the echo.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
  ::close(silent);
  // One delivery in total: none of the four bad senders nor the silent one reached the handler.
  EXPECT_EQ(deliveries_.size(), 1u);
}

TEST_F(Listener, AFloodOfSilentSendersDoesNotHoldAWellFormedEvent) {
  // Silent senders are given far longer than the test waits: the event
  // must come through while they are all still connected or pushed out.
  auto options = Options();
  // Ten minutes, against the 20 s that Exchange waits below, so the time-out cannot be what lets
  // the event through.
  options.receive_timeout_ms = 600000;
  common::EventListener l(options);
  uint16_t port = StartListening(l);
  std::vector<int> silent;
  // Three times the limit, so the listener cannot hold all of them at once.
  for (size_t i = 0; i < 3 * common::kMaxHeldEventConnections; ++i) {
    // Non-blocking, so that connect returns at once even when the listener's queue is full.
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(port);
    ::connect(s, reinterpret_cast<sockaddr *>(&to), sizeof to); // in progress or done; never waited for
    silent.push_back(s);
  }
  auto good = EventPacket(12, 2000);
  EXPECT_EQ(Exchange(port, {good}, 20000), Echoed(good));
  EXPECT_EQ(deliveries_.size(), 1u);
  for (int s : silent) ::close(s);
}

TEST_F(Listener, OldEventsAreEchoedButNotHandled) {
  auto options = Options();
  options.skip_old_events = true;
  common::EventListener l(options);
  uint16_t port = StartListening(l);
  // The second value equals start_time and pins the boundary: equal is still old.
  for (uint32_t time : {999u, 1000u}) {
    auto old = EventPacket(9, time);
    EXPECT_EQ(Exchange(port, {old}), Echoed(old));
  }
  EXPECT_EQ(deliveries_.size(), 0u);
  auto fresh = EventPacket(9, 1001);
  EXPECT_EQ(Exchange(port, {fresh}), Echoed(fresh));
  EXPECT_EQ(deliveries_.size(), 1u);
}

TEST_F(Listener, AFailingPeerNameDeliversWithNoSender) {
  // Declared before the listener, which keeps using it through options.sockets, and so destroyed
  // after it.
  plat::SocketTable table = plat::BsdSocketTable();
  table.getpeername = [](plat::SOCKET, sockaddr *, socklen_t *) {
    plat::SetWsaLastError(plat::WSAENOTCONN);
    return plat::SOCKET_ERROR;
  };
  auto options = Options();
  options.sockets = &table;
  common::EventListener l(options);
  uint16_t port = StartListening(l);
  auto packet = EventPacket(11, 2000);
  EXPECT_EQ(Exchange(port, {packet}), Echoed(packet));
  ASSERT_EQ(deliveries_.size(), 1u);
  EXPECT_EQ(deliveries_.at(0).sender, std::nullopt);
}

namespace {
// At namespace scope because the accept replacement captures nothing.
std::atomic<int> g_accept_failures{0};
}

TEST_F(Listener, AnAcceptErrorDoesNotEndIntake) {
  plat::SocketTable table = plat::BsdSocketTable();
  g_accept_failures = 1;
  table.accept = [](plat::SOCKET s, sockaddr *a, socklen_t *n) -> plat::SOCKET {
    plat::SOCKET c = plat::BsdSocketTable().accept(s, a, n);
    // With the counter at 1, the first accepted connection sees 1 and fails, the next sees 0 and
    // passes; later ones see negative values. Testing c first keeps a real accept failure from
    // using up the count.
    if (c >= 0 && g_accept_failures.fetch_sub(1) > 0) {
      ::close(c); // as if the connection was reset before it was taken
      plat::SetWsaLastError(plat::WSAECONNABORTED);
      return plat::INVALID_SOCKET;
    }
    return c;
  };
  auto options = Options();
  options.sockets = &table;
  common::EventListener l(options);
  uint16_t port = StartListening(l);
  EXPECT_TRUE(Exchange(port, {EventPacket(1, 2000)}, 1000).empty());
  auto packet = EventPacket(2, 2000);
  EXPECT_EQ(Exchange(port, {packet}), Echoed(packet));
  EXPECT_EQ(l.Result(), -1); // still running
}

TEST_F(Listener, CloseDuringTheHandlerIsRefusedThenSucceeds) {
  std::atomic<bool> entered{false}, release{false};
  auto options = Options();
  // Holds the listener inside the handler until the test sets release, which makes the refused
  // close repeatable.
  options.handler = [&](const sockaddr_in *, uint8_t *, size_t) {
    entered = true;
    while (!release) std::this_thread::sleep_for(5ms);
  };
  common::EventListener l(options);
  uint16_t port = StartListening(l);
  auto packet = EventPacket(3, 2000);
  // On its own thread, since Exchange blocks while the handler is held.
  std::thread sender([&] { EXPECT_EQ(Exchange(port, {packet}), Echoed(packet)); });
  ASSERT_TRUE(clienttest::WaitUntil([&] { return entered.load(); }));
  EXPECT_NE(l.CloseListenSocket(), 0); // inside the handler: nothing closed
  // Must come before the join and the wait for InHandler: the handler does not return until it is
  // set.
  release = true;
  sender.join();
  ASSERT_TRUE(clienttest::WaitUntil([&] { return !l.InHandler(); }));
  EXPECT_EQ(l.CloseListenSocket(), 0);
  EXPECT_TRUE(l.WaitForEnd(2000));
  EXPECT_EQ(l.Result(), 1);
  // The port must refuse new connections once the listener has ended.
  EXPECT_LT(kivtest::connect_loopback(port, 0), 0);
}

TEST_F(Listener, ABusyPortShowsTheBindBoxWithThePort) {
  // Another program holds the port.
  int holder = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  // The port stays 0, so the system picks one; getsockname then writes it into a, which the second
  // bind below reuses to occupy the same port.
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_ANY);
  ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr *>(&a), sizeof a), 0);
  ASSERT_EQ(::listen(holder, 1), 0);
  socklen_t len = sizeof a;
  ::getsockname(holder, reinterpret_cast<sockaddr *>(&a), &len);
  uint16_t busy = ntohs(a.sin_port);

  auto options = Options();
  options.port = busy;
  const std::string text = "Event Listener: Listen socket bind() error, port=" + std::to_string(busy) + ".";
  // Registered before Start, because the box is shown during the failing start.
  boxes_.ExpectBox(text, plat::IDOK);
  common::EventListener l(options);
  l.Start();
  EXPECT_TRUE(l.WaitForEnd(5000));
  // A failed bind ends with 0, unlike the 1 after a requested close and the -1 while running.
  EXPECT_EQ(l.Result(), 0);
  EXPECT_TRUE(boxes_.AllExpectedShown());
  ::close(holder);

  // The host client's text has no port.
  options.bind_error_text = "Event Listener: Listen socket bind() error";
  holder = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr *>(&a), sizeof a), 0);
  ASSERT_EQ(::listen(holder, 1), 0);
  boxes_.ExpectBox("Event Listener: Listen socket bind() error", plat::IDOK);
  common::EventListener host(options);
  host.Start();
  EXPECT_TRUE(host.WaitForEnd(5000));
  ::close(holder);
}

// Whether another thread of this process is blocked in poll (its task's
// "syscall" file starts with the call's number).
bool AnotherThreadPolls() {
  // The caller is skipped, as it is busy reading these files and is not the thread being looked
  // for.
  const std::string self = std::to_string(gettid());
  std::error_code failed;
  // With the error code, a directory that cannot be opened gives an empty loop and the answer
  // false instead of an exception.
  for (const auto &task : std::filesystem::directory_iterator("/proc/self/task", failed)) {
    if (task.path().filename() == self) continue;
    std::ifstream in(task.path() / "syscall");
    long call = -1;
    // A thread that is not blocked shows the word "running" instead of a number, and one that has
    // just ended cannot be read; both are passed over.
    if (!(in >> call)) continue;
#ifdef SYS_poll
    // Some architectures have no poll call and use ppoll for it, hence the guard and the second
    // test.
    if (call == SYS_poll) return true;
#endif
    if (call == SYS_ppoll) return true;
  }
  return false;
}

TEST_F(Listener, StopEndsABlockedAcceptAtOnce) {
  common::EventListener l(Options());
  StartListening(l);
  // The listener waits for a sender in poll before it accepts.
  ASSERT_TRUE(clienttest::WaitUntil(AnotherThreadPolls));
  auto start = std::chrono::steady_clock::now();
  l.Stop();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
  // Read without a wait, so Stop has to return only after the result is set.
  EXPECT_EQ(l.Result(), 1);
}

TEST_F(Listener, TheClosingFlagEndsTheThreadAfterTheNextConnection) {
  std::atomic<bool> closing{false};
  auto options = Options();
  options.closing = &closing;
  common::EventListener l(options);
  uint16_t port = StartListening(l);
  // Set only once the listener is up, so the next connection is the one that meets the flag: it
  // gets no echo and no delivery, and the thread ends with 1.
  closing = true;
  EXPECT_TRUE(Exchange(port, {EventPacket(4, 2000)}, 1000).empty());
  EXPECT_TRUE(l.WaitForEnd(2000));
  EXPECT_EQ(l.Result(), 1);
  EXPECT_EQ(deliveries_.size(), 0u);
}
