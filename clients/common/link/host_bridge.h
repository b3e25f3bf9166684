// The client side of the launcher bridge: a client started by its launcher
// (rukstart, kivstart) asks it, through two FIFOs in its working directory,
// to run a command line on the host, to tell whether a process it started
// still runs, and to show a help topic in the browser. Every message is a
// BRIDGE_MSG_HEADER (protocol/bridge_msg.h) and its payload.
//
// The FIFO names and the time limits are the client's (BridgeConfig); both
// clients build this one code. Waits use poll(): a launcher that does not
// answer in time, or that has gone (EPIPE on the request FIFO, end of file
// on the reply FIFO; no SIGPIPE is raised), fails the exchange and leaves
// the bridge open for the next request.
//
// Threads: one exchange runs at a time; a second caller waits for the
// first one's reply (the UI thread asks for help while the event listener
// runs alert programs).
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>

#include "clients/platform/help.h"
#include "protocol/bridge_msg.h"

namespace common {

struct BridgeConfig {
  std::string folder;       // where the FIFOs lie; empty: the working directory
  std::string request_fifo; // client to launcher, ".ruk_w2l"
  std::string reply_fifo;   // launcher to client, ".ruk_l2w"
  int reply_header_ms = 10000;  // a reply header later than this fails the exchange
  int reply_payload_ms = 1000;  // and so does its payload
  // The launcher opens its ends after it has started the client: the
  // request FIFO's write end is retried this long for a reader.
  int open_wait_ms = 5000;
};

// A reply payload longer than this fails the exchange (nothing is allocated).
inline constexpr uint32_t kMaxBridgeReplyPayload = 65536;

// The process state QueryHostProcess gives for a running process
// (GetExitCodeProcess's STILL_ACTIVE).
inline constexpr uint32_t kStillActive = 259;

class HostBridge {
public:
  explicit HostBridge(BridgeConfig config) : config_(std::move(config)) {}
  ~HostBridge() { Close(); }
  HostBridge(const HostBridge &) = delete;
  HostBridge &operator=(const HostBridge &) = delete;

  // OpenHostBridge: opens the request FIFO for writing and the reply FIFO
  // for reading; never creates them. Returns 0, or -1 when either is
  // missing, is not a FIFO or finds no launcher within open_wait_ms
  // (nothing stays open). An open bridge gives 0 at once.
  int Open();
  // CloseHostBridge: closes both FIFOs and frees the reply buffer. Returns 0.
  int Close();
  bool IsOpen() const;

  // BridgeTransact: bytes left waiting on the reply FIFO (a late reply to
  // an earlier exchange) are dropped, then the request header and payload
  // are written and one reply read. Returns 0 with the reply header in
  // reply and its payload in reply_payload (when given); -1 when the bridge
  // is closed, a write fails, the reply header or payload is late, short
  // or cut off, the reply carries another type, or its payload is longer
  // than kMaxBridgeReplyPayload.
  int BridgeTransact(const proto::BridgeMsgHeader &request, std::span<const uint8_t> payload,
                     proto::BridgeMsgHeader &reply, std::string *reply_payload = nullptr);

  // RunHostCommand: type 1 with the command line as payload. Returns -1
  // when the exchange failed, else 0; only when the launcher started the
  // command (reply status 0) are *process_id and *reply_payload written.
  int RunHostCommand(std::string_view command_line, uint32_t *process_id = nullptr,
                     std::string *reply_payload = nullptr);
  // QueryHostProcess: type 2. Returns 1 with *state = kStillActive when
  // the launcher says the process runs, else 0 in *state; returns 0 when
  // the exchange failed (*state unchanged).
  int QueryHostProcess(uint32_t process_id, uint32_t *state);
  // ShowHostHelp: type 10 with the request's topic (plat::HelpTopicFor);
  // a request that names no topic sends nothing. Returns
  // plat::kHelpPageRefused when the launcher answered that it could not
  // show the page (it has none), else 0 (also when the exchange failed).
  int ShowHostHelp(const plat::HelpRequest &request);

  // Bytes the reply payload buffer holds now: ((length + 1) / 1024 + 1) x
  // 1024 for a payload that with its NUL did not fit the buffer; kept for
  // payloads that fit.
  size_t ReplyCapacity() const;

private:
  int TransactLocked(const proto::BridgeMsgHeader &request, std::span<const uint8_t> payload,
                     proto::BridgeMsgHeader &reply, std::string *reply_payload);
  void CloseLocked();

  const BridgeConfig config_;
  mutable std::mutex lock_; // one exchange at a time
  int request_fd_ = -1;
  int reply_fd_ = -1;
  std::unique_ptr<char[]> reply_buffer_;
  size_t reply_capacity_ = 0;
};

// The process's bridge, which the application opens once at start-up.
// OpenHostBridge gives 0 at once while it is open. The others act on it
// and fail as the methods do when it is not open.
int OpenHostBridge(const BridgeConfig &config);
int CloseHostBridge();
bool HostBridgeOpen();
int RunHostCommand(std::string_view command_line, uint32_t *process_id = nullptr,
                   std::string *reply_payload = nullptr);
int QueryHostProcess(uint32_t process_id, uint32_t *state);
int ShowHostHelp(const plat::HelpRequest &request);

} // namespace common
