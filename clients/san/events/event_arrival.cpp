// What an arriving event's definition does to the controller's activity
// entry and to the refresh marks of its batch.
#include "clients/san/events/event_arrival.h"

namespace san {

// An action that sets refresh replaces the marks already held; the others leave them as they were.
void ApplyViewAction(uint32_t action, CControllerActivity *entry, uint32_t &refresh) {
  if (action == 1) refresh = kRefreshServer;
  if (action == 2) refresh = kRefreshServer | kRefreshController;
  // Actions 1 and 2 have already acted by here; everything below changes the entry.
  if (!entry) return;
  CControllerActivity &e = *entry;
  switch (action) {
  case 3:
    e.longOperation = kLongOpRebuild;
    refresh = kRefreshServer | kRefreshController;
    break;
  case 4:
    // Unlike action 3, this one yields to an operation in progress: when the entry is busy,
    // neither it nor refresh changes.
    if (!e.IsBusy()) {
      e.longOperation = kLongOpRebuild;
      refresh = kRefreshServer | kRefreshController;
    }
    break;
  case 5: case 6: case 7: case 8:
    e.longOperation = kNoLongOperation;
    refresh = kRefreshServer | kRefreshController;
    break;
  // Ends the operation without asking for a refresh, unlike the other ending actions.
  case 9: e.longOperation = kNoLongOperation; break;
  case 11:
    if (!e.IsBusy()) {
      e.longOperation = kLongOpConsistencyCheck;
      refresh = kRefreshServer;
    }
    break;
  case 12: case 13: case 14: case 15:
    e.longOperation = kNoLongOperation;
    refresh = kRefreshServer;
    break;
  case 16:
    e.refreshPending = 1;
    refresh = kRefreshServer;
    break;
  case 17:
    refresh = kRefreshServer;
    // An operation already recorded keeps its kind; only an idle entry becomes kLongOpOther,
    // though the server is refreshed either way.
    if (e.longOperation == kNoLongOperation) e.longOperation = kLongOpOther;
    break;
  case 18:
    refresh = kRefreshServer;
    e.longOperation = kNoLongOperation;
    break;
  default: break;
  }
}

} // namespace san
