// What an event does for kiv2cl's views, by the view action of its
// definition (1-20): the controller's activity entry in the Global Status
// view, the application's pending refresh, and the notice it posts.
#pragma once

#include <cstdint>

#include "clients/host/shell/client_app.h"

namespace host {

// One row of the action table.
struct ViewAction {
  enum Activity : uint8_t {
    kKeep,         // the entry stays
    kSetLong,      // longOperation := value
    kSetUnlessBusy, // longOperation := value unless the entry is busy
    kSetWhenIdle,  // longOperation := value when it is 0
    kMarkRefresh,  // refreshPending := 1
  };
  enum Post : uint8_t {
    kNoPost,
    kStatusWhenCurrent, // to the Global Status view, for the current server only
    kStatusAlways,      // to the Global Status view (server 0xFFFF when not listed)
    kErrorTable,        // to the controller view while the Error Table sheet is open
  };
  enum Param : uint8_t { kNoParam, kChannelTarget, kLogicalDrive };

  Activity activity = kKeep;
  uint8_t long_operation = 0;
  int pending_refresh = 0;  // 0 unchanged, else 1 or 3
  bool needs_listed = false; // nothing at all unless the server is listed
  Post post = kNoPost;
  uint32_t message = 0;
  Param param = kNoParam;
};

// The row of action 1-20; none for others (they do nothing).
const ViewAction *FindViewAction(uint32_t action);

// ApplyViewAction: the action for event from the server at index of the
// Global Status view (-1: not listed) with address (network order). A
// controller past the server's entries, or a record that no longer has
// that address, changes no activity entry.
void ApplyViewAction(CClientApp &app, uint32_t action, int index, uint32_t address,
                     const proto::KivsEventInfo &event);

} // namespace host
