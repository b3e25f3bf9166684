// The daemon's socket layer (module kiv_unix): the listening socket, socket
// options, and sending and receiving whole driver IPC messages
// (proto::IoctlHeader plus payload). Integer results: a negative value is
// minus errno.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <sys/types.h>

#include "protocol/ioctl_header.h"

namespace kiv {

// Module name the server's log lines carry after "F:".
inline constexpr const char *kUnixModule = "kiv_unix";

// A listening TCP socket bound to addr (IPv4, host order) and port, with
// setoptions applied. -1 for port 0; otherwise minus errno of the failing
// step (the step is logged, the socket closed).
int initdriversocket(uint32_t addr, uint16_t port, int backlog);

// TCP_NODELAY, SO_LINGER on with time 0, SO_REUSEADDR, in this order, at
// TCP protocol level `level`. 0, or minus errno of the first failure.
int setoptions(int sock, int level);

// The TCP protocol number (from the protocol database, looked up on the
// first call; IPPROTO_TCP if the database has no entry).
int tcp_level();

// Shuts the socket down both ways and closes it; errno is kept.
void destroysckt(int sock);

// Zeroes the 20 header bytes and writes the sync bytes.
void initheader(uint8_t *hdr);
// True when the sync bytes are "KIV"; otherwise logs them and returns false.
bool checkheader(const uint8_t *hdr);

// Sends n bytes. n; -1 when the connection ended; minus errno on error.
ssize_t sendioctl_raw(int sock, const uint8_t *bytes, size_t n);
// Warns when n is not msgSize + 20, checks the sync bytes, sends.
ssize_t sendioctl(int sock, const uint8_t *msg, size_t n);

// Returned by recvioctl for a payload above proto::kIoctlMaxPayload: the
// frame is not read further and the connection must be closed.
inline constexpr ssize_t kRecvTooLarge = -100000;

// The bytes of one connection that arrived behind the message being served
// (a client that sent its next request early); the next recvioctl starts
// with them.
struct Inbound {
  std::array<uint8_t, proto::kIoctlBufferSize> carry{};
  size_t carried = 0;
};

// One message into buf (proto::kIoctlBufferSize bytes): header, then
// msgSize payload bytes, each read taking whatever has arrived (so a
// request usually costs one read). Returns 20 + payload; 0 when the peer
// closed before the message was complete; kRecvTooLarge; or minus errno.
ssize_t recvioctl(int sock, uint8_t *buf, Inbound &in);

// Sends the acknowledgement header ("KIV", flags 0x01, all else 0).
ssize_t sendack(int sock);
// Sends the acknowledgement and then the n-byte reply msg (checked as
// sendioctl checks it) in one send: a request served at once. The count
// sent, or minus errno.
ssize_t sendack_and_reply(int sock, const uint8_t *msg, size_t n);

} // namespace kiv
