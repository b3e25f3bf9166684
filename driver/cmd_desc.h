// The command descriptor: every command kivdrvd sends to a controller
// travels in one, a pooled block that carries the routing, the 64-byte
// new-interface command, the old-interface command, the 88-byte SCSI block,
// the completion routine and a data area.
//
// Blocks and their data areas (the descriptor record sits at the start):
//   descriptor pool, 4096      data from byte 1288, 2808 bytes   scans, discovery
//   buffer pool, 8192          data from byte 4096, 4096 bytes   QRCIOC_USER_CDB, QRCIOC_OSI_CDB
//                              data from byte 1288, 6904 bytes   QRCIOC_USER_CMD
//   pass-through pool, 16384   data from byte 1288, 15096 bytes  QRCIOC_USER_NCMD, external
//                              data from byte 4096, 12288 bytes  QRCIOC_USER_NCMD, internal
//
// Commands complete before their send returns, so a descriptor's wait
// never blocks; the poll flag and busy word only record the protocol.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "protocol/passthru_records.h"

namespace kiv {

struct CtlEntry;
class BlockPool;

inline constexpr size_t kDescDataOffset = 1288;
inline constexpr size_t kDescDataSize = 2808;          // descriptor pool
inline constexpr size_t kScsiDataOffset = 4096;
inline constexpr size_t kScsiDataSize = 4096;          // buffer pool, SCSI pass-through
inline constexpr size_t kOldCmdDataSize = 8192 - kDescDataOffset;        // 6904
inline constexpr size_t kNcmdExternalDataSize = 16384 - kDescDataOffset; // 15096
inline constexpr size_t kNcmdInternalDataSize = 16384 - 4096;            // 12288

// Kind bits.
inline constexpr uint8_t kKindWaited = 0x1;       // made by a waiting request: kept at the end of its scan
inline constexpr uint8_t kKindScanStart = 0x2;    // made by the scan start itself
inline constexpr uint8_t kKindDeviceStates = 0x4; // the scan goes on with the physical-device state scan

using Completion = void (*)(struct CmdDesc &d);

struct Routing {
  CtlEntry *ctl = nullptr;
  uint8_t ctl_number = 0, raw = 0, interface_index = 0;
  uint8_t channel = 0, target = 0, lun = 0;
  Completion done = nullptr;
};

struct CmdDesc {
  uint8_t kind = 0;
  Routing route;
  Routing saved;                           // while a command is relayed through another path
  std::array<uint8_t, 64> mailbox{};       // new-interface command
  uint8_t old_opcode = 0;                  // old-interface command (opcode 0: a plain SCSI command)
  std::array<uint8_t, 16> old_cmd{};
  proto::DirectCdb block;                  // SCSI command block
  std::array<uint8_t, 12> saved_cdb{};     // the inner CDB while it is wrapped
  uint8_t saved_cdb_len = 0;
  uint16_t status = 0;                     // completion status; 0 success
  uint32_t sense_word = 0;                 // transfer residue from the sense, 0 without sense
  uint32_t moved = 0;                      // bytes the command returned
  uint32_t poll = 0;                       // a waiting request expects the completion
  uint32_t busy = 0;
  bool sync = false;
  CmdDesc *parent = nullptr;               // scans
  uint32_t outstanding = 0;
  // The block and its data area.
  BlockPool *pool = nullptr;
  uint8_t *area = nullptr;
  uint32_t area_size = 0;
};
static_assert(std::is_trivially_destructible_v<CmdDesc>);
static_assert(sizeof(CmdDesc) <= kDescDataOffset, "the record ends before the data area");

// A cleared descriptor from the descriptor pool (data area 2808 bytes); null
// when the heap is exhausted.
CmdDesc *desc_take();
// From the buffer pool, with the SCSI (4096) or the old-interface (6904)
// data area.
CmdDesc *desc_take_buffer(bool scsi_area);
// From the pass-through pool, with the external (15096) or internal
// (12288) data area.
CmdDesc *desc_take_passthru(bool external_area);
// A descriptor record built in a zeroed descriptor-pool block that its
// caller took (and gives back itself).
CmdDesc *desc_adopt(void *block);
// Gives the block back to its pool; null is ignored.
void desc_give(CmdDesc *d);

// Clears the data area (before each command, so what a reply does not
// return reads 0).
void desc_clear_area(CmdDesc &d);

// Routes the descriptor to a controller entry (its numbers; the channel,
// target and LUN stay as they are).
void desc_route(CmdDesc &d, CtlEntry &ctl);

// Wake: under the driver lock, logs "scdb pollwake" and clears the poll flag.
void kiv_pollwake(CmdDesc &d);
// Wait: returns once the poll flag and busy word are clear; commands
// complete before their send returns, so this only checks and logs.
void kiv_pollwait(CmdDesc &d);

} // namespace kiv
