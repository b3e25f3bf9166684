// The shell's small tables: activity entries, display kinds, the older
// interface's states, array capacities and the command line's options.
#include <gtest/gtest.h>

#include "clients/common/files/command_line.h"
#include "clients/san/controller_activity.h"
#include "clients/san/engine/device_kinds.h"
#include "clients/san/engine/config_engine.h"
#include "tests/clients/san_engine_tests/fake_port.h"

using namespace san;

TEST(ControllerActivity, BusyAndAssign) {
  CControllerActivity fresh;
  EXPECT_EQ(fresh.refreshPending, 1);
  EXPECT_FALSE(fresh.IsBusy()); // refreshPending alone is not busy
  EXPECT_FALSE(CControllerActivity::Zero().IsBusy());
  EXPECT_EQ(CControllerActivity::Zero().refreshPending, 0);
  // The unary plus turns each captureless lambda into a plain function pointer; without it the
  // three would have different types and the braced list would not deduce.
  for (auto set : {+[](CControllerActivity &a) { a.longOperation = kLongOpRebuild; },
                   +[](CControllerActivity &a) { a.IncrementInit(); },
                   +[](CControllerActivity &a) { a.busyMark = 1; }}) {
    // Starting from Zero() each time leaves the one field just set as the sole reason for IsBusy()
    // to be true.
    CControllerActivity a = CControllerActivity::Zero();
    set(a);
    EXPECT_TRUE(a.IsBusy());
  }
  // Each field gets its own value, so a missed or swapped copy shows. refreshPending goes to 0
  // because a fresh target already holds 1, which would hide a missing copy.
  CControllerActivity from;
  from.SetRefreshPending(0);
  from.longOperation = 5;
  from.SetInitState(2);
  from.busyMark = 3;
  from.spare = 9;
  CControllerActivity to;
  to.Assign(from);
  EXPECT_EQ((std::array<int, 5>{to.refreshPending, to.longOperation, to.initRunning, to.busyMark, to.spare}),
            (std::array<int, 5>{0, 5, 2, 3, 9}));
}

// The same state is tried on both sides of firmware 1635 where the result depends on it: with fsi,
// state 5 gives kind 1 at 1635 but 0 at 1634, and state 9 gives 1 against 8.
TEST(DeviceKinds, DisplayKindsByInterfaceAndFirmware) {
  struct Case {
    uint8_t state;
    bool fsi;
    int firmware;
    int kind;
  } cases[] = {
      {0, true, 1635, 3},   {1, true, 1700, 0},  {3, true, 1635, 5},  {8, true, 1635, 3},
      {33, true, 1635, 2},  {130, true, 1635, 7}, {9, true, 1635, 1}, {5, true, 1635, 1}, // bit 2 kept from 1635
      {1, true, 1634, 0},   {5, true, 1634, 0},   {3, true, 1634, 5}, {8, true, 1634, 3},
      {9, true, 1634, 8},   {13, true, 1634, 8},  {37, true, 1634, 2}, {0, true, 1634, 1},
      {0, false, 1900, 3},  {2, false, 0, 5},     {3, false, 0, 0},   {16, false, 0, 2},
      {130, false, 0, 7},   {1, false, 0, 1},     {33, false, 0, 1},
  };
  for (const Case &c : cases)
    EXPECT_EQ(GetDeviceDisplayKind(c.state, c.fsi, c.firmware), c.kind)
        << int(c.state) << (c.fsi ? " fsi " : " old ") << c.firmware;
  EXPECT_STREQ(kDeviceStateNames[18], "Checking Consistency");
}

// Adding 4 to a state leaves its result alone in the pairs 1 and 5, 3 and 7, 8 and 12, 33 and 37;
// the last three rows share the result 4.
TEST(DeviceKinds, LegacyStates) {
  const std::pair<uint8_t, uint8_t> cases[] = {{1, 3}, {5, 3}, {3, 2}, {7, 2}, {8, 0}, {12, 0},
                                               {33, 16}, {37, 16}, {0, 4}, {9, 4}, {130, 4}};
  for (auto [state, legacy] : cases) EXPECT_EQ(ConvertDeviceStateToLegacy(state), legacy) << int(state);
}

namespace {

// An engine whose working table holds one array of members with these
// device sizes and recorded sizes.
struct ArrayFixture {
  // In each pair, first is the device's own size and second the size recorded in the array's slot.
  // Devices are numbered from 10, so code that mistakes a slot index for a device number reads the
  // wrong entry.
  ArrayFixture(std::vector<std::pair<uint32_t, uint32_t>> members) : engine(port) {
    ArrayState &table = engine.Working().arrays;
    table.count = 1;
    ArrayRecord &array = table.arrays[0];
    array.slot_count = uint8_t(members.size());
    for (size_t k = 0; k < members.size(); ++k) {
      array.drive_slots[k].device = uint16_t(10 + k);
      array.drive_slots[k].drive_size = members[k].second;
      engine.Devices().size[10 + k] = members[k].first;
    }
  }
  // Must stay declared before engine, which is constructed from it and has to be destroyed first.
  enginetest::FakeControllerPort port;
  ConfigEngine engine;
};

} // namespace

TEST(ArrayCapacity, MixedSizesSumOthersTakeTheSmallest) {
  ArrayFixture three({{100, 0}, {200, 0}, {300, 0}});
  EXPECT_EQ(ArrayCapacity(three.engine, 0, true), 600u);
  // The smallest member times the member count: 100 x 3.
  EXPECT_EQ(ArrayCapacity(three.engine, 0, false), 300u);
  // A member without a device size counts with its recorded size, member
  // 0 too; the first member with neither ends the walk.
  ArrayFixture recorded({{0, 150}, {200, 0}, {0, 120}, {0, 0}, {500, 0}});
  // 150 + 200 + 120; the fourth member ends the walk, so the 500 behind it is not added.
  EXPECT_EQ(ArrayCapacity(recorded.engine, 0, true), 470u);
  EXPECT_EQ(ArrayCapacity(recorded.engine, 0, false), 600u); // 120 x 5 members
  // The table holds one array, so index 1 is just past its end; it and a negative index give 0.
  EXPECT_EQ(ArrayCapacity(three.engine, 1, true), 0u);
  EXPECT_EQ(ArrayCapacity(three.engine, -1, true), 0u);
}

TEST(CommandLine, UserAndHostOptions) {
  using common::UserOption;
  EXPECT_EQ(UserOption("-h a -u bob pw")->user, "bob");
  EXPECT_EQ(UserOption("/U bob pw")->password, "pw");
  EXPECT_FALSE(UserOption("-user bob pw")); // the option is exactly two characters
  EXPECT_FALSE(UserOption("-u bob"));        // lacking two words: no pair
  EXPECT_FALSE(UserOption("-x -h a"));
  // Both pairs go with their two words, and the double space shrinks to one.
  EXPECT_EQ(common::WithoutUserOptions("-u bob pw -h a  b /U x y -x"), "-h a b -x");
  // An option cut short is removed too, though UserOption finds no pair in it.
  EXPECT_EQ(common::WithoutUserOptions("-h a -u bob"), "-h a");
  // The host list runs up to the next option, so the c after either -x stays out.
  EXPECT_EQ(*common::HostOption("-x c -H a b -x c"), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(*common::HostOption("/hosts a"), (std::vector<std::string>{"a"}));
  EXPECT_FALSE(common::HostOption("-u h a"));

  // The strings own writable storage for argv, since the scrub overwrites the password in place.
  // Joining comes first, while the password is still readable.
  std::string words[] = {"rukcl", "-h", "a", "-u", "bob", "secret"};
  char *argv[6];
  for (int i = 0; i < 6; ++i) argv[i] = words[i].data();
  EXPECT_EQ(common::JoinArguments(6, argv), "-h a -u bob secret");
  EXPECT_TRUE(common::ScrubUserPassword(6, argv));
  EXPECT_STREQ(argv[5], "xxxxxx");
  EXPECT_STREQ(argv[4], "bob");
}
