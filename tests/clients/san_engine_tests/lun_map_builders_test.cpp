// The LUN maps the client makes itself: the default maps by interface,
// restriction, link type, topology and brand, and the sequential LUNs of
// added logical drives.
#include <gtest/gtest.h>

#include "clients/san/engine/lun_map_builders.h"
#include "tests/clients/san_engine_tests/lun_ports.h"

namespace san {
namespace {

using enginetest::C0P0, enginetest::C0P1, enginetest::C1P0, enginetest::C1P1;

// Checks the LUN maps built by default and the LUNs handed to newly added logical drives. A map is
// a flat byte image in which LunMapEntryOffset finds the entry of a drive and port, and the flags,
// LUN and host bytes lie at fixed offsets inside it. The default builder writes whole maps from
// the interface, the restriction, a port mask and the brand, while the sequential step edits an
// existing map and must respect what is already there. Flags of 0x90 mark a mapped entry in these
// tests, and 0x40 or 0 an unmapped one.
uint8_t Flags(const LunMapImage &m, size_t d, size_t p) { return m[LunMapEntryOffset(d, p) + kLunEntryFlags]; }
uint8_t Lun(const LunMapImage &m, size_t d, size_t p) { return m[LunMapEntryOffset(d, p) + kLunEntryLun]; }
// Only the flags and the LUN are written, so host bytes set by a test survive.
void Map(LunMapImage &m, size_t d, size_t p, uint8_t lun) {
  m[LunMapEntryOffset(d, p) + kLunEntryFlags] = 0x90;
  m[LunMapEntryOffset(d, p) + kLunEntryLun] = lun;
}

TEST(DefaultLunMap, OutsideFsiTheFixedMapsOfEightDrives) {
  LunMapImage m;
  // The filler makes an entry the builder failed to write stand out, and shows that entries past
  // the eighth drive are cleared, not skipped.
  m.fill(0xEE);
  BuildDefaultLunMap(m, false, false, kPortsC0P0C1P0, 0);
  for (size_t d = 0; d < 8; ++d)
    for (size_t p = 0; p < 4; ++p) {
      EXPECT_EQ(Flags(m, d, p), 0x90);
      EXPECT_EQ(Lun(m, d, p), d);
    }
  EXPECT_EQ(Flags(m, 8, C0P0), 0) << "drives past the eighth stay empty";

  // The image still holds the four-port map from above, so the ports a drive no longer uses must
  // be reset to 0. Even drives go to C0P0 and odd ones to C1P1 at half their number: drive 5 gets
  // LUN 2 on C1P1.
  BuildDefaultLunMap(m, false, true, kPortsC0P0C1P0, 1);
  for (size_t d = 0; d < 8; ++d) {
    const size_t port = d % 2 ? C1P1 : C0P0;
    for (size_t p = 0; p < 4; ++p) EXPECT_EQ(Flags(m, d, p), p == port ? 0x90 : 0) << d << " " << p;
    EXPECT_EQ(Lun(m, d, port), d / 2);
  }
}

TEST(DefaultLunMap, FsiUnrestrictedEveryDriveOnEveryPortAtItsNumber) {
  LunMapImage m{};
  // The port mask is 0 here, yet all four ports are mapped: without the restriction the mask plays
  // no part.
  BuildDefaultLunMap(m, true, false, 0, 0);
  for (size_t d = 0; d < 32; ++d)
    for (size_t p = 0; p < 4; ++p) {
      EXPECT_EQ(Flags(m, d, p), 0x90);
      EXPECT_EQ(Lun(m, d, p), d);
    }
}

TEST(DefaultLunMap, FsiRestrictedSpreadsOverThePortsOfLinkTypeAndTopology) {
  struct Case {
    int link_type;
    std::optional<int> topology;
    std::vector<size_t> ports;
  };
  // Topology changes the ports only in the rows with link type 2. The rows with other link types,
  // and the one with no topology, use port 0 of both controllers.
  const Case cases[] = {
      {2, 0, {C0P0, C1P1}},  {2, 1, {C0P0, C0P1, C1P0, C1P1}}, {2, 3, {C0P0, C0P1, C1P0, C1P1}},
      {2, 4, {C0P0, C0P1}},  {2, 7, {C0P0, C1P0}},             {2, std::nullopt, {C0P0, C1P0}},
      {1, 0, {C0P0, C1P0}},  {0, 1, {C0P0, C1P0}},             {3, 4, {C0P0, C1P0}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "link " << c.link_type << " topology " << c.topology.value_or(-1));
    LunMapImage m{};
    BuildDefaultLunMap(m, true, true, RestrictedPortMask(c.link_type, c.topology), 1);
    const size_t n = c.ports.size();
    for (size_t d = 0; d < 32; ++d)
      for (size_t p = 0; p < 4; ++p) {
        // Drives are dealt round the n ports and the LUN rises by one per round. With four ports,
        // drive 6 lands on C1P0 (6 % 4 = 2) at LUN 1 (6 / 4).
        const bool mapped = p == c.ports[d % n];
        ASSERT_EQ(Flags(m, d, p), mapped ? 0x90 : 0x40) << d << " " << p;
        if (mapped) {
          EXPECT_EQ(Lun(m, d, p), d / n);
        }
      }
  }
}

TEST(DefaultLunMap, FsiRestrictedOfBrandTwoMapsNothing) {
  LunMapImage m{};
  // Mask 0x9 offers C0P0 and C1P1, but brand 2 leaves all 32 drives at the unmapped value 0x40.
  BuildDefaultLunMap(m, true, true, 0x9, 2);
  for (size_t d = 0; d < 32; ++d)
    for (size_t p = 0; p < 4; ++p) ASSERT_EQ(Flags(m, d, p), 0x40);
}

TEST(DefaultLunMap, RestrictedOnlyForBrandsOneAndTwoWithTheDuplexFlag) {
  EXPECT_FALSE(DefaultLunMapRestricted(0, true));
  EXPECT_TRUE(DefaultLunMapRestricted(1, true));
  EXPECT_TRUE(DefaultLunMapRestricted(2, true));
  EXPECT_FALSE(DefaultLunMapRestricted(2, false));
  EXPECT_FALSE(DefaultLunMapRestricted(3, true));
}

TEST(SequentialLuns, AddedDrivesTakeTheLowestFreeLunOfEachPort) {
  LunMapImage m{};
  for (size_t p = 0; p < 4; ++p) {
    Map(m, 0, p, 0);
    if (p != C1P0) Map(m, 1, p, 1); // drive 1 is not mapped on C1P0
  }
  m[LunMapEntryOffset(2, C0P0) + kLunEntryHosts] = 0x80; // host bits are kept
  // The range is half open, drives 2 and 3 here. Each port is numbered by itself: C1P0 has only
  // LUN 0 in use, so it hands out 1 and 2, while the other ports hand out 2 and 3.
  AssignSequentialLuns(2, 4, m);
  for (size_t p = 0; p < 4; ++p) {
    SCOPED_TRACE(p);
    EXPECT_EQ(Flags(m, 2, p), 0x90);
    EXPECT_EQ(Flags(m, 3, p), 0x90);
    EXPECT_EQ(Lun(m, 2, p), p == C1P0 ? 1 : 2);
    EXPECT_EQ(Lun(m, 3, p), p == C1P0 ? 2 : 3);
    EXPECT_EQ(Flags(m, 4, p), 0) << "drives from end on are left alone";
  }
  EXPECT_EQ(m[LunMapEntryOffset(2, C0P0) + kLunEntryHosts], 0x80);
}

TEST(SequentialLuns, APortWithAllEightLunsInUseKeepsTheEntry) {
  LunMapImage m{};
  for (size_t d = 0; d < 8; ++d) Map(m, d, C0P0, uint8_t(d));
  // Recognisable values in drive 8's entry prove that a full port leaves it as it was. The other
  // ports have no LUN in use, so on C0P1 the same drive gets LUN 0.
  m[LunMapEntryOffset(8, C0P0) + kLunEntryFlags] = 0x40;
  m[LunMapEntryOffset(8, C0P0) + kLunEntryLun] = 9;
  AssignSequentialLuns(8, 9, m);
  EXPECT_EQ(Flags(m, 8, C0P0), 0x40);
  EXPECT_EQ(Lun(m, 8, C0P0), 9);
  EXPECT_EQ(Flags(m, 8, C0P1), 0x90);
  EXPECT_EQ(Lun(m, 8, C0P1), 0);
}

TEST(SequentialLuns, TheRangeEndsAtTheFirstUnusedPlannedEntry) {
  LogicalDriveTable planned{};
  // A nonzero logical_size marks an entry as used. Entries 0 to 4 are filled, so a search from 2
  // stops at 5, and one from 6 stops at once, giving an empty range.
  for (int i = 0; i < 5; ++i) planned[size_t(i)].logical_size = 100;
  EXPECT_EQ(FirstUnusedEntry(planned, 2), 5);
  EXPECT_EQ(FirstUnusedEntry(planned, 6), 6);
}

} // namespace
} // namespace san
