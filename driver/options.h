// kivdrvd's command line.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "driver/dbg_log.h"
#include "driver/ipc_server.h"

namespace kiv {

struct Settings {
  uint32_t debug_mask = 0;                  // "-dm"
  uint32_t log_units = kDefaultLogUnits;    // "-dfs"
  uint16_t port = kDefaultIpcPort;          // "-ipc"
};

struct OptionsResult {
  bool run = true;         // false: print the usage and end with status 1
  std::string unknown;     // the argument that was not understood ("" for "-z")
  std::string bad_value;   // what is wrong with a value ("" when every value is good)
};

// Options from argv[1] on. An argument beginning with "-dm" (3 characters
// compared), "-ipc" or "-dfs" (4) takes the next argument as its value;
// one beginning with "-z" asks for the usage; anything else, or an option
// without a value, is unknown. A value must be a whole number, decimal, 0x
// hexadecimal or 0 octal, without sign or blanks, in its option's range:
// mask 0 to 0xFFFFFFFF, log size 1 to 4294967295 lines, port 1 to 65535.
// The first value that is not is described in bad_value (run false).
OptionsResult parse_options(int argc, const char *const *argv, Settings &out);

// Prints the usage text on out (the defaults shown are the built-in ones).
void print_usage(FILE *out);

} // namespace kiv
