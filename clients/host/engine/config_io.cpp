// The engine's controller commands: the one entry every old-interface
// command and SCSI pass-through goes through, the configuration read into
// the model as read, the write of the working model, and the formatting of
// a drive.
#include <algorithm>
#include <ctime>
#include <memory>

#include "clients/host/engine/config_engine.h"
#include "clients/host/engine/config_images.h"
#include "clients/host/engine/controller_scope.h"
#include "clients/host/link/server_connection.h"
#include "clients/platform/clock.h"
#include "protocol/bytes.h"

namespace host {

namespace {
constexpr uint8_t kCmdScsi = 4;
constexpr uint8_t kCmdReadImage3784 = 7;
constexpr uint8_t kCmdReadImage3108 = 78;
constexpr uint8_t kCmdStamp = 73;
// The SCSI pass-through reply: 112 bytes of frame, then the device's data.
constexpr size_t kCdbReplyFrame = 112;
constexpr size_t kScsiResultSize = 36;
// A failure that never reached a controller (no transport for it).
constexpr int kNoTransport = -1;
} // namespace

int ConfigEngine::IssueControllerCommand(uint8_t command, uint8_t channel, uint8_t target, uint8_t byte3,
                                         uint8_t byte4, std::span<uint8_t> buffer) {
  if (command != kCmdScsi)
    return connection_->SendQrcCmd(command, engine_controller_, channel, target, byte3, byte4, buffer);
  last_scsi_length_ = 0;
  if (buffer.size() < kScsiBlockSize) return kImageRefused;
  std::array<uint8_t, kScsiResultSize> result{};
  const int status = connection_->SendQrcCdb(engine_controller_, channel, target,
                                             std::span<const uint8_t, kScsiBlockSize>(buffer.first<kScsiBlockSize>()),
                                             result);
  if (status != 0) return status;
  // What the device sent is what came behind the reply's frame (its length
  // word was checked by the connection).
  const uint32_t reply_length = proto::get_u32le(connection_->m_Buffer.data());
  last_scsi_length_ = std::min<size_t>(reply_length > kCdbReplyFrame ? reply_length - kCdbReplyFrame : 0,
                                       kScsiResultSize);
  std::copy(result.begin(), result.end(), data_buffer_.begin());
  return 0;
}

// ---- Read ----

int ConfigEngine::ReadConfiguration(uint8_t controller, int mode) {
  return ReadConfigurationEx(controller, mode, -1);
}

int ConfigEngine::ReadConfigurationEx(uint8_t controller, int mode, int option) {
  // A new-interface read fills a model of its own drives only; an image
  // converts over the model as read.
  ConfigModel *read = read_scratch_.get();
  if (interface_kind_ == kInterfaceNew)
    ResetScratch(*read);
  else
    *read = read_model;
  int status;
  {
    ControllerScope scope(*this, controller);
    if (interface_kind_ != kInterfaceNew) {
      status = ReadOldImage(*read);
    } else if (!new_transport_) {
      status = kNoTransport;
    } else if (SharedReadDone()) {
      status = shared_read_.status != 0 ? shared_read_.status
                                        : new_transport_->FillConfigModelFromLastRead(*read, option);
    } else {
      status = option < 0 ? new_transport_->FillConfigModel(*read) : new_transport_->FillConfigModelEx(*read, option);
      NoteSharedRead(status, {});
    }
  }
  return FinishRead(status, mode, *read);
}

void ConfigEngine::NoteSharedRead(int status, std::span<const uint8_t> image) {
  if (shared_read_.depth == 0 || shared_read_.done) return;
  shared_read_.done = true;
  shared_read_.status = status;
  shared_read_.image.assign(image.begin(), image.end());
}

// The controller's image into model; a failed read or an image the tables
// cannot hold leaves model as it was. Within a shared read the image comes
// from its first read.
int ConfigEngine::ReadOldImage(ConfigModel &model) {
  const SlotGeometry geometry{ChannelCount(), TargetsPerChannel(), SlotCount()};
  const bool image3108 = firmware_number_ >= kFirmware300;
  const std::span<uint8_t> image = std::span<uint8_t>(data_buffer_).first(image3108 ? kImage3108Size : kImage3784Size);
  if (SharedReadDone()) {
    if (shared_read_.status != 0) return shared_read_.status;
    std::copy_n(shared_read_.image.begin(), std::min(shared_read_.image.size(), image.size()), image.begin());
  } else {
    const int status = IssueControllerCommand(image3108 ? kCmdReadImage3108 : kCmdReadImage3784, 0, 0, 0, 0, image);
    NoteSharedRead(status, image);
    if (status != 0) return status;
  }
  if (image3108) return Image3108ToModel(model, image.first<kImage3108Size>(), geometry);
  return ConvertConfigImage(model, image.first<kImage3784Size>(), kImageToModel, geometry);
}

// Only a read that succeeded is taken; status 2 (no configuration) and, in
// mode 1, any other failure clear the configuration as read.
int ConfigEngine::FinishRead(int status, int mode, const ConfigModel &read) {
  if (status == 0) {
    read_model = read;
    RebuildReadArrays();
  } else if (status == kStatusNoConfiguration) {
    ClearReadConfiguration(kMarkNotUsable);
  } else if (mode == kReadClearOnFailure) {
    ClearReadConfiguration(kMarkMember);
  }
  return status;
}

void ConfigEngine::ClearReadConfiguration(uint8_t mark) {
  for (int slot = 0; slot < SlotCount(); ++slot) {
    const size_t s = size_t(slot);
    read_model.devices[s].configured = 0;
    read_marks[s] = mark;
    read_map[s] = SlotMapEntry{};
  }
  read_arrays.count = 0;
  read_model.count = 0;
  read_order.count = 0;
  read_flags = {};
}

// ---- Write ----

int ConfigEngine::EncodeWorkingImage(std::vector<uint8_t> &image) const {
  const SlotGeometry geometry{ChannelCount(), TargetsPerChannel(), SlotCount()};
  if (interface_kind_ == kInterfaceOld) {
    image.assign(kImage3108Size, 0);
    return ModelToImage3108(working_model, std::span<uint8_t, kImage3108Size>(image), geometry);
  }
  image.assign(kImage3784Size, 0);
  return ModelToImage3784(working_model, std::span<uint8_t, kImage3784Size>(image), geometry);
}

int ConfigEngine::WriteConfiguration(int flag) {
  if (interface_kind_ == kInterfaceNew)
    return new_transport_ ? new_transport_->ApplyConfigurationOperation(working_model, flag) : kNoTransport;
  // The image is made (and a model it cannot carry refused) before anything is sent.
  std::vector<uint8_t> image;
  if (EncodeWorkingImage(image) != 0) return kWriteRefused;
  std::tm local{};
  const std::time_t now = std::time_t(clock_ ? clock_->WallSeconds() : plat::DefaultClock().WallSeconds());
  localtime_r(&now, &local);
  std::array<uint8_t, kCommand73Size> stamp = EncodeCommand73(ConfigurationStamp(local));
  if (const int status = IssueControllerCommand(kCmdStamp, 0, 0, 0, 0, stamp); status != 0) return status;
  return connection_->WriteConfigurationCmd(engine_controller_, image);
}

int ConfigEngine::WriteWorkingConfiguration(int flag) {
  ApplyWritePolicies();
  return WriteConfiguration(flag);
}

void ConfigEngine::BuildModelDeviceEntries(bool use_slot_map) {
  if (cursor.offset != 0) {
    ++cursor.current_array;
    if (cursor.joined > 0) --cursor.joined;
  }
  if (working_model.count == 0) {
    working_model.devices = {};
    return;
  }
  for (uint8_t &mark : working_marks)
    if (mark == kMarkNoDevice || mark == kMarkSequential || mark == kMarkCdRom || mark == kMarkUnusableDisk)
      mark = kMarkNotUsable;
  for (int slot = 0; slot < kMaxSlots; ++slot) {
    const size_t s = size_t(slot);
    ModelDevice &entry = working_model.devices[s];
    const uint8_t mark = working_marks[s];
    entry.mark = mark;
    entry.size = devices_[s].size;
    bool configured;
    if (use_slot_map) {
      configured = working_map[s].array != kNoArray || mark == kMarkHotSpare;
    } else {
      bool found = false;
      const bool used = mark == kMarkMember &&
                        SumDriveUseInModel(uint8_t(SlotChannel(slot)), uint8_t(SlotTarget(slot)), found) != 0 && found;
      configured = used || mark == kMarkHotSpare;
    }
    entry.configured = configured ? 1 : 0;
    const uint8_t type = devices_[s].device_type;
    entry.kind = type == kPeripheralSequential || type == kPeripheralCdRom ? kDeviceKindOther : kDeviceKindDisk;
  }
}

uint64_t ConfigEngine::SumDriveUseInModel(uint8_t channel, uint8_t target, bool &found) const {
  uint64_t sum = 0;
  found = false;
  const int count = std::min<int>(working_model.count, kModelDrives);
  for (int i = 0; i < count; ++i) {
    const ModelLogicalDrive &d = working_model.drives[size_t(i)];
    const int columns = std::min<int>(d.drive_count, kModelColumns);
    for (int c = 0; c < columns; ++c) {
      const ModelColumn &column = d.columns[size_t(c)];
      const int rows = std::min<int>(column.span_count, kModelRows);
      for (int r = 0; r < rows; ++r) {
        const ModelRow &row = column.rows[size_t(r)];
        if (row.channel != channel || row.target != target) continue;
        found = true;
        sum += row.size;
      }
    }
  }
  return sum;
}

// ---- Format ----

int ConfigEngine::FormatPhysicalDrive(int slot) {
  if (slot < 0 || slot >= SlotCount()) return 1;
  const int channel = SlotChannel(slot), target = SlotTarget(slot);
  scsi_blocks_[0] = MakeScsiBlock(channel, target, kScsiDataIn, kCdbModeSenseAll);
  if (SendScsi(slot, scsi_blocks_[0]) != 0 || last_scsi_length_ < kModeDataNeeded) return 1;
  // Mode parameter header (4 bytes) and block descriptor (SPC-3): the
  // block length is the big-endian u32 at bytes 8-11.
  if (proto::get_u32be(&data_buffer_[8]) != kBlockSize) {
    // The mode data as they came, header fields cleared and the block
    // length set, stay in the data buffer: the pass-through carries the
    // request block only.
    for (size_t i : {0, 2, 4, 5, 6, 7}) data_buffer_[i] = 0;
    proto::put_u32be(&data_buffer_[8], kBlockSize);
    scsi_blocks_[0] = MakeScsiBlock(channel, target, kScsiDataOut, kCdbModeSelect);
    if (SendScsi(slot, scsi_blocks_[0]) != 0) return 1;
  }
  ScsiRequestBlock &format = scsi_blocks_[size_t(slot)];
  format = MakeScsiBlock(channel, target, kScsiNoData, kCdbFormatUnit);
  format.byte86 = kFormatUnitByte86;
  return SendScsi(slot, format) != 0 ? 1 : 0;
}

} // namespace host
