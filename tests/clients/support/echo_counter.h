// The listener's echoes as the event tests count them: a socket table
// whose 44-byte sends are counted by the event code they carry.
#pragma once

#include <QCoreApplication>
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>

#include "clients/platform/sockets.h"
#include "protocol/bytes.h"
#include "tests/clients/support/client_test_support.h"

namespace clienttest {

namespace detail {
inline std::mutex echo_lock;
inline std::map<uint32_t, int> echoes;

inline int CountingSend(plat::SOCKET s, const char *buf, int length, int flags) {
  if (length == 44) {
    std::lock_guard<std::mutex> hold(echo_lock);
    ++echoes[proto::get_u32le(reinterpret_cast<const uint8_t *>(buf) + 20)];
  }
  return plat::BsdSocketTable().send(s, buf, length, flags);
}
} // namespace detail

// The BSD table with counted sends.
inline plat::SocketTable EchoCountingSockets() {
  plat::SocketTable sockets = plat::BsdSocketTable();
  sockets.send = detail::CountingSend;
  return sockets;
}

// Echoes sent so far of an event code.
inline int EchoesOf(uint32_t code) {
  std::lock_guard<std::mutex> hold(detail::echo_lock);
  return detail::echoes[code];
}

// Runs the event loop until a keep-alive (code 516) has been echoed. The
// forwarder reads the driver's event count before its first keep-alive and
// never sends an older event: events raised after this reach the listener.
inline bool WaitForKeepAliveEcho(std::chrono::milliseconds timeout) {
  return WaitUntil(
      [] {
        QCoreApplication::processEvents();
        return EchoesOf(516) >= 1;
      },
      timeout);
}

} // namespace clienttest
