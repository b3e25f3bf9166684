// The names the clients give the servers that send them events: a map
// from a sender's IPv4 address to its name, filled on first sight from the
// resolver (getnameinfo; a name is required) or, when none comes back, the
// dotted address followed by a blank. The listener thread and the
// user-interface thread both use it; every access holds its lock.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <netinet/in.h>
#include <string>

namespace common {

class CServerNameMap {
public:
  // LookupServerName: true with *name (when given) when address (network
  // order) is known.
  bool Lookup(uint32_t address, std::string *name) const;
  // RecordServerName: address's name from now on.
  void Record(uint32_t address, const std::string &name);

private:
  mutable std::mutex lock_;
  std::map<uint32_t, std::string> names_;
};

// The address a server group's host text names (blanks around it
// ignored): the dotted address it is, else the first IPv4 address of a
// name look-up (which may wait on the resolver); kUnresolvedHost when
// neither works.
inline constexpr uint32_t kUnresolvedHost = 0xFFFFFFFF;
uint32_t ResolveHostText(const std::string &text);

// IsServerAddress: address (network order) can name a server: neither 0,
// which a connect takes for this machine (reaching whatever listens here),
// nor kUnresolvedHost.
constexpr bool IsServerAddress(uint32_t address) { return address != 0 && address != kUnresolvedHost; }

// "a.b.c.d " of an address in network order (with the trailing blank).
std::string DottedWithBlank(uint32_t address);

// The sender's name from the map; a new one is looked up (only when
// look_up is set) or made dotted, and recorded. The look-up may wait on the
// resolver.
std::string NameOfSender(const sockaddr_in &sender, CServerNameMap &names, bool look_up);

} // namespace common
