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

} // namespace san
