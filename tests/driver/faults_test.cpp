// Bad frames and records, and the faults the daemon must survive.
#include <csignal>
#include <sys/resource.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include "daemon_test_util.h"
#include "protocol/status.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

using namespace drvtest;
using namespace kivtest;
namespace st = proto::status;

namespace {

uint32_t sysinfo_interval(int fd) {
  return must_exchange(fd, proto::QRCIOC_GETSYSINFO, Bytes(256, 0)).reply.payload.at(115);
}

} // namespace

TEST(DaemonFaults, TraceIntervalLimits) {
  DriverDaemon d;
  ASSERT_TRUE(d.start()) << d.describe();
  Conn c(d.port());
  struct Case { uint32_t interval; uint32_t status; uint32_t stored; };
  const Case cases[] = {{0, st::kIntervalZero, 7}, {255, 0, 255}, {256, st::kIntervalTooBig, 255},
                        {0xFFFFFFFF, st::kIntervalTooBig, 255}, {1, 0, 1}};
  for (const auto &cs : cases) {
    auto x = must_exchange(c.fd, proto::QRCIOC_SETTRACEINTERVAL, record_for(proto::QRCIOC_SETTRACEINTERVAL, cs.interval));
    EXPECT_EQ(x.reply.header.status, cs.status) << cs.interval;
    EXPECT_EQ(proto::get_u32le(x.reply.payload.data()), cs.status) << cs.interval;
    EXPECT_EQ(sysinfo_interval(c.fd), cs.stored) << cs.interval;
  }
}

TEST(DaemonFaults, ShortRecordsReadAsZeroNotAsOldBytes) {
  DriverDaemon d;
  ASSERT_TRUE(d.start()) << d.describe();
  Conn c(d.port());
  EXPECT_EQ(must_exchange(c.fd, proto::QRCIOC_SETTRACEINTERVAL, record_for(proto::QRCIOC_SETTRACEINTERVAL, 20))
                .reply.header.status,
            0u);
  // The same buffer next holds a 4-byte record: its interval reads as 0.
  auto x = must_exchange(c.fd, proto::QRCIOC_SETTRACEINTERVAL, Bytes(4, 0));
  EXPECT_EQ(x.reply.header.status, st::kIntervalZero);
  EXPECT_EQ(x.reply.payload.size(), 4u);
  EXPECT_EQ(sysinfo_interval(c.fd), 20u);
}

TEST(DaemonFaults, DataLengthBeyondThePayloadIsRefused) {
  DriverDaemon d;
  ASSERT_TRUE(d.start()) << d.describe();
  Conn c(d.port());
  struct Case { uint32_t code; size_t len_at, ptr_at; uint32_t length, pointer; size_t sent; uint32_t status; };
  const Case cases[] = {
      {proto::QRCIOC_HBAIOCTL, 20, 24, 100, 1, 32 + 8, st::kDataBeyondPayload},
      {proto::QRCIOC_HBAIOCTL, 20, 24, 0xFFFFFFFF, 1, 32, st::kDataBeyondPayload},
      {proto::QRCIOC_HBAIOCTL, 20, 24, 8, 1, 32 + 8, st::kHbaIoctlNotImpl},
      {proto::QRCIOC_HBAIOCTL, 20, 24, 100, 0, 32, st::kHbaIoctlNotImpl}, // pointer 0: no data, handler runs
      {proto::QRCIOC_USER_NCMD, 4, 20, 4096, 1, 100 + 16, st::kDataBeyondPayload},
  };
  for (const auto &cs : cases) {
    Bytes payload(cs.sent, 0);
    proto::put_u32le(&payload[cs.len_at], cs.length);
    proto::put_u32le(&payload[cs.ptr_at], cs.pointer);
    auto x = must_exchange(c.fd, cs.code, payload);
    EXPECT_EQ(x.reply.header.status, cs.status) << cs.length;
    EXPECT_EQ(x.reply.payload.size(), cs.sent);
    EXPECT_EQ(proto::get_u32le(x.reply.payload.data()), cs.status);
  }
}

TEST(DaemonFaults, AnOversizedFrameClosesOnlyItsConnection) {
  DriverDaemon d;
  ASSERT_TRUE(d.start()) << d.describe();
  Conn bystander(d.port());
  must_exchange(bystander.fd, proto::QRCIOC_GETSYSTIME, Bytes(32, 0));
  for (uint32_t size : {16385u, 0x80000000u, 0xFFFFFFFFu}) {
    Conn bad(d.port());
    ASSERT_TRUE(send_frame(bad.fd, proto::make_request_header(proto::QRCIOC_GETSYSINFO, size), Bytes(64, 0)));
    EXPECT_TRUE(peer_closed(bad.fd)) << size; // no acknowledgement, no reply
  }
  EXPECT_EQ(must_exchange(bystander.fd, proto::QRCIOC_GETSYSTIME, Bytes(32, 0)).reply.header.status, 0u);
  // A truncated frame gets no reply either; the daemon goes on.
  {
    Conn cut(d.port());
    ASSERT_TRUE(send_frame(cut.fd, proto::make_request_header(proto::QRCIOC_GETSYSINFO, 256), Bytes(100, 0)));
    shutdown(cut.fd, SHUT_WR);
    EXPECT_FALSE(read_message(cut.fd, 200).has_value() && read_message(cut.fd, 200)->header.is_reply());
  }
  Conn after(d.port());
  EXPECT_EQ(must_exchange(after.fd, proto::QRCIOC_GETSYSTIME, Bytes(32, 0)).reply.header.status, 0u);
}

TEST(DaemonFaults, FullPayloadIsServedAndTheReplyCapped) {
  DriverDaemon d;
  ASSERT_TRUE(d.start()) << d.describe();
  Conn c(d.port());
  // 16384 payload bytes are read whole; the reply carries at most 16364.
  Bytes big(16384, 0x11);
  auto x = must_exchange(c.fd, proto::QRCIOC_HBAIOCTL, big);
  EXPECT_EQ(x.reply.header.msgSize, 16364u);
  EXPECT_EQ(x.reply.payload.size(), 16364u);
  // Nothing is left behind on the connection.
  EXPECT_EQ(must_exchange(c.fd, proto::QRCIOC_GETSYSTIME, Bytes(32, 0)).reply.header.status, 0u);
}

TEST(DaemonFaults, NoOtherAddressWhenLoopbackIsUnavailable) {
  // In a private network namespace whose lo has lost 127.0.0.1, binding it
  // fails with EADDRNOTAVAIL: the command says so and nothing detaches.
  become_subreaper();
  TempDir dir;
  const std::string drop_loopback = "ip link set lo up && ip addr del 127.0.0.1/8 dev lo";
  ChildProcess probe("/usr/bin/unshare", {"-rn", "/bin/sh", "-c", drop_loopback}, {});
  if (probe.wait_exit(10s) != 0) GTEST_SKIP() << "private network namespaces are not permitted here";
  SpawnOptions so;
  so.env = {{"KIV_DRV_LOG", dir.file("log")}};
  so.stderr_path = dir.file("err");
  ChildProcess p("/usr/bin/unshare",
                 {"-rn", "/bin/sh", "-c", drop_loopback + " && exec " + bin_path("kivdrvd") + " -dm 0xff -ipc 43162"},
                 so);
  ASSERT_EQ(p.wait_exit(10s), 1);
  EXPECT_EQ(read_file(dir.file("err")), "kivdrvd: cannot listen on 127.0.0.1 port 43162: Cannot assign requested address\n");
  EXPECT_TRUE(child_pids().empty());
  std::string log = read_file(dir.file("log"));
  EXPECT_NE(log.find("cannot listen on 127.0.0.1 port 43162: Cannot assign requested address"), std::string::npos)
      << log;
  EXPECT_EQ(log.find("0.0.0.0"), std::string::npos);
}

TEST(DaemonFaults, RunningOutOfDescriptorsIsSurvived) {
  // The daemon inherits a low open-file limit; connections beyond it make
  // accept fail with EMFILE until some close.
  rlimit old{};
  getrlimit(RLIMIT_NOFILE, &old);
  rlimit low = old;
  low.rlim_cur = 12;
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
  DriverDaemon d;
  bool started = d.start();
  setrlimit(RLIMIT_NOFILE, &old);
  ASSERT_TRUE(started) << d.describe();
  {
    // Non-blocking connects: once the backlog is full they stay pending
    // instead of blocking the test.
    std::vector<int> many;
    for (int i = 0; i < 20; ++i) {
      int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
      sockaddr_in a{};
      a.sin_family = AF_INET;
      a.sin_port = htons(d.port());
      a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
      many.push_back(fd);
    }
    bool hit = d.wait_for_log("Too many open files; retrying");
    for (int fd : many) close(fd);
    ASSERT_TRUE(hit) << d.describe();
  }
  // The flood's connections close on the daemon's side one by one; until
  // they have, a new connection may still find no descriptor for its
  // peer's rights and be answered "Not super-user". Served again means a
  // request answered in full once they are gone.
  uint16_t last_status = 0xFFFF;
  bool served = wait_until(
      [&] {
        Conn c(d.port());
        if (c.fd < 0) return false;
        auto x = kivtest::exchange(c.fd, proto::QRCIOC_GETSYSTIME, Bytes(32, 0));
        if (!x) return false;
        last_status = x->reply.header.status;
        return last_status == 0;
      },
      10s);
  EXPECT_TRUE(served) << "last status " << last_status << "\n" << d.describe();
  EXPECT_EQ(d.stop(), 0);
}
