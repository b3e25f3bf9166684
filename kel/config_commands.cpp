// The controller commands of a configuration change: new groups, additions,
// expansion, deletion of devices, disk states, device numbers and clearing
// a group.
#include "kel/config_image.h"
#include "platform/trace.h"

#include "protocol/bytes.h"

namespace {

constexpr uint8_t kSetRaidDevState = 130, kCreateNewConf = 192, kDeleteRaidDev = 193, kAddNewConf = 196,
                  kXlatePhysDev = 197, kZova = 198, kClearConf = 202;

// Texts for the answers to both creating and adding. They cannot be merged with the ZOVA table, as
// the same code reads differently there: 0x98106 is a busy controller here and a running rebuild
// or check there.
constexpr KelOwnText kConfigTexts[] = {
    {0x98106, "Controller is busy\n"},
    {0x98109, "Invalid parameter in CDB\n"},
    {0x9811E, "Cannot get temporary memory\n"},
    {0x98150, "Device specified in UDD not previously defined\n"},
    {0x98152, "More than 32 SD's configured\n"},
    {0x98154, "Invalid COD group ID\n"},
    {0x98155, "Reserve field used or invalid value in field\n"},
    {0x98156, "Physical device already specified\n"},
    {0x9815F, "Physical device not available\n"},
    {0x98168, "Invalid SAN map\n"},
    {0x98169, "Skipped an XLDD number\n"},
};

constexpr KelOwnText kZovaTexts[] = {
    {0x98106, "A rebuild or check is already in progress\n"},
    {0x98109, "Invalid reserve bytes\n"},
    {0x9810C, "Initialization is in progress\n"},
    {0x9810D, "Check consistency is in progress\n"},
    {0x9810E, "Bad data found in specified read range\n"},
    {0x9810F, "Slave operation failed\n"},
    {0x98110, "Migration already in progress\n"},
    {0x98111, "Maximum allowable number of system drives already defined\n"},
    {0x98112, "System drive to migrate is in critical mode\n"},
    {0x98113, "System drive to migrate is not in ONLINE state\n"},
    {0x98114, "Controllers are in dual active mode for simplex ZOVA\n"},
    {0x98115, "Failover still in progress\n"},
    {0x98116, "Migrate command issued to system drive with more than one span\n"},
    {0x98118, "Disk drive to add is not in Spare mode\n"},
    {0x98119, "Multiple system drives defined on PDs to enlarge\n"},
    {0x9811A, "Invalid parameter in data list.  See sense bytes 0Fh - 11h\n"},
    {0x9811C, "A drive in sdrv to expand is also in other sdrv w > 1 span\n"},
    {0x9811D, "The drive to add is too small\n"},
    {0x98150, "RAID device not found (PDD/IDD/SDD)\n"},
    {0x98153, "Requested data larger than alloc length\n"},
    {0x98158, "Invalid device type specified\n"},
    {0x98161, "Bad number of drives to add\n"},
    {0x98162, "User sent IDD (spanned LUN)\n"},
    {0x98163, "PDD must be configured prior to ZOVA request\n"},
    {0x98164, "Start LBA must be 0\n"},
    {0x98165, "Entire PDD must be used\n"},
    {0x98166, "SDD sent with ZOVA has bad field(s); illegal state change for logical device\n"},
};

// Sends a descriptor list as the data of a command. The caller fills in the block first, as only
// the opcode and the data are supplied here. The copy is needed because the list is read-only,
// while SendCommand takes a buffer that it also fills for commands that read.
uint32_t writeList(uint32_t controller, KelCommandBlock &block, std::span<const uint8_t> list, uint8_t opcode) {
  std::vector<uint8_t> copy(list.begin(), list.end());
  return SendCommand(block, copy.data(), uint32_t(copy.size()), controller, KEL_DIR_TO_CONTROLLER, opcode);
}

} // namespace

// Does not check the controller number; kelCreateNewConfig does that for outside callers, and the
// commit has checked it before its first step. The list is traced before it is sent, so the trace
// shows it even when the command fails.
uint32_t CreateNewConfig(uint32_t controller, std::span<const uint8_t> list) {
  KelTraceLog(KEL_TRACE_CLASS_DETAIL, "CreateNewConfig:\n");
  kelTraceConfigImage(list);
  KelCommandBlock block{};
  return kelFinishCommand(writeList(controller, block, list, kCreateNewConf), "CreateNewConfig Error: ", kConfigTexts);
}

uint32_t kelCreateNewConfig(uint32_t controller, std::span<const uint8_t> list) {
  if (!kelCheckController(controller, "kelCreateNewConfig")) return KEL_ERR_INVALID_CONTROLLER;
  return CreateNewConfig(controller, list);
}

// Extends the group that deviceNumber belongs to. Any device of the group still on the controller
// will do, which is how addStep picks it.
uint32_t AddNewConfig(uint32_t controller, uint16_t deviceNumber, std::span<const uint8_t> list) {
  KelTraceLog(KEL_TRACE_CLASS_DETAIL, "AddNewConfig:\n");
  kelTraceConfigImage(list);
  KelCommandBlock block{};
  // Low byte first: device 0x0123 puts 0x23 in byte 16 and 0x01 in byte 17.
  proto::put_u16le(&block[16], deviceNumber);
  return kelFinishCommand(writeList(controller, block, list, kAddNewConf), "AddNewConfig Error: ", kConfigTexts);
}

// Here bytes 16 and 17 name one logical drive, while the list describes every drive of the array
// being expanded.
uint32_t DoZova(uint32_t controller, uint16_t drive, std::span<const uint8_t> list) {
  KelCommandBlock block{};
  proto::put_u16le(&block[16], drive);
  return kelFinishCommand(writeList(controller, block, list, kZova), "DoZova Error: ", kZovaTexts);
}

// Takes logical drives and disks alike: a drive is given by its index, a disk by the number in its
// image record. The two texts name the order the controller insists on, which deleteStep follows
// by deleting drives before disks and the highest drive first.
uint32_t DeleteRaidDev(uint32_t controller, uint16_t deviceNumber) {
  KelCommandBlock block{};
  proto::put_u16le(&block[16], deviceNumber);
  return kelFinishCommand(SendCommand(block, nullptr, 0, controller, KEL_DIR_NONE, kDeleteRaidDev),
                          "DeleteRaidDev Error: ",
                          {{0x98158, "Top level only can be deleted\n"},
                           {0x98159, "Last defined device only can be deleted\n"}});
}

// Sets the state of a disk given by channel and target. The command needs a device number, looked
// up in the current image and not in the transaction image, so a disk that only an open
// transaction has configured cannot be addressed.
uint32_t SetPhysDevState(uint32_t controller, uint8_t channel, uint8_t target, uint8_t state) {
  if (!kelValidPair(channel, target)) return KEL_ERR_INVALID_PHYSICAL_DISK;
  uint16_t number = 0;
  {
    // The lock covers just the lookup; this function does not hold it during the command, though a
    // caller such as the commit may.
    KelLock lock(controller);
    const auto &image = kelCurrentImage(controller);
    if (image) number = image->phys[kelPhysIndex(channel, target)].number;
  }
  // Number 0 stands for a disk outside any configuration and also results when there is no current
  // image; both are refused before a command is sent.
  if (number == 0) {
    KelTraceLog(KEL_TRACE_CLASS_ERROR,
                "SetPhysDevState: Cannot set the state of devices until they are part of a configuration\n");
    return KEL_ERR_INVALID_PARAMETER;
  }
  KelTraceLog(KEL_TRACE_CLASS_DETAIL, "SetPhysDevState: c = %d, (%d, %d), pdd = %x\n", int(controller), channel,
              target, number);
  KelCommandBlock block{};
  proto::put_u16le(&block[16], number);
  block[22] = state;
  return kelFinishCommand(SendCommand(block, nullptr, 0, controller, KEL_DIR_NONE, kSetRaidDevState),
                          "SetPhysDevState Error: ",
                          {{0x98129, "Invalid RAID type\n"},
                           {KEL_CTL_DEVICE_NOT_FOUND, "Specified device not found\n"},
                           {0x98159, "Invalid device number\n"}});
}

// Asks the controller for the device number of a disk. The return value is KEL_OK even when the
// command fails; the failure shows only as KEL_NO_DEVICE_NUMBER in number, so callers have to look
// there.
uint32_t TranslatePhysDevToRaidDev(uint32_t controller, uint8_t channel, uint8_t target, uint16_t &number) {
  KelCommandBlock block{};
  // The disk is addressed by its position here, target before channel, unlike the commands that
  // put a device number in bytes 16 and 17.
  block[17] = target;
  block[18] = channel;
  std::array<uint8_t, 4> answer{};
  if (SendCommand(block, answer.data(), uint32_t(answer.size()), controller, KEL_DIR_FROM_CONTROLLER, kXlatePhysDev))
    number = KEL_NO_DEVICE_NUMBER;
  else
    number = proto::get_u16le(answer.data());
  return KEL_OK;
}

// Returns the number of the first device that `kept` accepts, spares before array disks, and
// KEL_NO_DEVICE_NUMBER when there is none. With spare 5 and array disks 1 and 2, a `kept` that
// rejects 5 yields the number of disk 1, provided its recorded size is not 0.
uint16_t kelGroupDeviceNumber(const KelConfig &image, uint32_t group, const std::function<bool(uint16_t)> &kept) {
  if (group >= image.groupCount || group >= KEL_MAX_GROUPS || !image.groups[group]) return KEL_NO_DEVICE_NUMBER;
  const KelGroup &g = *image.groups[group];
  for (uint16_t idx : g.spares)
    if (kept(idx)) return image.phys[idx].number;
  for (uint32_t ai = 0; ai < g.arrayCount && ai < KEL_MAX_ARRAYS; ++ai)
    for (uint16_t idx : g.arrays[ai].disks)
      if (image.phys[idx].size && kept(idx)) return image.phys[idx].number;
  return KEL_NO_DEVICE_NUMBER;
}

// Accepts any device of the group, so it suits a group from which nothing has been deleted yet.
// After deletions, use kelGroupDeviceNumber with a filter, as addStep does.
uint16_t kelGetGroupDeviceNumber(uint32_t controller, uint32_t group) {
  KelLock lock(controller);
  const auto &image = kelCurrentImage(controller);
  if (!image) return KEL_NO_DEVICE_NUMBER;
  return kelGroupDeviceNumber(*image, group, [](uint16_t) { return true; });
}

// The group is found through the current image, not the transaction's. The result of SendCommand
// is returned as it is, without a text table; deleteStep traces the error.
uint32_t kelClearGroupOnController(uint32_t controller, uint32_t group) {
  KelCommandBlock block{};
  proto::put_u16le(&block[16], kelGetGroupDeviceNumber(controller, group));
  return SendCommand(block, nullptr, 0, controller, KEL_DIR_NONE, kClearConf);
}
