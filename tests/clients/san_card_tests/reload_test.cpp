// The controller window's reload of each configuration family through the
// real kivserv: the description and its copies in the connection and the
// engine, the cells, the device table and the logical-drive list.
#include <gtest/gtest.h>

#include <numeric>

#include "clients/san/shell/server_records.h"
#include "tests/clients/san_card_tests/card_fixture.h"

namespace cardtest {
namespace {

using Reload = CardTest;

// Loads one controller of each family in turn and compares four views of the same reload: the
// description, the limits copied into the connection and the engine, the cells with their device
// records, and the logical-drive list.
TEST_F(Reload, EachFamilyDescribesItsControllerAndFillsTheCopies) {
  struct Expect {
    int family, kind, max_arrays, max_drives_per_array, max_logical_drives, fsi;
  } expects[] = {{4, 4, 64, 16, 32, 1}, {0, 0, 32, 8, 8, 0}, {2, 2, 32, 8, 8, 0}, {3, 3, 32, 8, 8, 0}};
  ASSERT_NE(app->m_nController, Of(4)) << "each choice is a controller the window does not show yet";
  for (const Expect &e : expects) {
    SCOPED_TRACE("family " + std::to_string(e.family));
    // Blanked so that a field the reload leaves alone cannot pass on the value of the family
    // before; families 0, 2 and 3 share the limits 32, 8, 8 and mode 0, so a leftover would
    // otherwise go unnoticed.
    description = san::ControllerDescription{};
    san::CardModel *model = Load(Of(e.family));
    ASSERT_NE(model, nullptr);
    ASSERT_EQ(model->LoadLogicalDrives(), 0);
    EXPECT_EQ(description.ConfigurationKind, e.kind);
    EXPECT_EQ(description.MaxArrays, e.max_arrays);
    EXPECT_EQ(description.MaxDrivesPerArray, e.max_drives_per_array);
    EXPECT_EQ(description.MaxLogicalDrives, e.max_logical_drives);
    EXPECT_EQ(description.FsiMode, e.fsi);
    // The connection's and the engine's copies.
    EXPECT_EQ(Link().m_Family, e.kind);
    EXPECT_EQ(Link().m_NewInterface, e.fsi);
    // The names cross over here: the connection's m_MaxLogicalDrives holds the description's
    // MaxArrays, and the engine's max_arrays holds MaxLogicalDrives. For family 4 that is 64 in
    // the connection, and 32 arrays with 64 drive groups in the engine.
    EXPECT_EQ(Link().m_MaxLogicalDrives, e.max_arrays);
    EXPECT_EQ(Link().m_MaxArrayDrives, e.max_drives_per_array);
    EXPECT_EQ(Engine().Limits().max_arrays, e.max_logical_drives);
    EXPECT_EQ(Engine().Limits().max_drive_groups, e.max_arrays);
    EXPECT_EQ(Engine().GetControllerKind(), e.kind);

    // Cells and device records agree with what the server lists.
    int cells = 0, records = 0;
    for (int c = 0; c < description.ChannelCount; ++c)
      for (int t = 0; t < description.TargetsPerChannel; ++t) {
        const san::CDiskItem &cell = san::DeviceCell(c, t);
        if (!cell.present) continue;
        ++cells;
        EXPECT_EQ(cell.channel, c);
        EXPECT_EQ(cell.target, t);
        // The table is flat, and SlotOf turns channel and target into its index. Only slots of
        // present cells are counted, so equal counts below mean that each cell drawn has a record.
        const san::DeviceRecord &record = description.DeviceInfoTable[size_t(description.SlotOf(c, t))];
        if (record.present) ++records;
      }
    // Without this, a reload that found no device would pass the next check as 0 equal to 0.
    EXPECT_GT(cells, 0);
    EXPECT_EQ(records, cells);
    EXPECT_EQ(Engine().ControllerDevices(), description.DeviceInfoTable) << "the engine plans on the reload's records";
    EXPECT_EQ(description.ReloadedDeviceCount, cells);

    // The logical drives.
    EXPECT_EQ(model->ldCount, int(description.ControllerLogicalDriveCount));
    uint32_t total = 0;
    for (int i = 0; i < model->ldCount; ++i) {
      EXPECT_EQ(model->ldItems[size_t(i)].list_index, uint32_t(i));
      EXPECT_EQ(model->ldItems[size_t(i)].state, san::kLdOnline);
      total += model->ldItems[size_t(i)].logical_size;
    }
    EXPECT_EQ(model->totalLogicalMB, total);
    EXPECT_EQ(model->AllLogicalDrivesOnline(), 1);
    EXPECT_GT(model->totalPhysicalMB, 0u);
  }
  // Checked after the loop, so it covers the loads of all four families.
  EXPECT_TRUE(BoxTexts().empty()) << testing::PrintToString(BoxTexts());
}

TEST_F(Reload, AStoppedServerGivesItsBoxAndKeepsTheContents) {
  san::CardModel *model = Load(Of(4));
  ASSERT_NE(model, nullptr);
  const int cells_before = int(std::count_if(san::DeviceCells().begin(), san::DeviceCells().end(),
                                             [](const san::CDiskItem &c) { return c.present != 0; }));
  // Only the client's link is cut; the test gives the server no order to stop.
  Link().Disconnect();
  boxes.ExpectBox("Server: 127.0.0.1\n\nError while connecting the server.\nPlease check the server connection and "
                  "restart the command.",
                  plat::IDOK);
  EXPECT_EQ(model->Refresh(), -1);
  EXPECT_EQ(model->loadFailed, 1);
  // An ASSERT, because back() on an empty list is undefined.
  ASSERT_FALSE(BoxTexts().empty());
  EXPECT_EQ(BoxTexts().back(), "Server: 127.0.0.1\n\nError while connecting the server.\nPlease check the server "
                               "connection and restart the command.");
  const int cells_after = int(std::count_if(san::DeviceCells().begin(), san::DeviceCells().end(),
                                            [](const san::CDiskItem &c) { return c.present != 0; }));
  // Compares how many cells are present: a failed refresh must not empty the device view.
  EXPECT_EQ(cells_after, cells_before);
}

TEST_F(Reload, AFirstLoadWithoutTheControllersEntryFails) {
  // A server record whose list has no controller 7 (none was loaded).
  san::ListedControllers records("127.0.0.1");
  const uint8_t shown = app->m_nController;
  // The model is handed the application and no controller number, so the current controller is
  // changed before the model is built and refreshed.
  app->m_nController = 7;
  san::CardModel model(*app, Link(), description, records, san::CardModel::Metrics{});
  boxes.ExpectBox("Server: 127.0.0.1\n\nError while connecting the server.\nPlease check the server connection and "
                  "restart the command.",
                  plat::IDOK);
  const size_t before = BoxTexts().size();
  EXPECT_EQ(model.Refresh(), -1);
  // Put back for the rest of the fixture; the EXPECT above does not return on failure, so this
  // line is still reached.
  app->m_nController = shown;
  EXPECT_EQ(BoxTexts().size(), before + 1);
}

TEST_F(Reload, AFailedDriveShowsDeadAfterTheNextReload) {
  san::CardModel *model = Load(Of(4));
  ASSERT_NE(model, nullptr);
  model->LoadLogicalDrives();
  int slot = -1;
  // The break below leaves only the inner loop; the slot < 0 condition ends the outer one, so the
  // first match is kept.
  for (int c = 0; c < description.ChannelCount && slot < 0; ++c)
    for (int t = 0; t < description.TargetsPerChannel; ++t)
      if (san::DeviceCell(c, t).present && san::DeviceCell(c, t).display_kind == 0 &&
          san::DeviceCell(c, t).array != 255) {
        // Channel and target packed in one number, with -1 for none found: channel 1, target 3
        // gives 1003, split again below by / and % 1000. This needs targets below 1000.
        slot = c * 1000 + t;
        break;
      }
  ASSERT_GE(slot, 0) << "an online array member";
  const int channel = slot / 1000, target = slot % 1000;
  std::string said;
  ASSERT_EQ(server.SimCtl({"fail", "fsia", std::to_string(channel), std::to_string(target)}, &said), 0) << said;
  san::CControllerActivity *activity = san::AppServerRecords().Activity(app->m_nServer, Of(4));
  ASSERT_NE(activity, nullptr);
  // The order matters from here: the drive has failed, the scan tells the server side, and only
  // then does Refresh read the cells again.
  activity->refreshPending = 1;
  ASSERT_EQ(Link().ScanDevices(), 0); // the daemon learns the drive's state
  ASSERT_EQ(model->Refresh(), 0);
  model->LoadLogicalDrives();
  EXPECT_EQ(san::DeviceCell(channel, target).display_kind, 3u) << "dead";
  // The search took a drive with an array number other than 255, so its failure also shows in a
  // logical drive's state.
  EXPECT_EQ(model->AllLogicalDrivesOnline(), 0);
}

} // namespace
} // namespace cardtest
