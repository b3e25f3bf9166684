// The library's debug log: 80-column records (see protocol/debug_record.h)
// on a debug stream that a program opens with dbg_open and sets with
// dbg_setstream. While no stream is set every call returns at once.
//
// The file never grows beyond about 10000 lines: once more than 9999 lines
// have been written since the last rewind the stream is rewound and later
// records overwrite the oldest from the top. Records of several threads may
// interleave in the file, but each is one write; the counters are guarded.
#pragma once

#include <cstddef>
#include <cstdio>

namespace vxl {

// The most 80-column lines written before the stream is rewound.
inline constexpr unsigned long kDebugLogLines = 9999;

// Writes one record and flushes. Prints "Unable to allocate tmpstring in
// dbg_pr()" (record buffer) or "Unable to allocate tmpfmt in dbg_pr()"
// (format copy) on standard error when memory is short.
void dbg_pr(const char *format, ...) __attribute__((format(printf, 1, 2)));
// True while a debug stream is set: callers skip building a record's
// arguments otherwise.
bool dbg_on();

// Dumps count bytes, 16 per record: "%04d:  " (decimal offset), each byte as
// "%02x " with "- " after the eighth. An all-zero line that follows another
// is left out; the first such line of a run prints "****" instead. The dump
// starts with a blank record and ends with its last line and a record of two
// newlines.
void dbg_hexdump(const void *bytes, size_t count);

// Opens a debug file for writing ("w+") and returns it, or nullptr (errno
// set). When the file name (the part after the last '/') holds a dot,
// everything from its first dot is replaced by "-<pid>.log", so each
// process writes its own file ("/tmp/x.y/kivserv.dbg" opens
// "/tmp/x.y/kivserv-1234.log").
FILE *dbg_open(const char *path);

// Makes stream the debug stream (nullptr: none). The line numbers go on;
// the rewind count starts again.
void dbg_setstream(FILE *stream);

// Closes the debug stream, if there is one, and sets it to none.
void dbg_close();

} // namespace vxl
