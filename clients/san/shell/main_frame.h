// CMainFrame: rukcl's MDI frame. It carries the toolbar with the server
// group and controller combos, the status bar and menu 3, finishes the
// start-up once it exists (WM_FINISH_STARTUP), takes the command line a
// second instance hands over (WM_NEW_COMMAND_LINE) and runs the orderly
// close of the client, waiting for the probe threads and the listener.
#pragma once

#include <QMainWindow>
#include <QRect>
#include <cstdint>
#include <map>

#include "clients/common/toolbar_combos.h"
#include "clients/platform/window_messages.h"

class QAction;
class QComboBox;
class QLabel;
class QMdiArea;
class QToolBar;

namespace san {

class CClientApp;
class CControllerCombo;

// Where the combos go: after the toolbar's last separator, the group
// combo at x >= 256 (clients/common/toolbar_combos.h).
using common::ComboPlacement;
inline constexpr int kComboMinimumLeft = 256;
inline ComboPlacement PlaceToolbarCombos(const QRect &separator) {
  return common::PlaceToolbarCombos(separator, kComboMinimumLeft);
}

// The text of the group combo's first item.
inline constexpr const char *kAllServers = "All Servers";

class CMainFrame : public QMainWindow {
public:
  explicit CMainFrame(CClientApp &app);
  ~CMainFrame() override;

  // Create (WM_CREATE): the MDI area, toolbar, combos, status bar, menu
  // and accelerators; the saved placement (its record renamed "not_used")
  // and the application's show command from its show state; the splash;
  // posts WM_FINISH_STARTUP. Returns true.
  bool Create(const QString &title);

  QComboBox *GetGroupCombo() const { return group_combo_; }
  CControllerCombo *GetControllerCombo() const { return controller_combo_; }
  QMdiArea *MdiArea() const { return mdi_; }
  QToolBar *ToolBar() const { return toolbar_; }
  // The menu item or toolbar button of a command, none for another id.
  QAction *MenuAction(uint32_t id) const;
  QAction *ToolbarAction(uint32_t id) const;

  // Controller queries on the controller combo's entry at m_nControllerIndex.
  int GetCurrentControllerType() const;
  int IsCurrentControllerInC0Range() const; // type code 192-207
  int IsCurrentControllerInB0Range() const; // type code 176-191
  // New interface: the current controller information's byte 164 (-1 when
  // it cannot be read); else the entry's kind.
  int GetCurrentControllerLinkType() const;

  // WM_FINISH_STARTUP: the group combo, the Global Status view, the log
  // viewer, the event listener, the focus, the serial channel, the tiling.
  void OnFinishStartup();
  // WM_NEW_COMMAND_LINE: the hosts of the hand-over line's h option go to
  // the current group.
  void OnNewCommandLine();
  // The combos' selection changes (also their accelerators).
  void OnGroupSelChange();
  void OnControllerSelChange();

  // The close (WM_CLOSE). True when the frame may go; false when the close
  // was put off (the listener is in an event: up to 20 re-posts a second
  // apart) or dropped (a second close under the launcher).
  bool OnClose();
  // The placement into the saved frame record: show state 1 minimised, 2
  // maximised, else 0, with the normal rectangle.
  void SavePlacement();
  int ClosePosts() const { return close_posts_; }

  // The enabling rules of every action and the combos (run when a menu
  // opens and when the event loop goes idle).
  void UpdateCommandUI();

protected:
  bool event(QEvent *event) override;
  void closeEvent(QCloseEvent *event) override;

private:
  void CreateMenu();
  void CreateToolBar();
  void CreateStatusBar();
  void CreateAccelerators();
  void PlaceCombos();
  void RegisterCommands();
  // The frame's help commands.
  void OnHelpContents();
  void OnHelp();
  void OnContextHelp();

  CClientApp &app_;
  QMdiArea *mdi_ = nullptr;
  QToolBar *toolbar_ = nullptr;
  QComboBox *group_combo_ = nullptr;
  CControllerCombo *controller_combo_ = nullptr;
  std::map<uint32_t, QAction *> menu_actions_;
  std::map<uint32_t, QAction *> toolbar_actions_;
  QAction *last_separator_ = nullptr;
  int close_posts_ = 0;
  QObject *idle_hook_ = nullptr;
  plat::LiveWindow live_{this};
};

} // namespace san
