// The configuration image: the library's picture of a controller's
// configuration-on-disk groups, arrays with their spans, logical drives with
// their span layout, physical devices and spares. One current image per
// controller (read by kelRefreshConfig) and one editable copy per open
// transaction. Internal to kel/.
#pragma once

#include "kel/kel_config.h"
#include "kel/kel_frame.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

inline constexpr size_t KEL_MAX_GROUPS = 64, KEL_MAX_ARRAYS = 32, KEL_MAX_DRIVES = 32, KEL_MAX_SPARES = 64,
                        KEL_MAX_SPAN_ENTRIES = 16, KEL_MAX_ARRAY_DISKS = 256, KEL_MAX_DESCRIPTORS = 256;
inline constexpr size_t KEL_CHANNELS = 4, KEL_TARGETS = 128, KEL_PHYS_RECORDS = KEL_CHANNELS * KEL_TARGETS;
inline constexpr size_t KEL_DESCRIPTOR_HEAD = 16, KEL_DESCRIPTOR_MEMBER = 8;
inline constexpr uint32_t KEL_NO_ARRAY = 255;
inline constexpr uint8_t KEL_NO_DRIVE = 0xFF;  // RAID level of an absent logical drive
inline constexpr uint8_t KEL_PDD_TYPE = 0x0F, KEL_SPANNED_TYPE = 12;
inline constexpr uint16_t KEL_FIRST_ILDD = 0x8000, KEL_LAST_ILDD = 0xBFFF;
inline constexpr uint16_t KEL_NO_DEVICE_NUMBER = 0x7FFF;
inline constexpr uint32_t KEL_BLOCK_ROUNDING = 4096;  // per-disk lengths are multiples of this

// Group and array flags.
inline constexpr uint8_t KEL_FLAG_NEW = 0x80, KEL_FLAG_EXPAND = 0x02, KEL_FLAG_SPANNED = 0x01;

inline bool kelIsIldd(uint16_t n) { return n >= KEL_FIRST_ILDD && n <= KEL_LAST_ILDD; }
inline bool kelIsSpareState(uint8_t s) { return s == KEL_STATE_STANDBY || s == KEL_STATE_SPARE61; }
inline uint32_t kelRoundLength(uint64_t length) { return uint32_t(length) & ~uint32_t(KEL_BLOCK_ROUNDING - 1); }

struct KelSpanEntry {
  uint8_t hspans = 0;  // consecutive array spans covered
  uint32_t start = 0;
  uint32_t length = 0;  // blocks on each disk
};

struct KelLogicalDrive {
  uint32_t group = 0, array = 0, size = 0;
  std::optional<std::array<uint8_t, KEL_SAN_MAP_SIZE>> sanMap;  // written at commit
  uint8_t raid = KEL_NO_DRIVE;
  uint8_t stripeCode = 0, cacheLineCode = 0, writeCache = 0;
  uint8_t vspans = 0;     // span entries in use
  uint8_t firstSpan = 0;  // array span on which the drive begins
  std::array<KelSpanEntry, KEL_MAX_SPAN_ENTRIES> spans{};
  bool present() const { return raid != KEL_NO_DRIVE; }
};

struct KelPhysDev {
  uint32_t group = 0, array = 0, start = 0;
  uint32_t size = 0;  // 0: no usable disk
  uint16_t number = 0;
  uint8_t state = 0;
};

struct KelArray {
  uint8_t flags = 0;
  uint64_t size = 0, freeSpace = 0;
  uint32_t smallest = 0;
  uint32_t spanCount = 0;
  std::vector<uint16_t> disks;   // physical indices, span after span
  std::vector<uint8_t> drives;   // logical drive numbers (unspanned: by start block)
};

struct KelGroup {
  uint8_t flags = 0;
  uint8_t fragments = 0;
  uint16_t nextDeviceNumber = 0xFFFF;
  uint64_t fragmented = 0;
  uint32_t ldCount = 0, arrayCount = 0, diskCount = 0;
  std::array<KelArray, KEL_MAX_ARRAYS> arrays{};
  std::vector<uint16_t> spares;  // physical indices, ascending
};

struct KelConfig {
  uint32_t generation = 0;
  uint32_t ldCount = 0, groupCount = 0, diskCount = 0;
  std::array<std::optional<KelGroup>, KEL_MAX_GROUPS> groups{};
  std::array<KelLogicalDrive, KEL_MAX_DRIVES> drives{};
  std::array<KelPhysDev, KEL_PHYS_RECORDS> phys{};
  std::optional<std::vector<uint8_t>> wwnTable;  // written at commit
};

inline uint16_t kelPhysIndex(uint8_t channel, uint8_t target) { return uint16_t(channel * KEL_TARGETS + target); }
inline bool kelValidPair(uint32_t channel, uint32_t target) { return channel < KEL_CHANNELS && target < KEL_TARGETS; }

// The per-controller images: current (cconfig) and transaction (nconfig).
std::unique_ptr<KelConfig> &kelCurrentImage(uint32_t controller);
std::unique_ptr<KelConfig> &kelTransactionImage(uint32_t controller);

// Holds a controller's recursive lock for a scope.
class KelLock {
public:
  explicit KelLock(uint32_t controller);
  ~KelLock();
  KelLock(const KelLock &) = delete;
  KelLock &operator=(const KelLock &) = delete;

private:
  KelMutex *mutex_;
};

// The group record of a slot below the group count, or nullptr.
KelGroup *kelGroupOf(KelConfig &image, uint32_t group);
// Disks per span of an array (its disk count when it has no span count).
uint32_t kelDisksPerSpan(const KelArray &a);
// Recomputes the array's free space (stored); returns its fragment count
// and sets fragmented to the fragmented total.
uint32_t kelComputeArrayFreeSpace(KelConfig &image, uint32_t group, uint32_t array, uint64_t &fragmented);
// Recomputes the group's fragment count and fragmented space from its arrays.
void kelComputeGroupTotals(KelConfig &image, uint32_t group);
// A deep copy of an image (SAN maps and WWN table included).
std::unique_ptr<KelConfig> kelCopyConfig(const KelConfig &image);

// Descriptor lists (the controller's wire format) ------------------------

// A list under construction, bounded by its buffer's size.
struct KelDescriptorList {
  std::vector<uint8_t> bytes;
  size_t capacity = KEL_CONFIG_BUFFER_SIZE;
  bool overflow = false;  // a descriptor did not fit: the list must not be sent
  // Appends a head with room for members; false (and overflow) when it
  // would pass the capacity.
  bool head(uint8_t type, uint8_t state, uint16_t number, uint32_t size, uint8_t b8, uint8_t b9, uint8_t b10,
            uint8_t b11, uint32_t last, size_t members);
  // Writes member k of the last head.
  void member(size_t headAt, size_t k, uint8_t state, uint16_t number, uint32_t start);
  size_t lastHead = 0;
};

struct KelDescriptorMember {
  uint8_t state = 0;
  uint16_t number = 0;
  uint32_t start = 0;
};
struct KelDescriptor {
  uint8_t type = 0, state = 0;
  uint16_t number = 0;
  uint32_t size = 0;
  uint8_t b8 = 0, b9 = 0, b10 = 0, b11 = 0;
  uint32_t last = 0;
  std::vector<KelDescriptorMember> members;
};
struct KelParsedList {
  std::vector<KelDescriptor> pdds, ildds, xldds;
};
// Reads a list with the read rules (PDDs while byte 0 is 0x0F, ILDDs while
// the number is one, valid XLDDs), each section cut at its limit with a
// trace; PDDs past their limit are skipped and the list read on. Every head and member is checked to lie inside data before it is
// read; a descriptor whose members run past the end ends the list.
KelParsedList kelParseDescriptors(std::span<const uint8_t> data);

// Reads one group's list into slot of an image (kelRefreshConfig's step
// for each group): disks, logical drives placed into arrays, disks in no
// array, totals. A PDD outside channels 0-3 or targets 0-127, and a drive
// naming a device the list lacks, are traced and left out.
void kelReadGroupList(uint32_t controller, KelConfig &image, uint32_t slot, std::span<const uint8_t> data);

// Builders of the commit (the transaction image of the controller).
void kelBuildPhysicalDeviceDescriptor(uint32_t controller, uint16_t index, const KelConfig &image,
                                      KelDescriptorList &out);
void kelBuildArrayDescriptors(uint32_t controller, const KelConfig &image, uint32_t group, uint32_t array,
                              KelDescriptorList &out);
void kelBuildSpareDescriptors(uint32_t controller, const KelConfig &image, uint32_t group, KelDescriptorList &out);
void kelBuildLogicalDriveDescriptors(const KelConfig &image, uint8_t drive, KelDescriptorList &ildds,
                                     KelDescriptorList &xldds, uint16_t &nextIldd);

// The controller commands of a configuration change --------------------

uint32_t CreateNewConfig(uint32_t controller, std::span<const uint8_t> list);
uint32_t AddNewConfig(uint32_t controller, uint16_t deviceNumber, std::span<const uint8_t> list);
uint32_t DoZova(uint32_t controller, uint16_t drive, std::span<const uint8_t> list);
uint32_t DeleteRaidDev(uint32_t controller, uint16_t deviceNumber);
// The disk's device number from the current image; 0 there: 0xFF000019.
uint32_t SetPhysDevState(uint32_t controller, uint8_t channel, uint8_t target, uint8_t state);
// Always 0; number = 0x7FFF when the controller does not answer.
uint32_t TranslatePhysDevToRaidDev(uint32_t controller, uint8_t channel, uint8_t target, uint16_t &number);
uint32_t kelClearGroupOnController(uint32_t controller, uint32_t group);
// The device number that names a group to the controller, from the current
// image: its first spare, else the first disk with a size of its arrays in
// order; 0x7FFF when it has none.
uint16_t kelGetGroupDeviceNumber(uint32_t controller, uint32_t group);
// The same from an image, counting only the devices kept(index) accepts.
uint16_t kelGroupDeviceNumber(const KelConfig &image, uint32_t group, const std::function<bool(uint16_t)> &kept);

// Transactions: 0xFF00000E, 0xFF000014 or 0 (renews the transaction's time).
uint32_t kelCheckTransaction(int32_t id, uint32_t controller);
// Seconds on the platform's clock, for transaction times.
int64_t kelNowSeconds();

// Logical drives in a transaction image (kel/drive_layout.cpp).
uint32_t kelDeleteLogicalDriveInImage(KelConfig &image, uint8_t drive);
uint32_t kelUsableSize(uint64_t raw, uint8_t raid, uint32_t disks, uint32_t &size);
// True when a present drive of the image lies inside its array: every span
// it covers exists, ends within each of that span's disks, and shares no
// blocks with another drive of the array.
bool kelDriveFitsArray(const KelConfig &image, uint8_t drive);

// Walk of the physical devices from (0, 0): fn sees each answered device
// (its 512-byte information) and returns false to stop. An answer before
// the address asked, or beyond channel 3, ends the walk. 0 at the end of
// the devices (0x98124, "No more logical/physical devices to report.") or
// when fn stops, else the failure that cut the walk short.
uint32_t kelWalkPhysicalDevices(uint32_t controller,
                                const std::function<bool(std::span<const uint8_t, KEL_PHYS_INFO_SIZE>)> &fn);

// Frees every image and ends every transaction (kelTerminate).
void kelResetConfigState();
