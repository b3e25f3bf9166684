/*
 * Gathers the values for three information dialogs and formats them as texts keyed by control id,
 * without touching a widget. Each load sends its requests, decodes the reply from the connection's
 * buffer and only then replaces the caller's view, so a failed load leaves that view as it was.
 * The array controller's load also looks for a BIOS version in the flash descriptor; a failure
 * there is flagged in the view and does not fail the load. The old and new interfaces differ in
 * where the device limit, bus width and transfer rate come from.
 */
#include "clients/host/admin/controller_info.h"

#include <array>
#include <cstdio>

#include "clients/host/link/device_texts.h"
#include "clients/host/link/flash_descriptor.h"
#include "clients/host/link/server_connection.h"
#include "clients/host/shell/client_app.h"
#include "clients/host/shell/ui_text.h"
#include "protocol/kivs_passthru.h"

namespace host {
namespace {
constexpr size_t kControllerRecordSize = 1024;
constexpr uint8_t kOldFlashOpcode = 43;
constexpr uint8_t kCdRom = 5;
constexpr uint32_t kCdRomRatedFirmware = 1028;
constexpr int kFirstEnclosureKind = 13, kLastEnclosureKind = 15;

std::string Number(unsigned value) { return std::to_string(value); }

// The format must take a string, an int and two more strings in that order, since snprintf cannot
// check it here. Text beyond 255 characters is cut.
std::string Format(const char *format, const std::string &a, int b, const std::string &c, const std::string &d) {
  char text[256];
  std::snprintf(text, sizeof text, format, a.c_str(), b, c.c_str(), d.c_str());
  return text;
}

std::string ServerName(CClientApp &app) {
  return app.m_GlobalStatus ? app.m_GlobalStatus->GetServerName(size_t(app.m_CurrentServer.load())) : std::string();
}

// The current controller's type code from the server's controller list.
uint8_t CurrentTypeCode(CClientApp &app) {
  if (!app.m_GlobalStatus) return 0;
  for (const ControllerListEntry &e : app.m_GlobalStatus->GetControllers(size_t(app.m_CurrentServer.load())))
    if (e.controller == app.m_CurrentController) return e.type_code;
  // 0 belongs to neither family that LoadHostAdapterInfo tests for, so an unknown controller gets
  // no options button.
  return 0;
}

// Without a status object the controller counts as idle.
bool Busy(CClientApp &app) {
  return app.m_GlobalStatus &&
         app.m_GlobalStatus->GetControllerActivity(app.m_CurrentServer, app.m_CurrentController).IsBusy();
}

// A rate of 0 reads ASYNC, so callers can pass a computed rate without testing it first.
std::string RateText(int rate) { return rate ? std::to_string(rate) + " MB/Sec" : "ASYNC"; }
} // namespace

std::string InfoView::Text(int id) const {
  for (const auto &[control, text] : texts)
    if (control == id) return text;
  return {};
}

// Both branches end in FindBiosEntry on the descriptor's bytes and differ in how those are
// fetched: ReadFlashDescriptor on the new interface, a command to the current controller on the
// old one.
std::optional<BiosEntry> GetBiosVersionEntry(CClientApp &app) {
  CServerConnection &link = app.Link();
  if (link.m_NewInterface) {
    // Only an administrator reads the flash (its image records).
    if (!app.m_Administrator) return std::nullopt;
    FlashDescriptor descriptor;
    // A refusal is told once, by the dialog's own box.
    link.m_Quiet = 1;
    if (ReadFlashDescriptor(link, descriptor) != 0) return std::nullopt;
    return FindBiosEntry(descriptor.bytes);
  }
  // Opcode 43 reads the descriptor with the parameter bytes 1 and 2.
  std::array<uint8_t, 16> record{kOldFlashOpcode, 1, 2};
  record[8] = 1; // data goes with the command
  std::vector<uint8_t> descriptor(kFlashDescriptorSize);
  if (app.SendCurrentControllerIoctl(record, descriptor) != 0) return std::nullopt;
  return FindBiosEntry(descriptor);
}

int LoadPciControllerInfo(CClientApp &app, InfoView &view) {
  CServerConnection &link = app.Link();
  const uint8_t controller = app.m_CurrentController;
  uint32_t max_devices = 0;
  const bool new_interface = link.m_NewInterface != 0;
  if (new_interface) {
    if (link.GetControllerInfo() != 0) return -1;
    // This record has to be used before the next request, whose reply goes into the same buffer.
    max_devices = MaxTargetsOfChannels(std::span<const uint8_t>(&link.m_Buffer[proto::kNcmdData], kControllerRecordSize));
  }
  if (link.GetControllerInfoNew(controller) != 0) return -1;
  const std::optional<ControllerInfoReply> r = DecodeControllerInfo(link.m_Buffer);
  if (!r) return -1;
  // The old interface derives the limit from the decoded reply instead: 15 targets per channel on
  // 2 channels give 30.
  if (!new_interface) max_devices = uint32_t(r->targets_per_channel) * r->channels;
  // Nothing below can fail the load, so the caller's old view may be dropped now.
  view = InfoView{};
  view.options_enabled = app.m_Administrator != 0;
  // The numbers are the control ids under which the dialog looks up its labels. The flash size is
  // shifted from bytes to whole kilobytes: 1048576 >> 10 reads 1024 KB.
  view.texts = {{375, Number(r->physical_devices)},
                {1541, Number(r->logical_drives)},
                {376, Number(r->channels)},
                {119, CacheText(*r)},
                {121, FirmwareText(*r)},
                {204, Number(r->flash_bytes >> 10) + " KB"},
                {202, Number(max_devices)},
                {203, Number(r->max_logical_drives)},
                {1736, YesNoText(r->battery)},
                {378, InterruptText(*r)},
                {1737, Number(r->bus_number)},
                {1539, Number(r->slot)},
                {1950, BusTypeName(r->bus_type)},
                {1945, HostBusWidthText(*r)},
                {1947, HostBusSpeedText(*r)},
                {1715, r->model}};
  view.caption = Format("Controller Information (%s, Controller-%d, %s, %s)", ServerName(app), controller, "",
                        app.GetCurrentServerOsName());
  // Without an entry, control 1791 gets no text and keeps the label's initial one, and the flag
  // lets the opener show the warning box.
  if (const std::optional<BiosEntry> bios = GetBiosVersionEntry(app))
    view.texts.emplace_back(1791, BiosVersionText(*bios));
  else
    view.bios_missing = true;
  return 0;
}

// Sends the same request on both interfaces, unlike the array controller's load. Its device limit
// is targets per channel times device_multiplier, so 16 and 2 give 32.
int LoadHostAdapterInfo(CClientApp &app, InfoView &view) {
  CServerConnection &link = app.Link();
  const uint8_t controller = app.m_CurrentController;
  if (link.GetControllerInfoNew(controller) != 0) return -1;
  const std::optional<ControllerInfoReply> r = DecodeControllerInfo(link.m_Buffer);
  if (!r) return -1;
  view = InfoView{};
  // A busy controller greys the options here, while the array controller's load looks at the
  // administrator flag alone.
  view.options_enabled = app.m_Administrator != 0 && !Busy(app);
  char caption[256];
  std::snprintf(caption, sizeof caption, "Controller Information (%s, Controller-%d, %s)", ServerName(app).c_str(),
                controller, app.GetCurrentServerOsName().c_str());
  view.caption = caption;
  view.texts = {{375, Number(r->physical_devices)},
                {376, Number(r->channels)},
                {121, FirmwareText(*r)},
                {204, Number(r->flash_bytes >> 10) + " KB"},
                {378, InterruptText(*r)},
                {202, Number(unsigned(r->targets_per_channel) * r->device_multiplier)},
                {1539, Number(r->slot)},
                {1737, Number(r->bus_number)},
                {1950, BusTypeName(r->bus_type)},
                {1945, HostBusWidthText(*r)},
                {1947, HostBusSpeedText(*r)},
                {1715, r->model}};
  // Only these adapters have an options dialog.
  const uint8_t family = CurrentTypeCode(app) & 0xF0;
  // Only the high four bits count, so type codes 0xB0 to 0xBF and 0xC0 to 0xCF show the button.
  view.options_shown = family == 0xC0 || family == 0xB0;
  return 0;
}

int LoadDeviceSummary(CClientApp &app, uint8_t channel, uint8_t target, uint8_t lun, int kind, InfoView &view) {
  CServerConnection &link = app.Link();
  if (link.GetPhysDeviceInfo(app.m_CurrentController, channel, target, lun) != 0) return -1;
  const std::optional<PhysDeviceReply> r = DecodePhysDevice(link.m_Buffer);
  if (!r) return -1;
  const bool new_interface = link.m_NewInterface != 0;
  view = InfoView{};
  char caption[160];
  std::snprintf(caption, sizeof caption, "%s Device Information (Channel:%d Target:%d Lun:%d)", DeviceTypeName(r->type),
                channel, target, lun);
  view.caption = caption;
  // The four yes/no texts each test one bit of flags: 0x11 sets those of controls 369 and 365 and
  // leaves 366 and 370 unset.
  view.texts = {{361, r->vendor},
                {364, r->product},
                {367, r->revision},
                {369, YesNoText(r->flags & 0x01)},
                {365, YesNoText(r->flags & 0x10)},
                {366, YesNoText(r->flags & 0x08)},
                {370, YesNoText(r->flags & 0x02)},
                {1913, "SCSI-" + std::to_string(r->ansi)}};
  if (new_interface) {
    const int width = r->new_width;
    view.texts.emplace_back(1912, FormatBusWidth(width));
    // A width of 1 divides by 10, other widths by 8: a speed of 3000 at width 1 gives 300 MB/Sec,
    // and 160 at width 16 gives 320. A product of 0 reads ASYNC.
    view.texts.emplace_back(1937, RateText(r->new_speed * width / (width == 1 ? 10 : 8)));
    view.texts.emplace_back(1934, FormatBusWidth(width));
  } else {
    const uint8_t code = uint8_t(r->old_code);
    view.texts.emplace_back(1912, FormatBusWidth(BusWidthFromFlags(r->flags)));
    // A CD-ROM on firmware numbered below 1028 gets N/A in place of a rate. Otherwise bits 2 to 4
    // of the code decide: with none set the text is ASYNC and no rate is looked up.
    if (r->type == kCdRom && link.m_FirmwareNumber < kCdRomRatedFirmware)
      view.texts.emplace_back(1937, "N/A");
    else
      view.texts.emplace_back(1937, (code & 0x1C) ? RateText(TransferRateFromCode(code)) : "ASYNC");
    // The low two bits select the width by doubling: 0, 1, 2 and 3 give 8, 16, 32 and 64.
    view.texts.emplace_back(1934, FormatBusWidth(8 << (code & 3)));
    // kind comes from the opener, not from the reply, and both ends of the range count. On the new
    // interface this test is not reached, so enclosure stays false.
    if (kind >= kFirstEnclosureKind && kind <= kLastEnclosureKind) {
      view.enclosure = true;
      view.fan = EnclosureItemState(r->fan_present, r->fan_first, r->fan_second);
      view.power = EnclosureItemState(r->power_present, r->power_first, r->power_second);
      view.temperature = EnclosureItemState(r->temperature_present, r->temperature_first, r->temperature_second);
    }
  }
  return 0;
}

} // namespace host
