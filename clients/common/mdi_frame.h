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
#include <span>
#include <string>

#include "clients/common/command_router.h"
#include "clients/platform/window_messages.h"

class QMdiArea;
class QMenu;
class QToolBar;

namespace common {

// The framework's control ids of the frame's bars.
inline constexpr uint32_t kToolBarId = 59392;
inline constexpr uint32_t kStatusBarId = 59393;

struct MenuItemRecord {
  const char *menu; // the pop-up that holds it
  uint32_t id;      // 0: a separator
  const char *text; // "%s" stands for the product's title
};

struct AcceleratorRecord {
  const char *keys; // QKeySequence text
  uint32_t id;
};

// A client's command tables and the brand's names that go into them.
struct FrameTables {
  std::span<const char *const> menu_titles; // the menu bar's pop-ups, in order
  std::span<const MenuItemRecord> menu;
  std::span<const uint32_t> toolbar; // command ids, 0 for a separator
  std::span<const AcceleratorRecord> accelerators;
  std::span<const uint32_t> checkable = {}; // items that show a check mark
  // A pop-up named by items but not among the titles opens inside this one.
  const char *submenu_parent = nullptr;
  // The item and button of this id carry the wizard's name.
  uint32_t wizard_id = 0;
  std::string wizard_name = {};
  std::string product_title = {};
};

// The text of a menu item: the wizard's name and "..." for the wizard's
// item, the product's title for "%s".
QString MenuItemText(const MenuItemRecord &item, const FrameTables &tables);
// The tip of a toolbar button: its menu item's text without '&' and the key
// name after three blanks; the wizard's name for the wizard; empty for an id
// without an item.
QString ToolbarTip(uint32_t id, const FrameTables &tables);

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
