// The commit's LUN-map step through the real kivserv and kivdrvd on the
// families scenario's new-interface pair (FSI) and older controllers:
// which map each wizard mode writes, in which order, its refusals, the
// settle wait, the WWN-table hook and an unreadable topology.
#include "clients/san/engine/lun_map_builders.h"
#include "clients/san/link/lun_map.h"
#include "clients/san/link/lun_map_save.h"
#include "tests/clients/san_link_tests/families_fixture.h"

namespace linktest {
namespace {

using namespace san;

// This box closes a failed save. A failed map transfer shows the link's and the transfer's own
// boxes as well; a failed WWN-table hook shows this one alone.
constexpr char kSaveFailed[] = "LUN Map write failure.\nConfiguration save cannot be completed.";

class SaveLunMapTest : public Families {
protected:
  // Call this after Select, which fills the description the commit is taken from. The planned
  // table is pointed to, not copied, so a test that changes the engine's entries later also
  // changes what the commit sees. Brand, duplex, link type and the WWN hook keep their defaults
  // until a test sets them.
  LunMapCommit Commit(int mode) {
    const ControllerDescription &d = TheControllerDescription();
    LunMapCommit c;
    c.wizard_mode = mode;
    c.firmware_number = d.FirmwareNumber;
    c.fsi = d.FsiMode != 0;
    c.controller_drive_count = d.ControllerLogicalDriveCount;
    c.planned = &engine.LogicalDriveEntries();
    return c;
  }
  // The map requests among what reached the controllers after mark:
  // "212 <drive> <last>" for a record write, "211 <drive>" for a read,
  // "192" for a configuration write, "old 88" / "old 89".
  std::vector<std::string> MapRequests(size_t mark) {
    std::vector<std::string> out;
    for (const std::string &line : JournalSince(mark)) {
      // The pass-through's CDB: sub-opcode in byte 2, drive in 4, last-flag in 5.
      unsigned b0, b1, b2, b3, b4, b5 = 0;
      // The journal's bytes are hexadecimal while the texts built here are decimal: a line "cdb 22
      // 0 d4 0 3 1" becomes "212 3 1". Five parsed bytes are enough; the sixth then stays 0, which
      // reads as no last-flag. Other journal lines, and shorter ones, are skipped before the unset
      // bytes could be used.
      if (std::sscanf(line.c_str(), "cdb %x %x %x %x %x %x", &b0, &b1, &b2, &b3, &b4, &b5) < 5) continue;
      if (b0 == 0x22 && b2 == 212) out.push_back("212 " + std::to_string(b4) + " " + std::to_string(b5));
      else if (b0 == 0x22 && b2 == 211) out.push_back("211 " + std::to_string(b4));
      else if (b0 == 0x22 && b2 == 192) out.push_back("192");
      else if (b0 == 0x20 && (b2 == 88 || b2 == 89)) out.push_back("old " + std::to_string(b2));
    }
    return out;
  }
  // The expected journal of count writes, drives in rising order from 0. With last_flag only the
  // final one ends in 1: Writes(3, true) gives "212 0 0", "212 1 0", "212 2 1". A count below 32
  // describes a save that was stopped.
  static std::vector<std::string> Writes(size_t count, bool last_flag) {
    std::vector<std::string> out;
    for (size_t i = 0; i < count; ++i)
      out.push_back("212 " + std::to_string(i) + (last_flag && i + 1 == count ? " 1" : " 0"));
    return out;
  }
  // What the controller holds now, read back through the link.
  LunMapImage ReadBack() {
    // The image is local, so the engine's working map is untouched. The read itself sends 211
    // requests, so compare MapRequests with its mark before reading back, or take a new mark
    // afterwards.
    LunMapImage image{};
    EXPECT_EQ(TransferLunMap(admin, kLunMapRead, image, kWizardNone), 1);
    return image;
  }
  // Ports count 0 to 3 across the pair: 0 is C0P0, 2 is C1P0 and 3 is C1P1.
  static uint8_t Lun(const LunMapImage &m, size_t d, size_t p) { return m[LunMapEntryOffset(d, p) + kLunEntryLun]; }
  static uint8_t Flags(const LunMapImage &m, size_t d, size_t p) {
    return m[LunMapEntryOffset(d, p) + kLunEntryFlags];
  }
};

TEST_F(SaveLunMapTest, ManualModesWriteTheWorkingMapWithTheLastFlagThenSettle) {
  Select(4);
  LunMaps &maps = engine.LunMapState();
  BuildDefaultLunMap(maps.WorkingLunMap, true, false, 0, 0);
  // A LUN set by hand, so the read-back can tell this working map from a default built during the
  // save.
  maps.WorkingLunMap[LunMapEntryOffset(3, 1) + kLunEntryLun] = 17;
  for (int mode : {kWizardNew, kWizardEdit, kWizardAdd}) {
    SCOPED_TRACE(mode);
    const size_t mark = JournalMark();
    const uint64_t slept = clock->slept_ms;
    EXPECT_EQ(SaveLunMap(admin, maps, Commit(mode)), 1);
    // Mode 0 sends no last-flag; the edit and the add do.
    EXPECT_EQ(MapRequests(mark), Writes(32, mode != kWizardNew));
    // slept_ms only grows, so the difference is this save's own waiting. Equality means that the
    // settle wait is the only sleep made on this clock.
    EXPECT_EQ(clock->slept_ms - slept, kLunMapSettleMs);
  }
  EXPECT_EQ(Lun(ReadBack(), 3, 1), 17);
  EXPECT_TRUE(BoxTexts().empty()) << testing::PrintToString(BoxTexts());
}

TEST_F(SaveLunMapTest, OpenConfigurationWritesTheFilesMapOrTheDefault) {
  Select(4);
  LunMaps &maps = engine.LunMapState();
  maps.FileLunMap.fill(0);
  // The file's map holds a single entry, drive 0 on port 2 at LUN 5. The default would also map
  // drive 0 on port 0, so a zero there shows that the file's map went out.
  maps.FileLunMap[LunMapEntryOffset(0, 2) + kLunEntryFlags] = 0x90;
  maps.FileLunMap[LunMapEntryOffset(0, 2) + kLunEntryLun] = 5;
  maps.FileLunMapPresent = 1;
  size_t mark = JournalMark();
  EXPECT_EQ(SaveLunMap(admin, maps, Commit(kWizardOpenConfiguration)), 1);
  EXPECT_EQ(MapRequests(mark), Writes(32, false));
  LunMapImage held = ReadBack();
  EXPECT_EQ(Flags(held, 0, 0), 0);
  EXPECT_EQ(Lun(held, 0, 2), 5);

  // The file's map keeps its contents and only the flag is cleared. Finding the last drive mapped
  // on the last port therefore shows that the default was written instead.
  maps.FileLunMapPresent = 0;
  mark = JournalMark();
  EXPECT_EQ(SaveLunMap(admin, maps, Commit(kWizardOpenConfiguration)), 1);
  EXPECT_EQ(MapRequests(mark), Writes(32, false));
  held = ReadBack();
  EXPECT_EQ(Flags(held, 31, 3), 0x90);
  EXPECT_EQ(Lun(held, 31, 3), 31);
}

TEST_F(SaveLunMapTest, NewConfigurationsWriteTheDefaultByBrandAndDuplex) {
  Select(4);
  struct Case {
    int mode, brand;
    bool duplex;
    int link_type;
    uint8_t expected_c1p1_of_drive1; // flags
  } cases[] = {
      {kWizardAssistedNew, 0, true, 2, 0x90},  // unrestricted: every port
      {kWizardAutoNew, 1, false, 2, 0x90},     // no duplex flag: unrestricted
      {kWizardAssistedNew, 1, true, 2, 0x90},  // restricted; the pair's topology 0: C0P0 and C1P1
      {kWizardAutoNew, 1, true, 0, 0x40},      // restricted on C0P0 and C1P0
      {kWizardAutoNew, 2, true, 0, 0x40},      // brand 2 maps nothing
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.mode << " brand " << c.brand << " duplex " << c.duplex);
    LunMapCommit commit = Commit(c.mode);
    commit.brand_code = c.brand;
    commit.duplex = c.duplex;
    int link_asked = 0;
    // Counts its calls as well as answering, because the link type may be asked for only when the
    // map is restricted, and then just once.
    commit.link_type = [&] { return ++link_asked, c.link_type; };
    const size_t mark = JournalMark();
    ASSERT_EQ(SaveLunMap(admin, engine.LunMapState(), commit), 1);
    EXPECT_EQ(MapRequests(mark), Writes(32, false));
    // Both conditions are needed: brand 0 with duplex and brand 1 without it each give the
    // unrestricted map, in which the link type plays no part.
    const bool restricted = c.brand != 0 && c.duplex;
    EXPECT_EQ(link_asked, restricted ? 1 : 0);
    const LunMapImage held = ReadBack();
    EXPECT_EQ(Flags(held, 1, 3), c.expected_c1p1_of_drive1);
    if (!restricted) continue;
    // Drive 0 is on C0P0 at LUN 0 (except brand 2); drive 1 on the second
    // port of the set.
    EXPECT_EQ(Flags(held, 0, 0), c.brand == 2 ? 0x40 : 0x90);
    // With link type 0 the drives alternate between C0P0 and C1P0, and the LUN goes up once per
    // round: drive 0 is LUN 0 on C0P0, drive 1 is LUN 0 on C1P0, drive 2 is LUN 1 on C0P0. With
    // link type 2 the second port is C1P1, which the case's own flag has checked.
    if (c.brand != 2 && c.link_type == 0) {
      EXPECT_EQ(Flags(held, 1, 2), 0x90);
      EXPECT_EQ(Lun(held, 1, 2), 0);
      EXPECT_EQ(Lun(held, 2, 0), 1);
    }
  }
  EXPECT_TRUE(BoxTexts().empty()) << testing::PrintToString(BoxTexts());
}

TEST_F(SaveLunMapTest, AnUnreadableTopologyIsToldAndTheDefaultPortsServe) {
  Select(4);
  LunMapCommit commit = Commit(kWizardAutoNew);
  commit.brand_code = 1;
  commit.duplex = true;
  commit.link_type = [] { return 2; };
  // One refusal of sub-opcode 0xD0 makes the topology unreadable. Brand, duplex and link type are
  // those that put drive 1 on C1P1 when the topology can be read; here it must fall back to C1P0
  // and the save must still succeed.
  Inject(SimId(4), "sub-opcode", 0xD0, 0x8104);
  boxes.ExpectBox("Error in connecting selected server.", plat::IDOK);
  ASSERT_EQ(SaveLunMap(admin, engine.LunMapState(), commit), 1);
  EXPECT_TRUE(boxes.AllExpectedShown());
  const LunMapImage held = ReadBack();
  EXPECT_EQ(Flags(held, 1, 2), 0x90) << "drive 1 on C1P0";
  EXPECT_EQ(Flags(held, 1, 3), 0x40);
}

TEST_F(SaveLunMapTest, AddModesReadTheMapAndGiveTheNewDrivesSequentialLuns) {
  Select(4);
  // Leaves a different next LUN per port: drives 0 and 1 take LUNs 0 and 1 on three ports, but
  // C1P0 has only drive 0. New drives 2 and 3 must then get 2 and 3 there, and 1 and 2 on C1P0.
  LunMapImage start{};
  for (size_t p = 0; p < 4; ++p) {
    start[LunMapEntryOffset(0, p)] = 0x90;
    if (p == 2) continue; // drive 1 is not on C1P0
    start[LunMapEntryOffset(1, p)] = 0x90;
    start[LunMapEntryOffset(1, p) + kLunEntryLun] = 1;
  }
  ASSERT_EQ(TransferLunMap(admin, kLunMapWrite, start, kWizardNew), 1);
  LogicalDriveTable &planned = engine.LogicalDriveEntries();
  planned = LogicalDriveTable{};
  for (int i = 0; i < 4; ++i) planned[size_t(i)].logical_size = 1000;
  // The second mode starts from the map the first one left, with drives 2 and 3 already in it, and
  // must still arrive at the same LUNs.
  for (int mode : {kWizardAssistedAdd, kWizardAutoAdd}) {
    SCOPED_TRACE(mode);
    // Filler that would show in the result if the save used the working map without first reading
    // the controller's.
    engine.LunMapState().WorkingLunMap.fill(0xEE);
    LunMapCommit commit = Commit(mode);
    // Two drives exist and four are planned, so drives 2 and 3 are the new ones.
    commit.controller_drive_count = 2;
    const size_t mark = JournalMark();
    ASSERT_EQ(SaveLunMap(admin, engine.LunMapState(), commit), 1);
    std::vector<std::string> expected;
    for (int i = 0; i < 32; ++i) expected.push_back("211 " + std::to_string(i));
    for (const std::string &w : Writes(32, true)) expected.push_back(w);
    EXPECT_EQ(MapRequests(mark), expected);
    const LunMapImage held = ReadBack();
    for (size_t p = 0; p < 4; ++p) {
      EXPECT_EQ(Lun(held, 2, p), p == 2 ? 1 : 2) << p;
      EXPECT_EQ(Lun(held, 3, p), p == 2 ? 2 : 3) << p;
      EXPECT_EQ(Flags(held, 4, p), 0) << p;
    }
  }
}

TEST_F(SaveLunMapTest, AFailedReadInAnAddGivesBothBoxesAndWritesNothing) {
  Select(4);
  // Skips five reads and refuses one, so drives 0 to 4 are read and drive 5's read fails.
  Inject(SimId(4), "sub-opcode", 211, 0x8104, 1, 5);
  const size_t mark = JournalMark();
  const uint64_t slept = clock->slept_ms;
  boxes.ExpectBox("Error returned by firmware. Error code : 0x8104.", plat::IDOK);
  boxes.ExpectBox("LUN Map read failed, code 0x8104, Unknown error", plat::IDOK);
  boxes.ExpectBox(kSaveFailed, plat::IDOK);
  EXPECT_EQ(SaveLunMap(admin, engine.LunMapState(), Commit(kWizardAssistedAdd)), 0);
  EXPECT_TRUE(boxes.AllExpectedShown()) << testing::PrintToString(BoxTexts());
  const std::vector<std::string> sent = MapRequests(mark);
  EXPECT_EQ(sent.size(), 6u) << "reads up to the failing sixth";
  // The third character is 2 in "212" and also in "192", so neither a map write nor a
  // configuration write may have been sent.
  EXPECT_EQ(std::count_if(sent.begin(), sent.end(), [](const std::string &s) { return s[2] == '2'; }), 0);
  EXPECT_EQ(clock->slept_ms, slept) << "no settle wait after a failure";
}

TEST_F(SaveLunMapTest, ARefusedWriteNamesAnInvalidMap) {
  Select(4);
  // The writes for drives 0 to 2 pass and drive 3's is refused. The refused request still reaches
  // the journal, hence four entries below.
  Inject(SimId(4), "sub-opcode", 212, 0x8109, 1, 3);
  boxes.ExpectBox("Error returned by firmware. Error code : 0x8109.", plat::IDOK);
  boxes.ExpectBox("LUN Map write failed, code 0x8109, Invalid LUN map", plat::IDOK);
  boxes.ExpectBox(kSaveFailed, plat::IDOK);
  const size_t mark = JournalMark();
  EXPECT_EQ(SaveLunMap(admin, engine.LunMapState(), Commit(kWizardAutoNew)), 0);
  EXPECT_TRUE(boxes.AllExpectedShown()) << testing::PrintToString(BoxTexts());
  EXPECT_EQ(MapRequests(mark), Writes(4, false)) << "the fourth write stops it";
}

TEST_F(SaveLunMapTest, TheWwnTableGoesFirstFrom1862AndItsFailureStops) {
  Select(4);
  LunMapCommit commit = Commit(kWizardEdit);
  std::vector<std::string> order;
  int result = 1;
  commit.write_wwn_table = [&] {
    order.push_back("wwn");
    return result;
  };
  // Either side of the boundary, set in the commit alone; the controller's own firmware number
  // does not change.
  for (uint16_t firmware : {uint16_t(1861), uint16_t(1862)}) {
    commit.firmware_number = firmware;
    order.clear();
    const size_t mark = JournalMark();
    ASSERT_EQ(SaveLunMap(admin, engine.LunMapState(), commit), 1);
    EXPECT_EQ(order, firmware >= 1862 ? std::vector<std::string>{"wwn"} : std::vector<std::string>{});
    EXPECT_EQ(MapRequests(mark).size(), 32u);
  }
  // The hook captured result by reference, so it now fails. The commit still carries 1862 from the
  // loop's last round, so the hook is called.
  result = 0;
  boxes.ExpectBox(kSaveFailed, plat::IDOK);
  const size_t mark = JournalMark();
  EXPECT_EQ(SaveLunMap(admin, engine.LunMapState(), commit), 0);
  EXPECT_TRUE(boxes.AllExpectedShown());
  // An empty journal shows that the table goes before the first map request, which the list of
  // hook calls above cannot tell.
  EXPECT_TRUE(MapRequests(mark).empty());
  // No page: no table is written, the map is.
  commit.write_wwn_table = nullptr;
  EXPECT_EQ(SaveLunMap(admin, engine.LunMapState(), commit), 1);
}

TEST_F(SaveLunMapTest, ExpansionModesWriteNothing) {
  Select(4);
  const size_t mark = JournalMark();
  const uint64_t slept = clock->slept_ms;
  // One mark covers all five modes, so a request from any of them would show below.
  for (int mode : {kWizardExpand, kWizardAssistedExpand, kWizardAutoExpand, kWizardMigration, kWizardClone})
    EXPECT_EQ(SaveLunMap(admin, engine.LunMapState(), Commit(mode)), 1);
  EXPECT_TRUE(MapRequests(mark).empty());
  EXPECT_EQ(clock->slept_ms, slept);
}

TEST_F(SaveLunMapTest, AnOlderControllerTakesTheThirtyTwoByteMap) {
  const uint8_t c = Select(2);
  ASSERT_LT(TheControllerDescription().FirmwareNumber, 1379);
  const size_t mark = JournalMark();
  ASSERT_EQ(SaveLunMap(admin, engine.LunMapState(), Commit(kWizardAssistedNew)), 1);
  EXPECT_EQ(MapRequests(mark), std::vector<std::string>{"old 88"});
  LunMap32 raw{};
  // Read after the journal check, since this 89 would be listed there as "old 89".
  ASSERT_EQ(admin.SendQrcCmd(89, c, 0, 0, 0, 0, raw), 0);
  EXPECT_EQ(raw[0], 0x80);
  // Index 4 * 7 + 3 is 31, the last byte, so the two checks look at both ends of the map.
  EXPECT_EQ(raw[4 * 7 + 3], 0x01);
}

} // namespace
} // namespace linktest
