// The configuration half of the storage-management library: the
// configuration image of a controller, configuration transactions and their
// commit, physical disks, groups, arrays and spares, logical drives and
// enclosure services. Conventions as in kel/kel.h; transaction operations
// take the transaction identifier before the controller number and check,
// after the number, the transaction (0xFF00000E wrong or none, 0xFF000014
// timed out).
//
// Disks are addressed by channel (0-3) and target (0-127); lists of disks
// are {channel, target} byte pairs. A pair outside those ranges answers
// 0xFF00000C before it is used. An output list too short for what it must
// hold answers 0xFF000026 and nothing is written past it.
#pragma once

#include "kel/kel.h"

#include <cstddef>
#include <cstdint>
#include <span>

inline constexpr size_t KEL_CONFIG_BUFFER_SIZE = 16384;  // a group's descriptor list
inline constexpr size_t KEL_PHYS_INFO_SIZE = 512;
inline constexpr size_t KEL_PHYS_STATISTICS_SIZE = 64;
inline constexpr size_t KEL_PHYS_PARAMETERS_SIZE = 16;
inline constexpr size_t KEL_LOG_INFO_SIZE = 256;
inline constexpr size_t KEL_LOG_STATISTICS_SIZE = 64;
inline constexpr size_t KEL_LOG_PARAMETERS_SIZE = 16;
inline constexpr size_t KEL_BAD_DATA_TABLE_SIZE = 404;
inline constexpr size_t KEL_ENV_BUFFER_SIZE = 4096;

// Device states.
inline constexpr uint8_t KEL_STATE_UNCONFIGURED = 0x00, KEL_STATE_ONLINE = 0x01, KEL_STATE_OFFLINE = 0x08,
                         KEL_STATE_STANDBY = 0x21, KEL_STATE_SPARE61 = 0x61;
inline constexpr uint8_t KEL_ALL_STATES = 0xFF;

// ---- Configuration image --------------------------------------------------

// Reads the controller's groups into the current image (GETGROUPCONFINFO
// per group until the configured group count of the controller information
// is reached). 0; 0xFF000004; 0xFF00000E while a transaction is open; the
// information read's failure.
uint32_t kelRefreshConfig(uint32_t controller);
// One group's descriptor list. 0; 0xFF000004; 0xFF00000E while a live
// transaction is open; 0xFF00000A for group 64 or above; the controller code.
uint32_t kelGetGroupConfigInfo(uint32_t controller, uint32_t group, std::span<uint8_t, KEL_CONFIG_BUFFER_SIZE> data);
// flag = 1 when the current image holds groups. 0; 0xFF000004; 0xFF000005
// before the first refresh.
uint32_t kelIsConfig(uint32_t controller, uint8_t &flag);
// Writes the configuration dump to the trace (class 1024). 0; 0xFF000004;
// 0xFF000005.
uint32_t kelDumpConfig(uint32_t controller);
// Traces a descriptor list (walked with the read rules).
void kelTraceConfigImage(std::span<const uint8_t> list);

// ---- Transactions ---------------------------------------------------------

// Opens a transaction on a copy of the current image. 0; 0xFF000004;
// 0xFF00000E while a live transaction is open (an idle one past the time-out
// is cancelled first); 0xFF000005 before the first refresh.
uint32_t kelBeginConfig(int32_t &id, uint32_t controller);
// 0; 0xFF000004; 0xFF00000E for another identifier.
uint32_t kelCancelConfig(int32_t id, uint32_t controller);
// Starts the transaction image afresh from the current image. 0;
// 0xFF000004; 0xFF00000E; 0xFF000014; 0xFF000005.
uint32_t kelUndoConfigChanges(int32_t id, uint32_t controller);
// Idle time after which a transaction ends (600 s at start). 0;
// 0xFF000019 for 0 or less.
uint32_t kelSetTransactionTimeout(int32_t seconds);
// Deletes every group of the transaction image and sets the controller's
// clock. 0; 0xFF000004; 0xFF00000E; the first deletion's failure.
uint32_t kelClearConfig(int32_t id, uint32_t controller);
// Sends the difference between the transaction image and the current image
// as configuration commands and ends the transaction (also on failure; steps
// done stay done). 0; 0xFF000004; 0xFF00000E; 0xFF000014; 0xFF000010 when
// the current image was read again since the begin (nothing sent);
// 0xFF000026 when a descriptor list does not fit its buffer (that list is
// not sent); or the first command's failure.
uint32_t kelCommitConfig(int32_t id, uint32_t controller);
// CREATENEWCONF of a caller's list. 0; 0xFF000004; the controller code.
uint32_t kelCreateNewConfig(uint32_t controller, std::span<const uint8_t> list);

// ---- Physical disks -------------------------------------------------------

// Device commands: 0; 0xFF000004; the controller code.
uint32_t kelGetPhysicalDeviceInfoValid(uint32_t controller, uint8_t channel, uint8_t target,
                                       std::span<uint8_t, KEL_PHYS_INFO_SIZE> data);
uint32_t kelGetPhysicalDeviceStatistics(uint32_t controller, uint8_t channel, uint8_t target,
                                        std::span<uint8_t, KEL_PHYS_STATISTICS_SIZE> data);
uint32_t kelGetPhysicalDeviceParameters(uint32_t controller, uint8_t channel, uint8_t target,
                                        std::span<uint8_t, KEL_PHYS_PARAMETERS_SIZE> data);
uint32_t kelSetPhysicalDeviceParameters(uint32_t controller, uint8_t channel, uint8_t target,
                                        std::span<const uint8_t, KEL_PHYS_PARAMETERS_SIZE> data);
uint32_t kelLocatePhysicalDisk(uint32_t controller, uint8_t channel, uint8_t target);
uint32_t kelPausePhysicalDisk(uint32_t controller, uint8_t channel, uint8_t target);
uint32_t kelUnpausePhysicalDisk(uint32_t controller, uint8_t channel, uint8_t target);
// Also 0xFF000006 for a channel at or above the controller's channel count.
uint32_t kelSpinDownPhysicalDisk(uint32_t controller, uint8_t channel, uint8_t target);
uint32_t kelDiscoverNewPhysicalDevices(uint32_t controller);
// SETRAIDDEVSTATE of a configured disk. 0; 0xFF000004; 0xFF00000C;
// 0xFF000019 when the disk is in no configuration; the controller code.
uint32_t kelSetPhysicalDiskOffline(uint32_t controller, uint8_t channel, uint8_t target);
uint32_t kelSetPhysicalDiskOnline(uint32_t controller, uint8_t channel, uint8_t target);
// The disks (inquiry type 0) in a state (0xFF: all), as pairs. 0;
// 0xFF000004; 0xFF000026 when pairs is too short; the walk's failure.
uint32_t kelGetPhysicalDisksInState(uint32_t controller, uint8_t state, uint16_t &count, std::span<uint8_t> pairs);
uint32_t kelGetAllPhysicalDisks(uint32_t controller, uint16_t &count, std::span<uint8_t> pairs);
// 0; 0xFF000004; 0xFF000006 for a channel at or above the channel count;
// 0xFF00000C; 0xFF000005 before the first refresh.
uint32_t kelGetGroupForPhysicalDisk(uint32_t controller, const uint8_t pair[2], uint32_t &group);
// 0; 0xFF000004; 0xFF00000C (no such disk); 0xFF00000D (in no array);
// 0xFF000005.
uint32_t kelGetArrayForPhysicalDisk(uint32_t controller, const uint8_t pair[2], uint32_t &group, uint32_t &array);
// 0; 0xFF000004; 0xFF00000C; 0xFF000005.
uint32_t kelGetSpaceUsedOnArray(uint32_t controller, uint8_t channel, uint8_t target, uint32_t &used);
uint32_t kelIsDiskInRedundantDrive(uint32_t controller, uint8_t channel, uint8_t target, uint8_t &flag);
// The disk's start and length within a logical drive. 0; 0xFF000004;
// 0xFF00000B; 0xFF00000C; 0xFF000005.
uint32_t kelGetDiskSegment(uint32_t controller, uint8_t drive, const uint8_t pair[2], uint32_t &start,
                           uint32_t &length);
// 1 with size when the disk may join a new array or spare of the open
// transaction, else 0.
uint32_t kelGetFreeDiskSize(uint32_t controller, const uint8_t pair[2], uint32_t &size);

// ---- Groups, arrays and spares --------------------------------------------

// Transaction operations: 0xFF00000A for a bad group, 0xFF00000D for a bad
// array, 0xFF00000C for a disk that cannot be used.
uint32_t kelCreateGroup(int32_t id, uint32_t controller, uint32_t &group);
uint32_t kelDeleteGroup(int32_t id, uint32_t controller, uint32_t group);
uint32_t kelCreateArray(int32_t id, uint32_t controller, uint32_t group, uint32_t count, std::span<const uint8_t> pairs,
                        uint32_t &array);
// Also 0xFF00000F when the array holds logical drives.
uint32_t kelDeleteArray(int32_t id, uint32_t controller, uint32_t group, uint32_t array);
// Only for arrays without logical drives (else 0xFF00000D). Removal: a pair
// not in the array, or named twice, gives 0xFF000007; nothing changes.
uint32_t kelAddPhysicalDisksToArray(int32_t id, uint32_t controller, uint32_t group, uint32_t array, uint32_t count,
                                    std::span<const uint8_t> pairs);
uint32_t kelRemovePhysicalDisksFromArray(int32_t id, uint32_t controller, uint32_t group, uint32_t array,
                                         uint32_t count, std::span<const uint8_t> pairs);
uint32_t kelGetNewArraySpace(int32_t id, uint32_t controller, uint32_t group, uint32_t array, uint32_t &size,
                             uint32_t &free, uint32_t &freeAll);
uint32_t kelGetNewLargeArraySpace(int32_t id, uint32_t controller, uint32_t group, uint32_t array, uint64_t &size,
                                  uint64_t &free, uint64_t &freeAll);
uint32_t kelGetArrayRaidLevels(int32_t id, uint32_t controller, uint32_t group, uint32_t array, uint8_t &mask);
uint32_t kelCreatDedicatedHotSpare(int32_t id, uint32_t controller, uint32_t group, const uint8_t pair[2],
                                   uint8_t state);
uint32_t kelCreateStandbySpare(int32_t id, uint32_t controller, uint32_t group, const uint8_t pair[2]);
uint32_t kelCreateSpare61(int32_t id, uint32_t controller, uint32_t group, const uint8_t pair[2]);
// Also 0xFF000007 for a disk not in the group's spare list.
uint32_t kelDeleteHotSpare(int32_t id, uint32_t controller, uint32_t group, const uint8_t pair[2]);

// Queries of the current image: 0; 0xFF000004; 0xFF000005 before the first
// refresh; 0xFF00000A; 0xFF00000B; 0xFF00000D; 0xFF000028 where a 32-bit
// answer cannot hold the value.
uint32_t kelGetNumGroups(uint32_t controller, uint32_t &count);
uint32_t kelGetNumLogicalDrivesInGroup(uint32_t controller, uint32_t group, uint32_t &count);
uint32_t kelGetNumPhysicalDisksInGroup(uint32_t controller, uint32_t group, uint32_t &count);
uint32_t kelGetNumArraysInGroup(uint32_t controller, uint32_t group, uint32_t &count);
uint32_t kelGetGroupForLogicalDrive(uint32_t controller, uint32_t drive, uint32_t &group);
uint32_t kelIsGroupFragmented(uint32_t controller, uint32_t group, uint32_t &fragments, uint32_t &fragmented);
uint32_t kelIsLargeGroupFragmented(uint32_t controller, uint32_t group, uint32_t &fragments, uint64_t &fragmented);
// LOCATEDEVICE of the group. Also the controller code.
uint32_t kelLocateGroup(uint32_t controller, uint32_t group);
uint32_t kelGetNumLogicalDrivesInArray(uint32_t controller, uint32_t group, uint32_t array, uint32_t &count);
uint32_t kelGetNumPhysicalDisksInArray(uint32_t controller, uint32_t group, uint32_t array, uint32_t &count);
uint32_t kelGetArrayForLogicalDrive(uint32_t controller, uint32_t drive, uint32_t &group, uint32_t &array);
// Also 0xFF000026 when pairs cannot hold the array's disks.
uint32_t kelGetPhysicalDisksInArray(uint32_t controller, uint32_t group, uint32_t array, uint32_t &count,
                                    std::span<uint8_t> pairs);
uint32_t kelGetArraySpace(uint32_t controller, uint32_t group, uint32_t array, uint32_t &size, uint32_t &free);
uint32_t kelGetLargeArraySpace(uint32_t controller, uint32_t group, uint32_t array, uint64_t &size, uint64_t &free,
                               uint64_t &freeAll);
// Also the feature bits' failure.
uint32_t kelIsArrayExpandable(uint32_t controller, uint32_t group, uint32_t array, uint8_t &flag);
// Spares of a group in a state, as pairs, at most max (0: all). Also
// 0xFF000026 when pairs cannot hold them.
uint32_t kelGetDedicatedHotSpareInfo(uint32_t controller, uint32_t group, std::span<uint8_t> pairs, uint32_t max,
                                     uint32_t &count, uint8_t state);
uint32_t kelGetNumDedicatedHotSpares(uint32_t controller, uint32_t group, uint32_t &count, uint8_t state);
uint32_t kelGetStandbySpareInfo(uint32_t controller, uint32_t group, std::span<uint8_t> pairs, uint32_t max);
uint32_t kelGetNumStandbySpares(uint32_t controller, uint32_t group, uint32_t &count);
uint32_t kelGetSpare61Info(uint32_t controller, uint32_t group, std::span<uint8_t> pairs, uint32_t max);
uint32_t kelGetNumSpares61(uint32_t controller, uint32_t group, uint32_t &count);

// ---- Logical drives -------------------------------------------------------

struct KelDriveLayout {
  uint8_t unused = 0;
  uint8_t raid = 0;
  uint32_t stripeKB = 0;
  uint8_t cacheLineKB = 0;
  uint8_t writeCache = 0;
  uint8_t large = 0;  // array of more than 16 disks, or RAID 1 on more than 2
};

// Device commands: 0; 0xFF000004; 0xFF00000B (drive above 31 or absent
// where the current image is consulted); 0xFF000013 when the other kind of
// initialisation runs; the controller code.
uint32_t kelGetLogicalDriveInfoValid(uint32_t controller, uint16_t drive, std::span<uint8_t, KEL_LOG_INFO_SIZE> data);
uint32_t kelGetLogicalDriveStatistics(uint32_t controller, uint8_t drive,
                                      std::span<uint8_t, KEL_LOG_STATISTICS_SIZE> data);
uint32_t kelGetBadDataTableForLogicalDrive(uint32_t controller, uint8_t drive,
                                           std::span<uint8_t, KEL_BAD_DATA_TABLE_SIZE> data);
uint32_t kelBackgroundInitStart(uint32_t controller, uint8_t drive);
uint32_t kelBackgroundInitCancel(uint32_t controller, uint8_t drive);
uint32_t kelLocateLogicalDisk(uint32_t controller, uint8_t drive);
uint32_t kelInitializeLogicalDriveStart(uint32_t controller, uint8_t drive);
uint32_t kelInitializeLogicalDriveCancel(uint32_t controller, uint8_t drive);
// percent of the running initialisation. 0; 0xFF000004; 0xFF000017 when
// none runs; the information read's failure.
uint32_t kelGetInitializeStatus(uint32_t controller, uint8_t drive, uint32_t &percent);
uint32_t kelBackgroundInitStatus(uint32_t controller, uint8_t drive, uint32_t &percent);
// Read, change and write back the parameters; a failed read writes nothing.
uint32_t kelSetWriteCache(uint32_t controller, uint8_t drive, uint32_t enable);
uint32_t kelSetStripeSize(uint32_t controller, uint8_t drive, uint32_t stripeKB);
uint32_t kelForceLogicalDriveOnline(uint32_t controller, uint8_t drive);
uint32_t kelGetNumLogicalDrivesInConfig(uint32_t controller, uint32_t &count);
uint32_t kelGetLogicalDriveLayout(uint32_t controller, uint8_t drive, KelDriveLayout &out);
// The disks carrying a drive, as pairs. Also 0xFF000026 when pairs is too
// short.
uint32_t GetCurrentController(uint32_t controller, uint8_t drive, std::span<uint8_t> pairs, uint32_t &count);

// Sizing: 0; 0xFF000011 (no span count); 0xFF000016 (RAID level, or RAID 3
// or 5 on fewer than 3 disks); 0xFF000019 (a zero count).
uint32_t kelGetLargeSystemDriveSize(uint64_t raw, uint8_t raid, uint32_t disks, uint32_t &size);
uint32_t kelGetSystemDriveSize(uint32_t raw, uint8_t raid, uint32_t disks, uint32_t &size);
uint32_t kelFitDriveSize(uint8_t raid, uint32_t disks, uint64_t space, uint32_t drives, uint32_t &size);
uint32_t kelGetAssistedDriveSize(uint32_t controller, uint8_t raid, uint32_t disks, std::span<const uint8_t> pairs,
                                 uint32_t drives, uint32_t &size);
uint32_t kelGetAssistedArrayDriveSize(int32_t id, uint32_t controller, uint32_t group, uint32_t array, uint8_t raid,
                                      uint32_t drives, uint32_t &size);

// Transaction operations on logical drives: 0xFF00000B (number), 0xFF000016
// (RAID level), 0xFF000018 (stripe or cache line), 0xFF000015 (space),
// 0xFF000011 (span count), 0xFF000019 (zero counts).
uint32_t CreateLD(int32_t id, uint32_t controller, uint32_t group, uint32_t array, uint8_t drive, uint8_t raid,
                  uint32_t stripeKB, uint8_t cacheLineKB, uint8_t writeCache, uint32_t size);
uint32_t kelDeleteLogicalDrive(int32_t id, uint32_t controller, uint8_t drive);
// A drive that must be re-created and cannot be keeps its record and place
// and the failure is returned.
uint32_t kelAdjustLogicalDrive(int32_t id, uint32_t controller, uint8_t drive, uint8_t raid, uint32_t stripeKB,
                               uint8_t cacheLineKB, uint8_t writeCache, uint32_t size);
uint32_t kelGetLogicalDriveRawSize(int32_t id, uint32_t controller, uint8_t drive, uint32_t &raw);

// ---- Enclosure services ---------------------------------------------------

struct KelTempProbe {
  uint8_t index = 0, enclosure = 0, status = 0;
  int16_t temperature = 0;
  int16_t thresholds[4] = {};  // from record bytes 5, 6, 3, 4
};

// Reads the environment status (all pages) into the controller's buffer.
// 0; 0xFF000004; 0x98167 when no SES device answers; the controller code.
uint32_t kelRefreshEnvStatus(uint32_t controller);
// 0; 0xFF000005 when no buffer is filled.
uint32_t kelFreeEnvStatus(uint32_t controller);
// Counts: enclosures, fans, power supplies, UPS units, environment errors,
// temperature probes, alarms. 0; 0xFF000004; 0xFF000005.
uint32_t kelGetNumEnclosureElements(uint32_t controller, std::span<uint8_t, 7> counts);
// Enumerations: first != 0 restarts the controller's cursor. 0; 0xFF000004;
// 0xFF000005; 0xFF000007 when nothing (more) matches.
uint32_t kelEnumerateEnclosures(uint32_t controller, std::span<uint8_t, 40> out, uint8_t &first);
uint32_t kelEnumerateFans(uint32_t controller, uint8_t enclosure, std::span<uint8_t, 4> out, uint8_t &first);
uint32_t kelEnumeratePowerSupplies(uint32_t controller, uint8_t enclosure, std::span<uint8_t, 3> out, uint8_t &first);
uint32_t kelEnumerateAlarms(uint32_t controller, uint8_t enclosure, std::span<uint8_t, 3> out, uint8_t &first);
uint32_t kelEnumerateUPS(uint32_t controller, uint8_t enclosure, std::span<uint8_t, 3> out, uint8_t &first);
uint32_t kelEnumerateTempProbes(uint32_t controller, uint8_t enclosure, KelTempProbe &out, uint8_t &first);
uint32_t kelEnumerateEnvErrors(uint32_t controller, uint8_t unused, std::span<uint8_t, 7> out, uint8_t &first);
// Indexed reads. 0; 0xFF000004; 0xFF000005; 0xFF000006 for an index at or
// above the count.
uint32_t kelGetEnclosureData(uint32_t controller, uint32_t index, std::span<uint8_t, 40> out);
uint32_t kelGetFanData(uint32_t controller, uint32_t index, std::span<uint8_t, 4> out);
uint32_t kelGetPowerSupplyData(uint32_t controller, uint32_t index, std::span<uint8_t, 3> out);
uint32_t kelGetAlarmData(uint32_t controller, uint32_t index, std::span<uint8_t, 3> out);
uint32_t kelGetUPSData(uint32_t controller, uint32_t index, std::span<uint8_t, 3> out);
uint32_t kelGetErrorData(uint32_t controller, uint32_t index, std::span<uint8_t, 7> out);
uint32_t kelGetTempProbeData(uint32_t controller, uint32_t index, KelTempProbe &out);
// wide = 1 unless the enclosure's record has neither flag 0x10 nor 0x20.
uint32_t kelGetTempOffsetKind(uint32_t controller, uint8_t enclosure, uint8_t &wide);
// Writes page 3 (thresholds) or page 4 (alarms) for the enclosure's
// elements. 0; 0xFF000004; 0xFF000019 when a threshold with its offset does
// not fit a byte (nothing is sent); the refresh's or the write's failure.
uint32_t kelSetTemperatureThresholds(uint32_t controller, uint8_t enclosure, int16_t t1, int16_t t2, int16_t t3,
                                     int16_t t4);
uint32_t kelSetAlarm(uint32_t controller, uint8_t enclosure, uint32_t sound);
uint32_t kelGetEnclosureInfo(uint32_t controller, uint8_t a, uint8_t b, std::span<uint8_t> data);
uint32_t kelLocateEnclosure(uint32_t controller, uint8_t enclosure);
uint32_t kelDiscoverNewEnclosures(uint32_t controller);
