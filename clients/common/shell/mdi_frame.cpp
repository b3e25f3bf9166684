/*
 * Builds a main window from a client's command tables and routes what the user triggers in it.
 * CreateFrame stores the router, then makes the MDI area, toolbar, status bar, menu and
 * accelerators; each item, button and accelerator captures its id and passes it to the router's
 * Run. Menu and toolbar actions are also kept in maps by id for later lookup. Window messages
 * arrive through event, and both WM_CLOSE and the window's own close end in closeEvent, where
 * OnClose decides.
 */
#include "clients/common/shell/mdi_frame.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QLabel>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOptionTitleBar>
#include <QToolBar>
#include <algorithm>

#include "clients/platform/interaction.h"

namespace common {
namespace {

// The framework's F1 command (ID_HELP), which both clients' frames handle.
constexpr uint32_t kHelpCommand = 57670;

constexpr QSize kButtonSize(28, 26);
constexpr QSize kImageSize(21, 19);
constexpr int kReadyPaneMinimumWidth = 200;

QString IdName(uint32_t id) { return QString("idc%1").arg(id); }

QAction *Find(const std::map<uint32_t, QAction *> &actions, uint32_t id) {
  auto it = actions.find(id);
  return it == actions.end() ? nullptr : it->second;
}

} // namespace

QString MenuItemText(const MenuItemRecord &item, const FrameTables &tables) {
  QString text = item.text;
  if (tables.wizard_id != 0 && item.id == tables.wizard_id) text = QString::fromStdString(tables.wizard_name) + "...";
  return text.replace("%s", QString::fromStdString(tables.product_title));
}

QString ToolbarTip(uint32_t id, const FrameTables &tables) {
  if (tables.wizard_id != 0 && id == tables.wizard_id) return QString::fromStdString(tables.wizard_name);
  const auto item = std::find_if(tables.menu.begin(), tables.menu.end(), [id](const auto &m) { return m.id == id; });
  // A text of "&Open   Ctrl+O" gives "Open": the '&' goes first, then section keeps what stands
  // before the first three blanks.
  return item == tables.menu.end() ? QString() : QString(item->text).remove('&').section("   ", 0, 0).trimmed();
}

MdiFrame::MdiFrame() { setObjectName("CMainFrame"); }

MdiFrame::~MdiFrame() = default;

void MdiFrame::CreateFrame(const QString &title, const FrameTables &tables, CommandRouter &commands,
                           const std::function<QIcon(uint32_t)> &icon) {
  // The router is kept by pointer and read when an action fires, so it has to outlive the frame's
  // use of it.
  commands_ = &commands;
  setWindowTitle(title);
  // The framework's close destroys the frame.
  setAttribute(Qt::WA_DeleteOnClose);
  mdi_ = new QMdiArea(this);
  mdi_->setObjectName("mdiClient");
  setCentralWidget(mdi_);
  CreateToolBar(tables, icon);
  CreateStatusBar();
  CreateMenu(tables);
  CreateAccelerators(tables);
}

void MdiFrame::CreateToolBar(const FrameTables &tables, const std::function<QIcon(uint32_t)> &icon) {
  toolbar_ = addToolBar("Toolbar");
  toolbar_->setObjectName(IdName(kToolBarId));
  toolbar_->setMovable(false);
  toolbar_->setIconSize(kImageSize);
  for (uint32_t id : tables.toolbar) {
    if (id == 0) {
      // Each separator replaces the one before, so the loop leaves the last one here, or null when
      // the table has none.
      last_separator_ = toolbar_->addSeparator();
      continue;
    }
    QAction *action = toolbar_->addAction(icon(id), ToolbarTip(id, tables));
    action->setObjectName(IdName(id));
    connect(action, &QAction::triggered, this, [this, id] { commands_->Run(id); });
    if (QWidget *button = toolbar_->widgetForAction(action)) button->setFixedSize(kButtonSize);
    toolbar_actions_[id] = action;
  }
}

void MdiFrame::CreateStatusBar() {
  QStatusBar *bar = statusBar();
  bar->setObjectName(IdName(kStatusBarId));
  auto *pane = new QLabel("Ready");
  pane->setMinimumWidth(kReadyPaneMinimumWidth);
  bar->addWidget(pane, 1);
  bar->addWidget(new QLabel);
}

void MdiFrame::CreateMenu(const FrameTables &tables) {
  std::map<std::string, QMenu *> menus;
  for (const char *title : tables.menu_titles) menus[title] = menuBar()->addMenu(title);
  for (const MenuItemRecord &item : tables.menu) {
    // This is a reference into the map: a pop-up that is not among the titles gets a null entry,
    // and the assignment below stores its new submenu there, so later items of the same pop-up
    // find it.
    QMenu *&menu = menus[item.menu];
    if (!menu && tables.submenu_parent) menu = menus[tables.submenu_parent]->addMenu(item.menu);
    if (!menu) continue; // a pop-up the titles do not name
    if (item.id == 0) {
      menu->addSeparator();
      continue;
    }
    QAction *action = menu->addAction(MenuItemText(item, tables));
    action->setObjectName(IdName(item.id));
    const uint32_t id = item.id;
    action->setCheckable(std::find(tables.checkable.begin(), tables.checkable.end(), id) != tables.checkable.end());
    connect(action, &QAction::triggered, this, [this, id] { commands_->Run(id); });
    // If two items share an id, the map keeps the later one, though both still run the command.
    menu_actions_[id] = action;
  }
  for (auto &[title, menu] : menus) {
    // The lookup above leaves null entries for pop-ups that were not made.
    if (!menu) continue;
    connect(menu, &QMenu::aboutToShow, this, [this, m = menu, t = QString::fromStdString(title)] { OnMenuOpen(m, t); });
  }
}

void MdiFrame::CreateAccelerators(const FrameTables &tables) {
  for (const AcceleratorRecord &accelerator : tables.accelerators) {
    auto *action = new QAction(this);
    action->setShortcut(QKeySequence(accelerator.keys));
    action->setShortcutContext(Qt::WindowShortcut);
    const uint32_t id = accelerator.id;
    connect(action, &QAction::triggered, this, [this, id] { commands_->Run(id); });
    // Adding the action to the frame makes its shortcut work; as no menu or toolbar holds it, it
    // stays invisible.
    addAction(action);
  }
}

QSize SubWindowDecoration(const QWidget &sub_window) {
  QStyleOptionTitleBar title;
  title.initFrom(&sub_window);
  title.titleBarFlags = sub_window.windowFlags();
  QStyle *style = sub_window.style();
  const int title_height = std::max(style->pixelMetric(QStyle::PM_TitleBarHeight, &title, &sub_window),
                                    QFontMetrics(sub_window.font()).height());
  const int margin = style->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, &sub_window);
  // A frame width of 4 and a title height of 24 give 8 by 28.
  return {2 * margin, title_height + margin};
}

QAction *MdiFrame::MenuAction(uint32_t id) const { return Find(menu_actions_, id); }

QAction *MdiFrame::ToolbarAction(uint32_t id) const { return Find(toolbar_actions_, id); }

bool MdiFrame::event(QEvent *event) {
  // F1 in a box over the frame: the frame's own F1 (the active view's page).
  if (event->type() == plat::BoxHelpEventType()) {
    // Until CreateFrame has run there is no router, and the event is just accepted.
    if (commands_) commands_->Run(kHelpCommand);
    event->accept();
    return true;
  }
  if (event->type() != plat::WindowMessageEvent::EventType()) return QMainWindow::event(event);
  const uint32_t message = static_cast<plat::WindowMessageEvent *>(event)->message();
  // close() sends a close event, so a WM_CLOSE is subject to OnClose just as the window's own
  // close is.
  if (message == plat::WM_CLOSE) close();
  else OnWindowMessage(message);
  return true;
}

void MdiFrame::closeEvent(QCloseEvent *event) {
  // WA_DeleteOnClose deletes the frame only after an accepted close, so a refusal here keeps it.
  if (!OnClose()) {
    event->ignore();
    return;
  }
  event->accept();
  // The framework's close ends the application's loop.
  QCoreApplication::quit();
}

} // namespace common
