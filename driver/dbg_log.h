// kivdrvd's debug log: one file of fixed-width 128-byte records that every
// module writes through dbg_pr, rewound to its start after a set number of
// 128-byte units so it never grows past units x 128 bytes.
//
// A line is "<n> [Mon dd HH:MM:SS.hh] (<pid> - <thread>) <message>", padded
// with blanks so that, with its newline, it fills whole 128-byte units.
// A line is written only when its class shares a bit with the debug mask
// ("-dm") and the log is open; with mask 0 every call returns at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace kiv {

// Classes of debug lines (bits of the debug mask).
inline constexpr uint32_t DBG_STARTUP = 0x1;    // start-up, settings, fatal conditions, thread ends, memory
inline constexpr uint32_t DBG_SOCKET = 0x2;     // sockets and message framing
inline constexpr uint32_t DBG_THREAD = 0x4;     // connection threads and the pool
inline constexpr uint32_t DBG_SCAN = 0x8;       // controller discovery and scans
inline constexpr uint32_t DBG_REQUEST = 0x10;   // requests, dispatch, controller and SCSI commands
inline constexpr uint32_t DBG_EVENT = 0x20;     // events, event waits and timers
inline constexpr uint32_t DBG_PERF = 0x40;      // performance trace
inline constexpr uint32_t DBG_INIT = 0x80;      // logical-device initialisation, enclosure and temperature scans
inline constexpr uint32_t DBG_EVADD = 0x100;    // event adding, rescans, power and fan states
inline constexpr uint32_t DBG_KELTRACE = 0x800; // no lines of its own: routes the storage trace into this log

inline constexpr uint32_t kDefaultLogUnits = 100000;
inline constexpr size_t kLogUnit = 128;
inline constexpr size_t kLogLineMax = 384; // a line never passes this, padding and newline included

// Opens (creates or empties) the log at path, mode "w+". False when it
// cannot be opened: the log then stays closed and every line is dropped.
bool dbg_open(const char *path);
void dbg_close();
bool dbg_is_open();

void dbg_set_mask(uint32_t mask);
uint32_t dbg_mask();
// Units of 128 bytes after which the log is rewound ("-dfs").
void dbg_set_units(uint32_t units);

// One debug line of class cls (see the header comment).
void dbg_pr(uint32_t cls, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
// The same line whatever the mask.
void dbg_pr_always(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
// Trouble an administrator must see whatever the mask (the port in use,
// a failed bind, a fatal end): the line of class cls as dbg_pr writes it,
// and always the message in the system log (facility as openlog set it,
// daemon for kivdrvd) with the given syslog priority.
void dbg_pr_syslog(int priority, uint32_t cls, const char *fmt, ...) __attribute__((format(printf, 3, 4)));
// The same line only when the mask has DBG_KELTRACE.
void dbg_pr_kel(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
// Rows of five byte pairs ("%x %x " each, the second byte of a pair
// first), ten bytes a row, then a line end; written whatever the mask.
void dbg_dump(const void *bytes, size_t n);

// Flushes the log (the stop path calls it before the process ends).
void dbg_flush();

} // namespace kiv
