// Fixture controllers for the configuration engine: limits, disks, models
// built piece by piece, and an engine started on them through the fake port.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

#include "clients/san/engine/config_engine.h"
#include "tests/clients/san_engine_tests/fake_port.h"

namespace enginetest {

// An old-interface controller (kind 2, firmware 1400): 8 drives per array,
// 8 arrays, spans over 4 arrays, 128-block allocation unit by default.
inline san::EngineLimits OldLimits(uint8_t channels = 2, uint8_t targets = 8) {
  return san::EngineLimits::ForController(1400, false, channels, targets, 0);
}

// A new-interface (FSI) controller, firmware 1700.
inline san::EngineLimits FsiLimits(uint8_t channels = 2, uint8_t targets = 16) {
  return san::EngineLimits::ForController(1700, false, channels, targets, 0);
}

// A present disk the controller knows (it is not probed).
inline san::DeviceRecord Disk(uint32_t size, uint8_t state_code = 1) {
  san::DeviceRecord record;
  record.present = 1;
  record.peripheral_type = san::kPeripheralDisk;
  record.state_code = state_code;
  record.size = size;
  return record;
}

// Blocks of a disk whose size after the 16-block reserve is exactly mb MB.
constexpr uint32_t DiskOfMb(uint32_t mb) { return mb * 2048 + 16; }

// The size of the 500 MB disks the edit and rebuild tests describe.
inline constexpr uint32_t kDiskBlocks = 1024000;

// One piece of a span: the drive and its extent.
struct Piece {
  uint8_t channel;
  uint8_t target;
  uint32_t start;
  uint32_t size;
};

// Appends a logical drive to model; spans[s][a] is arm a's piece of span s.
inline void AddDrive(san::ConfigModel &model, uint8_t number, uint8_t raid,
                     const std::vector<std::vector<Piece>> &spans) {
  san::ConfigLogicalDrive &drive = model.logical_drives[model.logical_drive_count++];
  drive = san::ConfigLogicalDrive{};
  drive.number = number;
  drive.state = 1;
  drive.raid = raid;
  drive.arm_count = static_cast<uint8_t>(spans.empty() ? 0 : spans[0].size());
  drive.head = 15;
  for (size_t s = 0; s < spans.size(); ++s)
    for (size_t a = 0; a < spans[s].size(); ++a) {
      const Piece &piece = spans[s][a];
      drive.arms[a].extent_count = static_cast<uint8_t>(spans.size());
      drive.arms[a].extents[s] = san::ModelExtent{piece.channel, piece.target, {}, piece.start, piece.size};
    }
}

// Marks a device as described by model.
inline void Describe(san::ConfigModel &model, uint16_t device, uint32_t size, uint8_t state = san::kDeviceOnline) {
  san::ModelDevice &entry = model.devices[device];
  entry.present = 1;
  entry.flags = san::kModelDeviceDiskFlags;
  entry.state = state;
  entry.size = size;
}

class EngineTest : public testing::Test {
protected:
  FakeControllerPort port;
  std::unique_ptr<san::ConfigEngine> engine = std::make_unique<san::ConfigEngine>(port);

  // Selects a controller as the controller window does, hands in its disks
  // and starts the engine on controller 0. Returns InitConfigurationEngine's result.
  int Start(const san::EngineLimits &limits, const std::map<uint16_t, san::DeviceRecord> &disks) {
    engine->SetEngineLimits(limits);
    engine->SetCurrentController(limits.firmware_number, limits.controller_kind);
    port.targets = limits.targets_per_channel;
    std::vector<san::DeviceRecord> records(san::kMaxDevices);
    for (const auto &[device, record] : disks)
      records[device] = record;
    EXPECT_EQ(engine->SetControllerDevices(records), 0);
    if (limits.fsi)
      port.firmware_words[0] = 0x0300;
    return engine->InitConfigurationEngine(0);
  }

  // n equal disks on devices 0 .. n-1.
  static std::map<uint16_t, san::DeviceRecord> Disks(int n, uint32_t size) {
    std::map<uint16_t, san::DeviceRecord> disks;
    for (int d = 0; d < n; ++d)
      disks[static_cast<uint16_t>(d)] = Disk(size);
    return disks;
  }

  void SetGroups(const std::vector<std::vector<uint16_t>> &groups) {
    san::DriveGroupList &list = engine->DriveGroups();
    list.fill(san::DriveGroupEntry{});
    for (size_t g = 0; g < groups.size(); ++g) {
      list[g].count = static_cast<uint16_t>(groups[g].size());
      std::copy(groups[g].begin(), groups[g].end(), list[g].devices.begin());
    }
  }
};

} // namespace enginetest
