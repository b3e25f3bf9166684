// The Global Status view's list for kiv2cl's demo probes: one server,
// 127.0.0.1.
#pragma once

#include <arpa/inet.h>
#include <cstdio>
#include <string>

#include "clients/host/link/server_connection.h"

namespace demo {

class OneServer : public host::CGlobalStatus {
public:
  size_t GetServerCount() const override { return 1; }
  uint32_t GetServerAddress(size_t i) const override { return i == 0 ? htonl(INADDR_LOOPBACK) : 0; }
  void SetServerState(size_t, int state) override {
    if (state == kServerUnreachable) std::printf("  server marked unreachable\n");
  }
  void SetServerSystemName(size_t, const std::string &) override {}
  uint8_t GetServerLoginIndex(size_t) const override { return 0; }
};

} // namespace demo
