#include "driver/dbg_log.h"

#include <atomic>
#include <cstdarg>
#include <cstring>
#include <mutex>
#include <pthread.h>
#include <string>
#include <sys/time.h>
#include <syslog.h>
#include <time.h>
#include <unistd.h>

#include "protocol/debug_record.h"

namespace kiv {

namespace {

// The stream, the line number and the unit count change together under
// this one lock, so concurrent lines neither interleave nor miscount.
std::mutex g_log_lock;
FILE *g_log = nullptr;
uint32_t g_line_no = 0;
uint32_t g_units_written = 0;
uint32_t g_units_max = kDefaultLogUnits;
std::atomic<uint32_t> g_mask{0};

void write_line(const char *fmt, va_list ap) {
  std::lock_guard<std::mutex> hold(g_log_lock);
  if (!g_log) return;
  char line[kLogLineMax];
  timeval tv;
  gettimeofday(&tv, nullptr);
  // The record is the one the IPC library's debug log writes, 128 columns wide.
  const size_t total = proto::format_debug_record(line, kLogUnit, ++g_line_no, tv, getpid(),
                                                  static_cast<unsigned long>(pthread_self()), fmt, ap);
  // A line that would pass the log size starts the file over instead, so a
  // rewound log never grows beyond units x 128 bytes.
  const uint32_t units = uint32_t(total / kLogUnit);
  if (g_units_written > 0 && g_units_written + units > g_units_max) {
    rewind(g_log);
    g_units_written = 0;
  }
  fwrite(line, 1, total, g_log);
  fflush(g_log);
  g_units_written += units;
  if (g_units_written >= g_units_max) {
    rewind(g_log);
    g_units_written = 0;
  }
}

} // namespace

bool dbg_open(const char *path) {
  std::lock_guard<std::mutex> hold(g_log_lock);
  if (g_log) fclose(g_log);
  g_log = fopen(path, "w+");
  g_line_no = 0;
  g_units_written = 0;
  return g_log != nullptr;
}

void dbg_close() {
  std::lock_guard<std::mutex> hold(g_log_lock);
  if (g_log) fclose(g_log);
  g_log = nullptr;
}

bool dbg_is_open() {
  std::lock_guard<std::mutex> hold(g_log_lock);
  return g_log != nullptr;
}

void dbg_set_mask(uint32_t mask) { g_mask = mask; }
uint32_t dbg_mask() { return g_mask; }

void dbg_set_units(uint32_t units) {
  std::lock_guard<std::mutex> hold(g_log_lock);
  g_units_max = units;
}

void dbg_pr(uint32_t cls, const char *fmt, ...) {
  if (!(cls & g_mask)) return;
  va_list ap;
  va_start(ap, fmt);
  write_line(fmt, ap);
  va_end(ap);
}

void dbg_pr_always(const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  write_line(fmt, ap);
  va_end(ap);
}

void dbg_pr_syslog(int priority, uint32_t cls, const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  if (cls & g_mask) {
    va_list line;
    va_copy(line, ap);
    write_line(fmt, line);
    va_end(line);
  }
  vsyslog(priority, fmt, ap);
  va_end(ap);
}

void dbg_pr_kel(const char *fmt, ...) {
  if (!(g_mask & DBG_KELTRACE)) return;
  va_list ap;
  va_start(ap, fmt);
  write_line(fmt, ap);
  va_end(ap);
}

void dbg_dump(const void *bytes, size_t n) {
  auto *p = static_cast<const uint8_t *>(bytes);
  std::lock_guard<std::mutex> hold(g_log_lock);
  if (!g_log) return;
  for (size_t row = 0; row < n; row += 10) {
    for (size_t i = row; i < row + 10 && i < n; i += 2) {
      unsigned second = i + 1 < n ? p[i + 1] : 0;
      fprintf(g_log, "%x %x ", second, p[i]);
    }
    fputc('\n', g_log);
  }
  fflush(g_log);
}

void dbg_flush() {
  std::lock_guard<std::mutex> hold(g_log_lock);
  if (g_log) fflush(g_log);
}

} // namespace kiv
