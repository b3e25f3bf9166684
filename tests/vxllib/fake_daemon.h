// A scripted stand-in for kivdrvd, only for replies the real daemon never
// sends (no acknowledgement, a close after it, a missing reply flag, short,
// oversized or reset replies). It listens on a free loopback port; for each
// request it reads, it runs the test's script, which answers with whatever
// bytes it likes. Requests are recorded, so a test can tell that nothing
// was sent.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "protocol/ioctl_header.h"

namespace vxltest {

struct Request {
  proto::IoctlHeader header;
  std::vector<uint8_t> payload;
};

class FakeConnection {
public:
  explicit FakeConnection(int fd) : fd_(fd) {}
  // Sends a header with these fields, then payload.
  void send(uint8_t flags, uint32_t msg_size, const std::vector<uint8_t> &payload = {}, uint32_t status = 0,
            const char *sync = "KIV");
  void send_ack() { send(proto::kIoctlFlagAck, 0); }
  // The usual reply: the request's header with the reply flag and its
  // payload as given.
  void reply(const Request &req, const std::vector<uint8_t> &payload);
  // Closes the connection (with reset = true by a reset, so the client's
  // next receive fails instead of ending).
  void close(bool reset = false);
  bool closed() const { return fd_ < 0; }

private:
  int fd_;
};

using Script = std::function<void(FakeConnection &, const Request &)>;

class FakeDaemon {
public:
  explicit FakeDaemon(Script script);
  ~FakeDaemon();
  FakeDaemon(const FakeDaemon &) = delete;
  FakeDaemon &operator=(const FakeDaemon &) = delete;

  uint16_t port() const { return port_; }
  std::vector<Request> requests() const;
  int connections() const { return connections_; }

private:
  void serve();
  Script script_;
  int listener_ = -1;
  uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<int> connections_{0};
  mutable std::mutex lock_;
  std::vector<Request> requests_;
  std::thread thread_;
};

// Record bytes: a record of size n with status word 0 and the given u32
// fields (offset, value) set.
std::vector<uint8_t> record_bytes(size_t n, std::initializer_list<std::pair<size_t, uint32_t>> fields = {});

} // namespace vxltest
