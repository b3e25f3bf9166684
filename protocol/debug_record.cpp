#include "protocol/debug_record.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace proto {

size_t format_debug_record(std::span<char> out, size_t width, unsigned long number, const timeval &now, pid_t pid,
                           unsigned long thread, const char *format, va_list args) {
  if (width == 0 || out.size() < width) return 0;
  const size_t limit = out.size() / width * width; // the longest record, newline included
  char *buf = out.data();

  // Only the first newline of the format turns into a blank.
  char *fmt = nullptr;
  if (format) {
    fmt = strdup(format);
    if (!fmt) fputs("Unable to allocate tmpfmt in dbg_pr()\n", stderr);
    else if (char *nl = strchr(fmt, '\n')) *nl = ' ';
  }

  struct tm tm_now;
  time_t secs = now.tv_sec;
  localtime_r(&secs, &tm_now);
  char stamp[32];
  size_t stamp_len = strftime(stamp, sizeof stamp, "[%h %d %H:%M:%S", &tm_now);
  stamp[stamp_len] = '\0';

  // Every snprintf below is bounded by limit; a result at or past it means the
  // text was cut there.
  size_t used = 0;
  auto advance = [&](int n) {
    if (n > 0) used = used + size_t(n) < limit ? used + size_t(n) : limit - 1;
  };
  advance(snprintf(buf, limit, "%lu %s.%02d] (%x - %lx) ", number, stamp, int(now.tv_usec / 10000), unsigned(pid),
                   thread));
  if (used < limit - 1 && (fmt || format)) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    advance(vsnprintf(buf + used, limit - used, fmt ? fmt : format, args));
#pragma GCC diagnostic pop
  }
  free(fmt);

  // Pad to one less than the next multiple of width, then the newline.
  size_t padded = (used + 1 + width - 1) / width * width - 1;
  memset(buf + used, ' ', padded - used);
  buf[padded] = '\n';
  return padded + 1;
}

} // namespace proto
