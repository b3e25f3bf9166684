// The array, drive and logical-drive items: which drives an array takes,
// what removing them does, can-grow by wizard mode, index bounds.
#include <gtest/gtest.h>

#include "clients/host/engine/wizard_capacity.h"
#include "tests/clients/host_config_tests/editor_fixture.h"

namespace hostconfig {
namespace {

// Builds groups, arrays and drives through the editor and checks what the items accept, refuse and
// recompute. A drive goes in through CanAddDrive, which answers and may prepare the array, and
// AddDrive, which returns the new member or null. Some refusals show a message box, so the
// expected text and the button to press must be queued before the call. Group makes a new group on
// each call, so a test that needs the same one again keeps the reference.
class Items : public EditorTest {
protected:
  CControllerConfig &Group() { return *editor.CreateConfig(-1, -1); }
};

TEST_F(Items, ASmallSpareIsRefusedByAnArrayButTakenByASpareGroup) {
  CArrayItem &array = *Group().AddArray(nullptr);
  ASSERT_NE(array.AddDrive(Item(0, 0, 1000), -1), nullptr);
  ASSERT_NE(array.AddDrive(Item(0, 1, 900), -1), nullptr);
  // The smallest member sets the bar for spares: 899 is one block short of 900 and is refused,
  // while an exact 900 is taken.
  EXPECT_EQ(array.smallest_size, 900u);
  boxes.ExpectBox(kSpareTooSmallText, plat::IDOK);
  EXPECT_EQ(array.AddDrive(Item(0, 2, 899, kDriveHotSpare), -1), nullptr);
  EXPECT_EQ(array.GetDriveCount(), 2);
  CMemberDiskItem *spare = array.AddDrive(Item(0, 2, 900, kDriveHotSpare), -1);
  ASSERT_NE(spare, nullptr);
  EXPECT_EQ(spare->device, -1);
  EXPECT_EQ(array.GetDrive(2), spare);

  CArrayItem &spares = *Group().AddArray(nullptr);
  spares.SetSpareGroup(1);
  // A spare group has no members to protect, so even a size of 10 passes.
  EXPECT_NE(spares.AddDrive(Item(0, 3, 10, kDriveHotSpare), -1), nullptr);
}

TEST_F(Items, ASpareOnAnEmptyArrayMakesASpareGroupThatRefusesMembers) {
  CArrayItem &array = *Group().AddArray(nullptr);
  const CDiskItem spare = Item(0, 0, 500, kDriveHotSpare);
  // The question has a side effect: asking about a hot spare on an empty array already turns it
  // into a spare group and sets its limit, before anything is added.
  ASSERT_TRUE(array.CanAddDrive(spare));
  EXPECT_EQ(array.spare_group, 1);
  EXPECT_EQ(array.spare_limit, 16 + 4) << "new interface: 16 drives per array";
  array.AddDrive(spare, -1);
  EXPECT_FALSE(array.CanAddDrive(Item(0, 1, 500)));
  EXPECT_FALSE(array.CanAddDrive(spare)) << "already there";
}

TEST_F(Items, SpareAndMemberLimits) {
  CArrayItem &array = *Group().AddArray(nullptr);
  for (int t = 0; t < 16; ++t) array.AddDrive(Item(0, t, 100), -1);
  // The seventeenth member is refused, yet the spares below still fit, because members and spares
  // are counted apart.
  EXPECT_FALSE(array.CanAddDrive(Item(1, 0, 100)));
  for (int t = 0; t < 4; ++t) {
    ASSERT_TRUE(array.CanAddDrive(Item(1, t, 100, kDriveHotSpare)));
    array.AddDrive(Item(1, t, 100, kDriveHotSpare), -1);
  }
  // Target 5 has not been used, so this refusal comes from the limit of four spares and not from a
  // duplicate.
  EXPECT_FALSE(array.CanAddDrive(Item(1, 5, 100, kDriveHotSpare)));
}

TEST_F(Items, RemovingTheLastMemberLeavesASpareGroupOfFreeSpares) {
  CControllerConfig &group = Group();
  group.edit_state = kGroupAsRead;
  CArrayItem &array = *group.AddArray(nullptr);
  array.AddDrive(Item(0, 0, 100), -1);
  array.AddDrive(Item(0, 1, 100, kDriveHotSpare), -1)->dedicated = 1;
  // The spare moves down to index 0. With no member left to serve it loses its dedication, and the
  // smallest size falls back to 0.
  array.RemoveDrive(0);
  EXPECT_EQ(array.spare_group, 1);
  EXPECT_EQ(array.GetDrive(0)->dedicated, 0);
  EXPECT_EQ(array.smallest_size, 0u);
  EXPECT_EQ(group.edit_state, kGroupChanged);
  array.RemoveDrive(5); // past the end: nothing
  // Taking out the last spare also ends the spare group, so the empty array can hold either kind
  // again.
  array.RemoveDrive(0);
  EXPECT_EQ(array.spare_group, 0);
  EXPECT_EQ(array.GetDrive(0), nullptr);
  EXPECT_EQ(array.GetDrive(-1), nullptr);
}

TEST_F(Items, SharedModeRefusesMixedKindsAndAsksOnceAboutChannels) {
  view.newer_than_609 = 1;
  editor.ClearEdits(1);
  CArrayItem &array = *Group().AddArray(nullptr);
  array.AddDrive(Item(0, 0, 100, kDriveUnconfigured, 1), -1);
  boxes.ExpectBox(kSharedMixText, plat::IDOK);
  EXPECT_FALSE(array.CanAddDrive(Item(0, 1, 100, kDriveUnconfigured, 0)));
  // Mixing kinds is refused outright, but mixing channels is a question: Cancel refuses the drive
  // and OK lets it in.
  boxes.ExpectBox(kChannelMixText, plat::IDCANCEL);
  EXPECT_FALSE(array.CanAddDrive(Item(1, 1, 100, kDriveUnconfigured, 1)));
  boxes.ExpectBox(kChannelMixText, plat::IDOK);
  ASSERT_TRUE(array.CanAddDrive(Item(1, 1, 100, kDriveUnconfigured, 1)));
  array.AddDrive(Item(1, 1, 100, kDriveUnconfigured, 1), -1);
  EXPECT_TRUE(array.CanAddDrive(Item(1, 2, 100, kDriveUnconfigured, 1))) << "already mixed: no question";

  view.newer_than_609 = 0;
  editor.ClearEdits(1);
  CArrayItem &free_mix = *Group().AddArray(nullptr);
  free_mix.AddDrive(Item(0, 0, 100, kDriveUnconfigured, 1), -1);
  // This drive differs in both kind and channel, and with newer_than_609 off neither is checked.
  EXPECT_TRUE(free_mix.CanAddDrive(Item(1, 1, 100, kDriveUnconfigured, 0)));
  // Three boxes in all, so neither the already mixed array nor the free one asked anything.
  EXPECT_EQ(boxes.Boxes().size(), 3u);
}

TEST_F(Items, CanGrowByWizardMode) {
  struct Case {
    int mode;
    uint32_t edit_state;
    uint32_t spanned;
    uint32_t shared;
    int members;
    int arrays;
    int expected;
    uint32_t exists = 1; // the array was read from the controller
  };
  // Each 0 differs from a growing row in one respect: group state, a full 16 members, too few
  // members, a span, a shared channel or a second array. The kWizardEdit row expects 7, the value
  // set beforehand, because that mode leaves the field alone.
  const Case cases[] = {
      {kWizardAddLogicalDrives, kGroupNew, 0, 0, 3, 1, 1},  {kWizardAddLogicalDrives, kGroupAsRead, 0, 0, 3, 1, 0},
      {kWizardAddLogicalDrives, kGroupNew, 0, 0, 16, 1, 0}, {kWizardExpandOld, kGroupAsRead, 0, 0, 2, 1, 1},
      {kWizardExpandOld, kGroupAsRead, 0, 0, 1, 1, 0},      {kWizardExpandOld, kGroupAsRead, 1, 0, 3, 1, 0},
      {kWizardExpandArray, kGroupAsRead, 0, 0, 3, 1, 1},    {kWizardExpandArray, kGroupAsRead, 0, 1, 3, 1, 0},
      {kWizardExpandArray, kGroupAsRead, 0, 0, 3, 2, 0},    {kWizardEdit, kGroupAsRead, 0, 0, 16, 1, 7},
      // A new array in a group read from the controller (an older one's).
      {kWizardAddLogicalDrives, kGroupChanged, 0, 0, 1, 1, 1, 0},
  };
  for (const Case &c : cases) {
    editor.ClearEdits(1);
    wizard.mode = c.mode;
    CControllerConfig &group = Group();
    group.edit_state = c.edit_state;
    group.spanned = c.spanned;
    group.shared_channel = c.shared;
    CArrayItem &array = *group.AddArray(nullptr);
    array.exists = c.exists;
    // Starts at 1 because the array under test is already the group's first.
    for (int a = 1; a < c.arrays; ++a) group.AddArray(nullptr);
    for (int t = 0; t < c.members; ++t) array.AddMember(Item(0, t, 100), -1);
    // 7 is neither answer, so it shows whether UpdateCanGrow wrote the field at all.
    array.can_grow = 7;
    array.UpdateCanGrow();
    EXPECT_EQ(array.can_grow, c.expected) << "mode " << c.mode << " members " << c.members;
  }
}

TEST_F(Items, LogicalDriveItems) {
  CLogDrvItem a;
  EXPECT_EQ(a.number, 0xFFFFu);
  EXPECT_EQ(a.raid, 5);
  EXPECT_EQ(a.GetStateBitmap(), 233);
  a.selected = 1;
  a.state = kLogDrvCritical;
  EXPECT_EQ(a.GetStateBitmap(), 308);
  a.state = kLogDrvOther;
  EXPECT_EQ(a.GetStateBitmap(), 307) << "state 5 has no icon: the state-3 one";
  a.number = 3;
  a.exists = 1;
  a.group = 2;
  a.size = 750;
  CLogDrvItem b;
  // The copy takes the number and size but not the ties to the controller and group: exists stays
  // 0 and group -1, although a has 1 and 2.
  b.CopyFrom(a);
  EXPECT_EQ(b.number, 3u);
  EXPECT_EQ(b.size, 750u);
  EXPECT_EQ(b.exists, 0);
  EXPECT_EQ(b.group, -1);
  // Four RAID 5 drives hold three drives' worth of data: 750 * 4 / 3 = 1000. Going back, 1001 * 3
  // / 4 = 750.75 is rounded down to 750.
  EXPECT_EQ(LogToPhysCapacity(750, 5, 4), 1000u);
  EXPECT_EQ(PhysToLogCapacity(1001, 5, 4), 750u);
  EXPECT_EQ(CapacityUtilization(5, 4), 75.0);
}

} // namespace
} // namespace hostconfig
