// The exchange against the real kivdrvd on a free loopback port: round
// trips, opening, reconnection, and (thread-safe build) concurrent threads
// on one descriptor. Built and run against both library builds.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <future>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <thread>
#include <vector>

#include "protocol/bytes.h"
#include "protocol/ioctl_header.h"
#include "protocol/qrc_codes.h"
#include "protocol/qrc_records.h"
#include "protocol/status.h"
#include "tests/support/driver_daemon.h"
#include "tests/support/ports.h"
#include "vxllib/vxl_exchange.h"

namespace {

namespace st = proto::status;
using namespace std::chrono_literals;

kivtest::DriverDaemon::Options on_port(uint16_t port) {
  kivtest::DriverDaemon::Options o;
  o.port = port;
  return o;
}

// Gives every test a daemon of its own and one open descriptor to it, so a test may stop or
// restart the daemon without disturbing the next.
class ExchangeDaemon : public ::testing::Test {
protected:
  // The order matters: the port is read once the daemon has started, and kivdevopen takes no port
  // argument, so vxl_ipcport has to be set before it.
  void SetUp() override {
    ASSERT_TRUE(daemon_.start()) << daemon_.describe();
    vxl::vxl_ipcport = daemon_.port();
    fd_ = vxl::kivdevopen();
    ASSERT_GE(fd_, 0);
  }
  void TearDown() override {
    // GoogleTest runs TearDown even after a fatal failure in SetUp, and fd_ is still -1 if the
    // daemon did not start.
    if (fd_ >= 0) vxl::kivdevclose(fd_);
  }
  // QRCIOC_GET_DRIVER_VERSION: its status, and the version in v.
  uint32_t version(proto::DriverVersion &v) {
    std::array<uint8_t, proto::DriverVersion::kSize> rec{};
    uint32_t rc = vxl::vxl_ioctl(fd_, proto::QRCIOC_GET_DRIVER_VERSION, rec.data());
    // The record is decoded whatever rc is, so v means something only when the returned status is
    // 0.
    proto::decode_fields(std::span<const uint8_t>(rec), v);
    return rc;
  }
  uint32_t version() {
    proto::DriverVersion v;
    return version(v);
  }
  // QRCIOC_HBAIOCTL with data; the daemon answers 0xF22B with the data back.
  uint32_t hba(std::vector<uint8_t> &data, uint32_t length) {
    std::array<uint8_t, 32> rec{};
    // The length at byte 20 is separate from data.size(), so a test can announce more bytes than
    // the buffer it passes.
    proto::put_u32le(&rec[20], length);
    return vxl::vxl_ioctl(fd_, proto::QRCIOC_HBAIOCTL, rec.data(), data.data(), data.size());
  }

  kivtest::DriverDaemon daemon_;
  int fd_ = -1;
};

TEST_F(ExchangeDaemon, VersionAndSystemInformation) {
  proto::DriverVersion v;
  EXPECT_EQ(version(v), 0u);
  EXPECT_NE(v.major | v.minor, 0);

  std::array<uint8_t, proto::Tka::kSize> rec{};
  // The filler makes bytes the reply did not reach recognisable; byte 100 is checked against it
  // below.
  rec.fill(0xEE);
  EXPECT_EQ(vxl::vxl_ioctl(fd_, proto::QRCIOC_GETSYSINFO, rec.data()), 0u);
  proto::Tka tka;
  ASSERT_TRUE(proto::decode_fields(std::span<const uint8_t>(rec), tka));
  EXPECT_EQ(tka.status, 0u);
  EXPECT_NE(rec[100], 0xEE) << "the whole record came back";
}

TEST_F(ExchangeDaemon, DaemonStatusesAreReturned) {
  std::array<uint8_t, proto::TraceIntervalRecord::kSize> interval{}; // interval 0
  EXPECT_EQ(vxl::vxl_ioctl(fd_, proto::QRCIOC_SETTRACEINTERVAL, interval.data()), st::kIntervalZero);
  // The same status is expected twice: as the return value and in the first word of the caller's
  // record.
  EXPECT_EQ(proto::get_u32le(interval.data()), st::kIntervalZero);
  std::array<uint8_t, 0x100> unknown{};
  EXPECT_EQ(vxl::vxl_ioctl(fd_, 0x21004D0C, unknown.data()), st::kUnknownRequest);
  // A code whose record holds no status word: the reply header's status.
  for (uint32_t code : {0x20004499u, 0x20034499u}) {
    // The record size sits from bit 16 of the code up, as 0x21004D0C above goes with 0x100 bytes.
    // These two codes therefore have records of 0 and 3 bytes, too short for a 4-byte status.
    std::array<uint8_t, 3> shorter{};
    EXPECT_EQ(vxl::vxl_ioctl(fd_, code, shorter.data()), st::kUnknownRequest) << std::hex << code;
  }
}

TEST_F(ExchangeDaemon, CallersPointerComesBackWithoutData) {
  // No data back (length 0): the caller's own value, not the wire's flag.
  for (uint32_t pointer : {0u, 0xCAFEu}) {
    // Byte 20 stays 0, so no data counts although a buffer is passed. Pointer value 0 would show a
    // flag left behind in the field, and 0xCAFE would show a field that was cleared.
    std::array<uint8_t, 32> rec{};
    proto::put_u32le(&rec[24], pointer);
    std::array<uint8_t, 8> data{};
    EXPECT_EQ(vxl::vxl_ioctl(fd_, proto::QRCIOC_HBAIOCTL, rec.data(), data.data(), data.size()),
              st::kHbaIoctlNotImpl);
    EXPECT_EQ(proto::get_u32le(&rec[24]), pointer);
  }
}

TEST_F(ExchangeDaemon, DataComesBackByTheRecordsLength) {
  std::vector<uint8_t> data(4096);
  for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 7);
  // The reply is written over the buffer that was sent, so the comparison needs a copy.
  const auto sent = data;
  std::array<uint8_t, 32> rec{};
  proto::put_u32le(&rec[20], 4096);
  EXPECT_EQ(vxl::vxl_ioctl(fd_, proto::QRCIOC_HBAIOCTL, rec.data(), data.data(), data.size()), st::kHbaIoctlNotImpl);
  EXPECT_EQ(proto::get_u32le(&rec[20]), 4096u);
  EXPECT_EQ(data, sent);
}

TEST_F(ExchangeDaemon, LargestRequestArrivesIntactAndLargerOnesAreRefused) {
  const uint32_t largest = proto::kIoctlMaxClientPayload - 32; // 16364 with the record
  std::vector<uint8_t> data(largest);
  // Mixing in the high byte makes neighbouring 256-byte blocks differ: index 0 gives 0 and index
  // 256 gives 1. A block lost or moved would show, which a plain i & 0xFF pattern would hide.
  for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i ^ (i >> 8));
  const auto sent = data;
  EXPECT_EQ(hba(data, largest), st::kHbaIoctlNotImpl);
  EXPECT_EQ(data, sent);

  // One byte more makes 16333 + 32 = 16365, just over the limit.
  data.resize(largest + 1);
  EXPECT_EQ(hba(data, largest + 1), st::kRequestTooBig);
  // In 32 bits 0xFFFFFFF0 + 32 wraps to 16, which would pass a size check, so the sum must not be
  // taken in that width.
  EXPECT_EQ(hba(data, 0xFFFFFFF0), st::kRequestTooBig);
  EXPECT_EQ(vxl::vxl_errno, st::kRequestTooBig);
  EXPECT_EQ(version(), 0u) << "the next exchange is in step";
}

TEST_F(ExchangeDaemon, LibrarySocketHasNoDelay) {
  int on = 0;
  socklen_t len = sizeof on;
  ASSERT_EQ(getsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &on, &len), 0);
  EXPECT_EQ(on, 1);
  // Linger on with a time of 0 makes close reset the connection at once instead of leaving it in
  // TIME_WAIT.
  linger l{};
  len = sizeof l;
  ASSERT_EQ(getsockopt(fd_, SOL_SOCKET, SO_LINGER, &l, &len), 0);
  EXPECT_EQ(l.l_onoff, 1);
  EXPECT_EQ(l.l_linger, 0);
}

TEST_F(ExchangeDaemon, RestartedDaemonIsReconnectedUnseen) {
  EXPECT_EQ(version(), 0u);
  // The port is kept before the stop, because the second daemon must listen where vxl_ipcport
  // still points.
  const uint16_t port = daemon_.port();
  ASSERT_TRUE(daemon_.stop().has_value());
  kivtest::DriverDaemon again(on_port(port));
  ASSERT_TRUE(again.start()) << again.describe();
  const int fd_before = fd_;
  EXPECT_EQ(version(), 0u);
  EXPECT_EQ(fd_, fd_before);
  // getpeername fails on an unconnected socket, so success here shows that the old descriptor
  // number has a live peer again.
  sockaddr_in peer{};
  socklen_t len = sizeof peer;
  ASSERT_EQ(getpeername(fd_before, reinterpret_cast<sockaddr *>(&peer), &len), 0);
  EXPECT_EQ(ntohs(peer.sin_port), port) << "the same number carries the new connection";
}

TEST_F(ExchangeDaemon, GoneDaemonFailsAtOnceThenReconnects) {
  const uint16_t port = daemon_.port();
  ASSERT_TRUE(daemon_.stop().has_value());
  // The limit of one second tells a single attempt from the retry loop of kivdevopen, which sleeps
  // between its attempts.
  auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(version(), st::kReconnectFailed);
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 1s) << "one attempt, no waiting";
  EXPECT_EQ(version(), st::kReconnectFailed) << "still broken, tried again";

  kivtest::DriverDaemon again(on_port(port));
  ASSERT_TRUE(again.start()) << again.describe();
  // The same descriptor recovers without a new kivdevopen, even after two failed requests.
  EXPECT_EQ(version(), 0u);
}

TEST(ExchangeOpen, WaitsForADaemonThatComesUpLater) {
  const uint16_t port = kivtest::free_loopback_port();
  vxl::vxl_ipcport = port;
  // Being static, the counter can be used by the sleep hook without a capture.
  static std::atomic<int> attempts{0};
  vxl::vxl_set_open_sleep([](unsigned) {
    ++attempts;
    std::this_thread::sleep_for(50ms);
  });
  // kivdevopen blocks while it retries, so it runs on its own thread while this one starts the
  // daemon.
  auto opened = std::async(std::launch::async, [] { return vxl::kivdevopen(); });
  // Two sleeps mean that two attempts have already failed before the daemon exists. From the first
  // one, kOpenAttempts - 1 sleeps of 50 ms limit how long the daemon may take to come up.
  ASSERT_TRUE(kivtest::wait_until([] { return attempts >= 2; }, 10s));
  kivtest::DriverDaemon daemon(on_port(port));
  ASSERT_TRUE(daemon.start()) << daemon.describe();
  int fd = opened.get();
  ASSERT_GE(fd, 0);
  std::array<uint8_t, proto::DriverVersion::kSize> rec{};
  EXPECT_EQ(vxl::vxl_ioctl(fd, proto::QRCIOC_GET_DRIVER_VERSION, rec.data()), 0u);
  vxl::kivdevclose(fd);
  // The hook belongs to the whole process and would otherwise stay in place for later tests.
  vxl::vxl_set_open_sleep(nullptr);
}

// Thread-safe build: threads sharing one descriptor each get their own reply.
TEST_F(ExchangeDaemon, ConcurrentThreadsGetTheirOwnReplies) {
  if (!vxl::vxl_thread_safe()) GTEST_SKIP() << "the plain build is for single-threaded programs";
  std::vector<std::thread> threads;
  std::atomic<int> mismatches{0}, failures{0};
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 100; ++i) {
        // Each thread has its own size (512, 612, 712 or 812 bytes), so another thread's reply
        // cannot match. The fill changes with i, so a thread's own earlier reply cannot either.
        std::vector<uint8_t> data(512 + t * 100, uint8_t(t * 50 + i));
        const auto sent = data;
        std::array<uint8_t, 32> rec{};
        proto::put_u32le(&rec[20], uint32_t(data.size()));
        if (vxl::vxl_ioctl(fd_, proto::QRCIOC_HBAIOCTL, rec.data(), data.data(), data.size()) != st::kHbaIoctlNotImpl)
          ++failures;
        else if (data != sent || proto::get_u32le(&rec[20]) != sent.size())
          ++mismatches;
      }
    });
  }
  for (auto &th : threads) th.join();
  EXPECT_EQ(failures, 0);
  EXPECT_EQ(mismatches, 0);
}

} // namespace
