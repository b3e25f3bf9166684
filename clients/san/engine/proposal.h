// The Finish page's proposal without windows: the planner's configuration
// for a new configuration or added logical drives, or for an array
// expansion the request and its one new logical drive; and the summary
// the page shows.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "clients/san/engine/wizard_modes.h"

namespace san {

class ConfigEngine;

struct ProposalInputs {
  int mode = kWizardNone;
  AssistParams params{};          // CollectAssistParams of the answers
  uint32_t chosen_mb = 0;         // the Logical Drives page's capacity
  int logical_drive_count = 0;    // the Logical Drives page's count
  uint16_t stripe_kb = 0;         // the chosen stripe size, also the cache line
  uint8_t controller = 0;
  int controller_logical_drives = 0;
  int max_arrays = 0;             // the controller's disk arrays at most
  std::array<bool, 32> used_numbers{}; // logical-drive numbers the controller uses
};

struct ProposalSummary {
  int physical_drives = 0;
  int logical_drives = 0;
  uint32_t physical_mb = 0;
  uint32_t logical_mb = 0;
  int spares = 0;
  int raid = 0;
  uint32_t stripe_kb = 0;
  uint32_t cache_line_kb = 0;
  bool write_cache = false;
  bool initialise = false;
  bool details_enabled = true; // not for JBOD
  bool save_pending = false;   // something to save: drives and capacity
  bool sizes_differ = false;   // members of a proposed array differ by more than 512 blocks
};

// ProposeExpansion (modes 7 and 10): ExpandArrayInfo's new logical drive
// and, when one is wanted, its planned entry after the controller's
// drives (which the caller copied into the planned table). A mirrored
// expansion becomes RAID 0+1; the new drive takes the lowest number the
// controller does not use; with 32 logical drives none is proposed.
ProposalSummary ProposeExpansion(ConfigEngine &engine, const ProposalInputs &in);
// ProposeConfiguration (modes 5, 6, 8, 9): the planner's proposal.
ProposalSummary ProposeConfiguration(ConfigEngine &engine, const ProposalInputs &in);

// AppendProposedSpares: the proposal's hot spares after those the engine's
// list holds (as many as it has room for).
void AppendProposedSpares(ConfigEngine &engine);

// The message shown once when a proposed array mixes drive sizes.
std::string DifferentSizesText(const std::string &wizard_name);
// The blocks two members of a proposed array may differ by.
inline constexpr uint32_t kMemberSizeTolerance = 512;

} // namespace san
