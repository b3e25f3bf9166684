/*
 * Decides, from plain values, what a configuration commit has to ask, do and report. The functions
 * hold no state and do not call one another; the caller passes results on, such as the answer of
 * ResetWanted to ResetAfterWrite and the numbers from MarkedInitializations to ResetFailedText.
 */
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

// Entries that a size or RAID conversion marked as defined 2 do not raise the question; a nonzero
// mask does so without a look at the table.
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
  // A controller stripe of 0 is not compared. This test comes before the topology ones, so an
  // unchanged topology cannot cancel a reset that the stripe size needs.
  if (new_layout && controller_stripe_kb != 0 && controller_stripe_kb != applied_stripe_kb) return true;
  if (selected_topology == kTopologyUnchanged) return false;
  if (!current_topology) return true;
  // Selected topology 3 becomes 0x30; a current byte of 0xB5 masks to 0x30 as well, so no reset is
  // wanted.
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

std::vector<uint32_t> MarkedInitializations(const LogicalDriveTable &planned) {
  std::vector<uint32_t> numbers;
  for (int i = 0; i < kPlannedDrives; ++i) {
    const LogicalDriveEntry &e = planned[size_t(i)];
    if (e.logical_size != 0 && e.initialise != 0) numbers.push_back(e.number);
  }
  return numbers;
}

std::string ResetFailedText(const std::string &reset_text, const std::vector<uint32_t> &not_started) {
  std::string text = "The configuration has been written to the controller, but the controller reset it needs has "
                     "failed.";
  if (!reset_text.empty()) text += "\n" + reset_text;
  if (not_started.empty()) return text;
  std::string numbers;
  // Joins the numbers as a sentence: 1, 2, 3 become "1, 2 and 3", and a single number stands
  // alone.
  for (size_t i = 0; i < not_started.size(); ++i)
    numbers += (i == 0 ? "" : i + 1 == not_started.size() ? " and " : ", ") + std::to_string(not_started[i]);
  const bool one = not_started.size() == 1;
  return text + (one ? "\nThe initialisation of logical drive " : "\nThe initialisations of logical drives ") +
         numbers + (one ? " has" : " have") + " not been started: start " + (one ? "it" : "them") +
         " with Initialize Logical Drives once the controller has been reset.";
}

} // namespace san
