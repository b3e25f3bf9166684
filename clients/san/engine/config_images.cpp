/*
 * Converts a controller configuration between ConfigModel and a packed byte image, in either
 * direction. Both public functions check the buffer length, then walk a table of logical-drive
 * records and a table of device entries through the same record, extent and device helpers. On the
 * way in, a full checking pass over the records comes before the first write to the model. On the
 * way out, the image is patched in place, so bytes the model does not carry keep what the caller's
 * buffer held.
 */
#include "clients/san/engine/config_images.h"

#include <algorithm>
#include <cstring>

#include "protocol/bytes.h"

namespace san {

namespace {

// The sizes nest: an arm is 4 + 4 * 12 = 52 bytes, and a record is 4 + 8 * 52 = 420.
constexpr size_t kRecordSize = 420, kArmSize = 52, kExtentSize = 12, kDeviceSize = 12;

void ExtentToImage(const ModelExtent &e, uint8_t *x) {
  x[0] = e.channel;
  x[1] = e.target;
  // The unused bytes travel both ways, so reading an image and writing it back preserves them.
  x[2] = e.unused[0];
  x[3] = e.unused[1];
  proto::put_u32le(x + 4, e.start);
  proto::put_u32le(x + 8, e.size);
}

ModelExtent ExtentFromImage(const uint8_t *x) {
  return ModelExtent{x[0], x[1], {x[2], x[3]}, proto::get_u32le(x + 4), proto::get_u32le(x + 8)};
}

void DeviceToImage(const ModelDevice &d, uint8_t *x) {
  x[0] = d.present;
  x[1] = d.flags;
  x[2] = d.spare_mark;
  x[3] = d.state;
  std::copy(d.unused.begin(), d.unused.end(), x + 4);
  proto::put_u32le(x + 8, d.size);
}

ModelDevice DeviceFromImage(const uint8_t *x) {
  ModelDevice d;
  d.present = x[0];
  d.flags = x[1];
  d.spare_mark = x[2];
  d.state = x[3];
  std::copy_n(x + 4, 4, d.unused.begin());
  d.size = proto::get_u32le(x + 8);
  return d;
}

// One 420-byte record: the head bytes (from head_from of the model drive's
// state, RAID code, arm count and head byte), then eight arms of four
// extents.
void RecordToImage(const ConfigLogicalDrive &drive, uint8_t *r, size_t head_bytes) {
  const uint8_t head[4] = {drive.state, drive.raid, drive.arm_count, drive.head};
  // With head_bytes 3, byte 3 of the record is left as it was and drive.head is not stored.
  std::copy_n(head, head_bytes, r);
  for (size_t a = 0; a < ImageLayout::kMaxArms; ++a) {
    uint8_t *arm = r + 4 + kArmSize * a;
    // Bytes 1-3 of the arm are not written, and the model's copy of them is not consulted.
    arm[0] = drive.arms[a].extent_count;
    for (size_t k = 0; k < ImageLayout::kMaxExtents; ++k) ExtentToImage(drive.arms[a].extents[k], arm + 4 + kExtentSize * k);
  }
}

// Checks the arm count and all eight extent counts, even those of arms beyond the arm count,
// because RecordFromImage copies every arm.
bool RecordFits(const uint8_t *r) {
  if (r[2] > ImageLayout::kMaxArms) return false;
  for (size_t a = 0; a < ImageLayout::kMaxArms; ++a)
    if (r[4 + kArmSize * a] > ImageLayout::kMaxExtents) return false;
  return true;
}

void RecordFromImage(ConfigLogicalDrive &drive, const uint8_t *r, size_t head_bytes) {
  uint8_t *head[4] = {&drive.state, &drive.raid, &drive.arm_count, &drive.head};
  for (size_t i = 0; i < head_bytes; ++i) *head[i] = r[i];
  // The limits are the image's 8 arms and 4 extents, not the model's 16 and 16; model arms 8-15
  // and extents 4-15 keep their old contents.
  for (size_t a = 0; a < ImageLayout::kMaxArms; ++a) {
    const uint8_t *arm = r + 4 + kArmSize * a;
    drive.arms[a].extent_count = arm[0];
    for (size_t k = 0; k < ImageLayout::kMaxExtents; ++k)
      drive.arms[a].extents[k] = ExtentFromImage(arm + 4 + kExtentSize * k);
  }
}

} // namespace

bool ConvertConfigImage(ConfigModel &model, std::span<uint8_t> image, bool to_model, const ImageLayout &layout) {
  // Every offset below lies inside the layout's length.
  if (image.size() < layout.length) return false;
  uint8_t *base = image.data();
  if (to_model) {
    if (base[ImageLayout::kCount] > ImageLayout::kMaxDrives) return false;
    // Checking needs its own loop: were it merged with the copying, a bad record 5 would be
    // refused after records 0-4 had already changed the model.
    for (size_t d = 0; d < ImageLayout::kMaxDrives; ++d)
      if (!RecordFits(base + ImageLayout::kDrives + kRecordSize * d)) return false;
    model.logical_drive_count = base[ImageLayout::kCount];
    for (size_t d = 0; d < ImageLayout::kMaxDrives; ++d)
      RecordFromImage(model.logical_drives[d], base + ImageLayout::kDrives + kRecordSize * d, 3);
    // Model devices from device_entries upward keep their earlier values.
    for (size_t i = 0; i < layout.device_entries; ++i)
      model.devices[i] = DeviceFromImage(base + ImageLayout::kDevices + kDeviceSize * i);
    return true;
  }
  base[ImageLayout::kCount] = model.logical_drive_count;
  for (size_t d = 0; d < ImageLayout::kMaxDrives; ++d)
    RecordToImage(model.logical_drives[d], base + ImageLayout::kDrives + kRecordSize * d, 3);
  for (size_t i = 0; i < layout.device_entries; ++i)
    DeviceToImage(model.devices[i], base + ImageLayout::kDevices + kDeviceSize * i);
  return true;
}

bool ConvertWideConfigImage(ConfigModel &model, std::span<uint8_t> image, bool to_model) {
  // Devices follow the 32 records: 4 + 32 * 420 = 13444, and 13444 + 630 * 12 = 21004, the full
  // image size.
  constexpr size_t kDrives = 4, kDevices = 13444, kDeviceEntries = 630;
  if (image.size() < kWideImageSize) return false;
  uint8_t *base = image.data();
  if (to_model) {
    for (size_t d = 0; d < kMaxModelLogicalDrives; ++d)
      if (!RecordFits(base + kDrives + kRecordSize * d)) return false;
    model.logical_drive_count = base[0];
    // Four head bytes here, so drive.head is loaded too.
    for (size_t d = 0; d < kMaxModelLogicalDrives; ++d)
      RecordFromImage(model.logical_drives[d], base + kDrives + kRecordSize * d, 4);
    for (size_t i = 0; i < kDeviceEntries; ++i) model.devices[i] = DeviceFromImage(base + kDevices + kDeviceSize * i);
    return true;
  }
  base[0] = model.logical_drive_count;
  for (size_t d = 0; d < kMaxModelLogicalDrives; ++d)
    RecordToImage(model.logical_drives[d], base + kDrives + kRecordSize * d, 4);
  for (size_t i = 0; i < kDeviceEntries; ++i) DeviceToImage(model.devices[i], base + kDevices + kDeviceSize * i);
  return true;
}

} // namespace san
