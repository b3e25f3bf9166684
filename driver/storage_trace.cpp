// The daemon's start-up steps of the storage trace log (declared with the
// daemon's other steps in driver/standins.h).
#include "driver/standins.h"

#include <cstring>

#include "driver/dbg_log.h"

#include "platform/trace.h"

namespace kiv {

namespace {

// Each line of a trace message becomes one debug-log line, through the
// log's one writer: the same lock, fixed-width lines, counted against the
// log's size and rewound with it. Empty lines are dropped.
void write_trace_lines(const char *message) {
  for (const char *p = message; *p;) {
    const char *end = std::strchr(p, '\n');
    const size_t n = end ? size_t(end - p) : std::strlen(p);
    if (n) dbg_pr_kel("%.*s", int(n), p);
    p += n + (end ? 1 : 0);
  }
}

} // namespace

void kel_trace_redirect_start() {
  KelTraceRedirectSink(write_trace_lines);
  KelTraceClassesAdd(KEL_TRACE_DEFAULT_CLASSES);
}

void kel_trace_silence() { KelTraceClassesClear(1); }

} // namespace kiv
