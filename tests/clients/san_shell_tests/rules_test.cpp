// The enabling rules of rukcl's commands, one row per command: with every
// term the row names favourable the command is offered, and turning any
// one of them off takes it away. Then the check marks, the SES item's
// edition and type, the View menu's status items, and the frame that
// offers only commands someone registered.
#include <QMenu>
#include <QMenuBar>
#include <gtest/gtest.h>

#include "clients/san/shell/command_ids.h"
#include "clients/san/link/server_connection.h"
#include "clients/san/shell/command_rules.h"
#include "tests/clients/san_shell_tests/shell_fixture.h"
#include "tests/clients/support/user_path.h"

using namespace santest;
using san::CommandState;
namespace cmd = san::cmd;

namespace {

// One term of a rule: what makes it hold, and what breaks it.
struct Term {
  // Printed when a switched-off term fails to take the command away, so the failure shows which
  // term the rule ignored.
  const char *name;
  // Plain function pointers, so the lambdas below can't capture anything; a term may touch only
  // the state it is handed.
  void (*on)(CommandState &);
  void (*off)(CommandState &);
};

// In each of these constants both functions write the same single field. Terms in one row must
// write different fields, because the test applies them in order and a later one would undo an
// earlier one: kWindow followed by kNoWindow would leave window false.
const Term kWindow{"window", [](CommandState &s) { s.window = true; }, [](CommandState &s) { s.window = false; }};
const Term kAdmin{"admin", [](CommandState &s) { s.admin = true; }, [](CommandState &s) { s.admin = false; }};
const Term kIdle{"idle", [](CommandState &s) { s.idle = true; }, [](CommandState &s) { s.idle = false; }};
const Term kFree{"free", [](CommandState &s) { s.free = true; }, [](CommandState &s) { s.free = false; }};
const Term kNoWizard{"no wizard", [](CommandState &s) { s.no_wizard = true; },
                     [](CommandState &s) { s.no_wizard = false; }};
const Term kFsi{"FSI", [](CommandState &s) { s.fsi = true; }, [](CommandState &s) { s.fsi = false; }};
const Term kLds{"LDs", [](CommandState &s) { s.lds = true; }, [](CommandState &s) { s.lds = false; }};
const Term kDevices{"devices", [](CommandState &s) { s.devices = true; }, [](CommandState &s) { s.devices = false; }};
const Term kBbu{"bbu", [](CommandState &s) { s.bbu = true; }, [](CommandState &s) { s.bbu = false; }};
const Term kChosen{"server chosen", [](CommandState &s) { s.server_chosen = true; },
                   [](CommandState &s) { s.server_chosen = false; }};
// The same field as kWindow with the values swapped, for commands that an open window takes away.
const Term kNoWindow{"no window", [](CommandState &s) { s.window = false; }, [](CommandState &s) { s.window = true; }};
const Term kMonitor{"monitor", [](CommandState &s) { s.monitor_on = true; },
                    [](CommandState &s) { s.monitor_on = false; }};
const Term kEnclosures{"enclosures", [](CommandState &s) { s.enclosures = true; },
                       [](CommandState &s) { s.enclosures = false; }};
const Term kDiscovery{"discovery", [](CommandState &s) { s.enclosure_discovery = true; },
                      [](CommandState &s) { s.enclosure_discovery = false; }};
// The off value is 1831 rather than 0, so the row pins the exact boundary: 1832 is enough and one
// less is not.
const Term kFirmware1832{"firmware 1832", [](CommandState &s) { s.firmware = 1832; },
                         [](CommandState &s) { s.firmware = 1831; }};
const Term kInitRunning{"init running", [](CommandState &s) { s.init_running = true; },
                        [](CommandState &s) { s.init_running = false; }};
// The favourable value here is false, which is why Nothing() has to start init_status_open at
// true.
const Term kNoInitDialog{"no init dialog", [](CommandState &s) { s.init_status_open = false; },
                         [](CommandState &s) { s.init_status_open = true; }};
const Term kEdition2{"edition 2", [](CommandState &s) { s.edition = 2; }, [](CommandState &s) { s.edition = 0; }};
const Term kType106{"type 106", [](CommandState &s) { s.controller_type = 106; },
                    [](CommandState &s) { s.controller_type = 105; }};
// This term and the next two share long_operation, and each off value is the on value of another:
// rebuild is 1 and goes to 2, check is 2 and goes to 3, expand is 3 and goes to 1. A status
// command that accepted just any running operation would therefore fail its row.
const Term kRebuild{"rebuild", [](CommandState &s) { s.long_operation = 1; },
                    [](CommandState &s) { s.long_operation = 2; }};
const Term kCheck{"check", [](CommandState &s) { s.long_operation = 2; }, [](CommandState &s) { s.long_operation = 3; }};
const Term kExpand{"expand", [](CommandState &s) { s.long_operation = 3; },
                   [](CommandState &s) { s.long_operation = 1; }};

struct Row {
  uint32_t id;
  std::vector<Term> terms; // empty: always offered
};

// Every command of menu 3, the accelerators and the combos.
const std::vector<Row> &Rows() {
  // Built on the first call and shared afterwards. A row describes one way to get its command
  // offered, with the terms joined by "and". Clear Configuration and Long Op Status can be reached
  // in other ways too; those need a test of their own, since losing one term would not take the
  // command away there.
  static const std::vector<Row> rows = {
      {cmd::kOpenConfiguration, {kWindow, kDevices, kIdle, kAdmin, kFree}},
      {cmd::kSaveConfiguration, {kWindow, kLds, kIdle, kAdmin}},
      {cmd::kClearConfiguration, {kWindow, kLds, kIdle, kAdmin, kFree}},
      {cmd::kExit, {}},
      {cmd::kGlobalStatusView, {}},
      {cmd::kControllerView, {kChosen}},
      {cmd::kLogViewer, {}},
      {cmd::kInitializeStatus, {kWindow, kInitRunning, kNoInitDialog}},
      {cmd::kRebuildStatus, {kWindow, kRebuild}},
      {cmd::kConsistencyCheckStatus, {kWindow, kCheck}},
      {cmd::kExpandCapacityStatus, {kWindow, kExpand}},
      {cmd::kLongOpStatus, {kWindow, kInitRunning, kNoInitDialog}}, // below firmware 1862
      {cmd::kSignOn, {kNoWindow, kChosen}},
      {cmd::kDefineServerGroups, {kNoWindow}},
      {cmd::kConfigurationWizard, {kWindow, kDevices, kIdle, kAdmin, kFree}},
      {cmd::kInitializeLogicalDrives, {kWindow, kLds, kIdle, kAdmin, kFree}},
      {cmd::kControllerInformation, {kWindow, kNoWizard}},
      {cmd::kEnclosureInformation, {kWindow, kEnclosures}},
      {cmd::kControllerOptions, {kWindow, kAdmin, kNoWizard}},
      {cmd::kIntelligentBbu, {kWindow, kAdmin, kBbu}},
      {cmd::kScanDevices, {kWindow, kAdmin}},
      {cmd::kFlashUtility, {kWindow, kAdmin, kNoWizard}},
      {cmd::kShutdown, {kWindow, kAdmin, kBbu, kNoWizard}},
      {cmd::kSesDownload, {kEdition2, kWindow, kAdmin, kFsi, kType106, kNoWizard}},
      {cmd::kEnclosureDiscovery, {kWindow, kAdmin, kDiscovery, kNoWizard}},
      {cmd::kRetrieveDebugDump, {kWindow, kAdmin, kFsi, kFirmware1832, kNoWizard}},
      {cmd::kSettings, {kMonitor, kAdmin}},
      {cmd::kPreferences, {kNoWizard}},
      {cmd::kAppAbout, {}},
      {cmd::kStopAlarm, {}},
      {cmd::kGroupCombo, {kNoWindow}},
      {cmd::kControllerCombo, {kIdle}},
  };
  return rows;
}

// Everything unfavourable, so only the row's own terms can offer it.
CommandState Nothing() {
  // Fields not set here keep CommandState's own defaults. A new field whose default is favourable
  // must be turned off here as well, or a row that forgets to name it would still pass.
  CommandState s;
  s.idle = false;
  s.free = false;
  s.no_wizard = false;
  s.init_status_open = true;
  return s;
}

} // namespace

// Works in two directions: the rows are checked against the rules, and the ids collected on the
// way are compared with RuledCommands(), so a command that gains a rule but no row fails too.
TEST(CommandRules, EachTermOfEachRuleIsNeeded) {
  std::set<uint32_t> covered;
  for (const Row &row : Rows()) {
    covered.insert(row.id);
    CommandState s = Nothing();
    // For a row without terms this loop and the one below do nothing, and the command has to be
    // offered from the unfavourable state itself.
    for (const Term &t : row.terms) t.on(s);
    EXPECT_TRUE(san::CommandRuleHolds(row.id, s)) << row.id;
    for (const Term &t : row.terms) {
      // A fresh copy for each term, so that exactly one is missing at a time. For Sign On the
      // first pass has window true and server_chosen true, the second has window false and
      // server_chosen false.
      CommandState off = s;
      t.off(off);
      EXPECT_FALSE(san::CommandRuleHolds(row.id, off)) << row.id << " without " << t.name;
    }
  }
  // Physical Device Options is never offered.
  CommandState all;
  all.window = all.admin = all.fsi = all.lds = all.devices = all.bbu = true;
  EXPECT_FALSE(san::CommandRuleHolds(cmd::kPhysicalDeviceOptions, all));
  // Added by hand because it can't have a row: a row expects some state in which its command is
  // offered.
  covered.insert(cmd::kPhysicalDeviceOptions);
  EXPECT_EQ(covered, san::RuledCommands()) << "every ruled command has a row";
}

// The states are changed step by step and carry over, so the order of the lines matters.
TEST(CommandRules, TheSpecialCasesOfClearAndLongOpStatus) {
  // Clear: an FSI controller with a configuration but no logical drives.
  CommandState s;
  s.window = s.admin = true;
  EXPECT_FALSE(san::CommandRuleHolds(cmd::kClearConfiguration, s));
  // lds is still unset, so the command is now offered through fsi and configured instead of
  // through logical drives.
  s.fsi = s.configured = true;
  EXPECT_TRUE(san::CommandRuleHolds(cmd::kClearConfiguration, s));
  // configured stays true, which shows that a configuration without FSI is not enough.
  s.fsi = false;
  EXPECT_FALSE(san::CommandRuleHolds(cmd::kClearConfiguration, s));
  // Long Op Status above 1861 on FSI follows the long-operation mark.
  CommandState l;
  l.fsi = true;
  l.firmware = 1862;
  EXPECT_FALSE(san::CommandRuleHolds(cmd::kLongOpStatus, l));
  l.long_op = true;
  EXPECT_TRUE(san::CommandRuleHolds(cmd::kLongOpStatus, l));
  // long_op is still true here; below 1862 the mark no longer counts.
  l.firmware = 1861;
  EXPECT_FALSE(san::CommandRuleHolds(cmd::kLongOpStatus, l));
  // ... and any operation the window's controller is marked with.
  l = CommandState{};
  // The fresh state has dropped long_op, so what offers the command from here on is the running
  // operation and not the mark.
  l.fsi = l.window = true;
  l.firmware = 1862;
  l.long_operation = 3;
  EXPECT_TRUE(san::CommandRuleHolds(cmd::kLongOpStatus, l));
  // With no long operation left, a running initialization is enough by itself.
  l.long_operation = 0;
  l.init_running = true;
  EXPECT_TRUE(san::CommandRuleHolds(cmd::kLongOpStatus, l));
  // init_running is still true, so it is the missing window that takes the command away.
  l.window = false;
  EXPECT_FALSE(san::CommandRuleHolds(cmd::kLongOpStatus, l));
}

TEST(CommandRules, CheckMarksAndTheViewMenusStatusItems) {
  CommandState s;
  EXPECT_FALSE(san::CommandChecked(cmd::kGlobalStatusView, s));
  s.global_view_visible = true;
  EXPECT_TRUE(san::CommandChecked(cmd::kGlobalStatusView, s));
  s.log_viewer_visible = true;
  EXPECT_TRUE(san::CommandChecked(cmd::kLogViewer, s));
  s.window = true;
  // An open window alone does not check Controller View; with servers at 2 as well it does.
  EXPECT_FALSE(san::CommandChecked(cmd::kControllerView, s));
  s.servers = 2;
  EXPECT_TRUE(san::CommandChecked(cmd::kControllerView, s));
  EXPECT_FALSE(san::CommandChecked(cmd::kSignOn, s));

  const std::vector<uint32_t> four = {cmd::kInitializeStatus, cmd::kRebuildStatus, cmd::kConsistencyCheckStatus,
                                      cmd::kExpandCapacityStatus};
  // The single item appears only when both arguments allow it: 1861 with true gives the four, and
  // so does 2000 with false. Vectors compare in order, so the sequence of the four is tested too.
  EXPECT_EQ(san::ViewStatusItems(true, 1862), std::vector<uint32_t>{cmd::kLongOpStatus});
  EXPECT_EQ(san::ViewStatusItems(true, 1861), four);
  EXPECT_EQ(san::ViewStatusItems(false, 2000), four);
}

namespace {

// The titles of the View menu's items as it opens.
std::vector<uint32_t> OpenViewMenu(san::CMainFrame &frame) {
  // Returns command ids, not titles, in menu order. Without a View menu the list is empty, and the
  // caller's comparison fails instead of a null menu being used.
  QMenu *view = nullptr;
  for (QAction *a : frame.menuBar()->actions())
    if (a->text() == "&View") view = a->menu();
  std::vector<uint32_t> ids;
  if (!view) return ids;
  // The user opens the menu; its items are what it shows.
  view->popup(frame.mapToGlobal(QPoint(0, 0)));
  // popup() returns at once, unlike exec(), so pending events are handled here before the items
  // are read.
  QCoreApplication::processEvents();
  // Drops the first three characters of the object name and reads the rest as a number; a name
  // ending in 57 after its prefix gives 57. toUInt() gives 0 for anything else, so an item not
  // named this way shows up as a 0 in the list.
  for (QAction *a : view->actions()) ids.push_back(a->objectName().mid(3).toUInt());
  // Closed again so that the next call really opens the menu anew.
  view->hide();
  return ids;
}

} // namespace

TEST_F(ShellTest, TheFrameOffersRegisteredCommandsByTheTableAndSwitchesTheViewMenu) {
  Seed("");
  StartUp();
  san::CMainFrame &frame = Frame();
  // Always offered, by the table; later windows' commands wait for them.
  for (uint32_t id : {cmd::kExit, cmd::kGlobalStatusView, cmd::kLogViewer})
    EXPECT_TRUE(clienttest::MenuItemEnabled(frame, id)) << id;
  // These three also have the window term in their rows, and no window is open at this point, as
  // the state taken below confirms.
  for (uint32_t id : {cmd::kConfigurationWizard, cmd::kControllerInformation, cmd::kScanDevices})
    EXPECT_FALSE(clienttest::MenuItemEnabled(frame, id)) << id;
  // A command that registers is offered while the table's rule holds.
  san::CommandState s = san::TakeCommandState(*app);
  EXPECT_FALSE(s.window);
  EXPECT_TRUE(clienttest::MenuItemChecked(frame, cmd::kGlobalStatusView));
  EXPECT_TRUE(clienttest::MenuItemChecked(frame, cmd::kLogViewer));
  EXPECT_FALSE(clienttest::MenuItemEnabled(frame, cmd::kControllerView)) << "no server chosen";

  // The View menu's status items follow the current controller.
  san::CServerConnection &link = app->Connection();
  const std::vector<uint32_t> head = {cmd::kGlobalStatusView, cmd::kControllerView, cmd::kLogViewer};
  // The three leading items stay the same throughout; just the tail after them changes with the
  // controller.
  auto with = [&](std::vector<uint32_t> tail) {
    std::vector<uint32_t> all = head;
    all.insert(all.end(), tail.begin(), tail.end());
    return all;
  };
  // Set directly on the live connection, with no server involved; the menu has to pick the values
  // up the next time it opens.
  link.m_NewInterface = 1;
  link.m_FirmwareNumber = 1862;
  EXPECT_EQ(OpenViewMenu(frame), with({cmd::kLongOpStatus}));
  EXPECT_EQ(OpenViewMenu(frame), with({cmd::kLongOpStatus})) << "opened again, nothing doubles";
  link.m_FirmwareNumber = 1861;
  const std::vector<uint32_t> four = {cmd::kInitializeStatus, cmd::kRebuildStatus, cmd::kConsistencyCheckStatus,
                                      cmd::kExpandCapacityStatus};
  EXPECT_EQ(OpenViewMenu(frame), with(four)) << "back in the resource's order";
  // A firmware number far above 1862 still gives the four items once m_NewInterface is 0, matching
  // the ViewStatusItems(false, 2000) case.
  link.m_NewInterface = 0;
  link.m_FirmwareNumber = 3000;
  EXPECT_EQ(OpenViewMenu(frame), with(four));
}
