/*
 * Starts the chosen drives on the controller one after another, then sends one command whose
 * record and parameters depend on the wizard's mode. The selection's flags are first turned into
 * drive numbers and channel/target pairs, which the record builders take. A failure at either
 * stage is shown in a box before its nonzero result goes back, so the caller need not tell it
 * again.
 */
#include "clients/san/link/zova_requests.h"

#include <cstdio>
#include <string>
#include <vector>

#include "clients/san/link/link_texts.h"
#include "clients/san/link/server_connection.h"

namespace san {
namespace {

constexpr uint8_t kFormMove = 1, kFormClone = 2, kFormMigration = 3;

// Without an interaction the text is dropped; the caller's return value still carries the failure.
void Box(CServerConnection &link, const std::string &text) {
  if (plat::Interaction *ui = link.Context().interaction) {
    plat::BoxRequest box;
    box.text = text;
    box.icon = plat::BoxIcon::Error;
    ui->ShowBox(box);
  }
}

} // namespace

int SendZovaRequest(CServerConnection &link, uint8_t controller, int mode, const ZovaSelection &s,
                    int targets_per_channel) {
  std::vector<uint8_t> numbers;
  std::vector<ZovaMigration> migrated;
  // Runs upward, so numbers[0], which a move sends as its parameter, is the lowest selected drive.
  for (size_t i = 0; i < kZovaLogicalDrives && numbers.size() < size_t(kZovaMaxLogicalDrives); ++i)
    if (s.logical_drives[i]) {
      numbers.push_back(uint8_t(i));
      migrated.push_back({uint8_t(i), uint8_t(s.new_raid[i])});
    }
  std::vector<ZovaDrive> drives;
  // The check also keeps the division below from dividing by zero.
  if (targets_per_channel > 0)
    for (size_t slot = 0; slot < kZovaDevices && drives.size() < size_t(kZovaMaxDevices); ++slot) {
      if (!s.devices[slot]) continue;
      // With 15 targets per channel, slot 17 gives channel 1, target 2.
      const ZovaDrive d{uint8_t(slot / size_t(targets_per_channel)), uint8_t(slot % size_t(targets_per_channel))};
      if (link.StartDeviceCmd(controller, d.channel, d.target, kStartForZova) != 0) {
        char text[160];
        std::snprintf(text, sizeof text, "%s\n\n%s: %d, %s: %d", "Start device failed, can not continue.", "Channel",
                      d.channel, "Target", d.target);
        Box(link, text);
        return 1;
      }
      drives.push_back(d);
    }
  int result = 0;
  if (mode == kWizardMigration) {
    MigrationRequestBytes r = MigrationRequest(migrated, drives);
    result = link.SendQrcCmd(kOpOnlineExpansion, controller, 0, 0, kFormMigration, 0, r);
  } else {
    CloneMoveRequestBytes r = CloneMoveRequest(numbers, drives);
    // A move sends just the first part of the record that a clone sends whole.
    if (mode == kWizardMoveArray)
      result = link.SendQrcCmd(kOpOnlineExpansion, controller, numbers.empty() ? 0 : numbers[0], 0, kFormMove, 0,
                               std::span<uint8_t>(r).first(kMoveRequestSize));
    else
      result = link.SendQrcCmd(kOpOnlineExpansion, controller, 0, 0, kFormClone, 0, r);
  }
  if (result == 0) return 0;
  char text[96];
  std::snprintf(text, sizeof text, texts::kServerError, unsigned(result));
  Box(link, text);
  return result;
}

} // namespace san
