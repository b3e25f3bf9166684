// The listener's echoes as the event tests count them: a socket table
// whose 44-byte sends are counted by the event code they carry.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>

#include "clients/platform/sockets.h"
#include "protocol/bytes.h"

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

} // namespace clienttest
