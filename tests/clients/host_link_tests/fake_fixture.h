// kiv2cl's link fixture against the scripted fake kivserv, for the replies
// the real one never sends.
#pragma once

#include "tests/clients/host_link_tests/host_fixture.h"
#include "tests/clients/support/fake_server.h"

namespace hostlink {

using clienttest::Answer;
using clienttest::Bytes;
using clienttest::FakeServer;

class FakeLink : public HostLinkTest {
protected:
  FakeLink() { app.m_DataPort = fake.port(); }
  void SetUp() override { ASSERT_EQ(c.Connect(app.GetCurrentServerAddress()), 0); }
  // The fake answers every request with reply(request).
  template <typename F> void Reply(F reply) {
    fake.Respond([reply](const Bytes &request) { return FakeServer::One(reply(request)); });
  }
  // The last request the fake received.
  Bytes Last() const {
    const auto all = fake.Requests();
    return all.empty() ? Bytes() : all.back();
  }

  FakeServer fake;
  host::CServerConnection c{app};
};

// A new-interface reply: the frame with firmware status and residue, and
// length data bytes when the request asks for them (the data that came).
inline Bytes NcmdReplyWith(const Bytes &request, uint16_t firmware, uint32_t residue, size_t data) {
  Bytes r = FakeServer::ReplyTo(request, 156 + data);
  r[22] = uint8_t(firmware);
  r[23] = uint8_t(firmware >> 8);
  for (int i = 0; i < 4; ++i) r[24 + i] = uint8_t(residue >> (8 * i));
  return r;
}

} // namespace hostlink
