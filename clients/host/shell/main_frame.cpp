/*
 * Builds the client's main window and keeps its menus, toolbar and two selection combos in step
 * with the application state. OnCreate sets up the frame and commands, then posts a message to
 * itself; OnFrameStartup answers it by creating the views and starting event reception. Enabled
 * and checked states are recomputed from a CommandState snapshot, on a timer for the toolbar and
 * on opening for a menu. Choosing a group reloads the server list, and choosing a controller
 * updates the shared selection in CClientApp before the controller view reloads.
 */
#include "clients/host/shell/main_frame.h"

#include <QAction>
#include <QComboBox>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPainter>
#include <QTimer>
#include <QToolBar>
#include <algorithm>

#include "clients/host/shell/client_app.h"
#include "clients/common/shell/app_pictures.h"
#include "clients/common/files/command_line.h"
#include "clients/common/shell/single_instance.h"
#include "clients/common/shell/splash_window.h"
#include "clients/host/events/event_intake.h"
#include "clients/host/shell/bitmaps.h"
#include "clients/host/files/brand.h"
#include "clients/host/engine/client_messages.h"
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

constexpr int kFontPixels = 11;
constexpr int kToolbarUpdateMs = 500;

QString IdName(uint32_t id) { return QString("idc%1").arg(id); }

} // namespace

CMainFrame::CMainFrame(CClientApp &app) : app_(app) {}

CMainFrame::~CMainFrame() = default;

// The order matters: CreateFrame makes the toolbar that CreateCombos fills, and the commands are
// registered before the first UpdateCommandUI, because a ruled command without a handler counts as
// disabled.
int CMainFrame::OnCreate(const QString &title) {
  common::FrameTables tables{kMenuTitles, kMainMenu, kToolbarItems, kAccelerators};
  tables.checkable = kCheckedItems;
  tables.submenu_parent = "&Administration"; // the Advanced Functions pop-up
  tables.wizard_id = cmd::kConfigurationWizard;
  tables.wizard_name = GetBrandValues().wizard_name;
  tables.product_title = GetBrandValues().product_title;
  // The program's icon on every window it opens; the launcher's desktop
  // entry names the same picture.
  QGuiApplication::setWindowIcon(common::ApplicationIcon(common::ProgramPicture::kHost));
  QGuiApplication::setDesktopFileName("kivstart");
  CreateFrame(title, tables, app_.m_Commands, common::ToolbarIcon);
  CreateCombos();
  RegisterShellCommands(app_, *this);
  RegisterMenuCommands(app_, *this);

  // A reference into the settings, not a copy, so whatever RestorePlacement changes in the record
  // is what the splash call reads from pos.show.
  common::WindowRecord &pos = app_.m_Settings.main_window;
  // Without a restored placement m_ShowCommand keeps the value it had.
  if (const std::optional<int> show = common::RestorePlacement(*this, pos)) app_.m_ShowCommand = *show;
  if (GetBrandValues().splash) common::SplashWindow::Show(this, HostBitmap(kSplashBitmap), pos.show);

  // The toolbar follows the rules twice a second; a menu when it opens.
  auto *toolbar_timer = new QTimer(this);
  connect(toolbar_timer, &QTimer::timeout, this, [this] { UpdateToolbarUI(); });
  toolbar_timer->start(kToolbarUpdateMs);
  UpdateCommandUI();
  // Posted rather than called, so the views and the listener start from the event loop, after
  // OnCreate has returned.
  plat::PostWindowMessage(this, WM_FRAME_STARTUP);
  return 0;
}

void CMainFrame::CreateCombos() {
  QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
  font.setPixelSize(kFontPixels);
  font.setWeight(QFont::Light);
  group_combo_ = new QComboBox(ToolBar());
  group_combo_->setObjectName(IdName(cmd::kGroupCombo));
  group_combo_->setFont(font);
  // The activated signal fires only for a choice by the user, even of the same entry again.
  // Setting the index from code, as SelectController does, therefore does not call the handler
  // back.
  connect(group_combo_, &QComboBox::activated, this, [this] { OnGroupSelChange(); });
  controller_combo_ = new CControllerComboBox(ToolBar());
  controller_combo_->setObjectName(IdName(cmd::kControllerCombo));
  controller_combo_->setFont(font);
  controller_combo_->SetEntries({});
  connect(controller_combo_, &QComboBox::activated, this, [this] { OnControllerSelChange(); });
  // The minimum left position is passed as a function because m_BridgeOpen may change after the
  // combos are created; each call reads the current flag.
  common::PlaceToolbarCombosOnChange(ToolBar(), LastSeparator(), group_combo_, controller_combo_,
                                     [this] { return app_.m_BridgeOpen ? kBridgeComboMinimumLeft : 0; });
}

void CMainFrame::OnMenuOpen(QMenu *menu, const QString &title) {
  // Only the View menu re-reads the logical drives (its initialisation items).
  UpdateMenuUI(menu, title == "&View");
}

QWidget *CMainFrame::AddView(QWidget *view, const QString &title) {
  view->setWindowTitle(title);
  QMdiSubWindow *sub = MdiArea()->addSubWindow(view);
  // Closing the subwindow deletes it together with its view, unless the view ignores its own close
  // event, which stops the close before the deletion.
  sub->setAttribute(Qt::WA_DeleteOnClose);
  sub->showNormal();
  return sub;
}

void CMainFrame::TileHorizontally() {
  QList<QMdiSubWindow *> shown;
  for (QMdiSubWindow *sub : MdiArea()->subWindowList())
    if (!sub->isHidden() && !sub->isMinimized()) shown.append(sub);
  // With nothing to tile the division below would be by zero.
  if (shown.isEmpty()) return;
  const QRect area = MdiArea()->viewport()->rect();
  // Integer division leaves the remainder unused at the bottom: 600 pixels for 7 windows gives
  // strips of 85 and 5 spare pixels.
  const int strip = area.height() / int(shown.size());
  for (int i = 0; i < int(shown.size()); ++i) {
    // A maximized window has to return to its normal state before it can take the strip's
    // geometry.
    shown[i]->showNormal();
    shown[i]->setGeometry(0, i * strip, area.width(), strip);
  }
}

bool CMainFrame::CommandEnabled(uint32_t id, const CommandState &state) const {
  const common::CommandRouter &c = app_.m_Commands;
  // A ruled command needs both a registered handler and a rule that holds; the router alone
  // decides about the others.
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
    // Submenus are updated recursively with a snapshot of their own, without reading the logical
    // drives a second time.
    if (QMenu *sub = action->menu()) UpdateMenuUI(sub, false);
    for (auto &[id, own] : MenuActions())
      if (own == action) UpdateAction(action, id, state);
  }
}

void CMainFrame::UpdateToolbarUI() {
  const CommandState state = TakeCommandState(app_, false);
  for (auto &[id, action] : ToolbarActions()) UpdateAction(action, id, state);
  if (group_combo_) group_combo_->setEnabled(CommandEnabled(cmd::kGroupCombo, state));
  if (controller_combo_) controller_combo_->setEnabled(CommandEnabled(cmd::kControllerCombo, state));
}

void CMainFrame::UpdateCommandUI() {
  const CommandState state = TakeCommandState(app_, false);
  for (auto &[id, action] : MenuActions()) UpdateAction(action, id, state);
  UpdateToolbarUI();
}

void CMainFrame::OnWindowMessage(uint32_t message) {
  switch (message) {
  case WM_FRAME_STARTUP: OnFrameStartup(); break;
  case WM_NEW_COMMAND_LINE: OnNewCommandLine(); break;
  }
}

// Both windows are created before the listener starts, so the first event can already find them.
void CMainFrame::OnFrameStartup() {
  common::FillGroupCombo(*group_combo_, app_.ServerGroups());

  app_.CreateGlobalStatusView();
  app_.CreateLogViewerWindow();
  StartEventListener(app_, app_.m_Start.sockets);
  if (app_.m_GlobalStatusView) app_.m_GlobalStatusView->setFocus();
  app_.InitCommChannel(this);
  // Queued, so the tiling runs only after this handler has returned to the event loop.
  QMetaObject::invokeMethod(this, [this] { app_.m_Commands.Run(cmd::kWindowTile); }, Qt::QueuedConnection);
}

void CMainFrame::OnGroupSelChange() {
  const int index = group_combo_->currentIndex();
  const std::string text = index >= 0 ? group_combo_->itemText(index).toStdString() : std::string();
  app_.EditServerGroups([&](common::ServerGroupTable &groups) {
    // The stored selection is replaced, leaving one group name or, for an empty choice, none.
    groups.current_group.clear();
    if (!text.empty()) groups.current_group.push_back(text);
  });
  // With an empty choice the servers already shown stay in place, although the stored current
  // group has been cleared.
  if (text.empty() || !app_.m_GlobalStatus) return;
  app_.m_GlobalStatus->DeleteServers();
  app_.m_GlobalStatus->LoadServerGroup();
  app_.m_GlobalStatus->Invalidate();
}

void CMainFrame::OnNewCommandLine() {
  const std::string line = common::ReadHandOverLine(app_.HandOverFile());
  if (line.empty()) return;
  // Set inside the callback and read right after EditServerGroups, so the edit has to run before
  // that call returns.
  bool added = false;
  // The hosts join the running group only: a "-h" start keeps the stored
  // groups, and so does a hand-over to it.
  app_.EditServerGroups([&](common::ServerGroupTable &groups) { added = common::AddHandOverHosts(line, groups); });
  if (!added) return;
  // While a controller view is open the user only gets a message and the server list stays as it
  // is. Otherwise the combo's current group is loaded again, which brings in the new hosts.
  if (app_.m_ControllerViewWnd)
    app_.ShowBox("New servers have been added in current group", plat::BoxIcon::None);
  else
    OnGroupSelChange();
}

void CMainFrame::FillControllerCombo() {
  std::vector<ControllerListEntry> list;
  // Without a status list the combo is emptied.
  if (app_.m_GlobalStatus) list = app_.m_GlobalStatus->GetControllers(app_.CurrentServerIndex());
  controller_combo_->SetEntries(list);
}

void CMainFrame::OnControllerSelChange() { SelectController(controller_combo_->currentIndex()); }

void CMainFrame::SelectController(int position) {
  const ControllerListEntry *entry = controller_combo_->Entry(position);
  // A position without an entry, such as -1 from an empty combo, leaves the selection untouched.
  if (!entry) return;
  controller_combo_->setCurrentIndex(position);
  app_.m_CurrentControllerPosition = position;
  // Requests carry the entry's controller number, not its position: the
  // list skips controllers and puts pairs side by side.
  app_.m_CurrentController = entry->controller;
  // The tile code holds the server in the high 16 bits and the position in the low 16: server 2,
  // position 3 gives 0x00020003.
  if (app_.m_GlobalStatus) app_.m_GlobalStatus->SetFocusTile(uint32_t(app_.m_CurrentServer) << 16 | uint32_t(position));
  ControllerViewApi *view = app_.ControllerView();
  if (!view) return;
  // The view takes the position, not the controller number, and must have it before the reload is
  // requested.
  view->SetControllerIndex(position);
  view->RequestFullReload();
  view->RefreshAll();
  if (ShouldOfferStartAssistant(app_, view->HasUnconfiguredDisk())) RunStartAssistantQuestion(app_);
}

} // namespace host
