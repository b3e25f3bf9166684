// A page through the serial channel to a fake modem on a pseudo-terminal.
#include <gtest/gtest.h>

#include "clients/common/events/comm_channel.h"
#include "clients/san/shell/client_app.h"
#include "tests/clients/support/pty_pair.h"

using namespace san;
using clienttest::PtyPair;

// The test holds both ends of one line: near_ is the program's first com device and far_ is opened
// as the modem, so what SendPager writes can be read back.
TEST_F(PtyPair, SendPagerWritesTheModemStringsAndWaits) {
  plat::FakeClock clock;
  common::CommEnvironment env;
  env.platform.com_devices[0] = near_;
  env.clock = &clock;
  common::InitCommChannel(nullptr, [](common::CommLineSettings &line) { line.port = 1; }, env);
  ASSERT_EQ(common::OpenCommPort(), 1);
  plat::SerialPort modem;
  ASSERT_EQ(modem.Open(far_), 0);
  ASSERT_EQ(modem.Configure({19200, 8, 0, 0, 0}), 0);

  CClientApp app;
  CPagerRecipient r{"ATDT", "5551234", "#", ",,,,", "ATZ", "ATH0", "<", ">", "..", 1, 1};
  app.SendPager(r, "Disk failed");
  const std::string want = "ATZ\rATDT5551234#,,,,<Disk failed>..\rATH0\r";
  std::string heard;
  char buf[64];
  // One read may bring only part of the text. Waiting for its length rather than its content lets
  // a wrong text end the wait and show in the comparison below.
  ASSERT_TRUE(clienttest::WaitUntil([&] {
    long n = modem.Read(buf, sizeof buf, 50);
    if (n > 0) heard.append(buf, size_t(n));
    return heard.size() >= want.size();
  }));
  EXPECT_EQ(heard, want);
  EXPECT_EQ(clock.Sleeps(), (std::vector<uint32_t>{1000, 18000, 5000}));

  // No number, or not enabled: nothing goes out.
  r.enabled = 0;
  app.SendPager(r, "x");
  r.enabled = 1;
  r.number.clear();
  app.SendPager(r, "x");
  // A single read after both calls covers both: it must find nothing from either.
  EXPECT_EQ(modem.Read(buf, sizeof buf, 100), 0);
  EXPECT_EQ(common::CloseCommChannel(), 1);
}
