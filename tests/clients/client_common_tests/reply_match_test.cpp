// A reply is taken only for the request it answers: a server that sends a
// reply twice, or answers for another controller or command, puts the
// link out of step; it is closed, and nothing of the stray reply is kept.
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include "clients/common/link/link_end.h"
#include "protocol/bytes.h"
#include "protocol/kivs_hdr.h"
#include "tests/clients/support/client_test_support.h"
#include "tests/clients/support/fake_server.h"

using clienttest::Bytes;
using clienttest::FakeServer;

namespace {

// A controller's information request (47) and the 256-byte reply a
// server gives for it, naming the controller in byte 8 and at byte 16.
constexpr uint8_t kInfo = proto::KIVS_GET_CONTROLLER_INFO_NEW;
Bytes InfoReply(const Bytes &request, uint8_t controller) {
  Bytes r = FakeServer::ReplyTo(request, 256);
  r[proto::kKhCtl] = controller;
  r[16] = uint8_t(0xC0 + controller);
  return r;
}

struct Link {
  common::LinkEnd end;
  std::array<uint8_t, 16384> buffer{};
  explicit Link(uint16_t port) {
    plat::LoadSocketLibrary();
    EXPECT_EQ(end.Connect(htonl(INADDR_LOOPBACK), htons(port)), 0);
  }
  common::Reply Ask(uint8_t command, uint8_t controller) {
    buffer.fill(0);
    proto::put_u32le(&buffer[0], 16);
    buffer[proto::kKhCmd] = command;
    buffer[proto::kKhCtl] = controller;
    end.Send(std::span(buffer).first(16));
    return end.Receive(buffer);
  }
};

} // namespace

Bytes Request(uint8_t command, uint8_t controller) {
  Bytes r(16, 0);
  proto::put_u32le(&r[0], 16);
  r[proto::kKhCmd] = command;
  r[proto::kKhCtl] = controller;
  return r;
}

TEST(ReplyMatch, AReplySentTwiceIsNeverTakenForTheNextRequest) {
  FakeServer server;
  const Bytes first_reply = InfoReply(Request(kInfo, 0), 0);
  // The first request is answered once; the second copy of that answer
  // comes ahead of the answer to the next request.
  server.Queue(FakeServer::One(first_reply));
  server.Respond([&](const Bytes &request) {
    return clienttest::Answer{{first_reply, InfoReply(request, request[proto::kKhCtl])}, false, false};
  });
  Link link(server.port());
  ASSERT_EQ(link.Ask(kInfo, 0).outcome, common::ReplyOutcome::Complete);
  EXPECT_EQ(link.buffer[16], 0xC0);
  // Controller 1 is never shown with controller 0's report (the two may
  // also come in one read: more than the reply announced).
  const common::Reply second = link.Ask(kInfo, 1);
  EXPECT_TRUE(second.outcome == common::ReplyOutcome::NotItsReply ||
              second.outcome == common::ReplyOutcome::LongerThanAnnounced)
      << int(second.outcome);
  EXPECT_NE(link.buffer[16], 0xC0);
  EXPECT_EQ(link.end.Socket(), plat::INVALID_SOCKET);
}

TEST(ReplyMatch, ARepliesCommandAndControllerMustAnswerTheRequest) {
  struct Case {
    const char *what;
    uint8_t command, controller;        // the request
    uint8_t reply_command, reply_ctl;   // what the server puts in the reply
    common::ReplyOutcome outcome;
  };
  const Case cases[] = {
      {"its own", kInfo, 1, kInfo, 1, common::ReplyOutcome::Complete},
      {"another controller", kInfo, 1, kInfo, 0, common::ReplyOutcome::NotItsReply},
      // Left to the caller's code check, which names the mismatch.
      {"another command", kInfo, 1, proto::KIVS_GET_PHYS_DEVICE_INFO, 1, common::ReplyOutcome::Complete},
      {"a list with its count at byte 8", proto::KIVS_GET_CONTROLLER_LIST, 0, proto::KIVS_GET_CONTROLLER_LIST, 3,
       common::ReplyOutcome::Complete},
      {"a bad-block record of another controller", proto::KIVS_GET_BADBLOCK_INFO, 0, proto::KIVS_GET_BADBLOCK_INFO,
       1, common::ReplyOutcome::Complete},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    FakeServer server;
    server.Respond([&](const Bytes &request) {
      Bytes r = FakeServer::ReplyTo(request, 16);
      r[proto::kKhCmd] = proto::kivs_reply_code(c.reply_command);
      r[proto::kKhCtl] = c.reply_ctl;
      return FakeServer::One(r);
    });
    Link link(server.port());
    EXPECT_EQ(link.Ask(c.command, c.controller).outcome, c.outcome);
    const bool answers = c.reply_command == c.command && c.outcome == common::ReplyOutcome::Complete;
    EXPECT_EQ(link.end.Socket() != plat::INVALID_SOCKET, answers) << "an out-of-step link is closed";
  }
}
