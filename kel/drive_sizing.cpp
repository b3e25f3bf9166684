// Sizes of logical drives: the usable size of raw space by RAID level, the
// per-disk length of a requested size, and the sizes offered for assisted
// configuration.
#include "kel/config_access.h"
#include "platform/trace.h"

#include "protocol/bytes.h"

namespace {

// Replaces a computed size that does not fit the 32-bit result; it lies 4096 below UINT32_MAX.
constexpr uint64_t kLargestDrive = 0xFFFFEFFF;

bool parityLevel(uint8_t raid) { return raid == 3 || raid == 5; }
bool mirrorLevel(uint8_t raid) { return raid == 1 || raid == 6; }

} // namespace

// The first two errors leave size as it was; a RAID level error leaves it 0. With 6 disks in 2
// spans and raw 6003, RAID 5 gives (6 - 2) * (6003 / 6) = 4000: one disk per span goes to parity
// and the remainder is dropped.
uint32_t kelUsableSize(uint64_t raw, uint8_t raid, uint32_t disks, uint32_t &size) {
  if (disks == 0) return KEL_ERR_INVALID_PARAMETER;
  uint32_t spans = kelGetSpanCount(disks);
  if (spans == 0) return KEL_ERR_ARRAY_NOT_BALANCED;
  size = 0;
  if (kelCheckRaidLevel(raid)) return KEL_ERR_INVALID_RAID_LEVEL;
  // Parity needs at least three disks in every span.
  if (parityLevel(raid) && disks / spans < 3) return KEL_ERR_INVALID_RAID_LEVEL;
  uint64_t result = raw;
  if (mirrorLevel(raid)) result = raw / 2;
  else if (parityLevel(raid)) result = uint64_t(disks - spans) * (raw / disks);
  if (result > UINT32_MAX) {
    KelTraceLog(KEL_TRACE_CLASS_DETAIL, "kelGetLargeSystemDriveSize - invalid driveSize: %llu\n",
                static_cast<unsigned long long>(result));
    // For parity the cap is cut to a multiple of the data disks, so kelFitDriveSize divides it
    // back without a remainder: 4 data disks give 1073740799 * 4 = 4294963196.
    result = parityLevel(raid) ? (kLargestDrive / (disks - spans)) * (disks - spans) : kLargestDrive;
    KelTraceLog(KEL_TRACE_CLASS_DETAIL, "kelGetLargeSystemDriveSize - new driveSize: %llu\n",
                static_cast<unsigned long long>(result));
  }
  size = uint32_t(result);
  return KEL_OK;
}

uint32_t kelGetLargeSystemDriveSize(uint64_t raw, uint8_t raid, uint32_t disks, uint32_t &size) {
  return kelUsableSize(raw, raid, disks, size);
}

// The result is at most raw, so the 32-bit cap is not reached from here.
uint32_t kelGetSystemDriveSize(uint32_t raw, uint8_t raid, uint32_t disks, uint32_t &size) {
  return kelUsableSize(raw, raid, disks, size);
}

// Gives one drive an equal share of space, turns it into a length per disk, rounds that and
// recomputes size from the rounded length. RAID 5 on 3 disks in one span, space 3000, 2 drives:
// share 1500, usable 1000, length 500 before rounding.
uint32_t kelFitDriveSize(uint8_t raid, uint32_t disks, uint64_t space, uint32_t drives, uint32_t &size) {
  if (disks == 0 || drives == 0) return KEL_ERR_INVALID_PARAMETER;
  uint32_t spans = kelGetSpanCount(disks);
  if (spans == 0) return KEL_ERR_ARRAY_NOT_BALANCED;
  uint32_t usable = 0;
  if (uint32_t rc = kelUsableSize(space / drives, raid, disks, usable)) return rc;
  // Inverts kelUsableSize. The 64-bit cast keeps usable * 2 from wrapping, and disks - spans is
  // nonzero because the parity check has already passed.
  uint64_t length = mirrorLevel(raid)   ? uint64_t(usable) * 2 / disks
                    : parityLevel(raid) ? uint64_t(usable) / (disks - spans)
                                        : uint64_t(usable) / disks;
  KelTraceLog(KEL_TRACE_CLASS_DETAIL, "\tusedDevSize = %u  ", uint32_t(length));
  uint32_t rounded = kelRoundLength(length);
  KelTraceLog(KEL_TRACE_CLASS_DETAIL, "Rounded: %u\n", rounded);
  if (uint32_t rc = kelUsableSize(uint64_t(disks) * rounded, raid, disks, size)) return rc;
  KelTraceLog(KEL_TRACE_CLASS_DETAIL, "\tdriveSize = %u\n", size);
  return KEL_OK;
}

uint32_t kelGetAssistedDriveSize(uint32_t controller, uint8_t raid, uint32_t disks, std::span<const uint8_t> pairs,
                                 uint32_t drives, uint32_t &size) {
  KelTraceLog(KEL_TRACE_CLASS_DETAIL, "kelGetAssistedDriveSize: c = %d, phys = %d, log = %d\n", int(controller),
              int(disks), int(drives));
  if (!kelCheckController(controller, "kelGetAssistedDriveSize")) return KEL_ERR_INVALID_CONTROLLER;
  if (kelCheckRaidLevel(raid)) return KEL_ERR_INVALID_RAID_LEVEL;
  if (disks == 0) return KEL_ERR_INVALID_PARAMETER;
  // Two bytes address one disk; halving the size instead of doubling disks avoids a 32-bit wrap.
  if (pairs.size() / 2 < disks) return KEL_ERR_NOT_ENOUGH_MEMORY;
  uint32_t smallest = 0;
  std::array<uint8_t, KEL_PHYS_INFO_SIZE> info;
  for (uint32_t k = 0; k < disks; ++k) {
    if (uint32_t rc = kelGetPhysicalDeviceInfoValid(controller, pairs[2 * k], pairs[2 * k + 1], info)) return rc;
    uint32_t s = proto::get_u32le(&info[56]);
    if (k == 0 || s < smallest) smallest = s;
  }
  // The smallest disk sets the length used on the others: sizes 100, 80 and 120 count as 3 * 80 =
  // 240.
  return kelFitDriveSize(raid, disks, uint64_t(disks) * smallest, drives, size);
}

uint32_t kelGetAssistedArrayDriveSize(int32_t id, uint32_t controller, uint32_t group, uint32_t array, uint8_t raid,
                                      uint32_t drives, uint32_t &size) {
  KelConfig *image = nullptr;
  if (uint32_t rc = kelOpenTransaction(id, controller, "kelGetAssistedArrayDriveSize", image)) return rc;
  // Held until return, because the array is looked up in the image and its disks and free space
  // are read afterwards.
  KelLock lock(controller);
  KelGroup *g = nullptr;
  KelArray *a = nullptr;
  if (uint32_t rc = kelCheckArray(*image, group, array, g, a)) return rc;
  if (kelCheckRaidLevel(raid)) return KEL_ERR_INVALID_RAID_LEVEL;
  return kelFitDriveSize(raid, uint32_t(a->disks.size()), a->freeSpace, drives, size);
}
