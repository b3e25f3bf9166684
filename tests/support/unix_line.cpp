/*
 * Sends one line over a new Unix stream connection and collects the answer, closing the connection
 * on every path.
 */
#include "tests/support/unix_line.h"

#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace kivtest {

std::optional<std::string> unix_request_line(const std::string &path, const std::string &line) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0) {
    if (fd >= 0) ::close(fd);
    return std::nullopt;
  }
  const std::string request = line + "\n";
  std::string reply;
  // MSG_NOSIGNAL turns a peer that has gone into a failed send instead of a SIGPIPE that would end
  // the test.
  ssize_t sent = ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  char chunk[8192];
  ssize_t n = 0;
  // A short send skips reading altogether. Bytes that arrive in the same chunk after the newline
  // stay in the reply.
  while (sent == ssize_t(request.size()) && reply.find('\n') == std::string::npos &&
         (n = ::recv(fd, chunk, sizeof chunk, 0)) > 0)
    reply.append(chunk, size_t(n));
  ::close(fd);
  return reply;
}

} // namespace kivtest
