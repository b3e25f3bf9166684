// The driver request exchange: one TCP connection to kivdrvd on
// 127.0.0.1, and one message per driver request on it (request, then the
// daemon's acknowledgement and reply).
//
//   vxl::vxl_ipcport = port_from_options;     // before kivdevopen
//   int fd = vxl::kivdevopen();
//   std::array<uint8_t, 16> rec{};  // the record of the size the code carries
//   uint32_t st = vxl::vxl_ioctl(fd, code, rec.data());            // record only
//   uint32_t st = vxl::vxl_ioctl(fd, code, rec.data(), buf, n);    // data-carrying
//   vxl::kivdevclose(fd);
//
// Two builds of the same source: `vxllib` takes no lock (single-threaded
// programs); `vxllib_mt` holds one library mutex for each whole exchange,
// so threads sharing one descriptor never see each other's replies. A
// program links one of them, never both.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "protocol/status.h"

namespace vxl {

// TCP port of kivdrvd, default 43162. Set it before kivdevopen; the
// reconnection uses the same value.
inline constexpr uint16_t kDefaultIpcPort = 43162;
extern uint16_t vxl_ipcport;

// Status of the last failure that sets it (0xF1E2 from kivdevopen, 0xF256
// from vxl_ioctl, 0xF20D and 0xF258 from vxl_strtol).
extern std::atomic<uint16_t> vxl_errno;
// Code of the most recent vxl_ioctl call, for failure reports.
extern std::atomic<uint32_t> vxl_lastcmd;

// kivdevopen's attempts: the first at once, each later one a second after
// the previous failure.
inline constexpr int kOpenAttempts = 62;

// Ignores SIGPIPE and connects to 127.0.0.1:vxl_ipcport, up to 62 attempts.
// Returns the socket (0 or more). When every attempt failed, sets vxl_errno
// to 0xF1E2 (proto::status::kOpenGaveUp) and returns the last attempt's
// negative result.
int kivdevopen();

// Shuts the connection down and closes it.
void kivdevclose(int fd);

// One exchange of request `code` with its argument record: `record` points
// to the record of the size the code carries (bits 16-24); for the
// data-carrying requests (proto::qrc_data_field) `data` and `data_size` are
// the caller's data buffer, whose length the record names. The record's
// pointer field only tells the daemon whether data follows (0: none);
// whatever the caller put there is given back after every completed
// exchange, with or without data returned.
//
// After a completed exchange the record holds the daemon's copy and the
// buffer the data returned: the length sent, or for QRCIOC_HBAIOCTL and the
// trace-page reads the length the daemon wrote into the record, bounded by
// what arrived and by data_size. A failure before the reply leaves record
// and buffer unchanged.
//
// Returns the record's status word (0: success; for a record of fewer than
// four bytes, which has none, the status of the reply header), or one of:
//   0xF1A9 kNoBuffer         no memory for the message
//   0xF256 kRequestTooBig    record plus data above 16364 bytes, or a length
//                            above data_size; vxl_errno set, nothing sent
//   0xF1E6 kReconnectFailed  broken connection, new connection failed (the
//                            next call tries again)
//   0xF1E7 kResendFailed     reconnected, the second send failed
//   0xF1E8 kSendFailed       send failed otherwise
//   0xF1E9 kRecvFailed       receive error on the first message
//   0xF1EA kRecvReplyFailed  receive error on the message after the ack
//   0xF1EB kBadReply         reply without the reply flag, shorter than the
//                            record, or announcing over 16384 payload bytes
//                            (the connection is then shut; the next call
//                            reconnects)
//   0xF092 kConnectionEnded  the connection ended before a whole message
// A broken connection (EPIPE, ECONNRESET, ENOTCONN on the send) is
// re-established once per call, under the same descriptor number.
uint32_t vxl_ioctl(int fd, uint32_t code, void *record, void *data = nullptr, size_t data_size = 0);

// One exchange in two halves, for a caller that will not wait for a reply
// without a limit (the event forwarder's event wait). Record-only requests
// only; no other exchange may run on fd between the halves.
//
// vxl_ioctl_begin sends the request: 0, or vxl_ioctl's send statuses
// (0xF256 also for a data-carrying code, nothing sent).
uint32_t vxl_ioctl_begin(int fd, uint32_t code, const void *record);
// vxl_ioctl_finish waits up to `wait` for the acknowledgement and the
// reply of the request begun on fd and reads them back into record: the
// status vxl_ioctl would return, or nullopt when the reply had not begun
// to arrive in time (nothing of it read; call again to go on waiting).
std::optional<uint32_t> vxl_ioctl_finish(int fd, uint32_t code, void *record, std::chrono::milliseconds wait);

// The library mutex of the thread-safe build (the plain build has none:
// these return 0 and do nothing). The mutex exists for the whole run, so
// init and destroy only report success; lock and unlock return the thread
// library's result. vxl_ioctl takes it itself: never call vxl_ioctl while
// holding it.
int vxl_lock_init();
int vxl_lock();
int vxl_unlock();
int vxl_lock_destroy();
// True in the thread-safe build.
bool vxl_thread_safe();

// Test seam: the sleep between kivdevopen's attempts (default vxl_sleep).
using SleepFn = void (*)(unsigned seconds);
void vxl_set_open_sleep(SleepFn fn);

} // namespace vxl
