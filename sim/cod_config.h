// The simulated controller's configuration engine: configuration-on-disk
// groups of physical devices and the logical drives laid out on them, read
// and changed through descriptor lists.
//
// A list is a run of 16-byte heads, each followed by 8-byte member entries:
// first the physical device descriptors (PDDs, head byte 0 = 0x0F, 16 bytes
// with no members), then the intermediate devices of spanned drives (ILDDs,
// numbers 0x8000-0xBFFF), then the logical drives (XLDDs, numbers 0-31;
// type 12 for a drive built of ILDDs). Head: 0 type, 1 state, 2-3 number,
// 4-7 size, 8 member count (a PDD: 0), 9 stripe code (a PDD: channel), 10
// cache-line code (a PDD: target), 11 write cache (0x10 write-back), 12-15
// blocks used on each member (a PDD: start). Member: 1 state, 2-3 the
// number of the device it uses, 4-7 start block on it.
//
// The controller numbers a physical device itself (raidDeviceNumber); the
// numbers of a request's PDDs and ILDDs only tie the request together.
#pragma once

#include "sim/model.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace sim {

struct CommandContext;

namespace cod {
inline constexpr size_t kHeadSize = 16, kMemberSize = 8;
inline constexpr uint8_t kPddType = 0x0F, kSpannedType = 12;
inline constexpr uint16_t kFirstIldd = 0x8000, kLastIldd = 0xBFFF, kFirstPdd = 0xC000;
inline constexpr size_t kMaxDrives = kLogicalDriveNumbers, kMaxGroups = 64;

// Native statuses of the configuration commands (refusals, bit 15 set).
namespace st {
inline constexpr uint16_t kBadParameter = 0x8109, kBusy = 0x8106, kMigrationRunning = 0x8110,
                          kNotOnline = 0x8113, kCritical = 0x8112, kMoreThanOneSpan = 0x8116,
                          kPartOfDrive = 0x8117, kNotSpare = 0x8118, kTooSmall = 0x811D,
                          kBadRaidType = 0x8129, kNotFound = 0x812A, kTooManyGroups = 0x812B,
                          kUndefinedDevice = 0x8150, kTooManyDrives = 0x8152, kBadGroup = 0x8154,
                          kBadField = 0x8155, kAlreadyUsed = 0x8156, kTopLevelOnly = 0x8158,
                          kBadDeviceNumber = 0x8159, kNotAvailable = 0x815F, kNotConfigured = 0x8163,
                          kNoSes = 0x8167, kTransferTooSmall = 0x8157, kPageNotSupported = 0x8127,
                          kDriveUnconfigured = 0x816A, kBadEnclosure = 0x816C;
}
} // namespace cod

// A drive's blocks on one disk.
struct Extent {
  Address disk;
  uint32_t start, length;
};
// The extents of a drive, one per member in member order (a spanned
// drive's members take their span's start and length).
std::vector<Extent> driveExtents(const LogicalDrive &d);
// True when a and b share blocks of one disk.
bool extentsOverlap(const Extent &a, const Extent &b);

// The controller's RAID device number of a disk: 0xC000 + channel * 128 +
// target.
uint16_t raidDeviceNumber(Address a);
// The group (index into config.groups) that lists a disk; -1 for none.
int groupOfDisk(const Unit &u, Address a);
// A device's state as page 5 reports it: a working disk in no group is
// unconfigured (0).
uint8_t reportedDeviceState(const Unit &u, const Device &d);
// Groups as the controller reports them (offset 474 of its information).
uint16_t groupCount(const Unit &u);

// Brings the groups, device states and hot-spare list in step with the
// logical drives: a configuration without groups (a scenario's) gets one
// group per logical drive, the hot spares joining the first; a disk that a
// drive of another group took over (a hot spare) moves to that group; empty
// groups go. Returns true when
// anything changed.
bool settleConfiguration(Unit &u);

// The descriptor list of group n (its place among the groups); nullopt
// when there is no such group.
std::optional<std::vector<uint8_t>> groupDescriptors(Unit &u, size_t n);

// Whether a span of that many disks suits the RAID level (0, 1, 3, 5, 6,
// 7; any other level: false).
bool spanFits(uint8_t raid, size_t disks);

// The descriptor of one device (GETDEVCONFINFO): a logical drive's head
// and members (0-31), an intermediate device's (0x8000-0xBFFF), or a
// configured disk's (0xC000 on); nullopt for none.
std::optional<std::vector<uint8_t>> deviceDescriptor(Unit &u, uint16_t number);

// The configuration commands. Each checks the whole request before it
// changes anything and answers 0 or a native status.
uint16_t createConfiguration(Unit &u, std::span<const uint8_t> list);                      // CREATENEWCONF
uint16_t addConfiguration(Unit &u, uint16_t groupDevice, std::span<const uint8_t> list);   // ADDNEWCONF
uint16_t deleteRaidDevice(Unit &u, uint16_t number);                                      // DELETERAIDDEV
uint16_t clearGroup(Unit &u, uint16_t groupDevice);                                       // CLEARCONF
uint16_t clearConfiguration(Unit &u);                                                      // CLEARCONF, all
// Drives grow onto the group's hot spares or onto new disks whose physical
// records open the list.
uint16_t expandDrives(CommandContext &c, uint16_t drive, std::span<const uint8_t> list);   // ZOVA
// The array holding disk grows by new disks; the controller places the
// members of the drives that follow (EXPAND_MOVE_COPY, action 1).
uint16_t growArray(CommandContext &c, uint16_t disk, std::span<const uint8_t> data);      // EXPAND_MOVE_COPY
// The array holding logical drive `drive` is packed: its free space becomes
// one piece (EXPAND_MOVE_COPY, action 4).
uint16_t defragmentArray(CommandContext &c, uint16_t drive);                              // EXPAND_MOVE_COPY
uint16_t setRaidDeviceState(CommandContext &c, uint16_t number, uint8_t state);          // SETRAIDDEVSTATE

} // namespace sim
