// The half of a client's MDI main frame that both clients share: the MDI
// area, and the toolbar, status bar, menu and accelerators built from the
// client's command tables; the close through the client's OnClose; the
// window messages that reach it. Each client derives its CMainFrame, keeps
// its own tables and commands, and adds the toolbar's drop-down lists.
//
// Every menu item and toolbar button is a QAction named "idc<command id>";
// items, buttons and accelerators run their id through the application's
// command router, which enables only the ids it has handlers for.
#pragma once

#include <QIcon>
#include <QMainWindow>
#include <cstdint>
#include <functional>
#include <map>

#include "clients/common/shell/command_router.h"
#include "clients/common/shell/command_tables.h"
#include "clients/platform/window_messages.h"

class QMdiArea;
class QMenu;
class QToolBar;

namespace common {

// The text of a menu item: the wizard's name and "..." for the wizard's
// item, the product's title for "%s".
QString MenuItemText(const MenuItemRecord &item, const FrameTables &tables);
// The tip of a toolbar button: its menu item's text without '&' and the key
// name after three blanks; the wizard's name for the wizard; empty for an id
// without an item.
QString ToolbarTip(uint32_t id, const FrameTables &tables);

// SubWindowDecoration: what an MDI child window adds around the widget it
// holds: its frame on both sides, the title bar and the frame above and
// below, in its own style and font.
QSize SubWindowDecoration(const QWidget &sub_window);

class MdiFrame : public QMainWindow {
public:
  ~MdiFrame() override;

  QMdiArea *MdiArea() const { return mdi_; }
  QToolBar *ToolBar() const { return toolbar_; }
  // The menu item or toolbar button of a command, none for another id.
  QAction *MenuAction(uint32_t id) const;
  QAction *ToolbarAction(uint32_t id) const;

  // The close (WM_CLOSE and the window's close): true when the frame may
  // go. It then closes and ends the application's loop.
  virtual bool OnClose() = 0;

protected:
  MdiFrame(); // named "CMainFrame"

  // CreateFrame: the title, deletion on close, the MDI area ("mdiClient"),
  // the toolbar (icon gives each button's picture), the status bar, the
  // menu and the accelerators, their commands run through commands.
  void CreateFrame(const QString &title, const FrameTables &tables, CommandRouter &commands,
                   const std::function<QIcon(uint32_t)> &icon);

  // A pop-up of the menu opens (also one inside another): the client's
  // enabling rules. title is the pop-up's.
  virtual void OnMenuOpen(QMenu *menu, const QString &title) = 0;
  // A window message other than WM_CLOSE.
  virtual void OnWindowMessage(uint32_t message) = 0;

  const std::map<uint32_t, QAction *> &MenuActions() const { return menu_actions_; }
  const std::map<uint32_t, QAction *> &ToolbarActions() const { return toolbar_actions_; }
  // The toolbar's last separator: the drop-down lists follow it.
  QAction *LastSeparator() const { return last_separator_; }

  bool event(QEvent *event) override;
  void closeEvent(QCloseEvent *event) override;

private:
  void CreateToolBar(const FrameTables &tables, const std::function<QIcon(uint32_t)> &icon);
  void CreateStatusBar();
  void CreateMenu(const FrameTables &tables);
  void CreateAccelerators(const FrameTables &tables);

  CommandRouter *commands_ = nullptr;
  QMdiArea *mdi_ = nullptr;
  QToolBar *toolbar_ = nullptr;
  std::map<uint32_t, QAction *> menu_actions_;
  std::map<uint32_t, QAction *> toolbar_actions_;
  QAction *last_separator_ = nullptr;
  plat::LiveWindow live_{this};
};

} // namespace common
