/*
 * Writes debug text as numbered fixed-width records to one shared stream, and does nothing while
 * no stream is set. dbg_open only picks the name and opens a file; dbg_setstream makes a stream
 * the log, and dbg_close takes it away and closes it. dbg_pr hands its text to write_record, which
 * formats, writes and counts lines under g_lock, and dbg_hexdump prints through dbg_pr.
 */
#include <atomic>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <pthread.h>
#include <string>
#include <sys/time.h>
#include <unistd.h>

#include "protocol/debug_record.h"
#include "vxllib/vxl_debug.h"

namespace vxl {

namespace {

std::mutex g_lock;                 // guards the stream's counters and the rewind
std::atomic<FILE *> g_stream{nullptr};
unsigned long g_next_number = 1;   // number of the next record
unsigned long g_lines_since_rewind = 0;

void write_record(const char *format, va_list args) __attribute__((format(printf, 1, 0)));
void write_record(const char *format, va_list args) {
  const auto shape = proto::kLibraryDebugRecord;
  char *buf = static_cast<char *>(malloc(shape.buffer));
  if (!buf) {
    fputs("Unable to allocate tmpstring in dbg_pr()\n", stderr);
    return;
  }
  timeval now;
  gettimeofday(&now, nullptr);
  std::lock_guard lock(g_lock);
  // Loaded again under the lock: dbg_close on another thread may have closed the stream since the
  // caller's check.
  FILE *stream = g_stream.load();
  if (stream) {
    size_t n = proto::format_debug_record({buf, shape.buffer}, shape.width, g_next_number++, now, getpid(),
                                          static_cast<unsigned long>(pthread_self()), format, args);
    fwrite(buf, 1, n, stream);
    fflush(stream);
    // A long record counts once per line it fills. Past the limit the stream goes back to the top
    // without being cut, so older records remain behind the new ones.
    g_lines_since_rewind += n / shape.width;
    if (g_lines_since_rewind > kDebugLogLines) {
      rewind(stream);
      g_lines_since_rewind = 0;
    }
  }
  free(buf);
}

} // namespace

bool dbg_on() { return g_stream.load(std::memory_order_relaxed) != nullptr; }

void dbg_pr(const char *format, ...) {
  if (!g_stream.load(std::memory_order_relaxed)) return;
  va_list args;
  va_start(args, format);
  write_record(format, args);
  va_end(args);
}

void dbg_hexdump(const void *bytes, size_t count) {
  if (!g_stream.load(std::memory_order_relaxed)) return;
  auto *p = static_cast<const unsigned char *>(bytes);
  static const unsigned char kZeros[16] = {};
  dbg_pr("\n");
  bool prev_zero = false, starred = false;
  for (size_t off = 0; off < count; off += 16) {
    size_t n = count - off < 16 ? count - off : 16;
    bool last = off + n >= count;
    // A short tail never counts as zero, so it is printed in full.
    bool zero = n == 16 && memcmp(p + off, kZeros, 16) == 0;
    if (zero && prev_zero && !last) {
      if (!starred) dbg_pr("****\n");
      starred = true;
      continue;
    }
    prev_zero = zero;
    starred = false;
    char line[96]; // offset (more digits past 9999), 16 bytes, the divider
    int len = snprintf(line, sizeof line, "%04d:  ", int(off));
    for (size_t i = 0; i < n; ++i) {
      if (i == 8) len += snprintf(line + len, sizeof line - len, "- ");
      len += snprintf(line + len, sizeof line - len, "%02x ", p[off + i]);
    }
    dbg_pr("%s\n", line);
  }
  dbg_pr("\n\n");
}

FILE *dbg_open(const char *path) {
  if (!path) return nullptr;
  std::string name(path);
  size_t base = name.rfind('/');
  base = base == std::string::npos ? 0 : base + 1;
  // Searched from the file name on, so a dot in a folder's name does not count.
  size_t dot = name.find('.', base);
  if (dot != std::string::npos) name.replace(dot, std::string::npos, "-" + std::to_string(getpid()) + ".log");
  return fopen(name.c_str(), "w+");
}

void dbg_setstream(FILE *stream) {
  std::lock_guard lock(g_lock);
  g_stream.store(stream);
  g_lines_since_rewind = 0;
}

void dbg_close() {
  std::lock_guard lock(g_lock);
  if (FILE *stream = g_stream.exchange(nullptr)) fclose(stream);
  g_lines_since_rewind = 0;
}

} // namespace vxl
