// What the Disk Arrays page does with its panes, without the panes: the
// press and release of the mouse (selection, drag and drop between the
// unused drives and the arrays), the drop rule and the three moves, Make
// and Remove Spare, Add, Delete and Clear All, the keys, and the page's
// activation in each wizard mode, including array expansion (modes 3 and
// 16) and Defragment Array (17). Everything goes into the configuration
// editor; the page reads the button states back after each step.
//
// Points are pane coordinates; the arrays and drives must have been laid
// out (disk_array_layout.h) before a press or release is given.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "clients/host/engine/disk_array_layout.h"
#include "clients/host/engine/online_expansion.h"

namespace plat {
class Interaction;
}

namespace host {

class CArrayItem;
class CConfigEditor;
struct CDiskItem;
struct WizardRecord;

// The sheet's values the page keeps up to date.
struct DiskArraysSheetValues {
  int added_drives = 0;    // drives added on the page
  int spares_changed = 0;  // Make or Remove Spare was used
  int array_expanding = -1; // the array an expansion grows, -1 none
};

// DragState: a press on an unused drive (1) or on an array member (2);
// a release over a target adds 10 (onto an array) or 20 (onto the unused
// drives).
inline constexpr int kDragNone = 0, kDragUnused = 1, kDragMember = 2;
inline constexpr int kDragUnusedToArray = 11, kDragMemberToArray = 12, kDragMemberToUnused = 22;

enum class DiskArraysPane { kNone, kUnused, kArrays, kLogical };

inline constexpr const char *kSmallSpareQuestion =
    "One or more configured drives are larger than this hot spare and will not be replaced by this spare should "
    "they fail.";
// The box after a scan that lost drives an expansion added.
std::string LostDrivesText(const std::vector<std::string> &addresses);
inline constexpr const char *kMakeSpareText = "Make &Spare";
inline constexpr const char *kRemoveSpareText = "Remove &Spare";

// The keys the page takes (Qt's key codes are the page's to translate).
enum class DiskArraysKey { kAltU, kAltD, kSpace, kLeft, kRight, kUp, kDown, kInsert, kDelete };

struct DiskArraysContext {
  bool newer = false;       // firmware newer than 6.09
  int existing_arrays = 0;  // ExistingArrays: arrays on the controller
  int array_limit = 32;     // 64 new interface, else 32
  // A hot spare's device tag back to 0 (SetDeviceTag); unset: nothing.
  std::function<void(int channel, int target)> clear_device_tag;
  // The controller's device number at an address in one of the groups'
  // topologies, -1 for none.
  std::function<int32_t(int channel, int target)> find_device;
  // The controller's logical drives, for the capacity an expansion adds.
  std::vector<LogicalDriveSpan> spans;
  // Clear All restarts the configuration engine on the controller.
  std::function<void()> restart_engine;
  // The controller view re-reads its configuration (without the full
  // reload) before the editor loads it for the first time.
  std::function<void()> reload_view;
};

class DiskArraysEditing {
public:
  DiskArraysEditing(CConfigEditor &editor, WizardRecord &wizard, DiskArraysSheetValues &sheet,
                    plat::Interaction *boxes, DiskArraysContext context);

  int Mode() const;
  DiskArraysContext &Context() { return ctx_; }
  const DiskArrayGeometry &Geometry() const { return geometry_; }

  // ---- Mouse ----
  void Press(DiskArraysPane pane, int x, int y);
  void Release(DiskArraysPane pane, int x, int y, bool ctrl);
  int DragState() const { return drag_; }

  // ---- Buttons ----
  void AddArray();
  void DeleteArray();
  void ClearAll();
  void MakeSpare();

  // ---- Keys: true when used ----
  // The pane that has the focus is focus_pane.
  bool HandleKey(DiskArraysKey key);

  // ---- Activation (the page's OnSetActive after the abort check) ----
  void Activate();

  // ---- The moves (the release and the keys run them) ----
  // The drop rule on target array for drive; the drive's state is set for
  // the array (restored on a refusal). true when it joined.
  bool CanDrop(int array, CDiskItem &drive);
  bool MoveIntoArray(int unused_index, int array);
  bool MoveBetweenArrays(int source, int drive, int target);
  bool RemoveFromArray(int array, int drive);
  // After a device scan: the drives an expansion added that the
  // controller no longer has as they were when dragged (gone, failed, or
  // taken by another client) leave the array and the plan, are not
  // offered again, and a box names them. Their addresses
  // ("channel:target").
  std::vector<std::string> TakeOutLostDrives();

  // ---- What the page shows ----
  bool apply_enabled = false;
  bool add_array_enabled = true;
  bool make_spare_enabled = false;
  std::string make_spare_text = kMakeSpareText;
  bool expansion = false;    // modes 3 and 16
  int selected_array = -1;   // the disk array pane's selected array
  int shown_array = 0;       // the unused-space pane's array (mode 17)
  int focus_array = -1;
  int focus_drive = -1;      // combined index, kHitLabel, -1 none
  int unused_focus = -1;
  int pressed_unused = -1;
  int pressed_logical = -1;
  int first_array = 0;       // first visible array
  int drop_position = 0;
  DiskArraysPane focus_pane = DiskArraysPane::kNone;
  int unused_per_row = 1;    // the unused pane's drives per row (Up, Down)
  PaneRect pressed_frame{};  // sunken frame of the pressed drive

  // Applies the Make Spare button rule over the selected unused drives.
  void UpdateSpareButton();

private:
  // The drop rule: the array the drive joined, or null.
  CArrayItem *Drop(int array, CDiskItem &drive);
  void ClearFocusMarks();
  void DeselectUnused();
  void DeselectArrays();
  void RefreshCanGrow();
  void NotifyModel(CArrayItem &array, int members_changed);
  void RecomputeExpansion(CArrayItem &array);
  void AfterArrayLeft(bool emptied);
  bool InExpandableList(int array) const;
  int ArrayNumberAt(int array) const;
  void MoveSelectedUnusedInto(int array);
  void ActivateOlderExpansion();
  void MoveSelectedMembers(int source, int target);
  void RemoveSelectedMembers(int array);
  bool FocusAllowed(int array, int drive) const;
  void SetFocus(DiskArraysPane pane, int index, int drive);

  CConfigEditor &editor_;
  WizardRecord &wizard_;
  DiskArraysSheetValues &sheet_;
  plat::Interaction *boxes_;
  DiskArraysContext ctx_;
  DiskArrayGeometry geometry_;
  int drag_ = kDragNone;
  int source_array_ = -1;
  int source_drive_ = -1;
  int drop_array_ = -1;
  ArrayHit press_hit_;
};

} // namespace host
