/*
 * Receives fixed-size event packets over TCP on one thread, passes them to a handler and sends
 * each back as an echo. Start launches Run, which opens the listening socket and then alternates
 * between WaitAndAccept, which polls and takes new connections, and ReadHeld, which gathers bytes
 * until Serve can answer a whole packet. Other threads end the loop by setting a closing flag or
 * taking the listening socket away. Both sides share the socket members under socket_lock_, while
 * done_lock_ guards the end signal.
 */
#include "clients/common/events/event_listener.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <poll.h>
#include <algorithm>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include "protocol/bytes.h"

namespace common {

// The table and the clock are kept by reference, so those named in the options must outlive the
// listener.
EventListener::EventListener(EventListenerOptions options)
    : options_(std::move(options)),
      sockets_(options_.sockets ? *options_.sockets : plat::LoadedSockets()),
      clock_(options_.clock ? *options_.clock : plat::DefaultClock()) {}

EventListener::~EventListener() { Stop(); }

int EventListener::Start() {
  // A thread that has ended stays joinable until Stop or WaitForEnd joins it, so until then this
  // returns 1.
  if (thread_.joinable()) return 1;
  {
    std::lock_guard<std::mutex> hold(done_lock_);
    done_ = false;
  }
  result_ = -1;
  thread_ = std::thread([this] {
    // Below normal: a nice step for this thread only (Linux nice is per thread).
    if (options_.nice_step > 0) {
      // getpriority can return -1 as a real nice value, so errno, cleared first, tells a failure
      // apart.
      errno = 0;
      int now = getpriority(PRIO_PROCESS, 0);
      if (errno == 0) setpriority(PRIO_PROCESS, 0, now + options_.nice_step);
    }
    int result = Run();
    // Stored before done_ is set, so a caller that WaitForEnd has told of the end reads the final
    // result.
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

void EventListener::TakeListenSocket() {
  std::lock_guard<std::mutex> hold(socket_lock_);
  plat::SOCKET s = listen_socket_;
  if (s == plat::INVALID_SOCKET) return;
  listen_socket_ = plat::INVALID_SOCKET;
  ::shutdown(s, SHUT_RDWR); // wakes a blocked accept
  // While the thread may be using the number in poll or accept, a close could let the system give
  // it to another socket; WaitAndAccept closes it afterwards.
  if (in_accept_) close_after_accept_ = s;
  else if (sockets_.closesocket) sockets_.closesocket(s);
}

int EventListener::CloseListenSocket() {
  int busy = in_handler_.load();
  if (busy) return busy;
  if (sockets_.closesocket) TakeListenSocket();
  return 0;
}

void EventListener::Stop() {
  // Set before the sockets are shut down, so the woken thread finds Closing() true.
  stopping_ = true;
  TakeListenSocket();
  {
    std::lock_guard<std::mutex> hold(socket_lock_);
    // Shut down only, to end a blocked send; the listener thread still closes it.
    if (accepted_socket_ != plat::INVALID_SOCKET) ::shutdown(accepted_socket_, SHUT_RDWR);
  }
  // Must not be reached from the handler, because a thread cannot join itself.
  if (thread_.joinable()) thread_.join();
  stopping_ = false;
}

void EventListener::Detach() {
  if (thread_.joinable()) thread_.detach();
}

bool EventListener::WaitForEnd(int timeout_ms) {
  if (!thread_.joinable()) return true;
  std::unique_lock<std::mutex> hold(done_lock_);
  if (!done_cv_.wait_for(hold, std::chrono::milliseconds(timeout_ms), [this] { return done_; })) return false;
  hold.unlock();
  thread_.join();
  return true;
}

int EventListener::Run() {
  if (Closing()) return 1;
  if (!sockets_.socket) {
    Box("Event Listener: Listen socket() error");
    return 0;
  }
  plat::SOCKET s = sockets_.socket(AF_INET, SOCK_STREAM, 0);
  if (Closing()) {
    // The socket is not in listen_socket_ yet, so TakeListenSocket could not close it.
    if (s != plat::INVALID_SOCKET) sockets_.closesocket(s);
    return 1;
  }
  if (s == plat::INVALID_SOCKET) {
    Box("Event Listener: Listen socket() error");
    return 0;
  }
  {
    std::lock_guard<std::mutex> hold(socket_lock_);
    listen_socket_ = s;
  }
  int on = 1;
  ::setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);

  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_addr.s_addr = (sockets_.htonl)(INADDR_ANY);
  local.sin_port = (sockets_.htons)(options_.port);
  int rc = sockets_.bind(s, reinterpret_cast<sockaddr *>(&local), sizeof local);
  // Closing is tested before the bind result, so a failure during closing shows no box and returns
  // 1.
  if (Closing()) return TakeListenSocket(), 1;
  if (rc != 0) {
    TakeListenSocket();
    std::string text = options_.bind_error_text;
    if (size_t at = text.find("%d"); at != std::string::npos) text.replace(at, 2, std::to_string(options_.port));
    Box(text);
    return 0;
  }
  sockaddr_in bound{};
  socklen_t bound_length = sizeof bound;
  // With port 0 the system picks the port, so the real one is asked for.
  if (::getsockname(s, reinterpret_cast<sockaddr *>(&bound), &bound_length) == 0)
    bound_port_ = ntohs(bound.sin_port);

  // Senders wait in the largest queue the system allows, not a handful.
  rc = sockets_.listen(s, SOMAXCONN);
  if (Closing()) return TakeListenSocket(), 1;
  if (rc != 0) {
    TakeListenSocket();
    Box("Event Listener:  listen() error");
    return 0;
  }
  // Accepts only when poll says a sender waits; one that went away in
  // between must not block the thread.
  unsigned long nonblocking = 1;
  if (sockets_.ioctlsocket) sockets_.ioctlsocket(s, plat::WSA_FIONBIO, &nonblocking);

  std::vector<Held> held;
  held.reserve(kMaxHeldEventConnections);
  while (WaitAndAccept(held)) {
    for (size_t i = 0; i < held.size();) {
      if (ReadHeld(held[i])) {
        CloseConnection(held[i].socket);
        // The next connection moves into place i, so i stays: when entry 1 of three goes, the old
        // entry 2 is read next as entry 1.
        held.erase(held.begin() + long(i));
      } else {
        ++i;
      }
      if (Closing()) break;
    }
    if (Closing()) break;
  }
  for (const Held &h : held) CloseConnection(h.socket);
  TakeListenSocket();
  return 1;
}

bool EventListener::WaitAndAccept(std::vector<Held> &held) {
  using namespace std::chrono;
  plat::SOCKET listening;
  {
    std::lock_guard<std::mutex> hold(socket_lock_);
    listening = listen_socket_;
    if (listening == plat::INVALID_SOCKET) return false; // closed by the application
    // Set under the same lock as the check above: a close either comes first and ends the wait
    // here, or sees the flag and leaves the closing to this thread.
    in_accept_ = true;
  }
  std::vector<pollfd> polled{{listening, POLLIN, 0}};
  auto earliest = steady_clock::time_point::max();
  for (Held &h : held) {
    polled.push_back({h.socket, POLLIN, 0});
    earliest = std::min(earliest, h.deadline);
  }
  // With no connection held there is no deadline, and -1 waits without limit. Otherwise the time
  // left is cut to whole milliseconds plus one: 12.7 ms waits 13, so the poll does not wake just
  // short of the deadline, and one 5 ms past gives -4, clamped to 0.
  int wait_ms = -1;
  if (earliest != steady_clock::time_point::max())
    wait_ms = int(std::clamp<int64_t>(duration_cast<milliseconds>(earliest - steady_clock::now()).count() + 1, 0,
                                      INT32_MAX));
  const int ready = ::poll(polled.data(), polled.size(), wait_ms);
  // Entry 0 is the listening socket, so connection i is entry i + 1. A hang-up or error counts as
  // readable too, and recv then reports it.
  for (size_t i = 0; i < held.size(); ++i) held[i].readable = ready > 0 && polled[i + 1].revents != 0;

  plat::SOCKET c = plat::INVALID_SOCKET;
  int accept_error = 0;
  if (ready > 0 && polled[0].revents) {
    sockaddr_in peer{};
    socklen_t peer_length = sizeof peer;
    c = sockets_.accept(listening, reinterpret_cast<sockaddr *>(&peer), &peer_length);
    if (c == plat::INVALID_SOCKET) accept_error = sockets_.WSAGetLastError();
  }
  bool taken;
  {
    std::lock_guard<std::mutex> hold(socket_lock_);
    in_accept_ = false;
    // The number is no longer in use here, so a close left over by TakeListenSocket can be done.
    if (close_after_accept_ != plat::INVALID_SOCKET) {
      sockets_.closesocket(close_after_accept_);
      close_after_accept_ = plat::INVALID_SOCKET;
    }
    taken = listen_socket_ == plat::INVALID_SOCKET;
  }
  if (Closing() || taken) {
    if (c != plat::INVALID_SOCKET) sockets_.closesocket(c);
    return false;
  }
  if (c != plat::INVALID_SOCKET) {
    if (held.size() == kMaxHeldEventConnections) {
      // A flood: the oldest gives its place to the newest.
      CloseConnection(held.front().socket);
      // Connections are appended and erase keeps their order, so the front is the oldest.
      held.erase(held.begin());
    }
    Held h;
    h.socket = c;
    // Set once at the accept; later bytes do not extend it.
    h.deadline = steady_clock::now() + milliseconds(options_.receive_timeout_ms);
    held.push_back(h);
  } else if (ready > 0 && polled[0].revents && accept_error != plat::WSAEWOULDBLOCK) {
    // A failed accept (a connection reset before it was taken, no
    // descriptors left) does not end intake; pause briefly and go on.
    clock_.SleepMs(100);
  }
  return true;
}

bool EventListener::ReadHeld(Held &connection) {
  // The deadline counts only when the last wait found nothing to read.
  if (!connection.readable) return connection.deadline <= std::chrono::steady_clock::now();
  connection.readable = false;
  // Asks for no more than is missing: with 20 bytes in, at most 24 are read, to offset 20.
  const int n = sockets_.recv(connection.socket, reinterpret_cast<char *>(connection.packet) + connection.have,
                              int(kEventPacketSize - connection.have), 0);
  if (n <= 0) return true; // closed or failed: no echo
  connection.have += size_t(n);
  if (connection.have < kEventPacketSize) return false;
  {
    // Lets Stop reach this connection while it is served; CloseConnection clears it again.
    std::lock_guard<std::mutex> hold(socket_lock_);
    accepted_socket_ = connection.socket;
  }
  Serve(connection.socket, connection.packet);
  return true;
}

void EventListener::CloseConnection(plat::SOCKET connection) {
  // Closing and clearing share one lock, so Stop cannot shut down a number that is already closed.
  std::lock_guard<std::mutex> hold(socket_lock_);
  sockets_.closesocket(connection);
  if (accepted_socket_ == connection) accepted_socket_ = plat::INVALID_SOCKET;
}

void EventListener::Serve(plat::SOCKET connection, uint8_t *packet) {
  // The packet is whole; it must say what it is before anyone reads it.
  if (proto::get_u32le(packet + kEventLengthOffset) != kEventPacketSize ||
      packet[kEventCommandOffset] != kEventInfoCommand)
    return;
  // Read before the handler runs, since it may change the packet.
  const uint32_t code = proto::get_u32le(packet + kEventCodeOffset);
  const uint32_t time = proto::get_u32le(packet + kEventTimeOffset);
  // A time equal to the start counts as old: with start 1000, time 1000 is skipped and 1001 is
  // handed over. A skipped event is still echoed.
  if (!(options_.skip_old_events && int64_t(time) <= options_.start_time) && options_.handler) {
    sockaddr_in sender{};
    socklen_t sender_length = sizeof sender;
    bool known = sockets_.getpeername(connection, reinterpret_cast<sockaddr *>(&sender), &sender_length) == 0;
    // While this is 1, CloseListenSocket closes nothing and returns it.
    in_handler_ = 1;
    options_.handler(known ? &sender : nullptr, packet, kEventPacketSize);
    in_handler_ = 0;
  }
  // The forwarder compares the echo with what it sent: the code as it came.
  proto::put_u32le(packet + kEventCodeOffset, code);
  // Command 25 becomes 25 + 128 = 153.
  packet[kEventCommandOffset] |= kEventEchoBit;
  int sent = sockets_.send(connection, reinterpret_cast<const char *>(packet), int(kEventPacketSize), 0);
  if (sent == int(kEventPacketSize) && !Closing()) clock_.SleepMs(100);
}

} // namespace common
