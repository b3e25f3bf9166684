/*
 * Moves a LUN map between the client's image and the current controller, as drive records through
 * TransferSanMap or, below firmware number 1379, as one old-style map. Both ways return 1 or 0 and
 * report errors through Failed, so a caller only tests the result. ReadRestrictedPorts stands
 * apart: it turns the host-port topology into the port set for a restricted default map.
 */
#include "clients/san/link/lun_map.h"

#include <cstdio>
#include <span>
#include <vector>

#include "clients/san/engine/default_lun_maps.h"
#include "clients/san/engine/lun_map_builders.h"
#include "clients/san/link/commit_steps.h"
#include "clients/san/link/server_connection.h"

namespace san {

namespace {

constexpr int kFirstSanMapFirmware = 1379;
constexpr uint8_t kOpReadOldMap = 89, kOpWriteOldMap = 88;
constexpr int kOldMapTries = 3;
constexpr uint32_t kOldMapRetryMs = 1000;
// Controller statuses of a map the controller does not take.
constexpr int kInvalidMap = 0x8009, kInvalidMapFsi = 0x8109;

bool WritesLastFlag(int wizard_mode) {
  return wizard_mode != kWizardNew && wizard_mode != kWizardOpenConfiguration &&
         wizard_mode != kWizardAssistedNew && wizard_mode != kWizardAutoNew;
}

// The failure box; code is what the failed request answered.
int Failed(CServerConnection &c, uint8_t kind, int code) {
  const bool write = kind == kLunMapWrite;
  const char *reason = write && (code == kInvalidMap || code == kInvalidMapFsi) ? "Invalid LUN map" : "Unknown error";
  char text[96];
  // Only the low 16 bits are shown, so a plain -2 appears as 0xfffe.
  std::snprintf(text, sizeof text, "LUN Map %s failed, code 0x%04x, %s", write ? "write" : "read",
                unsigned(code) & 0xFFFF, reason);
  if (plat::Interaction *ui = c.Context().interaction) {
    plat::BoxRequest box;
    box.text = text;
    box.icon = plat::BoxIcon::Error;
    ui->ShowBox(box);
  }
  return 0;
}

} // namespace

int TransferLunMap(CServerConnection &c, uint8_t kind, LunMapImage &image, int wizard_mode) {
  if (c.m_FirmwareNumber < kFirstSanMapFirmware) return TransferOldLunMap(c, kind, image);
  const size_t count = c.m_NewInterface ? kLunMapDrives : kLunMap32Drives;
  for (size_t i = 0; i < count; ++i) {
    // Only the final record can carry the flag: index 31 in FSI mode, index 7 otherwise.
    const uint8_t last = kind == kLunMapWrite && i == count - 1 && WritesLastFlag(wizard_mode) ? 1 : 0;
    // The span points into image itself, so a read changes the image record by record. Record 3
    // starts at byte 432.
    std::span<uint8_t, kLunMapDriveSize> record(image.data() + i * kLunMapDriveSize, kLunMapDriveSize);
    const int result = c.TransferSanMap(kind, uint8_t(i), last, record);
    if (result == 0) continue;
    // A refusal of the pass-through leaves the controller's status behind.
    return Failed(c, kind, result == -2 && c.m_NewInterface && c.m_FirmwareStatus ? c.m_FirmwareStatus : result);
  }
  return 1;
}

int TransferOldLunMap(CServerConnection &c, uint8_t kind, LunMapImage &image) {
  const bool write = kind == kLunMapWrite;
  LunMap32 map32{};
  // The old map is built once before the tries. On a read, image is touched only after a try
  // succeeded, so a failed read leaves it as it was.
  if (write) ImageToLunMap32(map32, image);
  int result = 0;
  for (int attempt = 0; attempt < kOldMapTries; ++attempt) {
    result = c.SendQrcCmd(write ? kOpWriteOldMap : kOpReadOldMap, c.Context().current_controller.load(), 0, 0, 0, 0,
                          map32);
    if (result == 0) break;
    c.Context().clock->SleepMs(kOldMapRetryMs);
  }
  if (result != 0) return Failed(c, kind, result);
  if (!write) LunMap32ToImage(map32, image);
  return 1;
}

} // namespace san

namespace san {

uint8_t ReadRestrictedPorts(CServerConnection &c, int link_type) {
  if (link_type != 2) return RestrictedPortMask(link_type, std::nullopt);
  c.m_QuietFirmwareError = 1; // told below in the page's own words
  const std::optional<uint8_t> bits = ReadTopologyBits(c, c.Context().current_controller.load(), nullptr);
  if (!bits) {
    if (plat::Interaction *ui = c.Context().interaction) {
      plat::BoxRequest box;
      box.text = "Error in connecting selected server.";
      ui->ShowBox(box);
    }
    return RestrictedPortMask(link_type, std::nullopt);
  }
  // Only the upper four bits are passed on: 0x35 gives 3.
  return RestrictedPortMask(link_type, int(*bits >> 4));
}

} // namespace san
