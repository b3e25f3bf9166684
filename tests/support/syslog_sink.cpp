/*
 * Gives a program a /dev of its own and collects what it logs there. The constructor builds the
 * folder and socket and sets available_ only after a trial namespace has worked; every earlier
 * return leaves the reason in why_. Both wait_for and text read through drain, which appends to
 * received_.
 */
#include "tests/support/syslog_sink.h"

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "tests/support/process.h"

namespace kivtest {

namespace {
constexpr const char *kUnshare = "/usr/bin/unshare";
}

SyslogSink::SyslogSink() : dir_("kivlog-") {
  const std::string dev = dir_.file("dev");
  const std::string socket_path = dev + "/log";
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // Equality is refused too, as the path needs a terminating zero byte.
  if (socket_path.size() >= sizeof addr.sun_path) {
    why_ = "temporary folder path too long for a socket";
    return;
  }
  std::memcpy(addr.sun_path, socket_path.c_str(), socket_path.size());
  // The empty file null is a mount point: a bind mount needs an existing target.
  if (::mkdir(dev.c_str(), 0755) != 0 || !write_file(dev + "/null", "")) {
    why_ = std::string("cannot prepare ") + dev;
    return;
  }
  fd_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0) {
    why_ = std::string("cannot bind ") + socket_path + ": " + std::strerror(errno);
    return;
  }
  ChildProcess probe(kUnshare, {"-rm", "/bin/true"});
  if (probe.wait_exit(std::chrono::seconds(10)) != 0) {
    why_ = "private mount namespaces are not permitted here";
    return;
  }
  available_ = true;
}

SyslogSink::~SyslogSink() {
  if (fd_ >= 0) ::close(fd_);
}

std::string SyslogSink::program() const { return kUnshare; }

std::vector<std::string> SyslogSink::arguments(const std::string &program, const std::vector<std::string> &args) const {
  const std::string dev = dir_.file("dev");
  // The real /dev/null must be bound before the folder covers /dev, and --rbind carries that inner
  // mount along. The word "sh" fills $0, so "$@" starts at program.
  std::vector<std::string> out = {"-rm", "/bin/sh", "-c",
                                  "mount --bind /dev/null '" + dev + "/null' && mount --rbind '" + dev +
                                      "' /dev && exec \"$@\"",
                                  "sh", program};
  out.insert(out.end(), args.begin(), args.end());
  return out;
}

void SyslogSink::drain(int wait_ms) {
  if (fd_ < 0) return;
  pollfd p{fd_, POLLIN, 0};
  char line[2048];
  while (::poll(&p, 1, wait_ms) == 1) {
    ssize_t n = ::recv(fd_, line, sizeof line, MSG_DONTWAIT);
    if (n <= 0) break;
    received_.append(line, size_t(n));
    received_ += '\n';
    // Only the first poll waits; later rounds take what is already queued.
    wait_ms = 0;
  }
}

bool SyslogSink::wait_for(const std::string &text, std::chrono::milliseconds timeout) {
  return wait_until(
      [&] {
        drain(10);
        // received_ is never cleared, so a line that came before this call counts too.
        return received_.find(text) != std::string::npos;
      },
      timeout);
}

std::string SyslogSink::text() {
  drain(0);
  return received_;
}

} // namespace kivtest
