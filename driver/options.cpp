#include "driver/options.h"

#include <cstdlib>
#include <cstring>

namespace kiv {

OptionsResult parse_options(int argc, const char *const *argv, Settings &out) {
  for (int i = 1; i < argc; ++i) {
    const char *arg = argv[i];
    const bool has_value = i + 1 < argc;
    if (std::strncmp(arg, "-dm", 3) == 0 && has_value) {
      out.debug_mask = uint32_t(std::strtoul(argv[++i], nullptr, 0));
    } else if (std::strncmp(arg, "-ipc", 4) == 0 && has_value) {
      out.port = uint16_t(std::strtoul(argv[++i], nullptr, 0));
    } else if (std::strncmp(arg, "-dfs", 4) == 0 && has_value) {
      out.log_units = uint32_t(std::strtoul(argv[++i], nullptr, 0));
    } else if (std::strncmp(arg, "-z", 2) == 0) {
      return {false, ""};
    } else {
      return {false, arg};
    }
  }
  return {};
}

void print_usage(FILE *out) {
  const Settings defaults;
  fprintf(out, "Usage: kivdrv [-dm <dbg_mask>] [-dfs <max_lines>] [-ipc <port>] [-z]\n");
  fprintf(out, "Possible Arguments (<> indicates the argument's value;\n");
  fprintf(out, " [] indicates optional arguments):\n");
  fprintf(out, "-dm <dbg_mask>   : Debug mask, default 0x%04x, engineering use only\n", defaults.debug_mask);
  fprintf(out, "-dfs <max_lines> : Max lines in debug log file, default %u\n", defaults.log_units);
  fprintf(out, "-ipc <port>      : Port number for IPC with driver, default %u\n", unsigned(defaults.port));
  fprintf(out, "-z               : Display this help message.\n");
  fprintf(out, "\n");
}

} // namespace kiv
