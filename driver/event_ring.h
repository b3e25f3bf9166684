// The daemon's three rings: events, bad blocks and request senses. Each
// holds the last 256 entries in the order added, numbered by a running
// sequence number (its counter in tka: tka_events, tka_BadBlockCount,
// tka_ReqSenseCount) that starts at 0 and never wraps within a run. A reader
// asks for one entry by number and gets it, or nothing when the number is
// not yet reached or 256 or more behind the newest.
//
// Adders take the driver lock themselves: never call them holding it.
#pragma once

#include <cstdint>

#include "protocol/ring_records.h"

namespace kiv {

inline constexpr uint32_t kRingSlots = 256;
// A wait gives up at the first monitor tick this many seconds after the
// most recent wait began.
inline constexpr uint32_t kEventWaitSeconds = 17;

// `kiv_eventadd`: appends one event; detail byte 3 is the daemon's platform
// number (17). Wakes the event waiters.
void kiv_eventadd(uint8_t controller, uint8_t detail0, uint8_t detail1, uint8_t detail2, uint8_t channel,
                  uint8_t target, uint8_t lun, uint32_t detail_word, uint32_t code);
// `badblkadd`: appends one bad-block entry (no code path of the daemon adds
// any: its controllers keep bad blocks in their own event log).
void badblkadd(uint8_t controller, uint8_t logical_drive, uint32_t block);
// `reqsenseadd`: appends one request-sense entry (16 sense bytes).
void reqsenseadd(uint8_t controller, uint8_t channel, uint8_t target, uint8_t lun, const uint8_t *sense16);

// Copies entry `seq` into `out` (all fields but the status) when the ring
// holds it; false otherwise, `out` untouched. The event's ei_LastSeqNo is
// the newest event's number.
bool event_read(uint32_t seq, proto::EventInfo &out);
bool badblock_read(uint32_t seq, proto::BadBlockInfo &out);
bool reqsense_read(uint32_t seq, proto::ReqSenseInfo &out);

// `eventWait`: returns at once when event `seq` exists; otherwise sleeps
// once on the event condition, until a new event, the monitor's deadline
// check or a spurious wake-up ends it. Returns 0.
uint32_t eventWait(uint32_t seq);

// For the monitor tick: wakes the event waiters when a wait is pending and
// `now` (seconds since 1970) has reached the deadline of the latest wait.
void event_wait_deadline_check(uint32_t now);

// `eventaddsystem`: a system event (code 384 or 513) with every field 0.
void eventaddsystem(uint32_t code);
// `systemstart`: event 384; no code path calls it.
void systemstart();

} // namespace kiv
