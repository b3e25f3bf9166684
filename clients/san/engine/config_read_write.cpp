// The engine's controller read and write: the configuration into the
// as-read state (the connection's tables on new-interface controllers, the
// family's image on old ones) and the working configuration back (the
// connection's configuration operations, or the image with its retries and
// error texts). A write never starts from a failed read.
#include <algorithm>
#include <cstdio>
#include <utility>
#include <vector>

#include "clients/san/engine/config_engine.h"
#include "clients/san/engine/controller_scope.h"

namespace san {

namespace {

constexpr uint8_t kOpReadImage = 97;
constexpr uint8_t kOpScsi = 4;
constexpr int kWriteTries = 3;
constexpr uint32_t kRetryMs = 1000;
constexpr uint16_t kWriteControlFirmware = 1379;
constexpr uint8_t kWriteControlOld = 0x80, kWriteControlNew = 0x20;
constexpr uint8_t kHostPortMask = 0x70;
constexpr size_t kParamHostPort = 13;
constexpr int kStatusInvalidParameters = 0x107;

struct WriteErrorText {
  int status;
  const char *text;
};
constexpr WriteErrorText kWriteErrors[] = {
    {0x105, "NVR access failure."},
    {0x106, "Controller is busy. Please stop I/O and try again."},
    {0x107, "Invalid parameters."},
    {0x130, "Config 2 invalid parameter."},
    {0x131, "Illegal time to change config."},
};

const char *WriteErrorFor(int status) {
  // The new-interface form of a status carries bit 15.
  for (const WriteErrorText &e : kWriteErrors)
    if (status == e.status || status == (e.status | 0x8000)) return e.text;
  return "Unknown error.";
}

// Replaces bits 4 to 6 of the byte with the mode and keeps the other five bits. With byte 0x8F and
// mode 3 the result is 0xBF. A mode above 7 is cut to its low three bits by the mask, so it cannot
// spill into bit 7.
uint8_t WithHostPort(uint8_t byte, int mode) { return uint8_t((byte & ~kHostPortMask) | ((mode << 4) & kHostPortMask)); }

} // namespace

const ImageLayout &ConfigEngine::Layout() const {
  return controller_kind_ == kKindImage4468 ? kImage4468 : kImage4660;
}

// Sends one command to the current controller. For the SCSI opcode the first 88 bytes of buffer
// are the command block, p1 and p2 are channel and target, p3 and p4 are not used, and a shorter
// buffer is refused with 1 before anything is sent.
int ConfigEngine::IssueControllerCommand(uint8_t opcode, uint8_t p1, uint8_t p2, uint8_t p3, uint8_t p4,
                                         std::span<uint8_t> buffer) {
  if (opcode != kOpScsi) return port_.IssueControllerCommand(current_controller_, opcode, p1, p2, p3, p4, buffer);
  // A SCSI block: its data has a buffer of its own, never the image's.
  if (buffer.size() < kScsiBlockSize) return 1;
  ScsiBlock block;
  std::copy_n(buffer.begin(), kScsiBlockSize, block.begin());
  const int result = port_.SendScsiCommand(current_controller_, p1, p2, block, scsi_data_);
  // Copied back whatever the result, since the SCSI status and sense bytes that explain a failure
  // lie inside the block.
  std::copy(block.begin(), block.end(), buffer.begin());
  return result;
}

// Reads into the caller's scratch model and image, so a failed read cannot spoil the as-read
// state. On the new interface the image is left as passed in, and ReadConfiguration relies on it
// staying empty there. A failed conversion or a model that does not fit the controller turns an
// otherwise good read into status 1.
int ConfigEngine::ReadInto(uint8_t controller, ConfigModel &model, std::vector<uint8_t> &image) {
  CurrentControllerScope scope(current_controller_, controller);
  int status;
  if (IsFsi()) {
    status = port_.ReadConfiguration(controller, model);
  } else {
    const ImageLayout &layout = Layout();
    image.assign(layout.length, 0);
    status = IssueControllerCommand(kOpReadImage, layout.parameter, 0, 0, 0, image);
    // Only an image that arrived is converted.
    if (status == 0 && !ConvertConfigImage(model, image, true, layout)) status = 1;
  }
  if (status == 0 && !ModelFitsController(model)) status = 1;
  return status;
}

// Reads into a model other than the as-read one. The read starts from a copy of the as-read model,
// as the port's read expects on entry. held is replaced on success, emptied when the controller
// has no configuration, and left alone on other failures.
int ConfigEngine::ReadHeld(uint8_t controller, ConfigModel &held) {
  auto read = std::make_unique<ConfigModel>(*as_read_model_);
  std::vector<uint8_t> image;
  const int status = ReadInto(controller, *read, image);
  if (status == 0) held = *read;
  else if (status == kStatusNoConfiguration) held = ConfigModel{};
  return status;
}

int ConfigEngine::ReadConfiguration(uint8_t controller, int clear_on_failure) {
  CurrentControllerScope scope(current_controller_, controller);
  auto read = std::make_unique<ConfigModel>(*as_read_model_);
  std::vector<uint8_t> image;
  const int status = ReadInto(controller, *read, image);
  // Dropped before the status is looked at: after a failed read, or a read that brings no image,
  // an older image must not become the base of a later write.
  image_valid_ = false;
  if (status == 0) {
    *as_read_model_ = *read;
    if (!image.empty()) {
      std::copy(image.begin(), image.end(), image_.begin());
      image_valid_ = true;
    }
    // Has to follow the replacement of the as-read model above, so that the state is built from
    // the new read.
    BuildAsReadState();
  } else if (status == kStatusNoConfiguration) {
    // Finding no configuration is a valid answer, so the state is cleared whatever
    // clear_on_failure says. Other failures clear it only when the caller passes 1.
    ClearAsReadState(0);
  } else if (clear_on_failure == 1) {
    ClearAsReadState(3);
  }
  return status;
}

// Clears the drives on the controller ahead of a commit that changes the stripe size or writes an
// opened configuration. Returns 1 only for a stripe size change, so an opened configuration with
// the same stripe size is cleared and still gives 0.
int ConfigEngine::PrepareStripeSizeChange(std::span<uint8_t> image) {
  const ImageLayout &layout = Layout();
  if (!image_valid_ || image.size() < layout.length) return 0;
  const uint32_t chosen = wizard_.ControllerStripeSize;
  // The image holds the stripe size divided by 8: a chosen 64 is compared with code 8. A chosen
  // size of 0 means that nothing was picked and is no change.
  stripe_change_ = chosen != 0 && image[layout.StripeCode()] != chosen / 8;
  const bool opened = wizard_.wizard_mode == kWizardOpenConfiguration;
  // A commit that will refuse the model must not find the controller empty.
  const bool writable = working_model_->logical_drive_count <= ImageLayout::kMaxDrives;
  if ((stripe_change_ || opened) && writable) {
    // Kept before the bytes below are zeroed. WriteConfiguration or WriteBackClearedImage takes
    // this copy over and can put the controller back with it.
    cleared_image_.assign(image.begin(), image.begin() + layout.length);
    std::fill(image.begin() + ImageLayout::kCount, image.begin() + ImageLayout::kDevices, uint8_t(0));
    port_.WriteConfigurationImage(current_controller_, image.first(layout.length));
    if (opened)
      std::copy(wizard_.OpenedParameters.begin(), wizard_.OpenedParameters.end(), image.begin() + layout.Tail());
  }
  if (wizard_.active && stripe_change_) image[layout.StripeCode()] = uint8_t(chosen / 8);
  return stripe_change_ ? 1 : 0;
}

// New-interface controllers get their host port mode first and then the port's own configuration
// operations. Old ones get the working model laid over the image as read, under snapshot steps
// that can write the earlier image back.
int ConfigEngine::WriteConfiguration(int flag) {
  const int topology = wizard_.SelectedTopology;
  last_restore_ = common::SnapshotRestore::kUntouched;
  if (IsFsi()) {
    std::array<uint8_t, 128> block{};
    // The block goes back only as it was read, with the topology changed.
    if (port_.ReadControllerParameters(current_controller_, block) == 0 && topology != kTopologyUnchanged) {
      block[kParamHostPort] = WithHostPort(block[kParamHostPort], topology);
      port_.WriteControllerParameters(current_controller_, block);
    }
    return port_.ApplyConfiguration(*this);
  }
  // A clear of PrepareStripeSizeChange has already changed the controller:
  // whatever fails from here on writes back the image as read.
  const std::vector<uint8_t> as_read = std::exchange(cleared_image_, {});
  const ImageLayout &layout = Layout();
  common::SnapshotSteps steps;
  steps.take = [&] {
    // The image keeps bytes only a read gives: no write without one.
    return image_valid_ || !as_read.empty() ? 0 : kStatusNoImage;
  };
  steps.apply = [&](bool &changed) {
    // Set before the checks that can return early, so that a refused model still reports a
    // controller that was already cleared.
    changed = !as_read.empty();
    if (!image_valid_) return kStatusNoImage;
    if (working_model_->logical_drive_count > ImageLayout::kMaxDrives) {
      port_.ShowError(kWriteErrors[2].text);
      return kStatusInvalidParameters;
    }
    std::span<uint8_t> image(image_.data(), layout.length);
    // False converts from model to image, the opposite of the call in ReadInto. The stripe, host
    // port and write control bytes are set after it, so their values stand whatever the conversion
    // put there.
    ConvertConfigImage(*working_model_, image, false, layout);
    if (wizard_.active && stripe_change_) image[layout.StripeCode()] = uint8_t(wizard_.ControllerStripeSize / 8);
    if (topology != kTopologyUnchanged) image[layout.HostPort()] = WithHostPort(image[layout.HostPort()], topology);
    // Firmware 1379 and later gets 0x20, 1378 and earlier 0x80.
    image[ImageLayout::kWriteControl] =
        firmware_number_ >= kWriteControlFirmware ? kWriteControlNew : kWriteControlOld;
    return SendConfigImage(uint32_t(layout.length), flag);
  };
  steps.write_back = [&] { return WriteImageBack(as_read); };
  const common::SnapshotWrite written = common::WriteOverSnapshot(steps);
  last_restore_ = written.restore;
  return written.status;
}

// Restores the engine's own image along with the controller's, so that the two agree again. Gives
// the status of the last try.
int ConfigEngine::WriteImageBack(const std::vector<uint8_t> &as_read) {
  std::copy(as_read.begin(), as_read.end(), image_.begin());
  int status = 0;
  for (int attempt = 1; attempt <= kWriteTries; ++attempt) {
    if ((status = port_.WriteConfigurationImage(current_controller_, as_read)) == 0) break;
    port_.Sleep(kRetryMs);
  }
  return status;
}

// For a caller that has cleared the controller and then does not go on to WriteConfiguration. A
// second call finds nothing kept and reports kUntouched.
common::SnapshotRestore ConfigEngine::WriteBackClearedImage() {
  const std::vector<uint8_t> as_read = std::exchange(cleared_image_, {});
  if (as_read.empty()) return last_restore_ = common::SnapshotRestore::kUntouched;
  last_restore_ = WriteImageBack(as_read) == 0 ? common::SnapshotRestore::kRestored : common::SnapshotRestore::kLost;
  return last_restore_;
}

// Tries three times with a pause after each failure and shows one error box, for the last status
// only. The second parameter is ignored.
int ConfigEngine::SendConfigImage(uint32_t length, int) {
  const std::span<const uint8_t> image(image_.data(), std::min<size_t>(length, image_.size()));
  int status = 0;
  for (int attempt = 1; attempt <= kWriteTries; ++attempt) {
    status = port_.WriteConfigurationImage(current_controller_, image);
    if (status == 0) return 0;
    port_.Sleep(kRetryMs);
  }
  char text[160];
  std::snprintf(text, sizeof text, "Error code : %x.\n%s", unsigned(status), WriteErrorFor(status));
  port_.ShowError(text);
  return status;
}

int ConfigEngine::CommitConfiguration(int flag) {
  FinaliseModelDevices(0);
  ApplyWriteBackFlags();
  return WriteConfiguration(flag);
}

// The saved count sets the range of the comparison, so with no saved logical drive the answer is
// 0.
int ConfigEngine::IsConfigurationModified() const {
  for (int d = 0; d < saved_model_->logical_drive_count && d < kMaxModelLogicalDrives; ++d)
    if (!(saved_model_->logical_drives[d] == working_model_->logical_drives[d])) return 1;
  return 0;
}

} // namespace san
