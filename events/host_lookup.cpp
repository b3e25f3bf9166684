/*
 * Resolves a listener's host to an IPv4 address in host byte order, either by parsing the text or
 * by asking the resolver.
 */
#include "events/host_lookup.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace kivev {

LookupResult system_lookup(const std::string &name) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo *found = nullptr;
  int rc = getaddrinfo(name.c_str(), nullptr, &hints, &found);
  if (rc != 0) {
    bool gone = rc == EAI_NONAME;
#ifdef EAI_NODATA
    gone = gone || rc == EAI_NODATA;
#endif
#ifdef EAI_ADDRFAMILY
    gone = gone || rc == EAI_ADDRFAMILY;
#endif
    return {gone ? LookupResult::kNoSuchHost : LookupResult::kTryAgain, 0};
  }
  // Stands when the list holds no usable IPv4 entry.
  LookupResult r{LookupResult::kNoSuchHost, 0};
  for (addrinfo *a = found; a; a = a->ai_next) {
    if (a->ai_family == AF_INET && a->ai_addrlen >= sizeof(sockaddr_in)) {
      r = {LookupResult::kFound, ntohl(reinterpret_cast<const sockaddr_in *>(a->ai_addr)->sin_addr.s_addr)};
      break;
    }
  }
  freeaddrinfo(found);
  return r;
}

uint32_t dotted_address(const std::string &host) {
  in_addr_t a = inet_addr(host.c_str());
  if (a == 0 || a == INADDR_NONE) return 0;
  return ntohl(a);
}

} // namespace kivev
