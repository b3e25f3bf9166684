// The Finish page's configuration proposal without its window: the
// summary built from the assisted or automatic answers, with the editor on
// firmware newer than 6.09 and with the engine's planner before it, and
// what Apply hands to the commit.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "clients/host/engine/assist_settings.h"
#include "clients/host/engine/config_editor.h"

namespace host {

struct ProposalSummary {
  int raid = -1; // -1 none
  int logical_drives = 0;
  int physical_drives = 0;
  int hot_spares = 0;
  uint64_t logical_mb = 0;
  uint64_t physical_mb = 0;
  uint16_t stripe_kb = 0;
  uint16_t cache_line_kb = 0;
  int capacity_percent = 0;
  int initialise = 0;
  int write_cache = 0;
  int hot_spare = 0;
  bool built = false;
};

struct ProposalContext {
  CConfigEditor *editor = nullptr;
  ConfigEngine *engine = nullptr;
  WizardRecord *wizard = nullptr;
  uint8_t controller = 0;
  uint32_t logical_drive_count = 0; // the controller's logical drives
  bool newer609 = false;
  bool new_interface = false;
  std::string wizard_name;
  // Reads the controller view's configuration again (full: every model);
  // none: nothing to read.
  std::function<void(bool full)> reload_view;
};

// BuildProposal: the proposal of the wizard record's mode from the
// answers (the page's in modes 5 to 7, the remembered ones in 8 to 10);
// previous keeps mode 8's first proposal on older firmware. The editor's
// settings point at answers_out, which the caller keeps. Drives of
// different sizes in the planned groups are told once through the
// editor's application. An expansion on older firmware (modes 7 and 10)
// plans the logical drive of the added space in the expansion record
// (RAID code, write-back, initialise, ExpansionRowAdded) and in the
// engine's entry after the controller's logical drives.
ProposalSummary BuildProposal(const ProposalContext &c, const AssistAnswers &a, const ProposalSummary &previous,
                              FinishAnswers &answers_out);

// The proposal made the configuration the commit writes: on older
// firmware the planned entries go over the engine's table (all of it in
// modes 5 and 8, else from the existing drives on) and the edit model's
// current group is rebuilt from them. Modes 7 and 10 become 16 on newer
// firmware.
void ApplyProposal(const ProposalContext &c);

// MergeProposalForDetails (older firmware): the planner's drive groups,
// entries and spares into the engine's tables so that the Disk Arrays page
// shows them: in place of the engine's in modes 5 and 8, else after what
// the controller holds (each spare once; what finds no room is left out).
void MergeProposalForDetails(const ProposalContext &c);

} // namespace host
