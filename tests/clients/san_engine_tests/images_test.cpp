// The configuration images of old controllers and the engine's read and
// write through them: conversion both ways, the family's layout, the write
// control and host-port bytes, the stripe change, the retries with their
// error text, and no write without a read's image.
#include "tests/clients/san_engine_tests/engine_fixture.h"

#include "protocol/bytes.h"

namespace enginetest {
namespace {

using namespace san;

// One RAID 5 drive on devices 0-2 of channel 0 and a hot spare at 3.
ConfigModel OneRaid5() {
  ConfigModel model;
  // The RAID byte holds the level and the write-back bit together, so comparing it checks both.
  AddDrive(model, 0, kRaid5 | kWriteBackBit, {{{0, 0, 0, 204800}, {0, 1, 0, 204800}, {0, 2, 0, 204800}}});
  for (uint16_t d = 0; d < 3; ++d) Describe(model, d, DiskOfMb(500) - 16);
  Describe(model, 3, DiskOfMb(500) - 16, kDeviceStandby);
  return model;
}

// The third argument of the conversion is the direction: false writes the model into the image,
// true reads the image into the model.
TEST(ConfigImages, ImageAndModelConvertBothWays) {
  for (const ImageLayout *layout : {&kImage4468, &kImage4660}) {
    SCOPED_TRACE(layout->length);
    ConfigModel model = OneRaid5();
    // Two arms of three spans each.
    AddDrive(model, 1, kRaid0, {{{1, 0, 0, 100}, {1, 1, 0, 100}}, {{1, 2, 0, 100}, {1, 3, 0, 100}},
                                {{1, 4, 0, 100}, {1, 5, 0, 100}}});
    // The last device the layout can hold; the next one lies beyond it and must read back as
    // absent.
    model.devices[layout->device_entries - 1].present = 1;
    model.devices[layout->device_entries].present = 1; // beyond the image
    // A filler that shows which bytes the conversion leaves alone.
    std::vector<uint8_t> image(layout->length, 0xEE);
    ASSERT_TRUE(ConvertConfigImage(model, image, false, *layout));
    EXPECT_EQ(image[8], 2);
    EXPECT_EQ(image[12 + 1], kRaid5 | kWriteBackBit);
    EXPECT_EQ(image[12 + 2], 3);
    // Drive records start at byte 12 and take 420 bytes: 4, then eight arms of 52. AddDrive's
    // outer lists are spans and the inner ones arms, so this drive has two arms of three extents.
    EXPECT_EQ(image[12 + 420 + 4], 3) << "arm 0 of drive 1 has three extents";
    EXPECT_EQ(image[0], 0xEE) << "kept bytes stay";
    EXPECT_EQ(image[layout->Tail()], 0xEE) << "the tail stays";
    // Eight records of 420 bytes after the first 12 end at 3372, where the device table begins
    // with 12 bytes per device.
    EXPECT_EQ(image[3372 + 12 * (layout->device_entries - 1)], 1);

    ConfigModel back;
    ASSERT_TRUE(ConvertConfigImage(back, image, true, *layout));
    EXPECT_EQ(back.logical_drive_count, 2);
    for (int d = 0; d < 2; ++d) {
      EXPECT_EQ(back.logical_drives[d].raid, model.logical_drives[d].raid);
      EXPECT_EQ(back.logical_drives[d].arms, model.logical_drives[d].arms);
    }
    EXPECT_EQ(back.devices[3], model.devices[3]);
    EXPECT_EQ(back.devices[layout->device_entries].present, 0);
  }
}

// The image holds 8 drives, 8 arms per drive and 4 extents per arm; each case exceeds one limit by
// one. The rest is zero, so arm and extent counts are checked even where the drive count says
// nothing is in use.
TEST(ConfigImages, AnImageBeyondItsTablesIsRefused) {
  struct Case {
    const char *name;
    size_t offset;
    uint8_t value;
  } cases[] = {{"9 drives", 8, 9}, {"9 arms", 12 + 2, 9}, {"5 extents", 12 + 4 + 52 * 7, 5}};
  for (const Case &c : cases) {
    std::vector<uint8_t> image(kImage4660.length);
    image[c.offset] = c.value;
    ConfigModel model = OneRaid5();
    const ConfigModel before = model;
    EXPECT_FALSE(ConvertConfigImage(model, image, true, kImage4660)) << c.name;
    // A refusal must leave the model untouched, not half converted.
    EXPECT_EQ(model, before) << c.name;
  }
  std::vector<uint8_t> short_image(kImage4660.length - 1);
  ConfigModel model;
  EXPECT_FALSE(ConvertConfigImage(model, short_image, true, kImage4660));
}

TEST(ConfigImages, WideLayoutCarriesThirtyTwoDrives) {
  ConfigModel model;
  // Every drive has its own target and size, 100 to 131, so mixed-up records would show.
  for (uint8_t d = 0; d < 32; ++d) AddDrive(model, d, kRaid0, {{{0, d, 0, 100u + d}}});
  model.logical_drives[31].head = 15;
  model.devices[629].present = 1;
  std::vector<uint8_t> image(kWideImageSize);
  ASSERT_TRUE(ConvertWideConfigImage(model, image, false));
  ConfigModel back;
  ASSERT_TRUE(ConvertWideConfigImage(back, image, true));
  EXPECT_EQ(back.logical_drive_count, 32);
  back.logical_drives[31].number = 31; // the image does not carry the number
  EXPECT_EQ(back.logical_drives[31], model.logical_drives[31]);
  EXPECT_EQ(back.devices[629].present, 1);
}

class ImageWrite : public EngineTest {
protected:
  // The model must be in the port before Start, which reads it and keeps the image. A test that
  // sets port.images first gets that image instead, because the port looks there before the
  // models.
  void StartOld(uint16_t firmware = 1400) {
    port.configs[0] = {0, OneRaid5()};
    limits = EngineLimits::ForController(firmware, false, 2, 8, 0);
    ASSERT_EQ(Start(limits, Disks(6, DiskOfMb(500))), 0);
    ASSERT_TRUE(engine->HasConfigImage());
  }
  // Needs at least one write beforehand, since back() on an empty vector is undefined.
  const std::vector<uint8_t> &Written() { return port.written_images.back(); }
  EngineLimits limits;
};

TEST_F(ImageWrite, WritesTheFamilysImageWithItsControlBytes) {
  // The two versions lie on either side of the change: up to 1378 here the control byte is 0x80,
  // from 1379 it is 0x20.
  struct Case {
    uint16_t firmware;
    uint8_t control;
  } cases[] = {{1378, 0x80}, {1379, 0x20}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.firmware);
    StartOld(c.firmware);
    // The write takes its drives from the working model, so it is filled from what was read.
    engine->WorkingModel() = engine->AsReadModel();
    ASSERT_EQ(engine->WriteConfiguration(0), 0);
    ASSERT_EQ(Written().size(), kImage4468.length);
    EXPECT_EQ(Written()[11], c.control);
    EXPECT_EQ(Written()[8], 1);
  }
  // The sub-kind 6 controller writes the 4660 layout.
  engine->SetCurrentController(1400, kKindSubKind6);
  port.configs[0] = {0, OneRaid5()};
  // The image held so far has the 4468 layout, so the configuration is read again for the new
  // controller kind before it is written.
  ASSERT_EQ(engine->ReadConfiguration(0, 0), 0);
  ASSERT_EQ(engine->WriteConfiguration(0), 0);
  EXPECT_EQ(Written().size(), kImage4660.length);
}

TEST_F(ImageWrite, HostPortBitsChangeOnlyWhenChosen) {
  std::vector<uint8_t> image(kImage4468.length);
  ConfigModel model = OneRaid5();
  ConvertConfigImage(model, image, false, kImage4468);
  // Patched after the conversion, which does not touch the tail. Bits 4 to 6 are clear in 0x8F.
  image[kImage4468.HostPort()] = 0x8F;
  port.images[0] = image;
  StartOld();
  engine->WorkingModel() = engine->AsReadModel();
  ASSERT_EQ(engine->WriteConfiguration(0), 0);
  EXPECT_EQ(Written()[kImage4468.HostPort()], 0x8F) << "unchanged";
  engine->Wizard().SelectedTopology = 3;
  ASSERT_EQ(engine->WriteConfiguration(0), 0);
  // Topology 3 goes in from bit 4 up: 0x8F | 0x30 = 0xBF. The other bits stay as read.
  EXPECT_EQ(Written()[kImage4468.HostPort()], 0xBF);
}

TEST_F(ImageWrite, NineDrivesAreRefusedUnsent) {
  StartOld();
  ConfigModel &w = engine->WorkingModel();
  w = engine->AsReadModel();
  // The layout has room for eight drives, so the conversion fails before anything reaches the
  // port.
  w.logical_drive_count = 9;
  EXPECT_EQ(engine->WriteConfiguration(0), 0x107);
  EXPECT_TRUE(port.written_images.empty());
  EXPECT_EQ(port.boxes, std::vector<std::string>{"Invalid parameters."});
}

TEST_F(ImageWrite, NoWriteWithoutAReadsImage) {
  StartOld();
  // StartOld had read an image successfully; the failed read must drop it, so that a later write
  // cannot build on old contents.
  port.configs[0].first = 0x8105; // the next read fails
  EXPECT_NE(engine->ReadConfiguration(0, 0), 0);
  EXPECT_FALSE(engine->HasConfigImage());
  EXPECT_EQ(engine->WriteConfiguration(0), kStatusNoImage);
  // Making a hot spare and changing the cache policy also go through the image, so both fail
  // without sending anything.
  EXPECT_EQ(engine->MakeHotSpare(0, 4, DiskOfMb(500)), 1);
  EXPECT_NE(engine->SetWriteCachePolicy(0, false, 0, true), 0);
  EXPECT_TRUE(port.written_images.empty());
}

TEST_F(ImageWrite, ThreeFailedTriesShowTheStatusText) {
  StartOld();
  engine->WorkingModel() = engine->AsReadModel();
  struct Case {
    // The text for 0x8106 is that of 0x106, while the code shown keeps the high bit. Codes appear
    // in hex without a prefix, and an unlisted one gives the unknown error text.
    int status;
    const char *box;
  } cases[] = {{0x106, "Error code : 106.\nController is busy. Please stop I/O and try again."},
               {0x8106, "Error code : 8106.\nController is busy. Please stop I/O and try again."},
               {0x131, "Error code : 131.\nIllegal time to change config."},
               {0x999, "Error code : 999.\nUnknown error."}};
  for (const Case &c : cases) {
    // The port counts attempts by the number of images written, so clearing them starts again at
    // attempt 1.
    port.written_images.clear();
    port.boxes.clear();
    port.sleeps.clear();
    port.write_status = {{1, c.status}, {2, c.status}, {3, c.status}};
    EXPECT_EQ(engine->WriteConfiguration(0), c.status);
    EXPECT_EQ(port.written_images.size(), 3u);
    // One second of waiting follows each failed try, the third included.
    EXPECT_EQ(port.sleeps, (std::vector<uint32_t>{1000, 1000, 1000}));
    EXPECT_EQ(port.boxes, std::vector<std::string>{c.box});
  }
  // A second try that succeeds shows nothing.
  port.written_images.clear();
  port.boxes.clear();
  // Only attempt 1 fails; an attempt not listed succeeds.
  port.write_status = {{1, 0x106}};
  EXPECT_EQ(engine->WriteConfiguration(0), 0);
  EXPECT_EQ(port.written_images.size(), 2u);
  EXPECT_TRUE(port.boxes.empty());
}

TEST_F(ImageWrite, StripeChangeUsesTheFamilysTail) {
  std::vector<uint8_t> image(kImage4468.length);
  ConfigModel model = OneRaid5();
  ConvertConfigImage(model, image, false, kImage4468);
  image[kImage4468.StripeCode()] = 8; // 64 KB
  port.images[0] = image;
  StartOld();
  WizardState &wizard = engine->Wizard();
  wizard.active = true;
  wizard.ControllerStripeSize = 64;
  // The wanted stripe equals the one in the image, so 0 comes back and nothing is written.
  EXPECT_EQ(engine->PrepareStripeSizeChange(engine->GetConfigImageBuffer()), 0);
  EXPECT_TRUE(port.written_images.empty());

  wizard.ControllerStripeSize = 32;
  // A different stripe returns 1 and first writes an image without drives; the write further down
  // then puts the drives back with the new stripe.
  EXPECT_EQ(engine->PrepareStripeSizeChange(engine->GetConfigImageBuffer()), 1);
  ASSERT_EQ(port.written_images.size(), 1u);
  EXPECT_EQ(Written().size(), kImage4468.length);
  EXPECT_EQ(Written()[8], 0) << "the drives are cleared";
  engine->WorkingModel() = engine->AsReadModel();
  ASSERT_EQ(engine->WriteConfiguration(0), 0);
  // The code is the size in KB divided by 8: 64 KB is 8, 32 KB is 4.
  EXPECT_EQ(Written()[kImage4468.StripeCode()], 4);
  EXPECT_EQ(Written()[8], 1);
}

TEST_F(ImageWrite, NewInterfaceWritesTheParameterBlockOnlyAsRead) {
  port.configs[0] = {0, OneRaid5()};
  ASSERT_EQ(Start(FsiLimits(2, 8), Disks(6, DiskOfMb(500))), 0);
  engine->Wizard().SelectedTopology = 4;
  // A parameter block that cannot be read does not fail the write: the block is skipped and the
  // configuration is still applied.
  ASSERT_EQ(engine->WriteConfiguration(0), 0);
  EXPECT_TRUE(port.written_parameters.empty()) << "the block could not be read";
  EXPECT_EQ(port.journal.back(), "apply");

  port.parameters = std::array<uint8_t, 128>{};
  (*port.parameters)[13] = 0x8F;
  ASSERT_EQ(engine->WriteConfiguration(0), 0);
  ASSERT_EQ(port.written_parameters.size(), 1u);
  // Topology 4 from bit 4 up is 0x40, and 0x8F | 0x40 = 0xCF, the same bits as in the old images'
  // host-port byte.
  EXPECT_EQ(port.written_parameters[0][13], 0xCF);
  engine->Wizard().SelectedTopology = kTopologyUnchanged;
  ASSERT_EQ(engine->WriteConfiguration(0), 0);
  // Still the one write from before, although the block can be read.
  EXPECT_EQ(port.written_parameters.size(), 1u);
}

// The comparison runs over the saved number of drives, here one, so a change to entry 0 counts and
// a change to entry 1 does not.
TEST_F(ImageWrite, ModifiedComparesTheSavedDrives) {
  StartOld();
  engine->WorkingModel() = engine->SavedModel();
  EXPECT_EQ(engine->IsConfigurationModified(), 0);
  engine->WorkingModel().logical_drives[0].raid = kRaid0;
  EXPECT_EQ(engine->IsConfigurationModified(), 1);
  engine->WorkingModel() = engine->SavedModel();
  engine->WorkingModel().logical_drives[1].raid = kRaid1; // beyond the saved count
  EXPECT_EQ(engine->IsConfigurationModified(), 0);
}

} // namespace
} // namespace enginetest
