// The client command protocol on the data port (TCP 157): the 16-byte
// header `kivs_hdr_s` that starts every request and every reply between a
// GUI client and kivserv, and the client command codes (`KIVS_` names).
//
// Layout (16 bytes, little-endian):
//   0  4  kh_Length  total length, header included (the server sets it in replies)
//   4  1  kh_Cmd     command code; a reply carries it with bit 7 set
//   5  1  kh_Flags   bit 0: the addressed controller is a new-interface one; echoed
//   6  1  kh_Reserved 0; echoed
//   7  1  kh_Error   0; echoed (clients accept a reply only when it is 0)
//   8  1  kh_Ctl     controller, or a count/result byte in some replies
//   9  1  kh_Chn     channel
//  10  1  kh_Tgt     target
//  11  1  kh_Lun     LUN or logical drive number
//  12  2  kh_Status  0 in requests; 0 or a status code in replies
//  14  2  spare      0; echoed
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "protocol/record_io.h"

namespace proto {

inline constexpr size_t kKivsHdrSize = 16;
// The largest request the server takes; a longer one is refused.
inline constexpr size_t kKivsMaxRequest = 32768;
inline constexpr uint8_t kKivsReplyBit = 0x80;
inline constexpr uint8_t kKivsFlagNewInterface = 0x01;

// Field offsets, for code that reads and builds messages in place.
inline constexpr size_t kKhLength = 0;
inline constexpr size_t kKhCmd = 4;
inline constexpr size_t kKhFlags = 5;
inline constexpr size_t kKhReserved = 6;
inline constexpr size_t kKhError = 7;
inline constexpr size_t kKhCtl = 8;
inline constexpr size_t kKhChn = 9;
inline constexpr size_t kKhTgt = 10;
inline constexpr size_t kKhLun = 11;
inline constexpr size_t kKhStatus = 12;
inline constexpr size_t kKhSpare = 14;

struct KivsHdr { // kivs_hdr_s
  static constexpr size_t kSize = kKivsHdrSize;
  uint32_t length = 0;
  uint8_t cmd = 0;
  uint8_t flags = 0;
  uint8_t reserved = 0;
  uint8_t error = 0;
  uint8_t ctl = 0;
  uint8_t chn = 0;
  uint8_t tgt = 0;
  uint8_t lun = 0;
  uint16_t status = 0;
  uint16_t spare = 0;
  bool operator==(const KivsHdr &) const = default;
};
template <typename IO, typename R>
  requires std::same_as<std::remove_const_t<R>, KivsHdr>
void visit_fields(IO &io, R &h) {
  io.u32(kKhLength, h.length);
  io.u8(kKhCmd, h.cmd);
  io.u8(kKhFlags, h.flags);
  io.u8(kKhReserved, h.reserved);
  io.u8(kKhError, h.error);
  io.u8(kKhCtl, h.ctl);
  io.u8(kKhChn, h.chn);
  io.u8(kKhTgt, h.tgt);
  io.u8(kKhLun, h.lun);
  io.u16(kKhStatus, h.status);
  io.u16(kKhSpare, h.spare);
}

// Client command codes. 1-48 have names in the IPC library's command-name
// table; 49 has none there. Any other code is not a command.
// clang-format off
inline constexpr uint8_t KIVS_GET_CONTROLLER_LIST       = 1;
inline constexpr uint8_t KIVS_GET_CONTROLLER_INFO       = 2;
inline constexpr uint8_t KIVS_GET_PHYS_DEVICE_INFO      = 3;
inline constexpr uint8_t KIVS_GET_LOG_DEVICE_INFO       = 4;
inline constexpr uint8_t KIVS_GET_PHYS_DEVICE_STATS     = 5;
inline constexpr uint8_t KIVS_GET_LOG_DEVICE_STATS      = 6;
inline constexpr uint8_t KIVS_MAKE_PHYS_DEV_OFFLINE     = 7;
inline constexpr uint8_t KIVS_MAKE_PHYS_DEV_ONLINE      = 8;
inline constexpr uint8_t KIVS_MAKE_PHYS_DEV_HOTSPARE    = 9;
inline constexpr uint8_t KIVS_MAKE_PHYS_DEV_WARMSPARE   = 10;
inline constexpr uint8_t KIVS_MAKE_PHYS_DEV_ACTIVESPARE = 11;
inline constexpr uint8_t KIVS_SCAN_DEVICES              = 12;
inline constexpr uint8_t KIVS_GET_REBUILD_STATUS        = 13;
inline constexpr uint8_t KIVS_DO_CONSISTENCY_CHECK      = 14;
inline constexpr uint8_t KIVS_CANCEL_CONSISTENCY_CHECK  = 15;
inline constexpr uint8_t KIVS_DO_REBUILD                = 16;
inline constexpr uint8_t KIVS_CANCEL_REBUILD            = 17;
inline constexpr uint8_t KIVS_GET_REBUILD_RATE          = 18;
inline constexpr uint8_t KIVS_SET_REBUILD_RATE          = 19;
inline constexpr uint8_t KIVS_QRC_CDB                   = 20;
inline constexpr uint8_t KIVS_QRC_CMD                   = 21;
inline constexpr uint8_t KIVS_GET_DRIVER_VERSION        = 22;
inline constexpr uint8_t KIVS_LOGIN_PASSWD              = 23;
inline constexpr uint8_t KIVS_EVENT_COUNT               = 24;
inline constexpr uint8_t KIVS_EVENT_INFO                = 25;
inline constexpr uint8_t KIVS_RESET_PHYSDEV_ERRORS      = 26;
inline constexpr uint8_t KIVS_RESET_ALLPHYSDEV_ERRORS   = 27;
inline constexpr uint8_t KIVS_RESET_PHYSDEV_STATS       = 28;
inline constexpr uint8_t KIVS_RESET_ALLPHYSDEV_STATS    = 29;
inline constexpr uint8_t KIVS_RESET_SYSDEV_ERRORS       = 30;
inline constexpr uint8_t KIVS_RESET_ALLSYSDEV_ERRORS    = 31;
inline constexpr uint8_t KIVS_RESET_SYSDEV_STATS        = 32;
inline constexpr uint8_t KIVS_RESET_ALLSYSDEV_STATS     = 33;
inline constexpr uint8_t KIVS_GET_CTL_SYSDEV_STATS      = 34;
inline constexpr uint8_t KIVS_GET_CTL_PHYSDEV_STATS     = 35;
inline constexpr uint8_t KIVS_GET_CHAN_PHYSDEV_STATS    = 36;
inline constexpr uint8_t KIVS_SYSDEV_INITSTART          = 37;
inline constexpr uint8_t KIVS_SYSDEV_INITSTOP           = 38;
inline constexpr uint8_t KIVS_SYSDEV_INITSTATUS         = 39;
inline constexpr uint8_t KIVS_SCAN_SYSDEVS              = 40;
inline constexpr uint8_t KIVS_HBA_CMD                   = 41;
inline constexpr uint8_t KIVS_GET_BADBLOCK_COUNT        = 42;
inline constexpr uint8_t KIVS_GET_BADBLOCK_INFO         = 43;
inline constexpr uint8_t KIVS_GET_REQSENSE_COUNT        = 44;
inline constexpr uint8_t KIVS_GET_REQSENSE_INFO         = 45;
inline constexpr uint8_t KIVS_REMOTEIOCTL               = 46;
inline constexpr uint8_t KIVS_GET_CONTROLLER_INFO_NEW   = 47;
inline constexpr uint8_t KIVS_QRC_NCMD                  = 48;
inline constexpr uint8_t KIVS_GET_SERVER_INFO           = 49;
// clang-format on
inline constexpr uint8_t kKivsFirstCommand = KIVS_GET_CONTROLLER_LIST;
inline constexpr uint8_t kKivsLastCommand = KIVS_GET_SERVER_INFO;

constexpr uint8_t kivs_reply_code(uint8_t cmd) { return uint8_t(cmd | kKivsReplyBit); }

} // namespace proto
