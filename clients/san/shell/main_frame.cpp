/*
 * Builds the main window, connects its menu and toolbar commands to the application, and keeps the
 * two toolbar combos in step with the current server group and controller. Create only sets up the
 * frame; it posts a message to itself, and OnFinishStartup then makes the views and starts the
 * event listener. UpdateCommandUI runs before each wait of the event loop and takes the enabled
 * and checked states from one snapshot. A new group reloads the Global Status view, and a new
 * controller position is stored in the application, where the controller type queries at the end
 * read it.
 */
#include "clients/san/shell/main_frame.h"

#include <QAbstractEventDispatcher>
#include <QAction>
#include <QGuiApplication>
#include <QComboBox>
#include <QMenu>
#include <QMdiArea>
#include <QToolBar>
#include <algorithm>

#include "clients/common/shell/app_pictures.h"
#include "clients/common/shell/mdi_cascade.h"
#include "clients/common/files/command_line.h"
#include "clients/common/shell/single_instance.h"
#include "clients/san/shell/client_app.h"
#include "clients/san/client_messages.h"
#include "clients/san/shell/command_ids.h"
#include "clients/san/shell/command_rules.h"
#include "clients/san/shell/controller_combo.h"
#include "clients/san/shell/global_status.h"
#include "clients/san/shell/main_menu.h"
#include "clients/san/link/server_connection.h"
#include "clients/san/shell/shell_images.h"
#include "clients/san/shell/splash_wnd.h"

namespace san {
namespace {

// Counted from the start of the reply data, so the byte is at 156 + 164 = 320 in the connection's
// buffer.
constexpr int kLinkTypeOffset = 164; // in the controller information
constexpr size_t kReplyDataOffset = 156;

// Object names by which the combos can be found: id 1001 gives "idc1001".
QString IdName(uint32_t id) { return QString("idc%1").arg(id); }

// The View menu's items that show a check mark.
constexpr std::array<uint32_t, 3> kCheckedItems = {cmd::kGlobalStatusView, cmd::kControllerView, cmd::kLogViewer};
// The View menu's status items, which switch with the controller.
constexpr std::array<uint32_t, 5> kStatusItems = {cmd::kInitializeStatus, cmd::kRebuildStatus,
                                                  cmd::kConsistencyCheckStatus, cmd::kExpandCapacityStatus,
                                                  cmd::kLongOpStatus};

} // namespace

CMainFrame::CMainFrame(CClientApp &app) : app_(app) {}

CMainFrame::~CMainFrame() = default;

// The order matters: CreateFrame makes the toolbar that CreateCombos puts its boxes on, and the
// saved placement is applied to a frame that is already built.
bool CMainFrame::Create(const QString &title) {
  // The program's icon on every window it opens; the launcher's desktop
  // entry names the same picture.
  QGuiApplication::setWindowIcon(SanIcon(3));
  QGuiApplication::setDesktopFileName("rukstart");
  setWindowIcon(SanIcon(3));
  common::FrameTables tables{kMenuTitles, kMainMenu, kToolbarItems, kAccelerators};
  tables.wizard_id = cmd::kConfigurationWizard;
  tables.wizard_name = app_.Brand().wizard_name;
  tables.product_title = app_.Brand().product_title;
  tables.checkable = kCheckedItems;
  CreateFrame(title, tables, app_.commands, common::ToolbarIcon);
  CreateCombos();
  RegisterCommands();

  CSavedWindowPos &pos = app_.settings.main_window;
  // The application's show command is replaced only when RestorePlacement returns one; otherwise
  // it keeps its value.
  if (const std::optional<int> show = common::RestorePlacement(*this, pos)) app_.show_command = *show;
  if (app_.Brand().show_splash) CSplashWnd::ShowSplash(this, app_.Brand().edition, true, pos.show);

  // The enabling rules run whenever the event loop is about to wait.
  if (auto *dispatcher = QAbstractEventDispatcher::instance())
    connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, [this] { UpdateCommandUI(); });
  // Posted, not called, so the rest of the start-up runs from the event loop after Create has
  // returned.
  plat::PostWindowMessage(this, WM_FINISH_STARTUP);
  return true;
}

void CMainFrame::CreateCombos() {
  group_combo_ = new QComboBox(ToolBar());
  group_combo_->setObjectName(IdName(cmd::kGroupCombo));
  // Qt sends activated only for a choice by the user, not when code changes the index. Filling the
  // combo therefore does not reload the group.
  connect(group_combo_, &QComboBox::activated, this, [this] { OnGroupSelChange(); });
  controller_combo_ = new CControllerCombo(ToolBar());
  controller_combo_->setObjectName(IdName(cmd::kControllerCombo));
  controller_combo_->clear();
  connect(controller_combo_, &QComboBox::activated, this, [this] { OnControllerSelChange(); });
  // Places the combos after the toolbar's last separator, so it needs both of them to exist.
  common::PlaceToolbarCombosOnChange(ToolBar(), LastSeparator(), group_combo_, controller_combo_,
                                     [] { return kComboMinimumLeft; });
}

void CMainFrame::OnMenuOpen(QMenu *menu, const QString &title) {
  // The comparison includes the ampersand, so the title here must match the one in the menu table
  // exactly. Only the View menu asks for the logical drives to be read again, and its items are
  // switched after that update.
  if (title == "&View") {
    UpdateCommandUI(true);
    SwitchStatusItems(*menu);
  } else {
    UpdateCommandUI();
  }
}

void CMainFrame::SwitchStatusItems(QMenu &menu) {
  const CServerConnection &link = app_.Connection();
  // All five go first and the fitting ones are then appended, so they appear in the order of
  // ViewStatusItems and none twice. removeAction does not delete the action, which can be added
  // again at the next opening.
  for (uint32_t id : kStatusItems)
    if (QAction *a = MenuAction(id)) menu.removeAction(a);
  for (uint32_t id : ViewStatusItems(link.m_NewInterface != 0, link.m_FirmwareNumber))
    if (QAction *a = MenuAction(id)) menu.addAction(a);
}

void CMainFrame::RegisterCommands() {
  common::CommandRouter &c = app_.commands;
  // The window commands are offered only while the MDI area has a child. It is asked at each
  // update, as the children come and go.
  auto has_children = [this] { return !MdiArea()->subWindowList().isEmpty(); };
  // A command registered this way is enabled by the rule table through UpdateCommandUI; one
  // registered directly brings its own test or none.
  auto ruled = [this](uint32_t id, std::function<void()> run) { RegisterRuled(app_, id, std::move(run)); };
  // The window pointer is read when the command runs, not when it is registered, since the
  // controller window is opened and closed in between. Without one the command does nothing.
  auto post_to_window = [this](uint32_t message) {
    return [this, message] {
      if (app_.m_pControllerWnd) plat::PostWindowMessage(app_.m_pControllerWnd, message);
    };
  };
  ruled(cmd::kExit, [this] { close(); });
  c.Register(cmd::kWindowTile, [this] { MdiArea()->tileSubWindows(); }, has_children);
  c.Register(cmd::kWindowCascade, [this] { common::CascadeSubWindows(*MdiArea()); }, has_children);
  c.Register(cmd::kNextPane, [this] { MdiArea()->activateNextSubWindow(); }, has_children);
  c.Register(cmd::kPrevPane, [this] { MdiArea()->activatePreviousSubWindow(); }, has_children);
  c.Register(cmd::kHelpContents, [this] { OnHelpContents(); });
  c.Register(cmd::kDefaultHelp, [this] { OnHelpContents(); });
  c.Register(cmd::kHelp, [this] { OnHelp(); });
  c.Register(cmd::kContextHelp, [this] { OnContextHelp(); });
  ruled(cmd::kGroupCombo, [this] { OnGroupSelChange(); });
  ruled(cmd::kControllerCombo, [this] { OnControllerSelChange(); });
  ruled(cmd::kSettings, [this] { app_.OnSettings(this); });
  ruled(cmd::kSignOn, [this] { app_.OnSignOnCommand(); });
  ruled(cmd::kDefineServerGroups, [this] { app_.OnDefineServerGroups(); });
  ruled(cmd::kPreferences, [this] { app_.OnPreferences(); });
  ruled(cmd::kGlobalStatusView, [this] { app_.OnToggleGlobalStatusView(); });
  ruled(cmd::kControllerView, [this] { app_.OnControllerView(); });
  ruled(cmd::kLogViewer, [this] { app_.OnToggleLogViewer(); });
  ruled(cmd::kOpenConfiguration, [this] { app_.OnOpenConfiguration(); });
  ruled(cmd::kSaveConfiguration, [this] { app_.OnSaveConfiguration(); });
  ruled(cmd::kClearConfiguration, [this] { app_.OnClearConfiguration(); });
  ruled(cmd::kRetrieveDebugDump, [this] { app_.OnRetrieveDebugDump(); });
  ruled(cmd::kIntelligentBbu, [this] { app_.OnIntelligentBbu(); });
  ruled(cmd::kShutdown, [this] { app_.OnShutdown(); });
  ruled(cmd::kEnclosureDiscovery, [this] { app_.OnEnclosureDiscovery(); });
  ruled(cmd::kStopAlarm, [this] { app_.OnStopAlarm(); });
  ruled(cmd::kAppAbout, [this] { app_.OnAbout(); });
  ruled(cmd::kInitializeStatus, post_to_window(WM_OPEN_INIT_STATUS));
  // Rebuild, consistency check and capacity expansion share one message, so the controller window
  // opens the same status for all three.
  ruled(cmd::kRebuildStatus, post_to_window(WM_OPEN_LONGOP_STATUS));
  ruled(cmd::kConsistencyCheckStatus, post_to_window(WM_OPEN_LONGOP_STATUS));
  ruled(cmd::kExpandCapacityStatus, post_to_window(WM_OPEN_LONGOP_STATUS));
}

void CMainFrame::UpdateCommandUI(bool rereads_logical_drives) {
  const common::CommandRouter &c = app_.commands;
  // One snapshot for every item: a command is offered when its window
  // registered it and the table's rule holds.
  const CommandState state = TakeCommandState(app_, rereads_logical_drives);
  auto enabled = [&](uint32_t id) {
    // A command in the rule table needs both a registered handler and a rule that holds. For the
    // others the router's own test decides.
    return RuledCommands().count(id) ? c.Has(id) && CommandRuleHolds(id, state) : c.IsEnabled(id);
  };
  for (auto &[id, action] : MenuActions()) {
    action->setEnabled(enabled(id));
    if (action->isCheckable()) action->setChecked(CommandChecked(id, state));
  }
  for (auto &[id, action] : ToolbarActions()) action->setEnabled(enabled(id));
  // Never offered, and offered in edition 2 only.
  if (QAction *a = MenuAction(cmd::kPhysicalDeviceOptions)) a->setVisible(false);
  if (QAction *a = MenuAction(cmd::kSesDownload)) a->setVisible(app_.Brand().edition == 2);
  if (group_combo_) group_combo_->setEnabled(enabled(cmd::kGroupCombo));
  if (controller_combo_) controller_combo_->setEnabled(enabled(cmd::kControllerCombo));
}

void CMainFrame::OnWindowMessage(uint32_t message) {
  switch (message) {
  case WM_FINISH_STARTUP: OnFinishStartup(); break;
  case WM_NEW_COMMAND_LINE: OnNewCommandLine(); break;
  }
}

// The group combo is filled before the Global Status view is created. Both views come before the
// event listener, so that an event arriving at once can find them.
void CMainFrame::OnFinishStartup() {
  common::FillGroupCombo(*group_combo_, app_.settings.servers);

  app_.CreateGlobalStatusView();
  app_.CreateLogViewer();
  app_.StartEventListener();
  if (app_.m_pGlobalStatus) app_.m_pGlobalStatus->setFocus();
  app_.InitCommChannel(this);
  // Queued, so the windows are tiled after this handler has returned.
  QMetaObject::invokeMethod(this, [this] { app_.commands.Run(cmd::kWindowTile); }, Qt::QueuedConnection);
}

void CMainFrame::OnGroupSelChange() {
  const int index = group_combo_->currentIndex();
  if (index < 0) return;
  const std::string text = group_combo_->itemText(index).toStdString();
  std::vector<std::string> &current = app_.settings.servers.current_group;
  // Choosing the current group again must end here; otherwise its servers would be dropped and
  // probed anew.
  if (!current.empty() && current[0] == text) return;
  current.clear();
  // An empty entry leaves no current group, and the view keeps the servers it shows.
  if (text.empty()) return;
  current.push_back(text);
  if (CGlobalStatus *view = app_.m_pGlobalStatus) {
    // The old records and selection are forgotten before the new group's servers are loaded.
    view->DeleteServers();
    view->LoadServerGroup();
    view->viewport()->update();
  }
}

// Position and controller number are different things: the first entry of the combo may be
// controller 1. The position is kept for looking up entries, the number for addressing the
// controller.
void CMainFrame::OnControllerSelChange() {
  const int position = controller_combo_->currentIndex();
  if (position < 0 || position >= kMaxControllerEntries) return;
  app_.m_nControllerIndex = position;
  // A combo without entries counts as controller 0.
  const uint8_t number = controller_combo_->entryCount ? controller_combo_->entries[size_t(position)].number : 0;
  app_.m_nController = number;
  // The selection id has the server in its high word and the controller in its low word: server 2
  // and controller 1 give 0x00020001.
  if (CGlobalStatus *view = app_.m_pGlobalStatus) view->SetCurrentSelection(int32_t(app_.m_nServer << 16 | number));
  if (app_.m_pControllerWnd && app_.window_hooks.show_current_controller) app_.window_hooks.show_current_controller();
}

void CMainFrame::OnNewCommandLine() {
  const std::string line = common::ReadHandOverLine(app_.HandOverFile());
  if (line.empty()) return;
  if (!common::AddHandOverHosts(line, app_.settings.servers)) return;
  // While a controller window is open the user is only told of the new servers, and
  // OnGroupSelChange, which can drop the server records, is not called.
  if (app_.m_pControllerWnd) app_.ShowBox("New servers have been added in current group", plat::BoxIcon::None);
  else OnGroupSelChange();
}

// 0 when the position is out of range, which also makes both range tests below answer 0.
int CMainFrame::GetCurrentControllerType() const {
  const int index = app_.m_nControllerIndex;
  if (index < 0 || index >= kMaxControllerEntries) return 0;
  return controller_combo_->entries[size_t(index)].typeCode;
}

int CMainFrame::IsCurrentControllerInC0Range() const {
  const int type = GetCurrentControllerType();
  // 192 to 207 are 0xC0 to 0xCF, both ends included.
  return type >= 192 && type <= 207 ? 1 : 0;
}

int CMainFrame::IsCurrentControllerInB0Range() const {
  const int type = GetCurrentControllerType();
  // 176 to 191 are 0xB0 to 0xBF, both ends included.
  return type >= 176 && type <= 191 ? 1 : 0;
}

// With the new interface each call asks the controller for its information and reads the byte from
// the reply; -1 means that the request failed. Otherwise the answer is the kind stored in the
// combo's entry, or 0 when the position is out of range, so callers must tell -1 and 0 apart.
int CMainFrame::GetCurrentControllerLinkType() const {
  CServerConnection &link = app_.Connection();
  if (link.m_NewInterface) {
    if (link.GetCurrentControllerInfo() != 0) return -1;
    return link.m_Buffer[kReplyDataOffset + kLinkTypeOffset];
  }
  const int index = app_.m_nControllerIndex;
  if (index < 0 || index >= kMaxControllerEntries) return 0;
  return int(controller_combo_->entries[size_t(index)].kind);
}

} // namespace san
