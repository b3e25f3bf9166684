// Serial ports over a socat pseudo-terminal pair, with a fake modem on the
// far end.
#include <atomic>
#include <cerrno>
#include <gtest/gtest.h>
#include <thread>

#include "clients/platform/serial.h"
#include "tests/clients/support/pty_pair.h"

using namespace plat;

using clienttest::PtyPair;

TEST(Serial, LineSettingsInTermios) {
  struct Case {
    SerialLine line, back;
  } cases[] = {
      {{9600, 8, 0, 0, 2}, {9600, 8, 0, 0, 2}},
      {{19200, 7, 2, 2, 4}, {19200, 7, 2, 2, 4}},
      {{2400, 7, 1, 0, 0}, {2400, 7, 1, 0, 0}},
      {{115200, 8, 3, 0, 0}, {115200, 8, 3, 0, 0}}, // mark
      {{300, 5, 4, 0, 0}, {300, 5, 4, 0, 0}},       // space
      {{1200, 6, 0, 1, 1}, {1200, 6, 0, 2, 0}},     // 1.5 stop bits go as two; DTR/DSR has no termios form
  };
  for (const auto &c : cases) {
    termios t{};
    ASSERT_EQ(LineToTermios(c.line, &t), 0);
    SerialLine got = LineFromTermios(t);
    EXPECT_EQ(got.baud, c.back.baud);
    EXPECT_EQ(got.data_bits, c.back.data_bits);
    EXPECT_EQ(got.parity, c.back.parity);
    EXPECT_EQ(got.stop_bits, c.back.stop_bits);
    EXPECT_EQ(got.flow, c.back.flow);
    EXPECT_EQ(t.c_cc[VSTART], 17);
    EXPECT_EQ(t.c_cc[VSTOP], 19);
  }
  termios t{};
  EXPECT_EQ(LineToTermios({12345, 8, 0, 0, 0}, &t), EINVAL);
  EXPECT_EQ(LineToTermios({9600, 9, 0, 0, 0}, &t), EINVAL);
  EXPECT_EQ(LineToTermios({9600, 8, 5, 0, 0}, &t), EINVAL);
}

TEST_F(PtyPair, SettingsReadBack) {
  // A pseudo-terminal keeps speed, stop bits and flow control; it always
  // runs 8 bits without parity, so those are checked above without a device.
  SerialPort port;
  ASSERT_EQ(port.Open(near_), 0);
  for (SerialLine line : {SerialLine{9600, 8, 0, 0, 2}, SerialLine{57600, 8, 0, 2, 4}}) {
    ASSERT_EQ(port.Configure(line), 0);
    SerialLine got;
    ASSERT_EQ(port.ReadLine(&got), 0);
    EXPECT_EQ(got.baud, line.baud);
    EXPECT_EQ(got.stop_bits, line.stop_bits);
    EXPECT_EQ(got.flow, line.flow);
  }
  EXPECT_EQ(port.Configure({12345, 8, 0, 0, 0}), EINVAL);
  port.SetDtr(true); // best effort: a pty has no modem lines
}

TEST_F(PtyPair, TalksToAFakeModemWithBoundedReads) {
  std::atomic<bool> done{false};
  std::thread modem([&] {
    SerialPort line;
    if (line.Open(far_) != 0 || line.Configure({19200, 8, 0, 0, 0}) != 0) return;
    std::string heard;
    char buf[64];
    while (!done && heard.find('\r') == std::string::npos) {
      long n = line.Read(buf, sizeof buf, 100);
      if (n > 0) heard.append(buf, size_t(n));
    }
    if (heard == "ATDT5551234\r") line.Write("\r\nOK\r\n", 6, 1000);
  });
  SerialPort port;
  ASSERT_EQ(port.Open(near_), 0);
  ASSERT_EQ(port.Configure({19200, 8, 0, 0, 0}), 0);
  EXPECT_EQ(port.Write("ATDT5551234\r", 12, 1000), 12);
  std::string answer;
  char buf[19];
  ASSERT_TRUE(clienttest::WaitUntil([&] {
    long n = port.Read(buf, sizeof buf, 100);
    if (n > 0) answer.append(buf, size_t(n));
    return answer.find("OK\r\n") != std::string::npos;
  }));
  EXPECT_EQ(answer, "\r\nOK\r\n");
  done = true;
  modem.join();

  // Nothing waiting: the read ends with 0 within its bound.
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(port.Read(buf, sizeof buf, 150), 0);
  auto took = std::chrono::steady_clock::now() - start;
  EXPECT_GE(took, std::chrono::milliseconds(140));
  EXPECT_LT(took, std::chrono::seconds(2));
  EXPECT_EQ(port.Waiting(), 0u);
}

TEST(Serial, PortNumbersAndDeadDevices) {
  PlatformSettings s;
  s.com_devices[0] = "/nonexistent/tty";
  SerialPort port;
  EXPECT_EQ(port.OpenPort(s, 0), ENODEV);
  EXPECT_EQ(port.OpenPort(s, 5), ENODEV); // the TELNET device is not here
  EXPECT_EQ(port.OpenPort(s, 1), ENOENT);
  EXPECT_FALSE(port.IsOpen());
  EXPECT_EQ(port.Write("x", 1, 10), -1);
  char c;
  EXPECT_EQ(port.Read(&c, 1, 10), 0);
}
