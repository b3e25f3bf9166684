// The Settings page's selection lists over the simulated host's two
// controllers, live through kivserv and kivdrvd and from a history file
// sampled from the same host; descriptions and selectors of selections;
// and the rules of the item buttons.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "clients/host/statistics/settings_items.h"
#include "tests/clients/host_link_tests/real_server.h"
#include "tests/clients/host_statistics_tests/trace_pages.h"

namespace {

using namespace std::chrono_literals;
using host::DeviceSelector;
using host::SelectionList;
using host::StatDeviceLists;

using Rows = std::vector<std::pair<std::string, int>>;

// Builds the selection lists from three sources, a live connection, a history file and grids
// filled by hand, and compares their rows as pairs of text and code. A choice in one list decides
// the rows of the next: controllers give channels and drives, and channels give targets. The tests
// therefore select rows, call the method that rebuilds the dependent lists, and only then look at
// or select in those. The selection finally becomes a text and selectors, which fill an item, and
// the button rules compare such an item with those already in the list.
Rows RowsOf(const SelectionList &list) {
  Rows rows;
  for (const auto &r : list.rows) rows.emplace_back(r.text, r.code);
  return rows;
}

// Takes row indexes, not codes, and at() throws for a row the list lacks. It only marks rows: the
// caller must run ControllersChanged or BuildTargetList for the dependent lists to follow.
void Select(SelectionList &list, std::initializer_list<size_t> rows) {
  list.ClearSelection();
  for (size_t r : rows) list.selected.at(r) = true;
}

std::vector<host::ControllerListEntry> Entries(std::initializer_list<uint8_t> numbers) {
  std::vector<host::ControllerListEntry> entries;
  for (uint8_t n : numbers) entries.push_back({.controller = n});
  return entries;
}

// The connection is closed before the server is torn down, so that it never outlives its other
// end.
class SettingsLists : public hostlink::RealServer {
protected:
  void TearDown() override {
    c.Disconnect();
    RealServer::TearDown();
  }
  host::CServerConnection c{app};
};

// Both controllers and every list follow the selection; the same lists come
// from a history file of the host's trace.
TEST_F(SettingsLists, LiveListsAndTheHistoryFilesAgree) {
  SignOnAsAdministrator(c);
  StatDeviceLists live;
  // Controller 40 has no selector number: left out.
  ASSERT_TRUE(live.BuildLive(c, Entries({0, 1, 40}), false));
  EXPECT_EQ(RowsOf(live.controllers), (Rows{{"All", 31}, {"0:KIV 3000 PCI", 0}, {"1:KIV 2000 PCI", 1}}));
  EXPECT_EQ(live.controllerCount, 2);
  EXPECT_EQ(live.controllers.selected, (std::vector<bool>{true, false, false}));
  // The codes are the parts of a selector: 224 is all three channel bits set, and with 31 for
  // every controller it makes 0xFF.
  EXPECT_EQ(RowsOf(live.channels), (Rows{{"All", 224}, {"0", 0}, {"1", 1}}));
  EXPECT_EQ(RowsOf(live.drives), (Rows{{"All", 255}, {"0", 0}, {"1", 1}}));
  EXPECT_EQ(live.drives.selected[0], true) << "logical mode selects drive row 0";
  EXPECT_TRUE(live.targets.rows.empty()) << "no channel chosen in logical mode";

  live.ChoosePhysical();
  // Every present disk of both controllers on either channel, never an
  // empty slot (nor the enclosure at 6, which is no disk).
  Rows present{{"All", 255}, {"0", 0}, {"1", 1}, {"2", 2}, {"3", 3}, {"4", 4}};
  EXPECT_EQ(RowsOf(live.targets), present);
  // Controller 1 alone: one channel, no "All" channel row, its two disks.
  Select(live.controllers, {2});
  live.ControllersChanged();
  EXPECT_EQ(RowsOf(live.channels), (Rows{{"0", 0}}));
  EXPECT_EQ(RowsOf(live.targets), (Rows{{"All", 255}, {"0", 0}, {"1", 1}}));
  EXPECT_EQ(RowsOf(live.drives), (Rows{{"0", 0}}));

  // The new-interface walk of valid drives gives the same drives.
  DescribeController(c, 0, 0x700);
  StatDeviceLists valid;
  ASSERT_TRUE(valid.BuildLive(c, Entries({0, 1}), true));
  EXPECT_EQ(RowsOf(valid.drives), (Rows{{"All", 255}, {"0", 0}, {"1", 1}}));
  // One bit for each drive: 3 is drives 0 and 1, and 1 is drive 0 alone.
  EXPECT_EQ(valid.grids[0].driveMask, 3u);
  EXPECT_EQ(valid.grids[1].driveMask, 1u);

  // A sampled history: its header describes the same host.
  host::StatisticsModel model(c, nullptr);
  model.UseDataFolder(dir.path());
  model.historyName = dir.file("run.sdf");
  ASSERT_EQ(model.OpenHistory(), 0);
  // No sheet runs here to start the trace, so the test sets the flags itself before it enables
  // tracing.
  model.timeline.flags |= host::timeline_flags::kLiveSource | host::timeline_flags::kTracing;
  ASSERT_EQ(c.EnablePerfTrace(1), 0);
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  // Each Tick moves the model on, and the deadline ends the wait if the trace never synchronises.
  while (!(model.timeline.flags & host::timeline_flags::kSynchronised) && std::chrono::steady_clock::now() < deadline) {
    ASSERT_FALSE(model.Tick());
    std::this_thread::sleep_for(100ms);
  }
  // The tail has to be written while the history is still open, and the file closed before it is
  // opened again as a saved one.
  model.FlushHistoryTail();
  model.CloseHistory();
  ASSERT_EQ(c.DisablePerfTrace(), 0);
  host::HistoryFile saved;
  ASSERT_EQ(saved.OpenSaved(dir.file("run.sdf")), 0);
  StatDeviceLists fromFile;
  fromFile.BuildFromFile(saved);
  StatDeviceLists again;
  // A fresh set of lists, because the first one is by now in physical mode with controller 1 alone
  // selected.
  ASSERT_TRUE(again.BuildLive(c, Entries({0, 1}), false));
  EXPECT_EQ(RowsOf(fromFile.controllers), RowsOf(again.controllers));
  EXPECT_EQ(RowsOf(fromFile.channels), RowsOf(again.channels));
  EXPECT_EQ(RowsOf(fromFile.drives), RowsOf(again.drives));
  fromFile.ChoosePhysical();
  again.ChoosePhysical();
  EXPECT_EQ(RowsOf(fromFile.targets), RowsOf(again.targets));
  // The target list merges both controllers, so the grids are compared too, slot by slot for each
  // controller.
  for (int n = 0; n < 2; ++n) EXPECT_EQ(fromFile.grids[size_t(n)].present, again.grids[size_t(n)].present) << n;
}

// A history whose header describes controller 40 and a device of a
// controller it never described: both are left out.
TEST(SettingsListsFile, StrayRecordsAreLeftOut) {
  kivtest::TempDir dir;
  const auto controller = [](uint8_t n, uint8_t channels, uint8_t targets, uint8_t drives, const char *name) {
    proto::PerfRecord r(256, 0);
    r[0] = proto::perf::kController;
    r[4] = n;
    r[14] = drives;
    r[28] = channels;
    r[30] = targets;
    // Copies the name without its NUL. At offset 112 of a 256-byte record, a name of 144
    // characters reaches the last byte, so a reader must stop at the record's end.
    std::memcpy(&r[112], name, std::strlen(name));
    return r;
  };
  const auto device = [](uint8_t n, uint8_t channel, uint8_t target, uint8_t absent) {
    proto::PerfRecord r(128, 0);
    r[0] = proto::perf::kPhysDev;
    r[4] = n;
    r[5] = channel;
    r[6] = target;
    r[12] = absent;
    return r;
  };
  // A name that fills its field to the record's end has no NUL.
  std::string longName(144, 'x');
  // Only controller 2 and its target 5 should remain. Controller 40 is too high, controller 3 has
  // a device but no description, target 6 is marked absent, and channel 9 target 9 lies outside
  // the 1 by 8 grid. The delta record ends the header, so controller 5 after it is not taken up.
  const stattest::Bytes page = stattest::Page(
      {proto::perf_header(), controller(40, 1, 8, 1, "far"), device(40, 0, 1, 0), device(3, 0, 1, 0),
       controller(2, 1, 8, 3, longName.c_str()), device(2, 0, 5, 0), device(2, 0, 6, 1), device(2, 9, 9, 0),
       stattest::Delta(1), controller(5, 1, 8, 1, "after the header")});
  ASSERT_TRUE(kivtest::write_file(dir.file("h.sdf"), std::string(page.begin(), page.end())));
  host::HistoryFile saved;
  ASSERT_EQ(saved.OpenSaved(dir.file("h.sdf")), 0);
  StatDeviceLists lists;
  lists.BuildFromFile(saved);
  // One controller: no "All" row.
  EXPECT_EQ(RowsOf(lists.controllers), (Rows{{"2:" + longName, 2}}));
  // The count is the highest controller number plus one, not the number of controllers described:
  // 2 gives 3.
  EXPECT_EQ(lists.controllerCount, 3);
  EXPECT_FALSE(lists.grids[3].made);
  lists.ChoosePhysical();
  EXPECT_EQ(RowsOf(lists.targets), (Rows{{"5", 5}}));
  EXPECT_EQ(RowsOf(lists.drives), (Rows{{"All", 255}, {"0", 0}, {"1", 1}, {"2", 2}}));
}

TEST(SettingsSelection, DescriptionsAndSelectors) {
  StatDeviceLists lists;
  for (uint8_t n : {0, 1}) lists.grids[n].Init(2, 8, 2);
  // Both controllers have drives 0 and 1. Target 3 is on channel 0 of the first and channel 1 of
  // the second, and target 5 only on channel 1 of the second.
  lists.grids[0].driveMask = lists.grids[1].driveMask = 3;
  lists.grids[0].SetPresent(0, 3, true);
  lists.grids[1].SetPresent(1, 3, true);
  lists.grids[1].SetPresent(1, 5, true);
  lists.controllers.Add("All", 31);
  lists.controllers.Add("0:a", 0);
  lists.controllers.Add("1:b", 1);
  lists.controllers.SelectOnly(0);
  lists.ControllersChanged();
  struct Case {
    const char *text;
    bool physical;
    std::initializer_list<size_t> controllers, channels, targets, drives;
    std::vector<DeviceSelector> selectors;
  };
  // The numbers are row indexes. In the second case channel row 2 is channel 1, so the first
  // selector byte is 32 + 31 = 0x3F, and target rows 1 and 2 are targets 3 and 5, with a selector
  // for each. Without a chosen target or drive there is neither text nor selector.
  const Case cases[] = {
      {"Ctl0+Ctl1.Chn*.Tgt3", true, {1, 2}, {0}, {1}, {}, {{0xE0, 3, 255}, {0xE1, 3, 255}}},
      {"Ctl*.Chn1.Tgt3+Tgt5", true, {0}, {2}, {1, 2}, {}, {{0x3F, 3, 255}, {0x3F, 5, 255}}},
      {"Ctl1.Chn*.Tgt*", true, {2}, {0}, {0}, {}, {{0xE1, 255, 255}}},
      {"Ctl*.LD1", false, {0}, {}, {}, {2}, {{0xFF, 255, 1}}},
      {"Ctl0.LD*", false, {1}, {}, {}, {0}, {{0xE0, 255, 255}}},
      {"", true, {1}, {}, {}, {}, {}},
      {"", false, {}, {}, {}, {}, {}},
  };
  for (const Case &c : cases) {
    // The order matters: the mode and the controllers decide the lists that ControllersChanged
    // builds, and the channels decide the targets. A target selected before BuildTargetList would
    // be marked in the old rows.
    lists.physical = c.physical;
    Select(lists.controllers, c.controllers);
    lists.ControllersChanged();
    Select(lists.channels, c.channels);
    lists.BuildTargetList();
    Select(lists.targets, c.targets);
    Select(lists.drives, c.drives);
    const host::SelectionDescription d = lists.DescribeSelection();
    EXPECT_EQ(d.text, c.text) << c.text;
    EXPECT_EQ(d.selectors, c.selectors) << c.text;
  }
  // With every controller and channel, the target list holds the targets of both.
  lists.physical = true;
  lists.controllers.SelectOnly(0);
  lists.ControllersChanged(); // physical: channel row 0 ("All") is selected
  EXPECT_EQ(RowsOf(lists.targets), (Rows{{"All", 255}, {"3", 3}, {"5", 5}}));
}

TEST(SettingsSelection, NewAndAddToRulesAndPens) {
  const host::SelectionDescription disk3{"Ctl0.Chn0.Tgt3", {DeviceSelector::Physical(0, 0, 3)}};
  const host::SelectionDescription disk4{"Ctl0.Chn0.Tgt4", {DeviceSelector::Physical(0, 0, 4)}};
  const host::SelectionDescription allDisks{"Ctl0.Chn*.Tgt*", {{0xE0, 255, 255}}};
  const host::SelectionDescription drive0{"Ctl0.LD0", {DeviceSelector::Logical(0, 0)}};
  host::StatItemList items;
  items.push_back(std::make_unique<host::StatItem>());
  host::FillItemFromSelection(*items[0], disk3, true, {.colour = 2, .penStyle = 6, .operation = host::kOpReadWrite});
  EXPECT_EQ(items[0]->flags, 0x13);
  EXPECT_EQ(items[0]->PenWidth(), 2);
  // Makes an item from a selection without putting it in the list, the way the button rules need
  // it.
  const auto trial = [](const host::SelectionDescription &d, bool physical, host::ItemLook look) {
    host::StatItem t;
    host::FillItemFromSelection(t, d, physical, look);
    return t;
  };
  const host::ItemLook same{.operation = host::kOpReadWrite};
  struct Case {
    const char *what;
    host::StatItem trial;
    int row;
    bool newItem, addTo;
  };
  // Colour and line do not make an item new, but the operation does. Add To needs a selected row,
  // the same operation and the same kind of device, and something the item does not cover yet. A
  // selection without a description allows neither button.
  const Case cases[] = {
      {"the same item in another colour and line", trial(disk3, true, {.colour = 5, .penStyle = 2, .operation = host::kOpReadWrite}), 0, false, false},
      {"another operation", trial(disk3, true, {.operation = host::kOpReads}), 0, true, false},
      {"another disk", trial(disk4, true, same), 0, true, true},
      {"another disk, no row selected", trial(disk4, true, same), -1, true, false},
      {"every disk", trial(allDisks, true, same), 0, true, true},
      {"a logical drive", trial(drive0, false, same), 0, true, false},
      {"no description", trial({}, true, same), 0, false, false},
  };
  for (const Case &c : cases) {
    const host::SettingsButtons b = host::SettingsButtonStates(items, c.row, c.trial);
    EXPECT_EQ(b.newItem, c.newItem) << c.what;
    EXPECT_EQ(b.addTo, c.addTo) << c.what;
    // Remove depends on the selected row alone, and Remove All on the list having items, whatever
    // the trial item is.
    EXPECT_EQ(b.remove, c.row == 0) << c.what;
    EXPECT_TRUE(b.removeAll) << c.what;
  }
  // Add To: selectors and name grow; the item then covers the disk.
  host::FillItemFromSelection(*items[0], disk4, true, {.colour = 1, .penStyle = 1, .operation = host::kOpReadWrite});
  EXPECT_EQ(items[0]->name, "Ctl0.Chn0.Tgt3+Ctl0.Chn0.Tgt4");
  EXPECT_EQ(items[0]->selectors.size(), 2u);
  EXPECT_EQ(items[0]->PenWidth(), 1);
  EXPECT_FALSE(host::SettingsButtonStates(items, 0, trial(disk4, true, same)).addTo);
  EXPECT_EQ(host::SettingsButtonStates({}, -1, trial(disk4, true, same)).removeAll, false);
}

} // namespace
