// Information commands: controller information, the logical and physical
// device walks, discovery, the controller parameter block and the
// environment status.
#include "sim/commands.h"
#include "sim/cod_config.h"
#include "sim/env_pages.h"
#include "sim/pages.h"

namespace sim {

namespace {

void getControllerInfo(CommandContext &c) { c.dataIn = controllerInfoPage(c.controller, c.nowMs); }

// The next existing logical drive at or after the number asked for.
void getLogicalDrive(CommandContext &c) {
  uint16_t from = mailboxU16(c, 16);
  const LogicalDrive *next = nullptr;
  for (const auto &d : c.unit.config.drives)
    if (d.number >= from && (!next || d.number < next->number)) next = &d;
  if (!next) {
    c.status = st::kNoMoreDevices;
    return;
  }
  c.dataIn = logicalDrivePage(c.unit, *next, c.nowMs);
}

// The next present device at or after the address asked for. Option byte
// 1 clears the error counters of the device at that very address first
// (never those of a device further on).
constexpr uint8_t kClearErrors = 1;

void getPhysicalDevice(CommandContext &c) {
  Address from = mailboxDevice(c);
  Device *next = nullptr;
  for (auto &d : c.unit.devices)
    if (d.present && d.addr >= from && (!next || d.addr < next->addr)) next = &d;
  if (!next) {
    c.status = st::kNoMoreDevices;
    return;
  }
  if (c.mailbox[22] == kClearErrors && next->addr == from) {
    next->errors.fill(0);
    c.changed = true;
  }
  c.dataIn = physicalDevicePage(*next);
  c.dataIn[6] = reportedDeviceState(c.unit, *next);
  // Byte 48: the enclosure (numbered from 1) that houses the device, taken
  // as the first enclosure on its channel; 0 for none.
  for (size_t n = 0; n < c.unit.enclosures.size(); ++n)
    if (c.unit.enclosures[n].addr.channel == next->addr.channel) {
      c.dataIn[48] = uint8_t(n + 1);
      break;
    }
}

void startDiscovery(CommandContext &c) {
  c.controller.discoveryUntil = c.nowMs + c.controller.discoveryMs.value_or(c.host.discoveryMs);
}

void getControllerParameters(CommandContext &c) {
  auto &store = c.unit.stores["controller_parameters"];
  store.resize(kParameterSize);
  c.dataIn = store;
}

void getEnvStatus(CommandContext &c) { c.dataIn = envStatusPage(c.unit, c.mailbox[22]); }

constexpr CommandRow kRows[] = {
    {CommandKind::NewInterface, 1, "VQRCIOCTL_GETCONTROLLERINFO", getControllerInfo},
    {CommandKind::NewInterface, 3, "VQRCIOCTL_GETLOGDEVINFOVALID", getLogicalDrive},
    {CommandKind::NewInterface, 5, "VQRCIOCTL_GETPHYSDEVINFOVALID", getPhysicalDevice},
    {CommandKind::NewInterface, 129, "VQRCIOCTL_STARTDISCOVERY", startDiscovery},
    {CommandKind::NewInterface, 208, "VQRCIOCTL_GETCONTROLLERPARAMETER", getControllerParameters},
    {CommandKind::NewInterface, 215, "VQRCIOCTL_GETENVSTATUS", getEnvStatus},
};

} // namespace

std::span<const CommandRow> infoCommands() { return kRows; }

} // namespace sim
