// Driver request codes (`QRCIOC_` for kivdrvd's own requests, `VQRCIOC_` for
// the requests it passes to the kernel array driver) and their layout.
//
// A code is a u32:
//   bit 30      copy-in: the caller's record goes to the daemon
//   bit 29      copy-out: the record comes back to the caller
//   bits 16-24  size of the argument record in bytes (up to 511)
//   bits 8-15   group letter: 'D' daemon requests, 'M' kernel-driver requests
//   bits 0-7    number within the group
// Word 0 of every argument record is the status the daemon writes back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace proto {

inline constexpr uint32_t kQrcCopyIn = 0x40000000;
inline constexpr uint32_t kQrcCopyOut = 0x20000000;
inline constexpr uint8_t kQrcGroupDaemon = 'D';
inline constexpr uint8_t kQrcGroupKernel = 'M';

constexpr bool qrc_copy_in(uint32_t code) { return code & kQrcCopyIn; }
constexpr bool qrc_copy_out(uint32_t code) { return code & kQrcCopyOut; }
constexpr size_t qrc_record_size(uint32_t code) { return (code >> 16) & 0x1FF; }
constexpr uint8_t qrc_group(uint32_t code) { return uint8_t(code >> 8); }
constexpr uint8_t qrc_number(uint32_t code) { return uint8_t(code); }
constexpr uint32_t qrc_make(bool copy_in, bool copy_out, size_t record_size, uint8_t group, uint8_t number) {
  return (copy_in ? kQrcCopyIn : 0) | (copy_out ? kQrcCopyOut : 0) | (uint32_t(record_size & 0x1FF) << 16) |
         (uint32_t(group) << 8) | number;
}

// clang-format off
inline constexpr uint32_t QRCIOC_FORCEBUSCANASYNC       = 0x2004440B;
inline constexpr uint32_t QRCIOC_SYSDEVSCAN             = 0x2004440C;
inline constexpr uint32_t QRCIOC_FORCEBUSCAN            = 0x2004440D;
inline constexpr uint32_t QRCIOC_BUSCAN                 = 0x2004440E;
inline constexpr uint32_t QRCIOC_GET_DRIVER_VERSION     = 0x20104401;
inline constexpr uint32_t VQRCIOC_GETDRIVERVERSION      = 0x20104D0A;
inline constexpr uint32_t QRCIOC_GETEVENTCOUNT          = 0x20204410;
inline constexpr uint32_t QRCIOC_STARTHWCLK             = 0x2020441B;
inline constexpr uint32_t QRCIOC_GETSYSTIME             = 0x2020441C;
inline constexpr uint32_t QRCIOC_GETBADBLOCKCOUNT       = 0x2020441E;
inline constexpr uint32_t QRCIOC_GETREQSENSECOUNT       = 0x20204420;
inline constexpr uint32_t QRCIOC_RESETALLPHYSDEVSTAT    = 0x21004405;
inline constexpr uint32_t QRCIOC_GETSYSINFO             = 0x2100440F;
inline constexpr uint32_t QRCIOC_SETTRACEINTERVAL       = 0x60104432;
inline constexpr uint32_t QRCIOC_GETEVENT               = 0x60204411;
inline constexpr uint32_t QRCIOC_GETEVENTWAIT           = 0x60204412;
inline constexpr uint32_t QRCIOC_USER_CMD               = 0x60204413;
inline constexpr uint32_t QRCIOC_SYSDEVINITSTART        = 0x60204418;
inline constexpr uint32_t QRCIOC_SYSDEVINITSTOP         = 0x60204419;
inline constexpr uint32_t QRCIOC_SYSDEVINITSTATUS       = 0x6020441A;
inline constexpr uint32_t QRCIOC_HBAIOCTL               = 0x6020441D;
inline constexpr uint32_t QRCIOC_GETBADBLOCK            = 0x6020441F;
inline constexpr uint32_t QRCIOC_GETREQSENSE            = 0x60204421;
inline constexpr uint32_t QRCIOC_GETSIZELIMIT           = 0x60304423;
inline constexpr uint32_t QRCIOC_SETSIZELIMIT           = 0x60304424;
inline constexpr uint32_t QRCIOC_ENABLECTLPERFTRACE     = 0x60344428;
inline constexpr uint32_t QRCIOC_DISABLECTLPERFTRACE    = 0x60344429;
inline constexpr uint32_t QRCIOC_ENABLEALLPERFTRACE     = 0x6034442A;
inline constexpr uint32_t QRCIOC_DISABLEALLPERFTRACE    = 0x6034442B;
inline constexpr uint32_t QRCIOC_UNPAUSEPERFTRACE       = 0x6034442C;
inline constexpr uint32_t QRCIOC_PAUSEPERFTRACE         = 0x6034442D;
inline constexpr uint32_t QRCIOC_GETPERFTRACEDATA       = 0x6034442E;
inline constexpr uint32_t QRCIOC_WAITPERFTRACEDATA      = 0x6034442F;
inline constexpr uint32_t QRCIOC_FIRSTPERFTRACEDATA     = 0x60344430;
inline constexpr uint32_t QRCIOC_GETCTLPHYSDEVSTAT      = 0x60404415;
inline constexpr uint32_t QRCIOC_GETCHANPHYSDEVSTAT     = 0x60404416;
inline constexpr uint32_t QRCIOC_GETCTLSYSDEVSTAT       = 0x60404417;
inline constexpr uint32_t QRCIOC_CONFIGOSIPARAM         = 0x60404425;
inline constexpr uint32_t QRCIOC_USER_NCMD              = 0x60644437;
inline constexpr uint32_t QRCIOC_OSI_CDB                = 0x6070440B;
inline constexpr uint32_t QRCIOC_USER_CDB               = 0x60704414;
inline constexpr uint32_t QRCIOC_GETLOGDEVSTAT          = 0x60804407;
inline constexpr uint32_t QRCIOC_GETLOGDEVSTATBYINX     = 0x60804408;
inline constexpr uint32_t QRCIOC_RESETLOGDEVSTAT        = 0x60804409;
inline constexpr uint32_t QRCIOC_RESETALLLOGDEVSTAT     = 0x6080440A;
inline constexpr uint32_t QRCIOC_GETLOGDEVINFOVALID     = 0x60804433;
inline constexpr uint32_t QRCIOC_GET_CONTROLLER_INFO_OLD = 0x61004400;
inline constexpr uint32_t QRCIOC_GETPHYSDEVSTAT         = 0x61004402;
inline constexpr uint32_t QRCIOC_GETPHYSDEVSTATBYINX    = 0x61004403;
inline constexpr uint32_t QRCIOC_RESETPHYSDEVSTAT       = 0x61004404;
inline constexpr uint32_t QRCIOC_GETCABINETSTAT         = 0x61004406;
inline constexpr uint32_t QRCIOC_GETPHYSDEVINFOVALID    = 0x61004434;
inline constexpr uint32_t QRCIOC_GET_CONTROLLER_INFO    = 0x61044400;
inline constexpr uint32_t VQRCIOC_GETCONTROLLERINFO     = 0x61304D00;
// clang-format on

// Every code the daemon serves, in the order of its code table (54 codes).
inline constexpr uint32_t kQrcAllCodes[] = {
    QRCIOC_FORCEBUSCANASYNC, QRCIOC_SYSDEVSCAN, QRCIOC_FORCEBUSCAN, QRCIOC_BUSCAN,
    QRCIOC_GET_DRIVER_VERSION, VQRCIOC_GETDRIVERVERSION, QRCIOC_GETEVENTCOUNT, QRCIOC_STARTHWCLK,
    QRCIOC_GETSYSTIME, QRCIOC_GETBADBLOCKCOUNT, QRCIOC_GETREQSENSECOUNT, QRCIOC_RESETALLPHYSDEVSTAT,
    QRCIOC_GETSYSINFO, QRCIOC_SETTRACEINTERVAL, QRCIOC_GETEVENT, QRCIOC_GETEVENTWAIT,
    QRCIOC_USER_CMD, QRCIOC_SYSDEVINITSTART, QRCIOC_SYSDEVINITSTOP, QRCIOC_SYSDEVINITSTATUS,
    QRCIOC_HBAIOCTL, QRCIOC_GETBADBLOCK, QRCIOC_GETREQSENSE, QRCIOC_GETSIZELIMIT,
    QRCIOC_SETSIZELIMIT, QRCIOC_ENABLECTLPERFTRACE, QRCIOC_DISABLECTLPERFTRACE, QRCIOC_ENABLEALLPERFTRACE,
    QRCIOC_DISABLEALLPERFTRACE, QRCIOC_UNPAUSEPERFTRACE, QRCIOC_PAUSEPERFTRACE, QRCIOC_GETPERFTRACEDATA,
    QRCIOC_WAITPERFTRACEDATA, QRCIOC_FIRSTPERFTRACEDATA, QRCIOC_GETCTLPHYSDEVSTAT, QRCIOC_GETCHANPHYSDEVSTAT,
    QRCIOC_GETCTLSYSDEVSTAT, QRCIOC_CONFIGOSIPARAM, QRCIOC_USER_NCMD, QRCIOC_OSI_CDB,
    QRCIOC_USER_CDB, QRCIOC_GETLOGDEVSTAT, QRCIOC_GETLOGDEVSTATBYINX, QRCIOC_RESETLOGDEVSTAT,
    QRCIOC_RESETALLLOGDEVSTAT, QRCIOC_GETLOGDEVINFOVALID, QRCIOC_GET_CONTROLLER_INFO_OLD, QRCIOC_GETPHYSDEVSTAT,
    QRCIOC_GETPHYSDEVSTATBYINX, QRCIOC_RESETPHYSDEVSTAT, QRCIOC_GETCABINETSTAT, QRCIOC_GETPHYSDEVINFOVALID,
    QRCIOC_GET_CONTROLLER_INFO, VQRCIOC_GETCONTROLLERINFO,
};
static_assert(sizeof kQrcAllCodes / sizeof kQrcAllCodes[0] == 54);

// Where a data-carrying request keeps its data length and data-pointer
// field in its record. The data travels on the wire behind the record.
// The pointer field only says whether data follows (0: none); its value
// means nothing to the other end.
struct QrcDataField {
  size_t record_size;
  size_t length_at;
  size_t pointer_at;
};

// The data-carrying requests: QRCIOC_USER_CMD, the nine performance-trace
// codes, QRCIOC_OSI_CDB, QRCIOC_USER_CDB, QRCIOC_HBAIOCTL, QRCIOC_USER_NCMD.
// Any other code carries its record alone (nullopt).
std::optional<QrcDataField> qrc_data_field(uint32_t code);

// The requests that only read, changing nothing on a controller or in the
// daemon: all that a client without the administrator right may pass
// through kivserv, and all that kivdrvd serves to a local account other
// than its own or root.
bool qrc_code_only_reads(uint32_t code);

// The three trace-page reads, whose reply carries the page behind the
// record (the page length is the record's u32 at byte 4).
constexpr bool qrc_returns_trace_page(uint32_t code) {
  return code == QRCIOC_GETPERFTRACEDATA || code == QRCIOC_WAITPERFTRACEDATA || code == QRCIOC_FIRSTPERFTRACEDATA;
}

} // namespace proto
