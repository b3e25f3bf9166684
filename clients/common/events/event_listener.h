// The event listener: one thread that takes the event packets that the
// event forwarder (kivevent) pushes to a client's event port, hands each
// to the application's handler on its own thread and echoes it.
//
// Up to kMaxHeldEventConnections connections are read at once, so silent
// or slow senders hold up no one: each must deliver its 44-byte packet
// within the receive time-out (1 s; the forwarder writes it in one send
// as soon as it is connected), else it is closed with no echo; when a flood
// fills every place, the oldest connection gives its place up. A whole
// packet is checked (length 44, command 25), handed over unless it is
// older than the application's start and old events are skipped, echoed
// with the event code as it came and bit 7 of the command set, and its
// connection closed. Packets are handed over one at a time, on the
// listener thread. A failed accept is retried; the thread ends when the
// application closes or the listening socket is closed. Any sender is
// accepted. The listening socket takes the system's largest backlog.
//
// Every socket call goes through a socket table (the loaded one unless the
// options name another).
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <netinet/in.h>
#include <string>
#include <thread>
#include <vector>

#include "clients/platform/clock.h"
#include "clients/platform/interaction.h"
#include "clients/platform/sockets.h"

namespace common {

// The event packet as far as the listener reads it (kivs_event_info_s).
constexpr size_t kEventPacketSize = 44;
constexpr uint8_t kEventInfoCommand = 25;  // KIVS_EVENT_INFO
constexpr uint8_t kEventEchoBit = 0x80;    // the echo carries 153
constexpr size_t kEventLengthOffset = 0;   // u32
constexpr size_t kEventCommandOffset = 4;  // u8
constexpr size_t kEventCodeOffset = 20;    // u32
constexpr size_t kEventTimeOffset = 24;    // u32, seconds since 1970

// Connections read at once; a flood beyond it drops the oldest.
constexpr size_t kMaxHeldEventConnections = 16;

// The application's handler (OnControllerEvent): the sender's address, or
// nullptr when it cannot be learnt, and the packet, which it may change.
using EventHandler = std::function<void(const sockaddr_in *sender, uint8_t *packet, size_t length)>;

struct EventListenerOptions {
  uint16_t port = 159;
  // The bind failure box; a "%d" in it is replaced by the port.
  std::string bind_error_text = "Event Listener: Listen socket bind() error, port=%d.";
  int nice_step = 1; // how far below normal the thread runs
  EventHandler handler;
  bool skip_old_events = false;
  int64_t start_time = 0;                        // seconds since 1970
  const std::atomic<bool> *closing = nullptr;    // the application's closing flag
  plat::Interaction *interaction = nullptr;      // for the failure boxes
  plat::Clock *clock = nullptr;                  // the system clock when none
  const plat::SocketTable *sockets = nullptr;    // the loaded table when none
  int receive_timeout_ms = 1000; // from the accept to the packet's last byte
};

class EventListener {
public:
  explicit EventListener(EventListenerOptions options);
  ~EventListener(); // stops the thread
  EventListener(const EventListener &) = delete;
  EventListener &operator=(const EventListener &) = delete;

  // StartEventListener: starts the thread. Returns 0 (1 when it already runs).
  int Start();

  // CloseEventListenSocket: returns the in-handler flag; nonzero means
  // nothing was closed (try again later). Otherwise shuts the listening
  // socket down (which ends a blocked accept) and closes it, once.
  int CloseListenSocket();

  // StopEventListener: shuts down and closes the listening and accepted
  // sockets and joins the thread (after the handler, when one runs).
  void Stop();

  // Detach: lets a thread that did not end in time run on by itself (the
  // client's close, which then ends the process). The object must outlive
  // the thread: its owner leaves it to the process's end.
  void Detach();

  // Waits up to timeout_ms for the thread to end; true when it has ended
  // (or never started). Joins it then.
  bool WaitForEnd(int timeout_ms);

  bool InHandler() const { return in_handler_.load() != 0; }
  // The thread's result: 1 ended by closing or a closed socket, 0 after a
  // failure box, -1 while running or before the start.
  int Result() const { return result_.load(); }
  // The port the listening socket is bound to (0 until it is), so tests can
  // listen on port 0.
  uint16_t ListeningPort() const { return bound_port_.load(); }

private:
  int Run();
  bool Closing() const;
  // A connection whose packet is still coming.
  struct Held {
    plat::SOCKET socket;
    std::chrono::steady_clock::time_point deadline;
    size_t have = 0;
    bool readable = false; // the last wait found bytes (or an end) to read
    uint8_t packet[kEventPacketSize] = {};
  };
  // Waits for the listening socket or a held connection, or the earliest
  // deadline; accepts when a sender waits. False when the listener ends.
  bool WaitAndAccept(std::vector<Held> &held);
  // Reads what a readable held connection sent; true when it is done with
  // (closed, failed, past its deadline, or whole and served), so its place
  // is freed.
  bool ReadHeld(Held &connection);
  void Serve(plat::SOCKET connection, uint8_t *packet);
  void CloseConnection(plat::SOCKET connection);
  void Box(const std::string &text);
  // Takes the listening socket out of reach and shuts it down; closes it
  // unless the thread sits in accept on it (then the thread closes it).
  void TakeListenSocket();

  EventListenerOptions options_;
  const plat::SocketTable &sockets_;
  plat::Clock &clock_;
  std::thread thread_;
  std::atomic<bool> stopping_{false};
  std::atomic<int> in_handler_{0};
  std::atomic<int> result_{-1};
  std::atomic<uint16_t> bound_port_{0};
  std::mutex done_lock_;
  bool done_ = false;
  std::condition_variable done_cv_;

  // The sockets, guarded so a close from another thread happens once and
  // never while the listener thread might still pass the number to a call.
  std::mutex socket_lock_;
  plat::SOCKET listen_socket_ = plat::INVALID_SOCKET;
  plat::SOCKET accepted_socket_ = plat::INVALID_SOCKET;
  bool in_accept_ = false;
  plat::SOCKET close_after_accept_ = plat::INVALID_SOCKET;
};

} // namespace common
