/*
 * Sorts a controller's logical drives into uninitialised and initialised ones and starts the
 * foreground initialisation of those the user selects. Load fills two lists of rows, the dialog
 * changes the selected flags in them, and Summarize, Confirm and Start work from those flags.
 * Confirm has to run before Start, since it may unselect drives and Start itself asks nothing.
 */
#include "clients/host/admin/init_logical_drives.h"

#include "clients/host/engine/client_messages.h"
#include "clients/host/engine/config_commit.h"
#include "clients/host/engine/config_editor.h"
#include "clients/host/engine/logical_drive_item.h"
#include "clients/host/link/last_error_text.h"
#include "clients/host/link/server_connection.h"
#include "clients/host/shell/client_app.h"
#include "clients/host/shell/configuration_commands.h"
#include "clients/host/shell/view_seams.h"
#include "protocol/kivs_hdr.h"

namespace host {
namespace {
// The logical-drive record's initialisation byte once the firmware has
// initialised the drive.
constexpr uint8_t kInitializedMark = 0x81;
constexpr int kWarningInitialize = 2;
// Means that no question was asked yet, so it must differ from the kAnswer values.
constexpr int kNoAnswer = -1;
} // namespace

InitLogDrvModel::InitLogDrvModel(CClientApp &app)
    : app_(app), server_(app.m_CurrentServer), controller_(app.m_CurrentController) {}

CConfigEditor *InitLogDrvModel::Editor() const {
  ControllerViewApi *view = app_.ControllerView();
  return view ? view->Workspace().working : nullptr;
}

std::string InitLogDrvModel::BackgroundQuestion(uint32_t number) {
  return "Logical drive " + std::to_string(number) +
         " is automatically initialized in the background.\n\n"
         "Do you want to begin foreground initialization of the specified drive?\n\n"
         "\nClick \"Cancel\" to go back to the previous dialog.";
}

// The drives come from the view's editor and their initialisation marks from the link, so the link
// is read and the view reloaded before the loop. Without an editor the result is 0 with both lists
// empty.
int InitLogDrvModel::Load() {
  CServerConnection &link = app_.Link();
  rows_ = {};
  if (link.ReadConfiguration(controller_) != 0) return -1;
  if (ControllerViewApi *view = app_.ControllerView()) view->ReloadConfiguration(false);
  const CConfigEditor *editor = Editor();
  if (!editor) return 0;
  const int count = editor->GetLogicalDriveCount(0);
  for (int i = 0; i < count; ++i) {
    const CLogDrvItem *item = editor->GetLogicalDrive(i);
    if (!item || item->size == 0 || item->state == kLogDrvNew) continue;
    InitDriveRow row;
    row.index = i;
    row.number = item->number;
    row.size_mb = item->size;
    // Looked up by drive number, not by list index; a number beyond the link's table counts as
    // uninitialised.
    const bool initialized =
        item->number < link.m_LogicalDrives.size() && link.m_LogicalDrives[item->number].state == kInitializedMark;
    if (initialized) {
      rows_[kInitialized].push_back(row);
    } else {
      // RAID 1, 3, 5 and 0+1 from firmware 4.06, 3 and 5 at 4.05.
      row.background = link.IsRaidLevelSupported(uint8_t(item->raid)) != 0;
      rows_[kUninitialized].push_back(row);
    }
  }
  return 0;
}

void InitLogDrvModel::SelectAll(List list, bool selected) {
  for (InitDriveRow &row : rows_[list]) row.selected = selected;
}

InitLogDrvModel::Summary InitLogDrvModel::Summarize() const {
  Summary s;
  for (int list = 0; list < 2; ++list) {
    int chosen = 0;
    for (const InitDriveRow &row : rows_[size_t(list)]) {
      if (!row.selected) continue;
      ++chosen;
      s.total_mb += row.size_mb;
    }
    const int rows = int(rows_[size_t(list)].size());
    // With 1 of 3 rows chosen both buttons are on, with 3 of 3 only Clear All is, and for an empty
    // list both are off.
    s.select_all[size_t(list)] = rows > 0 && chosen < rows;
    s.clear_all[size_t(list)] = chosen > 0;
    s.count += chosen;
  }
  s.ok = s.count > 0;
  return s;
}

bool InitLogDrvModel::Confirm() {
  CommitPrompts *prompts = app_.m_CommitPrompts;
  if (!prompts) return false;
  // After Yes to All or No to All that answer holds for the rest.
  int answer = kNoAnswer;
  for (InitDriveRow &row : rows_[kUninitialized]) {
    if (!row.selected || !row.background) continue;
    // If drives 1, 2 and 3 are asked about and the answers are Yes and then No to All, 1 stays
    // selected, 2 and 3 are unselected, and no question appears for 3.
    if (answer == kNoAnswer || answer == kAnswerYes || answer == kAnswerNo)
      answer = prompts->AskQuestion(kForegroundInitCaption, BackgroundQuestion(row.number));
    // Drives already answered No stay unselected after a Cancel.
    if (answer == kAnswerCancel) return false;
    if (answer == kAnswerNo || answer == kAnswerNoToAll) row.selected = false;
  }
  // With every drive declined there is nothing to warn about, and the dialog may end.
  if (Summarize().count == 0) return true;
  std::string word;
  return prompts->RunWarning(kWarningInitialize, word);
}

int InitLogDrvModel::Start() {
  CServerConnection &link = app_.Link();
  ScanSysDevsWithWaitCursor(app_);
  int started = 0;
  bool error_shown = false;
  for (List list : {kUninitialized, kInitialized}) {
    bool any = false;
    for (const InitDriveRow &row : rows_[list]) {
      if (!row.selected) continue;
      any = true;
      // The request carries the drive number in one byte, not the row's index. A refused start
      // does not end the loop; the remaining drives are still tried.
      if (link.SendSimpleRequest(controller_, uint8_t(row.number), proto::KIVS_SYSDEV_INITSTART) == 0) {
        ++started;
      } else if (!error_shown) {
        app_.ShowBox(LastErrorText(link), plat::BoxIcon::Error);
        error_shown = true;
      }
    }
    const bool initializing =
        app_.m_GlobalStatus && app_.m_GlobalStatus->GetControllerActivity(server_, controller_).initRunning != 0;
    // The view is refreshed only if a start was tried from this list and the status shows no
    // initialisation running.
    if (any && !initializing)
      if (ControllerViewApi *view = app_.ControllerView()) view->RefreshAll();
  }
  if (started > 0)
    if (QObject *view = app_.m_ControllerViewWnd.data()) plat::PostWindowMessage(view, WM_OPEN_INIT_STATUS);
  return started;
}

} // namespace host
