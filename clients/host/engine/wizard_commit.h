// The wizard's commit (ApplyConfiguration) without its windows: the
// confirmations, then the configuration groups written to the controller
// under its lock, then the rescan, the announcement of the new logical
// drives and the sheet's closing. A plan that changes nothing is told so
// and the sheet stays. Every question (write cache, the confirmations,
// each group's initialisation question, the I/O check) is asked before
// anything on the controller changes. On the new interface the groups the
// controller holds are read, and kept in a file, before anything is sent:
// when they are no longer the groups the plan was made on (another writer
// changed them), nothing is sent, and the sheet closes with a box that
// says what the controller holds now; a refused clear or a failed write
// stops what follows, writes them back when the controller had changed,
// says whether they are back (and, when they are not, where they are
// kept), and closes over what the controller really holds. An
// old-interface controller takes its image without lock, clear or
// release, and its stripe bytes after each write.
#pragma once

#include <functional>
#include <string>

#include "clients/common/files/kept_configuration.h"
#include "clients/host/engine/config_commit.h"

namespace host {

class CConfigEditor;

// What the commit asks of the sheet and the controller view; an unset
// hook does nothing.
struct WizardCommitHooks {
  std::function<void(int on)> refresh_switch;  // the view's periodic refresh
  std::function<void()> rescan;                // RescanDevicesAfterChange
  std::function<void()> close_sheet;           // WM_CLOSE to the sheet
  std::function<bool()> view_alive;            // the controller view still has its window
  std::function<void()> refresh_view;          // RefreshAll
  std::function<void()> post_init_status;      // WM_OPEN_INIT_STATUS to the view
  std::function<void()> post_long_op_status;   // WM_OPEN_LONGOP_STATUS to the view
  std::function<void()> physical_device_options; // dialog 740 after a configuration
  // Saves the configuration the controller holds, as last read, to a new
  // file before anything is written: its path, or empty when it could not
  // be saved (nothing is then written). Unset: nothing is kept.
  std::function<std::string()> keep_configuration;
  bool newer609 = false;                         // the view's IsFirmwareNewerThan609
  std::string wizard_name;                       // the wizard's name in its boxes
  int defragment_array = -1;                     // the array Defragment Array works on, -1 none
};

// How the commit ended.
enum class WizardCommitEnd {
  kStayOpen,   // declined, lock refused, cancelled: nothing written
  kClosed,     // written (or an expansion ran); the sheet closes
  kIncomplete, // a clear or a write failed: the sheet closes over what the controller holds
  kChanged,    // the controller no longer held what the plan was made on: nothing written, the sheet closes
};

inline constexpr const char *kCreateFailed =
    "Error in creating the new configuration.\nConfiguration save cannot be completed.";
inline constexpr const char *kHeldNotRead =
    "The configuration the controller holds could not be read, so nothing was written.\nThe controller's "
    "configuration has not changed.";
using common::kHeldNotKept;
inline constexpr const char *kNothingTaken =
    "Nothing of the plan reached the controller, so its configuration has not changed.";
inline constexpr const char *kNothingToWrite =
    "The plan does not change the controller's configuration, so nothing was written.";
using common::KeptNotice;
inline constexpr const char *kWriteCacheCaption = "Enable Write Cache";
inline constexpr const char *kWriteCacheQuestion =
    "Use of write back cache may result in loss of data if power is interrupted before data in the cache has been "
    "written to disk.\n\nDo you want to proceed?";

inline constexpr const char *kDefragmentCaption = "Defragment Array";
inline constexpr const char *kDefragmentQuestion =
    "Defragment Array is not a reversible operation.\n\nDo you want to proceed?";
inline constexpr const char *kOnlineExpandCaption = "Expand Array";
inline constexpr const char *kOnlineExpandQuestion =
    "Expand Array is not a reversible operation.\n\nDo you want to proceed?";

// ApplyConfiguration over editor (the sheet's edit model) in the wizard
// record's mode.
WizardCommitEnd ApplyWizardConfiguration(const CommitSurroundings &s, CConfigEditor &editor,
                                         const WizardCommitHooks &hooks);

} // namespace host
