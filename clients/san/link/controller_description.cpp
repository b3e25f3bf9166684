/*
 * Derives a controller's limits from its firmware number and sub-kind, hands the filled
 * description to the engine and the connection, and loads the stripe size the pages and the wizard
 * share. SetDescriptionLimits has to run before EngineLimitsOf and PublishToConnection, because
 * those two only copy what it stored. The description and the device cells are single objects
 * returned by reference, so all callers work on the same state. The stripe functions read the
 * connection's reply buffer straight after the command that filled it.
 */
#include "clients/san/link/controller_description.h"

#include <algorithm>

#include "clients/san/link/server_connection.h"
#include "protocol/kivs_passthru.h"

namespace san {

namespace {

constexpr uint16_t kFirstFsiFirmware = 1635;
constexpr uint16_t kFirstFamily2 = 787;
constexpr uint8_t kSubKind6 = 6;
constexpr uint8_t kStripeCodeFallback = 8; // 64 KB
constexpr size_t kLogDevStripeCode = 6;    // byte of the logical-device information
constexpr size_t kParameterRecord = 32;    // the old parameter record in the buffer
constexpr size_t kParameterStripe = 6;     // its stripe byte, in units of 8 KB
constexpr int kCacheLineSameAsStripe = 2;

// The search stops at the shorter of StripeSizeCount and the table's length, so a count that is
// too large cannot read past the array. In 8, 16, 32, 64 a size of 32 gives 2; an unlisted size
// gives 0, the same answer as a match on the first entry.
int StripeIndex(const ControllerDescription &d, uint32_t kb) {
  for (int i = 0; i < std::min<int>(d.StripeSizeCount, int(d.StripeSizeTable.size())); ++i)
    if (d.StripeSizeTable[size_t(i)] == kb) return i;
  return 0;
}

// The configuration family by firmware number: 0 below 787, 2 below 1635
// (3 with sub-kind 6), 4 from 1635.
int ConfigurationFamily(uint16_t firmware_number, uint8_t sub_kind) {
  if (firmware_number >= kFirstFsiFirmware) return kKindFsi;
  if (firmware_number < kFirstFamily2) return kKindOld;
  return sub_kind == kSubKind6 ? kKindSubKind6 : kKindImage4468;
}

} // namespace

void SetDescriptionLimits(ControllerDescription &d, uint16_t firmware_number, uint8_t sub_kind) {
  const bool fsi = firmware_number >= kFirstFsiFirmware;
  d.MaxArrays = fsi ? 64 : 32;
  d.MaxSpansPerLogicalDrive = fsi ? 16 : 4;
  d.MaxDrivesPerArray = fsi ? 16 : 8;
  d.ConfigurationKind = ConfigurationFamily(firmware_number, sub_kind);
  // Tests the kind stored just above, so the two assignments must keep their order.
  d.MaxLogicalDrives = d.ConfigurationKind == 1 || d.ConfigurationKind == kConfigKindFsi ? 32 : 8;
}

// The names shift on the way to the engine: MaxArrays becomes max_drive_groups and
// MaxLogicalDrives becomes max_arrays. Firmware 1635 therefore yields 64 drive groups and 32
// arrays.
EngineLimits EngineLimitsOf(const ControllerDescription &d, uint8_t type_code) {
  EngineLimits limits;
  limits.firmware_number = d.FirmwareNumber;
  limits.controller_kind = uint8_t(d.ConfigurationKind);
  limits.fsi = d.ConfigurationKind == kConfigKindFsi;
  limits.max_drive_groups = d.MaxArrays;
  limits.max_array_drives = d.MaxDrivesPerArray;
  limits.max_span_arrays = d.MaxSpansPerLogicalDrive;
  limits.max_arrays = d.MaxLogicalDrives;
  limits.channel_count = d.ChannelCount;
  limits.targets_per_channel = d.TargetsPerChannel;
  limits.controller_type = type_code;
  return limits;
}

void PublishToConnection(const ControllerDescription &d, CServerConnection &c) {
  c.m_FirmwareNumber = d.FirmwareNumber;
  c.m_Family = d.ConfigurationKind;
  c.m_FeatureWord = d.ControllerCapabilityWord;
  c.m_NewInterface = d.FsiMode;
  // Hands over the address of the description's own table, so the description must outlive the
  // connection's use of it.
  c.m_StripeSizes = d.StripeSizeTable.data();
  c.m_StripeSizeCount = d.StripeSizeCount;
  // Takes MaxArrays, 32 or 64, and not the description's MaxLogicalDrives; SelectController stores
  // the same 32 or 64 here.
  c.m_MaxLogicalDrives = d.MaxArrays;
  c.m_MaxSpans = d.MaxSpansPerLogicalDrive;
  c.m_MaxArrayDrives = d.MaxDrivesPerArray;
  c.m_TargetsPerChannel = d.TargetsPerChannel;
  c.m_ControllerLogicalDriveCount = d.ControllerLogicalDriveCount;
  c.m_GroupCount = d.ConfigurationPresent;
  c.m_LongOpRunning = d.LongOpRunning;
}

ControllerDescription &TheControllerDescription() {
  static ControllerDescription description;
  return description;
}

DeviceCellTable &DeviceCells() {
  static DeviceCellTable cells;
  return cells;
}

void LoadControllerStripeSize(CServerConnection &c, ControllerDescription &d, WizardState *wizard,
                              int *stripe_index, int *cache_line_index) {
  uint32_t kb = 0;
  if (d.FsiMode) {
    uint8_t code = kStripeCodeFallback;
    // A controller without logical drive 0 (none yet, or another client
    // deleted it) refuses the read: the fallback is its answer, no box.
    c.m_QuietFirmwareError = 1;
    if (c.GetLogDevInfoValid(uint8_t(c.Context().current_controller.load()), 0) == 0)
      code = c.m_Buffer[proto::kNcmdData + kLogDevStripeCode];
    kb = CServerConnection::DecodeSizeCode(code);
  } else if (c.ReadControllerParameterBlock(uint8_t(c.Context().current_controller.load())) != 0) {
    d.ControllerStripeSize = d.SavedStripeSize = 0;
    if (wizard) wizard->ControllerStripeSize = 0;
    if (stripe_index) *stripe_index = 0;
    // On this path the cache-line index is 0 as well, not the 2 that a successful load gives.
    if (cache_line_index) *cache_line_index = 0;
    return;
  } else {
    // A byte of 2 gives 16 KB, which the default table holds at index 1.
    kb = uint32_t(c.m_Buffer[kParameterRecord + kParameterStripe]) * 8;
  }
  d.ControllerStripeSize = d.SavedStripeSize = kb;
  if (wizard) wizard->ControllerStripeSize = kb;
  SelectControllerStripeIndex(d, stripe_index, cache_line_index);
}

void SelectControllerStripeIndex(ControllerDescription &d, int *stripe_index, int *cache_line_index) {
  const int index = StripeIndex(d, d.ControllerStripeSize);
  // A size missing from the table makes CurrentStripeSize the first entry, 8 KB by default, while
  // ControllerStripeSize keeps the value that was read.
  d.CurrentStripeSize = d.StripeSizeTable[size_t(index)];
  if (stripe_index) *stripe_index = index;
  if (cache_line_index) *cache_line_index = kCacheLineSameAsStripe;
}

} // namespace san
