/*
 * Applies a change behind a snapshot: a failed take applies nothing, and only a failed apply that
 * changed something is written back.
 */
#include "clients/common/config_snapshot.h"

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

} // namespace common
