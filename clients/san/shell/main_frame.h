// CMainFrame: rukcl's MDI frame, on the clients' shared half
// (clients/common/shell/mdi_frame.h) with rukcl's tables (main_menu.h). It adds
// the toolbar's server group and controller combos and the frame's own
// commands, finishes the start-up once it exists (WM_FINISH_STARTUP), takes the command line a
// second instance hands over (WM_NEW_COMMAND_LINE) and runs the orderly
// close of the client, waiting for the probe threads and the listener.
#pragma once

#include <QRect>
#include <cstdint>

#include "clients/common/shell/mdi_frame.h"
#include "clients/common/shell/toolbar_combos.h"

class QComboBox;
class QMenu;

namespace san {

class CClientApp;
class CControllerCombo;

// Where the combos go: after the toolbar's last separator, the group
// combo at x >= 256 (clients/common/shell/toolbar_combos.h).
using common::ComboPlacement;
inline constexpr int kComboMinimumLeft = 256;
inline ComboPlacement PlaceToolbarCombos(const QRect &separator) {
  return common::PlaceToolbarCombos(separator, kComboMinimumLeft);
}

using common::kAllServers;

class CMainFrame : public common::MdiFrame {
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
  bool OnClose() override;
  // The placement into the saved frame record: show state 1 minimised, 2
  // maximised, else 0, with the normal rectangle.
  void SavePlacement();
  int ClosePosts() const { return close_posts_; }

  // The enabling rules and check marks of every action and the combos
  // (run when a menu opens and when the event loop goes idle).
  // rereads_logical_drives: the View menu opens (command_rules.h).
  void UpdateCommandUI(bool rereads_logical_drives = false);

protected:
  void OnMenuOpen(QMenu *menu, const QString &title) override;
  void OnWindowMessage(uint32_t message) override;

private:
  void CreateCombos();
  // The View menu's status items for the current controller.
  void SwitchStatusItems(QMenu &menu);
  void RegisterCommands();
  // The frame's help commands.
  void OnHelpContents();
  void OnHelp();
  void OnContextHelp();

  CClientApp &app_;
  QComboBox *group_combo_ = nullptr;
  CControllerCombo *controller_combo_ = nullptr;
  int close_posts_ = 0;
  QObject *idle_hook_ = nullptr;
};

} // namespace san
