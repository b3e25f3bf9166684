// When the acknowledgement leaves: with the reply for a request served at
// once, first for a request that waits. Either way a client reading the
// stream message by message sees the acknowledgement, then the reply.
#include <poll.h>
#include <sys/ioctl.h>

#include "protocol/event_codes.h"
#include "protocol/framing.h"
#include "protocol/ioctl_header.h"
#include "sim_daemon.h"
#include "tests/support/ports.h"

using namespace drvsim;

namespace {

const Bytes kAck = {'K', 'I', 'V', 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

// Exactly n bytes from fd, read on their own (empty when they did not come).
Bytes read_exactly(int fd, size_t n) {
  Bytes b(n);
  if (proto::recv_exact(fd, b.data(), n) != ssize_t(n)) return {};
  return b;
}

Bytes request(uint32_t code, const Bytes &record) {
  Bytes frame(proto::kIoctlHeaderSize);
  proto::encode_ioctl_header(proto::make_request_header(code, uint32_t(record.size())), frame);
  frame.insert(frame.end(), record.begin(), record.end());
  return frame;
}

bool readable(int fd, int timeout_ms) {
  pollfd p{fd, POLLIN, 0};
  return poll(&p, 1, timeout_ms) == 1;
}

size_t bytes_waiting(int fd) {
  int n = 0;
  return ioctl(fd, FIONREAD, &n) == 0 ? size_t(n) : 0;
}

// A request answered from the daemon's own tables and a controller command
// the simulated controller answers at once: each reads back as the 20-byte
// acknowledgement alone, then the reply header and its record.
TEST(Acknowledgement, ARequestServedAtOnceReadsAsAckThenReply) {
  SimDaemon d(scenario({internal_controller("pci0")}, false));
  ASSERT_TRUE(d.start()) << d.describe();
  ASSERT_EQ(buscan(d.open()), 0u);
  const int fd = kivtest::connect_loopback(d.daemon().port());
  ASSERT_GE(fd, 0);

  Bytes version = request(proto::QRCIOC_GET_DRIVER_VERSION, Bytes(16, 0));
  ASSERT_EQ(proto::send_all(fd, version.data(), version.size()), ssize_t(version.size()));
  EXPECT_EQ(read_exactly(fd, 20), kAck);
  Bytes reply_header = {'K', 'I', 'V', 0x02, 0x01, 0x44, 0x10, 0x20, 0, 0, 0, 0, 16, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(read_exactly(fd, 20), reply_header);
  EXPECT_EQ(read_exactly(fd, 16), (Bytes{0, 0, 0, 0, 5, 0, 0x20, 0, 3, 28, 20, 2, 12, 0, 17, 0}));

  // QRCIOC_USER_NCMD reading 64 bytes of controller information.
  Bytes ncmd(100, 0);
  proto::put_u32le(&ncmd[4], 64);
  ncmd[13] = proto::kDirFromDevice;
  proto::put_u32le(&ncmd[20], 1); // data follows
  ncmd[36 + 2] = 0x20;
  ncmd[36 + 21] = 1; // VQRCIOCTL_GETCONTROLLERINFO
  ncmd.resize(100 + 64, 0);
  Bytes frame = request(proto::QRCIOC_USER_NCMD, ncmd);
  ASSERT_EQ(proto::send_all(fd, frame.data(), frame.size()), ssize_t(frame.size()));
  EXPECT_EQ(read_exactly(fd, 20), kAck);
  Bytes header = read_exactly(fd, 20);
  ASSERT_EQ(header.size(), 20u);
  proto::IoctlHeader h;
  proto::decode_ioctl_header(header, h);
  EXPECT_TRUE(h.is_reply() && !h.is_ack());
  EXPECT_EQ(h.cmd, proto::QRCIOC_USER_NCMD);
  EXPECT_EQ(h.status, 0u);
  ASSERT_EQ(h.msgSize, 164u);
  Bytes body = read_exactly(fd, 164);
  ASSERT_EQ(body.size(), 164u);
  EXPECT_EQ(proto::get_u16le(&body[14]), 0); // the command's own status
  EXPECT_EQ(bytes_waiting(fd), 0u);          // nothing beyond the reply
  close(fd);
}

// An event wait for an event that does not exist yet: the acknowledgement
// comes while the wait goes on, and the reply once the bus scan's
// controller-found event arrives.
TEST(Acknowledgement, ARequestThatWaitsIsAcknowledgedFirst) {
  SimDaemon d(scenario({internal_controller("pci0")}, false));
  ASSERT_TRUE(d.start()) << d.describe();
  const int fd = kivtest::connect_loopback(d.daemon().port());
  ASSERT_GE(fd, 0);
  Bytes wait = request(proto::QRCIOC_GETEVENTWAIT, record(proto::QRCIOC_GETEVENTWAIT)); // event 0
  ASSERT_EQ(proto::send_all(fd, wait.data(), wait.size()), ssize_t(wait.size()));
  ASSERT_TRUE(readable(fd, 10000));
  EXPECT_EQ(read_exactly(fd, 20), kAck);
  // No event exists and no monitor runs before a bus scan: the wait holds.
  EXPECT_EQ(bytes_waiting(fd), 0u);

  ASSERT_EQ(buscan(d.open()), 0u);
  ASSERT_TRUE(readable(fd, 10000));
  proto::IoctlHeader h;
  Bytes header = read_exactly(fd, 20);
  ASSERT_EQ(header.size(), 20u);
  proto::decode_ioctl_header(header, h);
  EXPECT_TRUE(h.is_reply());
  ASSERT_EQ(h.msgSize, 32u);
  Bytes event = read_exactly(fd, 32);
  ASSERT_EQ(event.size(), 32u);
  EXPECT_EQ(proto::get_u32le(&event[0]), 0u);
  EXPECT_EQ(proto::get_u32le(&event[8]), uint32_t(proto::VXLEV_CTLDEV_FOUND));
  close(fd);
}

} // namespace
