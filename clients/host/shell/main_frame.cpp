#include "clients/host/shell/main_frame.h"

#include <QAction>
#include <QComboBox>
#include <QFont>
#include <QFontDatabase>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <algorithm>

#include "clients/host/shell/client_app.h"
#include "clients/common/command_line.h"
#include "clients/common/single_instance.h"
#include "clients/common/splash_window.h"
#include "clients/host/events/event_intake.h"
#include "clients/host/shell/bitmaps.h"
#include "clients/host/files/brand.h"
#include "clients/host/config/client_messages.h"
#include "clients/host/shell/close_sequence.h"
#include "clients/host/shell/controller_combo_box.h"
#include "clients/host/shell/command_rules.h"
#include "clients/host/shell/main_menu.h"
#include "clients/host/shell/menu_commands.h"
#include "clients/host/shell/shell_commands.h"
#include "clients/host/shell/start_assistant.h"
#include "clients/host/shell/view_seams.h"

namespace host {
namespace {

constexpr QSize kButtonSize(28, 26);
constexpr QSize kImageSize(21, 19);
constexpr int kFontPixels = 11;
constexpr int kToolbarUpdateMs = 500;

QString IdName(uint32_t id) { return QString("idc%1").arg(id); }

// The toolbar's pictures: our own, one colour per command.
QIcon ToolbarIcon(uint32_t id) {
  QImage image(kImageSize, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setBrush(QColor::fromHsv(int(id * 37 % 360), 140, 200));
  p.setPen(QColor(40, 40, 40));
  p.drawRoundedRect(QRect(2, 2, kImageSize.width() - 5, kImageSize.height() - 5), 3, 3);
  return QIcon(QPixmap::fromImage(image));
}

const char *CommandText(uint32_t id) {
  for (const MenuItemRecord &item : kMainMenu)
    if (item.id == id) return item.text;
  return "";
}

} // namespace

CMainFrame::CMainFrame(CClientApp &app) : app_(app) { setObjectName("CMainFrame"); }

CMainFrame::~CMainFrame() = default;

int CMainFrame::OnCreate(const QString &title) {
  setWindowTitle(title);
  setAttribute(Qt::WA_DeleteOnClose);
  mdi_ = new QMdiArea(this);
  mdi_->setObjectName("mdiClient");
  setCentralWidget(mdi_);
  CreateToolBar();
  CreateStatusBar();
  CreateMenu();
  CreateAccelerators();
  RegisterShellCommands(app_, *this);
  RegisterMenuCommands(app_, *this);

  common::WindowRecord &pos = app_.m_Settings.main_window;
  pos.name = "not_used";
  setGeometry(QRect(pos.left, pos.top, pos.width, pos.height));
  if (pos.show >= 0 && pos.show <= 2) app_.m_ShowCommand = pos.show;
  if (GetBrandValues().splash) common::SplashWindow::Show(this, HostBitmap(kSplashBitmap), pos.show);

  // The toolbar follows the rules twice a second; a menu when it opens.
  auto *toolbar_timer = new QTimer(this);
  connect(toolbar_timer, &QTimer::timeout, this, [this] { UpdateToolbarUI(); });
  toolbar_timer->start(kToolbarUpdateMs);
  UpdateCommandUI();
  plat::PostWindowMessage(this, WM_FRAME_STARTUP);
  return 0;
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
    QString tip = QString(CommandText(id)).remove('&').section("   ", 0, 0).trimmed();
    if (id == cmd::kConfigurationWizard) tip = QString::fromStdString(GetBrandValues().wizard_name);
    QAction *action = toolbar_->addAction(ToolbarIcon(id), tip);
    action->setObjectName(IdName(id));
    connect(action, &QAction::triggered, this, [this, id] { app_.m_Commands.Run(id); });
    if (QWidget *button = toolbar_->widgetForAction(action)) button->setFixedSize(kButtonSize);
    toolbar_actions_[id] = action;
  }
  QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
  font.setPixelSize(kFontPixels);
  font.setWeight(QFont::Light);
  group_combo_ = new QComboBox(toolbar_);
  group_combo_->setObjectName(IdName(cmd::kGroupCombo));
  group_combo_->setFont(font);
  connect(group_combo_, &QComboBox::activated, this, [this] { OnGroupSelChange(); });
  controller_combo_ = new CControllerComboBox(toolbar_);
  controller_combo_->setObjectName(IdName(cmd::kControllerCombo));
  controller_combo_->setFont(font);
  controller_combo_->SetEntries({});
  connect(controller_combo_, &QComboBox::activated, this, [this] { OnControllerSelChange(); });
  new common::GeometryWatcher(toolbar_, [this] { PlaceCombos(); });
}

void CMainFrame::PlaceCombos() {
  common::LayOutToolbarCombos(toolbar_, last_separator_, group_combo_, controller_combo_,
                              app_.m_BridgeOpen ? kBridgeComboMinimumLeft : 0);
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
    QMenu *&menu = menus[item.menu];
    if (!menu) menu = menus["&Administration"]->addMenu(item.menu); // the Advanced Functions pop-up
    if (item.id == 0) {
      menu->addSeparator();
      continue;
    }
    QString text = item.text;
    if (item.id == cmd::kConfigurationWizard) text = QString::fromStdString(GetBrandValues().wizard_name) + "...";
    text.replace("%s", QString::fromStdString(GetBrandValues().product_title));
    QAction *action = menu->addAction(text);
    action->setObjectName(IdName(item.id));
    const uint32_t id = item.id;
    action->setCheckable(id == cmd::kGlobalStatusView || id == cmd::kLogViewer || id == cmd::kControllerView);
    connect(action, &QAction::triggered, this, [this, id] { app_.m_Commands.Run(id); });
    menu_actions_[id] = action;
  }
  // Only the View menu re-reads the logical drives (its initialisation items).
  for (auto &[title, menu] : menus) {
    const bool view_menu = title == "&View";
    connect(menu, &QMenu::aboutToShow, this, [this, m = menu, view_menu] { UpdateMenuUI(m, view_menu); });
  }
}

void CMainFrame::CreateAccelerators() {
  for (const AcceleratorRecord &accelerator : kAccelerators) {
    auto *action = new QAction(this);
    action->setShortcut(QKeySequence(accelerator.keys));
    action->setShortcutContext(Qt::WindowShortcut);
    const uint32_t id = accelerator.id;
    connect(action, &QAction::triggered, this, [this, id] { app_.m_Commands.Run(id); });
    addAction(action);
  }
}

QAction *CMainFrame::MenuAction(uint32_t id) const {
  auto it = menu_actions_.find(id);
  return it == menu_actions_.end() ? nullptr : it->second;
}

QAction *CMainFrame::ToolbarAction(uint32_t id) const {
  auto it = toolbar_actions_.find(id);
  return it == toolbar_actions_.end() ? nullptr : it->second;
}

QWidget *CMainFrame::AddView(QWidget *view, const QString &title) {
  view->setWindowTitle(title);
  QMdiSubWindow *sub = mdi_->addSubWindow(view);
  sub->setAttribute(Qt::WA_DeleteOnClose);
  sub->showNormal();
  return sub;
}

void CMainFrame::TileHorizontally() {
  QList<QMdiSubWindow *> shown;
  for (QMdiSubWindow *sub : mdi_->subWindowList())
    if (!sub->isHidden() && !sub->isMinimized()) shown.append(sub);
  if (shown.isEmpty()) return;
  const QRect area = mdi_->viewport()->rect();
  const int strip = area.height() / int(shown.size());
  for (int i = 0; i < int(shown.size()); ++i) {
    shown[i]->showNormal();
    shown[i]->setGeometry(0, i * strip, area.width(), strip);
  }
}

bool CMainFrame::CommandEnabled(uint32_t id, const CommandState &state) const {
  const common::CommandRouter &c = app_.m_Commands;
  if (RuledCommands().count(id)) return c.Has(id) && CommandRuleHolds(id, state);
  return c.IsEnabled(id);
}

void CMainFrame::UpdateAction(QAction *action, uint32_t id, const CommandState &state) const {
  action->setEnabled(CommandEnabled(id, state));
  if (action->isCheckable()) action->setChecked(CommandChecked(id, state));
}

void CMainFrame::UpdateMenuUI(QMenu *menu, bool rereads_logical_drives) {
  const CommandState state = TakeCommandState(app_, rereads_logical_drives);
  for (QAction *action : menu->actions()) {
    if (QMenu *sub = action->menu()) UpdateMenuUI(sub, false);
    for (auto &[id, own] : menu_actions_)
      if (own == action) UpdateAction(action, id, state);
  }
}

void CMainFrame::UpdateToolbarUI() {
  const CommandState state = TakeCommandState(app_, false);
  for (auto &[id, action] : toolbar_actions_) UpdateAction(action, id, state);
  if (group_combo_) group_combo_->setEnabled(CommandEnabled(cmd::kGroupCombo, state));
  if (controller_combo_) controller_combo_->setEnabled(CommandEnabled(cmd::kControllerCombo, state));
}

void CMainFrame::UpdateCommandUI() {
  const CommandState state = TakeCommandState(app_, false);
  for (auto &[id, action] : menu_actions_) UpdateAction(action, id, state);
  UpdateToolbarUI();
}

bool CMainFrame::event(QEvent *event) {
  if (event->type() != plat::WindowMessageEvent::EventType()) return QMainWindow::event(event);
  switch (static_cast<plat::WindowMessageEvent *>(event)->message()) {
  case WM_FRAME_STARTUP: OnFrameStartup(); break;
  case WM_NEW_COMMAND_LINE: OnNewCommandLine(); break;
  case plat::WM_CLOSE: close(); break;
  }
  return true;
}

void CMainFrame::OnFrameStartup() {
  const common::ServerGroupTable groups = app_.ServerGroups();
  group_combo_->clear();
  for (const common::ServerGroup &group : groups.groups)
    if (!group.empty()) group_combo_->addItem(QString::fromStdString(group[0]));
  group_combo_->insertItem(0, kAllServers);
  group_combo_->setCurrentIndex(-1);
  // The current group's own item, not the first that begins with its name.
  if (!groups.current_group.empty())
    group_combo_->setCurrentIndex(group_combo_->findText(QString::fromStdString(groups.current_group[0]),
                                                         Qt::MatchExactly | Qt::MatchCaseSensitive));

  app_.CreateGlobalStatusView();
  app_.CreateLogViewerWindow();
  StartEventListener(app_, app_.m_Start.sockets);
  if (app_.m_GlobalStatusView) app_.m_GlobalStatusView->setFocus();
  app_.InitCommChannel(this);
  QMetaObject::invokeMethod(this, [this] { app_.m_Commands.Run(cmd::kWindowTile); }, Qt::QueuedConnection);
}

void CMainFrame::OnGroupSelChange() {
  const int index = group_combo_->currentIndex();
  const std::string text = index >= 0 ? group_combo_->itemText(index).toStdString() : std::string();
  app_.EditServerGroups([&](common::ServerGroupTable &groups) {
    groups.current_group.clear();
    if (!text.empty()) groups.current_group.push_back(text);
  });
  if (text.empty() || !app_.m_GlobalStatus) return;
  app_.m_GlobalStatus->DeleteServers();
  app_.m_GlobalStatus->LoadServerGroup();
  app_.m_GlobalStatus->Invalidate();
}

void CMainFrame::OnNewCommandLine() {
  const std::string line = common::ReadHandOverLine(app_.HandOverFile());
  if (line.empty()) return;
  const std::optional<std::vector<std::string>> hosts = common::HostOption(line);
  if (!hosts || hosts->empty()) return;
  bool added = false;
  app_.EditServerGroups([&](common::ServerGroupTable &groups) {
    if (groups.groups.empty() || groups.current_group.empty()) return;
    auto group = std::find_if(groups.groups.begin(), groups.groups.end(), [&](const common::ServerGroup &g) {
      return !g.empty() && g[0] == groups.current_group[0];
    });
    if (group == groups.groups.end()) return;
    group->insert(group->end(), hosts->begin(), hosts->end());
    groups.from_command_line = false;
    added = true;
  });
  if (!added) return;
  if (app_.m_ControllerViewWnd)
    app_.ShowBox("New servers have been added in current group", plat::BoxIcon::None);
  else
    OnGroupSelChange();
}

void CMainFrame::FillControllerCombo() {
  std::vector<ControllerListEntry> list;
  if (app_.m_GlobalStatus) list = app_.m_GlobalStatus->GetControllers(size_t(std::max(0, app_.m_CurrentServer.load())));
  controller_combo_->SetEntries(list);
}

void CMainFrame::OnControllerSelChange() { SelectController(controller_combo_->currentIndex()); }

void CMainFrame::SelectController(int position) {
  const ControllerListEntry *entry = controller_combo_->Entry(position);
  if (!entry) return;
  controller_combo_->setCurrentIndex(position);
  app_.m_CurrentControllerPosition = position;
  // Requests carry the entry's controller number, not its position: the
  // list skips controllers and puts pairs side by side.
  app_.m_CurrentController = entry->controller;
  if (app_.m_GlobalStatus) app_.m_GlobalStatus->SetFocusTile(uint32_t(app_.m_CurrentServer) << 16 | uint32_t(position));
  ControllerViewApi *view = app_.ControllerView();
  if (!view) return;
  view->SetControllerIndex(position);
  view->RequestFullReload();
  view->RefreshAll();
  if (ShouldOfferStartAssistant(app_, view->HasUnconfiguredDisk())) RunStartAssistantQuestion(app_);
}

} // namespace host
