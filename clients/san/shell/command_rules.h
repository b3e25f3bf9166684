// When each of rukcl's menu commands is enabled and checked. The rules
// read one snapshot of the application's state (CommandState), so one
// table decides for the menu, the toolbar and the accelerators alike.
// Commands that later windows bring have their rule here too; they stay
// disabled until their window registers a handler (RegisterRuled).
#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <vector>

namespace san {

class CClientApp;

// The terms of the rules. Unknown controller state (no window, no
// activity entry) reads as zero, so nothing that needs it is offered.
struct CommandState {
  bool window = false;       // the controller window is open
  bool admin = false;        // g_bAdminMode
  bool idle = true;          // m_bBusy is 0
  bool free = true;          // the activity entry is not busy
  bool no_wizard = true;     // m_pWizard is null
  bool fsi = false;          // the current connection's new-interface mode
  uint32_t firmware = 0;     // the current controller's firmware number
  bool lds = false;          // ControllerLogicalDriveCount != 0
  bool devices = false;      // ReloadedDeviceCount != 0
  bool configured = false;   // ConfigurationPresent != 0
  bool long_op = false;      // LongOpRunning != 0
  bool bbu = false;          // m_bBbuPresent
  bool enclosure_discovery = false;
  bool monitor_on = false;   // the settings' MONITOR_ON
  int edition = 0;
  int controller_type = 0;   // the combo entry's type code
  bool enclosures = false;   // the controller window shows an enclosure
  int servers = 0;           // servers the Global Status view lists
  bool server_chosen = false; // a listed server with an address is current
  uint8_t long_operation = 0; // the activity entry's byte 1
  bool init_running = false;  // the activity entry's byte 2
  bool init_status_open = false;
  bool global_view_visible = false;
  bool log_viewer_visible = false;
};

// Does the rule of command id hold in state? Ids without a rule (the
// framework's window and help commands) are always enabled.
bool CommandRuleHolds(uint32_t id, const CommandState &state);

// The ids that have a rule in the table.
const std::set<uint32_t> &RuledCommands();

// Check marks: the Global Status view and the viewer while visible, the
// Controller View while a server is listed and the window is open.
bool CommandChecked(uint32_t id, const CommandState &state);

// The View menu's status items after 32799, in order: the Long Op Status
// item alone on a new-interface controller above firmware 1861, else the
// four separate status items.
std::vector<uint32_t> ViewStatusItems(bool fsi, uint32_t firmware);

// TakeCommandState: the snapshot of app now. rereads_logical_drives: the
// View menu opens, so an entry whose refresh mark is set first lets the
// controller window reread its logical drives.
CommandState TakeCommandState(CClientApp &app, bool rereads_logical_drives = false);

// RuleOf: the router's rule of id (a fresh snapshot each time).
std::function<bool()> RuleOf(CClientApp &app, uint32_t id);

// RegisterRuled: id's handler with the table's rule.
void RegisterRuled(CClientApp &app, uint32_t id, std::function<void()> run);

} // namespace san
