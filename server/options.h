// kivserv's command line: "-i <port>" (kivdrvd's IPC port), "-p <port>"
// (the client port: accepted, and of no use under the super-server),
// "-l <file>" or "-L <file>" (debug log, and the pass-through trace on).
// Numbers take "K" and "M" suffixes.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

namespace kivserv {

inline constexpr uint16_t kDefaultClientPort = 157;
inline constexpr uint16_t kDefaultIpcPort = 43162;

struct Options {
  uint16_t ipc_port = kDefaultIpcPort;
  uint16_t client_port = kDefaultClientPort;
  bool trace = false;
  std::string debug_log; // empty: the debug log stays closed
};

// Parses argv into opts. Returns nullopt when the command line is good.
// Otherwise writes "Unknown Argument" (unknown option, or one without its
// value) or the value that is not a port (does not parse, 0, above 65535),
// then the usage text (which lists -i and -l, the options that do
// something), to out, and returns the exit status 2.
std::optional<int> parse_options(int argc, char *argv[], Options &opts, FILE *out);

} // namespace kivserv
