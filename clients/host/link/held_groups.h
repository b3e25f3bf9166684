// A configuration write over what a new-interface controller holds: every
// configuration group's records are read before anything is sent, and
// when the write fails after it took something off the controller (a
// clear, a released group, a deleted device), the groups read are written
// back, so that a refusal never leaves the controller emptied unseen.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "clients/common/engine/config_snapshot.h"

namespace plat {
class Clock;
}

namespace host {

class CServerConnection;

// The groups the connection's last configuration read got, as
// HeldGroupsWrite reads them: each group's records up to their valid end,
// in group order.
std::vector<std::vector<uint8_t>> LastReadGroups(const CServerConnection &connection);

class HeldGroupsWrite {
public:
  // clock: the second between write-back tries (the system clock when null).
  HeldGroupsWrite(CServerConnection &connection, plat::Clock *clock) : c_(connection), clock_(clock) {}

  // Runs check (0 goes on; else its status stops everything before a
  // send), reads every group (its failure stops likewise), then apply,
  // which sets changed once it has taken something off the controller.
  // After a failure that followed a change the groups read go back:
  // every group cleared, then each created again, tried three times a
  // second apart while the controller answers busy (0x106). The status is
  // check's, the read's or apply's; restore says whether the groups are
  // back (common::SnapshotRestore).
  common::SnapshotWrite Run(const std::function<int()> &check, const std::function<int(bool &changed)> &apply);

  // For apply: every group of the controller cleared (ClearAllGroups).
  // 0 or the failing status; changed is set when a group went, also by a
  // clear that stopped half way.
  int ClearAll(bool &changed);

  // For apply, after a failed step that may or may not have reached the
  // controller: true unless every group reads again as it was read before
  // (a failed read counts as a change).
  bool Changed();

  // True when the groups read are the ones the connection's tables were
  // last read from (the records as the last configuration read got them),
  // so that what the tables describe is what the controller holds.
  bool MatchesLastRead() const;
  // True when the groups read are groups (as LastReadGroups gives them).
  bool Matches(const std::vector<std::vector<uint8_t>> &groups) const { return held_ == groups; }

private:
  int WriteBack();

  CServerConnection &c_;
  plat::Clock *clock_;
  std::vector<std::vector<uint8_t>> held_;
};

} // namespace host
