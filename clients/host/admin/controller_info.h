// What the Controller Information dialogs (array controller and host
// adapter) and the non-disk Device Information dialog read and show,
// without widgets: the texts by control id, the caption and the buttons.
// The dialogs (controller_info_dlg.h) bind their controls to these.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "clients/host/link/controller_info_replies.h"

namespace host {

struct CClientApp;

struct InfoView {
  std::string caption;
  std::vector<std::pair<int, std::string>> texts; // control id, text
  // Controller dialogs: "Controller Options..." (372) enabled and shown;
  // the BIOS box ("Can't get BIOS version info.") is due.
  bool options_enabled = false;
  bool options_shown = true;
  bool bios_missing = false;
  // Device summary: the "Enclosure Status:" group and its three boxes
  // (fan, power, temperature).
  bool enclosure = false;
  int fan = 0, power = 0, temperature = 0;
  // The text of a control, "" when none was set.
  std::string Text(int id) const;
};

inline constexpr const char *kNoBiosVersion = "Can't get BIOS version info.";

// GetBiosVersionEntry: the BIOS entry of the current controller's flash
// descriptor (old interface: opcode 43 through the current controller);
// none without an administrator or when the read or the entry fails. The
// new interface's descriptor read is not in this client yet: none there.
std::optional<BiosEntry> GetBiosVersionEntry(CClientApp &app);

// Each load: 0, or -1 when a reply the dialog needs failed (the dialog then
// ends with the server's connection error, nothing more sent).
int LoadPciControllerInfo(CClientApp &app, InfoView &view);
int LoadHostAdapterInfo(CClientApp &app, InfoView &view);
// kind: the device cell's display kind the opener passes (13-15: an
// enclosure processor, whose state boxes the old interface shows).
int LoadDeviceSummary(CClientApp &app, uint8_t channel, uint8_t target, uint8_t lun, int kind, InfoView &view);

} // namespace host
