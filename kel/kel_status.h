// Status words of the storage-management library. Every operation answers
// a u32: 0 for success, a library code 0xFF0000xx (texts: kelGetErrorString),
// or the controller's answer. The platform packs a controller answer as
// SCSI status << 24 | sense key << 16 | ASC << 8 | ASCQ; most operations
// split it (kelSplitStatus) and return only the low 24 bits, so a refusal
// by the controller itself reads 0x98xxx: sense key 9 (vendor specific),
// ASC 0x80 or 0x81, and the controller's own status in the ASCQ.
#pragma once

#include <cstdint>

inline constexpr uint32_t KEL_OK = 0;

// Library codes.
inline constexpr uint32_t KEL_ERR_DRIVER_COMMUNICATION = 0xFF000001;
inline constexpr uint32_t KEL_ERR_TOO_MANY_HOT_SPARES = 0xFF000002;
inline constexpr uint32_t KEL_ERR_INVALID_HANDLE = 0xFF000003;
inline constexpr uint32_t KEL_ERR_INVALID_CONTROLLER = 0xFF000004;
inline constexpr uint32_t KEL_ERR_UNINITIALIZED_BUFFER = 0xFF000005;
inline constexpr uint32_t KEL_ERR_INDEX_OUT_OF_BOUNDS = 0xFF000006;
inline constexpr uint32_t KEL_ERR_DEVICE_NOT_FOUND = 0xFF000007;
inline constexpr uint32_t KEL_ERR_INVALID_TRANSFER_TYPE = 0xFF000008;
inline constexpr uint32_t KEL_ERR_NO_HANDLE = 0xFF000009;
inline constexpr uint32_t KEL_ERR_INVALID_GROUP = 0xFF00000A;
inline constexpr uint32_t KEL_ERR_INVALID_LOGICAL_DRIVE = 0xFF00000B;
inline constexpr uint32_t KEL_ERR_INVALID_PHYSICAL_DISK = 0xFF00000C;
inline constexpr uint32_t KEL_ERR_INVALID_ARRAY = 0xFF00000D;
inline constexpr uint32_t KEL_ERR_INVALID_TRANSACTION_ID = 0xFF00000E;
inline constexpr uint32_t KEL_ERR_ARRAY_NOT_EMPTY = 0xFF00000F;
inline constexpr uint32_t KEL_ERR_TRANSACTION_STALE = 0xFF000010;
inline constexpr uint32_t KEL_ERR_ARRAY_NOT_BALANCED = 0xFF000011;
inline constexpr uint32_t KEL_ERR_ILLEGAL_PASS_THROUGH_CDB = 0xFF000012;
inline constexpr uint32_t KEL_ERR_INIT_IN_PROGRESS = 0xFF000013;
inline constexpr uint32_t KEL_ERR_TRANSACTION_TIMED_OUT = 0xFF000014;
inline constexpr uint32_t KEL_ERR_NOT_ENOUGH_SPACE = 0xFF000015;
inline constexpr uint32_t KEL_ERR_INVALID_RAID_LEVEL = 0xFF000016;
inline constexpr uint32_t KEL_ERR_NO_ACTIVITY = 0xFF000017;
inline constexpr uint32_t KEL_ERR_INVALID_STRIPE_OR_CACHE_LINE = 0xFF000018;
inline constexpr uint32_t KEL_ERR_INVALID_PARAMETER = 0xFF000019;
inline constexpr uint32_t KEL_ERR_INVALID_IMAGE_HEADER = 0xFF00001A;
inline constexpr uint32_t KEL_ERR_FLASH_FILE_READ = 0xFF00001B;
inline constexpr uint32_t KEL_ERR_SAVE_CONFIGURATION = 0xFF00001C;
inline constexpr uint32_t KEL_ERR_RESTORE_CONFIGURATION = 0xFF00001D;
inline constexpr uint32_t KEL_ERR_SYSTEM_LIBRARY = 0xFF00001E;
inline constexpr uint32_t KEL_ERR_TRACE_REDIRECT_INVALID = 0xFF00001F;
inline constexpr uint32_t KEL_ERR_TRACE_REDIRECT_FAILED = 0xFF000020;
inline constexpr uint32_t KEL_ERR_NO_DEBUG_TRACE = 0xFF000021;
inline constexpr uint32_t KEL_ERR_INVALID_OPERATION = 0xFF000022;
inline constexpr uint32_t KEL_ERR_TOO_MANY_DRIVES = 0xFF000023;
inline constexpr uint32_t KEL_ERR_CONTROLLER_STATE = 0xFF000024;
inline constexpr uint32_t KEL_ERR_INITIALIZE = 0xFF000025;
inline constexpr uint32_t KEL_ERR_NOT_ENOUGH_MEMORY = 0xFF000026;
inline constexpr uint32_t KEL_ERR_NO_WAYVANE_EVENT = 0xFF000027;
inline constexpr uint32_t KEL_ERR_INTEGER_OVERFLOW = 0xFF000028;
inline constexpr uint32_t KEL_ERR_CANNOT_OPEN_FILE = 0xFF000029;
inline constexpr uint32_t KEL_ERR_NOT_SUPPORTED = 0xFF00002A;
inline constexpr uint32_t KEL_ERR_WAYVANE_NOT_RESPONDING = 0xFF00002B;
inline constexpr uint32_t KEL_ERR_ENDIAN_CONVERSION = 0xFF00002C;
inline constexpr uint32_t KEL_ERR_UNKNOWN = 0xFFFFFFFF;

// Controller answers (24-bit, after kelSplitStatus) that operations name.
inline constexpr uint32_t KEL_CTL_PARITY_ERROR = 0x98005;
inline constexpr uint32_t KEL_CTL_UNIMPLEMENTED_OPCODE = 0x98104;
inline constexpr uint32_t KEL_CTL_INVALID_SYSTEM_DRIVE = 0x98105;
inline constexpr uint32_t KEL_CTL_BUSY = 0x98106;
inline constexpr uint32_t KEL_CTL_INVALID_PARAMETER = 0x98109;
inline constexpr uint32_t KEL_CTL_NO_TEMPORARY_MEMORY = 0x9811E;
inline constexpr uint32_t KEL_CTL_TRYING_TO_GET_READY = 0x98120;
inline constexpr uint32_t KEL_CTL_CANNOT_GET_READY = 0x98122;
inline constexpr uint32_t KEL_CTL_ALLOCATION_TOO_SMALL = 0x98126;
inline constexpr uint32_t KEL_CTL_DEVICE_NOT_FOUND = 0x9812A;
inline constexpr uint32_t KEL_CTL_TRANSFER_TOO_SMALL = 0x98157;
inline constexpr uint32_t KEL_CTL_CANNOT_CHANGE_RAID_TYPE = 0x9815C;
inline constexpr uint32_t KEL_CTL_CANNOT_CHANGE_STRIPE_SIZE = 0x9815D;
inline constexpr uint32_t KEL_CTL_CANNOT_CHANGE_DEVICE_NUMBER = 0x9815E;
// Unit attention (SPC sense key 6, ASC 0x29): power on, reset, or bus
// device reset occurred.
inline constexpr uint32_t KEL_CTL_RESET_OCCURRED = 0x62900;

// A packed answer whose upper 16 bits are these, with sense key 9 in the
// sense bytes themselves, is a refusal by the controller (check condition,
// vendor-specific sense key, SPC): never retried on the partner path. The
// platform packs a failure without sense data to the same upper bits.
inline constexpr uint32_t KEL_PACKED_CONTROLLER_REFUSAL = 0x0209;
inline constexpr uint8_t KEL_SENSE_KEY_VENDOR = 0x09;
