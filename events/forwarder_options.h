// kivevent's command line: options take effect in order, and each -h
// starts the two children of that host (SAN client port, then host client
// port) with the values in force at that point.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>

#include "events/forwarder.h"

namespace kivev {

inline constexpr uint16_t kDefaultSanPort = 159;  // the SAN client's event listener
inline constexpr uint16_t kDefaultHostPort = 158; // the host client's event listener
inline constexpr uint16_t kDefaultIpcPort = 43162;

struct ForwarderOptions {
  unsigned retry_seconds = kDefaultRetrySeconds; // -s
  uint16_t san_port = kDefaultSanPort;           // -e
  uint16_t host_port = kDefaultHostPort;         // -i
  uint16_t ipc_port = kDefaultIpcPort;           // -g
  unsigned keepalive_seconds = 0;                // -k
  bool verbose = false;                          // -z <n>, n not 0
  unsigned hosts = 0;                            // -h seen so far
};

// Starts one child for these settings, talking to kivdrvd on ipc_port.
using SpawnFn = std::function<void(const ChildSettings &settings, uint16_t ipc_port)>;

// getargs: parses the options and, when all are good, calls spawn twice
// for each -h (with the values in force at that -h, in order). Returns the
// exit status when the program must end (2 after the usage text: an
// unknown option, a value that does not parse or is out of range, or no
// -h at all; nothing is spawned then), else nullopt with opts holding the
// final values.
std::optional<int> getargs(int argc, char *argv[], ForwarderOptions &opts, const SpawnFn &spawn, FILE *out);

// Prints text on a line of its own and the usage text (with the current
// keep-alive interval and IPC port).
void usage(FILE *out, const char *text, unsigned keepalive_seconds, uint16_t ipc_port);

} // namespace kivev
