// The application object's views, help routine, event listener and the
// small operations the windows share.
#include <QMdiArea>
#include <QMdiSubWindow>
#include <arpa/inet.h>

#include "clients/common/files/command_line.h"
#include "clients/common/shell/context_help.h"
#include "clients/san/shell/client_app.h"
#include "clients/san/shell/configuration_session.h"
#include "clients/san/engine/device_kinds.h"
#include "clients/san/engine/config_engine.h"
#include "clients/san/events/event_table.h"
#include "clients/san/shell/global_status.h"
#include "clients/san/shell/list_output_frame.h"
#include "clients/common/shell/mdi_frame.h"
#include "clients/san/shell/main_frame.h"
#include "clients/san/link/server_connection.h"
#include "clients/san/shell/shell_images.h"

namespace san {
namespace {

// Global Status alone uses this icon. The Controller and Target ID views share the other one,
// because ShowInFrame gives it to every view it opens.
constexpr int kGlobalStatusIcon = 621;
constexpr int kControllerIcon = 622;

// Puts a view into the frame's MDI area; returns its sub-window.
QMdiSubWindow *AddToFrame(CMainFrame &frame, QWidget *view, int icon) {
  QMdiSubWindow *sub = frame.MdiArea()->addSubWindow(view);
  sub->setWindowIcon(SanIcon(icon));
  // Closing the sub-window destroys it and the view inside it. A view that must outlive its close
  // box has to clear this attribute again after the call, as CreateGlobalStatusView does.
  sub->setAttribute(Qt::WA_DeleteOnClose);
  return sub;
}

// The Global Status view's close box only hides it: the view lives as
// long as the frame.
class HideOnClose : public QObject {
public:
  // The sub-window is the filter's parent and so deletes it, which is why callers can write a bare
  // new and keep no pointer.
  explicit HideOnClose(QMdiSubWindow *sub) : QObject(sub) { sub->installEventFilter(this); }

protected:
  bool eventFilter(QObject *watched, QEvent *event) override {
    if (event->type() != QEvent::Close) return false;
    // The cast holds because the filter is installed on the one sub-window passed to the
    // constructor.
    auto *sub = static_cast<QMdiSubWindow *>(watched);
    // Restoring first means that a view closed while minimized or maximized comes back at its
    // normal size when it is shown again.
    if (sub->isMinimized() || sub->isMaximized()) sub->showNormal();
    sub->hide();
    event->ignore();
    // Returning true keeps the event from the sub-window, whose own close handling would otherwise
    // run; ignore() above tells the caller of close() that the close was refused.
    return true;
  }
};

} // namespace

// Returns 1 on success and 0, after a message, when there is no frame to hold the view. The
// remembered pair comes last because AddRememberedPair stores the login index in the view, which
// it reaches through m_pGlobalStatus.
int CClientApp::CreateGlobalStatusView() {
  if (!m_pFrame) {
    ShowBox("Failed to create Global View.", plat::BoxIcon::None);
    return 0;
  }
  plat::Interaction *ui = Interaction();
  if (ui) ui->BeginWaitCursor();
  auto *view = new CGlobalStatus;
  QMdiSubWindow *sub = AddToFrame(*m_pFrame, view, kGlobalStatusIcon);
  // Undoes the attribute AddToFrame has just set. HideOnClose stops the close event, and this
  // keeps the view alive should a close get through.
  sub->setAttribute(Qt::WA_DeleteOnClose, false);
  new HideOnClose(sub);
  sub->showNormal();
  m_pGlobalStatus = view;
  view->Create();
  if (ui) ui->EndWaitCursor();
  // "-u user password": a remembered pair before the first sign-on.
  // (A line with the pair still in it comes from callers other than main.)
  if (const std::optional<common::SignOnPair> pair =
          start_.user_pair ? start_.user_pair : common::UserOption(start_.command_line))
    AddRememberedPair(pair->user, pair->password);
  return 1;
}

// Builds the viewer and publishes it for LogViewer(). With a parent the viewer belongs to that
// parent; without one it goes into the frame's MDI area, if there is a frame.
CListOutputFrame *CClientApp::CreateLogViewer(QWidget *parent) {
  LogViewerContext context;
  context.closing = &m_bClosing;
  context.help = [this](const plat::HelpRequest &request) { return DoWinHelp(request); };
  // Runs as the viewer goes away and clears the shared pointer, so LogViewer() returns null
  // afterwards and callers must test for it.
  context.on_destroyed = [this] {
    std::lock_guard<std::mutex> hold(viewer_lock_);
    viewer_ = nullptr;
  };
  context.code_of_id = [](uint32_t user_event_id) { return EventCodeFromUserId(user_event_id); };
  context.clock = context_.clock;
  context.interaction = context_.interaction;
  // A negative size from the settings is raised to 0 before the cast; -1 would otherwise turn into
  // the largest size_t.
  auto *viewer = new CListOutputFrame(LogSettings(), size_t(std::max(settings.log_view_size, 0)),
                                      std::move(context), parent);
  viewer->Create("Log Information Viewer");
  common::SetHelpContext(viewer, kLogViewerHelpId);
  if (!parent && m_pFrame) {
    QMdiSubWindow *sub = AddToFrame(*m_pFrame, viewer, 3);
    sub->setGeometry(m_pFrame->MdiArea()->rect()); // the frame's client area
    sub->show();
  }
  // The lock is taken only now, with the viewer fully set up. The on_destroyed callback takes the
  // same non-recursive mutex, so holding it across the calls above could deadlock if one of them
  // destroyed the viewer.
  std::lock_guard<std::mutex> hold(viewer_lock_);
  viewer_ = viewer;
  return viewer;
}

CListOutputFrame *CClientApp::LogViewer() const {
  std::lock_guard<std::mutex> hold(viewer_lock_);
  return viewer_;
}

QMdiArea *CClientApp::FrameMdiArea() const { return m_pFrame ? m_pFrame->MdiArea() : nullptr; }

// One controller window at a time: an open one is raised and counts as success. The factory runs
// only when a frame exists; otherwise the null window makes ShowInFrame report the failure.
int CClientApp::CreateControllerWindow() {
  if (auto *window = qobject_cast<QWidget *>(m_pControllerWnd.data())) {
    window->raise();
    return 1;
  }
  QWidget *window = controller_window_factory && m_pFrame ? controller_window_factory() : nullptr;
  if (!ShowInFrame(window, "Controller View", "Failed to create Controller View.")) return 0;
  m_pControllerWnd = window;
  return 1;
}

// Unlike the controller window, an open Target ID view is not reused: each successful call adds
// another, and m_pTargetView names the latest.
int CClientApp::CreateTargetView(int highest_lun) {
  QWidget *view = target_view_factory && m_pFrame ? target_view_factory(highest_lun) : nullptr;
  if (!ShowInFrame(view, "Target ID View", "Failed to create Target ID View.")) return 0;
  m_pTargetView = view;
  return 1;
}

// Shows a factory's view in the frame, or the failure text when view is null. It dereferences
// m_pFrame unchecked, so a caller may pass a non-null view only while the frame exists; both
// callers test that before running their factory.
bool CClientApp::ShowInFrame(QWidget *view, const char *title, const char *failure) {
  if (!view) {
    ShowBox(failure, plat::BoxIcon::None);
    return false;
  }
  // A view that names itself (the Target ID view's channel) keeps its title.
  if (view->windowTitle().isEmpty()) view->setWindowTitle(title);
  // addSubWindow returns the view itself if it already is a QMdiSubWindow; such a view keeps its
  // own size. For a wrapped one, 600 by 400 with 8 by 30 of decoration in a 500 by 500 area gives
  // 500 by 430.
  QMdiSubWindow *sub = AddToFrame(*m_pFrame, view, kControllerIcon);
  // A view the frame wraps opens at its own size plus the child window's
  // title bar and frame, within the MDI area.
  if (sub != view)
    sub->resize((view->size() + common::SubWindowDecoration(*sub)).boundedTo(m_pFrame->MdiArea()->size()));
  sub->showNormal();
  return true;
}

// The message is posted, not sent, so the window is still open when this returns.
void CClientApp::CloseControllerWindow() {
  if (m_pControllerWnd) plat::PostWindowMessage(m_pControllerWnd, plat::WM_CLOSE);
}

// A listener that already exists is kept, and 1 is returned without starting it again. Otherwise
// the result is that of Start().
int CClientApp::StartEventListener() {
  if (listener_) return 1;
  common::EventListenerOptions options;
  options.port = settings.event_port;
  options.handler = [this](const sockaddr_in *sender, uint8_t *packet, size_t length) {
    OnControllerEvent(sender, packet, length);
  };
  options.skip_old_events = settings.skip_old_event != 0;
  options.start_time = m_tStarted;
  // A pointer, not a value: SaveSettingsOnClose sets this flag later, and the listener has to see
  // the change.
  options.closing = &m_bClosing;
  options.interaction = context_.interaction;
  options.clock = context_.clock;
  listener_ = std::make_unique<common::EventListener>(std::move(options));
  return listener_->Start();
}

int CClientApp::DoWinHelp(const plat::HelpRequest &request) {
  help_router_.SetInteraction(context_.interaction);
  return help_router_.Show(request);
}

int CClientApp::WinHelp(uintptr_t data, uint32_t command) { return DoWinHelp({0, command, data}); }

int CClientApp::HelpContext(uint32_t context) { return DoWinHelp({0, plat::HELP_CONTEXT, context}); }

uint32_t CClientApp::GetCurrentServerAddress() const {
  return m_pGlobalStatus ? m_pGlobalStatus->GetServerAddress(m_nServer) : 0;
}

// Use this rather than assigning m_nServer, since the context holds its own copy of the address.
// The index is stored first because GetCurrentServerAddress reads it.
void CClientApp::SetCurrentServer(int index) {
  m_nServer = index;
  context_.current_server_address = GetCurrentServerAddress();
}

bool CClientApp::LookupServerName(uint32_t address, std::string *name) const {
  return server_names_.Lookup(address, name);
}

void CClientApp::RecordServerName(uint32_t address, const std::string &name) { server_names_.Record(address, name); }

// The login index of the current server selects the entry in m_rememberedUsers, and
// GetCurrentPassword uses the same index in its own list. A negative index, one past the end or an
// empty list gives an empty string.
std::string CClientApp::GetCurrentUserName() const {
  const int index = m_pGlobalStatus ? m_pGlobalStatus->GetServerLoginIndex(m_nServer) : 0;
  return index >= 0 && size_t(index) < m_rememberedUsers.size() ? m_rememberedUsers[size_t(index)] : "";
}

std::string CClientApp::GetCurrentPassword() const {
  const int index = m_pGlobalStatus ? m_pGlobalStatus->GetServerLoginIndex(m_nServer) : 0;
  return index >= 0 && size_t(index) < m_rememberedPasswords.size() ? m_rememberedPasswords[size_t(index)] : "";
}

// The two lists must grow together, since one index serves both. Slot 0 also takes the newest
// pair, which the getters read when there is no Global Status view. With one pair remembered, a
// second lands in slots 0 and 1, and the current server gets index 1.
void CClientApp::AddRememberedPair(const std::string &user, const std::string &password) {
  m_rememberedUsers.push_back(user);
  m_rememberedPasswords.push_back(password);
  m_rememberedUsers[0] = user;
  m_rememberedPasswords[0] = password;
  if (m_pGlobalStatus) m_pGlobalStatus->SetServerLoginIndex(m_nServer, int(m_rememberedUsers.size()) - 1);
}

void CClientApp::SetEngineFirmwareLevel() {
  const CServerConnection &link = Connection();
  if (context_.engine) context_.engine->SetCurrentController(uint16_t(link.m_FirmwareNumber), uint8_t(link.m_Family));
}

// m_bBusy is still 1 on return, even without an engine, so the command rules that need an idle
// client stay off until it is cleared elsewhere.
void CClientApp::BeginConfigurationSession() {
  plat::Interaction *ui = Interaction();
  if (ui) ui->BeginWaitCursor();
  m_bBusy = 1;
  if (ConfigEngine *engine = context_.engine) StartConfigurationSession(*engine, Connection(), m_nController);
  if (ui) ui->EndWaitCursor();
}

// The server is given by its index and need not be the current one. Without a Global Status view
// the name in the message stays empty.
void CClientApp::ReportServerConnectError(QObject *window, int server) {
  if (window) plat::PostWindowMessage(window, plat::WM_CLOSE);
  std::string name;
  if (m_pGlobalStatus) LookupServerName(m_pGlobalStatus->GetServerAddress(server), &name);
  ShowBox("Server: " + name +
              "\n\nError while connecting the server.\nPlease check the server connection and restart the command.",
          plat::BoxIcon::None);
}

int CClientApp::GetDeviceDisplayKind(uint8_t state) const {
  const CServerConnection &link = Connection();
  // The san:: prefix is needed: inside the class the plain name finds this one-argument member and
  // hides the free function.
  return san::GetDeviceDisplayKind(state, link.m_NewInterface != 0, link.m_FirmwareNumber);
}

uint32_t CClientApp::GetArrayCapacity(int index) {
  return context_.engine ? ArrayCapacity(*context_.engine, index, settings.mix_size_disk != 0) : 0;
}

CControllerActivity CClientApp::CurrentActivity() const {
  return m_pGlobalStatus ? m_pGlobalStatus->GetControllerActivity(m_nServer, m_nController)
                         : CControllerActivity::Zero();
}

} // namespace san
