// The storage-management library ("KEL"): operations on the new-interface
// array controllers that the platform layer's bus scan finds.
//
// Conventions of every operation:
// - The first argument is the logical controller number (0 to the count
//   that kelGetNumControllers gives, less one). A dual-active pair seen
//   through two raw paths is one logical controller.
// - The result is a status word (kel/kel_status.h): 0, a library code
//   0xFF0000xx, or the controller's answer. "Controller code" below means
//   the low 24 bits of the controller's packed answer (kelSplitStatus),
//   for example 0x98106 when the controller is busy; a platform failure
//   (0xFF0000xx) passes through whole.
// - A command goes to a pair's slot 0 controller and, unless that
//   controller refused it itself (sense key 9), again to slot 1. When the
//   last path tried fails without sense data (no answer, a transport
//   failure, a device gone), the operation answers
//   KEL_ERR_DRIVER_COMMUNICATION (0xFF000001), never a controller code.
// - A controller number not below the count answers
//   KEL_ERR_INVALID_CONTROLLER (0xFF000004) and sends nothing.
// - Fixed-size buffers are spans of their size; answers are read into
//   zeroed buffers, so a short answer reads as zeros.
// - Until kelInitialize the count is 0 and every operation answers
//   0xFF000004.
// - Commands take no lock: two threads may send commands to one controller
//   at once (the platform layer keeps two commands off one raw path). The
//   controller table is not locked: do not rebuild it (kelInitialize,
//   kelRescanControllers, kelTerminate) while other operations run.
// - The waits of a reset, a partner kill or relinquish (40 to 210 s) run on
//   the platform's sleep (psSleepMs).
#pragma once

#include "kel/kel_status.h"
#include "platform/kel_version.h"

#include <cstddef>
#include <cstdint>
#include <span>

// Device-type masks of kelInitialize (the platform's scan flags).
inline constexpr uint8_t KEL_DEVICES_INTERNAL = 0x1;
inline constexpr uint8_t KEL_DEVICES_EXTERNAL = 0x2;
inline constexpr uint8_t KEL_DEVICES_JBOD = 0x8;

// ---- Life cycle -----------------------------------------------------------

// Scans the host for the controllers of devType (KEL_DEVICES_ masks),
// builds the logical controller table afresh (numbers from 0) and sets the
// clock of every controller (their failures are ignored). Returns the bus
// scan's status: 0 (also on a host without controllers).
uint32_t kelInitialize(uint8_t devType);
// Scans again with the last kelInitialize mask, keeping the present paths,
// and appends the controllers found since; a controller keeps its number
// for the life of the process. Sets the clock of each new controller.
// Returns 0.
uint32_t kelRescanControllers();
// Closes down the platform layer and destroys the per-controller locks.
// Returns 0.
uint32_t kelTerminate();
// count = the number of logical controllers. Returns 0.
uint32_t kelGetNumControllers(uint32_t &count);

// ---- Status words and names -----------------------------------------------

inline constexpr size_t KEL_ERROR_TEXT_SIZE = 100;  // the longest text with its NUL
// Copies the first text of the error table that holds code, or
// "Unrecognized Error: 0x<code in lower-case hex>", with its NUL. Returns 0.
uint32_t kelGetErrorString(uint32_t code, std::span<char, KEL_ERROR_TEXT_SIZE> buffer);
// scsiStatus = word >> 24; code = word & 0xFFFFFF when word is below
// 0xFF000000, else the whole word.
void kelSplitStatus(uint32_t word, uint32_t &scsiStatus, uint32_t &code);
// Writes the fixed trace text of a controller code (class 1; "Undefined
// error" for any other value) and returns code unchanged.
uint32_t kelLogStatus(uint32_t code);
// Name of a controller command ("VQRCIOCTL_..."), "UNKNOWN" for any other
// opcode.
const char *kelCommandName(uint8_t opcode);

// ---- Table queries --------------------------------------------------------

// The raw path through which the controller's last command went; 0xFF for
// a number outside the table.
uint8_t kelGetCurrentRawController(uint32_t controller);
// path = the platform's transfer path of the current raw path: 0 the
// internal PCI path, any other value an external path.
// 0; 0xFF000004 for a bad number or when the path cannot be read.
uint32_t kelGetTransferPath(uint32_t controller, uint32_t &path);

// ---- Shared utilities -----------------------------------------------------

// Firmware size code of a stripe or cache-line size in KB: 1 + the number
// of significant bits (8 -> 5, 1024 -> 12); the value 1 (one megabyte)
// gives 12.
uint8_t kelSizeCode(uint32_t kb);
// KB of a size code: 0 for code 0, else (1 << ((code - 1) & 31)) >> 1.
uint32_t kelSizeFromCode(uint8_t code);
// Checks a stripe and cache-line size for the controller's path: internal,
// cache line 8 KB and stripe 8 KB to 1 MB; external, both equal and 8 to
// 64 KB. 0; 0xFF000018 when they do not fit; 0xFF000004 when the transfer
// path cannot be read.
uint32_t kelCheckStripeCacheLine(uint32_t stripeKB, uint8_t cacheLineKB, uint32_t controller);
// 0 for RAID levels 0, 1, 3, 5, 6 and 7; 0xFF000016 otherwise.
uint32_t kelCheckRaidLevel(uint8_t level);
// Number of equal spans an array of drives is built from: 1 up to 15
// drives, else count / (largest divisor up to 16), 0 when that exceeds 16.
uint32_t kelGetSpanCount(uint32_t drives);
// flag = 1 when the drive count gives a span count. Returns 0.
uint32_t kelIsDriveCountBalanced(uint32_t drives, uint8_t &flag);
// Upper-cases every character of s; returns s.
char *kelStrUpper(char *s);

// ---- Controller operations ------------------------------------------------

inline constexpr size_t KEL_CONTROLLER_INFO_SIZE = 1024;
inline constexpr size_t KEL_CONTROLLER_PARAMETERS_SIZE = 128;
inline constexpr size_t KEL_SAN_MAP_SIZE = 144;
inline constexpr size_t KEL_HOST_WWN_TABLE_SMALL = 768;
inline constexpr size_t KEL_HOST_WWN_TABLE_LARGE = 3072;

// Offsets of the controller information that the library reads.
inline constexpr size_t KEL_INFO_CONTROLLER_TYPE = 2;     // 98..109: dual-capable external models
inline constexpr size_t KEL_INFO_FIRMWARE = 64;           // major, minor, turn, build
inline constexpr size_t KEL_INFO_CHANNELS = 176;
inline constexpr size_t KEL_INFO_SMART = 452;             // u16
inline constexpr size_t KEL_INFO_PARTNER_STATUS = 532;    // u32: bits 8-15 state, 0-7 reason
inline constexpr size_t KEL_INFO_DUAL_ACTIVE = 536;       // u32: bits 4-7 this controller's slot
inline constexpr size_t KEL_INFO_SLOT0_ID = 540;          // 8 bytes
inline constexpr size_t KEL_INFO_SLOT1_ID = 552;          // 8 bytes
inline constexpr size_t KEL_INFO_HOST_CONNECTION = 574;   // u32

// The controller information (GETCONTROLLERINFO). No number check of its
// own: the command path answers 0xFF000004. 0 or the controller code.
uint32_t kelGetControllerInfo(uint32_t controller, std::span<uint8_t, KEL_CONTROLLER_INFO_SIZE> data);
// As kelGetControllerInfo, checking the number first; what the library
// itself calls. 0, 0xFF000004 or the controller code.
uint32_t kelGetControllerInfoChecked(uint32_t controller, std::span<uint8_t, KEL_CONTROLLER_INFO_SIZE> data);
// The 128-byte parameter block. 0, 0xFF000004 or the controller code.
uint32_t kelGetControllerParameters(uint32_t controller, std::span<uint8_t, KEL_CONTROLLER_PARAMETERS_SIZE> data);
uint32_t kelSetControllerParameters(uint32_t controller,
                                    std::span<const uint8_t, KEL_CONTROLLER_PARAMETERS_SIZE> data);
// Sends the host's time (seconds since 1970, u32 little-endian, then four
// zero bytes). 0, 0xFF000004 or the controller code.
uint32_t kelSetRealTimeClock(uint32_t controller);
// Writes the SAN map of one logical drive. 0, 0xFF000004 or the controller
// code (0x98105: no such logical drive).
uint32_t kelWriteSanMap(uint32_t controller, uint8_t logicalDrive, uint8_t flag,
                        std::span<const uint8_t, KEL_SAN_MAP_SIZE> map);
// Writes the host WWN table: 3072 bytes when feature byte 1 has bit 0x04,
// else 768; table must hold at least that many. 0; 0xFF000004; 0xFF000019
// for a shorter table (nothing is written); the feature bits' failure; or
// the controller code.
uint32_t kelSetHostWWNTable(uint32_t controller, std::span<const uint8_t> table);
// Component information and parameters (data.size() bytes). 0, 0xFF000004
// or the controller code (0x98126 for more than 4096 bytes).
uint32_t _kelComponentGetInfo(uint32_t controller, uint8_t component, std::span<uint8_t> data);
uint32_t _kelComponentGetParameters(uint32_t controller, uint8_t component, std::span<uint8_t> data);
uint32_t _kelComponentSetParameters(uint32_t controller, uint8_t component, std::span<const uint8_t> data);
// Controlled shutdown: start, cancel, and its 4-byte status (byte 1
// non-zero once the controller has shut down). 0, 0xFF000004 or the
// controller code.
uint32_t kelControllerShutdownStart(uint32_t controller);
uint32_t kelControllerShutdownCancel(uint32_t controller);
uint32_t kelControllerShutdownStatus(uint32_t controller, std::span<uint8_t, 4> status);
// Leaves the installation-abort state. 0, 0xFF000004 or the controller code.
uint32_t kelClearInstallationAbort(uint32_t controller);
// 4-byte debug dump status. 0, 0xFF000004 or the controller code.
uint32_t kelRetrieveDebugDumpStatus(uint32_t controller, std::span<uint8_t, 4> status);
// Sends subsystem data kind 0x12 with value to the controller of one slot
// (0 or 1) of the pair. 0, 0xFF000004 (also for a slot without a path) or
// the packed answer, unsplit.
uint32_t kelSetSlotSubsystemData(uint32_t controller, uint8_t slot, uint8_t value);

// Feature bits (byte 0 and byte 1; the rest of bits zeroed) from the
// controller's type and firmware version. Byte 1 bit 0x04: large host WWN
// table; bit 0x01: array expansion. 0; 0xFF000026 when bits holds fewer
// than two bytes; 0xFF000004; or the information read's failure.
uint32_t kelGetFeatureBits(uint32_t controller, std::span<uint8_t> bits);
// Five fixed limits: 64 on an internal and 1 on an external controller,
// then 32, 32, 64 and 256. 0, 0xFF000004 or the information read's failure.
uint32_t kelGetLimits(uint32_t controller, uint32_t &limit1, uint32_t &limit2, uint32_t &limit3,
                      uint32_t &limit4, uint32_t &limit5);
// The SMART setting (u16 at offset 452 of the controller information).
uint32_t kelGetSmartParameters(uint32_t controller, uint16_t &value);
// Turns the SMART bit (byte 21 bit 0x02 of the parameter block) on or off
// and writes the block back, also when unchanged. A failed read writes
// nothing. 0, 0xFF000004, or the read's or the write's controller code.
uint32_t kelSetSmartParameters(uint32_t controller, uint32_t enable);
// Controlled shutdown and reset; waits (on the platform's sleep) for the
// partner controller to return and sets the clock. 0; 0xFF000004;
// 0xFF000024 when the reset is refused or the partner does not return (the
// shutdown is cancelled then).
uint32_t kelResetController(uint32_t controller);
// Writes the controller's 127-byte debug dump as hexadecimal text to path.
// 0; 0xFF000004; 0xFF000029 when path cannot be opened (nothing is sent);
// the controller code (the file stays empty); 0xFF00001E when the file
// cannot be written whole (a full disk), traced.
uint32_t kelRetrieveDebugDump(uint32_t controller, const char *path);
// Not supported: prints a note on standard output and answers 0xFF00002A.
uint32_t kelControllerResetCounters();

// ---- Events ---------------------------------------------------------------

inline constexpr size_t KEL_HEALTH_STATUS_SIZE = 128;
inline constexpr size_t KEL_EVENT_SIZE = 64;
// Translation result: message, severity, cause, action and location texts.
inline constexpr size_t KEL_TRANSLATION_SIZE = 1984;
inline constexpr size_t KEL_TEXT_MESSAGE = 0, KEL_TEXT_SEVERITY = 256, KEL_TEXT_CAUSE = 320, KEL_TEXT_ACTION = 1344,
                        KEL_TEXT_LOCATION = 1856;

// The 128-byte health status block. 0, 0xFF000004 or the packed answer,
// unsplit.
uint32_t kelGetHealthStatus(uint32_t controller, std::span<uint8_t, KEL_HEALTH_STATUS_SIZE> data);
// The 64-byte event record of a sequence number. 0, 0xFF000004 or the
// controller code.
uint32_t kelGetEvent(uint32_t controller, uint32_t sequence, std::span<uint8_t, KEL_EVENT_SIZE> data);
// Fills result with the texts of the event's code (all empty when no
// definition holds it) and its location line. 0 or 0xFF000004.
uint32_t kelTranslateEvent(uint32_t controller, std::span<const uint8_t, KEL_EVENT_SIZE> event,
                           std::span<uint8_t, KEL_TRANSLATION_SIZE> result);

// ---- Partner controller and patrol read -----------------------------------

inline constexpr uint8_t KEL_PARTNER_NONE = 0, KEL_PARTNER_BOOTING = 1, KEL_PARTNER_ACTIVE = 2,
                         KEL_PARTNER_FAILED = 3, KEL_PARTNER_REMOVED = 4, KEL_PARTNER_INSERTED = 5;
inline constexpr uint8_t KEL_PARTNER_UNKNOWN = 255;  // the information could not be read
inline constexpr size_t KEL_PATROL_STATUS_SIZE = 8;

// Bits 8-15 of the partner status; KEL_PARTNER_UNKNOWN when the controller
// information cannot be read (also for a bad number).
uint8_t kelGetPartnerState(uint32_t controller);
// Text of a partner status word; "Unknown Status" for any other.
const char *kelGetPartnerStatusText(uint32_t status);
// Kills an active partner and waits up to 210 s for it to leave the active
// state. 0; 0xFF000004; 0xFF000024 when the partner is not active or stays
// active; the controller code of the refused kill; or, when the partner's
// state can no longer be read at the end of the wait, that read's failure
// (the partner may still be running).
uint32_t kelKillPartner(uint32_t controller);
// Restores a failed (3) or inserted (5) partner and waits up to 210 s for
// it to become active. 0; 0xFF000004; 0xFF000024 for a partner in another
// state or one that does not return; or the controller code.
uint32_t kelRelinquishPartner(uint32_t controller);
// flag = 1 when commands go through the slot 0 controller. 0; 0xFF000004;
// 0xFF000005 for an entry of the table not filled.
uint32_t kelIsSlot0Controller(uint32_t controller, uint8_t &flag);
// flag = 1 when the partner status is not 0. 0; 0xFF000004; 0xFF000005; or
// the information read's failure.
uint32_t kelIsFaultTolerant(uint32_t controller, uint8_t &flag);
// count = the channel count of the table entry. 0; 0xFF000004; 0xFF000005.
uint32_t kelGetNumChannels(uint32_t controller, uint32_t &count);
// flag = 1 when the partner state is 0, 3, 4 or 5. 0; 0xFF000004; or the
// information read's failure.
uint32_t kelIsSimplex(uint32_t controller, uint8_t &flag);
// type = the host connection type (u32 at offset 574) that the controller
// of slot 0 (when the current path is slot 0) or slot 1 reports.
// 0; 0xFF000004 also when the pair runs simplex; or the controller code.
uint32_t kelGetHostConnectionTypeOfPartner(uint32_t controller, uint32_t &type);
// Background patrol read: start, cancel, its 8-byte status, one pass.
// 0, 0xFF000004 or the controller code.
uint32_t kelBGPatrolReadStart(uint32_t controller);
uint32_t kelBGPatrolReadCancel(uint32_t controller);
uint32_t kelBGPatrolReadStatus(uint32_t controller, std::span<uint8_t, KEL_PATROL_STATUS_SIZE> data);
uint32_t kelBGPatrolReadOneIteration(uint32_t controller);
