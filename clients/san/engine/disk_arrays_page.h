// What the Disk Arrays page decides, without widgets: the drag between its
// three lists and the moves it makes, the plan it keeps or discards, the
// array expansion it recomputes, its keys, Add Array and Clear All, and
// the logical-drive count its Apply hands to the commit. The page
// (clients/san/wizard/drv_group.*) routes the mouse and keys here in each
// window's coordinates and paints what the lists hold.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "clients/san/engine/drive_lists.h"

namespace san {

// A logical drive of the controller as the expansion arithmetic reads it.
struct ControllerDriveSpan {
  uint32_t number = 0;
  uint8_t first_array = 0;
  int span_count = 1;
  uint8_t raid = 0;
  int members = 0;          // drives of its array
  uint32_t physical_blocks = 0;
};

// What lies outside the engine: the sheet, the logical-drive page, the
// controller window and message boxes.
struct DiskArraysPorts {
  std::function<void(bool)> enable_apply;
  std::function<void()> reset_logical_plan;                    // CLogDrvConf::ResetPlan
  std::function<void(LogicalDriveList &)> load_controller_drives; // the pane's drives, copied to the engine too
  std::function<void()> take_back_expansion_drive;             // the logical page's count falls by one
  std::function<void(const std::string &)> show_message;       // an OK box
  std::function<uint16_t(const CDiskItem &)> translate;        // device number of a slot
  std::function<bool()> ask_larger_drives;                     // OK to the larger-drives question
  std::function<void(uint8_t)> init_engine;                    // InitConfigurationEngine
};

// Drag states.
inline constexpr int kDragNone = 0;
inline constexpr int kDragFromUnused = 1;
inline constexpr int kDragFromArray = 2;
inline constexpr int kDropUnusedOnArray = 11;
inline constexpr int kDropMemberOnArray = 12;
inline constexpr int kDropMemberOnUnused = 22;

inline constexpr const char *kTooManyExpansionDrives = "Expand Array: Too Many Physical Drives Selected, 6 max.";
inline constexpr const char *kMultipleSpansText =
    "You cannot expand an array that has more than one logical drive associated with it.";
inline constexpr const char *kNothingToExpandText =
    "Expand Array: no drive has been added to a disk array, so nothing can be expanded.\nDrag a drive onto the "
    "array to expand, then choose Apply.";
inline constexpr const char *kLargerDrivesText =
    "One or more configured drives are larger than this hot spare and will not be replaced by this spare should "
    "they fail.";

enum class PageWindow { kNone, kUnused, kArrays, kLogical };
enum class PageKey { kAltU, kAltD, kSpace, kLeft, kRight, kUp, kDown, kInsert, kDelete, kOther };

class DiskArraysLogic {
public:
  // max_drives: MaxDrivesPerArray; max_arrays: MaxArrays.
  DiskArraysLogic(ConfigEngine &engine, int max_drives, int max_arrays, DiskArraysPorts ports);

  // ---- Mouse (points in the window's own coordinates) ----
  void Press(PageWindow window, int x, int y);
  // release_in_arrays: the release point in the array window's coordinates.
  void Release(PageWindow window, int x, int y, int arrays_x, int arrays_y, bool ctrl);
  void DoubleClick(PageWindow window);
  bool Dragging() const { return DragState != kDragNone; }

  // ---- Moves ----
  bool AddDriveToArray(int unused_index);
  void AddSelectedDrives();
  bool MoveMember(int target, int source, int member);
  void MoveSelectedMembers();
  bool RemoveMember(int source, int member);
  void RemoveSelectedMembers();
  void DiscardPlan(bool existing_changed);
  void RecomputeExpansion();

  // ---- Buttons and keys ----
  // Add Array: false when the button is to be disabled (MaxArrays reached).
  bool AddArray();
  void ClearAll();
  void ToggleHotSpares();
  bool OnKeyDown(PageKey key, PageWindow focus);
  // The expansion of the automatic modes: the array chosen (mode 11) and
  // every fitting unconfigured drive moved into it.
  void ChooseArrayToExpand();
  void AddExpansionDrivesAutomatically();

  // CommitArrays' steps 1, 2 and 4 before the commit: the entry after the
  // last planned drive emptied, the spares stored (store_spares), the
  // expansion request's RAID code and initialise flag from the last entry
  // (kept when count is 0).
  void PrepareCommit(int logical_drive_count, bool store_spares);
  // The spares written to the engine (add_default: "ADDDEFAULTHOTSPARE").
  void StoreSpares();
  bool add_default_spares = false;

  // The controller's logical drives (mode 16's span check, the expansion's
  // free size).
  std::vector<ControllerDriveSpan> controller_drives;

  UnusedDriveList unused;
  DiskArrayList arrays;
  LogicalDriveList logical;

  int DragState = kDragNone;
  int DragSourceIndex = 0;
  int DragSourceArray = 0;
  int DropTargetArray = -1;
  int ArrayInsertPosition = 0;
  int unused_pressed = -1;
  // "Remove &Spare" rather than "Make &Spare" on the spare button.
  bool spare_button_removes = false;
  PageWindow focus_window = PageWindow::kNone;

  WizardState &Wizard() { return w_; }

private:
  void StoreArrays();
  void PressMember0(int array);
  void ReleaseUnused(int x, int y, bool ctrl);
  void ReleaseArrays(int x, int y, bool ctrl);
  void ReleaseLogical();
  bool ExpansionMode() const;
  bool EditRefuses(bool target_or_source_existing) const;

  ConfigEngine &engine_;
  WizardState &w_;
  DiskArraysPorts ports_;
  int max_arrays_;
};

// The free size of an expanded array: member size x new members less the
// controller's drives on it, RAID 3 and 5 re-striped (64-bit; a drive
// counts at its size when members or new members leave no divisor). The
// re-striped sizes by drive number go to restriped.
uint32_t ExpansionFreeSize(uint32_t member_blocks, int new_members, uint8_t array,
                           const std::vector<ControllerDriveSpan> &drives,
                           std::vector<std::pair<uint32_t, uint32_t>> *restriped = nullptr);

} // namespace san
