/*
 * Accepts TCP connections one at a time on its own thread, reads one fixed-size event packet from
 * each, hands it to the handler and sends it back marked as an echo. Start launches the thread in
 * Run, which calls Serve for each accepted connection. The socket members are shared with the
 * threads that call Stop or CloseListenSocket, so socket_lock_ guards them. Those threads wake
 * blocked calls by shutdown, and a descriptor still in use is left for Run to close.
 */
#include "clients/common/event_listener.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include "protocol/bytes.h"

namespace common {

EventListener::EventListener(EventListenerOptions options)
    : options_(std::move(options)),
      sockets_(options_.sockets ? *options_.sockets : plat::LoadedSockets()),
      clock_(options_.clock ? *options_.clock : plat::DefaultClock()) {}

EventListener::~EventListener() { Stop(); }

int EventListener::Start() {
  // A thread that has ended but was not joined still counts as running, so Stop or WaitForEnd must
  // come before a second Start.
  if (thread_.joinable()) return 1;
  {
    std::lock_guard<std::mutex> hold(done_lock_);
    done_ = false;
  }
  result_ = -1;
  thread_ = std::thread([this] {
    // Below normal: a nice step for this thread only (Linux nice is per thread).
    if (options_.nice_step > 0) {
      // getpriority can return -1 as a real nice value, so only errno tells a failure, and it must
      // be cleared first.
      errno = 0;
      int now = getpriority(PRIO_PROCESS, 0);
      if (errno == 0) setpriority(PRIO_PROCESS, 0, now + options_.nice_step);
    }
    int result = Run();
    // Stored before done_ is set, so a caller released by WaitForEnd finds the final result.
    result_ = result;
    std::lock_guard<std::mutex> hold(done_lock_);
    done_ = true;
    done_cv_.notify_all();
  });
  return 0;
}

bool EventListener::Closing() const {
  return stopping_.load() || (options_.closing && options_.closing->load());
}

void EventListener::Box(const std::string &text) {
  if (!options_.interaction) return;
  plat::BoxRequest box;
  box.text = text;
  options_.interaction->ShowBox(box);
}

// Clearing listen_socket_ under the lock gives the close to one caller; a later call finds
// INVALID_SOCKET and does nothing.
void EventListener::TakeListenSocket() {
  std::lock_guard<std::mutex> hold(socket_lock_);
  plat::SOCKET s = listen_socket_;
  if (s == plat::INVALID_SOCKET) return;
  listen_socket_ = plat::INVALID_SOCKET;
  ::shutdown(s, SHUT_RDWR); // wakes a blocked accept
  // Closing during accept would free the descriptor number for reuse while accept still works on
  // it, so Run closes it once accept returns.
  if (in_accept_) close_after_accept_ = s;
  else if (sockets_.closesocket) sockets_.closesocket(s);
}

int EventListener::CloseListenSocket() {
  // While the handler runs, the socket stays open and the nonzero return tells the caller to try
  // again.
  int busy = in_handler_.load();
  if (busy) return busy;
  if (sockets_.closesocket) TakeListenSocket();
  return 0;
}

void EventListener::Stop() {
  // The flag must be set before any socket is shut down, so that Run sees Closing() when it wakes.
  // The handler must not call Stop, since a thread cannot join itself.
  stopping_ = true;
  TakeListenSocket();
  {
    std::lock_guard<std::mutex> hold(socket_lock_);
    if (accepted_socket_ != plat::INVALID_SOCKET) ::shutdown(accepted_socket_, SHUT_RDWR);
  }
  if (thread_.joinable()) thread_.join();
  stopping_ = false;
}

void EventListener::Detach() {
  // The detached thread goes on using this object, which must therefore outlive it.
  if (thread_.joinable()) thread_.detach();
}

bool EventListener::WaitForEnd(int timeout_ms) {
  if (!thread_.joinable()) return true;
  std::unique_lock<std::mutex> hold(done_lock_);
  // On a timeout the thread stays joinable, so the caller can wait again or call Stop.
  if (!done_cv_.wait_for(hold, std::chrono::milliseconds(timeout_ms), [this] { return done_; })) return false;
  hold.unlock();
  thread_.join();
  return true;
}

// Returns 1 when closing ended the intake and 0 after a setup error. Closing() is tested before
// each step's own result, so an error caused by shutting down shows no box.
int EventListener::Run() {
  if (Closing()) return 1;
  if (!sockets_.socket) {
    Box("Event Listener: Listen socket() error");
    return 0;
  }
  plat::SOCKET s = sockets_.socket(AF_INET, SOCK_STREAM, 0);
  if (Closing()) {
    if (s != plat::INVALID_SOCKET) sockets_.closesocket(s);
    return 1;
  }
  if (s == plat::INVALID_SOCKET) {
    Box("Event Listener: Listen socket() error");
    return 0;
  }
  {
    // From here another thread may take the socket, so Run gives it up only through
    // TakeListenSocket.
    std::lock_guard<std::mutex> hold(socket_lock_);
    listen_socket_ = s;
  }
  int on = 1;
  ::setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);

  sockaddr_in local{};
  local.sin_family = AF_INET;
  // The parentheses keep a system macro named htonl from replacing the member call; htons below is
  // the same.
  local.sin_addr.s_addr = (sockets_.htonl)(INADDR_ANY);
  local.sin_port = (sockets_.htons)(options_.port);
  int rc = sockets_.bind(s, reinterpret_cast<sockaddr *>(&local), sizeof local);
  if (Closing()) return TakeListenSocket(), 1;
  if (rc != 0) {
    TakeListenSocket();
    std::string text = options_.bind_error_text;
    // Only the first "%d" is replaced, and by plain search, so other percent signs in the text
    // have no effect.
    if (size_t at = text.find("%d"); at != std::string::npos) text.replace(at, 2, std::to_string(options_.port));
    Box(text);
    return 0;
  }
  // With port 0 the system picks the port, so the real one is read back.
  sockaddr_in bound{};
  socklen_t bound_length = sizeof bound;
  if (::getsockname(s, reinterpret_cast<sockaddr *>(&bound), &bound_length) == 0)
    bound_port_ = ntohs(bound.sin_port);

  rc = sockets_.listen(s, 5);
  if (Closing()) return TakeListenSocket(), 1;
  if (rc != 0) {
    TakeListenSocket();
    Box("Event Listener:  listen() error");
    return 0;
  }

  for (;;) {
    plat::SOCKET listening;
    {
      std::lock_guard<std::mutex> hold(socket_lock_);
      listening = listen_socket_;
      if (listening == plat::INVALID_SOCKET) return 1; // closed by the application
      // Set under the same lock as the read above: a concurrent TakeListenSocket either is noticed
      // here or leaves its close until after accept.
      in_accept_ = true;
    }
    sockaddr_in peer{};
    socklen_t peer_length = sizeof peer;
    plat::SOCKET c = sockets_.accept(listening, reinterpret_cast<sockaddr *>(&peer), &peer_length);
    bool taken;
    {
      std::lock_guard<std::mutex> hold(socket_lock_);
      in_accept_ = false;
      if (close_after_accept_ != plat::INVALID_SOCKET) {
        sockets_.closesocket(close_after_accept_);
        close_after_accept_ = plat::INVALID_SOCKET;
      }
      taken = listen_socket_ == plat::INVALID_SOCKET;
      // Stop sets its flag before it looks at this member, so either Stop finds the connection
      // here or the Closing() test below sees the flag.
      if (c != plat::INVALID_SOCKET) accepted_socket_ = c;
    }
    if (Closing() || taken) {
      if (c != plat::INVALID_SOCKET) {
        std::lock_guard<std::mutex> hold(socket_lock_);
        sockets_.closesocket(c);
        accepted_socket_ = plat::INVALID_SOCKET;
      }
      TakeListenSocket();
      return 1;
    }
    if (c == plat::INVALID_SOCKET) {
      // A failed accept (a connection reset before it was taken, no
      // descriptors left) does not end intake; pause briefly and go on.
      clock_.SleepMs(100);
      continue;
    }
    Serve(c);
    {
      // Closing and clearing under one lock keeps Stop from shutting down a descriptor number that
      // has since been reused.
      std::lock_guard<std::mutex> hold(socket_lock_);
      sockets_.closesocket(c);
      accepted_socket_ = plat::INVALID_SOCKET;
    }
    if (Closing()) {
      TakeListenSocket();
      return 1;
    }
  }
}

long EventListener::ReceivePacket(plat::SOCKET connection, uint8_t *packet) {
  using namespace std::chrono;
  // One deadline covers the whole packet, so a peer sending a byte at a time cannot extend the
  // wait.
  auto deadline = steady_clock::now() + milliseconds(options_.receive_timeout_ms);
  size_t have = 0;
  while (have < kEventPacketSize) {
    auto left = duration_cast<microseconds>(deadline - steady_clock::now()).count();
    // Leaving at 0 also matters for the option below, where a zero timeout would mean waiting
    // without limit. With 2,500,000 microseconds left, tv is 2 s and 500,000.
    if (left <= 0) return long(have);
    timeval tv{time_t(left / 1000000), suseconds_t(left % 1000000)};
    ::setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    int n = sockets_.recv(connection, reinterpret_cast<char *>(packet) + have, int(kEventPacketSize - have), 0);
    if (n <= 0) return long(have); // closed, failed or timed out
    have += size_t(n);
  }
  return long(have);
}

void EventListener::Serve(plat::SOCKET connection) {
  uint8_t packet[kEventPacketSize] = {};
  // The packet must be whole and say what it is before anyone reads it.
  if (ReceivePacket(connection, packet) != long(kEventPacketSize)) return;
  if (proto::get_u32le(packet + kEventLengthOffset) != kEventPacketSize ||
      packet[kEventCommandOffset] != kEventInfoCommand)
    return;

  const uint32_t code = proto::get_u32le(packet + kEventCodeOffset);
  const uint32_t time = proto::get_u32le(packet + kEventTimeOffset);
  // An event stamped exactly start_time counts as old. Skipped events miss only the handler and
  // are still echoed.
  if (!(options_.skip_old_events && int64_t(time) <= options_.start_time) && options_.handler) {
    sockaddr_in sender{};
    socklen_t sender_length = sizeof sender;
    bool known = sockets_.getpeername(connection, reinterpret_cast<sockaddr *>(&sender), &sender_length) == 0;
    // CloseListenSocket reads this flag and refuses to close while it is set.
    in_handler_ = 1;
    options_.handler(known ? &sender : nullptr, packet, kEventPacketSize);
    in_handler_ = 0;
  }
  // The forwarder compares the echo with what it sent: the code as it came.
  proto::put_u32le(packet + kEventCodeOffset, code);
  packet[kEventCommandOffset] |= kEventEchoBit;
  int sent = sockets_.send(connection, reinterpret_cast<const char *>(packet), int(kEventPacketSize), 0);
  if (sent == int(kEventPacketSize) && !Closing()) clock_.SleepMs(100);
}

} // namespace common
