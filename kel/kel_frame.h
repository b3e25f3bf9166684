// The library frame: the logical controller table built from the platform's
// raw controller paths, the per-controller locks, the one road by which
// every controller command leaves the library, and the helpers every
// operation shares. Internal to kel/.
#pragma once

#include "kel/kel.h"
#include "kel/kel_locks.h"

#include <array>
#include <cstdint>
#include <initializer_list>
#include <span>

inline constexpr uint32_t KEL_MAX_CONTROLLERS = 32;
inline constexpr uint8_t KEL_NO_PATH = 0xFF;

// Controller types 98..109 are the dual-capable external models.
inline constexpr bool kelIsFaultTolerantType(uint8_t type) { return type >= 98 && type <= 109; }

// Trace classes of the library.
inline constexpr uint32_t KEL_TRACE_CLASS_ERROR = 0x1;
inline constexpr uint32_t KEL_TRACE_CLASS_TABLE = 0x4;    // start and end of the table build
inline constexpr uint32_t KEL_TRACE_CLASS_ZOVA = 0x40;    // the ZOVA request build
inline constexpr uint32_t KEL_TRACE_CLASS_CONFIG = 0x400; // the configuration dump
inline constexpr uint32_t KEL_TRACE_CLASS_DETAIL = 0xFFFFFFFF;

// Directions of a command's data.
inline constexpr uint8_t KEL_DIR_NONE = 0, KEL_DIR_FROM_CONTROLLER = 1, KEL_DIR_TO_CONTROLLER = 2;

// Command opcodes the library sends (the VQRCIOCTL_ numbers).
namespace kelop {
inline constexpr uint8_t GETCONTROLLERINFO = 1, RETRIEVEDEBUGDUMP = 12, GETHEALTHSTATUS = 17, GETEVENT = 21,
                         GETCOMPONENTPARAMETERS = 25, SETCOMPONENTPARAMETERS = 26, GETCOMPONENTINFORMATION = 27,
                         GET_SUBSYSTEM_DATA = 112, SET_SUBSYSTEM_DATA = 113, RESETDEVICE = 144,
                         BKGNDPTRLOP = 154, KILLPARTNER = 168, RELINQUISHCONTROLLER = 169, SETREALTIMECLOCK = 172,
                         SETHOSTWWNTABLE = 175, GETCONTROLLERPARAMETER = 208, SETCONTROLLERPARAMETER = 209,
                         CLEARCONFSUSPMODE = 210, WRITESANMAP = 212;
}

// One logical controller: a single controller, or the two controllers of a
// dual-active pair, each reached through its own raw path.
struct ControllerEntry {
  uint8_t faultTolerant = 0;  // type byte in 98..109
  uint8_t channelCount = 0;   // byte 176 of its information
  uint8_t currentPath = 0;    // raw path of the last command
  uint8_t slot0Path = KEL_NO_PATH;
  uint8_t slot1Path = KEL_NO_PATH;
};

// Everything the library keeps between calls. Not locked: the table is
// built by kelInitialize and kelRescanControllers, and read by every
// operation; the caller must not rebuild it while other operations run.
struct KelState {
  std::array<ControllerEntry, KEL_MAX_CONTROLLERS> ControllerInfo{};
  // Filled entries: entry n is bit 0x80 >> (n & 7) of byte n >> 3.
  std::array<uint8_t, KEL_MAX_CONTROLLERS / 8> ControllerInfoInit{};
  uint32_t numControllers = 0;
  uint32_t scannedRawPaths = 0;  // raw paths InitControllers has examined
  uint8_t devTypeOriginal = 0;   // mask of the last kelInitialize
  // One recursive lock per logical controller; guards that controller's
  // configuration images. Created by the first InitControllers, destroyed
  // by kelTerminate.
  std::array<KelMutex *, KEL_MAX_CONTROLLERS> controllerMutex{};
  uint8_t bMutexCreated = 0;
  // Open configuration transaction of each controller; -1 when none.
  std::array<int32_t, KEL_MAX_CONTROLLERS> currentTransaction{};
};

KelState &kelState();

bool kelEntryFilled(uint32_t controller);
void kelSetEntryFilled(uint32_t controller, bool filled);
// True when controller is below numControllers.
bool kelValidController(uint32_t controller);
// As kelValidController; traces "<operation>: Error: Invalid controller
// number\n" (class 1) for a bad one.
bool kelCheckController(uint32_t controller, const char *operation);

// Builds the table (incremental 0: afresh, numbers from 0) or extends it
// with the raw paths found since the last build. Returns 0.
uint32_t InitControllers(int incremental);

// A 64-byte command block, zeroed; the library fills only parameter bytes.
using KelCommandBlock = std::array<uint8_t, 64>;

// Sends a command through the controller's paths: slot 0, then slot 1,
// each becoming the current path as it is tried. Stops at success or at a
// refusal by the controller itself (check condition with sense key 9 in
// its sense bytes); any other failure (no answer, a failure without sense
// data, another sense key) moves on to the other slot. Data from the
// controller is read into a zeroed buffer.
// 0; 0xFF000004 for a bad number; else the last attempt's result: the
// controller's packed answer, a platform status (0xFF0000xx), or
// 0xFF000001 for a failure without sense data.
uint32_t SendCommand(KelCommandBlock &block, void *data, uint32_t size, uint32_t controller, uint8_t direction,
                     uint8_t opcode);
// Sends once, to the path of one slot (0 or 1). 0; 0xFF000004 for a bad
// number, a slot above 1 or a slot without a path; or the result as
// SendCommand gives it.
uint32_t SendRawCommand(KelCommandBlock &block, void *data, uint32_t size, uint32_t controller, uint8_t slot,
                        uint8_t direction, uint8_t opcode);

// A controller code an operation knows, with its trace text.
struct KelOwnText {
  uint32_t code;
  const char *text;
};
// Maps a command's packed answer to an operation's status: 0 stays 0;
// otherwise splits it, traces head ("<operation> Error: ") and the own text
// of the code, returning the code, or hands the code to kelLogStatus.
uint32_t kelFinishCommand(uint32_t packed, const char *head, std::span<const KelOwnText> texts);
inline uint32_t kelFinishCommand(uint32_t packed, const char *head, std::initializer_list<KelOwnText> texts = {}) {
  return kelFinishCommand(packed, head, std::span<const KelOwnText>(texts.begin(), texts.size()));
}

// The usual operation: checks the controller number (tracing
// "<operation>: Error: Invalid controller number\n"), sends the block with
// SendCommand and maps the answer with kelFinishCommand.
// 0; 0xFF000004; the own code or kelLogStatus's result.
uint32_t kelRunCommand(uint32_t controller, const char *operation, const char *head, KelCommandBlock &block,
                       uint8_t direction, void *data, uint32_t size, uint8_t opcode,
                       std::initializer_list<KelOwnText> texts = {});

// The u32 (little-endian) at offset of a controller information record.
uint32_t kelReadInfoWord(std::span<const uint8_t, KEL_CONTROLLER_INFO_SIZE> info, size_t offset);
