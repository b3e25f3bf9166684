/*
 * Picks the LUN map that the wizard's mode calls for, writes it to the controller and then waits
 * for it to settle. SaveLunMap filters the modes, WriteForMode chooses between the working map,
 * the file's map, a default map and the controller's own map with drives added, and TransferLunMap
 * does the sending. A failure at any of these steps ends in one closing box and 0.
 */
#include "clients/san/link/lun_map_save.h"

#include <optional>

#include "clients/san/engine/lun_map_builders.h"
#include "clients/san/link/commit_steps.h"
#include "clients/san/link/lun_map.h"
#include "clients/san/link/server_connection.h"

namespace san {
namespace {

constexpr uint16_t kWwnTableFirmware = 1862;
constexpr const char *kSaveFailed = "LUN Map write failure.\nConfiguration save cannot be completed.";

void Box(CServerConnection &link, const char *text, plat::BoxIcon icon) {
  if (plat::Interaction *ui = link.Context().interaction) {
    plat::BoxRequest box;
    box.text = text;
    box.icon = icon;
    ui->ShowBox(box);
  }
}

int WriteDefault(CServerConnection &link, LunMapImage &image, const LunMapCommit &commit) {
  const bool restricted = DefaultLunMapRestricted(commit.brand_code, commit.duplex);
  // The link type and topology are asked only when the default map is restricted and the
  // controller is in FSI mode, which saves the other cases a request.
  const uint8_t ports =
      commit.fsi && restricted ? ReadRestrictedPorts(link, commit.link_type ? commit.link_type() : 0) : kPortsC0P0C1P0;
  // The default map is built in the caller's image, so the previous content of WorkingLunMap is
  // lost.
  BuildDefaultLunMap(image, commit.fsi, restricted, ports, commit.brand_code);
  return TransferLunMap(link, kLunMapWrite, image, commit.wizard_mode);
}

// The map of the mode: 1 written (or nothing to write), 0 failed.
int WriteForMode(CServerConnection &link, LunMaps &maps, const LunMapCommit &commit) {
  switch (commit.wizard_mode) {
  case kWizardNew:
  case kWizardEdit:
  case kWizardAdd:
    // A WWN table that did not reach the controller stops the commit: the
    // map would name hosts the controller no longer knows.
    if (commit.firmware_number >= kWwnTableFirmware && commit.write_wwn_table && !commit.write_wwn_table()) return 0;
    return TransferLunMap(link, kLunMapWrite, maps.WorkingLunMap, commit.wizard_mode);
  case kWizardOpenConfiguration:
    if (maps.FileLunMapPresent) return TransferLunMap(link, kLunMapWrite, maps.FileLunMap, commit.wizard_mode);
    return WriteDefault(link, maps.WorkingLunMap, commit);
  case kWizardAssistedNew:
  case kWizardAutoNew: return WriteDefault(link, maps.WorkingLunMap, commit);
  case kWizardAssistedAdd:
  case kWizardAutoAdd: {
    const int start = commit.controller_drive_count;
    // With 3 drives on the controller and entry 5 the first unused one, the range is 3 to 5.
    // Without a plan both ends are 3.
    const int end = commit.planned ? FirstUnusedEntry(*commit.planned, start) : start;
    // The controller's map is read first so that the write below sends back the existing drives'
    // entries too. If the read fails, nothing is written.
    if (!TransferLunMap(link, kLunMapRead, maps.WorkingLunMap, commit.wizard_mode)) return 0;
    AssignSequentialLuns(start, end, maps.WorkingLunMap);
    return TransferLunMap(link, kLunMapWrite, maps.WorkingLunMap, commit.wizard_mode);
  }
  }
  return 1;
}

} // namespace

int SaveLunMap(CServerConnection &link, LunMaps &maps, const LunMapCommit &commit) {
  const int m = commit.wizard_mode;
  if (m != kWizardNew && m != kWizardEdit && m != kWizardAdd && m != kWizardOpenConfiguration &&
      m != kWizardAssistedNew && m != kWizardAutoNew && m != kWizardAssistedAdd && m != kWizardAutoAdd)
    return 1; // the expansion modes have no map of their own: nothing written, nothing to settle
  if (!WriteForMode(link, maps, commit)) {
    Box(link, kSaveFailed, plat::BoxIcon::Error);
    return 0;
  }
  link.Context().clock->SleepMs(kLunMapSettleMs);
  return 1;
}

} // namespace san
