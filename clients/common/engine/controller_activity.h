// CControllerActivity: five bytes per controller of a server that say
// whether a long operation or an initialisation runs on it. The event
// handler writes them on the listener thread while the user-interface
// thread reads them; each write is one byte, so each byte is an atomic of
// its own and no lock is taken.
#pragma once

#include <atomic>
#include <cstdint>

namespace common {

// longOperation values.
inline constexpr uint8_t kNoLongOperation = 0;
inline constexpr uint8_t kLongOpRebuild = 1;
inline constexpr uint8_t kLongOpConsistencyCheck = 2;
inline constexpr uint8_t kLongOpOther = 3; // an expansion
// 4, 5 and 6: the same three while a status dialog shows them.
inline constexpr uint8_t kLongOpShownOffset = 3;

// LongOperationOfRebuildStatus: the longOperation value of the operation
// byte a rebuild-status reply names (1 or 2 rebuild, 3 consistency check,
// 4 expansion or migration, 5 initialisation); kNoLongOperation for any
// other byte.
inline uint8_t LongOperationOfRebuildStatus(uint8_t operation) {
  switch (operation) {
  case 1:
  case 2: return kLongOpRebuild;
  case 3: return kLongOpConsistencyCheck;
  case 4:
  case 5: return kLongOpOther;
  default: return kNoLongOperation;
  }
}

class CControllerActivity {
public:
  // A new record must read its long-operation state first.
  CControllerActivity() = default;
  CControllerActivity(const CControllerActivity &other) { Assign(other); }
  CControllerActivity &operator=(const CControllerActivity &other) {
    Assign(other);
    return *this;
  }

  // A record whose five bytes are 0 (what an empty view answers).
  static CControllerActivity Zero() {
    CControllerActivity zero;
    zero.refreshPending = 0;
    return zero;
  }

  // IsBusy: a long operation, an initialisation or the further busy mark;
  // refreshPending alone is not busy.
  bool IsBusy() const { return longOperation != 0 || initRunning != 0 || busyMark != 0; }
  // Assign: copies all five bytes.
  void Assign(const CControllerActivity &other) {
    refreshPending = other.refreshPending.load();
    longOperation = other.longOperation.load();
    initRunning = other.initRunning.load();
    busyMark = other.busyMark.load();
    spare = other.spare.load();
  }
  // RereadsLongOperation: whether a load of the controller's logical
  // drives reads the long-operation state again: when asked to, and while
  // a long operation is marked that no status window follows (the client
  // may learn of its end by any refresh, not only by its own end event,
  // and a client started while it ran never saw it start).
  bool RereadsLongOperation() const {
    return refreshPending != 0 || (longOperation >= kLongOpRebuild && longOperation <= kLongOpOther);
  }
  void SetRefreshPending(uint8_t value) { refreshPending = value; }
  void SetInitState(uint8_t value) { initRunning = value; }
  void IncrementInit() { ++initRunning; }

  std::atomic<uint8_t> refreshPending{1}; // read the long-operation state again
  std::atomic<uint8_t> longOperation{0};  // kNoLongOperation ... 6
  std::atomic<uint8_t> initRunning{0};    // non-zero while an initialisation runs
  std::atomic<uint8_t> busyMark{0};       // never set by the clients
  std::atomic<uint8_t> spare{0};          // copied, never read
};

} // namespace common
