// The socket layer under the exchange: the 20-byte `ioctl_header` in a
// message buffer, socket options, client and listening sockets, and
// sending and receiving whole messages. Results are counts, or minus errno
// (vxl_oserror) on a system-call failure. Every failure writes a line to
// the debug log (vxl_debug.h).
//
// A message buffer holds the header and up to proto::kIoctlMaxClientPayload
// (16364) payload bytes: kMessageBuffer bytes in all.
#pragma once

#include <cstddef>
#include <cstdint>
#include <sys/types.h>

#include "protocol/ioctl_header.h"

namespace vxl {

inline constexpr size_t kMessageBuffer = 16384;
// What an exchange receives into: an acknowledgement and a reply of the
// largest payload the daemon may announce, which may arrive together.
inline constexpr size_t kReceiveBuffer = 2 * proto::kIoctlHeaderSize + proto::kIoctlMaxPayload;

// Zeroes the 20 header bytes at hdr and writes the sync bytes "KIV".
// A null hdr is ignored.
void initheader(uint8_t *hdr);
// True when the sync bytes at hdr are "KIV"; otherwise logs
// "checkheader(send) FAILED: hdr->sync: %x%x%x". False for a null hdr.
bool checkheader(const uint8_t *hdr);

// TCP_NODELAY on at protocol level `level`, then SO_LINGER on with time 0
// (a close drops unsent data and resets the connection). 0, or minus errno
// after a log line and a perror line on standard error.
int setoptions(int sock, int level);

// A TCP socket connected to address:port (host order), with setoptions
// applied. -1 when address or port is 0 or vxl_netdown() says so; minus
// errno when the protocol look-up, the options or the connect fail; -1
// when no socket could be had.
int initclientsocket(uint32_t address, uint16_t port);
// A listening TCP socket bound to address:port (host order), backlog as
// given. -1 when port is 0; minus errno on failure (the socket is closed).
int initdriversocket(uint32_t address, uint16_t port, int backlog);

// Shuts sock down in both directions and closes it; errno is left as it
// was before the call.
void destroysckt(int sock);

// Sends nbytes of msg. nbytes other than msgSize + 20 and a wrong sync are
// logged and sent all the same. Returns nbytes; -1 for a null msg; minus
// errno on a send error (errno kept for the caller; the socket stays open).
ssize_t sendioctl(int sock, const uint8_t *msg, size_t nbytes);

// Reads the 20 header bytes into msg. Returns 20; fewer when the peer
// closed first (0 when nothing came); minus errno on a receive error; -1
// for a null msg.
ssize_t recvioctlheader(int sock, uint8_t *msg);

// Reads one message into msg (kMessageBuffer bytes): the header, then
// msgSize payload bytes. A payload of 16365-16384 bytes is read up to 16364
// and the rest dropped, so the connection stays in step; a msgSize above
// 16384 shuts the connection down and returns -EMSGSIZE. Returns 20 + the
// payload bytes read, kept or dropped (so 20 + msgSize for a whole message,
// less when the peer closed within it); the header's result when that is
// below 20 or negative; minus errno on a receive error.
ssize_t recvioctl(int sock, uint8_t *msg);

// Sends a bare acknowledgement header (flags 0x01). 20, or as sendioctl.
ssize_t sendack(int sock);

} // namespace vxl
