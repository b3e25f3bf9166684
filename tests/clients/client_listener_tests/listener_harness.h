// A listener on a free port with a recording handler, and a test sender.
#pragma once

#include <arpa/inet.h>
#include <atomic>
#include <cstring>
#include <mutex>
#include <optional>
#include <poll.h>
#include <unistd.h>
#include <vector>

#include "clients/common/events/event_listener.h"
#include "protocol/bytes.h"
#include "tests/clients/support/client_test_support.h"

namespace listenertest {

struct Delivery {
  std::vector<uint8_t> packet;
  std::optional<uint32_t> sender; // IPv4, network order
};

// The handler's record of what it was given.
struct Deliveries {
  std::mutex lock;
  std::vector<Delivery> list;
  size_t size() {
    std::lock_guard<std::mutex> hold(lock);
    return list.size();
  }
  Delivery at(size_t i) {
    std::lock_guard<std::mutex> hold(lock);
    return list.at(i);
  }
  common::EventHandler Handler(std::function<void(uint8_t *)> also = nullptr) {
    return [this, also](const sockaddr_in *sender, uint8_t *packet, size_t length) {
      {
        std::lock_guard<std::mutex> hold(lock);
        Delivery d{std::vector<uint8_t>(packet, packet + length), std::nullopt};
        if (sender) d.sender = sender->sin_addr.s_addr;
        list.push_back(d);
      }
      if (also) also(packet);
    };
  }
};

// A kivs_event_info_s packet: length 44, command 25, the address bytes,
// sequence number, code and time.
inline std::vector<uint8_t> EventPacket(uint32_t code, uint32_t time, uint32_t sequence = 1) {
  std::vector<uint8_t> p(44, 0);
  proto::ByteWriter w(p);
  w.u32(0, 44);
  w.u8(4, 25);
  w.u8(8, 1);  // controller
  w.u8(9, 2);  // channel
  w.u8(10, 3); // target
  w.u8(11, 4); // LUN
  w.u32(16, sequence);
  w.u32(20, code);
  w.u32(24, time);
  w.u32(32, 0x98123);
  return p;
}

// Connects, sends bytes (in pieces, with a pause between them), and reads
// the echo for up to wait_ms. Returns what came back (empty: no echo).
inline std::vector<uint8_t> Exchange(uint16_t port, const std::vector<std::vector<uint8_t>> &pieces,
                                     int wait_ms = 3000, int pause_ms = 50) {
  int s = kivtest::connect_loopback(port, 0);
  if (s < 0) return {};
  for (size_t i = 0; i < pieces.size(); ++i) {
    if (i) usleep(pause_ms * 1000);
    if (!pieces[i].empty() && ::send(s, pieces[i].data(), pieces[i].size(), MSG_NOSIGNAL) < 0) break;
  }
  std::vector<uint8_t> echo;
  uint8_t buf[256];
  pollfd p{s, POLLIN, 0};
  while (::poll(&p, 1, wait_ms) > 0) {
    ssize_t n = ::recv(s, buf, sizeof buf, 0);
    if (n <= 0) break;
    echo.insert(echo.end(), buf, buf + n);
  }
  ::close(s);
  return echo;
}

} // namespace listenertest
