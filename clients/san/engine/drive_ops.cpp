// The engine's operations on single drives: SCSI probe and capacity,
// format and its progress, a hot spare and the write-cache policy through
// the configuration, and the small helpers the old engine kept.
#include <algorithm>
#include <cstring>

#include "clients/san/engine/config_engine.h"
#include "clients/san/engine/controller_scope.h"
#include "protocol/bytes.h"

namespace san {

namespace {

constexpr uint8_t kOpScsi = 4;

// SCSI operation codes (SPC, SBC).
constexpr uint8_t kTestUnitReady = 0x00;
constexpr uint8_t kFormatUnit = 0x04;
constexpr uint8_t kInquiry = 0x12;
constexpr uint8_t kModeSelect6 = 0x15;
constexpr uint8_t kModeSense6 = 0x1A;
constexpr uint8_t kReadCapacity10 = 0x25;
constexpr uint8_t kAllPages = 0x3F;
constexpr uint8_t kPageFormatSavePages = 0x11; // MODE SELECT byte 1: PF and SP
constexpr uint8_t kCheckCondition = 2;         // SAM status
constexpr uint8_t kSenseKeySpecificValid = 0x80; // sense byte 15 (SPC fixed format)

// Control bytes of the block.
constexpr uint8_t kControlIn = 0x21, kControlOut = 0x22, kControlSense = 0x20, kControlPlain = 0x60,
                  kControlFormat = 0x80;
// The transfer length for both data directions, even where the CDB asks for less, such as 64 bytes
// for INQUIRY or 12 for the mode commands.
constexpr uint16_t kDataLength = 128;
constexpr uint8_t kFormatStatusPreset = 127;
constexpr uint8_t kProgressSense = 64;
constexpr size_t kModeDataLength = 12;

// Block offsets.
constexpr size_t kAddress = 0, kControl = 1, kLength = 2, kCdbLength = 8, kSenseLength = 9, kCdb = 10, kSense = 22,
                 kStatus = 86;

// A fresh block for a command of the device.
void FillBlock(ScsiBlock &block, uint8_t channel, uint8_t target, uint8_t control, uint8_t cdb_length,
               std::initializer_list<uint8_t> cdb) {
  // Block 0 is shared by nearly every operation here, so the status and sense of the previous
  // command must go before the next one is sent; QueryFormatStatus takes a non-zero status as an
  // answer from the drive.
  block.fill(0);
  // The channel takes the high four bits and the target the low four: channel 1, target 3 gives
  // 0x13.
  block[kAddress] = uint8_t(channel << 4 | (target & 0x0F));
  block[kControl] = control;
  if (control == kControlIn || control == kControlOut) proto::put_u16le(&block[kLength], kDataLength);
  block[kCdbLength] = cdb_length;
  // A list shorter than cdb_length is enough, because the bytes after it are already zero:
  // {kReadCapacity10} with length 10 is a complete ten-byte CDB. There is room for 12 bytes before
  // the sense area begins.
  std::copy(cdb.begin(), cdb.end(), block.begin() + kCdb);
}

// The source needs no terminator, but n must be less than N, since the closing zero is written at
// index n.
template <size_t N> void CopyText(std::array<char, N> &to, const uint8_t *from, size_t n) {
  std::memcpy(to.data(), from, n);
  to[n] = 0;
}

} // namespace

// Splits the flat device number into channel and target: with 7 targets per channel, device 17 is
// channel 2, target 3. No controller is passed on, so the command goes to the current one; callers
// that are given a controller open a CurrentControllerScope first.
int ConfigEngine::SendScsi(uint16_t device, ScsiBlock &block) {
  const uint8_t targets = limits_.targets_per_channel;
  if (targets == 0) return 1;
  return IssueControllerCommand(kOpScsi, uint8_t(device / targets), uint8_t(device % targets), 0, 0, block);
}

int ConfigEngine::InquireDevice(uint16_t device, uint8_t controller) {
  if (device >= kMaxDevices) return 1;
  CurrentControllerScope scope(current_controller_, controller);
  ScsiBlock &block = scsi_blocks_[0];
  // The lower bound of 1 only keeps the division defined while no limits are set; SendScsi then
  // refuses the command because the target count is 0.
  FillBlock(block, uint8_t(device / std::max<int>(1, limits_.targets_per_channel)),
            uint8_t(device % std::max<int>(1, limits_.targets_per_channel)), kControlIn, 6, {kInquiry, 0, 0, 0, 64, 0});
  if (SendScsi(device, block) != 0) return 1;
  DeviceRecord &record = devices_->records[device];
  // The low five bits are the device type; the upper three are the peripheral qualifier and must
  // not reach the comparisons in ProbeDevice.
  record.peripheral_type = scsi_data_[0] & 0x1F;
  CopyText(record.vendor, &scsi_data_[8], 7);
  // Eleven characters and a zero; bytes 12-15 of the product stay.
  std::memcpy(record.product.data(), &scsi_data_[16], 11);
  // ReadDriveSizeEntry compares all 16 product bytes, so this zero and the bytes kept after it are
  // part of the key that a drive-size entry has to match.
  record.product[11] = 0;
  CopyText(record.revision, &scsi_data_[32], 4);
  return 0;
}

// Stores the usable size in both the record and the size table, which have to agree. InquireDevice
// should have run before, because GetUsableDriveSize looks up the drive-size file by the product
// name in the record.
int ConfigEngine::ReadDeviceCapacity(uint16_t device, uint8_t controller) {
  if (device >= kMaxDevices) return 1;
  CurrentControllerScope scope(current_controller_, controller);
  ScsiBlock &block = scsi_blocks_[0];
  const int targets = std::max<int>(1, limits_.targets_per_channel);
  FillBlock(block, uint8_t(device / targets), uint8_t(device % targets), kControlIn, 10, {kReadCapacity10});
  if (SendScsi(device, block) != 0) return 1;
  // Bytes 4 to 7 of the READ CAPACITY answer hold the block length. A drive with another length
  // gets its own display kind, and neither size is written; ProbeDevice still accepts such a drive
  // despite the 1 returned.
  if (proto::get_u32be(&scsi_data_[4]) != block_size_) {
    devices_->display_kind[device] = kDisplayOtherBlockSize;
    return 1;
  }
  const uint32_t size = GetUsableDriveSize(device, proto::get_u32be(&scsi_data_[0]));
  devices_->records[device].size = size;
  devices_->size[device] = size;
  return 0;
}

// Fills the record and display kind of one device from the drive's own answers. It first assumes a
// ready disk, then lets INQUIRY correct the type; a device that fails ends with an empty record
// and kDisplayUnusable, so no half-filled record stays behind.
int ConfigEngine::ProbeDevice(uint16_t device, uint8_t as_read_state, uint8_t controller) {
  if (device >= kMaxDevices) return 1;
  DeviceRecord &record = devices_->records[device];
  record.present = 1;
  record.peripheral_type = kPeripheralDisk;
  uint8_t &kind = devices_->display_kind[device];
  kind = kDisplayDiskReady;
  // With a state outside these four, the kind starts as another block size, and a failed capacity
  // read below no longer rejects the disk.
  if (as_read_state != kDeviceDead && as_read_state != kDeviceRebuilding && as_read_state != kDeviceOnline &&
      as_read_state != kDeviceStandby)
    kind = kDisplayOtherBlockSize;
  bool usable = InquireDevice(device, controller) == 0;
  if (usable) {
    switch (record.peripheral_type) {
    // The order of the two tests matters: kind refers to the table entry that ReadDeviceCapacity
    // may change, so it has to be looked at after the call.
    case kPeripheralDisk: usable = ReadDeviceCapacity(device, controller) == 0 || kind == kDisplayOtherBlockSize; break;
    case kPeripheralTape: kind = kDisplayTape; break;
    case kPeripheralCdRom: kind = kDisplayCdRom; break;
    default: usable = false;
    }
  }
  if (usable) return 0;
  record = DeviceRecord{};
  kind = kDisplayUnusable;
  return 1;
}

// Returns 1 for ready and 0 for a failed command or a device out of range, the reverse of the
// status convention used by InquireDevice and ReadDeviceCapacity.
int ConfigEngine::TestUnitReady(uint16_t device, uint8_t controller) {
  if (device >= kMaxDevices) return 0;
  CurrentControllerScope scope(current_controller_, controller);
  ScsiBlock &block = scsi_blocks_[0];
  const int targets = std::max<int>(1, limits_.targets_per_channel);
  FillBlock(block, uint8_t(device / targets), uint8_t(device % targets), kControlPlain, 6, {kTestUnitReady});
  return SendScsi(device, block) == 0 ? 1 : 0;
}

int ConfigEngine::QueryFormatStatus(uint16_t device, uint8_t controller) {
  if (device >= kMaxDevices) return 0;
  CurrentControllerScope scope(current_controller_, controller);
  ScsiBlock &block = scsi_blocks_[0];
  const int targets = std::max<int>(1, limits_.targets_per_channel);
  FillBlock(block, uint8_t(device / targets), uint8_t(device % targets), kControlSense, 6, {kTestUnitReady});
  // The 64 sense bytes start at offset 22 and end at 85, just before the status byte at 86.
  block[kSenseLength] = kProgressSense;
  // The drive answered: either at once, or with its status and sense.
  const int result = SendScsi(device, block);
  return result == 0 || block[kStatus] != 0 ? 1 : 0;
}

// Reads the status and sense that QueryFormatStatus has just left in block 0, so no other command
// may come between. On a return of 1 percent is untouched; that includes a drive that answers with
// good status and so reports no progress.
int ConfigEngine::GetFormatProgress(uint8_t controller, uint16_t device, int &percent) {
  if (!QueryFormatStatus(device, controller)) return 1;
  const ScsiBlock &block = scsi_blocks_[0];
  const uint8_t *sense = &block[kSense];
  if (block[kStatus] != kCheckCondition || !(sense[15] & kSenseKeySpecificValid)) return 1;
  // The progress is a 16-bit fraction of 65536: 0x8000 gives 50, and the largest value, 0xFFFF,
  // gives 99, so 100 is never returned.
  percent = int(uint32_t(sense[16] << 8 | sense[17]) * 100 / 65536);
  return 0;
}

// Works on the current controller, as no controller is passed in. It reads the drive's mode data,
// changes the block length if it differs from the engine's, and only then sends FORMAT UNIT; a
// failure at either mode step ends it before the format.
int ConfigEngine::FormatPhysicalDrive(uint16_t device) {
  const int targets = limits_.targets_per_channel;
  if (device >= kMaxDevices || targets == 0) return 1;
  const uint8_t channel = uint8_t(device / targets), target = uint8_t(device % targets);
  ScsiBlock &block = scsi_blocks_[0];
  // Twelve bytes cover the four-byte mode header and one eight-byte block descriptor; the pages
  // behind them are cut off.
  FillBlock(block, channel, target, kControlIn, 6, {kModeSense6, 0, kAllPages, 0, uint8_t(kModeDataLength), 0});
  if (SendScsi(device, block) != 0) return 1;
  if (proto::get_u32be(&scsi_data_[8]) != block_size_) {
    // The header and block descriptor go back with the engine's block length.
    scsi_data_[0] = scsi_data_[2] = 0;
    // These four bytes are the first half of the block descriptor; the block length follows in the
    // second half.
    std::fill(scsi_data_.begin() + 4, scsi_data_.begin() + 8, uint8_t(0));
    proto::put_u32be(&scsi_data_[8], block_size_);
    FillBlock(block, channel, target, kControlOut, 6,
              {kModeSelect6, kPageFormatSavePages, 0, 0, uint8_t(kModeDataLength), 0});
    if (SendScsi(device, block) != 0) return 1;
  }
  // For a device above 0, the format's status stays apart from block 0, which progress queries and
  // other commands clear and refill.
  ScsiBlock &own = scsi_blocks_[device];
  FillBlock(own, channel, target, kControlFormat, 6, {kFormatUnit});
  // Has to follow FillBlock, which zeroes the whole block, status included.
  own[kStatus] = kFormatStatusPreset;
  return SendScsi(device, own) == 0 ? 0 : 1;
}

int ConfigEngine::MakeHotSpare(uint8_t controller, uint16_t device, uint32_t size) {
  if (device >= kMaxDevices) return 1;
  CurrentControllerScope scope(current_controller_, controller);
  // Nothing is written from a configuration that could not be read.
  if (ReadConfiguration(controller, 0) != 0) return 1;
  ModelDevice &entry = as_read_model_->devices[device];
  // A drive the configuration already describes is left alone and counts as success; nothing is
  // sent.
  if (entry.present) return 0;
  // New-interface controllers take the spare alone: a whole-configuration
  // write would clear and rebuild everything for one drive.
  if (IsFsi()) {
    const uint32_t usable = GetUsableDriveSize(device, size);
    // The as-read entry is changed only after the controller has accepted the spare, so a failure
    // leaves the model as it was read.
    if (port_.AddHotSpare(controller, device, usable) != 0) return 1;
    entry = ModelDevice{1, kModelDeviceSpareFlags, kDeviceStandby, kDeviceStandby, {}, usable};
    return 0;
  }
  entry.present = 1;
  entry.flags = kModelDeviceSpareFlags;
  entry.spare_mark = kDeviceStandby;
  entry.state = kDeviceStandby;
  entry.size = GetUsableDriveSize(device, size);
  *working_model_ = *as_read_model_;
  wizard_.wizard_mode = kWizardNone;
  return WriteConfiguration(1) == 0 ? 0 : 1;
}

// With all set, each drive takes the policy from its own entry in entries_ and write_back is
// ignored; otherwise number is a zero-based index into the model, not the drive's own number.
int ConfigEngine::SetWriteCachePolicy(uint8_t controller, bool all, int number, bool write_back) {
  CurrentControllerScope scope(current_controller_, controller);
  if (const int status = ReadConfiguration(controller, 0)) return status;
  ConfigModel &model = *as_read_model_;
  auto apply = [](ConfigLogicalDrive &drive, bool wb) {
    // Only the write-back bit is replaced; the other bits of the byte keep their values.
    drive.raid = uint8_t((drive.raid & ~kWriteBackBit) | (wb ? kWriteBackBit : 0));
  };
  const int count = std::min<int>(model.logical_drive_count, kMaxModelLogicalDrives);
  if (IsFsi()) {
    // Only the drives' parameters change; the configuration stays as it is.
    for (int d = all ? 0 : number; d >= 0 && d < count && (all || d == number); ++d) {
      const bool wb = all ? entries_[d].write_back != 0 : write_back;
      // The first failure ends the loop; drives before it keep the new policy, on the controller
      // and in the model alike.
      if (const int status = port_.SetWritePolicy(controller, model.logical_drives[d].number, wb)) return status;
      apply(model.logical_drives[d], wb);
    }
    return 0;
  }
  if (all) {
    for (int d = 0; d < count; ++d)
      apply(model.logical_drives[d], entries_[d].write_back != 0);
  } else if (number >= 0 && number < count) {
    apply(model.logical_drives[number], write_back);
  }
  *working_model_ = model;
  return WriteConfiguration(1);
}

int ConfigEngine::CheckExtentSizeAlignment(const ConfigModel &model, std::span<const uint8_t, 64> page) const {
  // Page byte 6 counts units of 16: a value of 4 gives 64, so an extent of 1000 leaves 40 over and
  // fails the check. Zero is taken as one unit.
  const uint32_t stripe = page[6] ? uint32_t(page[6]) * 16 : 16;
  for (int d = 0; d < model.logical_drive_count && d < kMaxModelLogicalDrives; ++d) {
    const ModelArm &arm = model.logical_drives[d].arms[0];
    for (int e = 0; e < arm.extent_count && e < kMaxExtents; ++e)
      if (arm.extents[e].size % stripe) return 1;
  }
  return 0;
}

// Reverses the four bytes: 0x11223344 becomes 0x44332211.
uint32_t ByteSwap32(uint32_t value) {
  return (value >> 24) | ((value >> 8) & 0xFF00) | ((value << 8) & 0xFF0000) | (value << 24);
}

// Bits 16 to 19 move to the top four bits and the low half stays: 0x00021234 becomes 0x20001234.
// Bits 20 to 31 are shifted out.
uint32_t FoldAddress(uint32_t value) { return (value >> 16) << 28 | (value & 0xFFFF); }

void ConfigEngine::BuildOldCommandRecord(uint8_t opcode, uint8_t b1, uint8_t b2, uint32_t block_value, uint8_t count,
                                         uint32_t value, int index) {
  if (index < 0 || index >= int(old_records_.size())) return;
  OldCommandBytes &r = old_records_[index];
  r[0] = opcode;
  r[1] = b1;
  r[2] = b2;
  // Bits 24 and 25 of the block value go into the top two bits here, and the lower 24 bits follow
  // with the low byte first: 0x03ABCDEF gives C0, EF, CD, AB. Higher bits are dropped.
  r[3] = uint8_t(((block_value >> 24) & 0x03) << 6);
  r[4] = uint8_t(block_value);
  r[5] = uint8_t(block_value >> 8);
  r[6] = uint8_t(block_value >> 16);
  r[7] = count;
  proto::put_u32le(&r[8], value);
  r[13] = 0x99;
  r[14] = r[15] = r[16] = 0;
}

} // namespace san
