/*
 * Wraps a configuration change in a snapshot: Run hands WriteOverSnapshot the steps to take, apply
 * and write back, and all of them share held_. ClearAll and Changed serve the apply step by
 * reporting whether the controller still holds what was read.
 */
#include "clients/host/link/held_groups.h"

#include <algorithm>

#include "clients/common/engine/config_stream.h"
#include "clients/host/link/server_connection.h"
#include "clients/platform/clock.h"

namespace host {

namespace {
// A controller busy with other work refuses a configuration command with
// status 0x106 (0x8106 on the new interface): the write-back is tried
// three times, a second apart.
constexpr uint16_t kControllerBusy = 0x106;
constexpr int kWriteBackTries = 3;
constexpr uint32_t kWriteBackRetryMs = 1000;
constexpr uint16_t kMaxGroups = 64;
} // namespace

common::SnapshotWrite HeldGroupsWrite::Run(const std::function<int()> &check,
                                           const std::function<int(bool &changed)> &apply) {
  common::SnapshotSteps steps;
  steps.take = [&] {
    // A missing check counts as passed.
    if (const int checked = check ? check() : 0; checked != 0) return checked;
    return c_.ReadGroupStreams(held_);
  };
  steps.apply = apply;
  steps.write_back = [this] { return WriteBack(); };
  return common::WriteOverSnapshot(steps);
}

int HeldGroupsWrite::ClearAll(bool &changed) {
  const int cleared = c_.ClearAllGroups();
  // A failed clear may still have removed groups. With three groups held and two counted
  // afterwards, changed is true; a count that cannot be read is taken as a change as well.
  changed = cleared == 0 || c_.RefreshConfigGroupCount() != 0 || c_.m_ConfigGroupCount != held_.size();
  return cleared;
}

bool HeldGroupsWrite::Changed() {
  std::vector<std::vector<uint8_t>> now;
  return c_.ReadGroupStreams(now) != 0 || now != held_;
}

int HeldGroupsWrite::WriteBack() {
  int result = 0;
  for (int attempt = 1; attempt <= kWriteBackTries; ++attempt) {
    if (attempt > 1) (clock_ ? *clock_ : plat::DefaultClock()).SleepMs(kWriteBackRetryMs);
    // Reset so that a busy status left by an earlier command cannot cause another try.
    c_.m_LastFirmwareStatus = 0;
    // The count may be stale after a refused write: every group goes.
    result = c_.RefreshConfigGroupCount();
    if (result == 0) result = c_.ClearAllGroups();
    for (const std::vector<uint8_t> &group : held_)
      if (result == 0 && !group.empty()) result = c_.CreateNewConf(group);
    // The mask drops bit 15, so 0x8106 and 0x106 both compare as busy. Any other failure ends the
    // tries at once.
    if (result == 0 || (c_.m_LastFirmwareStatus & 0x7FFF) != kControllerBusy) break;
  }
  return result;
}

// Groups without records are left out, so a position in the result need not be the group's number.
std::vector<std::vector<uint8_t>> LastReadGroups(const CServerConnection &connection) {
  std::vector<std::vector<uint8_t>> groups;
  for (uint16_t group = 0; group < kMaxGroups; ++group)
    if (const std::vector<uint8_t> *last = connection.LastReadGroupRecords(group))
      groups.emplace_back(last->begin(), last->begin() + ptrdiff_t(common::stream::ValidLength(*last)));
  return groups;
}

bool HeldGroupsWrite::MatchesLastRead() const { return Matches(LastReadGroups(c_)); }

} // namespace host
