// Storage trace log: one writer, KelTraceLog, used by the storage platform
// layer and the storage-management library. A line goes to the program's own
// log writer handed over with KelTraceRedirectSink, else to the stream
// handed over with KelTraceRedirectStart, else to the file named with
// KelTraceRedirectFile, else to a set of rotating trace files
// "<traceLogPath><traceLogBaseName>_<n>.log".
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

// Platform statuses of the redirect calls.
constexpr uint32_t KEL_TRACE_REDIRECT_INVALID = 0xFF00001F;
constexpr uint32_t KEL_TRACE_REDIRECT_FAILED = 0xFF000020;

// Classes the library and the platform layer use.
constexpr uint32_t KEL_TRACE_ERROR = 0x1;
constexpr uint32_t KEL_TRACE_PROGRESS = 0x4;
constexpr uint32_t KEL_TRACE_SCAN = 0x8;
constexpr uint32_t KEL_TRACE_DATA = 0x10;
constexpr uint32_t KEL_TRACE_PATHS = 0x20;
constexpr uint32_t KEL_TRACE_ALL = 0xFFFFFFFF;
constexpr uint32_t KEL_TRACE_DEFAULT_CLASSES = 0xFFFFFFEF;

// Settings; read by every KelTraceLog call. Empty texts and zero counts take
// the defaults ("/var/log/", "kelapi", 80000 messages a file, 3 files).
extern uint8_t tracingOn;
extern uint32_t enabledTraceClasses;
extern FILE *redirectFileP;
extern char redirectFullFileName[256];
extern std::string traceLogPath;
extern std::string traceLogBaseName;
extern uint32_t traceCountMax;
extern uint8_t traceFileCountMax;

// Writes one formatted message (the format carries its own line ends) when
// tracing is on and the class shares a bit with enabledTraceClasses.
// Nothing is reported: a file that cannot be opened loses the message.
void KelTraceLog(uint32_t classMask, const char *format, ...) __attribute__((format(printf, 2, 3)));

// A log writer of the program's own: takes each formatted message (its line
// ends included) and writes it under its own rules, such as kivdrvd's debug
// log with its fixed-width, counted lines.
using KelTraceSink = void (*)(const char *message);
// Sends every further message to sink (ahead of any stream or file) and
// turns tracing on. 0; KEL_TRACE_REDIRECT_INVALID for no sink (nothing
// changes then).
uint32_t KelTraceRedirectSink(KelTraceSink sink);

// Sends every further message to stream and turns tracing on.
// 0; KEL_TRACE_REDIRECT_INVALID for no stream; KEL_TRACE_REDIRECT_FAILED when
// the stream is not open for writing. On failure nothing changes.
uint32_t KelTraceRedirectStart(FILE *stream);

// Appends the banner to path and every further message too (a stream handed
// over with KelTraceRedirectStart still takes precedence); turns tracing on.
// 0; KEL_TRACE_REDIRECT_INVALID when path is missing or has no end within 256
// characters; KEL_TRACE_REDIRECT_FAILED when it cannot be opened for appending.
uint32_t KelTraceRedirectFile(const char *path);

// Writes "Tracing Stopped" and turns tracing off (when it is on).
void KelTraceStop();
// Turns tracing on and writes "Tracing Started" (when it is off); returns 0.
uint32_t KelTraceStart();

void KelTraceClassesClear(int flag);  // flag != 0: no class enabled
void KelTraceClassesAdd(uint32_t mask);
void KelTraceClassesDefault();        // all classes but 0x10

// Writes length bytes as a hex dump: 16 a row, runs of zero rows shortened.
void KelTraceDump(uint32_t classMask, const void *bytes, uint32_t length);

// "%H:%M:%S,hh" of now, in a static buffer.
const char *KelTraceTime();
// The banner (library version, system, node name), built once.
const char *KelTraceBanner();

// Forgets which rotating file is current, as a new process would; the next
// message looks the "current" file up again. For tests of restarts.
void KelTraceForgetCurrentFile();
