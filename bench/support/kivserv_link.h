// Bare kivserv exchanges on a raw socket, the baselines the client
// benchmarks set beside the clients' own requests.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "protocol/kivs_login.h"

namespace kivbench {

// One request on a kivserv connection; the whole reply is read (its length
// checked against the buffer first). True when the reply's status is 0.
bool kivserv_round_trip(int fd, const uint8_t *request, size_t size);
// The same, but true whenever a whole reply came, whatever its status: a
// request replayed as a client sent it gets the answer the client got.
bool kivserv_exchange(int fd, const uint8_t *request, size_t size);

// A connection that has signed on with login; -1 when it could not connect
// or was refused.
int kivserv_signed_on(uint16_t port, const std::array<uint8_t, proto::kKivsLoginSize> &login);

} // namespace kivbench
