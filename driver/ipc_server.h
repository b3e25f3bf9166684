// The IPC server (module kiv_unix): the listening socket on 127.0.0.1, the
// accept loop, the pool of connection threads and the per-connection loop
// (receive, acknowledge, dispatch, reply).
#pragma once

#include <atomic>
#include <cstdint>
#include <ctime>
#include <optional>
#include <pthread.h>

#include "driver/peer_rights.h"

namespace kiv {

inline constexpr uint16_t kDefaultIpcPort = 43162;

// The IPC port ("-ipc"); set once by the start-up.
void set_ipc_port(uint16_t port);
uint16_t ipc_port();

// One entry of the connection-thread pool; entries live for the whole run
// and are reused by later connections.
struct ThdMsg {
  pthread_t th{};                 // the thread serving the entry
  uint8_t *buffer = nullptr;      // 16404-byte message buffer
  uint32_t xid = 0;               // transaction number for the log line (nothing sets it)
  time_t start = 0;               // when the current request began
  ThdMsg *next = nullptr;
  std::atomic<int> sockfd{-1};    // the connection, or -1 when the entry is free
  // The connection's peer, learnt when its thread starts.
  std::optional<uid_t> peer_owner;
  PeerRights rights = PeerRights::unknown;
  bool refusal_logged = false;    // a refused request of this connection has been logged
};

// One attempt at the listening socket on 127.0.0.1 and the IPC port, made
// before the daemon detaches so that its caller can report a port that can
// never be had. 0 when it listens (kiv_initsocket then keeps the socket);
// EADDRINUSE while another process holds the port; otherwise the errno of
// the failing step (EADDRNOTAVAIL when 127.0.0.1 is missing, EACCES for a
// privileged port), EINVAL for port 0.
int kiv_listen_before_detach();

// Sets up the listening socket on 127.0.0.1 and the IPC port, unless
// kiv_listen_before_detach already did: while the port is in use it logs
// "Address in use, attempt #N" (also to the system log) and retries every
// 2 seconds; any other failure (EADDRNOTAVAIL included: the daemon never
// listens on other addresses) logs the panic line (also to the system log)
// and ends the process with exit status 1.
void kiv_initsocket();

// Installs the stop handlers, runs kiv_osinit and the accept loop; never
// returns. Ends the process with exit status 0 after SIGTERM; an accept
// error is handled as accept_failure says, a fatal one logged with its name
// (also to the system log) and ending the process with exit status 1.
[[noreturn]] void kiv_ThdMain();

// What the accept loop does after accept(2) failed with err (a stop signal
// aside): Again accepts at once (EINTR); Retry accepts again after a pause
// (an aborted connection, a shortage of descriptors or memory, and the
// network errors that accept(2) says to treat like EAGAIN on TCP); Fatal
// ends the daemon.
enum class AcceptFailure { Again, Retry, Fatal };
AcceptFailure accept_failure(int err);

// The accept step: accepts one connection, refuses peers outside
// 127.0.0.0/8 and applies setoptions. Returns the socket, or -1 with errno
// set when accept failed (a refused peer counts as ECONNABORTED).
int kiv_accept(int listen_fd);

// Gives the accepted socket a pool entry and a running thread; the entry,
// or nullptr (the socket is left open for the caller to close).
ThdMsg *thd_assign(int sock);

// The request step for the message in the entry's buffer. A request the
// peer's rights do not allow is answered 0xF080 (not super-user) without
// running; the first of a connection is logged. Returns the reply's
// payload size.
uint32_t kiv_ThdIoctl(ThdMsg *entry);

} // namespace kiv
