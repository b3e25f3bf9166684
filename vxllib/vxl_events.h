// Waiting for controller events, and the driver's time.
//
//   proto::EventInfo ev{};              // ev.ei_SeqNo: the number wanted
//   uint32_t st = vxl::vxl_getevent(fd, vxl::vxl_request, ev);
//   if (st == 0) ... ev holds the event; ++ev.ei_SeqNo for the next one
//
// The request function is the exchange the helpers use; programs pass
// vxl_request (vxl_ioctl without a data buffer), tests a scripted one.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "protocol/ring_records.h"

namespace vxl {

// The shape of vxl_ioctl for requests that carry their record alone:
// (descriptor, request code, record of the size the code carries).
using RequestFn = std::function<uint32_t(int fd, uint32_t code, void *record)>;

// vxl_ioctl(fd, code, record) with no data buffer.
uint32_t vxl_request(int fd, uint32_t code, void *record);

// Waits for the event whose number is in ev.ei_SeqNo. The wait happens in
// kivdrvd (QRCIOC_GETEVENTWAIT); this never sleeps itself. A wanted event
// that has left the driver's 256-entry ring is stepped over, one number per
// round trip, until the number is inside the ring again.
// Returns:
//   0       ev holds the event
//   0xF082  the event does not exist yet (the daemon's wait ended without
//           it); ev.ei_SeqNo then holds the daemon's event count, which is
//           below the number asked for when the daemon started again
//   another status word of the daemon's reply (0xF084 among them)
//   the request function's result (a transport status) when the reply's
//           status word is 0
uint32_t vxl_getevent(int fd, const RequestFn &request, proto::EventInfo &ev);

// Asks kivdrvd for its running time (QRCIOC_GETSYSTIME) and sets the
// driver start time to now minus that time (hundredths / 100, the
// remainder dropped). Returns 0; when the request fails the start time is
// the current time, vxl_errno is set to the request's status and that
// status is returned.
uint32_t setsystartime(int fd);
uint32_t setsystartime(int fd, const RequestFn &request);
// The driver start time last set (host seconds since 1970; 0 before any
// setsystartime). Nothing converts times with it: see vxl_drvtime.
uint32_t vxl_systartime();

// A driver event time as host time. kivdrvd stamps events with host time
// already, so this returns its argument; every event time the daemons hand
// on passes through it.
uint32_t vxl_drvtime(uint32_t driver_time);

// The current host time, seconds since 1970.
uint32_t vxl_time();

// The C library's ctime text of `time`: 24 characters and a newline, in the
// local time zone. "" when the time cannot be shown.
std::string vxl_ctime(uint32_t time);

} // namespace vxl
