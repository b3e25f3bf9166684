// The older LUN mapping page's table without windows: port masks, the
// default tables, the image conversions, the drop-down lists and the
// checks of its Apply.
#include <gtest/gtest.h>

#include <algorithm>

#include "clients/san/engine/lun_table.h"
#include "tests/clients/san_engine_tests/lun_ports.h"

namespace san {
namespace {

using enginetest::C0P0, enginetest::C0P1, enginetest::C1P0, enginetest::C1P1;

TEST(LunTable, PortMaskByTypeDuplexAndLinkType) {
  struct Case {
    int type;
    bool duplex;
    int link;
    uint8_t mask;
  } cases[] = {{104, true, 2, 9}, {104, true, 0, 10}, {100, true, 2, 15}, {100, true, 1, 5},
               {104, false, 2, 3}, {100, false, 0, 1}};
  for (const Case &c : cases) {
    const LunPageController ctl{c.type, c.duplex, c.link};
    EXPECT_EQ(ctl.PortMask(), c.mask) << c.type << c.duplex << c.link;
    EXPECT_EQ(ctl.Restricted(), c.type == 104 && c.duplex);
  }
}

TEST(LunTable, DefaultTables) {
  LunTable t;
  t.Default(LunDefault::Sequential, 3);
  for (int p = 0; p < 4; ++p) {
    for (int d = 0; d < 3; ++d) EXPECT_EQ(t.Lun(p, d), d);
    EXPECT_EQ(t.Lun(p, 3), kNoLun);
  }
  t.Default(LunDefault::Restricted, 5);
  EXPECT_EQ(t.Lun(C0P0, 0), 0);
  EXPECT_EQ(t.Lun(C1P1, 1), 0);
  EXPECT_EQ(t.Lun(C0P0, 2), 1);
  EXPECT_EQ(t.Lun(C1P1, 3), 1);
  EXPECT_EQ(t.Lun(C0P0, 4), 2);
  EXPECT_EQ(t.Lun(C1P1, 5), kNoLun) << "past the planned count";
  for (int d = 0; d < 8; ++d) EXPECT_EQ(t.Lun(C0P1, d), kNoLun);
  t.Default(LunDefault::ClearAll, 5);
  EXPECT_EQ(t.Lun(C0P0, 0), kNoLun);
  // Nine planned drives are bounded at the table's eight.
  t.Default(LunDefault::Sequential, 9);
  EXPECT_EQ(t.Lun(C1P1, 7), 7);
  EXPECT_EQ(LunPagePlanned(32), 8);
}

TEST(LunTable, FromImageKeepsEarlierDrivesAndNumbersNewOnes) {
  LunMapImage image{};
  const auto map = [&](int d, int p, uint8_t lun) {
    image[LunMapEntryOffset(size_t(d), size_t(p))] = 0x90;
    image[LunMapEntryOffset(size_t(d), size_t(p)) + kLunEntryLun] = lun;
  };
  map(0, C0P0, 3);
  map(1, C0P0, 0);
  map(1, C0P1, 12); // above 7: ignored
  int previous = 2;
  LunTable t;
  t.FromImage(image, LunPageController{100, true, 2}, 4, previous);
  EXPECT_EQ(t.Lun(C0P0, 0), 3);
  EXPECT_EQ(t.Lun(C0P0, 1), 0);
  EXPECT_EQ(t.Lun(C0P0, 2), 1);
  EXPECT_EQ(t.Lun(C0P0, 3), 2);
  EXPECT_EQ(t.Lun(C0P1, 1), kNoLun);
  EXPECT_EQ(t.Lun(C0P1, 2), 0);
  // The previous count is lowered to a smaller plan.
  previous = 6;
  t.FromImage(image, LunPageController{100, true, 2}, 1, previous);
  EXPECT_EQ(previous, 1);
  EXPECT_EQ(t.Lun(C0P0, 1), kNoLun);
  // Restricted: C0P1 and C1P0 are never mapped; even drives on C0P0, odd on C1P1.
  previous = 0;
  t.FromImage(LunMapImage{}, LunPageController{104, true, 2}, 4, previous);
  EXPECT_EQ(t.Lun(C0P0, 0), 0);
  EXPECT_EQ(t.Lun(C0P0, 1), kNoLun);
  EXPECT_EQ(t.Lun(C0P0, 2), 1);
  EXPECT_EQ(t.Lun(C1P1, 1), 0);
  EXPECT_EQ(t.Lun(C1P1, 3), 1);
  for (int d = 0; d < 4; ++d) EXPECT_EQ(t.Lun(C0P1, d) + t.Lun(C1P0, d), -2);
}

TEST(LunTable, ToImageMapsTheMasksPortsAndClearsTheRest) {
  LunMapImage base{};
  base[LunMapEntryOffset(0, C0P1)] = 0xD0;
  base[LunMapEntryOffset(0, C0P1) + kLunEntryHosts] = 0xFF;
  base[LunMapEntryOffset(9, C0P0)] = 0x90; // drives past the eighth are kept
  LunTable t;
  t.Default(LunDefault::Sequential, 2);
  LunMapImage out{};
  t.ToImage(out, base, 0x1);
  EXPECT_EQ(out[LunMapEntryOffset(1, C0P0)], 0x90);
  EXPECT_EQ(out[LunMapEntryOffset(1, C0P0) + kLunEntryLun], 1);
  EXPECT_EQ(out[LunMapEntryOffset(0, C0P1)], 0x40) << "outside the mask: 0x80 and 0x10 cleared";
  EXPECT_EQ(out[LunMapEntryOffset(0, C0P1) + kLunEntryHosts], 0);
  EXPECT_EQ(out[LunMapEntryOffset(9, C0P0)], 0x90);
}

TEST(LunTable, ListsOfferTheFreeLunsThenNone) {
  LunTable t;
  t.Default(LunDefault::Sequential, 3);
  LunTable::Choices c = t.ListFor(C0P0, 0, 3);
  EXPECT_EQ(c.items, (std::vector<std::string>{"0", "3", "4", "5", "6", "7", "None"}));
  EXPECT_EQ(c.selected, 0);
  // LUN 2 for drive 0: no other list of the port offers 2; None gives it back.
  t.Choose(C0P0, 2, kNoLun);
  t.Choose(C0P0, 0, 2);
  c = t.ListFor(C0P0, 1, 3);
  EXPECT_EQ(std::count(c.items.begin(), c.items.end(), "2"), 0);
  t.Choose(C0P0, 0, kNoLun);
  c = t.ListFor(C0P0, 1, 3);
  EXPECT_EQ(std::count(c.items.begin(), c.items.end(), "2"), 1);
  c = t.ListFor(C0P0, 0, 3);
  EXPECT_EQ(c.items[size_t(c.selected)], "None");
}

TEST(LunTable, ApplyChecks) {
  LunTable t;
  // Drives 0 and 1 at LUN 0 on C0P0 (one each...), drive 2 at LUN 3 only on C0P1.
  t.Set(C0P0, 0, 0);
  t.Set(C0P0, 1, 1);
  t.Set(C0P1, 2, 3);
  const LunPageController two{100, false, 2};
  EXPECT_EQ(t.Check(two, 3), LunCheck::NoLunZero) << "C0P1 counts and has no LUN 0";
  EXPECT_EQ(t.Check(LunPageController{100, false, 0}, 3), LunCheck::Ok) << "only C0P0 counts";
  LunTable empty;
  EXPECT_EQ(empty.Check(two, 3), LunCheck::NoLunZero);
  // Restricted: a drive on two ports.
  LunTable r;
  r.Default(LunDefault::Restricted, 2);
  const LunPageController pair{104, true, 2};
  EXPECT_EQ(r.Check(pair, 2), LunCheck::Ok);
  r.Set(C1P1, 0, 1);
  EXPECT_EQ(r.Check(pair, 2), LunCheck::MoreThanOnePort);
}

} // namespace
} // namespace san
