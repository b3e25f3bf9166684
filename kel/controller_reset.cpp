// The controlled reset of a controller: shutdown, reset, and the wait for
// the partner controller to come back.
#include "kel/kel_frame.h"
#include "platform/trace.h"

#include "platform/device_io.h"

namespace {

// Resets a controller in a controlled way and waits for its partner to return. kelResetController
// notes the partner's state, asks for a shutdown and polls it, sends the reset with retries, then
// sleeps and polls until the partner is active, absent or back in the noted state. If the reset
// cannot be sent or the partner does not return, the shutdown is cancelled and an error comes
// back. The call blocks its thread throughout, for minutes in the worst case: 40 seconds of
// settling, then up to 100 passes of 2 seconds each.
constexpr int kShutdownStatusReads = 6;
constexpr uint32_t kShutdownStatusGapMs = 1000;
constexpr int kResetTries = 6;
constexpr uint32_t kResetGapMs = 2000;
constexpr uint32_t kResetSettleMs = 40000;
constexpr int kReturnPasses = 100;
constexpr uint32_t kReturnGapMs = 2000;
constexpr int kFailedStatePass = 20;  // a partner still failed by then will not return

// The partner state read three times in a row; the last read counts.
uint8_t settledPartnerState(uint32_t controller) {
  uint8_t state = KEL_PARTNER_UNKNOWN;
  for (int i = 0; i < 3; ++i) state = kelGetPartnerState(controller);
  return state;
}

// Returns nothing, so the caller cannot tell a finished shutdown from six reads without an answer;
// the reset follows either way. A failed status read counts as not finished yet.
void waitForShutdown(uint32_t controller) {
  for (int i = 0; i < kShutdownStatusReads; ++i) {
    // The pause stands between reads, not before the first: six reads sleep five times, 5 seconds
    // at most.
    if (i > 0) psSleepMs(kShutdownStatusGapMs);
    std::array<uint8_t, 4> status{};
    if (kelControllerShutdownStatus(controller, status) == KEL_OK && status[1] != 0) return;
  }
}

// Stops at the first success and otherwise returns the result of the last try; earlier failures
// are overwritten. Six tries sleep 2 seconds five times, 10 seconds in all.
uint32_t sendReset(uint32_t controller) {
  uint32_t rc = 0;
  for (int i = 0; i < kResetTries; ++i) {
    if (i > 0) psSleepMs(kResetGapMs);
    KelCommandBlock block{};
    block[22] = 4;
    rc = SendCommand(block, nullptr, 0, controller, KEL_DIR_NONE, kelop::RESETDEVICE);
    if (rc == 0) break;
  }
  return rc;
}

// The noted state counts as back whatever it was: a partner that was already failed before the
// reset does not hold up the wait.
bool partnerBack(uint8_t state, uint8_t noted) {
  return state == KEL_PARTNER_ACTIVE || state == KEL_PARTNER_NONE || state == noted;
}

} // namespace

uint32_t kelResetController(uint32_t controller) {
  uint32_t count = kelState().numControllers;
  if (controller >= count) {
    KelTraceLog(KEL_TRACE_CLASS_ERROR, "kelResetController: Error: Invalid controller number, %d >= %d\n",
                int(controller), int(count));
    return KEL_ERR_INVALID_CONTROLLER;
  }
  // Must be read before the shutdown and the reset, since it is the state the partner is later
  // compared with.
  uint8_t noted = kelGetPartnerState(controller);

  // A shutdown that cannot be started skips the polling but does not stop the reset.
  if (kelControllerShutdownStart(controller) == KEL_OK) waitForShutdown(controller);

  if (uint32_t rc = sendReset(controller); rc != 0) {
    KelTraceLog(KEL_TRACE_CLASS_ERROR, "kelResetController: Error: controllers not reset, SendCommand returned 0x%x\n",
                rc);
    kelControllerShutdownCancel(controller);
    return KEL_ERR_CONTROLLER_STATE;
  }

  psSleepMs(kResetSettleMs);
  for (int pass = 1; pass <= kReturnPasses; ++pass) {
    psSleepMs(kReturnGapMs);
    uint8_t state = settledPartnerState(controller);
    // The failed state ends the wait on pass 20 alone, 40 seconds into the polling; on other
    // passes it keeps waiting, unless failed was the noted state.
    if (partnerBack(state, noted) || (pass == kFailedStatePass && state == KEL_PARTNER_FAILED)) break;
  }

  // The state is read afresh because the loop may have ended by success, by the failed-state exit
  // or by running out of passes. This read alone decides between them.
  uint8_t state = settledPartnerState(controller);
  if (!partnerBack(state, noted)) {
    KelTraceLog(KEL_TRACE_CLASS_ERROR, "kelResetController: Error: controllers not reset, new controller status 0x%x\n",
                state);
    kelControllerShutdownCancel(controller);
    return KEL_ERR_CONTROLLER_STATE;
  }
  // With a partner expected, its status word is compared with 0x200. A mismatch or a failed read
  // is logged but does not change the result.
  if (noted != KEL_PARTNER_NONE) {
    std::array<uint8_t, KEL_CONTROLLER_INFO_SIZE> info;
    if (uint32_t rc = kelGetControllerInfoChecked(controller, info); rc != KEL_OK) {
      KelTraceLog(KEL_TRACE_CLASS_ERROR, "kelResetController: Error: call to kelGetControllerInfo returned 0x%x\n", rc);
    } else if (uint32_t partner = kelReadInfoWord(info, KEL_INFO_PARTNER_STATUS); partner != 0x200) {
      KelTraceLog(KEL_TRACE_CLASS_ERROR,
                  "kelResetController: Error: partner controller not active, partner status 0x%x\n", partner);
    }
  }
  kelSetRealTimeClock(controller);
  return KEL_OK;
}
