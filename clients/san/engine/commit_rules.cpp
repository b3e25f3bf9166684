#include "clients/san/engine/commit_rules.h"

#include <algorithm>

#include "clients/san/engine/engine_types.h"

namespace san {
namespace {

constexpr uint8_t kTopologyBits = 0x70; // bits 4-6 of the parameter byte
constexpr int kPlannedDrives = 32;

} // namespace

bool IsExpansionCommit(int mode) {
  return mode == kWizardExpand || mode == kWizardAssistedExpand || mode == kWizardAutoExpand ||
         mode == kWizardExpandDetails;
}

bool WriteBackQuestionNeeded(uint32_t mask, const LogicalDriveTable &planned) {
  if (mask != 0) return true;
  for (int i = 0; i < kPlannedDrives; ++i) {
    const LogicalDriveEntry &e = planned[size_t(i)];
    if (e.logical_size != 0 && e.defined == 1 && e.write_back != 0) return true;
  }
  return false;
}

bool ResetWanted(int mode, uint32_t controller_stripe_kb, uint32_t applied_stripe_kb, int selected_topology,
                 std::optional<uint8_t> current_topology) {
  const bool new_layout = mode == kWizardNew || mode == kWizardOpenConfiguration || mode == kWizardAssistedNew;
  if (new_layout && controller_stripe_kb != 0 && controller_stripe_kb != applied_stripe_kb) return true;
  if (selected_topology == kTopologyUnchanged) return false;
  if (!current_topology) return true;
  return (*current_topology & kTopologyBits) != ((uint32_t(selected_topology) << 4) & kTopologyBits);
}

bool ResetAfterWrite(uint16_t firmware_number, bool wanted) {
  return firmware_number <= kResetAlwaysFirmware || wanted;
}

bool SameConfiguration(const ConfigModel &a, const ConfigModel &b) {
  if (a.logical_drive_count != b.logical_drive_count || !(a.devices == b.devices)) return false;
  // Entries past the count are left over from earlier reads.
  const int count = std::min<int>(a.logical_drive_count, kMaxModelLogicalDrives);
  for (int d = 0; d < count; ++d)
    if (!(a.logical_drives[size_t(d)] == b.logical_drives[size_t(d)])) return false;
  return true;
}

namespace {

std::string Counted(int n, const char *one, const char *many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

} // namespace

std::string ChangedConfigurationText(const std::string &wizard_name, const HeldConfiguration &held) {
  if (!held.known)
    return wizard_name + " has been closed: the configuration the controller holds now could not be read.";
  std::string holds;
  if (held.logical_drives == 0 && held.hot_spares == 0) holds = "no configuration";
  else if (held.hot_spares == 0) holds = Counted(held.logical_drives, "logical drive", "logical drives");
  else
    holds = (held.logical_drives == 0 ? std::string("no logical drive")
                                      : Counted(held.logical_drives, "logical drive", "logical drives")) +
            " and " + Counted(held.hot_spares, "hot spare", "hot spares");
  return "The controller's configuration has changed since " + wizard_name + " read it, so " + wizard_name +
         " has been closed.\nThe controller now holds " + holds + ".";
}

} // namespace san
