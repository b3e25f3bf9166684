// Turning a destination host into an IPv4 address. A dotted address is
// taken as it is; a name is looked up, and the answer tells a name that
// does not exist from a look-up that may work later.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace kivev {

struct LookupResult {
  enum Kind { kFound, kNoSuchHost, kTryAgain };
  Kind kind = kTryAgain;
  uint32_t address = 0; // host order, when found
};

using HostLookup = std::function<LookupResult(const std::string &name)>;

// getaddrinfo for an IPv4 address. "No such name" and "no IPv4 address for
// it" are kNoSuchHost; every other failure (a name server that did not
// answer, no memory) is kTryAgain.
LookupResult system_lookup(const std::string &name);

// The host as a dotted IPv4 address (host order), when it is one whose
// conversion is neither 0 nor all ones; 0 otherwise.
uint32_t dotted_address(const std::string &host);

} // namespace kivev
