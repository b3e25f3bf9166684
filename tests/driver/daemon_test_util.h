// Shared bits of the tests that run the real kivdrvd.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>
#include <vector>

#include "protocol/bytes.h"
#include "protocol/qrc_codes.h"
#include "tests/support/driver_daemon.h"
#include "tests/support/ipc_client.h"
#include "tests/support/ports.h"

namespace drvtest {

using Bytes = std::vector<uint8_t>;
using namespace std::chrono_literals;

// A connection to the daemon that closes itself.
struct Conn {
  explicit Conn(uint16_t port) : fd(kivtest::connect_loopback(port)) {}
  ~Conn() {
    if (fd >= 0) close(fd);
  }
  Conn(const Conn &) = delete;
  Conn &operator=(const Conn &) = delete;
  int fd;
};

// A zeroed record of the size the code carries, with word 1 set when given.
inline Bytes record_for(uint32_t code, uint32_t word1 = 0) {
  Bytes r(proto::qrc_record_size(code), 0);
  if (r.size() >= 8) proto::put_u32le(&r[4], word1);
  return r;
}

// Runs one exchange and checks that it came back whole.
inline kivtest::IpcExchange must_exchange(int fd, uint32_t code, const Bytes &payload) {
  auto x = kivtest::exchange(fd, code, payload);
  if (!x) {
    ADD_FAILURE() << "no acknowledgement and reply for code 0x" << std::hex << code;
    return {};
  }
  return *x;
}

// Counts the occurrences of text in s.
inline size_t count_of(const std::string &s, const std::string &text) {
  size_t n = 0;
  for (size_t at = s.find(text); at != std::string::npos; at = s.find(text, at + 1)) ++n;
  return n;
}

} // namespace drvtest
