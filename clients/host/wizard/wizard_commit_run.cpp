/*
 * Gathers the settings for the final write from the application and the wizard's answers, wraps
 * the steps that touch windows and devices in hooks, and hands both to ApplyWizardConfiguration.
 * The hooks that use the view hold a guarded pointer and do nothing once it is gone.
 */
#include "clients/host/wizard/wizard_commit_run.h"

#include <QPointer>

#include "clients/host/card/card_view.h"
#include "clients/host/card/card_view_queries.h"
#include "clients/host/engine/client_messages.h"
#include "clients/host/engine/config_editor.h"
#include "clients/host/files/brand.h"
#include "clients/host/link/server_connection.h"
#include "clients/host/shell/client_app.h"
#include "clients/host/shell/configuration_commands.h"
#include "clients/host/wizard/raid_sheet.h"
#include "clients/platform/window_messages.h"

namespace host {

WizardCommitEnd RunWizardCommit(CRaidSheet &sheet) {
  CClientApp &app = sheet.App();
  const ControllerWorkspace w = sheet.Workspace();
  // The working configuration is dereferenced at the end, so an incomplete workspace stops here
  // and the wizard stays open.
  if (!w.complete()) return WizardCommitEnd::kStayOpen;
  CommitSurroundings s = CommitFor(app, w);
  s.background_init_found = sheet.BackgroundInitSupport();
  const AssistAnswers &a = sheet.Answers();
  const std::vector<uint16_t> stripes = StripeSizes(app.Link().m_NewInterface != 0);
  // An index outside the list, such as -1, leaves the stripe size that CommitFor supplied.
  if (a.stripe_index >= 0 && size_t(a.stripe_index) < stripes.size()) s.stripe_kb = stripes[size_t(a.stripe_index)];
  if (a.cache_line_index >= 0 && a.cache_line_index < 2) s.cache_line_kb = kCacheLineChoices[a.cache_line_index];
  // Copied now, so activity is recorded for the controller the commit began with even if the
  // current selection changes.
  const int server = app.m_CurrentServer, controller = app.m_CurrentController;
  s.record_activity = [&app, server, controller](int kind) {
    if (app.m_GlobalStatus) app.m_GlobalStatus->SetControllerActivity(server, controller, uint8_t(kind));
  };
  CCardView *view = sheet.View();
  WizardCommitHooks hooks;
  hooks.newer609 = sheet.Newer609();
  hooks.wizard_name = GetBrandValues().wizard_name;
  hooks.defragment_array = sheet.defragment_array;
  // QPointer turns null when the view is deleted, which a plain pointer would not show.
  QPointer<CCardView> alive(view);
  hooks.refresh_switch = [alive](int on) {
    if (alive) alive->Model().refresh_switch = on;
  };
  // Captures s by value, so its fields must be filled in above this point; later changes would not
  // reach the rescan.
  hooks.rescan = [&app, s] {
    if (!app.m_Interaction) return;
    RescanDevicesAfterChange(
        *app.m_Interaction, [s] { ConfigCommit(s).RescanChangedDevices(); },
        [&app] { app.Link().ScanSysDevs(); });
  };
  // The application lets go of the wizard at once, so that the view's
  // refresh after the write reads the working editor again too.
  hooks.close_sheet = [&sheet] {
    // CloseSheet detaches the wizard immediately, while PostClose just queues the window's closing
    // for later.
    sheet.CloseSheet();
    sheet.PostClose();
  };
  hooks.view_alive = [alive] { return !alive.isNull(); };
  hooks.refresh_view = [alive] {
    if (alive) alive->RefreshAll();
  };
  hooks.post_init_status = [alive] {
    if (alive) plat::PostWindowMessage(alive.data(), WM_OPEN_INIT_STATUS);
  };
  hooks.post_long_op_status = [alive] {
    if (alive) plat::PostWindowMessage(alive.data(), WM_OPEN_LONGOP_STATUS);
  };
  hooks.keep_configuration = [&app] { return KeepHeldConfiguration(app); };
  hooks.physical_device_options = [&app] {
    if (app.m_WindowMakers.physical_device_options_after_configuration)
      app.m_WindowMakers.physical_device_options_after_configuration();
  };
  return ApplyWizardConfiguration(s, *w.working, hooks);
}

} // namespace host
