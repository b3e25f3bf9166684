/*
 * Exercises the daemon's socket layer in process: creating the listening socket, accepting,
 * reading framed requests, sorting accept errors, and deciding what a peer may send. Descriptors
 * come from initdriversocket and kiv_accept, or from a socketpair where only the byte stream
 * matters. recvioctl works on a buffer and an Inbound that belong to one connection and keep bytes
 * read ahead between calls, so both must be passed again unchanged. For rights,
 * loopback_peer_owner finds the account, rights_of_owner turns it into a class, and peer_may_send
 * checks a request code against that class.
 */
#include "driver/ipc_server.h"
#include "driver/ipc_socket.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "driver/peer_rights.h"
#include "protocol/ioctl_header.h"
#include "protocol/qrc_codes.h"
#include "tests/support/ports.h"

using namespace kiv;

namespace {

// On and zero together make close() drop the connection at once with a reset instead of lingering
// over unsent data.
void expect_nodelay_and_zero_linger(int fd) {
  int nodelay = 0;
  socklen_t len = sizeof nodelay;
  ASSERT_EQ(getsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &nodelay, &len), 0);
  EXPECT_EQ(nodelay, 1);
  linger l{};
  // getsockopt overwrites the length with the size it returned, so it is set anew for the larger
  // struct.
  len = sizeof l;
  ASSERT_EQ(getsockopt(fd, SOL_SOCKET, SO_LINGER, &l, &len), 0);
  EXPECT_EQ(l.l_onoff, 1);
  EXPECT_EQ(l.l_linger, 0);
}

} // namespace

TEST(Socket, ListeningAndAcceptedSocketsHaveNodelayAndZeroLinger) {
  // Port 0 would let the system pick any port, where no client could expect the daemon; it is
  // refused with -1.
  EXPECT_EQ(initdriversocket(INADDR_LOOPBACK, 0, 5), -1);
  uint16_t port = kivtest::free_loopback_port();
  int lfd = initdriversocket(INADDR_LOOPBACK, port, 5);
  ASSERT_GE(lfd, 0);
  expect_nodelay_and_zero_linger(lfd);
  int reuse = 0;
  socklen_t len = sizeof reuse;
  getsockopt(lfd, SOL_SOCKET, SO_REUSEADDR, &reuse, &len);
  EXPECT_EQ(reuse, 1);

  // SO_REUSEADDR does not let two sockets listen on one port, so the second attempt fails while
  // lfd is open. The error comes back as a negative errno.
  EXPECT_EQ(initdriversocket(INADDR_LOOPBACK, port, 5), -EADDRINUSE);

  int client = kivtest::connect_loopback(port);
  ASSERT_GE(client, 0);
  int fd = kiv_accept(lfd);
  ASSERT_GE(fd, 0);
  expect_nodelay_and_zero_linger(fd);
  destroysckt(fd);
  close(client);
  destroysckt(lfd);
}

TEST(Socket, ReceiveRefusesOversizedPayloadsAndPartialFrames) {
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  std::vector<uint8_t> buf(proto::kIoctlBufferSize);
  Inbound in;
  // Only the 20-byte header is sent. The refusal must come from the announced size alone, since
  // waiting for a payload would block here.
  auto big = proto::encode_ioctl_header(proto::make_request_header(1, 16385));
  ASSERT_EQ(write(sv[0], big.data(), big.size()), 20);
  EXPECT_EQ(recvioctl(sv[1], buf.data(), in), kRecvTooLarge);

  auto hdr = proto::encode_ioctl_header(proto::make_request_header(1, 8));
  ASSERT_EQ(write(sv[0], hdr.data(), hdr.size()), 20);
  ASSERT_EQ(write(sv[0], "abc", 3), 3);
  // Closing first lets the read end: 3 of the 8 announced bytes are there, then end of stream
  // instead of a wait for the other 5.
  close(sv[0]);
  EXPECT_EQ(recvioctl(sv[1], buf.data(), in), 0); // the peer closed within the payload
  close(sv[1]);
}

// Requests that arrive together are read together and served one by one:
// the second is already in hand when the first is done, and a request cut
// in two reads comes out whole.
TEST(Socket, RequestsThatArriveTogetherAreServedOneByOne) {
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  std::vector<uint8_t> stream;
  for (uint32_t code : {0x20104401u, 0x2020441Cu, 0x60644437u}) {
    // The payload size sits in the code's bits 16 to 24: 0x2020441C gives 0x20, or 32 bytes. The
    // three payloads are 16, 32 and 100 bytes, so with 20-byte headers the frames are 36, 52 and
    // 120, together 208.
    const uint32_t size = code >> 16 & 0x1FF;
    auto h = proto::encode_ioctl_header(proto::make_request_header(code, size));
    stream.insert(stream.end(), h.begin(), h.end());
    for (uint32_t i = 0; i < size; ++i) stream.push_back(uint8_t(code + i));
  }
  const size_t cut = stream.size() - 7; // the third request's last bytes come later
  ASSERT_EQ(write(sv[0], stream.data(), cut), ssize_t(cut));
  std::vector<uint8_t> buf(proto::kIoctlBufferSize);
  Inbound in;
  size_t at = 0;
  for (int i = 0; i < 3; ++i) {
    // The last 7 bytes are written only now, so the first two requests must have come out without
    // them. Writing them after the call would leave recvioctl waiting.
    if (i == 2) {
      ASSERT_EQ(write(sv[0], stream.data() + cut, 7), 7);
    }
    ssize_t n = recvioctl(sv[1], buf.data(), in);
    ASSERT_GT(n, 0) << i;
    // n counts header and payload, so adding it up walks through the stream frame by frame.
    EXPECT_TRUE(std::equal(buf.begin(), buf.begin() + n, stream.begin() + long(at))) << i;
    at += size_t(n);
  }
  EXPECT_EQ(at, stream.size());
  EXPECT_EQ(in.carried, 0u);
  close(sv[0]);
  close(sv[1]);
}

// Network errors of a new connection are retried like a shortage of
// descriptors; any other error ends the daemon (with a nonzero status).
TEST(Socket, AcceptFailuresRetryTheNetworksErrorsAndEndOnOthers) {
  using kiv::AcceptFailure;
  EXPECT_EQ(kiv::accept_failure(EINTR), AcceptFailure::Again);
  for (int err : {ECONNABORTED, EMFILE, ENFILE, ENOBUFS, ENOMEM, ENETDOWN, EPROTO, ENOPROTOOPT, EHOSTDOWN, ENONET,
                  EHOSTUNREACH, EOPNOTSUPP, ENETUNREACH})
    EXPECT_EQ(kiv::accept_failure(err), AcceptFailure::Retry) << strerror(err);
  // These concern the listening socket or the call itself, so repeating accept would only fail
  // again.
  for (int err : {EBADF, EINVAL, ENOTSOCK, EFAULT, EPERM})
    EXPECT_EQ(kiv::accept_failure(err), AcceptFailure::Fatal) << strerror(err);
}

// The kernel names the account behind the other end of a loopback
// connection; the rights follow from it.
TEST(PeerRights, OwnerOfALoopbackPeerAndWhatItMaySend) {
  uint16_t port = kivtest::free_loopback_port();
  int lfd = initdriversocket(INADDR_LOOPBACK, port, 5);
  ASSERT_GE(lfd, 0);
  int client = kivtest::connect_loopback(port);
  ASSERT_GE(client, 0);
  int served = kiv_accept(lfd);
  ASSERT_GE(served, 0);
  // Both ends belong to this process, so the owner of the client end is the test's own account.
  EXPECT_EQ(loopback_peer_owner(served), geteuid());
  ::close(client);
  ::close(served);
  ::close(lfd);

  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  EXPECT_EQ(loopback_peer_owner(pair[0]), std::nullopt) << "not a TCP connection";
  ::close(pair[0]);
  ::close(pair[1]);

  EXPECT_EQ(rights_of_owner(0), PeerRights::all);
  EXPECT_EQ(rights_of_owner(geteuid()), PeerRights::all);
  // The account must be neither root nor the one running the test, so 65533 steps in when the test
  // itself runs as 65534.
  EXPECT_EQ(rights_of_owner(geteuid() == 65534 ? 65533 : 65534), PeerRights::read_only);
  EXPECT_EQ(rights_of_owner(std::nullopt), PeerRights::unknown);
  // An owner that cannot be determined gets no more than a stranger: waiting for events passes,
  // while controller commands and bus scans do not.
  for (PeerRights limited : {PeerRights::read_only, PeerRights::unknown}) {
    EXPECT_TRUE(peer_may_send(limited, proto::QRCIOC_GETEVENTWAIT));
    EXPECT_FALSE(peer_may_send(limited, proto::QRCIOC_USER_NCMD));
    EXPECT_FALSE(peer_may_send(limited, proto::QRCIOC_BUSCAN));
  }
  EXPECT_TRUE(peer_may_send(PeerRights::all, proto::QRCIOC_USER_NCMD));
}
