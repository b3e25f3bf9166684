// CMainFrame: kiv2cl's MDI frame, on the clients' shared half
// (clients/common/shell/mdi_frame.h) with kiv2cl's tables (main_menu.h). It adds
// the toolbar's server group and controller boxes and the enabling rules;
// starts the views, the event listener and the serial channel once it
// exists (WM_FRAME_STARTUP); takes the command line a second instance hands
// over (WM_NEW_COMMAND_LINE); and closes the client in order (close.h).
#pragma once

#include <cstdint>
#include <memory>

#include "clients/common/shell/mdi_frame.h"
#include "clients/common/shell/toolbar_combos.h"

class QComboBox;
class QMenu;

namespace host {

struct CClientApp;
struct CommandState;
class CControllerComboBox;
class CloseSequence;

// Under the launcher the boxes start at x >= 228.
inline constexpr int kBridgeComboMinimumLeft = 228;
using common::kAllServers;

class CMainFrame : public common::MdiFrame {
public:
  explicit CMainFrame(CClientApp &app);
  ~CMainFrame() override;

  // OnCreate: the MDI area, toolbar, boxes, status bar, menu and
  // accelerators; the saved placement (its record renamed "not_used") and
  // the application's show command from its show state; the splash; posts
  // WM_FRAME_STARTUP. Returns 0.
  int OnCreate(const QString &title);

  QComboBox *GetGroupCombo() const { return group_combo_; }
  CControllerComboBox *GetControllerCombo() const { return controller_combo_; }
  // Tile (57651): the children stacked as full-width strips.
  void TileHorizontally();
  // Adds a view to the MDI area under title; returns its sub-window.
  QWidget *AddView(QWidget *view, const QString &title);

  // WM_FRAME_STARTUP: the group box, the Global Status view, the viewer,
  // the listener, the focus, the serial channel, the tiling.
  void OnFrameStartup();
  // WM_NEW_COMMAND_LINE: the hand-over line's hosts join the current group.
  void OnNewCommandLine();
  // The boxes' selection changes.
  void OnGroupSelChange();
  void OnControllerSelChange();
  // Selects position in the controller box and makes it current: the
  // application's controller, the focus tile, the controller view's
  // refresh and the assistant offer (also the selection dialog's OK).
  void SelectController(int position);
  // Fills the controller box from the current server's record.
  void FillControllerCombo();

  // The close (WM_CLOSE): true when the frame may go.
  bool OnClose() override;
  CloseSequence &Closing() { return *close_; }
  // The placement into the saved frame record.
  void SavePlacement();
  // The enabling and checks of every action and box (menus: when they
  // open, the View menu re-reading the logical drives; the toolbar and the
  // boxes every 500 ms).
  void UpdateCommandUI();
  void UpdateMenuUI(QMenu *menu, bool rereads_logical_drives);
  void UpdateToolbarUI();

protected:
  // A menu opens: the View menu re-reads the logical drives.
  void OnMenuOpen(QMenu *menu, const QString &title) override;
  void OnWindowMessage(uint32_t message) override;

private:
  void CreateCombos();
  bool CommandEnabled(uint32_t id, const CommandState &state) const;
  void UpdateAction(QAction *action, uint32_t id, const CommandState &state) const;

  CClientApp &app_;
  QComboBox *group_combo_ = nullptr;
  CControllerComboBox *controller_combo_ = nullptr;
  std::unique_ptr<CloseSequence> close_;
};

} // namespace host
