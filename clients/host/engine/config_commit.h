// How a planned configuration reaches the controller (CommitConfiguration),
// the two single-purpose writes of the device dialogs (MakeHotSpare,
// SetWriteCachePolicy), and what the wizard's apply step runs around a
// commit: the confirmations, the I/O check of very old firmware, the
// choice between background and foreground initialisation, the stripe-size
// synchronisation of old controllers and the device rescan.
//
// Every controller command goes through the connection and addresses the
// application's current controller unless an operation takes one. A write
// never follows a failed read: the read's status is returned instead.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "clients/host/engine/config_engine.h"
#include "clients/platform/interaction.h"

class QObject;

namespace plat {
class Clock;
}

namespace host {

class CServerConnection;
struct ClientContext;
struct WizardRecord;

// The dialogs of the apply step (CWarningDlg, CQuestionDlg,
// CInitLogDrvDlg): Qt forms in the program, scripted in tests.
class CommitPrompts {
public:
  virtual ~CommitPrompts() = default;
  // The WARNING dialog of code: true when it ended with OK; word: what the
  // user typed.
  virtual bool RunWarning(int code, std::string &word) = 0;
  // The same dialog saying text in place of the code's sentence.
  virtual bool RunWarningText(const std::string &text, std::string &word) {
    (void)text;
    return RunWarning(0, word);
  }
  // The question dialog: 0 YES, 1 Yes to All, 2 No, 3 No to All, 4 Cancel.
  virtual int AskQuestion(const std::string &caption, const std::string &question) = 0;
  // The "Initialize Logical Drives" dialog, modally.
  virtual void RunInitLogDrv() = 0;
};

// What the commit reads of the configuration editor: its groups' deletion
// counts and the current group's snapshot.
class CommitEditorView {
public:
  virtual ~CommitEditorView() = default;
  virtual int GetConfigCount() const = 0;
  virtual uint32_t DeletedCountAt(int index) const = 0;
  // The engine snapshot of the current configuration group, or null.
  virtual EngineSnapshot *CurrentSnapshot() = 0;
};

// The answers of ChooseInitializationMode's question.
inline constexpr int kAnswerYes = 0;
inline constexpr int kAnswerYesToAll = 1;
inline constexpr int kAnswerNo = 2;
inline constexpr int kAnswerNoToAll = 3;
inline constexpr int kAnswerCancel = 4;

struct CommitSurroundings {
  CServerConnection *connection = nullptr;
  ConfigEngine *engine = nullptr;
  WizardRecord *wizard = nullptr;
  ClientContext *app = nullptr;
  CommitPrompts *prompts = nullptr;
  CommitEditorView *editor = nullptr;
  QObject *controller_window = nullptr; // none: no controller view
  plat::Clock *clock = nullptr;         // the one-second wait (the system clock unless set)
  // Records the current controller's long operation of kind (the activity entry).
  std::function<void(int kind)> record_activity;
  int smart_background_init = 0;    // SMART_BACKGROUND_INIT
  bool background_init_found = false; // the wizard's probe result
  uint16_t stripe_kb = 0;             // the sizes chosen on the pages
  uint16_t cache_line_kb = 0;
};

// ClearPlannedDrives: the engine's 32 planned logical drives emptied.
void ClearPlannedDrives(ConfigEngine &engine);

class ConfigCommit {
public:
  explicit ConfigCommit(const CommitSurroundings &s) : s_(s) {}

  // BuildModelDeviceEntries without the slot map, then the working write.
  // The write's status (0 written).
  int CommitConfiguration(int flag);
  // The old interface's clear: the engine's planned logical drives, arrays
  // and plan emptied, then that empty configuration written as the
  // controller's one image (CommitConfiguration). The write's status.
  int WriteEmptyConfiguration();
  // The read's status when the read fails (nothing written); 0 when the
  // slot is already configured; else the write's status.
  int MakeHotSpare(uint8_t controller, int slot, uint32_t raw_size);
  int SetWriteCachePolicy(uint8_t controller, bool all, int logical_drive, bool write_back);
  bool NeedsNoInitialization(uint8_t raid) const;
  // The Expand Array question and the typed confirmation; on consent the
  // wizard's expansion for the current controller, then activity 3 and
  // the long-operation status window. before_send (when set) runs once the
  // user agreed: a status other than 0 is returned and nothing is sent.
  // -1 declined (nothing sent), before_send's status, else the expansion's
  // result (0 started; a refusal records and opens nothing).
  int ConfirmExpandArray(const std::function<int()> &before_send = nullptr);
  void RescanChangedDevices();
  void SyncControllerStripeSize();
  bool ConfirmEditChanges();
  bool ConfirmDataDestructive();
  bool IsIoActive();
  bool WarnIfIoActive();
  bool ChooseInitializationMode(int n, int &answer);
  bool ProbeBackgroundInitSupport();
  // The commit under the wait cursor; then, when it went through, the
  // device rescan and the initialisation dialog. A commit the client
  // refused itself (kWriteRefused) is told with "Error in creating the new
  // configuration..."; the controller's refusals have told themselves.
  // The commit's status.
  int CommitAndShowInitialization();

private:
  int Box(const std::string &text, const std::string &caption, plat::BoxButtons buttons, plat::BoxIcon icon,
          int default_button = 0);
  uint8_t Controller() const;

  CommitSurroundings s_;
};

} // namespace host
