// When each of kiv2cl's menu commands is enabled. The rules read one
// snapshot of the application's state (CommandState), taken when a menu
// opens or the toolbar is updated, so one table decides for menu,
// toolbar and accelerators alike.
#pragma once

#include <cstdint>
#include <functional>
#include <set>

namespace host {

struct CClientApp;

// Activity bytes of the current controller's entry; unknown (no entry):
// all zero, so no status command offers itself.
struct CommandState {
  bool view = false;             // the controller view exists
  bool admin = false;            // the process-wide administrator flag
  bool array_controller = false; // not a plain host adapter
  bool busy = false;             // a configuration session runs
  bool statistics = false;       // the statistics sheet is open
  bool idle = true;              // the activity entry is not busy
  bool disks = false;            // the view's last device load found a disk
  uint8_t long_operation = 0;    // activity byte 1
  bool initializing = false;     // activity byte 2
  uint8_t checkable_drives = 0;  // activity byte 4
  // The engine's existing logical drives, or (new interface) the
  // connection's configuration groups.
  bool has_configuration = false;
  bool editor_logical_drives = false; // the view's editor holds one
  bool newer_than_609 = false;        // the view's IsFirmwareNewerThan609
  bool confirmations = false;         // the typed confirmation's dialog is there
  bool init_status_open = false;
  bool patrol_read_open = false;
  bool error_table_open = false;
  bool patrol_read_capable = false; // bit 1 of the connection's capability flags
  bool new_interface = false;
  uint32_t firmware_number = 0;
  uint32_t size_value = 0;          // the connection's controller size value
  uint32_t interface_kind = 0;      // the connection's configuration kind (4: new)
  bool enclosures = false;
  bool cluster_map = false;
  bool battery = false;
  bool monitoring = true;
  bool path_console = false;   // FindPathConsole finds the program
  bool servers_listed = false; // the Global Status view lists a server
  bool server_address = false; // a listed server with an address is current
  bool global_view_visible = false;
  bool log_viewer_visible = false;
  // The commands whose window another module has brought.
  std::set<uint32_t> windows;
};

// Does the rule of command id hold in state? Commands without a rule of
// their own (the framework's) are always enabled; a command that opens a
// window of another module also needs that window.
bool CommandRuleHolds(uint32_t id, const CommandState &state);

// The ids that have a rule in the table.
const std::set<uint32_t> &RuledCommands();

// TakeCommandState: the snapshot of app now. rereads_logical_drives: the
// View menu opens, so a set refresh mark first reloads the view's logical
// drives (which clears the mark).
CommandState TakeCommandState(CClientApp &app, bool rereads_logical_drives);

// RuleOf: the router's rule of command id (a fresh snapshot each time it
// is asked: the accelerators and a command's run).
std::function<bool()> RuleOf(CClientApp &app, uint32_t id);

// Checked commands: the Global Status view or the viewer shown, the
// controller view open beside a listed server.
bool CommandChecked(uint32_t id, const CommandState &state);

} // namespace host
