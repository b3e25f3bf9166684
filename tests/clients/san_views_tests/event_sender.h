// A server's event daemon as the client's listener meets it: one event
// packet (KIVS_EVENT_INFO, 44 bytes) sent from a loopback address of the
// test's choice, and its echo awaited.
#pragma once

#include <arpa/inet.h>
#include <cstdint>
#include <ctime>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "protocol/bytes.h"
#include "tests/clients/support/probe_peer.h"

namespace viewtest {

// What a packet carries besides its code, controller and sequence number.
struct EventPacketFields {
  uint32_t last = 0;                     // the batch's last sequence number; 0: this one
  uint32_t time = 0;                     // the controller's time stamp; 0: now
  uint8_t controller_type = 'd';         // a listed controller type: the viewer shows the event
};

// Sends one event packet from source to the listener on 127.0.0.1:port
// and waits for its echo; true when it came back.
inline bool SendEvent(const std::string &source, uint16_t port, uint32_t code, uint8_t controller, uint32_t sequence,
                      const EventPacketFields &fields) {
  std::vector<uint8_t> packet(44, 0);
  proto::ByteWriter w(packet);
  w.u32(0, 44);
  w.u8(4, 25); // KIVS_EVENT_INFO
  w.u8(8, controller);
  w.u32(16, sequence);
  w.u32(20, code);
  w.u32(24, fields.time ? fields.time : uint32_t(::time(nullptr)));
  w.u8(29, fields.controller_type);
  w.u32(36, fields.last ? fields.last : sequence);
  const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in from{};
  from.sin_family = AF_INET;
  from.sin_addr.s_addr = clienttest::Address(source);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  to.sin_addr.s_addr = clienttest::Address("127.0.0.1");
  // The source port is picked at connect, shared with others: the socket
  // holds no port of its own, neither now nor in TIME_WAIT.
  int one = 1;
  ::setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  ::setsockopt(s, IPPROTO_IP, IP_BIND_ADDRESS_NO_PORT, &one, sizeof one);
  bool echoed = false;
  if (::bind(s, reinterpret_cast<sockaddr *>(&from), sizeof from) == 0 &&
      ::connect(s, reinterpret_cast<sockaddr *>(&to), sizeof to) == 0 &&
      ::send(s, packet.data(), packet.size(), MSG_NOSIGNAL) == ssize_t(packet.size())) {
    uint8_t echo[44];
    size_t got = 0;
    pollfd p{s, POLLIN, 0};
    while (got < sizeof echo && ::poll(&p, 1, 5000) > 0) {
      const ssize_t n = ::recv(s, echo + got, sizeof echo - got, 0);
      if (n <= 0) break;
      got += size_t(n);
    }
    echoed = got == sizeof echo;
  }
  ::close(s);
  return echoed;
}
inline bool SendEvent(const std::string &source, uint16_t port, uint32_t code, uint8_t controller, uint32_t sequence,
                      uint32_t last = 0) {
  return SendEvent(source, port, code, controller, sequence, EventPacketFields{last});
}

} // namespace viewtest
