// The daemon's start-up steps of the storage trace log (declared with the
// daemon's other steps in driver/standins.h).
#include "driver/standins.h"

#include "platform/trace.h"

namespace kiv {

void kel_trace_redirect_start(FILE *stream) {
  KelTraceRedirectStart(stream);
  KelTraceClassesAdd(KEL_TRACE_DEFAULT_CLASSES);
}

void kel_trace_silence() { KelTraceClassesClear(1); }

} // namespace kiv
