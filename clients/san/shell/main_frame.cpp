#include "clients/san/shell/main_frame.h"

#include <QAbstractEventDispatcher>
#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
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

constexpr QSize kButtonSize(28, 26);
constexpr QSize kImageSize(21, 19);
constexpr int kLinkTypeOffset = 164; // in the controller information
constexpr size_t kReplyDataOffset = 156;

QString IdName(uint32_t id) { return QString("idc%1").arg(id); }

} // namespace

CMainFrame::CMainFrame(CClientApp &app) : app_(app) { setObjectName("CMainFrame"); }

CMainFrame::~CMainFrame() = default;

bool CMainFrame::Create(const QString &title) {
  setWindowTitle(title);
  setWindowIcon(SanIcon(3));
  // The framework's close destroys the frame.
  setAttribute(Qt::WA_DeleteOnClose);
  mdi_ = new QMdiArea(this);
  mdi_->setObjectName("mdiClient");
  setCentralWidget(mdi_);
  CreateToolBar();
  CreateStatusBar();
  CreateMenu();
  CreateAccelerators();
  RegisterCommands();

  CSavedWindowPos &pos = app_.settings.main_window;
  pos.name = "not_used";
  setGeometry(QRect(pos.left, pos.top, pos.width, pos.height));
  if (pos.show >= 0 && pos.show <= 2) app_.show_command = pos.show;
  if (app_.Brand().show_splash) CSplashWnd::ShowSplash(this, app_.Brand().edition, true, pos.show);

  // The enabling rules run whenever the event loop is about to wait.
  if (auto *dispatcher = QAbstractEventDispatcher::instance())
    connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, [this] { UpdateCommandUI(); });
  plat::PostWindowMessage(this, WM_FINISH_STARTUP);
  return true;
}

void CMainFrame::CreateToolBar() {
  toolbar_ = addToolBar("Toolbar");
  toolbar_->setObjectName(IdName(cmd::kToolBarId));
  toolbar_->setMovable(false);
  toolbar_->setIconSize(kImageSize);
  for (uint32_t id : kToolbarItems) {
    if (id == 0) {
      last_separator_ = toolbar_->addSeparator();
      continue;
    }
    const auto item = std::find_if(kMainMenu.begin(), kMainMenu.end(), [id](const auto &m) { return m.id == id; });
    QString tip = item != kMainMenu.end() ? QString(item->text).remove('&').section("   ", 0, 0).trimmed() : "";
    if (id == cmd::kConfigurationWizard) tip = QString::fromStdString(app_.Brand().wizard_name);
    QAction *action = toolbar_->addAction(QIcon(QPixmap::fromImage(ToolbarImage(id))), tip);
    action->setObjectName(IdName(id));
    connect(action, &QAction::triggered, this, [this, id] { app_.commands.Run(id); });
    if (QWidget *button = toolbar_->widgetForAction(action)) button->setFixedSize(kButtonSize);
    toolbar_actions_[id] = action;
  }
  group_combo_ = new QComboBox(toolbar_);
  group_combo_->setObjectName(IdName(cmd::kGroupCombo));
  connect(group_combo_, &QComboBox::activated, this, [this] { OnGroupSelChange(); });
  controller_combo_ = new CControllerCombo(toolbar_);
  controller_combo_->setObjectName(IdName(cmd::kControllerCombo));
  controller_combo_->clear();
  connect(controller_combo_, &QComboBox::activated, this, [this] { OnControllerSelChange(); });
  new common::GeometryWatcher(toolbar_, [this] { PlaceCombos(); });
}

void CMainFrame::PlaceCombos() {
  common::LayOutToolbarCombos(toolbar_, last_separator_, group_combo_, controller_combo_, kComboMinimumLeft);
}

void CMainFrame::CreateStatusBar() {
  QStatusBar *bar = statusBar();
  bar->setObjectName(IdName(cmd::kStatusBarId));
  auto *pane = new QLabel("Ready");
  pane->setMinimumWidth(200);
  bar->addWidget(pane, 1);
  bar->addWidget(new QLabel);
}

void CMainFrame::CreateMenu() {
  std::map<std::string, QMenu *> menus;
  for (const char *title : kMenuTitles) menus[title] = menuBar()->addMenu(title);
  for (const MenuItemRecord &item : kMainMenu) {
    QString text = item.text;
    if (item.id == cmd::kConfigurationWizard) text = QString::fromStdString(app_.Brand().wizard_name) + "...";
    text.replace("%s", QString::fromStdString(app_.Brand().product_title));
    QAction *action = menus[item.menu]->addAction(text);
    action->setObjectName(IdName(item.id));
    const uint32_t id = item.id;
    connect(action, &QAction::triggered, this, [this, id] { app_.commands.Run(id); });
    menu_actions_[id] = action;
  }
  for (auto &[title, menu] : menus) connect(menu, &QMenu::aboutToShow, this, [this] { UpdateCommandUI(); });
}

void CMainFrame::CreateAccelerators() {
  for (const AcceleratorRecord &accelerator : kAccelerators) {
    auto *action = new QAction(this);
    action->setShortcut(QKeySequence(accelerator.keys));
    action->setShortcutContext(Qt::WindowShortcut);
    const uint32_t id = accelerator.id;
    connect(action, &QAction::triggered, this, [this, id] { app_.commands.Run(id); });
    addAction(action);
  }
}

void CMainFrame::RegisterCommands() {
  common::CommandRouter &c = app_.commands;
  auto has_children = [this] { return !mdi_->subWindowList().isEmpty(); };
  c.Register(cmd::kExit, [this] { close(); });
  c.Register(cmd::kWindowTile, [this] { mdi_->tileSubWindows(); }, has_children);
  c.Register(cmd::kWindowCascade, [this] { mdi_->cascadeSubWindows(); }, has_children);
  c.Register(cmd::kNextPane, [this] { mdi_->activateNextSubWindow(); }, has_children);
  c.Register(cmd::kPrevPane, [this] { mdi_->activatePreviousSubWindow(); }, has_children);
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

QAction *CMainFrame::MenuAction(uint32_t id) const {
  auto it = menu_actions_.find(id);
  return it == menu_actions_.end() ? nullptr : it->second;
}

QAction *CMainFrame::ToolbarAction(uint32_t id) const {
  auto it = toolbar_actions_.find(id);
  return it == toolbar_actions_.end() ? nullptr : it->second;
}

void CMainFrame::UpdateCommandUI() {
  const common::CommandRouter &c = app_.commands;
  for (auto &[id, action] : menu_actions_) action->setEnabled(c.IsEnabled(id));
  for (auto &[id, action] : toolbar_actions_) action->setEnabled(c.IsEnabled(id));
  // Never offered, and offered in edition 2 only.
  if (QAction *a = MenuAction(cmd::kPhysicalDeviceOptions)) a->setVisible(false);
  if (QAction *a = MenuAction(cmd::kSesDownload)) a->setVisible(app_.Brand().edition == 2);
  if (group_combo_) group_combo_->setEnabled(c.IsEnabled(cmd::kGroupCombo));
  if (controller_combo_) controller_combo_->setEnabled(c.IsEnabled(cmd::kControllerCombo));
}

bool CMainFrame::event(QEvent *event) {
  if (event->type() != plat::WindowMessageEvent::EventType()) return QMainWindow::event(event);
  switch (static_cast<plat::WindowMessageEvent *>(event)->message()) {
  case WM_FINISH_STARTUP: OnFinishStartup(); break;
  case WM_NEW_COMMAND_LINE: OnNewCommandLine(); break;
  case plat::WM_CLOSE: close(); break;
  }
  return true;
}

void CMainFrame::OnFinishStartup() {
  group_combo_->clear();
  for (const common::ServerGroup &group : app_.settings.servers.groups)
    if (!group.empty()) group_combo_->addItem(QString::fromStdString(group[0]));
  group_combo_->insertItem(0, kAllServers);
  group_combo_->setCurrentIndex(-1);
  const std::vector<std::string> &current = app_.settings.servers.current_group;
  // The current group's own item, not the first that begins with its name.
  if (!current.empty())
    group_combo_->setCurrentIndex(
        group_combo_->findText(QString::fromStdString(current[0]), Qt::MatchExactly | Qt::MatchCaseSensitive));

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
  common::ServerGroupTable &servers = app_.settings.servers;
  if (servers.groups.empty() || servers.current_group.empty()) return;
  auto group = std::find_if(servers.groups.begin(), servers.groups.end(), [&](const common::ServerGroup &g) {
    return !g.empty() && g[0] == servers.current_group[0];
  });
  if (group == servers.groups.end()) return;
  const std::optional<std::vector<std::string>> hosts = common::HostOption(line);
  if (!hosts || hosts->empty()) return;
  group->insert(group->end(), hosts->begin(), hosts->end());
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
