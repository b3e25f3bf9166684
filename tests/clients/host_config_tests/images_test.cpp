// The old-interface configuration images against hand-made golden bytes,
// in both directions; malformed images and models the images cannot carry;
// and the byte blocks of the SCSI pass-through and of command 73.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "clients/host/engine/config_images.h"
#include "clients/host/engine/scsi_block.h"
#include "protocol/bytes.h"

namespace {

using namespace host;
using Bytes = std::vector<uint8_t>;

// Converts one small model to the two fixed-size configuration images and back, comparing whole
// buffers so that a stray byte fails too. ThreeDrivesTwoSpans builds the model, and Golden3108 and
// Golden3784 lay the same content out by hand as the expected bytes. The refusal tests spoil one
// thing at a time and check both the -2 and that the destination was left alone. The last two
// tests check the bytes of encoded command blocks. A geometry is channels, targets per channel and
// slots, here 3 * 16 = 48.
const SlotGeometry kGeometry{3, 16, 48};
// The 3784 image's drives: 8 targets a channel, slots 0-39.
const SlotGeometry kGeometry3784{5, 8, 40};

// One logical drive of 3 drives and 2 spans (the drives differ per span).
std::unique_ptr<ConfigModel> ThreeDrivesTwoSpans(int targets = 16) {
  auto model = std::make_unique<ConfigModel>();
  model->count = 1;
  ModelLogicalDrive &d = model->drives[0];
  d.state = 3;
  d.raid = 0x85;
  d.drive_count = 3;
  d.init_byte = 0x81;
  // Indexed by span, then column, then channel and target: column 2 lies on 1:3 in the first span
  // and on 2:6 in the second.
  const uint8_t drives[2][3][2] = {{{0, 1}, {0, 2}, {1, 3}}, {{1, 4}, {2, 5}, {2, 6}}};
  const uint32_t sizes[2] = {100000, 50000};
  for (int c = 0; c < 3; ++c) {
    d.columns[size_t(c)].span_count = 2;
    for (int s = 0; s < 2; ++s) {
      // The start is 0 in span 0 and 7 in span 1, so a conversion that mixes up the spans or drops
      // the start cannot pass.
      d.columns[size_t(c)].rows[size_t(s)] = ModelRow{drives[s][c][0], drives[s][c][1], {}, uint32_t(s) * 7, sizes[s]};
      // The device table is indexed by slot, so the same drive moves with the geometry: 1:3 is
      // slot 19 with 16 targets a channel and slot 11 with 8.
      ModelDevice &device = model->devices[size_t(drives[s][c][0] * targets + drives[s][c][1])];
      device = ModelDevice{1, kDeviceKindDisk, 0, 3, {}, 200000};
    }
  }
  return model;
}

// A 4-byte header is followed by 72-byte records: 8 bytes of drive fields, then four spans of 16
// bytes, each a start, a size and eight drive bytes. The start and size are stored once per span
// here, while the model repeats them in every column.
Bytes Golden3108() {
  Bytes image(kImage3108Size, 0);
  image[0] = 1;
  uint8_t *r = &image[4];
  r[0] = 3;
  r[4] = 0x85;
  r[5] = 3;
  r[6] = 2;
  r[7] = 0x81;
  proto::put_u32le(r + 8, 0);
  proto::put_u32le(r + 12, 100000);
  // A drive byte holds the channel in the high four bits and the target in the low four, so 1:3
  // becomes 0x13.
  r[16] = 0x01, r[17] = 0x02, r[18] = 0x13;
  proto::put_u32le(r + 24, 7);
  proto::put_u32le(r + 28, 50000);
  r[32] = 0x14, r[33] = 0x25, r[34] = 0x26;
  for (auto [c, t] : {std::pair{0, 1}, {0, 2}, {1, 3}, {1, 4}, {2, 5}, {2, 6}}) {
    // The device entries begin after 32 records, 4 + 32 * 72 = 2308. They take 10 bytes each, 16
    // to a channel, hence 160 per channel; five channels end the image at 3108.
    uint8_t *e = &image[2308 + 160 * size_t(c) + 10 * size_t(t)];
    e[0] = 1;
    e[1] = 0xF1;
    e[2] = 3;
    proto::put_u32le(e + 6, 200000);
  }
  return image;
}

TEST(ConfigImages, Golden3108BothWays) {
  const auto model = ThreeDrivesTwoSpans();
  // The 0xEE fill shows any byte the conversion fails to write, including the zero ones.
  Bytes image(kImage3108Size, 0xEE);
  ASSERT_EQ(ModelToImage3108(*model, std::span<uint8_t, kImage3108Size>(image), kGeometry), 0);
  EXPECT_EQ(image, Golden3108());

  auto read = std::make_unique<ConfigModel>();
  // A value the image has no place for: the read must leave it as it is. It goes back to 0 below
  // so that the whole models can be compared.
  read->drives[0].number = 9;
  const Bytes golden = Golden3108();
  ASSERT_EQ(Image3108ToModel(*read, std::span<const uint8_t, kImage3108Size>(golden), kGeometry), 0);
  EXPECT_EQ(read->drives[0].number, 9) << "the image carries no number";
  read->drives[0].number = 0;
  EXPECT_EQ(*read, *model) << "columns 0-2 with 2 spans each, the span starts and sizes in every column";
}

// Records here are 420 bytes: 4 bytes of drive fields and eight columns of 52, each a span count,
// three reserved bytes and four rows of 12. Start and size are stored per column, unlike in the
// 3108 image. The reserved bytes stay 0, so a caller that sets them in the model must patch the
// result.
Bytes Golden3784(const ConfigModel &model) {
  Bytes image(kImage3784Size, 0);
  image[0] = 1;
  uint8_t *r = &image[4];
  r[0] = 3, r[1] = 0x85, r[2] = 3, r[3] = 0x81;
  for (int c = 0; c < 3; ++c) {
    uint8_t *col = r + 4 + 52 * size_t(c);
    col[0] = 2;
    for (int s = 0; s < 2; ++s) {
      const ModelRow &row = model.drives[0].columns[size_t(c)].rows[size_t(s)];
      uint8_t *p = col + 4 + 12 * size_t(s);
      p[0] = row.channel, p[1] = row.target;
      proto::put_u32le(p + 4, row.start);
      proto::put_u32le(p + 8, row.size);
    }
  }
  // Eight records end at 4 + 8 * 420 = 3364, and 35 entries of 12 bytes fill the rest up to 3784.
  // The image therefore has no room for slots 35-39 of the geometry.
  for (int slot = 0; slot < 35; ++slot) {
    const ModelDevice &d = model.devices[size_t(slot)];
    uint8_t *e = &image[3364 + 12 * size_t(slot)];
    e[0] = d.configured, e[1] = d.kind, e[2] = d.spare, e[3] = d.mark;
    proto::put_u32le(e + 8, d.size);
  }
  return image;
}

TEST(ConfigImages, Golden3784BothWays) {
  auto model = ThreeDrivesTwoSpans(8);
  model->reserved = {1, 2, 3};
  model->drives[0].columns[1].reserved = {4, 5, 6}; // carried byte for byte
  Bytes image(kImage3784Size, 0xEE);
  // One function serves both directions, chosen by the third argument, which is why the read below
  // also passes a writable span.
  ASSERT_EQ(ConvertConfigImage(*model, std::span<uint8_t, kImage3784Size>(image), kModelToImage, kGeometry3784), 0);
  Bytes golden = Golden3784(*model);
  golden[1] = 1, golden[2] = 2, golden[3] = 3;
  // Past the image header (4), the record's own fields (4) and column 0 (52), byte 0 is column 1's
  // span count and bytes 1-3 are its reserved bytes.
  golden[4 + 4 + 52 + 1] = 4, golden[4 + 4 + 52 + 2] = 5, golden[4 + 4 + 52 + 3] = 6;
  EXPECT_EQ(image, golden);

  auto read = std::make_unique<ConfigModel>();
  ASSERT_EQ(ConvertConfigImage(*read, std::span<uint8_t, kImage3784Size>(golden), kImageToModel, kGeometry3784), 0);
  EXPECT_EQ(*read, *model);
}

// A malformed image is refused whole: the model stays as it was.
TEST(ConfigImages, MalformedImagesChangeNothing) {
  const auto before = ThreeDrivesTwoSpans();
  // Each case breaks one limit of a valid image. The last one keeps record 0 valid and puts
  // channel 7 in record 1, so checking each record just before copying it would already have
  // changed the model.
  const std::vector<std::pair<const char *, std::function<void(Bytes &)>>> cases3108 = {
      {"33 logical drives", [](Bytes &b) { b[0] = 33; }},
      {"9 drives", [](Bytes &b) { b[4 + 5] = 9; }},
      {"5 spans", [](Bytes &b) { b[4 + 6] = 5; }},
      {"a channel past the geometry", [](Bytes &b) { b[4 + 16] = 0x31; }},
      {"a drive of a later record", [](Bytes &b) { b[0] = 2, b[4 + 72 + 5] = 1, b[4 + 72 + 6] = 1, b[4 + 72 + 16] = 0x71; }},
  };
  for (const auto &[name, spoil] : cases3108) {
    SCOPED_TRACE(name);
    Bytes image = Golden3108();
    spoil(image);
    auto model = std::make_unique<ConfigModel>(*before);
    EXPECT_EQ(Image3108ToModel(*model, std::span<const uint8_t, kImage3108Size>(image), kGeometry), -2);
    EXPECT_EQ(*model, *before);
  }
  // Slot 35 is channel 4, target 3 (4 * 8 + 3): it lies within the 5 by 8 geometry, so only the
  // image's 35 entries rule it out. Target 8 is the reverse case, a breach of the geometry itself.
  const std::vector<std::pair<const char *, std::function<void(Bytes &)>>> cases3784 = {
      {"9 logical drives", [](Bytes &b) { b[0] = 9; }},
      {"9 columns", [](Bytes &b) { b[4 + 2] = 9; }},
      {"5 rows", [](Bytes &b) { b[4 + 4] = 5; }},
      {"slot 35", [](Bytes &b) { b[4 + 4 + 4] = 4, b[4 + 4 + 5] = 3; }},
      {"a target past the geometry", [](Bytes &b) { b[4 + 4 + 5] = 8; }},
  };
  const auto before3784 = ThreeDrivesTwoSpans(8);
  for (const auto &[name, spoil] : cases3784) {
    SCOPED_TRACE(name);
    Bytes image = Golden3784(*before3784);
    spoil(image);
    auto model = std::make_unique<ConfigModel>(*before3784);
    EXPECT_EQ(ConvertConfigImage(*model, std::span<uint8_t, kImage3784Size>(image), kImageToModel, kGeometry3784), -2);
    EXPECT_EQ(*model, *before3784);
  }
}

// A model the image cannot carry is refused before anything is written.
TEST(ConfigImages, OversizedModelsRefused) {
  // Six channels make channel 5 valid for the geometry, so the refusal has to come from the image,
  // which has entries for channels 0-4.
  const SlotGeometry wide{6, 16, 96};
  const std::vector<std::pair<const char *, std::function<void(ConfigModel &)>>> cases = {
      {"9 drives", [](ConfigModel &m) { m.drives[0].drive_count = 9; }},
      {"5 spans", [](ConfigModel &m) { m.drives[0].columns[0].span_count = 5; }},
      {"a device on channel 5", [](ConfigModel &m) { m.devices[5 * 16].configured = 1; }},
  };
  for (const auto &[name, spoil] : cases) {
    SCOPED_TRACE(name);
    auto model = ThreeDrivesTwoSpans();
    spoil(*model);
    Bytes image(kImage3108Size, 0xEE);
    EXPECT_EQ(ModelToImage3108(*model, std::span<uint8_t, kImage3108Size>(image), wide), -2);
    // An intact fill proves that the checks run before the first byte is written.
    EXPECT_EQ(image, Bytes(kImage3108Size, 0xEE));
  }
  const std::vector<std::pair<const char *, std::function<void(ConfigModel &)>>> cases3784 = {
      {"9 logical drives", [](ConfigModel &m) { m.count = 9; }},
      {"5 rows", [](ConfigModel &m) { m.drives[0].columns[1].span_count = 5; }},
      {"a drive in slot 35", [](ConfigModel &m) { m.drives[0].columns[2].rows[1] = ModelRow{4, 3, {}, 0, 1}; }},
      {"a device in slot 35", [](ConfigModel &m) { m.devices[35].configured = 1; }},
  };
  for (const auto &[name, spoil] : cases3784) {
    SCOPED_TRACE(name);
    auto model = ThreeDrivesTwoSpans(8);
    spoil(*model);
    Bytes image(kImage3784Size, 0xEE);
    EXPECT_EQ(ConvertConfigImage(*model, std::span<uint8_t, kImage3784Size>(image), kModelToImage, kGeometry3784), -2);
    EXPECT_EQ(image, Bytes(kImage3784Size, 0xEE));
  }
}

TEST(ScsiBlocks, BytesOfTheEngineCommands) {
  const auto inquiry = EncodeScsiBlock(MakeScsiBlock(2, 3, kScsiDataIn, kCdbInquiry));
  Bytes expected(kScsiBlockSize, 0);
  // Byte 0 packs channel 2 and target 3 as 0x23, bytes 2 and 4 begin the data length and address,
  // byte 8 is the CDB length and the CDB starts at byte 10. Byte 14 is thus INQUIRY's allocation
  // length, 0x40 or 64 bytes, separate from the block's length of 128.
  expected[0] = 0x23, expected[1] = 0x21, expected[2] = 128, expected[4] = 1, expected[8] = 6;
  expected[10] = 0x12, expected[14] = 0x40;
  EXPECT_EQ(Bytes(inquiry.begin(), inquiry.end()), expected) << "a fixed data mark, no client address";

  ScsiRequestBlock format = MakeScsiBlock(1, 17, kScsiNoData, kCdbFormatUnit);
  format.byte86 = kFormatUnitByte86;
  const auto bytes = EncodeScsiBlock(format);
  expected.assign(kScsiBlockSize, 0);
  expected[0] = 0x11, expected[1] = 0x80, expected[8] = 6, expected[10] = 0x04, expected[86] = 127;
  EXPECT_EQ(Bytes(bytes.begin(), bytes.end()), expected) << "no data: length and address 0";

  const auto capacity = EncodeScsiBlock(MakeScsiBlock(0, 0, kScsiDataIn, kCdbReadCapacity10));
  EXPECT_EQ(capacity[8], 10);
  EXPECT_EQ(capacity[10], 0x25);
}

TEST(ScsiBlocks, ConfigurationStamp) {
  std::tm local{};
  local.tm_year = 124; // 2024
  local.tm_mon = 2;    // March
  local.tm_mday = 15;
  local.tm_hour = 10;
  local.tm_min = 20;
  local.tm_sec = 30;
  // The low byte is hour plus day (10 + 15), the next minute plus second (20 + 30), the third
  // month plus two-digit year (3 + 24). tm_mon counts from 0 and tm_year from 1900, so both need
  // adjusting first.
  EXPECT_EQ(ConfigurationStamp(local), 25u | 50u << 8 | 27u << 16);
  // The same stamp in hex: 25, 50 and 27 are 0x19, 0x32 and 0x1B, stored low byte first from
  // offset 64.
  const auto block = EncodeCommand73(0x1B3219);
  Bytes expected(kCommand73Size, 0);
  expected[64] = 0x19, expected[65] = 0x32, expected[66] = 0x1B;
  EXPECT_EQ(Bytes(block.begin(), block.end()), expected);
}

} // namespace
