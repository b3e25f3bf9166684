// The menu commands' rules as one table over state snapshots, and the
// snapshot taken from the application: the activity entry, the windows
// other modules bring, and the View menu's re-read of the logical drives.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <functional>

#include "clients/host/shell/client_app.h"
#include "clients/host/link/server_connection.h"
#include "clients/host/shell/command_rules.h"
#include "clients/host/shell/main_menu.h"
#include "clients/host/shell/server_list.h"
#include "tests/clients/host_menu_tests/recording_view.h"
#include "tests/clients/support/client_test_support.h"

namespace hostmenu {
namespace {

// Every command another module's window opens.
const std::set<uint32_t> kWindowCommands = {
    cmd::kConfigurationWizard, cmd::kPatrolReadStatus,     cmd::kErrorTable,    cmd::kStatistics,
    cmd::kInitLogicalDrives,   cmd::kControllerInformation, cmd::kEnclosureInformation, cmd::kControllerOptions,
    cmd::kPhysicalDeviceOptions, cmd::kFlashUtility,       cmd::kClusterMap,    cmd::kIntelligentBbu,
    cmd::kClearConfiguration};

// An administrator at an idle array controller with everything in place:
// every rule of the table holds but those of the other commands' states.
CommandState Everything() {
  // Fields not assigned below, such as idle, monitoring, busy and long_operation, keep the
  // struct's defaults. The rows that set idle or monitoring to false rely on those two starting
  // out true.
  CommandState s;
  s.view = s.admin = s.array_controller = s.disks = true;
  s.has_configuration = s.editor_logical_drives = true;
  s.patrol_read_capable = s.new_interface = true;
  // The major version sits in the high byte and the minor in the low one, so 0x700 is 7.00, well
  // above the 4.04 (0x404) and 4.05 (0x405) that the firmware rows put in its place.
  s.firmware_number = 0x700;
  s.interface_kind = kConfigNew;
  s.enclosures = s.cluster_map = s.battery = s.path_console = true;
  s.servers_listed = s.server_address = s.confirmations = true;
  // Each window counts as available here; a row takes one away with erase() or all of them with
  // clear().
  s.windows = kWindowCommands;
  return s;
}

// Collects the ruled commands that hold in s. An id that RuledCommands() does not list never
// enters the set and so reads as disabled, whatever CommandRuleHolds() would say of it.
std::set<uint32_t> Enabled(const CommandState &s) {
  std::set<uint32_t> on;
  for (uint32_t id : RuledCommands())
    if (CommandRuleHolds(id, s)) on.insert(id);
  return on;
}

using Ids = std::set<uint32_t>;

// The table: a state and the commands it must disable and enable.
struct RuleCase {
  // Printed with each failed expectation, as the only thing that tells which row failed.
  const char *what;
  // Applied to a fresh Everything(), so a row names only what differs from the full state.
  std::function<void(CommandState &)> change;
  // A command in neither list is not checked by the row. Leave an id out when the row's change is
  // not meant to say anything about it.
  Ids disabled;
  Ids enabled;
};

// Each row switches off or alters as little as it can, so that a command's change of state can be
// put down to the fields the row names.
TEST(CommandRules, TheTable) {
  const Ids view_commands = {cmd::kOpenConfiguration, cmd::kSaveConfiguration, cmd::kClearConfiguration,
                             cmd::kPatrolReadStatus, cmd::kErrorTable, cmd::kClusterMap, cmd::kConfigurationWizard,
                             cmd::kInitLogicalDrives, cmd::kControllerInformation, cmd::kEnclosureInformation,
                             cmd::kControllerOptions, cmd::kPhysicalDeviceOptions, cmd::kIntelligentBbu,
                             cmd::kScanDevices, cmd::kFlashUtility, cmd::kStatistics};
  // What an administrator's rights are needed for. The matching row also lists commands that must
  // stay enabled without them, such as the log viewer and statistics.
  const Ids changing = {cmd::kOpenConfiguration, cmd::kSaveConfiguration, cmd::kClearConfiguration,
                        cmd::kConfigurationWizard, cmd::kInitLogicalDrives, cmd::kControllerInformation,
                        cmd::kControllerOptions, cmd::kPhysicalDeviceOptions, cmd::kIntelligentBbu,
                        cmd::kScanDevices, cmd::kFlashUtility, cmd::kSettings, cmd::kPatrolReadStatus,
                        cmd::kErrorTable};
  // Used in both directions: these are disabled while a controller view is open and enabled once
  // it is gone.
  const Ids selection = {cmd::kSignOn, cmd::kDefineServerGroups, cmd::kGroupCombo};
  const RuleCase cases[] = {
      {"everything in place", [](CommandState &) {}, selection,
       {cmd::kOpenConfiguration, cmd::kSaveConfiguration, cmd::kClearConfiguration, cmd::kConfigurationWizard,
        cmd::kSettings, cmd::kPathConsole, cmd::kStatistics, cmd::kControllerCombo}},
      {"no controller view", [](CommandState &s) { s.view = false; }, view_commands, selection},
      {"no server address", [](CommandState &s) { s.view = false; s.server_address = false; },
       {cmd::kSignOn, cmd::kControllerView}, {cmd::kDefineServerGroups}},
      {"not an administrator", [](CommandState &s) { s.admin = false; }, changing,
       {cmd::kEnclosureInformation, cmd::kClusterMap, cmd::kGlobalStatusView, cmd::kLogViewer, cmd::kStatistics}},
      {"a rebuild runs",
       [](CommandState &s) {
         // A rebuild is given as not idle as well as operation 1. The check and expansion rows
         // below set only long_operation, to 2 and 3, since they test just which status command
         // matches the number.
         s.idle = false;
         s.long_operation = 1;
       },
       {cmd::kConfigurationWizard, cmd::kOpenConfiguration, cmd::kClearConfiguration, cmd::kInitLogicalDrives,
        cmd::kCheckStatus, cmd::kExpandStatus},
       {cmd::kRebuildStatus, cmd::kSaveConfiguration}},
      {"a check runs", [](CommandState &s) { s.long_operation = 2; }, {cmd::kRebuildStatus}, {cmd::kCheckStatus}},
      {"an expansion runs", [](CommandState &s) { s.long_operation = 3; }, {cmd::kCheckStatus}, {cmd::kExpandStatus}},
      {"a session runs", [](CommandState &s) { s.busy = true; },
       {cmd::kOpenConfiguration, cmd::kSaveConfiguration, cmd::kClearConfiguration, cmd::kConfigurationWizard,
        cmd::kInitLogicalDrives, cmd::kControllerCombo, cmd::kStatistics},
       {cmd::kControllerInformation}},
      {"statistics open", [](CommandState &s) { s.statistics = true; },
       {cmd::kOpenConfiguration, cmd::kClearConfiguration, cmd::kConfigurationWizard, cmd::kControllerCombo,
        cmd::kStatistics},
       {cmd::kSaveConfiguration}},
      {"a host adapter", [](CommandState &s) { s.array_controller = false; },
       {cmd::kOpenConfiguration, cmd::kSaveConfiguration, cmd::kClearConfiguration, cmd::kRebuildStatus,
        cmd::kPatrolReadStatus, cmd::kInitLogicalDrives},
       {cmd::kControllerInformation, cmd::kControllerOptions}},
      {"no disks", [](CommandState &s) { s.disks = false; },
       {cmd::kOpenConfiguration, cmd::kSaveConfiguration, cmd::kConfigurationWizard}, {cmd::kClearConfiguration}},
      {"nothing configured",
       [](CommandState &s) {
         // Both fields go together: the row shows that clearing and initialising need something
         // configured, while opening a file does not.
         s.has_configuration = false;
         s.editor_logical_drives = false;
       },
       {cmd::kClearConfiguration, cmd::kInitLogicalDrives}, {cmd::kOpenConfiguration}},
      {"firmware 4.04", [](CommandState &s) { s.firmware_number = 1028; }, {cmd::kFlashUtility}, {}},
      {"firmware 4.05, old interface, size 511",
       [](CommandState &s) {
         // 1029 is 0x405, one above the 1028 of the row before, so the version no longer decides
         // and the interface kind and size do.
         s.firmware_number = 1029;
         s.interface_kind = 1;
         s.size_value = 511;
       },
       {cmd::kFlashUtility}, {}},
      {"firmware 4.05, old interface, size 512",
       [](CommandState &s) {
         s.firmware_number = 1029;
         s.interface_kind = 1;
         // One more than the 511 of the row above, with all else equal: 512 is the first size at
         // which flashing is enabled.
         s.size_value = 512;
       },
       {}, {cmd::kFlashUtility}},
      {"foreground initialisation",
       [](CommandState &s) {
         // With drives to check, this flag picks which of the two status commands is enabled: set,
         // the foreground one; clear, as in the next row, the background one.
         s.initializing = true;
         s.checkable_drives = 2;
       },
       {cmd::kBackgroundInitStatus}, {cmd::kForegroundInitStatus}},
      {"background initialisation", [](CommandState &s) { s.checkable_drives = 2; }, {cmd::kForegroundInitStatus},
       {cmd::kBackgroundInitStatus}},
      {"initialisation status open",
       [](CommandState &s) {
         s.checkable_drives = 2;
         // Same drive count as the row above, so the disabled command is due to the status window
         // already being open.
         s.init_status_open = true;
       },
       {cmd::kBackgroundInitStatus}, {}},
      {"sheet and dialog open",
       [](CommandState &s) {
         // Two independent rules share this row: each window that is already open disables the
         // command that opens it.
         s.error_table_open = true;
         s.patrol_read_open = true;
       },
       {cmd::kErrorTable, cmd::kPatrolReadStatus}, {}},
      {"no patrol read", [](CommandState &s) { s.patrol_read_capable = false; }, {cmd::kPatrolReadStatus}, {}},
      {"old interface", [](CommandState &s) { s.new_interface = false; }, {cmd::kPhysicalDeviceOptions}, {}},
      {"monitoring off", [](CommandState &s) { s.monitoring = false; }, {cmd::kSettings}, {}},
      {"firmware 6.10 without its clearing dialog",
       [](CommandState &s) {
         // From this firmware on clearing needs the dialog another module brings, so removing that
         // window disables it. The next row removes the same window without this flag and the
         // command stays enabled.
         s.newer_than_609 = true;
         s.windows.erase(cmd::kClearConfiguration);
       },
       {cmd::kClearConfiguration}, {cmd::kOpenConfiguration}},
      {"firmware 6.09 needs no clearing dialog",
       [](CommandState &s) { s.windows.erase(cmd::kClearConfiguration); }, {}, {cmd::kClearConfiguration}},
      {"no windows brought", [](CommandState &s) { s.windows.clear(); },
       {cmd::kConfigurationWizard, cmd::kPatrolReadStatus, cmd::kErrorTable, cmd::kStatistics,
        cmd::kInitLogicalDrives, cmd::kControllerInformation, cmd::kEnclosureInformation, cmd::kControllerOptions,
        cmd::kPhysicalDeviceOptions, cmd::kFlashUtility, cmd::kClusterMap, cmd::kIntelligentBbu},
       {cmd::kOpenConfiguration, cmd::kScanDevices, cmd::kClearConfiguration, cmd::kSettings}},
      {"no typed confirmation", [](CommandState &s) { s.confirmations = false; },
       {cmd::kOpenConfiguration, cmd::kClearConfiguration}, {cmd::kSaveConfiguration}},
      {"no typed confirmation, firmware 6.10",
       [](CommandState &s) {
         s.confirmations = false;
         // The flag alone separates this row from the one above: newer firmware clears through its
         // own dialog, which is still among the windows, so the missing typed confirmation stops
         // Open but not Clear.
         s.newer_than_609 = true;
       },
       {cmd::kOpenConfiguration}, {cmd::kClearConfiguration}},
      {"no path console", [](CommandState &s) { s.path_console = false; }, {cmd::kPathConsole}, {}},
      {"no server listed", [](CommandState &s) { s.servers_listed = false; }, {cmd::kControllerView}, {}},
  };
  for (const RuleCase &c : cases) {
    // Built again for each row, so no change carries over to the next.
    CommandState s = Everything();
    c.change(s);
    const Ids on = Enabled(s);
    for (uint32_t id : c.disabled) EXPECT_EQ(on.count(id), 0u) << c.what << ": " << id << " should be disabled";
    for (uint32_t id : c.enabled) EXPECT_EQ(on.count(id), 1u) << c.what << ": " << id << " should be enabled";
  }
  // The framework's commands have no rule of their own.
  for (uint32_t id : {cmd::kExit, cmd::kWindowTile, cmd::kAbout, cmd::kHelpContents})
    EXPECT_TRUE(CommandRuleHolds(id, CommandState{})) << id;
}

// Holds an application without a frame: one listed server at the loopback address, controller 1
// current, and no controller view until a test sets one.
class CommandStateTest : public ::testing::Test {
protected:
  CommandStateTest() {
    // Addresses are kept in network byte order, so the same htonl() value must be used here and in
    // Activity() for the entry to be found.
    records.AddServer(htonl(INADDR_LOOPBACK));
    app.m_GlobalStatus = &records;
    app.m_Interaction = &boxes;
    app.m_CurrentController = 1;
  }
  // Changes the current controller's activity entry.
  void Activity(const std::function<void(common::CControllerActivity &)> &change) {
    // Server and controller number match the constructor's, so the entry changed is the one the
    // snapshot reads.
    ASSERT_TRUE(records.UpdateControllerActivity(0, htonl(INADDR_LOOPBACK), 1, change));
  }

  clienttest::ScriptedBoxes boxes;
  // Takes app's address before app is constructed, so the list's constructor may keep the pointer
  // but not use it. Declared in this order, app is destroyed before the boxes and records it
  // points to.
  ServerStatusList records{&app};
  CClientApp app;
  CServerConnection &link = app.Link();
  RecordingView view;
};

// The snapshot reads the current controller's activity entry, the
// application's flags and the connection; the View menu re-reads the
// logical drives only while the refresh mark is set.
TEST_F(CommandStateTest, TheSnapshotAndTheViewMenusReread) {
  // The second argument says that the View menu is being opened. No controller view is set yet, so
  // s.view is false though a server is listed.
  CommandState s = TakeCommandState(app, true);
  EXPECT_FALSE(s.view);
  EXPECT_TRUE(s.servers_listed);
  EXPECT_TRUE(s.server_address);
  EXPECT_TRUE(s.windows.empty()) << "no window brought yet";

  app.m_ControllerViewWnd = &view;
  // Stands in for the real re-read. Clearing refreshPending ends the need for another, and setting
  // initRunning leaves a trace that shows whether the snapshot read the entry before or after the
  // call.
  view.on_load_logical_drives = [this] {
    Activity([](common::CControllerActivity &a) {
      a.refreshPending = 0;
      a.initRunning = 1;
    });
  };
  Activity([](common::CControllerActivity &a) { a.refreshPending = 1; });
  // The mark is set but the menu argument is false, so the view is not called and initRunning is
  // still unset.
  s = TakeCommandState(app, false);
  EXPECT_TRUE(view.journal.empty()) << "toolbar and other menus never re-read";
  EXPECT_FALSE(s.initializing);
  s = TakeCommandState(app, true);
  EXPECT_EQ(view.journal, std::vector<std::string>{"LoadLogicalDrives"});
  EXPECT_TRUE(s.initializing) << "decided on what the re-read brought";
  // The initialisation that the re-read brought also ends the idle state, so both fields come from
  // the entry as it stands after the call.
  EXPECT_FALSE(s.idle);
  // The result is not needed; the call is made to show that the journal stays at one entry once
  // the callback has cleared the mark.
  TakeCommandState(app, true);
  EXPECT_EQ(view.journal.size(), 1u) << "the mark is clear";

  Activity([](common::CControllerActivity &a) {
    // Despite its name, this field is where the snapshot takes checkable_drives from, as the 3
    // expected below shows.
    a.spare = 3;
    a.longOperation = 2;
  });
  app.Link().m_CapabilityFlags = 2;
  // Setting the maker is what makes the window count as brought.
  app.m_WindowMakers.bbu_gauge = [] { return BbuGaugeResult{}; };
  s = TakeCommandState(app, false);
  EXPECT_EQ(s.checkable_drives, 3);
  EXPECT_EQ(s.long_operation, 2);
  EXPECT_TRUE(s.patrol_read_capable);
  EXPECT_EQ(s.windows, std::set<uint32_t>{cmd::kIntelligentBbu}) << "the old interface's gauge";
  // Only the interface changes while the gauge's maker stays set, so the set becoming empty shows
  // that the gauge serves the old interface alone.
  app.Link().m_NewInterface = 1;
  EXPECT_TRUE(TakeCommandState(app, false).windows.empty()) << "the new interface needs its own dialog";
  // view is declared after app and so destroyed before it; the pointer is cleared so that app does
  // not outlive what it points to.
  app.m_ControllerViewWnd = nullptr;
}

} // namespace
} // namespace hostmenu
