// Seventy servers on seventy loopback addresses, held by one listener that
// answers only when told: at most 64 probes run at once, the rest start as
// the first ones end, and a late answer leaves what the view gathered
// meanwhile (sign-on pair, selection, activity, event time).
#include <QCoreApplication>
#include <condition_variable>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <set>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "protocol/bytes.h"
#include "tests/clients/san_views_tests/views_fixture.h"

using namespace viewtest;
using namespace std::chrono_literals;

namespace {

// Listens on every address of port; each connection's server information
// request is answered once its address is released.
class HoldingServer {
public:
  explicit HoldingServer(uint16_t port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    // The zeroed address is INADDR_ANY, so this one socket takes connections to each 127.0.0.x the
    // test dials.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    ok_ = ::bind(fd_, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0 && ::listen(fd_, 128) == 0;
    accept_ = std::thread([this] {
      for (int c; (c = ::accept(fd_, nullptr, nullptr)) >= 0;) {
        // The lock covers both counts and the thread's start, so Serve, which takes the same lock
        // to lower open_, cannot do so before the connection is counted.
        std::lock_guard<std::mutex> hold(lock_);
        ++accepted_;
        max_open_ = std::max(max_open_, ++open_);
        served_.emplace_back([this, c] { Serve(c); });
      }
    });
  }
  // A failed assertion can end the test with connections still waiting for a release; stopping_
  // wakes them and they close unanswered.
  ~HoldingServer() {
    {
      std::lock_guard<std::mutex> hold(lock_);
      stopping_ = true;
    }
    changed_.notify_all();
    ::shutdown(fd_, SHUT_RDWR);
    // Once the accept thread has ended nothing more is added to served_, so the loop below needs
    // no lock. It must not hold one, as each Serve takes it before it returns.
    accept_.join();
    for (std::thread &t : served_) t.join();
    ::close(fd_);
  }
  bool ok() const { return ok_; }
  void Release(uint32_t address) {
    std::lock_guard<std::mutex> hold(lock_);
    released_.insert(address);
    changed_.notify_all();
  }
  void ReleaseAll() {
    std::lock_guard<std::mutex> hold(lock_);
    all_ = true;
    changed_.notify_all();
  }
  int Open() { return Locked([&] { return open_; }); }
  int MaxOpen() { return Locked([&] { return max_open_; }); }
  int Accepted() { return Locked([&] { return accepted_; }); }

private:
  template <typename F> int Locked(F f) {
    std::lock_guard<std::mutex> hold(lock_);
    return f();
  }
  // Runs on one thread per connection. A request that ends before 16 bytes gets no answer and the
  // connection is closed.
  void Serve(int c) {
    sockaddr_in local{};
    // The listener is bound to no single address, so the connection's local end tells which server
    // the client dialed. It stays in network byte order, the form Release has to be given.
    socklen_t len = sizeof local;
    ::getsockname(c, reinterpret_cast<sockaddr *>(&local), &len);
    Bytes request(16);
    if (::recv(c, request.data(), 16, MSG_WAITALL) == 16) {
      std::unique_lock<std::mutex> hold(lock_);
      changed_.wait(hold, [&] { return stopping_ || all_ || released_.count(local.sin_addr.s_addr); });
      const bool answer = !stopping_;
      // Unlocked before the send and the blocking read, or one answered connection would hold up
      // the accepting, counting and releasing of the others.
      hold.unlock();
      if (answer) {
        const Bytes reply = ServerInfoReply(request, "HOLD", {});
        ::send(c, reply.data(), reply.size(), MSG_NOSIGNAL);
        char end;
        ::recv(c, &end, 1, 0); // until the probe closes
      }
    }
    ::close(c);
    std::lock_guard<std::mutex> hold(lock_);
    --open_;
  }

  int fd_ = -1;
  bool ok_ = false;
  std::mutex lock_;
  std::condition_variable changed_;
  std::set<uint32_t> released_;
  bool all_ = false, stopping_ = false;
  int open_ = 0, max_open_ = 0, accepted_ = 0;
  std::thread accept_;
  std::vector<std::thread> served_;
};

} // namespace

TEST_F(ViewsTest, SixtyFourProbesRunAtOnceAndALateAnswerKeepsWhatWasGathered) {
  const uint16_t port = PortFreeOnAllAddresses();
  HoldingServer holder(port);
  ASSERT_TRUE(holder.ok());
  std::string group = "Many=";
  for (int i = 10; i < 80; ++i) group += "127.0.0." + std::to_string(i) + ";";
  SeedGroups(port, {group}, "Many");
  StartUp();
  ASSERT_EQ(View().ServerCount(), 70);
  // Nothing is released yet, so 64 connections stay open and six servers wait for a place.
  ASSERT_TRUE(PumpFor([&] { return holder.Open() == 64; }, 20s)) << holder.Open();

  // While the first server waits for its answer, the view gathers.
  san::CServerStatus &first = Record(0);
  View().SetServerLoginIndex(0, 3);
  View().SetControllerActivity(0, 2, san::kLongOpConsistencyCheck);
  View().Select(0);
  first.lastEventTime = 1234;

  holder.Release(Address("127.0.0.10"));
  // One answer frees one place, so the accepted count goes from 64 to 65 while the other 63 are
  // still held.
  ASSERT_TRUE(PumpFor([&] { return first.probeState == san::kProbeOnline && holder.Accepted() == 65; }, 20s));
  EXPECT_EQ(holder.MaxOpen(), 64);
  // The name comes from the reply, which shows that the answer was written to the record before
  // the gathered values are compared.
  EXPECT_EQ(first.osName, "HOLD");
  EXPECT_EQ(first.loginIndex, 3);
  EXPECT_EQ(first.selected, 1u);
  EXPECT_EQ(first.activity[2].longOperation, san::kLongOpConsistencyCheck);
  EXPECT_EQ(first.lastEventTime, 1234u);

  holder.ReleaseAll();
  EXPECT_TRUE(WaitProbed(30s));
  // Seventy connections for seventy servers: no server was probed twice.
  EXPECT_EQ(holder.Accepted(), 70);
  EXPECT_EQ(holder.MaxOpen(), 64);
  EXPECT_EQ(Record(69).probeState, san::kProbeOnline);
}
