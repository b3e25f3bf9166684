// Every link socket keeps its time limits against a hostile server: a
// server that accepts and never answers, one that stops mid-reply, and one
// whose connection never completes; probes of silent servers end and free
// their threads for the next servers; the client's close ends every wait.
// An address that names no server is never connected to.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <future>
#include <memory>
#include <mutex>
#include <poll.h>
#include <thread>

#include "clients/common/link/link_end.h"
#include "clients/common/link/probe_threads.h"
#include "clients/common/link/server_names.h"
#include "protocol/bytes.h"
#include "tests/clients/support/client_test_support.h"
#include "tests/clients/support/fake_server.h"
#include "tests/clients/support/silent_server.h"
#include "tests/support/ports.h"

using namespace std::chrono_literals;
using clienttest::Bytes;

namespace {

constexpr common::LinkDeadlines kShort{400, 400};

// Runs one exchange (a 16-byte request) on a thread of its own; the
// outcome, or none when it has not ended by the time a sound limit would
// long have ended it (the thread is then left to the process's end).
struct Outcome {
  int connect = 0;
  common::Reply reply{common::ReplyOutcome::Complete, 0};
  bool open_after = true;
};
std::optional<Outcome> Exchange(uint16_t port, std::chrono::seconds patience = 20s) {
  auto done = std::make_shared<std::promise<Outcome>>();
  auto result = done->get_future();
  std::thread([done, port] {
    Outcome o;
    common::LinkEnd link;
    o.connect = link.Connect(htonl(INADDR_LOOPBACK), htons(port));
    if (o.connect == 0) {
      std::array<uint8_t, 16384> buffer{};
      proto::put_u32le(&buffer[0], 16);
      buffer[4] = 49;
      if (link.Send(std::span(buffer).first(16)) == 16) o.reply = link.Receive(buffer);
      o.open_after = link.Socket() != plat::INVALID_SOCKET;
    }
    done->set_value(o);
  }).detach();
  if (result.wait_for(patience) != std::future_status::ready) return std::nullopt;
  return result.get();
}

// A listener that never accepts, its queue of one filled: the system
// drops further handshakes, so a connect to it waits for good.
struct FullQueue {
  FullQueue() {
    listener = kivtest::listen_loopback(port, 0);
    filler = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(port);
    ::connect(filler, reinterpret_cast<sockaddr *>(&to), sizeof to);
    pollfd p{filler, POLLOUT, 0};
    EXPECT_EQ(::poll(&p, 1, 10000), 1) << "the queue's one place was not taken";
  }
  ~FullQueue() {
    ::close(filler);
    ::close(listener);
  }
  uint16_t port = 0;
  int listener = -1, filler = -1;
};

class LinkDeadlines : public ::testing::Test {
protected:
  LinkDeadlines() {
    plat::LoadSocketLibrary();
    saved_ = common::CurrentLinkDeadlines();
    common::SetLinkDeadlines(kShort);
  }
  ~LinkDeadlines() override { common::SetLinkDeadlines(saved_); }
  common::LinkDeadlines saved_;
};

} // namespace

TEST_F(LinkDeadlines, TheDefaultsOutlastTheSlowestServerAnswer) {
  // A fresh kivserv reaches kivdrvd in up to 62 tries a second apart.
  EXPECT_GT(saved_.reply_ms, 62000);
  EXPECT_GT(saved_.connect_ms, 7000);
}

TEST_F(LinkDeadlines, ASilentOrStalledServerEndsTheExchangeAndTheStream) {
  clienttest::SilentServer silent;
  clienttest::FakeServer stalled;
  // The header announces 100 bytes; 40 come, then nothing.
  stalled.Respond([](const Bytes &request) {
    Bytes part = clienttest::FakeServer::ReplyTo(request, 40);
    proto::put_u32le(&part[0], 100);
    return clienttest::FakeServer::One(part);
  });
  for (uint16_t port : {silent.port(), stalled.port()}) {
    SCOPED_TRACE(port);
    const auto o = Exchange(port);
    ASSERT_TRUE(o) << "the exchange did not end";
    EXPECT_EQ(o->connect, 0);
    EXPECT_EQ(o->reply.outcome, common::ReplyOutcome::ReceiveError);
    EXPECT_TRUE(o->reply.timed_out);
    // A late reply would be taken for the next request's.
    EXPECT_FALSE(o->open_after);
  }
  // A sound server is not cut short.
  clienttest::FakeServer sound;
  const auto o = Exchange(sound.port());
  ASSERT_TRUE(o);
  EXPECT_EQ(o->reply.outcome, common::ReplyOutcome::Complete);
  EXPECT_TRUE(o->open_after);
}

// Address 0 reaches whatever listens on this machine, and the mark of a
// host name that did not resolve is no address either: neither is tried.
TEST_F(LinkDeadlines, NoConnectionGoesToAnAddressThatNamesNoServer) {
  clienttest::SilentServer listening;
  for (uint32_t address : {uint32_t(0), common::kUnresolvedHost}) {
    SCOPED_TRACE(address);
    common::LinkEnd link;
    EXPECT_EQ(link.Connect(address, htons(listening.port())), -1);
    EXPECT_EQ(plat::LoadedSockets().WSAGetLastError(), plat::WSAEADDRNOTAVAIL);
  }
}

TEST_F(LinkDeadlines, AConnectThatNeverCompletesGivesUp) {
  // A listener that never accepts, with its queue full: the system drops
  // further handshakes, so a connect to it waits for good.
  FullQueue full;
  const auto o = Exchange(full.port);
  ASSERT_TRUE(o) << "the connect did not end";
  EXPECT_EQ(o->connect, -1);
}

TEST_F(LinkDeadlines, ProbesOfSilentServersEndAndFreeTheirThreads) {
  clienttest::SilentServer silent;
  clienttest::FakeServer healthy;
  // Every thread the pool holds probes the silent server; one more server
  // comes after them. What the threads write outlives the test, since a
  // thread that never ends is left to the process's end.
  const size_t count = common::ProbeThreadPool::kMaxProbeThreads + 1;
  struct Shared {
    std::mutex lock;
    std::vector<std::optional<common::ReplyOutcome>> outcomes;
  };
  auto shared = std::make_shared<Shared>();
  shared->outcomes.resize(count);
  auto job_for = [&](size_t position) -> std::function<void()> {
    const uint16_t port = position + 1 == count ? healthy.port() : silent.port();
    return [shared, position, port] {
      common::LinkEnd link;
      std::array<uint8_t, 16384> buffer{};
      proto::put_u32le(&buffer[0], 16);
      buffer[4] = 49;
      common::ReplyOutcome outcome = common::ReplyOutcome::ReceiveError;
      if (link.Connect(htonl(INADDR_LOOPBACK), htons(port)) == 0 && link.Send(std::span(buffer).first(16)) == 16)
        outcome = link.Receive(buffer).outcome;
      link.Disconnect();
      std::lock_guard hold(shared->lock);
      shared->outcomes[position] = outcome;
    };
  };
  common::ProbeThreadPool pool;
  size_t next = 0;
  pool.Start(count, &next, job_for);
  EXPECT_EQ(next, common::ProbeThreadPool::kMaxProbeThreads);
  // As the status view does on its timer: start what is left as threads end.
  auto all_ended = [&] {
    if (next < count) pool.Start(count, &next, job_for);
    std::lock_guard hold(shared->lock);
    for (const auto &o : shared->outcomes)
      if (!o) return false;
    return true;
  };
  ASSERT_TRUE(clienttest::WaitUntil(all_ended, 30s)) << "probes of the silent server hold their threads";
  EXPECT_EQ(*shared->outcomes.back(), common::ReplyOutcome::Complete);
  for (size_t i = 0; i + 1 < count; ++i) EXPECT_EQ(*shared->outcomes[i], common::ReplyOutcome::ReceiveError) << i;
}

TEST(LinkShutDown, TheCloseEndsEveryExchangeAndConnectUnderWay) {
  plat::LoadSocketLibrary();
  // The full limits: only the shut-down may end these waits in time.
  ASSERT_GT(common::CurrentLinkDeadlines().reply_ms, 60000);
  clienttest::SilentServer silent;
  FullQueue full;
  const uint16_t full_port = full.port;

  auto receiving = std::make_shared<std::promise<Outcome>>();
  auto connecting = std::make_shared<std::promise<Outcome>>();
  auto received = receiving->get_future(), connected = connecting->get_future();
  for (auto [done, port] : {std::pair{receiving, silent.port()}, std::pair{connecting, full_port}}) {
    std::thread([done, port] {
      Outcome o;
      common::LinkEnd link;
      o.connect = link.Connect(htonl(INADDR_LOOPBACK), htons(port));
      if (o.connect == 0) {
        std::array<uint8_t, 16384> buffer{};
        proto::put_u32le(&buffer[0], 16);
        o.reply = {common::ReplyOutcome::ReceiveError, 0};
        if (link.Send(std::span(buffer).first(16)) == 16) o.reply = link.Receive(buffer);
      }
      done->set_value(o);
    }).detach();
  }
  ASSERT_TRUE(clienttest::WaitUntil([&] { return silent.Accepted() == 1; }));
  common::ShutDownLinkSockets(true);
  const bool both_ended = received.wait_for(20s) == std::future_status::ready &&
                          connected.wait_for(20s) == std::future_status::ready;
  common::LinkEnd later;
  const int later_connect = later.Connect(htonl(INADDR_LOOPBACK), htons(silent.port()));
  common::ShutDownLinkSockets(false);
  ASSERT_TRUE(both_ended) << "a link wait outlived the close";
  EXPECT_NE(received.get().reply.outcome, common::ReplyOutcome::Complete);
  EXPECT_EQ(connected.get().connect, -1);
  EXPECT_EQ(later_connect, -1);
}
