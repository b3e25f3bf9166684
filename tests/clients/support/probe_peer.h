// What a scripted peer answers to a Global Status probe (requests 49, 1
// and 47, which kivserv serves before sign-on), and the loopback helpers
// the probe tests of both clients share.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/clients/support/fake_server.h"

namespace clienttest {

// A port no socket of any address holds a moment ago, so it can be bound
// on several loopback addresses.
uint16_t PortFreeOnAllAddresses();

// The address a.b.c.d in network byte order.
uint32_t Address(const std::string &dotted);

// A controller as a scripted server describes it.
struct FakeController {
  uint32_t word = 0;       // its controller-list word (its state)
  uint8_t type = 100;      // type code (98-109: the family)
  int partner = -1;        // a dual-active partner's number
  std::string name = "KIV SAN 100";
  bool answers = true;     // answers KIVS_GET_CONTROLLER_INFO_NEW
};

// Replies of the probe's three requests: 49 (text, words), 1 (code,
// words) and 47 for a controller.
Bytes ServerInfoReply(const Bytes &request, const std::string &text, const std::vector<FakeController> &list);
Bytes ControllerListReply(const Bytes &request, uint8_t os_code, const std::vector<FakeController> &list);
Bytes ControllerInfoReply(const Bytes &request, const FakeController &controller);
// A 16-byte reply refusing the request with status.
Bytes RefusedReply(const Bytes &request, uint16_t status);
// A responder answering 49 with text (refused when text is empty), 1 with
// os_code, and 47 from list.
clienttest::FakeServer::Responder Kivserv(const std::string &text, uint8_t os_code,
                                          const std::vector<FakeController> *list);

} // namespace clienttest
