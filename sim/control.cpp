/*
 * Accepts local clients on a Unix socket and answers their lines through controlReply. listen
 * claims the path, start runs serve on a thread, and serve gives each accepted connection a thread
 * running serveConnection. These threads also poll the wake pipe, so one byte from stop ends them
 * together. listen has to come before start; after a fork, start is called again and builds a new
 * pipe and thread around the same listening descriptor.
 */
#include "sim/control.h"
#include "sim/json_reader.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace sim {

namespace {

bool socketAddress(const std::string &path, sockaddr_un &addr) {
  std::memset(&addr, 0, sizeof addr);
  addr.sun_family = AF_UNIX;
  // The path must be shorter than sun_path, so that one of the zero bytes set above still ends it.
  if (path.empty() || path.size() >= sizeof addr.sun_path) return false;
  std::memcpy(addr.sun_path, path.c_str(), path.size());
  return true;
}

// True when a host answers on addr: it takes the connection and replies to
// an empty request (every host answers one, with a refusal) within
// kProbeMs. A socket left by a host that was killed refuses the
// connection; one whose host is stopped takes it and stays silent.
bool hostAnswers(const sockaddr_un &addr) {
  constexpr int kProbeMs = 500;
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  bool answers = false;
  if (::connect(fd, reinterpret_cast<const sockaddr *>(&addr), sizeof addr) == 0 &&
      ::send(fd, "{}\n", 3, MSG_NOSIGNAL) == 3) {
    pollfd p{fd, POLLIN, 0};
    char byte;
    // poll also returns when the peer hangs up; recv then yields 0 rather than 1, which does not
    // count as an answer.
    answers = ::poll(&p, 1, kProbeMs) == 1 && ::recv(fd, &byte, 1, MSG_DONTWAIT) == 1;
  }
  ::close(fd);
  return answers;
}

// A host that is ending removes its socket within moments, so one that
// still answers is given this long before it counts as in use.
constexpr auto kEndingHostWait = std::chrono::seconds(2);

// send may take only part of the line, so the rest is sent in further rounds. MSG_NOSIGNAL turns a
// vanished client into a false return instead of a SIGPIPE that would end the host.
bool sendLine(int fd, const std::string &line) {
  std::string out = line + "\n";
  size_t done = 0;
  while (done < out.size()) {
    ssize_t n = ::send(fd, out.data() + done, out.size() - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += size_t(n);
  }
  return true;
}

} // namespace

ControlServer::~ControlServer() { stop(); }

void ControlServer::listen() {
  sockaddr_un addr;
  if (!socketAddress(path_, addr)) throw ScenarioError(path_ + ": not a usable control socket path");
  struct stat st;
  const auto giveUp = std::chrono::steady_clock::now() + kEndingHostWait;
  while (::lstat(path_.c_str(), &st) == 0) {
    if (!S_ISSOCK(st.st_mode)) throw ScenarioError(path_ + ": exists and is not a socket");
    if (!hostAnswers(addr)) {
      ::unlink(path_.c_str());  // nobody answers on it: a stale socket
      break;
    }
    if (std::chrono::steady_clock::now() >= giveUp) throw ScenarioError(path_ + ": in use by another simulated host");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  listenFd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listenFd_ < 0) throw ScenarioError(path_ + ": " + std::strerror(errno));
  // The mask belongs to the whole process, so it is put back right after bind.
  mode_t old = ::umask(0177);  // the socket is created with mode 0600
  int bound = ::bind(listenFd_, reinterpret_cast<sockaddr *>(&addr), sizeof addr);
  ::umask(old);
  if (bound != 0 || ::listen(listenFd_, 8) != 0) {
    // The text is taken before close, which may overwrite errno.
    std::string why = std::strerror(errno);
    ::close(listenFd_);
    listenFd_ = -1;
    throw ScenarioError(path_ + ": " + why);
  }
  ::chmod(path_.c_str(), 0600);
  owner_ = ::getpid();
}

void ControlServer::start() {
  if (listenFd_ < 0) return;
  // Threads of the parent, before a fork: they do not run here.
  if (thread_.joinable()) thread_.detach();
  // Destroying or overwriting a std::thread that is still joinable terminates the process, so each
  // one is detached before the list is cleared.
  for (Client &c : clients_)
    if (c.thread.joinable()) c.thread.detach();
  clients_.clear();
  if (wakePipe_[0] >= 0) {
    ::close(wakePipe_[0]);
    ::close(wakePipe_[1]);
  }
  if (::pipe2(wakePipe_, O_CLOEXEC) != 0) return;
  thread_ = std::thread([this] { serve(); });
}

void ControlServer::stop() {
  if (thread_.joinable()) {
    if (wakePipe_[1] >= 0) (void)!::write(wakePipe_[1], "x", 1);
    // The join comes before any descriptor is closed, since the serving and connection threads
    // poll them until they end.
    thread_.join();
  }
  for (int &fd : wakePipe_)
    if (fd >= 0) ::close(fd), fd = -1;
  if (listenFd_ >= 0) {
    ::close(listenFd_);
    listenFd_ = -1;
    // A forked process holds the same socket; only the owner may remove the path, or the other
    // would lose its clients.
    if (owner_ == ::getpid()) ::unlink(path_.c_str());
  }
}

void ControlServer::serve() {
  for (;;) {
    pollfd fds[2] = {{listenFd_, POLLIN, 0}, {wakePipe_[0], POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0 && errno != EINTR) break;
    if (fds[1].revents) break;
    if (!(fds[0].revents & POLLIN)) continue;
    int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    ucred peer{};
    socklen_t length = sizeof peer;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || peer.uid != ::geteuid()) {
      sendLine(fd, R"({"ok":false,"error":"refused: another user"})");
      ::close(fd);
      continue;
    }
    // Ended threads are collected here, when the next client arrives, and before the count, so
    // they take up no place among the 16.
    clients_.remove_if([](Client &c) {
      if (!c.done) return false;
      c.thread.join();
      return true;
    });
    if (clients_.size() >= kMaxControlClients) {
      sendLine(fd, R"({"ok":false,"error":"busy: too many control connections"})");
      ::close(fd);
      continue;
    }
    // The thread keeps a reference to its entry. A std::list does not move its entries when others
    // are added or removed, so the reference stays valid.
    Client &client = clients_.emplace_back();
    client.thread = std::thread([this, fd, &client] {
      serveConnection(fd);
      ::close(fd);
      client.done = true;
    });
  }
  // The wake pipe stays readable: every connection thread sees it and ends.
  for (Client &c : clients_) c.thread.join();
  clients_.clear();
}

void ControlServer::serveConnection(int fd) {
  using Clock = std::chrono::steady_clock;
  std::string pending;
  char chunk[4096];
  auto deadline = Clock::now() + std::chrono::seconds(kControlRequestSeconds);
  for (;;) {
    size_t end;
    while ((end = pending.find('\n')) != std::string::npos) {
      std::string line = pending.substr(0, end);
      pending.erase(0, end + 1);
      std::string reply = line.size() > kMaxControlLine
                              ? std::string(R"({"ok":false,"error":"request line longer than 64 KiB"})")
                              : controlReply(host_, line);
      if (!sendLine(fd, reply)) return;
      deadline = Clock::now() + std::chrono::seconds(kControlRequestSeconds);
    }
    // An unfinished line past the limit ends the connection, because its end is unknown. One whose
    // newline has arrived is refused above and the connection goes on.
    if (pending.size() > kMaxControlLine) {
      sendLine(fd, R"({"ok":false,"error":"request line longer than 64 KiB"})");
      return;
    }
    // Partial data does not move the deadline: a client sending one byte a second is still cut off
    // after 5 s.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) {
      if (!pending.empty()) sendLine(fd, R"({"ok":false,"error":"request line not complete within 5 s"})");
      return;
    }
    pollfd fds[2] = {{fd, POLLIN, 0}, {wakePipe_[0], POLLIN, 0}};
    if (::poll(fds, 2, int(left)) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[1].revents) return;
    if (!fds[0].revents) continue;
    ssize_t n = ::recv(fd, chunk, sizeof chunk, MSG_DONTWAIT);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) return;
    pending.append(chunk, size_t(n));
  }
}

} // namespace sim
