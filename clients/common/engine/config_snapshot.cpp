/*
 * Runs a configuration write through steps the caller supplies and words the outcome for a message
 * box. WriteOverSnapshot yields a restore value that WithRestoreNotice turns into an extra line,
 * using the sentence RestoreNotice picks. ChangedConfigurationText stands apart and works from
 * counts alone; nothing here keeps state between calls.
 */
#include "clients/common/engine/config_snapshot.h"

namespace common {

SnapshotWrite WriteOverSnapshot(const SnapshotSteps &steps) {
  SnapshotWrite out;
  if ((out.status = steps.take()) != 0) return out;
  bool changed = false;
  out.status = steps.apply(changed);
  // A failure alone does not trigger the write-back: an apply that fails with changed still false
  // leaves restore at kUntouched.
  if (out.status == 0 || !changed) return out;
  out.restore = steps.write_back() == 0 ? SnapshotRestore::kRestored : SnapshotRestore::kLost;
  return out;
}

std::string RestoreNotice(SnapshotRestore restore) {
  switch (restore) {
  case SnapshotRestore::kRestored: return "The configuration the controller held before has been written back.";
  case SnapshotRestore::kLost:
    return "The configuration the controller held before could not be written back: the controller may hold no "
           "configuration now.";
  case SnapshotRestore::kUntouched: break;
  }
  return {};
}

std::string WithRestoreNotice(const std::string &text, SnapshotRestore restore) {
  const std::string notice = RestoreNotice(restore);
  return notice.empty() ? text : text + "\n" + notice;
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
  // One drive and two spares give "1 logical drive and 2 hot spares"; no drive and one spare give
  // "no logical drive and 1 hot spare".
  if (held.logical_drives == 0 && held.hot_spares == 0) holds = "no configuration";
  else if (held.hot_spares == 0) holds = Counted(held.logical_drives, "logical drive", "logical drives");
  else
    holds = (held.logical_drives == 0 ? std::string("no logical drive")
                                      : Counted(held.logical_drives, "logical drive", "logical drives")) +
            " and " + Counted(held.hot_spares, "hot spare", "hot spares");
  return "The controller's configuration has changed since " + wizard_name + " read it, so " + wizard_name +
         " has been closed.\nThe controller now holds " + holds + ".";
}

} // namespace common
