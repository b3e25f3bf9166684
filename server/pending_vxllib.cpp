/*
 * Provides debug output, option parsing and number parsing on top of the C library. dbg_open only
 * opens a file; dbg_pr drops its text until dbg_setstream has stored a stream, and flushes after
 * each call so that the log is current.
 */
#include "server/pending_vxllib.h"

#include <cstdarg>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace vxl {
namespace {
FILE *g_stream = nullptr;
}

int optind = 1;
char *optarg = nullptr;

void dbg_setstream(FILE *stream) { g_stream = stream; }

FILE *dbg_open(const char *path) {
  std::string p = path;
  auto slash = p.rfind('/');
  auto dot = p.find('.', slash == std::string::npos ? 0 : slash + 1);
  // Cuts at the first dot after the last slash: for process 42, /a.d/kiv.x.log becomes
  // /a.d/kiv-42.log. A name without a dot is used unchanged.
  if (dot != std::string::npos) p = p.substr(0, dot) + "-" + std::to_string(getpid()) + ".log";
  return std::fopen(p.c_str(), "w+");
}

void dbg_pr(const char *fmt, ...) {
  if (!g_stream) return;
  va_list ap;
  va_start(ap, fmt);
  std::vfprintf(g_stream, fmt, ap);
  va_end(ap);
  std::fflush(g_stream);
}

int vxl_getopt(int argc, char *const argv[], const char *optstring) {
  ::opterr = 0;
  ::optind = optind;
  int c = ::getopt(argc, argv, optstring);
  // Callers read the namespace's own variables, so getopt's globals are copied back after each
  // call.
  optind = ::optind;
  optarg = ::optarg;
  return c;
}

int vxl_atoik(const char *text, int32_t *result) {
  char *end = nullptr;
  long v = std::strtol(text, &end, 0);
  if (end == text && *end != 'K' && *end != 'k' && *end != 'M' && *end != 'm' && *end) return 1;
  if (*end == 'K' || *end == 'k') { v *= 1024; ++end; }
  else if (*end == 'M' || *end == 'm') { v *= 1048576; ++end; }
  if (*end) return 1;
  *result = int32_t(v);
  return 0;
}
} // namespace vxl
