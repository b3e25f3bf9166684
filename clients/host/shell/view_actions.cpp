/*
 * Turns an event's view action number into its effects on the views, driven by a table with one
 * row per action. ApplyViewAction finds the row, changes the controller's activity entry, then
 * sets the application's pending refresh and last posts a window message if the row names one.
 * Unknown actions, and all actions while there is no Global Status view, do nothing. A new action
 * needs a row at its position in the table and a higher upper bound in FindViewAction.
 */
#include "clients/host/shell/view_actions.h"

#include "clients/host/engine/client_messages.h"
#include "clients/platform/window_messages.h"

namespace host {
namespace {

using A = ViewAction;

// Indexed by action - 1.
constexpr ViewAction kViewActions[20] = {
    /* 1 state events     */ {A::kKeep, 0, 1, false, A::kNoPost, 0, A::kNoParam},
    /* 2 physical drives  */ {A::kKeep, 0, 3, false, A::kNoPost, 0, A::kNoParam},
    /* 3 rebuild started  */ {A::kSetLong, common::kLongOpRebuild, 3, true, A::kNoPost, 0, A::kNoParam},
    /* 4 rebuild started  */ {A::kSetUnlessBusy, common::kLongOpRebuild, 3, true, A::kNoPost, 0, A::kNoParam},
    /* 5 rebuild over     */
    {A::kSetLong, 0, 3, true, A::kStatusWhenCurrent, WM_REBUILD_COMPLETED, A::kChannelTarget},
    /* 6 rebuild cancel   */
    {A::kSetLong, 0, 3, true, A::kStatusWhenCurrent, WM_REBUILD_CANCELLED, A::kChannelTarget},
    /* 7 rebuild error    */
    {A::kSetLong, 0, 3, true, A::kStatusWhenCurrent, WM_REBUILD_SOURCE_FAILED, A::kChannelTarget},
    /* 8 new disk failed  */
    {A::kSetLong, 0, 3, true, A::kStatusWhenCurrent, WM_REBUILD_FAILED, A::kChannelTarget},
    /* 9 drive failed     */ {A::kSetLong, 0, 0, true, A::kNoPost, 0, A::kNoParam},
    /* 10 request sense   */ {A::kKeep, 0, 0, false, A::kErrorTable, WM_ERROR_TABLE_REQUEST_SENSE, A::kNoParam},
    /* 11 check started   */
    {A::kSetUnlessBusy, common::kLongOpConsistencyCheck, 1, true, A::kNoPost, 0, A::kNoParam},
    /* 12 check finished  */
    {A::kSetLong, 0, 1, true, A::kStatusWhenCurrent, WM_CC_COMPLETED, A::kLogicalDrive},
    /* 13 check cancelled */
    {A::kSetLong, 0, 1, true, A::kStatusWhenCurrent, WM_CC_CANCELLED, A::kLogicalDrive},
    /* 14 check error     */
    {A::kSetLong, 0, 1, true, A::kStatusWhenCurrent, WM_CC_FAILED_WITH_ERRORS, A::kLogicalDrive},
    /* 15 check failed    */
    {A::kSetLong, 0, 1, true, A::kStatusWhenCurrent, WM_CC_FAILED, A::kLogicalDrive},
    /* 16 initialisation  */ {A::kMarkRefresh, 0, 1, true, A::kNoPost, 0, A::kNoParam},
    /* 17 expand started  */ {A::kSetWhenIdle, common::kLongOpOther, 1, true, A::kNoPost, 0, A::kNoParam},
    /* 18 expand over     */ {A::kSetLong, 0, 1, true, A::kNoPost, 0, A::kNoParam},
    /* 19 bad blocks      */ {A::kKeep, 0, 0, false, A::kErrorTable, WM_ERROR_TABLE_BAD_BLOCKS, A::kNoParam},
    /* 20 bad data blocks */ {A::kKeep, 0, 0, false, A::kStatusAlways, WM_BAD_DATA_BLOCKS, A::kLogicalDrive},
};

void ChangeActivity(const ViewAction &a, common::CControllerActivity &entry) {
  switch (a.activity) {
  case A::kKeep: break;
  case A::kSetLong: entry.longOperation = a.long_operation; break;
  case A::kSetUnlessBusy:
    // This asks the entry's own IsBusy, whereas kSetWhenIdle below looks at longOperation alone.
    if (!entry.IsBusy()) entry.longOperation = a.long_operation;
    break;
  case A::kSetWhenIdle:
    // An operation already recorded is kept, so an expansion start does not overwrite a rebuild.
    if (entry.longOperation == 0) entry.longOperation = a.long_operation;
    break;
  case A::kMarkRefresh: entry.SetRefreshPending(1); break;
  }
}

} // namespace

const ViewAction *FindViewAction(uint32_t action) {
  // Actions count from 1 and the table from 0; the lower bound keeps action 0 from wrapping to a
  // huge index.
  return action >= 1 && action <= 20 ? &kViewActions[action - 1] : nullptr;
}

void ApplyViewAction(CClientApp &app, uint32_t action, int index, uint32_t address,
                     const proto::KivsEventInfo &event) {
  const ViewAction *a = FindViewAction(action);
  CGlobalStatus *status = app.m_GlobalStatus;
  if (!a || !status) return;
  // Leaves before the pending refresh and the post too, not just the activity change. Each row
  // that changes activity sets needs_listed, so the index passed to UpdateControllerActivity below
  // is not negative; keep that true for new rows.
  if (a->needs_listed && index < 0) return;
  const uint8_t controller = event.hdr.ctl;
  if (a->activity != A::kKeep)
    status->UpdateControllerActivity(index, address, controller,
                                     [a](common::CControllerActivity &entry) { ChangeActivity(*a, entry); });
  // A row with 0 must not wipe out a refresh that an earlier event left pending.
  if (a->pending_refresh) app.m_PendingRefresh = a->pending_refresh;

  // Channel and target share one number, the channel in the higher byte: channel 2, target 5 gives
  // 2 * 256 + 5 = 517.
  const uintptr_t wparam = a->param == A::kChannelTarget   ? uintptr_t(event.hdr.chn) * 256 + event.hdr.tgt
                           : a->param == A::kLogicalDrive ? event.hdr.lun
                                                           : 0;
  // The server index goes in the upper 16 bits and the controller in the low byte: index 3,
  // controller 1 gives 0x30001. An unlisted server gives 0xFFFF0001 for that controller; the cast
  // to unsigned comes before the shift so that 0xFFFF does not overflow a signed int.
  const intptr_t lparam = intptr_t(uint32_t(index < 0 ? 0xFFFF : index) << 16 | controller);
  switch (a->post) {
  case A::kNoPost: break;
  case A::kStatusWhenCurrent:
    // Events of other servers still changed their activity entry above; only the notice is held
    // back.
    if (index == app.m_CurrentServer) plat::PostWindowMessage(status->MessageTarget(), a->message, wparam, lparam);
    break;
  case A::kStatusAlways: plat::PostWindowMessage(status->MessageTarget(), a->message, wparam, lparam); break;
  case A::kErrorTable:
    // The row's message goes to the controller view's window, not to the Global Status view, and
    // is dropped while no Error Table is open.
    if (app.m_ErrorTableOpen) plat::PostWindowMessage(app.m_ControllerView.window, a->message, wparam, lparam);
    break;
  }
}

} // namespace host
