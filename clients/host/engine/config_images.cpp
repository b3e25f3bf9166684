/*
 * Converts a ConfigModel to and from two fixed-size byte images. The 3108 pair packs a drive more
 * tightly than the model does, so it maps field by field and checks while it reads. The 3784 pair
 * mirrors the model's layout, so plain encode and decode steps sit beside one fit test that serves
 * both directions. Encoders test the model before they touch the image, and decoders fill a local
 * model that is assigned only after the last check, which is how a refusal leaves the destination
 * alone.
 */
#include "clients/host/engine/config_images.h"

#include <algorithm>

#include "protocol/bytes.h"

namespace host {
namespace {

using proto::get_u32le;
using proto::put_u32le;

// 3108 image layout.
constexpr int kDrives3108 = 32;
constexpr size_t kRecords3108 = 4;
constexpr size_t kRecord3108Size = 72;
constexpr size_t kSpan3108Size = 16;
constexpr size_t kDevices3108 = 2308;
constexpr int kChannels3108 = 5;
constexpr int kTargets3108 = 16;
constexpr size_t kDevice3108Size = 10;
constexpr int kImageMaxDrives = 8; // drive positions both images carry
constexpr int kImageMaxSpans = 4;  // spans (rows) both images carry
// Ties the offsets together: 4 + 32 * 72 = 2308, and 2308 + 5 * 16 * 10 = 3108. A changed record
// or entry size stops the build here instead of shifting every later field.
static_assert(kDevices3108 == kRecords3108 + kDrives3108 * kRecord3108Size);
static_assert(kImage3108Size == kDevices3108 + kChannels3108 * kTargets3108 * kDevice3108Size);

// 3784 image layout.
constexpr int kDrives3784 = 8;
constexpr size_t kRecords3784 = 4;
constexpr size_t kRecord3784Size = 420;
constexpr size_t kColumn3784Size = 52;
constexpr size_t kRowSize = 12;
constexpr size_t kDevices3784 = 3364;
constexpr int kSlots3784 = 35;
constexpr size_t kDeviceSize = 12;
// The same chain for this layout: 4 + 4 * 12 = 52 per column, 4 + 8 * 52 = 420 per record, 4 + 8 *
// 420 = 3364 for the device area, and 3364 + 35 * 12 = 3784.
static_assert(kRecord3784Size == 4 + kImageMaxDrives * kColumn3784Size);
static_assert(kColumn3784Size == 4 + kImageMaxSpans * kRowSize);
static_assert(kDevices3784 == kRecords3784 + kDrives3784 * kRecord3784Size);
static_assert(kImage3784Size == kDevices3784 + kSlots3784 * kDeviceSize);

// The target needs its own bound, since the slot product alone would let it run into the next
// channel: with 16 targets, channel 0 target 17 would pass as slot 17, which is channel 1 target
// 1.
bool DriveInGeometry(int channel, int target, const SlotGeometry &g) {
  return channel < g.channels && target < g.targets && channel * g.targets + target < g.slot_count;
}

// A logical drive emptied of what the images carry; its number stays.
ModelLogicalDrive Emptied(const ModelLogicalDrive &drive) {
  ModelLogicalDrive out;
  out.number = drive.number;
  return out;
}

// ---- 3108 ----

bool Fits3108(const ConfigModel &model, const SlotGeometry &g) {
  if (model.count > kDrives3108) return false;
  for (int i = 0; i < model.count; ++i) {
    const ModelLogicalDrive &d = model.drives[size_t(i)];
    // A 3108 record has a single span count, so column 0 supplies it for the whole drive, here and
    // in the encoder.
    const int spans = d.columns[0].span_count;
    if (d.drive_count > kImageMaxDrives || spans > kImageMaxSpans) return false;
    for (int c = 0; c < d.drive_count; ++c)
      for (int s = 0; s < spans; ++s) {
        const ModelRow &row = d.columns[size_t(c)].rows[size_t(s)];
        // Channel and target share one byte in the image, four bits each. A channel of 16 would
        // shift out of the byte and come back as channel 0.
        if (row.channel >= 16 || row.target >= 16 || !DriveInGeometry(row.channel, row.target, g)) return false;
      }
  }
  // Configured devices must lie in the image's 5 x 16 device area.
  for (int slot = 0; slot < g.slot_count && g.targets > 0; ++slot)
    if (model.devices[size_t(slot)].configured &&
        (slot / g.targets >= kChannels3108 || slot % g.targets >= kTargets3108))
      return false;
  return true;
}

} // namespace

int Image3108ToModel(ConfigModel &model, std::span<const uint8_t, kImage3108Size> image,
                     const SlotGeometry &g) {
  const int count = image[0];
  if (count > kDrives3108) return kImageRefused;
  ConfigModel out;
  out.count = uint8_t(count);
  // Runs over every model drive, not just count, so drives beyond the image's count lose their old
  // contents but keep their numbers.
  for (int i = 0; i < kModelDrives; ++i) out.drives[size_t(i)] = Emptied(model.drives[size_t(i)]);
  for (int i = 0; i < count; ++i) {
    const uint8_t *r = &image[kRecords3108 + size_t(i) * kRecord3108Size];
    const int drives = r[5], spans = r[6];
    // Must come before the loops: both counts index the record and the model. The limits match the
    // record exactly, 8 + 4 * 16 = 72 bytes, with 8 drive bytes in each span.
    if (drives > kImageMaxDrives || spans > kImageMaxSpans) return kImageRefused;
    ModelLogicalDrive &d = out.drives[size_t(i)];
    d.state = r[0];
    d.raid = r[4];
    d.drive_count = uint8_t(drives);
    d.init_byte = r[7];
    for (int c = 0; c < drives; ++c) {
      ModelColumn &column = d.columns[size_t(c)];
      column.span_count = uint8_t(spans);
      for (int s = 0; s < spans; ++s) {
        // A span is start, size, then one byte per drive. Start and size are stored once, so each
        // column receives the same pair.
        const uint8_t *span = r + 8 + size_t(s) * kSpan3108Size;
        ModelRow &row = column.rows[size_t(s)];
        // High four bits are the channel, low four the target: 0x23 gives channel 2, target 3.
        row.channel = span[8 + c] >> 4;
        row.target = span[8 + c] & 15;
        if (!DriveInGeometry(row.channel, row.target, g)) return kImageRefused;
        row.start = get_u32le(span);
        row.size = get_u32le(span + 4);
      }
    }
  }
  for (int c = 0; c < std::min(g.channels, kChannels3108); ++c)
    for (int t = 0; t < std::min(g.targets, kTargets3108); ++t) {
      // The slot counts in the controller's targets per channel, but the entry offset always steps
      // by the image's 16. With 15 targets, channel 1 target 2 is slot 17 yet reads entry 18, at
      // offset 2308 + 180 = 2488.
      const int slot = c * g.targets + t;
      if (slot >= g.slot_count) continue;
      const uint8_t *e = &image[kDevices3108 + size_t(c) * kTargets3108 * kDevice3108Size + size_t(t) * kDevice3108Size];
      ModelDevice &device = out.devices[size_t(slot)];
      // Starts from the current device because the 10-byte entry has no place for fields such as
      // spare and reserved; these survive the read.
      device = model.devices[size_t(slot)];
      device.configured = e[0];
      device.kind = e[1];
      device.mark = e[2];
      device.size = get_u32le(e + 6);
    }
  model = out;
  return 0;
}

int ModelToImage3108(const ConfigModel &model, std::span<uint8_t, kImage3108Size> image, const SlotGeometry &g) {
  if (!Fits3108(model, g)) return kImageRefused;
  // Bytes that nothing below writes, such as r[1] to r[3] and unused spans or records, go out as
  // zero.
  std::fill(image.begin(), image.end(), 0);
  image[0] = model.count;
  for (int i = 0; i < model.count; ++i) {
    const ModelLogicalDrive &d = model.drives[size_t(i)];
    uint8_t *r = &image[kRecords3108 + size_t(i) * kRecord3108Size];
    const int spans = d.columns[0].span_count;
    r[0] = d.state;
    r[4] = d.raid;
    r[5] = d.drive_count;
    r[6] = uint8_t(spans);
    // Only kInitByteCarried passes through; any other value is written as 0, so an encode followed
    // by a decode need not return the same init_byte.
    r[7] = d.init_byte == kInitByteCarried ? kInitByteCarried : 0;
    for (int s = 0; s < spans; ++s) {
      uint8_t *span = r + 8 + size_t(s) * kSpan3108Size;
      put_u32le(span, d.columns[0].rows[size_t(s)].start);
      put_u32le(span + 4, d.columns[0].rows[size_t(s)].size);
      for (int c = 0; c < d.drive_count; ++c) {
        const ModelRow &row = d.columns[size_t(c)].rows[size_t(s)];
        // Fits3108 has already held both values below 16, so the shift loses nothing.
        span[8 + c] = uint8_t(row.channel << 4 | (row.target & 15));
      }
    }
  }
  for (int c = 0; c < std::min(g.channels, kChannels3108); ++c)
    for (int t = 0; t < std::min(g.targets, kTargets3108); ++t) {
      const int slot = c * g.targets + t;
      // Slots without an entry here are simply left out; Fits3108 has made sure none of them is
      // configured.
      if (slot >= g.slot_count) continue;
      const ModelDevice &device = model.devices[size_t(slot)];
      uint8_t *e = &image[kDevices3108 + size_t(c) * kTargets3108 * kDevice3108Size + size_t(t) * kDevice3108Size];
      e[0] = device.configured;
      e[1] = device.kind;
      e[2] = device.mark;
      put_u32le(e + 6, device.size);
    }
  return 0;
}

namespace {

// ---- 3784 ----

void PutRow(uint8_t *p, const ModelRow &row) {
  p[0] = row.channel;
  p[1] = row.target;
  p[2] = row.reserved[0];
  p[3] = row.reserved[1];
  put_u32le(p + 4, row.start);
  put_u32le(p + 8, row.size);
}

// Reads back exactly what PutRow writes, so the two must change together.
ModelRow GetRow(const uint8_t *p) {
  ModelRow row;
  row.channel = p[0];
  row.target = p[1];
  row.reserved = {p[2], p[3]};
  row.start = get_u32le(p + 4);
  row.size = get_u32le(p + 8);
  return row;
}

// Here mark sits at byte 3, behind spare, whereas the 3108 entry has it at byte 2. GetDevice
// mirrors this order.
void PutDevice(uint8_t *p, const ModelDevice &device) {
  p[0] = device.configured;
  p[1] = device.kind;
  p[2] = device.spare;
  p[3] = device.mark;
  std::copy(device.reserved.begin(), device.reserved.end(), p + 4);
  put_u32le(p + 8, device.size);
}

ModelDevice GetDevice(const uint8_t *p) {
  ModelDevice device;
  device.configured = p[0];
  device.kind = p[1];
  device.spare = p[2];
  device.mark = p[3];
  std::copy(p + 4, p + 8, device.reserved.begin());
  device.size = get_u32le(p + 8);
  return device;
}

// The used part of a model (count, drives, spans and their drives) fits
// the 3784 image: 8 logical drives of 8 columns of 4 rows on slots 0-34.
bool Fits3784(const ConfigModel &model, const SlotGeometry &g) {
  if (model.count > kDrives3784) return false;
  for (int i = 0; i < model.count; ++i) {
    const ModelLogicalDrive &d = model.drives[size_t(i)];
    if (d.drive_count > kImageMaxDrives) return false;
    for (int c = 0; c < d.drive_count; ++c) {
      const ModelColumn &column = d.columns[size_t(c)];
      // Unlike the 3108 record, each column carries its own span count, so each is tested.
      if (column.span_count > kImageMaxSpans) return false;
      for (int s = 0; s < column.span_count; ++s) {
        const ModelRow &row = column.rows[size_t(s)];
        // With 16 targets, channel 2 target 2 is slot 34 and fits; target 3 would be slot 35 and
        // is refused.
        if (!DriveInGeometry(row.channel, row.target, g) || row.channel * g.targets + row.target >= kSlots3784)
          return false;
      }
    }
  }
  for (int slot = kSlots3784; slot < g.slot_count; ++slot)
    if (model.devices[size_t(slot)].configured) return false;
  return true;
}

// Expects a model that passed Fits3784. It writes all 8 records, 8 columns and 4 rows whatever the
// counts say, so contents beyond the used part travel too.
void EncodeImage3784(const ConfigModel &model, std::span<uint8_t, kImage3784Size> image) {
  std::fill(image.begin(), image.end(), 0);
  image[0] = model.count;
  std::copy(model.reserved.begin(), model.reserved.end(), image.begin() + 1);
  for (int i = 0; i < kDrives3784; ++i) {
    const ModelLogicalDrive &d = model.drives[size_t(i)];
    uint8_t *r = &image[kRecords3784 + size_t(i) * kRecord3784Size];
    r[0] = d.state;
    r[1] = d.raid;
    r[2] = d.drive_count;
    r[3] = d.init_byte;
    for (int c = 0; c < kImageMaxDrives; ++c) {
      const ModelColumn &column = d.columns[size_t(c)];
      uint8_t *col = r + 4 + size_t(c) * kColumn3784Size;
      col[0] = column.span_count;
      std::copy(column.reserved.begin(), column.reserved.end(), col + 1);
      for (int s = 0; s < kImageMaxSpans; ++s) PutRow(col + 4 + size_t(s) * kRowSize, column.rows[size_t(s)]);
    }
  }
  for (int slot = 0; slot < kSlots3784; ++slot)
    PutDevice(&image[kDevices3784 + size_t(slot) * kDeviceSize], model.devices[size_t(slot)]);
}

// Checks nothing: counts are copied raw, and the fixed loop bounds keep the reads inside the image
// whatever they hold. The caller must run Fits3784 before using the result. The model argument
// supplies only the drive numbers.
ConfigModel DecodeImage3784(const ConfigModel &model, std::span<const uint8_t, kImage3784Size> image) {
  ConfigModel out;
  out.count = image[0];
  std::copy(image.begin() + 1, image.begin() + 4, out.reserved.begin());
  for (int i = 0; i < kModelDrives; ++i) out.drives[size_t(i)] = Emptied(model.drives[size_t(i)]);
  for (int i = 0; i < kDrives3784; ++i) {
    ModelLogicalDrive &d = out.drives[size_t(i)];
    const uint8_t *r = &image[kRecords3784 + size_t(i) * kRecord3784Size];
    d.state = r[0];
    d.raid = r[1];
    d.drive_count = r[2];
    d.init_byte = r[3];
    for (int c = 0; c < kImageMaxDrives; ++c) {
      ModelColumn &column = d.columns[size_t(c)];
      const uint8_t *col = r + 4 + size_t(c) * kColumn3784Size;
      column.span_count = col[0];
      std::copy(col + 1, col + 4, column.reserved.begin());
      for (int s = 0; s < kImageMaxSpans; ++s) column.rows[size_t(s)] = GetRow(col + 4 + size_t(s) * kRowSize);
    }
  }
  for (int slot = 0; slot < kSlots3784; ++slot)
    out.devices[size_t(slot)] = GetDevice(&image[kDevices3784 + size_t(slot) * kDeviceSize]);
  return out;
}

} // namespace

int ModelToImage3784(const ConfigModel &model, std::span<uint8_t, kImage3784Size> image, const SlotGeometry &g) {
  if (!Fits3784(model, g)) return kImageRefused;
  EncodeImage3784(model, image);
  return 0;
}

int ConvertConfigImage(ConfigModel &model, std::span<uint8_t, kImage3784Size> image, int direction,
                       const SlotGeometry &g) {
  // Any direction other than kModelToImage is taken as a decode.
  if (direction == kModelToImage) return ModelToImage3784(model, image, g);
  ConfigModel out = DecodeImage3784(model, image);
  // An image with a count of 9, for example, decodes into out and is turned away here, before
  // model is assigned.
  if (!Fits3784(out, g)) return kImageRefused;
  model = out;
  return 0;
}

} // namespace host
