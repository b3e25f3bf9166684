// Physical disks: device commands, the walk over all disks, and what the
// configuration image says about a disk.
#include "kel/config_access.h"
#include "platform/trace.h"

#include "protocol/bytes.h"

#include <algorithm>
#include <string>

namespace {

constexpr uint8_t kGetPhysDevInfoValid = 5, kGetPhysDevStatistics = 15, kStartDiscovery = 129,
                  kPauseDevice = 146, kUnpauseDevice = 147, kLocateDevice = 148, kPrepareForRemoval = 155,
                  kSetPhysDevParameter = 200, kGetPhysDevParameter = 201;
// Both a key in kReadTexts and the value by which kelWalkPhysicalDevices knows that it has seen
// all disks. The walk relies on diskCommand returning this code unchanged.
constexpr uint32_t kNoMoreDevices = 0x98124;
// Byte offsets into the device information buffer. The size takes four bytes, 56 to 59, with the
// lowest byte first.
constexpr size_t kInfoChannel = 1, kInfoTarget = 2, kInfoState = 6, kInfoSize = 56, kInfoInquiry = 128;

const KelOwnText kReadTexts[] = {{KEL_CTL_NO_TEMPORARY_MEMORY, "Cannot get temporary memory\n"},
                                 {kNoMoreDevices, "No physical devices to report\n"},
                                 {KEL_CTL_TRANSFER_TOO_SMALL, "Specified transfer size too small\n"}};

// Common path of the calls that address one disk: it checks the controller, puts the address into
// the block, sends the command and lets kelFinishCommand turn the packed status into the return
// code.
uint32_t diskCommand(uint32_t controller, const char *operation, uint8_t channel, uint8_t target, uint8_t opcode,
                     uint8_t direction, void *data, uint32_t size, std::span<const KelOwnText> texts,
                     int byte22 = -1) {
  if (!kelCheckController(controller, operation)) return KEL_ERR_INVALID_CONTROLLER;
  KelCommandBlock block{};
  block[16] = 0;
  block[17] = target;
  block[18] = channel;
  // The default of -1 means that the command does not use byte 22, which then stays as block{} set
  // it. It is an int so that 0 can still be passed as a real value.
  if (byte22 >= 0) block[22] = uint8_t(byte22);
  // The string has to be a named local: kelFinishCommand gets a pointer into it, which must stay
  // valid until that call returns.
  std::string head = std::string(operation) + " Error: ";
  return kelFinishCommand(SendCommand(block, data, size, controller, direction, opcode), head.c_str(), texts);
}

// Runs fn on the current configuration image while holding the controller's lock, and returns fn's
// result. The lock ends with this call, so fn must copy out what it needs and keep no pointer or
// reference into the image.
template <typename Fn> uint32_t currentQuery(uint32_t controller, const char *operation, Fn fn) {
  if (!kelCheckController(controller, operation)) return KEL_ERR_INVALID_CONTROLLER;
  KelLock lock(controller);
  KelConfig *image = nullptr;
  if (uint32_t rc = kelOpenCurrent(controller, operation, image)) return rc;
  return fn(*image);
}

} // namespace

// The answer may describe a later disk than the one asked for. A caller that needs exactly this
// disk must compare the channel and target in the data, as kelGetFreeDiskSize does.
uint32_t kelGetPhysicalDeviceInfoValid(uint32_t controller, uint8_t channel, uint8_t target,
                                       std::span<uint8_t, KEL_PHYS_INFO_SIZE> data) {
  return diskCommand(controller, "kelGetPhysicalDeviceInfoValid", channel, target, kGetPhysDevInfoValid,
                     KEL_DIR_FROM_CONTROLLER, data.data(), uint32_t(data.size()), kReadTexts);
}

uint32_t kelGetPhysicalDeviceStatistics(uint32_t controller, uint8_t channel, uint8_t target,
                                        std::span<uint8_t, KEL_PHYS_STATISTICS_SIZE> data) {
  return diskCommand(controller, "kelGetPhysicalDeviceStatistics", channel, target, kGetPhysDevStatistics,
                     KEL_DIR_FROM_CONTROLLER, data.data(), uint32_t(data.size()), kReadTexts);
}

uint32_t kelGetPhysicalDeviceParameters(uint32_t controller, uint8_t channel, uint8_t target,
                                        std::span<uint8_t, KEL_PHYS_PARAMETERS_SIZE> data) {
  static const KelOwnText texts[] = {{KEL_CTL_NO_TEMPORARY_MEMORY, "Cannot get temporary memory\n"},
                                     {KEL_CTL_DEVICE_NOT_FOUND, "Specified device not found\n"},
                                     {KEL_CTL_TRANSFER_TOO_SMALL, "Specified transfer size too small\n"},
                                     {0x9816A, "Drive exists but is unconfigured\n"}};
  return diskCommand(controller, "kelGetPhysicalDeviceParameters", channel, target, kGetPhysDevParameter,
                     KEL_DIR_FROM_CONTROLLER, data.data(), uint32_t(data.size()), texts);
}

uint32_t kelSetPhysicalDeviceParameters(uint32_t controller, uint8_t channel, uint8_t target,
                                        std::span<const uint8_t, KEL_PHYS_PARAMETERS_SIZE> data) {
  static const KelOwnText texts[] = {{KEL_CTL_DEVICE_NOT_FOUND, "Specified device not found\n"},
                                     {KEL_CTL_TRANSFER_TOO_SMALL, "Specified transfer size too small\n"}};
  // diskCommand takes a pointer to writable data for both directions, so the caller's const bytes
  // are copied rather than having their const cast away.
  std::array<uint8_t, KEL_PHYS_PARAMETERS_SIZE> copy;
  std::copy(data.begin(), data.end(), copy.begin());
  return diskCommand(controller, "kelSetPhysicalDeviceParameters", channel, target, kSetPhysDevParameter,
                     KEL_DIR_TO_CONTROLLER, copy.data(), uint32_t(copy.size()), texts);
}

uint32_t kelLocatePhysicalDisk(uint32_t controller, uint8_t channel, uint8_t target) {
  return diskCommand(controller, "kelLocatePhysicalDisk", channel, target, kLocateDevice, KEL_DIR_NONE, nullptr, 0,
                     kelSesTexts, 0);
}

uint32_t kelPausePhysicalDisk(uint32_t controller, uint8_t channel, uint8_t target) {
  return diskCommand(controller, "kelPausePhysicalDisk", channel, target, kPauseDevice, KEL_DIR_NONE, nullptr, 0,
                     kelSesTexts);
}

uint32_t kelUnpausePhysicalDisk(uint32_t controller, uint8_t channel, uint8_t target) {
  return diskCommand(controller, "kelUnpausePhysicalDisk", channel, target, kUnpauseDevice, KEL_DIR_NONE, nullptr, 0,
                     kelSesTexts);
}

uint32_t kelSpinDownPhysicalDisk(uint32_t controller, uint8_t channel, uint8_t target) {
  if (!kelCheckController(controller, "kelSpinDownPhysicalDisk")) return KEL_ERR_INVALID_CONTROLLER;
  uint32_t channels = 0;
  if (uint32_t rc = kelGetNumChannels(controller, channels)) return rc;
  // The count is an exclusive bound: with two channels, 0 and 1 pass and 2 is refused before a
  // command is sent.
  if (channel >= channels) {
    KelTraceLog(KEL_TRACE_CLASS_ERROR, "kelSpinDownPhysicalDisk: Channel Number out of bounds\n");
    return KEL_ERR_INDEX_OUT_OF_BOUNDS;
  }
  return diskCommand(controller, "kelSpinDownPhysicalDisk", channel, target, kPrepareForRemoval, KEL_DIR_NONE,
                     nullptr, 0, {});
}

uint32_t kelDiscoverNewPhysicalDevices(uint32_t controller) {
  static const KelOwnText texts[] = {{0x9810F, "Command issued to C1 in a duplex system.  OFM is disabled\n"}};
  if (!kelCheckController(controller, "kelDiscoverNewPhysicalDevices")) return KEL_ERR_INVALID_CONTROLLER;
  // The block is built here and not by diskCommand, because discovery concerns the whole
  // controller and has no channel or target.
  KelCommandBlock block{};
  block[22] = 0;
  return kelFinishCommand(SendCommand(block, nullptr, 0, controller, KEL_DIR_NONE, kStartDiscovery),
                          "kelDiscoverNewPhysicalDevices Error: ", texts);
}

uint32_t kelSetPhysicalDiskOffline(uint32_t controller, uint8_t channel, uint8_t target) {
  if (!kelCheckController(controller, "kelSetPhysicalDiskOffline")) return KEL_ERR_INVALID_CONTROLLER;
  return SetPhysDevState(controller, channel, target, KEL_STATE_OFFLINE);
}

uint32_t kelSetPhysicalDiskOnline(uint32_t controller, uint8_t channel, uint8_t target) {
  if (!kelCheckController(controller, "kelSetPhysicalDiskOnline")) return KEL_ERR_INVALID_CONTROLLER;
  return SetPhysDevState(controller, channel, target, KEL_STATE_ONLINE);
}

// Calls fn for each disk in rising order of channel and target. When fn returns false the walk
// stops but still returns KEL_OK, so a callback that stops for an error has to record it itself.
uint32_t kelWalkPhysicalDevices(uint32_t controller,
                                const std::function<bool(std::span<const uint8_t, KEL_PHYS_INFO_SIZE>)> &fn) {
  uint32_t channel = 0, target = 0;
  std::array<uint8_t, KEL_PHYS_INFO_SIZE> info;
  while (channel < KEL_CHANNELS) {
    uint32_t rc = kelGetPhysicalDeviceInfoValid(controller, uint8_t(channel), uint8_t(target), info);
    // Only the controller's "no device at or after" answer ends the walk as
    // complete; anything else (a busy controller, a failed path) cuts it short.
    if (rc == kNoMoreDevices) return KEL_OK;
    if (rc) return rc;
    uint32_t ch = info[kInfoChannel], tg = info[kInfoTarget];
    // An answer before the address asked, or beyond the channels, would
    // walk forever or off the image: the walk ends there.
    if (ch >= KEL_CHANNELS || ch < channel || (ch == channel && tg < target)) {
      KelTraceLog(KEL_TRACE_CLASS_ERROR, "kelWalkPhysicalDevices: answer (%d, %d) for (%d, %d) ends the walk\n",
                  int(ch), int(tg), int(channel), int(target));
      return KEL_OK;
    }
    if (!fn(info)) return KEL_OK;
    // Asks next for the address just after the one answered, which skips the gaps. If (0, 5) was
    // asked and (1, 3) answered, the next question is (1, 4).
    channel = ch;
    target = tg + 1;
    // Target 126 is the last one asked on a channel, so after (2, 126) the walk goes on at (3, 0).
    if (target > 126) {
      ++channel;
      target = 0;
    }
  }
  return KEL_OK;
}

// Fills pairs with channel and target bytes, two for each disk. If another match turns up when the
// buffer is full, the result is KEL_ERR_NOT_ENOUGH_MEMORY, with the pairs that fitted still in
// place.
uint32_t kelGetPhysicalDisksInState(uint32_t controller, uint8_t state, uint16_t &count, std::span<uint8_t> pairs) {
  if (!kelCheckController(controller, "kelGetPhysicalDisksInState")) return KEL_ERR_INVALID_CONTROLLER;
  uint16_t found = 0;
  bool tooShort = false;
  uint32_t rc = kelWalkPhysicalDevices(controller, [&](std::span<const uint8_t, KEL_PHYS_INFO_SIZE> info) {
    // The low five bits of the first SCSI inquiry byte are the device type, and 0 is a disk. Other
    // devices are passed over without ending the walk.
    if ((info[kInfoInquiry] & 0x1F) != 0) return true;
    if (state != KEL_ALL_STATES && info[kInfoState] != state) return true;
    // Checked only once a match is found, so a buffer that fits exactly is no error. Five bytes
    // hold two pairs, and the third match sets tooShort.
    if (pairs.size() / 2 <= found) {
      tooShort = true;
      return false;
    }
    pairs[2 * found] = info[kInfoChannel];
    pairs[2 * found + 1] = info[kInfoTarget];
    ++found;
    return true;
  });
  // Set before the errors are looked at, so the caller learns how many pairs are valid even when
  // the walk broke off.
  count = found;
  if (rc) return rc;
  return tooShort ? KEL_ERR_NOT_ENOUGH_MEMORY : KEL_OK;
}

uint32_t kelGetAllPhysicalDisks(uint32_t controller, uint16_t &count, std::span<uint8_t> pairs) {
  // KEL_ALL_STATES switches off only the state filter; devices that are not disks are still left
  // out.
  return kelGetPhysicalDisksInState(controller, KEL_ALL_STATES, count, pairs);
}

uint32_t kelGetGroupForPhysicalDisk(uint32_t controller, const uint8_t pair[2], uint32_t &group) {
  if (!kelCheckController(controller, "kelGetGroupForPhysicalDisk")) return KEL_ERR_INVALID_CONTROLLER;
  uint32_t channels = 0;
  if (uint32_t rc = kelGetNumChannels(controller, channels)) return rc;
  if (pair[0] >= channels) {
    KelTraceLog(KEL_TRACE_CLASS_ERROR, "kelGetGroupForPhysicalDisk: Channel Number out of bounds\n");
    return KEL_ERR_INDEX_OUT_OF_BOUNDS;
  }
  return currentQuery(controller, "kelGetGroupForPhysicalDisk", [&](KelConfig &image) {
    // The pair must be validated first, since kelPhysIndex turns it into an index into phys.
    if (!kelValidPair(pair[0], pair[1]) || image.phys[kelPhysIndex(pair[0], pair[1])].number == 0) {
      KelTraceLog(KEL_TRACE_CLASS_ERROR, "kelGetGroupForPhysicalDisk: Invalid Physical Disk Information\n");
      return KEL_ERR_INVALID_PHYSICAL_DISK;
    }
    group = image.phys[kelPhysIndex(pair[0], pair[1])].group;
    return KEL_OK;
  });
}

// Tells two failures apart: a record of size 0 is an invalid disk, while a known disk outside an
// array gives KEL_ERR_INVALID_ARRAY. Both outputs are written only on success.
uint32_t kelGetArrayForPhysicalDisk(uint32_t controller, const uint8_t pair[2], uint32_t &group, uint32_t &array) {
  return currentQuery(controller, "kelGetArrayForPhysicalDisk", [&](KelConfig &image) {
    if (!kelValidPair(pair[0], pair[1])) return KEL_ERR_INVALID_PHYSICAL_DISK;
    const KelPhysDev &rec = image.phys[kelPhysIndex(pair[0], pair[1])];
    if (rec.size == 0) return KEL_ERR_INVALID_PHYSICAL_DISK;
    if (rec.array == KEL_NO_ARRAY) return KEL_ERR_INVALID_ARRAY;
    group = rec.group;
    array = rec.array;
    return KEL_OK;
  });
}

uint32_t kelGetSpaceUsedOnArray(uint32_t controller, uint8_t channel, uint8_t target, uint32_t &used) {
  return currentQuery(controller, "kelGetSpaceUsedOnArray", [&](KelConfig &image) {
    if (!kelValidPair(channel, target)) return KEL_ERR_INVALID_PHYSICAL_DISK;
    const KelPhysDev &rec = image.phys[kelPhysIndex(channel, target)];
    used = 0;
    KelGroup *g = kelGroupOf(image, rec.group);
    // A disk that belongs to no array is not an error and reports 0 used. The tests on g and on
    // the array number also protect the access in the loop below.
    if (rec.state == 0 || rec.array == KEL_NO_ARRAY || !g || rec.array >= KEL_MAX_ARRAYS) return KEL_OK;
    for (uint8_t d : g->arrays[rec.array].drives) used += image.drives[d].spans[0].length;
    return KEL_OK;
  });
}

uint32_t kelIsDiskInRedundantDrive(uint32_t controller, uint8_t channel, uint8_t target, uint8_t &flag) {
  if (!kelCheckController(controller, "kelIsDiskInRedundantDrive")) return KEL_ERR_INVALID_CONTROLLER;
  uint32_t channels = 0;
  // Failure to get the channel count and a channel out of range both come back as an invalid
  // controller.
  if (kelGetNumChannels(controller, channels) != KEL_OK || channel >= channels) return KEL_ERR_INVALID_CONTROLLER;
  return currentQuery(controller, "kelIsDiskInRedundantDrive", [&](KelConfig &image) {
    if (!kelValidPair(channel, target)) return KEL_ERR_INVALID_PHYSICAL_DISK;
    flag = 0;
    const KelPhysDev &rec = image.phys[kelPhysIndex(channel, target)];
    KelGroup *g = kelGroupOf(image, rec.group);
    // Spares and disks without a usable record or array keep the flag at 0 and return KEL_OK,
    // because they cannot be part of a redundant drive.
    if (kelIsSpareState(rec.state) || !rec.size || !rec.number || rec.array == KEL_NO_ARRAY || !g ||
        rec.array >= KEL_MAX_ARRAYS)
      return KEL_OK;
    for (uint8_t d : g->arrays[rec.array].drives) {
      // The top bit is masked off before the level is compared: 0x85 counts as 5 and sets the
      // flag, 0x80 counts as 0 and does not. One matching drive on the array is enough.
      uint8_t raid = image.drives[d].raid & 0x7F;
      if (raid != 0 && raid != 7) flag = 1;
    }
    return KEL_OK;
  });
}

// Finds the disk's place in the drive's array, derives the array span from it, and then looks for
// the piece of the drive that covers this span. The outputs are written only when one is found.
uint32_t kelGetDiskSegment(uint32_t controller, uint8_t drive, const uint8_t pair[2], uint32_t &start,
                           uint32_t &length) {
  return currentQuery(controller, "kelGetDiskSegment", [&](KelConfig &image) {
    if (drive >= KEL_MAX_DRIVES || !image.drives[drive].present()) {
      KelTraceLog(KEL_TRACE_CLASS_ERROR, "kelGetDiskSegment: Invalid Logical Disk number\n");
      return KEL_ERR_INVALID_LOGICAL_DRIVE;
    }
    if (!kelValidPair(pair[0], pair[1])) return KEL_ERR_INVALID_PHYSICAL_DISK;
    const KelLogicalDrive &ld = image.drives[drive];
    const KelArray &a = image.groups[ld.group]->arrays[ld.array];
    auto it = std::find(a.disks.begin(), a.disks.end(), kelPhysIndex(pair[0], pair[1]));
    if (it == a.disks.end()) return KEL_ERR_INVALID_PHYSICAL_DISK;
    uint32_t i = uint32_t(it - a.disks.begin());
    uint32_t perSpan = kelDisksPerSpan(a);
    // Disks are listed span after span: with three disks per span, index 4 lies in span 4 / 3 = 1.
    // A single-span array uses span 0, and the test for 0 avoids a division by zero.
    uint32_t span = a.spanCount <= 1 || perSpan == 0 ? 0 : i / perSpan;
    // Each entry of spans covers hspans array spans in a row, starting at firstSpan. With
    // firstSpan 0 and one span per entry, array span 1 is passed over by entry 0 and matched by
    // entry 1.
    uint32_t covered = ld.firstSpan;
    for (uint8_t v = 0; v < ld.vspans; ++v) {
      if (span >= covered && span < covered + ld.spans[v].hspans) {
        start = ld.spans[v].start;
        length = ld.spans[v].length;
        return KEL_OK;
      }
      covered += ld.spans[v].hspans;
    }
    return KEL_ERR_INVALID_PHYSICAL_DISK;
  });
}

// Returns 1 with size set or 0 with size unchanged, not a KEL status code, so callers must not
// compare the result with KEL_OK.
uint32_t kelGetFreeDiskSize(uint32_t controller, const uint8_t pair[2], uint32_t &size) {
  if (!kelValidPair(pair[0], pair[1]) || !kelValidController(controller)) return 0;
  uint16_t idx = kelPhysIndex(pair[0], pair[1]);
  {
    // The inner block releases the lock before the device command below is sent, so the lock is
    // not held during that transfer.
    KelLock lock(controller);
    const auto &copy = kelTransactionImage(controller);
    const auto &current = kelCurrentImage(controller);
    if (copy && copy->phys[idx].size) return 0;
    if (current && current->phys[idx].size) {
      size = current->phys[idx].size;
      return 1;
    }
  }
  std::array<uint8_t, KEL_PHYS_INFO_SIZE> info;
  if (kelGetPhysicalDeviceInfoValid(controller, pair[0], pair[1], info) != KEL_OK) return 0;
  // The controller may have answered for a later disk, whose size must not be taken for this one.
  // The disk must also be unconfigured to count as free.
  if (info[kInfoChannel] != pair[0] || info[kInfoTarget] != pair[1] || info[kInfoState] != KEL_STATE_UNCONFIGURED)
    return 0;
  size = proto::get_u32le(&info[kInfoSize]);
  return 1;
}
