// Configuration transactions: one editable copy of the current image per
// controller, identified, timed out when idle.
#include "kel/config_image.h"
#include "platform/trace.h"

#include "platform/host_devices.h"

namespace {

// Time in seconds of the begin or of the last successful check, per controller. It has meaning
// only while currentTransaction for that controller is not -1.
std::array<int64_t, KEL_MAX_CONTROLLERS> transactionTime{};
// Seconds, shared by all controllers and read at each check, so a new value also applies to
// transactions already open.
int32_t transactionTimeout = 600;
// One counter serves all controllers, so an id handed out for one does not match a transaction
// opened on another.
int32_t nextTransactionId = 0;

void endTransaction(uint32_t controller) {
  KelLock lock(controller);
  kelTransactionImage(controller).reset();
  kelState().currentTransaction[controller] = -1;
}

// The limit itself still counts as alive: with 600, a transaction idle for 600 seconds goes on and
// one idle for 601 has expired.
bool expired(uint32_t controller, int64_t now) { return now - transactionTime[controller] > transactionTimeout; }

} // namespace

int64_t kelNowSeconds() { return int64_t(host::hostDevices().monotonicMs() / 1000); }

uint32_t kelBeginConfig(int32_t &id, uint32_t controller) {
  int64_t now = kelNowSeconds();
  if (!kelValidController(controller)) return KEL_ERR_INVALID_CONTROLLER;
  // A reference, so the -1 stored by endTransaction and the new id below both land in this slot.
  int32_t &open = kelState().currentTransaction[controller];
  if (open != -1) {
    // No timer ends an idle transaction. It holds the controller until a call such as this one
    // finds it expired and clears it away.
    if (!expired(controller, now)) return KEL_ERR_INVALID_TRANSACTION_ID;
    endTransaction(controller);
  }
  KelLock lock(controller);
  const auto &current = kelCurrentImage(controller);
  if (!current) {
    KelTraceLog(KEL_TRACE_CLASS_ERROR,
                "kelBeginConfig: Global data structure uninitialized - Must call kelRefreshConfig first!!!\n");
    return KEL_ERR_UNINITIALIZED_BUFFER;
  }
  kelTransactionImage(controller) = kelCopyConfig(*current);
  id = nextTransactionId++;
  open = id;
  transactionTime[controller] = now;
  return KEL_OK;
}

// Indexes by controller without a range check, so callers must have validated it. The test for -1
// keeps an id of -1 from matching when nothing is open.
uint32_t kelCheckTransaction(int32_t id, uint32_t controller) {
  int32_t open = kelState().currentTransaction[controller];
  if (open == -1 || open != id) return KEL_ERR_INVALID_TRANSACTION_ID;
  int64_t now = kelNowSeconds();
  if (expired(controller, now)) {
    // The timeout is reported once; the slot is then -1, and the same id is afterwards refused as
    // invalid.
    endTransaction(controller);
    return KEL_ERR_TRANSACTION_TIMED_OUT;
  }
  // Each successful check restarts the idle period.
  transactionTime[controller] = now;
  return KEL_OK;
}

uint32_t kelCancelConfig(int32_t id, uint32_t controller) {
  if (!kelCheckController(controller, "kelCancelConfig")) return KEL_ERR_INVALID_CONTROLLER;
  int32_t open = kelState().currentTransaction[controller];
  if (open == -1 || open != id) return KEL_ERR_INVALID_TRANSACTION_ID;
  endTransaction(controller);
  return KEL_OK;
}

uint32_t kelUndoConfigChanges(int32_t id, uint32_t controller) {
  if (!kelCheckController(controller, "kelUndoConfigChanges")) return KEL_ERR_INVALID_CONTROLLER;
  if (uint32_t rc = kelCheckTransaction(id, controller)) return rc;
  KelLock lock(controller);
  const auto &current = kelCurrentImage(controller);
  auto &copy = kelTransactionImage(controller);
  if (!current || !copy) return KEL_ERR_UNINITIALIZED_BUFFER;
  // Only the copy is replaced; the transaction keeps its id and stays open.
  copy = kelCopyConfig(*current);
  return KEL_OK;
}

uint32_t kelSetTransactionTimeout(int32_t seconds) {
  if (seconds <= 0) return KEL_ERR_INVALID_PARAMETER;
  transactionTimeout = seconds;
  return KEL_OK;
}

uint32_t kelClearConfig(int32_t id, uint32_t controller) {
  if (!kelCheckController(controller, "kelClearConfig")) return KEL_ERR_INVALID_CONTROLLER;
  int32_t open = kelState().currentTransaction[controller];
  if (open == -1 || open != id) return KEL_ERR_INVALID_TRANSACTION_ID;
  {
    KelLock lock(controller);
    auto &copy = kelTransactionImage(controller);
    if (!copy) return KEL_ERR_UNINITIALIZED_BUFFER;
    // Stops at the first group that cannot be deleted; groups handled before it are not restored
    // here.
    for (uint32_t g = 0; g < copy->groupCount; ++g)
      if (copy->groups[g])
        if (uint32_t rc = kelDeleteGroup(id, controller, g)) return rc;
  }
  kelSetRealTimeClock(controller);
  return KEL_OK;
}
