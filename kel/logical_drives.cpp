// Logical drives on the controller: information, statistics, bad data
// table, initialisation in the foreground and background, write cache,
// stripe size, forcing online, locating; and the queries of the current
// image about a drive.
#include "kel/config_access.h"
#include "platform/trace.h"

#include "protocol/bytes.h"

#include <string>

namespace {

// Opcodes handed to SendCommand. The foreground operations send the pair 134 and 135, the
// background ones the pair 138 and 139.
constexpr uint8_t kGetLogDevInfoValid = 3, kGetLogDevStatistics = 13, kInitStart = 134, kInitStop = 135,
                  kConsistentStart = 138, kConsistentStop = 139, kLocateDevice = 148, kGetLogDevParameter = 206,
                  kSetLogDevParameter = 207, kGetBadDataTable = 224;
// Byte offsets in the drive information record. The number is a little-endian u16; the device size
// and the two block positions are little-endian u32s.
constexpr size_t kInfoFlags = 9, kInfoNumber = 12, kInfoDeviceSize = 40, kInfoBackgroundBlock = 160,
                 kInfoForegroundBlock = 168;
// Bits of the byte at kInfoFlags. Each start operation tests the bit of the other kind of
// initialisation, each status operation the bit of its own kind.
constexpr uint8_t kFlagBackground = 0x04, kFlagForeground = 0x08;
constexpr size_t kParamStripe = 6, kParamCache = 7;

const KelOwnText kReadTexts[] = {{KEL_CTL_NO_TEMPORARY_MEMORY, "Cannot get temporary memory\n"},
                                 {0x98124, "No logical drives to report\n"},
                                 {KEL_CTL_TRANSFER_TOO_SMALL, "Specified transfer size too small\n"}};

// Common road of the drive commands: the drive number goes little-endian into bytes 16 and 17
// (drive 5 gives 05 00), and the answer is mapped through the given texts. byte22 is an int so
// that -1, meaning leave the byte zero, stays distinct from the values 0 to 255.
uint32_t driveCommand(uint32_t controller, const char *head, uint16_t drive, uint8_t opcode, uint8_t direction,
                      void *data, uint32_t size, std::span<const KelOwnText> texts, int byte22 = -1) {
  KelCommandBlock block{};
  proto::put_u16le(&block[16], drive);
  if (byte22 >= 0) block[22] = uint8_t(byte22);
  return kelFinishCommand(SendCommand(block, data, size, controller, direction, opcode), head, texts);
}

// The number check with "<operation>: Invalid controller" and the drive
// looked up in the current image.
uint32_t checkCurrentDrive(uint32_t controller, uint8_t drive, const char *operation, bool ownWording) {
  // ownWording only selects the trace text; the status is the same either way.
  if (!kelValidController(controller)) {
    if (ownWording) KelTraceLog(KEL_TRACE_CLASS_ERROR, "%s: Invalid controller\n", operation);
    else KelTraceLog(KEL_TRACE_CLASS_ERROR, "%s: Error: Invalid controller number\n", operation);
    return KEL_ERR_INVALID_CONTROLLER;
  }
  // The image is reached by reference, so the lock must be held for as long as it is examined. It
  // covers this look-up only, not the command the caller sends afterwards.
  KelLock lock(controller);
  const auto &image = kelCurrentImage(controller);
  // The order matters: the range test keeps the index inside drives, and the null test must come
  // before the image is dereferenced.
  if (drive >= KEL_MAX_DRIVES || !image || !image->drives[drive].present()) {
    KelTraceLog(KEL_TRACE_CLASS_ERROR, "kelLogicalDiskToGroup: Invalid logical drive number\n");
    return KEL_ERR_INVALID_LOGICAL_DRIVE;
  }
  return KEL_OK;
}

// Reads the drive's information; 0xFF00000B when another drive answers.
uint32_t readInfo(uint32_t controller, uint8_t drive, const char *operation,
                  std::array<uint8_t, KEL_LOG_INFO_SIZE> &info) {
  // A failed read returns here, before any byte of info is looked at.
  if (uint32_t rc = kelGetLogicalDriveInfoValid(controller, drive, info)) return rc;
  // Success of the command does not by itself show which drive the record describes, so callers
  // may use the flags only after this match.
  if (proto::get_u16le(&info[kInfoNumber]) != drive) {
    KelTraceLog(KEL_TRACE_CLASS_ERROR, "%s: Invalid logical drive number\n", operation);
    return KEL_ERR_INVALID_LOGICAL_DRIVE;
  }
  return KEL_OK;
}

// Shared by both status queries. flag and blockAt must belong to the same kind of initialisation,
// and line must be a format taking two unsigned values, block first and size second. percent is
// written only on success.
uint32_t progress(uint32_t controller, uint8_t drive, const char *operation, const char *line, uint8_t flag,
                  size_t blockAt, uint32_t &percent) {
  if (!kelCheckController(controller, operation)) return KEL_ERR_INVALID_CONTROLLER;
  std::array<uint8_t, KEL_LOG_INFO_SIZE> info;
  if (uint32_t rc = kelGetLogicalDriveInfoValid(controller, drive, info)) return rc;
  // Unlike readInfo, a record for another drive is reported here as no activity, the same as a
  // clear flag.
  if (proto::get_u16le(&info[kInfoNumber]) != drive || !(info[kInfoFlags] & flag)) {
    KelTraceLog(KEL_TRACE_CLASS_ERROR, "%s: No activity\n", operation);
    return KEL_ERR_NO_ACTIVITY;
  }
  uint32_t block = proto::get_u32le(&info[blockAt]);
  uint32_t size = proto::get_u32le(&info[kInfoDeviceSize]);
  KelTraceLog(KEL_TRACE_CLASS_DETAIL, line, block, size);
  // A device size of 0 reads as 0 percent.
  percent = size ? uint32_t(double(block) * 100.0 / double(size)) : 0;
  KelTraceLog(KEL_TRACE_CLASS_DETAIL, "\tpercentDone = %d\n", int(percent));
  return KEL_OK;
}

// Reads the parameters, lets change edit them and writes them back; a
// failed read writes nothing.
template <typename Fn> uint32_t editParameters(uint32_t controller, uint8_t drive, const char *head, Fn change) {
  static const KelOwnText texts[] = {{KEL_CTL_NO_TEMPORARY_MEMORY, "Cannot get temporary memory\n"},
                                     {KEL_CTL_DEVICE_NOT_FOUND, "Specified device not found\n"},
                                     {KEL_CTL_TRANSFER_TOO_SMALL, "Specified transfer size too small\n"},
                                     {KEL_CTL_INVALID_PARAMETER, "Invalid parameter in CDB\n"},
                                     {0x98167, "No SES device present\n"}};
  std::array<uint8_t, KEL_LOG_PARAMETERS_SIZE> params;
  // The whole record is fetched first because the whole record is written back; bytes that change
  // leaves alone return to the controller as they were read.
  if (uint32_t rc = driveCommand(controller, head, drive, kGetLogDevParameter, KEL_DIR_FROM_CONTROLLER, params.data(),
                                 uint32_t(params.size()), texts))
    return rc;
  change(params);
  // The caller gets the status of this write, mapped with the same texts as the read.
  return driveCommand(controller, head, drive, kSetLogDevParameter, KEL_DIR_TO_CONTROLLER, params.data(),
                      uint32_t(params.size()), texts);
}

} // namespace

// Asks the controller directly and does not consult the current image, so it works for a drive the
// image lacks. It does not compare the number in the record with drive; readInfo and progress do
// that for their callers.
uint32_t kelGetLogicalDriveInfoValid(uint32_t controller, uint16_t drive, std::span<uint8_t, KEL_LOG_INFO_SIZE> data) {
  if (!kelCheckController(controller, "kelGetLogicalDriveInfoValid")) return KEL_ERR_INVALID_CONTROLLER;
  return driveCommand(controller, "kelGetLogicalDriveInfoValid Error: ", drive, kGetLogDevInfoValid,
                      KEL_DIR_FROM_CONTROLLER, data.data(), uint32_t(data.size()), kReadTexts);
}

uint32_t kelGetLogicalDriveStatistics(uint32_t controller, uint8_t drive,
                                      std::span<uint8_t, KEL_LOG_STATISTICS_SIZE> data) {
  // A drive absent from the current image is refused here without sending a command.
  if (uint32_t rc = checkCurrentDrive(controller, drive, "kelGetLogicalDriveStatistics", false)) return rc;
  return driveCommand(controller, "kelGetLogicalDriveStatistics Error: ", drive, kGetLogDevStatistics,
                      KEL_DIR_FROM_CONTROLLER, data.data(), uint32_t(data.size()), kReadTexts);
}

uint32_t kelGetBadDataTableForLogicalDrive(uint32_t controller, uint8_t drive,
                                           std::span<uint8_t, KEL_BAD_DATA_TABLE_SIZE> data) {
  if (uint32_t rc = checkCurrentDrive(controller, drive, "kelGetBadDataTableForLogicalDrive", true)) return rc;
  return driveCommand(controller, "kelGetBadDataTableForLogicalDrive Error: ", drive, kGetBadDataTable,
                      KEL_DIR_FROM_CONTROLLER, data.data(), uint32_t(data.size()), kelSesTexts);
}

// Decides from the controller's live record rather than the image. Only a foreground run blocks
// the start; if a background run is already active, the command is still sent and the controller's
// answer decides.
uint32_t kelBackgroundInitStart(uint32_t controller, uint8_t drive) {
  if (!kelValidController(controller)) {
    KelTraceLog(KEL_TRACE_CLASS_ERROR, "kelBackgroundInitStart: Invalid controller\n");
    return KEL_ERR_INVALID_CONTROLLER;
  }
  std::array<uint8_t, KEL_LOG_INFO_SIZE> info;
  if (uint32_t rc = readInfo(controller, drive, "kelBackgroundInitStart", info)) return rc;
  if (info[kInfoFlags] & kFlagForeground) {
    KelTraceLog(KEL_TRACE_CLASS_ERROR, "kelBackgroundInitStart: Initialization already in progress\n");
    return KEL_ERR_INIT_IN_PROGRESS;
  }
  return driveCommand(controller, "kelBackgroundInitStart Error: ", drive, kConsistentStart, KEL_DIR_NONE, nullptr, 0,
                      kelSesTexts);
}

uint32_t kelBackgroundInitCancel(uint32_t controller, uint8_t drive) {
  // This checks that the drive exists, not that an initialisation is running; a cancel with
  // nothing to stop still goes to the controller.
  if (uint32_t rc = checkCurrentDrive(controller, drive, "kelBackgroundInitCancel", true)) return rc;
  return driveCommand(controller, "kelBackgroundInitCancel Error: ", drive, kConsistentStop, KEL_DIR_NONE, nullptr, 0,
                      kelSesTexts);
}

uint32_t kelLocateLogicalDisk(uint32_t controller, uint8_t drive) {
  if (uint32_t rc = checkCurrentDrive(controller, drive, "kelLocateLogicalDisk", true)) return rc;
  // The final 1 lands in byte 22 of the command block; the other drive commands here leave that
  // byte zero.
  return driveCommand(controller, "kelLocateLogicalDrive Error: ", drive, kLocateDevice, KEL_DIR_NONE, nullptr, 0,
                      kelSesTexts, 1);
}

// Mirror of kelBackgroundInitStart: here a background run blocks the start, and a foreground run
// already active is left to the controller to judge.
uint32_t kelInitializeLogicalDriveStart(uint32_t controller, uint8_t drive) {
  if (!kelCheckController(controller, "kelInitializeLogicalDriveStart")) return KEL_ERR_INVALID_CONTROLLER;
  std::array<uint8_t, KEL_LOG_INFO_SIZE> info;
  if (uint32_t rc = readInfo(controller, drive, "kelInitializeLogicalDriveStart", info)) return rc;
  if (info[kInfoFlags] & kFlagBackground) {
    KelTraceLog(KEL_TRACE_CLASS_ERROR,
                "kelInitializeLogicalDriveStart: Background Initialization already in progress\n");
    return KEL_ERR_INIT_IN_PROGRESS;
  }
  KelCommandBlock block{};
  proto::put_u16le(&block[16], drive);
  uint32_t packed = SendCommand(block, nullptr, 0, controller, KEL_DIR_NONE, kInitStart);
  // The packed answer goes to kelLogStatus unsplit, and no operation-specific texts apply, unlike
  // the commands sent through driveCommand.
  return packed ? kelLogStatus(packed) : KEL_OK;
}

// Needs the drive in the current image, whereas the matching start relies on the controller's
// record. Its answer is mapped as in that start.
uint32_t kelInitializeLogicalDriveCancel(uint32_t controller, uint8_t drive) {
  if (uint32_t rc = checkCurrentDrive(controller, drive, "kelInitializeLogicalDriveCancel", false)) return rc;
  KelCommandBlock block{};
  proto::put_u16le(&block[16], drive);
  uint32_t packed = SendCommand(block, nullptr, 0, controller, KEL_DIR_NONE, kInitStop);
  return packed ? kelLogStatus(packed) : KEL_OK;
}

// Pairs the foreground bit 0x08 with the block position at offset 168; mixing it with the
// background offset would report the wrong run's progress.
uint32_t kelGetInitializeStatus(uint32_t controller, uint8_t drive, uint32_t &percent) {
  return progress(controller, drive, "kelGetInitializeStatus", "InitializeStatus: BlockNo = %u, DevSize = %u\n",
                  kFlagForeground, kInfoForegroundBlock, percent);
}

// The background counterpart: bit 0x04 with the block position at offset 160.
uint32_t kelBackgroundInitStatus(uint32_t controller, uint8_t drive, uint32_t &percent) {
  return progress(controller, drive, "kelBackgroundInitStatus",
                  "kelBackgroundInitStatus: BlockNo = %u, DevSize = %u\n", kFlagBackground, kInfoBackgroundBlock,
                  percent);
}

// The drive is not looked up in the image, so a wrong number shows up only as a failure of the
// parameter read, and then nothing is written.
uint32_t kelSetWriteCache(uint32_t controller, uint8_t drive, uint32_t enable) {
  if (!kelCheckController(controller, "kelSetWriteCache")) return KEL_ERR_INVALID_CONTROLLER;
  // Any nonzero enable counts as on. The byte is replaced as a whole, with 0x10 or 0.
  return editParameters(controller, drive, "kelSetWriteCache Error: ",
                        [&](auto &p) { p[kParamCache] = enable ? 0x10 : 0; });
}

uint32_t kelSetStripeSize(uint32_t controller, uint8_t drive, uint32_t stripeKB) {
  if (!kelValidController(controller)) {
    KelTraceLog(KEL_TRACE_CLASS_ERROR, "kelSetStripeSize: Invalid controller\n");
    return KEL_ERR_INVALID_CONTROLLER;
  }
  {
    // The inner scope ends the lock before editParameters, so it is not held across the two
    // controller commands.
    KelLock lock(controller);
    const auto &image = kelCurrentImage(controller);
    if (drive >= KEL_MAX_DRIVES || !image || !image->drives[drive].present()) {
      KelTraceLog(KEL_TRACE_CLASS_ERROR, "kelSetStripeSize: Invalid logical drive number\n");
      return KEL_ERR_INVALID_LOGICAL_DRIVE;
    }
  }
  // The record holds a size code, not kilobytes, hence the conversion.
  return editParameters(controller, drive, "kelSetStripeSize Error: ",
                        [&](auto &p) { p[kParamStripe] = kelSizeCode(stripeKB); });
}

// Brings a drive online through its member disks: each disk of the array beneath it is queried,
// and those found offline or unconfigured are set online. No command is sent for the logical drive
// itself.
uint32_t kelForceLogicalDriveOnline(uint32_t controller, uint8_t drive) {
  if (!kelCheckController(controller, "kelForceLogicalDriveOnline")) return KEL_ERR_INVALID_CONTROLLER;
  // Held to the end of the loop. The lock is recursive, so a function called from the loop may
  // take it again on this thread.
  KelLock lock(controller);
  const auto &image = kelCurrentImage(controller);
  if (drive >= KEL_MAX_DRIVES || !image || !image->drives[drive].present()) return KEL_ERR_INVALID_LOGICAL_DRIVE;
  const KelLogicalDrive &ld = image->drives[drive];
  // The loop walks a copy, so it does not depend on the image staying unchanged while disk states
  // are being set. Reaching the array relies on a present drive naming a filled group.
  std::vector<uint16_t> disks = image->groups[ld.group]->arrays[ld.array].disks;
  std::array<uint8_t, KEL_PHYS_INFO_SIZE> info;
  for (uint16_t idx : disks) {
    // A disk index packs the channel above a 7-bit target: 261 is 2 * 128 + 5, so channel 2,
    // target 5.
    uint8_t ch = uint8_t(idx >> 7), tg = uint8_t(idx & 0x7F);
    // A disk that cannot be read is passed over, so one silent disk does not keep the others from
    // being handled.
    if (kelGetPhysicalDeviceInfoValid(controller, ch, tg, info) != KEL_OK) continue;
    // Disks in other states are left as they are.
    if (info[6] == KEL_STATE_OFFLINE || info[6] == KEL_STATE_UNCONFIGURED)
      SetPhysDevState(controller, ch, tg, KEL_STATE_ONLINE);
  }
  return KEL_OK;
}

uint32_t kelGetNumLogicalDrivesInConfig(uint32_t controller, uint32_t &count) {
  KelConfig *image = nullptr;
  if (!kelCheckController(controller, "kelGetNumLogicalDrivesInConfig")) return KEL_ERR_INVALID_CONTROLLER;
  // Taken before kelOpenCurrent hands out the image pointer and kept until the count has been
  // copied. On failure count is not touched.
  KelLock lock(controller);
  if (uint32_t rc = kelOpenCurrent(controller, "kelGetNumLogicalDrivesInConfig", image)) return rc;
  count = image->ldCount;
  return KEL_OK;
}

uint32_t kelGetLogicalDriveLayout(uint32_t controller, uint8_t drive, KelDriveLayout &out) {
  KelConfig *image = nullptr;
  if (!kelCheckController(controller, "kelGetLogicalDriveLayout")) return KEL_ERR_INVALID_CONTROLLER;
  KelLock lock(controller);
  if (uint32_t rc = kelOpenCurrent(controller, "kelGetLogicalDriveLayout", image)) return rc;
  // There is no null test here, unlike the look-ups through kelCurrentImage: a zero status from
  // kelOpenCurrent is relied on to mean that image is set. out is filled only after this check.
  if (drive >= KEL_MAX_DRIVES || !image->drives[drive].present()) return KEL_ERR_INVALID_LOGICAL_DRIVE;
  const KelLogicalDrive &ld = image->drives[drive];
  size_t disks = image->groups[ld.group]->arrays[ld.array].disks.size();
  out.raid = ld.raid;
  out.stripeKB = kelSizeFromCode(ld.stripeCode);
  out.cacheLineKB = uint8_t(kelSizeFromCode(ld.cacheLineCode));
  out.writeCache = ld.writeCache;
  // The mask drops the top bit of the level, which out.raid keeps. More than 16 disks is large at
  // any level; level 1 is large from 3 disks. So 4 disks at 0x81 are large, while 8 disks at level
  // 5 are not.
  out.large = disks > 16 || ((ld.raid & 0x7F) == 1 && disks > 2);
  return KEL_OK;
}

// Lists the physical disks a logical drive occupies, working out its stretch of the array's disk
// list from its spans. pairs receives the disks and count their number, not a byte size; count is
// set only on success.
uint32_t GetCurrentController(uint32_t controller, uint8_t drive, std::span<uint8_t> pairs, uint32_t &count) {
  if (!kelValidController(controller)) {
    KelTraceLog(KEL_TRACE_CLASS_ERROR, "GetCurrentController: Error: Invalid controller number\n");
    return KEL_ERR_INVALID_CONTROLLER;
  }
  KelLock lock(controller);
  KelConfig *image = kelCurrentImage(controller).get();
  // A controller without a current image gets its own status here, where checkCurrentDrive would
  // report an invalid drive.
  if (!image) return KEL_ERR_UNINITIALIZED_BUFFER;
  if (drive >= KEL_MAX_DRIVES || !image->drives[drive].present()) return KEL_ERR_INVALID_LOGICAL_DRIVE;
  const KelLogicalDrive &ld = image->drives[drive];
  const KelArray &a = image->groups[ld.group]->arrays[ld.array];
  size_t perSpan = kelDisksPerSpan(a);
  size_t spans = 0;
  // Each vertical span adds its own number of horizontal spans, so the total is a sum rather than
  // a product.
  for (uint8_t v = 0; v < ld.vspans; ++v) spans += ld.spans[v].hspans;
  size_t from = perSpan * ld.firstSpan;
  // The size is compared before subtracting because size_t would wrap below zero. With 3 disks per
  // span, firstSpan 1 and 2 spans, from is 3: an array of 12 disks gives min(6, 9) = 6, entries 3
  // to 8, while one of 8 disks gives min(6, 5) = 5.
  size_t n = std::min(perSpan * spans, a.disks.size() > from ? a.disks.size() - from : 0);
  std::vector<uint16_t> list(a.disks.begin() + long(from), a.disks.begin() + long(from + n));
  if (!kelWritePairs(list, pairs)) return KEL_ERR_NOT_ENOUGH_MEMORY;
  count = uint32_t(n);
  return KEL_OK;
}
