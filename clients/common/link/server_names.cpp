/*
 * Turns host text into IPv4 addresses and senders' addresses into names. NameOfSender asks the map
 * first and records whatever it ends up with, so a dotted fallback stays the sender's name on
 * later calls, even when those set look_up. The map's lock is held only inside Lookup and Record,
 * so a slow resolver never blocks the other thread's map access.
 */
#include "clients/common/link/server_names.h"

#include <arpa/inet.h>
#include <cstdio>
#include <netdb.h>
#include <sys/socket.h>

namespace common {

bool CServerNameMap::Lookup(uint32_t address, std::string *name) const {
  std::lock_guard<std::mutex> hold(lock_);
  auto it = names_.find(address);
  if (it == names_.end()) return false;
  if (name) *name = it->second;
  return true;
}

uint32_t ResolveHostText(const std::string &text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return kUnresolvedHost;
  // For " kiv " first is 1 and the last non-blank is at 3, so 3 - 1 + 1 = 3 characters remain.
  const std::string host = text.substr(first, text.find_last_not_of(" \t") - first + 1);
  in_addr dotted{};
  if (inet_pton(AF_INET, host.c_str(), &dotted) == 1) return dotted.s_addr;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo *found = nullptr;
  if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || !found) return kUnresolvedHost;
  const uint32_t address = reinterpret_cast<const sockaddr_in *>(found->ai_addr)->sin_addr.s_addr;
  freeaddrinfo(found);
  return address;
}

void CServerNameMap::Record(uint32_t address, const std::string &name) {
  std::lock_guard<std::mutex> hold(lock_);
  names_[address] = name;
}

std::string DottedWithBlank(uint32_t address) {
  // Network order puts the first number at the lowest address, so reading bytes in memory order
  // works on any host.
  const auto *b = reinterpret_cast<const uint8_t *>(&address);
  char text[24];
  std::snprintf(text, sizeof text, "%d.%d.%d.%d ", b[0], b[1], b[2], b[3]);
  return text;
}

std::string NameOfSender(const sockaddr_in &sender, CServerNameMap &names, bool look_up) {
  std::string name;
  if (names.Lookup(sender.sin_addr.s_addr, &name)) return name;
  char host[NI_MAXHOST];
  if (look_up && getnameinfo(reinterpret_cast<const sockaddr *>(&sender), sizeof sender, host, sizeof host, nullptr, 0,
                             NI_NAMEREQD) == 0)
    name = host;
  else
    name = DottedWithBlank(sender.sin_addr.s_addr);
  names.Record(sender.sin_addr.s_addr, name);
  return name;
}

} // namespace common
