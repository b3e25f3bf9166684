#include "driver/peer_rights.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "protocol/qrc_codes.h"

namespace kiv {

namespace {

// Every TCP state (the peer socket is established, but may be closing).
constexpr uint32_t kAllStates = 0xFFFFFFFF;
constexpr timeval kDiagTimeout{2, 0};

struct DiagRequest {
  nlmsghdr header;
  inet_diag_req_v2 body;
};

} // namespace

std::optional<uid_t> loopback_peer_owner(int fd) {
  sockaddr_in local{}, peer{};
  socklen_t local_len = sizeof local, peer_len = sizeof peer;
  if (getsockname(fd, reinterpret_cast<sockaddr *>(&local), &local_len) != 0 ||
      getpeername(fd, reinterpret_cast<sockaddr *>(&peer), &peer_len) != 0 || local.sin_family != AF_INET ||
      peer.sin_family != AF_INET)
    return std::nullopt;

  int diag = socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
  if (diag < 0) return std::nullopt;
  setsockopt(diag, SOL_SOCKET, SO_RCVTIMEO, &kDiagTimeout, sizeof kDiagTimeout);

  // The peer's socket, named by its own end first: its source is the
  // peer's address, its destination ours.
  DiagRequest request{};
  request.header.nlmsg_len = sizeof request;
  request.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
  request.header.nlmsg_flags = NLM_F_REQUEST;
  request.body.sdiag_family = AF_INET;
  request.body.sdiag_protocol = IPPROTO_TCP;
  request.body.idiag_states = kAllStates;
  request.body.id.idiag_sport = peer.sin_port;
  request.body.id.idiag_dport = local.sin_port;
  request.body.id.idiag_src[0] = peer.sin_addr.s_addr;
  request.body.id.idiag_dst[0] = local.sin_addr.s_addr;
  request.body.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
  request.body.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
  sockaddr_nl kernel{};
  kernel.nl_family = AF_NETLINK;
  if (sendto(diag, &request, sizeof request, 0, reinterpret_cast<sockaddr *>(&kernel), sizeof kernel) !=
      ssize_t(sizeof request)) {
    close(diag);
    return std::nullopt;
  }
  alignas(nlmsghdr) char answer[8192];
  ssize_t n;
  do {
    n = recv(diag, answer, sizeof answer, 0);
  } while (n < 0 && errno == EINTR);
  close(diag);
  if (n < 0) return std::nullopt;
  // The answer is one message: the socket's record, or an error (ENOENT
  // when the peer has gone). Its lengths are checked before it is read.
  const auto *msg = reinterpret_cast<const nlmsghdr *>(answer);
  if (!NLMSG_OK(msg, size_t(n)) || msg->nlmsg_type != SOCK_DIAG_BY_FAMILY ||
      msg->nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg)))
    return std::nullopt;
  const auto *record = static_cast<const inet_diag_msg *>(NLMSG_DATA(msg));
  // Only the very socket asked for: its own end is the peer's address.
  if (record->id.idiag_sport != peer.sin_port || record->id.idiag_src[0] != peer.sin_addr.s_addr)
    return std::nullopt;
  return uid_t(record->idiag_uid);
}

PeerRights rights_of_owner(std::optional<uid_t> owner) {
  if (!owner) return PeerRights::unknown;
  return *owner == 0 || *owner == geteuid() ? PeerRights::all : PeerRights::read_only;
}

bool peer_may_send(PeerRights rights, uint32_t code) {
  return rights == PeerRights::all || proto::qrc_code_only_reads(code);
}

} // namespace kiv
