/*
 * Builds the replies of a pretend controller server from a list of FakeController entries.
 * Kivserv() returns the responder that picks a reply by the request's code; each builder starts
 * from FakeServer::ReplyTo and writes its fields at fixed offsets.
 */
#include "tests/clients/support/probe_peer.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "protocol/bytes.h"
#include "protocol/kivs_hdr.h"
#include "tests/support/ports.h"

namespace clienttest {

uint16_t PortFreeOnAllAddresses() { return kivtest::free_loopback_port(); }

// The result is in network byte order, as inet_pton stores it.
uint32_t Address(const std::string &dotted) {
  in_addr a{};
  inet_pton(AF_INET, dotted.c_str(), &a);
  return a.s_addr;
}

Bytes ServerInfoReply(const Bytes &request, const std::string &text, const std::vector<FakeController> &list) {
  Bytes reply = clienttest::FakeServer::ReplyTo(request, 112 + 4 * list.size());
  reply[8] = uint8_t(list.size());
  // The cap keeps the text within bytes 16 to 111, just before the controller words. With 3
  // controllers the reply has 112 + 12 = 124 bytes.
  std::memcpy(&reply[16], text.data(), std::min<size_t>(text.size(), 96));
  for (size_t i = 0; i < list.size(); ++i) proto::put_u32le(&reply[112 + 4 * i], list[i].word);
  return reply;
}

Bytes ControllerListReply(const Bytes &request, uint8_t os_code, const std::vector<FakeController> &list) {
  Bytes reply = clienttest::FakeServer::ReplyTo(request, 16 + 4 * list.size());
  reply[8] = uint8_t(list.size());
  reply[9] = os_code;
  for (size_t i = 0; i < list.size(); ++i) proto::put_u32le(&reply[16 + 4 * i], list[i].word);
  return reply;
}

Bytes ControllerInfoReply(const Bytes &request, const FakeController &c) {
  Bytes reply = clienttest::FakeServer::ReplyTo(request, 256);
  reply[109] = c.type;
  // A negative partner means none, and bytes 110, 111 and 116 then stay as ReplyTo left them.
  if (c.partner >= 0) {
    proto::put_u16le(&reply[110], 0x0104); // new interface, a dual-active partner
    reply[116] = uint8_t(c.partner);
  }
  reply[114] = 0x14;
  reply[115] = 0x15;
  std::memcpy(&reply[144], c.name.data(), std::min<size_t>(c.name.size(), 16));
  return reply;
}

Bytes RefusedReply(const Bytes &request, uint16_t status) {
  Bytes reply = clienttest::FakeServer::ReplyTo(request, 16);
  proto::put_u16le(&reply[12], status);
  return reply;
}

clienttest::FakeServer::Responder Kivserv(const std::string &text, uint8_t os_code,
                                          const std::vector<FakeController> *list) {
  // The capture copies the text but only the pointer to the list: the list must outlive the
  // responder, and changes to it show in later replies.
  return [=](const Bytes &request) {
    switch (request[4]) {
    case proto::KIVS_GET_SERVER_INFO:
      return clienttest::FakeServer::One(text.empty() ? RefusedReply(request, 0xF001)
                                                      : ServerInfoReply(request, text, *list));
    case proto::KIVS_GET_CONTROLLER_LIST: return clienttest::FakeServer::One(ControllerListReply(request, os_code, *list));
    case proto::KIVS_GET_CONTROLLER_INFO_NEW: {
      const size_t c = request[8];
      // An index past the list's end gets the same refusal as a controller set not to answer.
      if (c < list->size() && (*list)[c].answers) return clienttest::FakeServer::One(ControllerInfoReply(request, (*list)[c]));
      return clienttest::FakeServer::One(RefusedReply(request, 0xF002));
    }
    }
    return clienttest::FakeServer::One(RefusedReply(request, 0xF003));
  };
}

} // namespace clienttest
