// rukcl's link fixture against the real server side (kivserv through
// socat, kivdrvd on the simulated host): the client context aims at the
// port socat listens on.
#pragma once

#include "tests/clients/san_link_tests/link_fixture.h"
#include "tests/clients/support/real_server.h"

namespace linktest {

class RealServer : public LinkTest, protected clienttest::RealServer {
protected:
  void SetUp() override {
    StartRealServer();
    context.data_port = data_port();
  }
  void TearDown() override { StopRealServer(); }
};

} // namespace linktest
