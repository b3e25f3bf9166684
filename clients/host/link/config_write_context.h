// What the connection's configuration writes read of the configuration
// engine and the wizard: the wizard mode, the edit's page values, the
// planned logical drives (LdPlan), the hot-spare list and each slot's
// usable size. The engine's side fills it (MakeConfigWriteContext); tests
// fill their own.
#pragma once

#include <cstdint>
#include <vector>

#include "clients/host/link/config_model.h"

namespace host {

struct SpareRequest {
  uint32_t slot = 0;   // channel x targets per channel + target
  bool global = true;  // false: dedicated to an array
};

struct ConfigWriteContext {
  int wizard_mode = 255;
  uint32_t drives_before = 0;       // logical drives the controller had before the edit
  uint32_t engine_drive_count = 0;  // the engine's logical-drive count
  std::vector<uint32_t> deleted;    // logical-drive numbers the edit deleted
  std::vector<SpareRequest> spares; // the engine's spare list
  LdPlanTable plan{};
  bool write_back_found = false;    // the wizard found a write-back logical drive
  uint32_t targets_per_channel = 16;
  std::vector<uint32_t> usable_sizes; // blocks, by slot
};

} // namespace host
