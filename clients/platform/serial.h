// Serial ports over termios, standing in for the platform's COM ports.
//
// COM1-COM4 name device paths from "platform.ini"; port 5 and up is the
// TELNET device it names: a pseudo-terminal (a terminal device like the
// others) or the Unix socket of a line redirector (a stream with no line
// settings of its own: the redirector's far end has them). Waits use
// poll() and are bounded by the caller's time-out. Modem lines (DTR) are
// best effort: pseudo-terminals and sockets have none, and their refusal
// is ignored.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <termios.h>

#include "clients/platform/platform_settings.h"

namespace plat {

// Line settings with the platform's codes.
struct SerialLine {
  uint32_t baud = 19200;
  uint8_t data_bits = 8;  // 5-8
  uint8_t parity = 0;     // 0 none, 1 odd, 2 even, 3 mark, 4 space
  uint8_t stop_bits = 0;  // 0 one, 1 one and a half (sent as two), 2 two
  uint8_t flow = 0;       // bit 0 DTR/DSR (no termios form), bit 1 RTS/CTS, bit 2 XON/XOFF
};

// Puts line into t (raw mode, receiver on, XON 17 / XOFF 19). 0, or EINVAL
// for a baud rate or size that termios does not have (t unchanged).
int LineToTermios(const SerialLine &line, termios *t);
// The line settings t holds.
SerialLine LineFromTermios(const termios &t);

class SerialPort {
public:
  SerialPort() = default;
  ~SerialPort();
  SerialPort(const SerialPort &) = delete;
  SerialPort &operator=(const SerialPort &) = delete;

  // Opens the device for reading and writing, exclusively; a Unix socket
  // is connected to. 0 or errno.
  int Open(const std::string &device);
  // Opens COM<port> (1-4) or, for 5 and up, the TELNET device from
  // settings. ENODEV for 0, and for 5 and up when settings name no TELNET
  // device.
  int OpenPort(const PlatformSettings &settings, int port);
  void Close();
  bool IsOpen() const { return fd_ >= 0; }
  // The open device's descriptor (the port handle), -1 when closed.
  int Descriptor() const { return fd_; }

  // Applies line (raw mode, receiver on, XON 17 / XOFF 19). 0, EINVAL for
  // a baud rate or size termios does not have, else errno. On a socket
  // only checks line (the redirector keeps the line settings).
  int Configure(const SerialLine &line);
  // Reads the settings back from the device. 0 or errno.
  int ReadLine(SerialLine *line) const;

  // Writes up to length bytes within timeout_ms; the count written, -1 on error.
  long Write(const void *data, size_t length, int timeout_ms);
  // Reads what arrives within timeout_ms, at most max bytes; 0 when nothing came.
  long Read(void *buffer, size_t max, int timeout_ms);
  // Bytes waiting in the input queue (0 on error).
  size_t Waiting() const;
  // Raises or drops DTR. 0, or errno (ENOTTY, EINVAL on lines without it).
  int SetDtr(bool on);
  // Drops what is queued both ways.
  void Purge();

private:
  int fd_ = -1;
  bool socket_ = false; // the device is a Unix socket
};

} // namespace plat
