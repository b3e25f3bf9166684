/*
 * Makes a controller current: it reads the controller's report, derives the family and limits,
 * stores them in the connection, and passes limits and devices to the engine before starting it.
 * The configuration read comes last, once both sides are set. The replies all arrive in the
 * connection's one buffer, so each must be used or copied before the next command is sent.
 */
#include "clients/san/link/controller_selection.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "clients/common/device_states.h"
#include "clients/san/engine/config_engine.h"
#include "clients/san/link/server_connection.h"
#include "protocol/bytes.h"
#include "protocol/kivs_passthru.h"

namespace san {

namespace {

constexpr uint16_t kFirstFamily2 = 787, kFirstFsi = 1635;
constexpr uint8_t kSubKind6 = 6;
constexpr uint16_t kFeatureNewInterface = 0x0100;
constexpr uint32_t kSmallestDevice = 4096; // blocks: smaller devices are not listed

// Controller information bytes (new interface).
constexpr size_t kInfoLogicalDrives = 160, kInfoGroups = 474;
constexpr size_t kInfoLongOps[] = {400, 402, 406, 408, 410};

// Device report bytes of the command-3 reply (header included).
constexpr size_t kDevType = 16, kDevState = 22, kDevFlags = 23, kDevVendor = 68, kDevProduct = 76, kDevRevision = 92,
                 kDevSize = 64;
constexpr uint8_t kDevConfigured = 0x01;
constexpr uint8_t kUnconfiguredState = 4;

ControllerReport ReportOf(const CServerConnection &c) {
  const auto &b = c.m_Buffer;
  ControllerReport r;
  // Bytes 0x63 and 0x06 give 0x0663, which is 1635, the first number of the newest family.
  r.firmware_number = uint16_t(b[29] << 8 | b[28]);
  r.feature_word = proto::get_u16le(&b[110]);
  r.channels = b[36];
  r.sub_kind = b[37];
  r.targets = b[38];
  r.type_code = b[109];
  return r;
}

} // namespace

int ConfigurationFamily(uint16_t firmware_number, uint8_t sub_kind) {
  // The sub-kind counts only between the two thresholds: 1634 with sub-kind 6 gives kKindSubKind6,
  // but 1635 with sub-kind 6 still gives kKindFsi.
  if (firmware_number >= kFirstFsi) return kKindFsi;
  if (firmware_number < kFirstFamily2) return kKindOld;
  return sub_kind == kSubKind6 ? kKindSubKind6 : kKindImage4468;
}

int SelectController(CServerConnection &c, ConfigEngine &engine, uint8_t controller) {
  // Set before the report is read, so the new controller stays current even when -2 is returned.
  c.Context().current_controller = controller;
  if (c.GetControllerInfoNew(controller) != 0) return -2;
  const ControllerReport report = ReportOf(c);
  const int family = ConfigurationFamily(report.firmware_number, report.sub_kind);
  const bool fsi = family == kKindFsi;
  c.m_FirmwareNumber = report.firmware_number;
  c.m_FeatureWord = report.feature_word;
  // The daemon marks every controller it drives as new-interface; an older
  // firmware still takes the old commands.
  c.m_NewInterface = (report.feature_word & kFeatureNewInterface) && fsi ? 1 : 0;
  c.m_Family = family;
  c.m_MaxLogicalDrives = fsi ? 64 : 32;
  c.m_MaxSpans = fsi ? 16 : 4;
  c.m_MaxArrayDrives = fsi ? 16 : 8;
  c.m_OverTemperatureStop = 0;
  c.m_TargetsPerChannel = report.targets;
  // Cleared ahead of the optional information read, so that a refused read does not leave the
  // previous controller's values behind.
  c.m_GroupCount = 0;
  c.m_LongOpRunning = 0;
  if (fsi) {
    c.m_QuietFirmwareError = 1;
    if (c.GetControllerInfo(controller) == 0) {
      const uint8_t *info = &c.m_Buffer[proto::kNcmdData];
      c.m_GroupCount = proto::get_u16le(info + kInfoGroups);
      c.m_ControllerLogicalDriveCount = proto::get_u16le(info + kInfoLogicalDrives);
      // Any nonzero word among the five sets the mark to 1, and a later zero word does not clear
      // it.
      for (size_t at : kInfoLongOps) c.m_LongOpRunning |= proto::get_u16le(info + at) != 0;
    }
  }

  engine.SetEngineLimits(EngineLimits::ForController(report.firmware_number, report.sub_kind == kSubKind6,
                                                     report.channels, report.targets, report.type_code));
  engine.SetCurrentController(report.firmware_number, uint8_t(family));

  // The server's device list, by channel x targets + target.
  const size_t devices = std::min<size_t>(size_t(report.channels) * report.targets, kMaxDevices);
  // A device that is skipped below leaves its record untouched, so the ones after it keep their
  // places.
  std::vector<DeviceRecord> records(devices);
  for (size_t d = 0; d < devices; ++d) {
    // With 16 targets per channel, entry 35 is channel 2, target 3. A report with no targets gives
    // zero devices, so the division by zero is never reached.
    const uint8_t channel = uint8_t(d / report.targets), target = uint8_t(d % report.targets);
    if (c.GetPhysDeviceInfo(controller, channel, target, 0) != 0) continue;
    const auto &b = c.m_Buffer;
    const uint32_t size = proto::get_u32le(&b[kDevSize]);
    // A device of exactly 4096 blocks is left out too.
    if (size <= kSmallestDevice) continue;
    DeviceRecord &r = records[d];
    r.present = 1;
    r.peripheral_type = b[kDevType];
    // The configured flag outranks the state byte: without it the state is 4 whatever the device
    // reports. New-interface states are converted so that the engine sees legacy codes from either
    // family.
    r.state_code = !(b[kDevFlags] & kDevConfigured) ? kUnconfiguredState
                   : fsi                            ? common::ConvertDeviceStateToLegacy(b[kDevState])
                                                    : b[kDevState];
    // These are fixed-width fields; no terminating zero is added by the copies.
    std::memcpy(r.revision.data(), &b[kDevRevision], 4);
    std::memcpy(r.vendor.data(), &b[kDevVendor], 8);
    std::memcpy(r.product.data(), &b[kDevProduct], 16);
    r.size = size;
  }
  engine.SetControllerDevices(records);
  // The engine starts from the limits and records set above, so it must come after them.
  if (engine.InitConfigurationEngine(controller) != 0) return 1;
  c.m_LogicalDriveCount = 0;
  return c.ReadConfiguration(controller);
}

} // namespace san
