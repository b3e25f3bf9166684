/*
 * Drives a serial line, or a Unix stream socket standing in for one, through a single descriptor.
 * Open tells the two apart by file type and records it in socket_, which later calls check where
 * they differ. Both kinds are non-blocking, so Read and Write try the transfer first and go to
 * WaitReady only when nothing moved. LineToTermios and LineFromTermios translate settings in
 * opposite directions through kBauds, and Configure applies them to a port already open.
 */
#include "clients/platform/serial.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <cstring>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace plat {
namespace {

struct BaudCode {
  uint32_t baud;
  speed_t code;
};
// Searched both ways: a rate not listed is refused when set and read back as 0.
constexpr BaudCode kBauds[] = {
    {50, B50}, {75, B75}, {110, B110}, {134, B134}, {150, B150}, {200, B200}, {300, B300},
    {600, B600}, {1200, B1200}, {1800, B1800}, {2400, B2400}, {4800, B4800}, {9600, B9600},
    {19200, B19200}, {38400, B38400}, {57600, B57600}, {115200, B115200}, {230400, B230400},
};

// Waits until fd is ready for events or the deadline passes.
bool WaitReady(int fd, short events, std::chrono::steady_clock::time_point deadline) {
  for (;;) {
    // Recomputed from the fixed deadline on each pass, so signals that interrupt poll do not
    // lengthen the wait. Once the time is up, poll still checks once with 0.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd p{fd, events, 0};
    int rc = ::poll(&p, 1, left.count() > 0 ? int(left.count()) : 0);
    if (rc > 0) return true;
    if (rc == 0 || errno != EINTR) return false;
  }
}

// Connects to the Unix socket at path. The descriptor, or -1 with errno set
// (ENAMETOOLONG for a path longer than a socket address holds).
int ConnectSocket(const std::string &path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The >= leaves room for the terminating zero, which the copy below includes.
  if (path.size() >= sizeof address.sun_path) {
    errno = ENAMETOOLONG;
    return -1;
  }
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  // Connecting comes before O_NONBLOCK, so connect finishes or fails here instead of returning
  // with the connection pending.
  if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0 ||
      ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK) != 0) {
    int e = errno;
    ::close(fd);
    errno = e;
    return -1;
  }
  return fd;
}

} // namespace

SerialPort::~SerialPort() { Close(); }

int SerialPort::Open(const std::string &device) {
  // An earlier device is closed first, so a failed Open leaves the port closed.
  Close();
  struct stat st {};
  if (::stat(device.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) {
    // A line redirector's socket: sharing the line is the redirector's
    // business.
    int fd = ConnectSocket(device);
    if (fd < 0) return errno;
    fd_ = fd;
    socket_ = true;
    return 0;
  }
  int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return errno;
  // Not shared: a second opener gets EBUSY. TIOCEXCL does not hold back a
  // privileged opener, the lock does (between openers that take it).
  if ((::ioctl(fd, TIOCEXCL) != 0 && errno != ENOTTY) || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    int e = errno == EWOULDBLOCK ? EBUSY : errno;
    ::close(fd);
    return e;
  }
  fd_ = fd;
  return 0;
}

int SerialPort::OpenPort(const PlatformSettings &settings, int port) {
  if (port < 1) return ENODEV;
  // With four devices, port 4 opens index 3 and port 5 goes to telnet_device.
  if (port > int(settings.com_devices.size())) {
    // "TELNET": the platform's one device for every number above COM4.
    if (settings.telnet_device.empty()) return ENODEV;
    return Open(settings.telnet_device);
  }
  return Open(settings.com_devices[size_t(port - 1)]);
}

void SerialPort::Close() {
  socket_ = false;
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

int LineToTermios(const SerialLine &line, termios *out) {
  speed_t speed = 0;
  for (const auto &b : kBauds)
    if (b.baud == line.baud) speed = b.code;
  if (!speed || line.data_bits < 5 || line.data_bits > 8 || line.parity > 4 || line.stop_bits > 2)
    return EINVAL;
  // The copy starts from the caller's termios, so flags not touched here survive.
  termios t = *out;
  ::cfmakeraw(&t);
  ::cfsetispeed(&t, speed);
  ::cfsetospeed(&t, speed);
  t.c_cflag &= ~tcflag_t(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
  t.c_cflag |= CREAD | CLOCAL;
  static const tcflag_t sizes[] = {CS5, CS6, CS7, CS8};
  // 7 data bits give index 2, CS7.
  t.c_cflag |= sizes[line.data_bits - 5];
  switch (line.parity) {
  case 1: t.c_cflag |= PARENB | PARODD; break;
  case 2: t.c_cflag |= PARENB; break;
  // With CMSPAR the parity bit is constant: 1 with PARODD, 0 without.
  case 3: t.c_cflag |= PARENB | CMSPAR | PARODD; break; // mark
  case 4: t.c_cflag |= PARENB | CMSPAR; break;          // space
  }
  if (line.parity) t.c_iflag |= INPCK;
  if (line.stop_bits) t.c_cflag |= CSTOPB; // 1.5 stop bits are sent as two
  if (line.flow & 2) t.c_cflag |= CRTSCTS;
  // cfmakeraw clears IXON but not IXOFF or IXANY, which may linger from the device's earlier
  // settings.
  t.c_iflag &= ~tcflag_t(IXON | IXOFF | IXANY);
  if (line.flow & 4) t.c_iflag |= IXON | IXOFF;
  t.c_cc[VSTART] = 17;
  t.c_cc[VSTOP] = 19;
  // With both at 0 a read returns at once, even empty-handed; the waiting is left to poll.
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 0;
  *out = t;
  return 0;
}

SerialLine LineFromTermios(const termios &t) {
  SerialLine line;
  speed_t speed = ::cfgetospeed(&t);
  line.baud = 0;
  for (const auto &b : kBauds)
    if (b.code == speed) line.baud = b.baud;
  switch (t.c_cflag & CSIZE) {
  case CS5: line.data_bits = 5; break;
  case CS6: line.data_bits = 6; break;
  case CS7: line.data_bits = 7; break;
  default: line.data_bits = 8; break;
  }
  if (!(t.c_cflag & PARENB)) line.parity = 0;
  else if (t.c_cflag & CMSPAR) line.parity = (t.c_cflag & PARODD) ? 3 : 4;
  else line.parity = (t.c_cflag & PARODD) ? 1 : 2;
  // One and a half stop bits (1) therefore come back as 2.
  line.stop_bits = (t.c_cflag & CSTOPB) ? 2 : 0;
  line.flow = uint8_t(((t.c_cflag & CRTSCTS) ? 2 : 0) | ((t.c_iflag & IXON) ? 4 : 0));
  return line;
}

int SerialPort::Configure(const SerialLine &line) {
  if (fd_ < 0) return EBADF;
  termios t{};
  // Checked against a blank termios that is then dropped.
  if (socket_) return LineToTermios(line, &t);
  if (::tcgetattr(fd_, &t) != 0) return errno;
  if (int rc = LineToTermios(line, &t)) return rc;
  return ::tcsetattr(fd_, TCSANOW, &t) == 0 ? 0 : errno;
}

int SerialPort::ReadLine(SerialLine *line) const {
  if (fd_ < 0) return EBADF;
  termios t{};
  if (::tcgetattr(fd_, &t) != 0) return errno;
  *line = LineFromTermios(t);
  return 0;
}

long SerialPort::Write(const void *data, size_t length, int timeout_ms) {
  if (fd_ < 0) return -1;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  size_t done = 0;
  const char *p = static_cast<const char *>(data);
  // The deadline matters only once nothing is accepted. If 6 of 10 bytes go out before time runs
  // out, the result is 6.
  while (done < length) {
    // A redirector that has closed its end gives EPIPE, not SIGPIPE.
    ssize_t n = socket_ ? ::send(fd_, p + done, length - done, MSG_NOSIGNAL) : ::write(fd_, p + done, length - done);
    if (n > 0) { done += size_t(n); continue; }
    // Bytes already sent take precedence over the error: -1 is returned only if none went out.
    if (n < 0 && errno != EAGAIN && errno != EINTR) return done ? long(done) : -1;
    if (!WaitReady(fd_, POLLOUT, deadline)) break;
  }
  return long(done);
}

long SerialPort::Read(void *buffer, size_t max, int timeout_ms) {
  if (fd_ < 0 || max == 0) return 0;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    ssize_t n = ::read(fd_, buffer, max);
    // The first bytes to arrive end the call; it does not wait to fill max.
    if (n > 0) return long(n);
    if (n < 0 && errno != EAGAIN && errno != EINTR) return 0;
    if (!WaitReady(fd_, POLLIN, deadline)) return 0;
  }
}

size_t SerialPort::Waiting() const {
  int n = 0;
  if (fd_ < 0 || ::ioctl(fd_, FIONREAD, &n) != 0 || n < 0) return 0;
  return size_t(n);
}

int SerialPort::SetDtr(bool on) {
  if (fd_ < 0) return EBADF;
  if (socket_) return ENOTTY;
  int bits = TIOCM_DTR;
  // These requests change only the bits passed, so RTS keeps its state.
  return ::ioctl(fd_, on ? TIOCMBIS : TIOCMBIC, &bits) == 0 ? 0 : errno;
}

void SerialPort::Purge() {
  if (fd_ < 0) return;
  if (!socket_) {
    ::tcflush(fd_, TCIOFLUSH);
    return;
  }
  // A socket drops what has arrived; what was sent is the redirector's.
  char discard[256];
  while (::recv(fd_, discard, sizeof discard, MSG_DONTWAIT) > 0) {
  }
}

} // namespace plat
