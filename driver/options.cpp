#include "driver/options.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace kiv {

namespace {

// One option's value: its name and range for the message, and where it goes.
struct NumberOption {
  const char *name;
  size_t compared;   // leading characters of the argument compared with name
  unsigned long low, high;
  const char *what;  // "is not <what>"
};

constexpr NumberOption kMask{"-dm", 3, 0, 0xFFFFFFFFul, "a debug mask (0 to 0xFFFFFFFF)"};
constexpr NumberOption kPort{"-ipc", 4, 1, 65535, "a port number (1 to 65535)"};
constexpr NumberOption kUnits{"-dfs", 4, 1, 0xFFFFFFFFul, "a number of log lines (1 to 4294967295)"};

// The whole text as a number in base 0 within [low, high]. strtoul alone
// would take blanks, a sign (wrapping "-5" round) and trailing text.
bool read_number(const char *text, unsigned long low, unsigned long high, unsigned long &value) {
  if (!std::isdigit(static_cast<unsigned char>(text[0]))) return false;
  char *end = nullptr;
  errno = 0;
  value = std::strtoul(text, &end, 0);
  return errno == 0 && *end == '\0' && value >= low && value <= high;
}

} // namespace

OptionsResult parse_options(int argc, const char *const *argv, Settings &out) {
  for (int i = 1; i < argc; ++i) {
    const char *arg = argv[i];
    const bool has_value = i + 1 < argc;
    const NumberOption *option = nullptr;
    for (const NumberOption *o : {&kMask, &kPort, &kUnits})
      if (std::strncmp(arg, o->name, o->compared) == 0) option = o;
    if (option && has_value) {
      const char *text = argv[++i];
      unsigned long value = 0;
      if (!read_number(text, option->low, option->high, value))
        return {false, "", std::string(option->name) + ": '" + text + "' is not " + option->what};
      if (option == &kMask) out.debug_mask = uint32_t(value);
      if (option == &kPort) out.port = uint16_t(value);
      if (option == &kUnits) out.log_units = uint32_t(value);
    } else if (!option && std::strncmp(arg, "-z", 2) == 0) {
      return {false, "", ""};
    } else {
      return {false, arg, ""};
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
