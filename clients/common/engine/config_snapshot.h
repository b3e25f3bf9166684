// A configuration write that may take something off the controller (clear
// it, delete a logical drive, turn a drive into a spare) before it builds
// the new configuration. The configuration as it stands is taken and the
// new one built before anything is sent; when a step fails after the
// controller was changed, what was taken is written back, and the caller
// learns whether the controller again holds it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace common {

enum class SnapshotRestore : uint8_t {
  kUntouched, // the write succeeded, or failed before it changed the controller
  kRestored,  // it failed after a change; the configuration taken is back
  kLost,      // it failed after a change and so did the write-back
};

struct SnapshotWrite {
  int status = 0; // 0, or the failing step's status
  SnapshotRestore restore = SnapshotRestore::kUntouched;
};

struct SnapshotSteps {
  // Takes the configuration as it stands and checks and builds everything
  // the write sends. 0, or a status that stops the write before any send.
  std::function<int()> take;
  // Sends the new configuration; sets changed once a step that takes
  // something off the controller has been sent. 0 or the failing status.
  std::function<int(bool &changed)> apply;
  // Writes back what take took. 0 or the failing status.
  std::function<int()> write_back;
};

// Runs take, then apply, then (after a failure that followed a change)
// write_back. The status is take's or apply's; write_back's only shows in
// restore (kLost).
SnapshotWrite WriteOverSnapshot(const SnapshotSteps &steps);

// The sentence a failed write's box adds about the configuration taken:
// empty when the controller was not changed.
std::string RestoreNotice(SnapshotRestore restore);

// A failed write's box text with RestoreNotice on a line of its own when
// the controller was changed.
std::string WithRestoreNotice(const std::string &text, SnapshotRestore restore);

// What a controller holds, counted from a read; unknown when the read
// failed.
struct HeldConfiguration {
  bool known = false;
  int logical_drives = 0;
  int hot_spares = 0;
};

// ChangedConfigurationText: the box that goes with the wizard closed
// because the controller no longer holds the configuration the wizard
// read (another writer, or a failed commit, changed it; or it could not be
// read): what the controller holds now.
std::string ChangedConfigurationText(const std::string &wizard_name, const HeldConfiguration &held);

} // namespace common
