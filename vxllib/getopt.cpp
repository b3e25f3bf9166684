/*
 * Parses short command-line options one character per call, keeping its place between calls in
 * optind (the argument) and g_pos (the character within it). Callers loop until -1 and then find
 * the first operand at optind. This state is global, so a second argument list needs
 * vxl_getopt_reset first, and two parses cannot be interleaved.
 */
#include <cstring>
#include <string>
#include <unistd.h>

#include "vxllib/vxl_getopt.h"

namespace vxl {

int optind = 1;
char *optarg = nullptr;
int optopt = 0;
int opterr = 0;

namespace {

int g_pos = 1; // position inside argv[optind]

void complain(bool quiet, const char *program, const char *what, int c) {
  if (quiet || !opterr) return;
  std::string line = std::string(program ? program : "") + what + char(c) + "\n";
  ssize_t ignored = write(2, line.data(), line.size());
  (void)ignored;
}

} // namespace

int vxl_getopt(int argc, char *const argv[], const char *optstring) {
  const bool quiet = optstring[0] == ':';
  if (g_pos == 1) {
    if (optind >= argc || argv[optind][0] != '-' || argv[optind][1] == '\0') return -1;
    if (strcmp(argv[optind], "--") == 0) {
      ++optind;
      return -1;
    }
  }
  const char *arg = argv[optind];
  const int c = static_cast<unsigned char>(arg[g_pos]);
  optopt = c;
  const char *spec = c == ':' ? nullptr : strchr(optstring, c);
  if (!spec) {
    complain(quiet, argv[0], ": illegal option -- ", c);
    if (arg[++g_pos] == '\0') {
      ++optind;
      g_pos = 1;
    }
    return '?';
  }
  if (spec[1] == ':') {
    // A value may be attached or separate: with optstring "f:", both -fout and -f out give optarg
    // "out", but the first moves optind by one and the second by two.
    if (arg[g_pos + 1] != '\0') {
      optarg = const_cast<char *>(&arg[g_pos + 1]);
      ++optind;
    } else if (++optind >= argc) {
      optarg = nullptr;
      g_pos = 1;
      complain(quiet, argv[0], ": option requires an argument -- ", c);
      return quiet ? ':' : '?';
    } else {
      optarg = argv[optind++];
    }
    g_pos = 1;
    return c;
  }
  if (arg[++g_pos] == '\0') {
    g_pos = 1;
    ++optind;
  }
  optarg = nullptr;
  return c;
}

void vxl_getopt_reset() {
  optind = 1;
  g_pos = 1;
  optarg = nullptr;
}

} // namespace vxl
