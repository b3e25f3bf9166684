// The current controller's description and its device cells, program-wide:
// the controller window's reload writes them; the engine, the wizard and
// the dialogs read them. Part of the description is also kept in the
// current connection (its request forms depend on it) and in the engine's
// limits; PublishDescription copies it there.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "clients/san/engine/array_items.h"
#include "clients/san/engine/engine_types.h"

namespace san {

class CServerConnection;
class ConfigEngine;

inline constexpr int kMaxCellChannels = 6;
inline constexpr int kMaxCellTargets = 126;
inline constexpr int kDeviceCellCount = kMaxCellChannels * kMaxCellTargets; // 756

// The four stripe sizes (KB) the pages offer.
inline constexpr std::array<uint16_t, 4> kStripeSizeTable = {8, 16, 32, 64};

// Configuration kinds (the connection's family codes).
inline constexpr int kConfigKindOld = 0;     // firmware number below 787
inline constexpr int kConfigKind787 = 2;     // 787 to 1634
inline constexpr int kConfigKindSubKind6 = 3; // the same with controller sub-kind 6
inline constexpr int kConfigKindFsi = 4;     // from 1635

struct ControllerDescription {
  uint8_t ChannelCount = 0;       // clamped to 6
  uint8_t TargetsPerChannel = 0;  // clamped to 126
  uint8_t ChannelFaultMask = 0;   // bit i: channel i crossed out
  uint16_t ControllerLogicalDriveCount = 0;
  uint16_t ControllerCapabilityWord = 0; // bit 0 battery backup, bit 8 the new interface
  uint16_t FirmwareNumber = 0;
  int FsiMode = 0;
  uint16_t ConfigurationPresent = 0;
  std::array<uint16_t, 4> StripeSizeTable = kStripeSizeTable;
  int StripeSizeCount = 4;
  uint32_t AppliedStripeSize = 0; // KB; 0 until known
  int MaxArrays = 32;             // drive groups: 32, 64 from 1635
  int MaxSpansPerLogicalDrive = 4;
  int MaxDrivesPerArray = 8;
  int ConfigurationKind = kConfigKindOld;
  int MaxLogicalDrives = 8;       // 32 for kinds 1 and 4
  int LongOpRunning = 0;
  int ReloadedDeviceCount = 0;
  std::vector<uint8_t> LunList;   // logical-unit byte of each disk found
  DeviceRecordTable DeviceInfoTable{}; // by slot number
  // The stripe sizes the pages and the wizard share (KB).
  uint32_t ControllerStripeSize = 0;
  uint32_t SavedStripeSize = 0;
  uint32_t CurrentStripeSize = 0;

  // The slot number of a device (channel x TargetsPerChannel + target).
  int SlotOf(int channel, int target) const { return channel * TargetsPerChannel + target; }
};

// The limits by firmware number and sub-kind: MaxArrays, spans, drives per
// array, ConfigurationKind (3 replaces 2 for sub-kind 6) and
// MaxLogicalDrives.
void SetDescriptionLimits(ControllerDescription &description, uint16_t firmware_number, uint8_t sub_kind);

// The engine's limits of the description (type_code: the controller's).
EngineLimits EngineLimitsOf(const ControllerDescription &description, uint8_t type_code);

// Copies the connection's share: firmware number, family, capability word,
// new-interface flag, stripe table, the three limits, targets per channel,
// logical-drive count, group count and long-operation mark.
void PublishToConnection(const ControllerDescription &description, CServerConnection &connection);

ControllerDescription &TheControllerDescription();

// DeviceCells: the 6 x 126 drive slots; channel c, target t is entry
// c x 126 + t whatever the controller's targets per channel.
using DeviceCellTable = std::array<CDiskItem, kDeviceCellCount>;
DeviceCellTable &DeviceCells();
inline CDiskItem &DeviceCell(int channel, int target) {
  return DeviceCells()[size_t(channel * kMaxCellTargets + target)];
}

// LoadControllerStripeSize: the controller's stripe size into the
// description's three stripe values and wizard's ControllerStripeSize
// (when given). New interface: logical drive 0's stripe code (byte 6 of
// its information), 64 KB when it cannot be read; older: the parameter
// block's byte 6 x 8 KB, and a failed read makes everything 0. The index
// of the size in the stripe table (0 when absent) and the cache-line
// index 2 ("same as the stripe") come back.
void LoadControllerStripeSize(CServerConnection &connection, ControllerDescription &description,
                              WizardState *wizard, int *stripe_index, int *cache_line_index);
// SelectControllerStripeIndex: the same indices for the stripe size known.
void SelectControllerStripeIndex(ControllerDescription &description, int *stripe_index, int *cache_line_index);

} // namespace san
