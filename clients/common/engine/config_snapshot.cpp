#include "clients/common/engine/config_snapshot.h"

namespace common {

SnapshotWrite WriteOverSnapshot(const SnapshotSteps &steps) {
  SnapshotWrite out;
  if ((out.status = steps.take()) != 0) return out;
  bool changed = false;
  out.status = steps.apply(changed);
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

} // namespace common
