// What a local connection may ask of the daemon. The driver requests reach
// the controllers straight, past kivserv's sign-on and administrator right:
// so only root and the daemon's own account may change anything; any other
// local account, or one the kernel cannot name, may only read.
#pragma once

#include <cstdint>
#include <optional>
#include <sys/types.h>

namespace kiv {

enum class PeerRights : uint8_t {
  unknown,   // the peer's owner could not be learnt: served as read_only
  all,       // root, or the account the daemon runs as
  read_only, // any other account: the reading requests alone
};

// The owner of the other end of loopback TCP connection fd, through the
// kernel's socket diagnostics (NETLINK_SOCK_DIAG, as ss uses): the account
// that created the peer's socket. nullopt when it cannot be learnt (no
// diagnostics, not IPv4, the peer has gone).
std::optional<uid_t> loopback_peer_owner(int fd);

// The rights of a peer whose socket owner is owner: all for uid 0 and the
// daemon's own effective uid, read_only for any other, unknown for nullopt.
PeerRights rights_of_owner(std::optional<uid_t> owner);

// Whether a peer with these rights may send request code.
bool peer_may_send(PeerRights rights, uint32_t code);

} // namespace kiv
