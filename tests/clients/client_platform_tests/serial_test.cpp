// Serial ports over a socat pseudo-terminal pair, with a fake modem on the
// far end.
#include <atomic>
#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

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
  EXPECT_EQ(port.OpenPort(s, 5), ENODEV); // platform.ini names no TELNET device
  s.telnet_device = "/nonexistent/telnet";
  EXPECT_EQ(port.OpenPort(s, 9), ENOENT);
  EXPECT_EQ(port.OpenPort(s, 1), ENOENT);
  EXPECT_FALSE(port.IsOpen());
  EXPECT_EQ(port.Write("x", 1, 10), -1);
  char c;
  EXPECT_EQ(port.Read(&c, 1, 10), 0);
}

// Port 5 and up open the TELNET device: a pseudo-terminal like the COM
// ports, or the Unix socket a line redirector listens on, which takes the
// line settings as given (the redirector's far end has them) and carries
// the bytes both ways.
TEST_F(PtyPair, TheTelnetDeviceIsAPseudoTerminalOrARedirectorsSocket) {
  PlatformSettings settings;
  settings.telnet_device = near_;
  SerialPort pty, modem;
  ASSERT_EQ(pty.OpenPort(settings, 5), 0);
  ASSERT_EQ(pty.Configure({19200, 8, 0, 0, 0}), 0);
  ASSERT_EQ(modem.Open(far_), 0);
  ASSERT_EQ(modem.Configure({19200, 8, 0, 0, 0}), 0);
  EXPECT_EQ(pty.Write("ATZ\r", 4, 1000), 4);
  char buf[16];
  std::string heard;
  ASSERT_TRUE(clienttest::WaitUntil([&] {
    const long n = modem.Read(buf, sizeof buf, 50);
    if (n > 0) heard.append(buf, size_t(n));
    return heard.size() >= 4;
  }));
  EXPECT_EQ(heard, "ATZ\r");

  settings.telnet_device = dir_.file("redirector.sock");
  int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(listener, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, settings.telnet_device.c_str(), sizeof address.sun_path - 1);
  ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr *>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(listener, 1), 0);
  SerialPort line;
  ASSERT_EQ(line.OpenPort(settings, 5), 0);
  const int far = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  ASSERT_GE(far, 0);
  EXPECT_EQ(line.Configure({19200, 8, 0, 0, 0}), 0);
  EXPECT_EQ(line.Configure({12345, 8, 0, 0, 0}), EINVAL); // still checked
  EXPECT_NE(line.SetDtr(true), 0);                        // no modem lines
  EXPECT_EQ(line.Write("ATDT1\r", 6, 1000), 6);
  char got[6];
  EXPECT_EQ(::recv(far, got, sizeof got, MSG_WAITALL), 6);
  EXPECT_EQ(std::string(got, 6), "ATDT1\r");
  ASSERT_EQ(::send(far, "OK\r\n", 4, 0), 4);
  ASSERT_TRUE(clienttest::WaitUntil([&] { return line.Waiting() == 4; }));
  EXPECT_EQ(line.Read(buf, sizeof buf, 1000), 4);
  EXPECT_EQ(std::string(buf, 4), "OK\r\n");
  ASSERT_EQ(::send(far, "junk", 4, 0), 4);
  ASSERT_TRUE(clienttest::WaitUntil([&] { return line.Waiting() == 4; }));
  line.Purge();
  EXPECT_EQ(line.Waiting(), 0u);
  line.Close();
  ::close(far);
  ::close(listener);
}
