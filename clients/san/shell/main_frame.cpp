#include "clients/san/shell/main_frame.h"

#include <QAbstractEventDispatcher>
#include <QAction>
#include <QComboBox>
#include <QMdiArea>
#include <QToolBar>
#include <algorithm>

#include "clients/common/command_line.h"
#include "clients/common/single_instance.h"
#include "clients/san/shell/client_app.h"
#include "clients/san/client_messages.h"
#include "clients/san/shell/command_ids.h"
#include "clients/san/shell/controller_combo.h"
#include "clients/san/shell/global_status.h"
#include "clients/san/shell/main_menu.h"
#include "clients/san/link/server_connection.h"
#include "clients/san/shell/shell_images.h"
#include "clients/san/shell/splash_wnd.h"

namespace san {
namespace {

constexpr int kLinkTypeOffset = 164; // in the controller information
constexpr size_t kReplyDataOffset = 156;

QString IdName(uint32_t id) { return QString("idc%1").arg(id); }

} // namespace

CMainFrame::CMainFrame(CClientApp &app) : app_(app) {}

CMainFrame::~CMainFrame() = default;

bool CMainFrame::Create(const QString &title) {
  setWindowIcon(SanIcon(3));
  common::FrameTables tables{kMenuTitles, kMainMenu, kToolbarItems, kAccelerators};
  tables.wizard_id = cmd::kConfigurationWizard;
  tables.wizard_name = app_.Brand().wizard_name;
  tables.product_title = app_.Brand().product_title;
  CreateFrame(title, tables, app_.commands, [](uint32_t id) { return QIcon(QPixmap::fromImage(ToolbarImage(id))); });
  CreateCombos();
  RegisterCommands();

  CSavedWindowPos &pos = app_.settings.main_window;
  if (const std::optional<int> show = common::RestorePlacement(*this, pos)) app_.show_command = *show;
  if (app_.Brand().show_splash) CSplashWnd::ShowSplash(this, app_.Brand().edition, true, pos.show);

  // The enabling rules run whenever the event loop is about to wait.
  if (auto *dispatcher = QAbstractEventDispatcher::instance())
    connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, [this] { UpdateCommandUI(); });
  plat::PostWindowMessage(this, WM_FINISH_STARTUP);
  return true;
}

void CMainFrame::CreateCombos() {
  group_combo_ = new QComboBox(ToolBar());
  group_combo_->setObjectName(IdName(cmd::kGroupCombo));
  connect(group_combo_, &QComboBox::activated, this, [this] { OnGroupSelChange(); });
  controller_combo_ = new CControllerCombo(ToolBar());
  controller_combo_->setObjectName(IdName(cmd::kControllerCombo));
  controller_combo_->clear();
  connect(controller_combo_, &QComboBox::activated, this, [this] { OnControllerSelChange(); });
  common::PlaceToolbarCombosOnChange(ToolBar(), LastSeparator(), group_combo_, controller_combo_,
                                     [] { return kComboMinimumLeft; });
}

void CMainFrame::OnMenuOpen(QMenu *, const QString &) { UpdateCommandUI(); }

void CMainFrame::RegisterCommands() {
  common::CommandRouter &c = app_.commands;
  auto has_children = [this] { return !MdiArea()->subWindowList().isEmpty(); };
  c.Register(cmd::kExit, [this] { close(); });
  c.Register(cmd::kWindowTile, [this] { MdiArea()->tileSubWindows(); }, has_children);
  c.Register(cmd::kWindowCascade, [this] { MdiArea()->cascadeSubWindows(); }, has_children);
  c.Register(cmd::kNextPane, [this] { MdiArea()->activateNextSubWindow(); }, has_children);
  c.Register(cmd::kPrevPane, [this] { MdiArea()->activatePreviousSubWindow(); }, has_children);
  c.Register(cmd::kHelpContents, [this] { OnHelpContents(); });
  c.Register(cmd::kDefaultHelp, [this] { OnHelpContents(); });
  c.Register(cmd::kHelp, [this] { OnHelp(); });
  c.Register(cmd::kContextHelp, [this] { OnContextHelp(); });
  c.Register(cmd::kGroupCombo, [this] { OnGroupSelChange(); }, [this] { return !app_.m_pControllerWnd; });
  c.Register(cmd::kControllerCombo, [this] { OnControllerSelChange(); }, [this] { return app_.m_bBusy == 0; });
  c.Register(
      cmd::kSettings, [this] { app_.OnSettings(this); },
      [this] { return app_.settings.monitor_on && g_bAdminMode != 0; });
  c.Register(
      cmd::kSignOn, [this] { app_.OnSignOnCommand(); },
      [this] { return !app_.m_pControllerWnd && app_.m_pGlobalStatus && app_.m_pGlobalStatus->ServerCount() > 0; });
  c.Register(cmd::kDefineServerGroups, [this] { app_.OnDefineServerGroups(); }, [this] { return !app_.m_pControllerWnd; });
  c.Register(cmd::kPreferences, [this] { app_.OnPreferences(); }, [this] { return !app_.m_pWizard; });
}

void CMainFrame::UpdateCommandUI() {
  const common::CommandRouter &c = app_.commands;
  for (auto &[id, action] : MenuActions()) action->setEnabled(c.IsEnabled(id));
  for (auto &[id, action] : ToolbarActions()) action->setEnabled(c.IsEnabled(id));
  // Never offered, and offered in edition 2 only.
  if (QAction *a = MenuAction(cmd::kPhysicalDeviceOptions)) a->setVisible(false);
  if (QAction *a = MenuAction(cmd::kSesDownload)) a->setVisible(app_.Brand().edition == 2);
  if (group_combo_) group_combo_->setEnabled(c.IsEnabled(cmd::kGroupCombo));
  if (controller_combo_) controller_combo_->setEnabled(c.IsEnabled(cmd::kControllerCombo));
}

void CMainFrame::OnWindowMessage(uint32_t message) {
  switch (message) {
  case WM_FINISH_STARTUP: OnFinishStartup(); break;
  case WM_NEW_COMMAND_LINE: OnNewCommandLine(); break;
  }
}

void CMainFrame::OnFinishStartup() {
  common::FillGroupCombo(*group_combo_, app_.settings.servers);

  app_.CreateGlobalStatusView();
  app_.CreateLogViewer();
  app_.StartEventListener();
  if (app_.m_pGlobalStatus) app_.m_pGlobalStatus->setFocus();
  app_.InitCommChannel(this);
  QMetaObject::invokeMethod(this, [this] { app_.commands.Run(cmd::kWindowTile); }, Qt::QueuedConnection);
}

void CMainFrame::OnGroupSelChange() {
  const int index = group_combo_->currentIndex();
  if (index < 0) return;
  const std::string text = group_combo_->itemText(index).toStdString();
  std::vector<std::string> &current = app_.settings.servers.current_group;
  if (!current.empty() && current[0] == text) return;
  current.clear();
  if (text.empty()) return;
  current.push_back(text);
  if (CGlobalStatus *view = app_.m_pGlobalStatus) {
    view->DeleteServers();
    view->LoadServerGroup();
    view->viewport()->update();
  }
}

void CMainFrame::OnControllerSelChange() {
  const int position = controller_combo_->currentIndex();
  if (position < 0 || position >= kMaxControllerEntries) return;
  app_.m_nControllerIndex = position;
  const uint8_t number = controller_combo_->entryCount ? controller_combo_->entries[size_t(position)].number : 0;
  app_.m_nController = number;
  if (CGlobalStatus *view = app_.m_pGlobalStatus) view->SetCurrentSelection(int32_t(app_.m_nServer << 16 | number));
  // Reloading an open controller window for the new controller comes with
  // that window.
}

void CMainFrame::OnNewCommandLine() {
  const std::string line = common::ReadHandOverLine(app_.HandOverFile());
  if (line.empty()) return;
  if (!common::AddHandOverHosts(line, app_.settings.servers)) return;
  if (app_.m_pControllerWnd) app_.ShowBox("New servers have been added in current group", plat::BoxIcon::None);
  else OnGroupSelChange();
}

int CMainFrame::GetCurrentControllerType() const {
  const int index = app_.m_nControllerIndex;
  if (index < 0 || index >= kMaxControllerEntries) return 0;
  return controller_combo_->entries[size_t(index)].typeCode;
}

int CMainFrame::IsCurrentControllerInC0Range() const {
  const int type = GetCurrentControllerType();
  return type >= 192 && type <= 207 ? 1 : 0;
}

int CMainFrame::IsCurrentControllerInB0Range() const {
  const int type = GetCurrentControllerType();
  return type >= 176 && type <= 191 ? 1 : 0;
}

int CMainFrame::GetCurrentControllerLinkType() const {
  CServerConnection &link = app_.connection ? *app_.connection : TheConnection();
  if (link.m_NewInterface) {
    if (link.GetCurrentControllerInfo() != 0) return -1;
    return link.m_Buffer[kReplyDataOffset + kLinkTypeOffset];
  }
  const int index = app_.m_nControllerIndex;
  if (index < 0 || index >= kMaxControllerEntries) return 0;
  return int(controller_combo_->entries[size_t(index)].kind);
}

} // namespace san
