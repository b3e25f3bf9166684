// The application's views in the main frame's MDI area.
#include <QMdiArea>
#include <QMdiSubWindow>

#include "clients/host/shell/client_app.h"
#include "clients/common/shell/context_help.h"
#include "clients/host/shell/list_output_frame.h"
#include "clients/host/files/brand.h"
#include "clients/host/shell/main_frame.h"
#include "clients/host/shell/view_seams.h"

namespace host {
namespace {

// The sign-on fields hold 31 bytes and a terminating zero.
constexpr size_t kSignOnFieldLimit = 31;
// The views' help topics (launcher/kiv2cl_help.def).
constexpr uint32_t kGlobalViewHelp = 0x00020283;
constexpr uint32_t kControllerViewHelp = 0x00020284;

} // namespace

// Returns 1 once the view is in the frame and 0 after the failure box. Without a factory an
// EmptyView is used instead, so this fails only when there is no main frame or the factory itself
// returns null.
int CClientApp::CreateGlobalStatusView() {
  CMainFrame *frame = MainFrame();
  QWidget *view = frame ? (m_GlobalStatusViewFactory ? m_GlobalStatusViewFactory() : new EmptyView("CGlobalStatus"))
                        : nullptr;
  if (!view) {
    ShowBox("Failed to create Global View.", plat::BoxIcon::None);
    return 0;
  }
  // A view is made only when there is a frame, so the frame needs no check of its own from here
  // on.
  if (m_Interaction) m_Interaction->BeginWaitCursor();
  common::SetHelpContext(view, kGlobalViewHelp);
  frame->AddView(view, "Global Status View");
  m_GlobalStatusView = view;
  if (m_Interaction) m_Interaction->EndWaitCursor();
  // The u option's pair; a name or password the sign-on cannot carry adds none.
  if (m_Start.user_pair && m_Start.user_pair->user.size() <= kSignOnFieldLimit &&
      m_Start.user_pair->password.size() <= kSignOnFieldLimit)
    AddSignOnPair(m_Start.user_pair->user, m_Start.user_pair->password);
  // The pair serves once: even one too long to be added is zeroed and dropped here, so a later
  // call adds nothing.
  if (m_Start.user_pair) {
    std::fill(m_Start.user_pair->password.begin(), m_Start.user_pair->password.end(), '\0');
    m_Start.user_pair.reset();
  }
  return 1;
}

// While m_ControllerViewCreated points to a view, that view is brought forward and the factory is
// not called again.
int CClientApp::CreateControllerView() {
  if (QWidget *created = m_ControllerViewCreated) {
    // Stacking is among siblings, so raising the view alone would not lift the MDI sub-window
    // around it above the others.
    if (auto *sub = qobject_cast<QMdiSubWindow *>(created->parentWidget())) sub->raise();
    created->raise();
    return 1;
  }
  CMainFrame *frame = MainFrame();
  QWidget *view = frame && m_ControllerViewFactory ? m_ControllerViewFactory() : nullptr;
  if (!view) {
    ShowBox("Failed to create Controller View.", plat::BoxIcon::None);
    m_ControllerViewCreated = nullptr;
    return 0;
  }
  common::SetHelpContext(view, kControllerViewHelp);
  frame->AddView(view, "Controller View");
  m_ControllerViewCreated = view;
  // ControllerView() casts this pointer, so the command rules see a controller view only after it
  // is set.
  m_ControllerViewWnd = view;
  return 1;
}

// An earlier view is not looked for: each successful call adds another, and m_TargetIdView follows
// the newest.
int CClientApp::CreateTargetIdView(int device) {
  CMainFrame *frame = MainFrame();
  QWidget *view = frame && m_TargetIdViewFactory ? m_TargetIdViewFactory(device) : nullptr;
  if (!view) {
    ShowBox("Failed to create Target ID View.", plat::BoxIcon::None);
    m_TargetIdView = nullptr;
    return 0;
  }
  frame->AddView(view, "Target ID View");
  m_TargetIdView = view;
  return 1;
}

int CClientApp::AbortWizardOnDriveFailure() {
  if (!m_DriveFailedInWizard) return 0;
  const std::string wizard = GetBrandValues().wizard_name;
  ShowBox("A drive on the current controller has failed while in " + wizard + ".\nExiting " + wizard + ".",
          plat::BoxIcon::Information);
  if (m_Wizard) plat::PostWindowMessage(m_Wizard, plat::WM_CLOSE);
  // Cleared with or without an open wizard, so one failure is reported once.
  m_DriveFailedInWizard = 0;
  return 1;
}

int CClientApp::CreateLogViewerWindow() {
  CMainFrame *frame = MainFrame();
  // Checked before CreateLogViewer, so no viewer is made without a frame to hold it.
  if (!frame) {
    ShowBox("Failed to create ListOutput Window", plat::BoxIcon::None);
    return 0;
  }
  CListOutputFrame *viewer = CreateLogViewer();
  viewer->setObjectName("CListOutputFrame");
  frame->AddView(viewer, "Log Information Viewer");
  return 1;
}

} // namespace host
