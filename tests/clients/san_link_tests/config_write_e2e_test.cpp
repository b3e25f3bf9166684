// The configuration write of every family through the real kivserv and
// kivdrvd, read back; the new interface's write by operation type with the
// order of its commands; the image's control and host-port bytes, its
// retries; and the mended faults: no write after a failed read, kept bytes
// after a probe, the family's stripe code, hot spares kept after a failed
// add.
#include <set>

#include "tests/clients/san_link_tests/families_fixture.h"

namespace linktest {
namespace {

using namespace san;

struct Drive {
  uint8_t channel, target;
};

class ConfigWrite : public Families {
protected:
  // Appends a logical drive of per_drive blocks on each drive to the
  // working model, with the planned entry's stripe and cache line.
  void AddPlanned(uint8_t raid, std::vector<Drive> drives, uint32_t per_drive = 524288) {
    ConfigModel &w = engine.WorkingModel();
    const int n = w.logical_drive_count;
    ConfigLogicalDrive &d = w.logical_drives[n];
    d = ConfigLogicalDrive{};
    d.number = uint8_t(n);
    d.state = 1;
    d.raid = raid;
    d.arm_count = uint8_t(drives.size());
    d.head = 15;
    const int targets = engine.Limits().targets_per_channel;
    for (size_t a = 0; a < drives.size(); ++a) {
      d.arms[a].extent_count = 1;
      d.arms[a].extents[0] = ModelExtent{drives[a].channel, drives[a].target, {}, 0, per_drive};
      const size_t device = size_t(drives[a].channel) * targets + drives[a].target;
      w.devices[device] = ModelDevice{1, kModelDeviceDiskFlags, 0, kDeviceOnline, {}, engine.Devices().size[device]};
    }
    LogicalDriveEntry &entry = engine.LogicalDriveEntries()[n];
    entry.stripe_size_kb = 64;
    entry.cache_line_kb = 8;
    w.logical_drive_count = uint8_t(n + 1);
  }
  // Appends a spanned logical drive: span k on spans[k], one drive per arm,
  // per_drive blocks from block 0 of each.
  void AddSpanned(uint8_t raid, std::vector<std::vector<Drive>> spans, uint32_t per_drive = 524288) {
    AddPlanned(raid, spans.front(), per_drive);
    ConfigModel &w = engine.WorkingModel();
    ConfigLogicalDrive &d = w.logical_drives[w.logical_drive_count - 1];
    const int targets = engine.Limits().targets_per_channel;
    for (size_t a = 0; a < spans.front().size(); ++a) {
      d.arms[a].extent_count = uint8_t(spans.size());
      for (size_t k = 1; k < spans.size(); ++k) {
        const Drive drive = spans[k][a];
        d.arms[a].extents[k] = ModelExtent{drive.channel, drive.target, {}, 0, per_drive};
        const size_t device = size_t(drive.channel) * targets + drive.target;
        w.devices[device] = ModelDevice{1, kModelDeviceDiskFlags, 0, kDeviceOnline, {}, engine.Devices().size[device]};
      }
    }
  }
  // Starts the working model from the configuration as read.
  void FromAsRead() {
    engine.WorkingModel() = engine.AsReadModel();
    for (int d = 0; d < engine.WorkingModel().logical_drive_count; ++d) {
      engine.LogicalDriveEntries()[d].stripe_size_kb = 64;
      engine.LogicalDriveEntries()[d].cache_line_kb = 8;
    }
  }
  void ExpectReadBackEqual(const ConfigModel &written) {
    const ConfigModel &read = engine.AsReadModel();
    ASSERT_EQ(read.logical_drive_count, written.logical_drive_count);
    for (int d = 0; d < written.logical_drive_count; ++d) {
      SCOPED_TRACE(d);
      const ConfigLogicalDrive &a = read.logical_drives[d], &b = written.logical_drives[d];
      EXPECT_EQ(a.raid & 0x7F, b.raid & 0x7F);
      ASSERT_EQ(a.arm_count, b.arm_count);
      for (int arm = 0; arm < b.arm_count; ++arm) {
        EXPECT_EQ(a.arms[arm].extent_count, b.arms[arm].extent_count);
        for (int e = 0; e < b.arms[arm].extent_count; ++e) {
          const ModelExtent &x = a.arms[arm].extents[e], &y = b.arms[arm].extents[e];
          EXPECT_EQ(std::tie(x.channel, x.target, x.start, x.size), std::tie(y.channel, y.target, y.start, y.size));
        }
      }
    }
  }
  // The new-interface sub-opcodes and old opcodes among the journal's
  // commands, as "sub 192" and "old 96", with the device or group of 196.
  std::vector<std::string> Commands(size_t from) {
    std::vector<std::string> out;
    for (const std::string &line : JournalSince(from)) {
      unsigned b0, b1, b2, b3, b4;
      if (std::sscanf(line.c_str(), "cdb %x %x %x %x %x", &b0, &b1, &b2, &b3, &b4) != 5) continue;
      char text[32];
      if (b0 == 0x22) std::snprintf(text, sizeof text, b2 == 196 ? "sub %u %02x%02x" : "sub %u", b2, b3, b4);
      else if (b0 == 0x20) std::snprintf(text, sizeof text, "old %u", b2);
      else continue;
      out.push_back(text);
    }
    return out;
  }
  std::vector<uint8_t> RawImage(uint8_t controller, size_t length) {
    std::vector<uint8_t> image(length);
    EXPECT_EQ(admin.SendQrcCmd(97, controller, length == 4660 ? 1 : 0, 0, 0, 0, image), 0);
    return image;
  }
};

TEST_F(ConfigWrite, EveryFamilyWritesAndReadsBackItsConfiguration) {
  struct Case {
    int family;
    uint8_t raid;
    std::vector<Drive> drives;
  } cases[] = {{0, kRaidJbod, {{0, 3}}},
               {2, kRaid1, {{0, 3}, {0, 4}}},
               {3, kRaid1, {{3, 0}, {4, 0}}},
               {4, kRaid1, {{0, 3}, {0, 4}}}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.family);
    const uint8_t controller = Select(c.family);
    FromAsRead();
    AddPlanned(c.raid, c.drives);
    // The add keeps the hot spare the controller has.
    engine.Wizard().wizard_mode = kWizardAdd;
    engine.Spares() = SpareList{};
    if (c.family == 4) {
      engine.Spares().count = 1;
      engine.Spares().devices[0] = 16; // 1:0
    }
    const ConfigModel written = engine.WorkingModel();
    ASSERT_EQ(engine.WriteConfiguration(1), 0);
    ASSERT_EQ(ReloadController(admin, engine, controller), 0);
    ExpectReadBackEqual(written);
    EXPECT_EQ(admin.m_LogicalDriveCount, 2u) << "the connection's tables";
    if (c.family == 4) {
      EXPECT_EQ(admin.m_HotSpareCount, 1u);
    }
  }
  EXPECT_GE(clock->slept_ms, 3u * 10000) << "each old write settles for 10 s";
}

// Spanned logical drives (RAID 10 and RAID 50) in a new configuration
// of a new-interface controller: written and read back span by span.
TEST_F(ConfigWrite, SpannedDrivesAreWrittenAndReadBack) {
  struct Case {
    const char *what;
    uint8_t raid;
    std::vector<std::vector<Drive>> spans;
  } cases[] = {{"RAID 10", kRaid1, {{{0, 0}, {0, 1}}, {{0, 2}, {0, 3}}}},
               {"RAID 50", kRaid5, {{{0, 0}, {0, 1}, {0, 2}}, {{0, 3}, {0, 4}, {1, 0}}}}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const uint8_t controller = Select(4);
    engine.WorkingModel() = ConfigModel{};
    AddSpanned(c.raid, c.spans);
    engine.Wizard().wizard_mode = kWizardNew;
    engine.Spares() = SpareList{};
    const ConfigModel written = engine.WorkingModel();
    ASSERT_EQ(engine.WriteConfiguration(1), 0);
    ASSERT_EQ(ReloadController(admin, engine, controller), 0);
    ExpectReadBackEqual(written);
  }
}

TEST_F(ConfigWrite, ANewConfigurationGoesInItsOrder) {
  const uint8_t controller = Select(4);
  engine.WorkingModel() = ConfigModel{};
  AddPlanned(kRaid5, {{0, 0}, {0, 1}, {0, 2}});
  engine.Wizard().wizard_mode = kWizardNew;
  engine.Spares() = SpareList{1, {16}};
  const size_t before = JournalMark();
  ASSERT_EQ(engine.WriteConfiguration(1), 0);
  std::vector<std::string> sent = Commands(before);
  std::erase_if(sent, [](const std::string &s) {
    return s == "sub 197" || s == "sub 1" || s == "sub 208" || s.rfind("sub 203", 0) == 0;
  });
  // Clear, the three drives, then the drive's record in the group of the
  // third drive (0xC002), then the hot spare.
  EXPECT_EQ(sent, (std::vector<std::string>{"sub 202", "sub 192", "sub 196 c002", "sub 196 c002"}));
  ASSERT_EQ(ReloadController(admin, engine, controller), 0);
  EXPECT_EQ(admin.m_LogicalDriveCount, 1u);
  EXPECT_EQ(admin.m_HotSpareCount, 1u);
}

TEST_F(ConfigWrite, EditDeletesRewritesPolicyAndReusesFreedDrives) {
  const uint8_t controller = Select(4);
  FromAsRead();
  AddPlanned(kRaid1, {{0, 3}, {0, 4}});
  engine.Wizard().wizard_mode = kWizardAdd;
  engine.Spares() = SpareList{1, {16}};
  ASSERT_EQ(engine.WriteConfiguration(1), 0);
  ASSERT_EQ(ReloadController(admin, engine, controller), 0);
  ASSERT_EQ(admin.m_HotSpareCount, 1u);

  // Keep drive 0 with write-back, delete drive 1 and make a stripe of its
  // drives, and remove the hot spare.
  FromAsRead();
  ConfigModel &w = engine.WorkingModel();
  w.logical_drive_count = 1;
  w.logical_drives[0].raid |= kWriteBackBit;
  AddPlanned(kRaid0, {{0, 3}, {0, 4}});
  WizardState &wizard = engine.Wizard();
  wizard.wizard_mode = kWizardEdit;
  wizard.ExistingLogicalDriveCount = 1;
  wizard.DeletedLogicalDrives = {1};
  wizard.WriteCacheChanged = 1;
  wizard.RemovedSpares = {admin.m_HotSpares[0].device_id};
  engine.Spares() = SpareList{};
  ASSERT_EQ(engine.WriteConfiguration(1), 0);
  EXPECT_TRUE(wizard.DeletedLogicalDrives.empty());
  EXPECT_TRUE(wizard.RemovedSpares.empty());
  EXPECT_EQ(wizard.WriteCacheChanged, 0);

  ASSERT_EQ(ReloadController(admin, engine, controller), 0);
  ASSERT_EQ(admin.m_LogicalDriveCount, 2u);
  EXPECT_EQ(admin.m_LogicalDrives[1].raid & 0x7F, kRaid0);
  EXPECT_EQ(admin.m_HotSpareCount, 0u);
  ASSERT_EQ(admin.GetLogDevParameter(controller, 0), 0);
  EXPECT_EQ(admin.m_Buffer[156 + 7] & 0x38, 0x10) << "write-back";
}

TEST_F(ConfigWrite, ControlAndHostPortBytesOfTheImage) {
  const uint8_t controller = Select(2);
  FromAsRead();
  struct Case {
    uint16_t firmware;
    uint8_t control;
  } cases[] = {{1378, 0x80}, {1379, 0x20}};
  for (const Case &c : cases) {
    engine.SetCurrentController(c.firmware, kKindImage4468);
    ASSERT_EQ(engine.WriteConfiguration(0), 0);
    EXPECT_EQ(RawImage(controller, 4468)[11], c.control) << c.firmware;
  }
  engine.Wizard().SelectedTopology = 3;
  ASSERT_EQ(engine.WriteConfiguration(0), 0);
  std::array<uint8_t, 64> page{};
  ASSERT_EQ(admin.SendQrcCmd(61, controller, 0, 0, 0, 0, page), 0);
  EXPECT_EQ((page[36] >> 4) & 7, 3);

  // The new interface's topology is in the parameter block.
  const uint8_t pair = Select(4);
  FromAsRead();
  engine.Wizard().wizard_mode = kWizardNone;
  engine.Wizard().SelectedTopology = 1;
  ASSERT_EQ(engine.WriteConfiguration(0), 0);
  ASSERT_EQ(admin.GetControllerParameter(pair), 0);
  EXPECT_EQ((admin.m_Buffer[156 + 13] >> 4) & 7, 1);
}

TEST_F(ConfigWrite, ThreeBusyAnswersShowOneBox) {
  Select(2);
  FromAsRead();
  Inject(SimId(2), "opcode", 0x60, 0x8106, 3);
  const uint64_t slept = clock->slept_ms;
  boxes.ExpectBox("Error code : 106.\nController is busy. Please stop I/O and try again.", plat::IDOK);
  EXPECT_EQ(engine.WriteConfiguration(0), 0x106);
  EXPECT_EQ(clock->slept_ms - slept, 3000u);
}

TEST_F(ConfigWrite, NoWriteAfterAFailedRead) {
  const uint8_t controller = Select(2);
  Inject(SimId(2), "opcode", 0x61, 0x8105, 2);
  const size_t before = JournalMark();
  EXPECT_EQ(engine.MakeHotSpare(controller, 3, 4194304), 1);
  EXPECT_NE(engine.SetWriteCachePolicy(controller, false, 0, true), 0);
  EXPECT_EQ(engine.WriteConfiguration(0), kStatusNoImage);
  const std::vector<std::string> sent = Commands(before);
  EXPECT_EQ(std::count(sent.begin(), sent.end(), "old 96"), 0);
  EXPECT_EQ(std::count(sent.begin(), sent.end(), "old 97"), 2);
}

TEST_F(ConfigWrite, AProbeBetweenReadAndWriteLeavesTheKeptBytes) {
  const uint8_t controller = Select(2);
  FromAsRead();
  std::span<uint8_t> image = engine.GetConfigImageBuffer();
  const std::array<uint8_t, 8> marker{1, 2, 3, 4, 5, 6, 7, 8};
  std::copy(marker.begin(), marker.end(), image.begin());
  ASSERT_EQ(engine.WriteConfiguration(0), 0);
  ASSERT_EQ(engine.ReadConfiguration(controller, 0), 0);
  EXPECT_EQ(engine.ProbeDevice(3, 0, controller), 0); // INQUIRY data lands beside the image
  ASSERT_EQ(engine.WriteConfiguration(0), 0);
  const std::vector<uint8_t> raw = RawImage(controller, 4468);
  EXPECT_TRUE(std::equal(marker.begin(), marker.end(), raw.begin()));
}

TEST_F(ConfigWrite, StripeChangeOfA4468Controller) {
  const uint8_t controller = Select(2);
  WizardState &wizard = engine.Wizard();
  wizard.active = true;
  wizard.ControllerStripeSize = 32;
  const size_t before = JournalMark();
  EXPECT_EQ(engine.PrepareStripeSizeChange(engine.GetConfigImageBuffer()), 1);
  const std::vector<std::string> lines = JournalSince(before);
  ASSERT_EQ(CountOld(lines, 0x60), 1u);
  EXPECT_NE(lines.back().find(" 11 74 "), std::string::npos) << "4468 bytes: " << lines.back();
  FromAsRead();
  ASSERT_EQ(engine.WriteConfiguration(0), 0);
  std::array<uint8_t, 64> page{};
  ASSERT_EQ(admin.SendQrcCmd(61, controller, 0, 0, 0, 0, page), 0);
  EXPECT_EQ(page[6], 4);
}

// The stripe change clears the controller before the commit; when the
// commit is then refused three times, the image as read goes back.
TEST_F(ConfigWrite, ARefusedCommitAfterTheStripeClearRestoresTheConfiguration) {
  const uint8_t controller = Select(2);
  const ConfigModel before = engine.AsReadModel();
  ASSERT_EQ(before.logical_drive_count, 1);
  WizardState &wizard = engine.Wizard();
  wizard.active = true;
  wizard.ControllerStripeSize = 32;
  FromAsRead();
  AddPlanned(kRaid1, {{0, 3}, {0, 4}});
  ASSERT_EQ(engine.PrepareStripeSizeChange(engine.GetConfigImageBuffer()), 1);
  Inject(SimId(2), "opcode", 0x60, 0x8106, 3);
  boxes.ExpectBox("Error code : 106.\nController is busy. Please stop I/O and try again.", plat::IDOK);
  EXPECT_EQ(engine.WriteConfiguration(0), 0x106);
  EXPECT_EQ(engine.LastWriteRestore(), common::SnapshotRestore::kRestored);
  ASSERT_EQ(ReloadController(admin, engine, controller), 0);
  ExpectReadBackEqual(before);
}

// A hot spare and a cache policy on a new-interface controller, after an
// opened configuration: only the spare's record and the drive's
// parameters reach the controller, never a clear.
TEST_F(ConfigWrite, NewInterfaceSpareAndPolicySendOnlyTheirCommands) {
  const uint8_t controller = Select(4);
  engine.Wizard().wizard_mode = kWizardOpenConfiguration;
  const size_t before = JournalMark();
  ASSERT_EQ(engine.MakeHotSpare(controller, 3, 4194304), 0); // 0:3
  ASSERT_EQ(engine.SetWriteCachePolicy(controller, false, 0, true), 0);
  std::vector<std::string> sent = Commands(before);
  const std::set<std::string> reads{"sub 1", "sub 3", "sub 197", "sub 204", "sub 206", "sub 208"};
  std::erase_if(sent, [&](const std::string &s) { return reads.count(s) || s.rfind("old", 0) == 0; });
  ASSERT_EQ(sent.size(), 2u) << testing::PrintToString(sent);
  EXPECT_EQ(sent[0].rfind("sub 196", 0), 0u) << sent[0];
  EXPECT_EQ(sent[1], "sub 207");

  ASSERT_EQ(ReloadController(admin, engine, controller), 0);
  EXPECT_EQ(admin.m_LogicalDriveCount, 1u);
  EXPECT_EQ(admin.m_HotSpareCount, 2u);
  ASSERT_EQ(admin.GetLogDevParameter(controller, 0), 0);
  EXPECT_EQ(admin.m_Buffer[156 + 7] & 0x38, 0x10) << "write-back";
}

// A new configuration whose second logical drive is refused after the
// clear: the configuration as read (its drive with its codes, the hot
// spare) is written back and reads back as before.
TEST_F(ConfigWrite, ARefusedCreateAfterTheClearWritesTheConfigurationBack) {
  const uint8_t controller = Select(4);
  const ConfigModel before = engine.AsReadModel();
  ASSERT_EQ(before.logical_drive_count, 1);
  ASSERT_EQ(admin.m_HotSpareCount, 1u);
  FromAsRead();
  AddPlanned(kRaid1, {{0, 3}, {0, 4}});
  engine.Wizard().wizard_mode = kWizardNew;
  engine.Spares() = SpareList{};
  Inject(SimId(4), "sub-opcode", 196, 0x8106, 1, 1);
  boxes.ExpectBox("Error returned by firmware. Error code : 0x8106.", plat::IDOK);
  EXPECT_NE(engine.WriteConfiguration(1), 0);
  EXPECT_EQ(engine.LastWriteRestore(), common::SnapshotRestore::kRestored);
  ASSERT_EQ(ReloadController(admin, engine, controller), 0);
  ExpectReadBackEqual(before);
  EXPECT_EQ(admin.m_HotSpareCount, 1u);
}

TEST_F(ConfigWrite, AFailedAddDeclaresTheHotSpareAgain) {
  const uint8_t controller = Select(4);
  ASSERT_EQ(admin.m_HotSpareCount, 1u);
  FromAsRead();
  AddPlanned(kRaid1, {{0, 3}, {0, 4}});
  engine.Wizard().wizard_mode = kWizardAdd;
  engine.Spares() = SpareList{};
  Inject(SimId(4), "sub-opcode", 196, 0x8106, 1);
  boxes.ExpectBox("Error returned by firmware. Error code : 0x8106.", plat::IDOK);
  EXPECT_NE(engine.WriteConfiguration(1), 0);
  ASSERT_EQ(ReloadController(admin, engine, controller), 0);
  EXPECT_EQ(admin.m_LogicalDriveCount, 1u);
  ASSERT_EQ(admin.m_HotSpareCount, 1u);
  EXPECT_EQ(admin.m_HotSpares[0].channel, 1);
}

} // namespace
} // namespace linktest
