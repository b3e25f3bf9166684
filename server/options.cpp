/*
 * Turns the command line into an Options record, one option at a time. The first bad option or
 * value ends the parse with the usage text and status 2, and what was stored before it stays in
 * opts. A repeated option overwrites the earlier value.
 */
#include "server/options.h"

#include "vxllib/vxl_getopt.h"
#include "vxllib/vxl_support.h"

namespace kivserv {

namespace {

void usage(FILE *out) {
  // Lists what the program uses: -p is still taken (super-server entries
  // may pass it) but has no effect, and -L is -l.
  std::fprintf(out,
               "usage: kivserv [-i <port>] [-l <file>]\n\n"
               "Possible Arguments (<> indicates the argument's value; \n"
               "                    [] indicates optional arguments):\n\n"
               "-i <port> : Port number for IPC with driver, default %d.\n"
               "-l <file> : Debug log with the pass-through trace; the process id\n"
               "            replaces the name's extension (kivserv.dbg: kivserv-<pid>.log).\n\n",
               kDefaultIpcPort);
  std::fflush(out);
}

// The range is checked on the 32-bit value, before narrowing: 65536 is refused instead of becoming
// port 0. On failure the port keeps its previous value.
bool parse_port(const char *text, uint16_t &port) {
  int32_t value = 0;
  if (vxl::vxl_atoik(text, &value) != 0 || value < 1 || value > 65535) return false;
  port = uint16_t(value);
  return true;
}

} // namespace

std::optional<int> parse_options(int argc, char *argv[], Options &opts, FILE *out) {
  // The option scanner keeps its position outside this function, so each parse has to start by
  // resetting it.
  vxl::vxl_getopt_reset();
  for (int c; (c = vxl::vxl_getopt(argc, argv, "i:l:L:p:")) != -1;) {
    const char *value = vxl::optarg;
    bool good = true;
    switch (c) {
    case 'i': good = parse_port(value, opts.ipc_port); break;
    case 'p': good = parse_port(value, opts.client_port); break;
    case 'l':
    case 'L':
      opts.debug_log = value;
      opts.trace = true;
      break;
    default:
      std::fprintf(out, "Unknown Argument\n");
      usage(out);
      return 2;
    }
    if (!good) {
      std::fprintf(out, "%s\n", value);
      usage(out);
      return 2;
    }
  }
  return std::nullopt;
}

} // namespace kivserv
