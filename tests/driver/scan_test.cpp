// The scan requests over the stand-in scans, the monitor's start and the
// connection-thread pool.
#include <thread>

#include "daemon_test_util.h"
#include "protocol/status.h"

using namespace drvtest;
using namespace kivtest;

// Two connections race for the first bus scan and a third asks after both are answered; all three
// get status 0 from a single scan.
TEST(DaemonScan, ConcurrentBusScansRunOneScanAndStartOneMonitor) {
  DriverDaemon d;
  ASSERT_TRUE(d.start()) << d.describe();
  // Starting at 1 means a 0 can only have come from a reply. Each thread writes its own element,
  // read only after the joins.
  uint32_t status[2] = {1, 1};
  std::thread a([&] {
    Conn c(d.port());
    status[0] = must_exchange(c.fd, proto::QRCIOC_BUSCAN, Bytes(4, 0)).reply.header.status;
  });
  std::thread b([&] {
    Conn c(d.port());
    status[1] = must_exchange(c.fd, proto::QRCIOC_BUSCAN, Bytes(4, 0)).reply.header.status;
  });
  a.join();
  b.join();
  EXPECT_EQ(status[0], 0u);
  EXPECT_EQ(status[1], 0u);
  {
    Conn later(d.port());
    auto x = must_exchange(later.fd, proto::QRCIOC_BUSCAN, Bytes(4, 0));
    EXPECT_EQ(x.reply.header.status, 0u);
    auto info = must_exchange(later.fd, proto::QRCIOC_GETSYSINFO, Bytes(256, 0));
    EXPECT_EQ(info.reply.payload.at(158), 1); // tka_UserScanDone
    EXPECT_EQ(info.reply.payload.at(157), 0); // tka_UserScanning
  }
  // The monitor's line may come later than the scan replies, so the log is copied only once it is
  // there.
  ASSERT_TRUE(d.wait_for_log("ThdTimer"));
  std::string log = d.log_text();
  EXPECT_EQ(count_of(log, "user scan"), 1u);
  EXPECT_EQ(count_of(log, "ThdTimer"), 1u);
  EXPECT_EQ(count_of(log, "starting the health monitor"), 1u);
}

TEST(DaemonScan, ForcedAndDeviceScansAnswerZero) {
  DriverDaemon d;
  ASSERT_TRUE(d.start()) << d.describe();
  Conn c(d.port());
  EXPECT_EQ(must_exchange(c.fd, proto::QRCIOC_BUSCAN, Bytes(4, 0)).reply.header.status, 0u);
  EXPECT_EQ(must_exchange(c.fd, proto::QRCIOC_FORCEBUSCANASYNC, Bytes(4, 0)).reply.header.status, 0u);
  EXPECT_EQ(must_exchange(c.fd, proto::QRCIOC_SYSDEVSCAN, Bytes(4, 0)).reply.header.status, 0u);
  // The forced scan is itself a user scan: the next bus scan waits for it
  // (or finds it done) and runs none of its own.
  EXPECT_EQ(must_exchange(c.fd, proto::QRCIOC_BUSCAN, Bytes(4, 0)).reply.header.status, 0u);
  ASSERT_TRUE(d.wait_for_log("ThdTimer"));
  // Four requests leave one such line: neither the forced scan, the device scan nor the second bus
  // scan adds another.
  EXPECT_EQ(count_of(d.log_text(), "user scan"), 1u);
  EXPECT_EQ(count_of(d.log_text(), "ThdTimer"), 1u);
}

TEST(DaemonScan, ANewConnectionReusesTheFreeEntry) {
  DriverDaemon d;
  ASSERT_TRUE(d.start()) << d.describe();
  {
    Conn c(d.port());
    must_exchange(c.fd, proto::QRCIOC_GETSYSTIME, Bytes(32, 0));
  }
  // The entry is free only when the first connection's thread has left it; connecting sooner could
  // start a second thread.
  ASSERT_TRUE(d.wait_for_log("notice: thread exiting"));
  Conn again(d.port());
  // A completed exchange shows the second connection is being served, so its log line is due
  // before the text is read.
  must_exchange(again.fd, proto::QRCIOC_GETSYSTIME, Bytes(32, 0));
  std::string log = d.log_text();
  EXPECT_EQ(count_of(log, "new thread"), 1u);
  EXPECT_EQ(count_of(log, "Reusing thread entry #0"), 1u);
}
