// The fixed-width debug record that kivdrvd's debug log (128-column records
// in a 384-byte buffer) and the IPC library's debug log (80 columns, 240
// bytes) both write:
//
//   "<n> [Mon dd HH:MM:SS.hh] (<pid hex> - <thread hex>) <text>"
//
// padded with blanks to one less than the next multiple of the width and
// ended with a newline, so records fill whole lines of the width and a
// rewound log overwrites them in place. The first newline of the caller's
// format becomes a blank; a later one is kept.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <span>
#include <sys/time.h>
#include <sys/types.h>

namespace proto {

struct DebugRecordShape {
  size_t width;  // columns per line
  size_t buffer; // bytes a record may take, padding and newline included
};
inline constexpr DebugRecordShape kDaemonDebugRecord{128, 384};
inline constexpr DebugRecordShape kLibraryDebugRecord{80, 240};

// Writes one record into out (out.size() is the record buffer; text that
// would not fit is cut so the padded record does). No NUL is written.
// When the copy of the format cannot be allocated, prints
// "Unable to allocate tmpfmt in dbg_pr()" on standard error and formats
// with the format unchanged. Returns the record's length: a multiple of
// width, at most out.size() rounded down to a multiple of width (0 when
// out is shorter than one line).
size_t format_debug_record(std::span<char> out, size_t width, unsigned long number, const timeval &now, pid_t pid,
                           unsigned long thread, const char *format, va_list args)
    __attribute__((format(printf, 7, 0)));

} // namespace proto
