// The SAN mapping pages' model on fixture tables: topology and ports, new
// drives' LUNs, host access by WWN-table index, the LUN combo's
// exclusions, Enable All, the Apply checks, and the host list's discovery
// matching.
#include <gtest/gtest.h>

#include <cstring>

#include "clients/san/engine/edit_hosts.h"
#include "clients/san/engine/engine_types.h"
#include "clients/san/engine/san_mapping.h"

namespace san {
namespace {

LogicalDriveTable Planned(std::initializer_list<int> numbers) {
  LogicalDriveTable t{};
  size_t i = 0;
  for (int n : numbers) {
    t[i].number = uint32_t(n);
    t[i].logical_size = 2048u * 100;
    t[i].raid = 5;
    ++i;
  }
  return t;
}

// A table with present entries at the given indices, each connected on
// every port; entry w's WWN is 20 00 00 00 00 00 00 w.
WwnTable Table(std::initializer_list<int> present, uint8_t connected = 0x0F) {
  WwnTable t{};
  for (int w : present) {
    uint8_t *e = t.data() + size_t(w) * kWwnEntrySize;
    e[0] = 0x20;
    e[7] = uint8_t(w);
    e[kWwnPresentByte] = 1;
    e[kWwnConnectedByte] = connected;
  }
  return t;
}

uint8_t &Flags(LunMapImage &m, int d, int p) { return m[LunMapEntryOffset(size_t(d), size_t(p))]; }
uint8_t &Lun(LunMapImage &m, int d, int p) { return m[LunMapEntryOffset(size_t(d), size_t(p)) + kLunEntryLun]; }
void Map(LunMapImage &m, int d, int p, int lun, std::initializer_list<int> hosts = {}) {
  Flags(m, d, p) = 0x90 | (hosts.size() ? 0x40 : 0);
  Lun(m, d, p) = uint8_t(lun);
  for (int w : hosts) SetHostBit(m, LunMapEntryOffset(size_t(d), size_t(p)), w, true);
}

struct Page {
  LunMapImage image{};
  SanMapping m;
  explicit Page(MappingInputs in = {.older = false, .brand_code = 0, .duplex = true, .link_type = 2,
                                    .controller_type = 106, .firmware = 1892})
      : m(image, in) {}
  void Open(std::initializer_list<int> present, std::initializer_list<int> drives, int topology = 1) {
    m.table = Table(present);
    m.hosts = BuildHostRows(m.table, 256);
    m.LoadTopology(topology);
    const LogicalDriveTable t = Planned(drives);
    m.InitPlanned(t);
    m.SetActive(t, kWizardNew, false);
  }
};

TEST(MappingTopology, PortsByTopologyLinkAndDuplex) {
  struct Case {
    int link, type;
    bool duplex;
    std::optional<int> read;
    uint8_t mask;
    std::vector<std::string> items;
    int selected;
  } cases[] = {
      {2, 106, true, 0, 9, {"Multi-Port", "Multi-TID"}, 0},     // Inactive Port: C0P0 and C1P1
      {2, 106, true, 3, 15, {"Multi-Port", "Multi-TID"}, 1},
      {2, 104, true, 4, 3, {"Inactive Port", "Multi-Port"}, 0}, // no "Master/Slave" item
      {2, 104, false, 1, 3, {"Inactive Port", "Multi-Port"}, 1}, // without duplex only C0P0, C0P1
      {1, 106, true, 1, 5, {"Multi-Port", "Multi-TID"}, 0},
      {2, 106, true, std::nullopt, 9, {}, -1}, // failed read: -1, no topology shown
  };
  for (const Case &c : cases) {
    LunMapImage image{};
    SanMapping m(image, {.older = false, .brand_code = 0, .duplex = c.duplex, .link_type = c.link,
                         .controller_type = c.type, .firmware = 1892});
    m.LoadTopology(c.read);
    EXPECT_EQ(m.port_mask, c.mask) << c.link << " " << c.type;
    EXPECT_EQ(m.combo.items, c.items);
    EXPECT_EQ(m.combo.selected, c.selected);
    EXPECT_EQ(m.topology, c.read ? *c.read : -1);
  }
  // Other controller types and brand code 1 take fixed masks; the older
  // page without duplex offers C0P0 only on the one-port link.
  LunMapImage image{};
  SanMapping other(image, {.older = false, .brand_code = 0, .duplex = true, .link_type = 1, .controller_type = 100});
  EXPECT_FALSE(other.ReadsTopology());
  other.LoadTopology(std::nullopt);
  EXPECT_EQ(other.port_mask, 5);
  EXPECT_EQ(other.topology, -1);
  EXPECT_TRUE(other.combo.items.empty()) << "a type without a topology shows none";
  SanMapping brand1(image, {.older = false, .brand_code = 1, .duplex = true, .link_type = 2, .controller_type = 106});
  brand1.LoadTopology(3);
  EXPECT_EQ(brand1.port_mask, 9);
  EXPECT_EQ(brand1.topology, 0);
  SanMapping older(image, {.older = true, .brand_code = 0, .duplex = false, .link_type = 1, .controller_type = 106});
  older.LoadTopology(1);
  EXPECT_EQ(older.port_mask, 1);
  SanMapping older1300(image, {.older = true, .brand_code = 0, .duplex = true, .link_type = 2,
                               .controller_type = 99, .firmware = 1300});
  older1300.LoadTopology(0);
  EXPECT_EQ(older1300.combo.items, (std::vector<std::string>{"Inactive Port", "Master/Slave"}));
}

TEST(MappingTopology, MasterSlaveMovesC1P1ToC0P1) {
  Page p;
  p.Open({0}, {0, 1}, 0);
  Map(p.image, 0, 3, 0);
  Map(p.image, 1, 3, 1);
  p.m.ChangeTopology("Master/Slave");
  EXPECT_EQ(p.m.topology, 4);
  EXPECT_EQ(p.m.port_mask, 3);
  for (int d : {0, 1}) {
    EXPECT_EQ(Flags(p.image, d, 1), 0x90);
    EXPECT_EQ(Lun(p.image, d, 1), d);
    EXPECT_EQ(Flags(p.image, d, 3), 0);
  }
  // Back to Inactive Port: C0P1 returns to C1P1.
  p.m.ChangeTopology("Inactive Port");
  EXPECT_EQ(Flags(p.image, 1, 3), 0x90);
  EXPECT_EQ(Flags(p.image, 1, 1), 0);
}

TEST(MappingDrives, NewDrivesTakeTheLowestFreeLunAndRestrictedPagesSplitByParity) {
  Page p;
  p.Open({0, 1}, {0, 2});
  Map(p.image, 0, 0, 0);
  Map(p.image, 2, 0, 1);
  // Drive 5 appears on the Logical Drives page; drive 2 goes.
  p.m.SetActive(Planned({0, 5}), kWizardNew, false);
  EXPECT_EQ(p.m.rows, (std::vector<int>{0, 5}));
  EXPECT_EQ(Flags(p.image, 2, 0), 0) << "a drive no longer planned is unmapped";
  for (int port = 0; port < 4; ++port) {
    EXPECT_EQ(Flags(p.image, 5, port), 0x90);
    EXPECT_EQ(Lun(p.image, 5, port), port == 0 ? 1 : 0);
  }

  Page r({.older = false, .brand_code = 2, .duplex = true, .link_type = 2, .controller_type = 106, .firmware = 1892});
  r.Open({0}, {}, 0); // Inactive Port: mask 9
  ASSERT_EQ(r.m.port_mask, 9);
  r.m.SetActive(Planned({0, 1}), kWizardNew, false);
  EXPECT_EQ(Flags(r.image, 0, 0), 0x90);
  EXPECT_EQ(Flags(r.image, 0, 3), 0);
  EXPECT_EQ(Flags(r.image, 1, 0), 0);
  EXPECT_EQ(Flags(r.image, 1, 3), 0x90);
}

TEST(MappingDrives, EditableRowsInAddLogicalDrive) {
  Page p;
  p.Open({0}, {0, 1, 2});
  p.m.SetActive(Planned({0, 1, 2}), kWizardAddLogicalDrive, true);
  EXPECT_FALSE(p.m.Editable(0));
  EXPECT_TRUE(p.m.Editable(2));
  p.m.SetActive(Planned({0, 1, 2}), kWizardAddLogicalDrive, false);
  EXPECT_FALSE(p.m.Editable(2));
  p.m.SetActive(Planned({0, 1, 2}), kWizardEdit, false);
  EXPECT_TRUE(p.m.Editable(0));
  EXPECT_EQ(p.m.RowText(0), " 0. Raid5        100MB");
}

TEST(MappingAccess, HostsAreAddressedByTheirWwnIndex) {
  Page p;
  p.Open({0, 2, 5}, {0, 1});
  Map(p.image, 0, 0, 0, {5});
  Map(p.image, 1, 0, 1, {2});
  p.m.SelectPort(0);
  // Row 2 is entry 5, row 1 entry 2.
  EXPECT_TRUE(p.m.Cell(2, 0));
  EXPECT_FALSE(p.m.Cell(1, 0));
  EXPECT_TRUE(p.m.Cell(1, 1));
  EXPECT_EQ(p.m.ClickHostCell(1, 0, true), HostClick::kChanged);
  EXPECT_TRUE(HostBit(p.image, LunMapEntryOffset(0, 0), 2));
  EXPECT_FALSE(HostBit(p.image, LunMapEntryOffset(0, 0), 1));
  // Entry 2 already sees LUN 0 now; mapping drive 1 at LUN 0 is offered no more.
  p.m.SelectDriveRow(1);
  const auto items = p.m.LunCombo().items;
  EXPECT_EQ(std::find(items.begin(), items.end(), "0"), items.end());
  EXPECT_EQ(items.back(), "None");
  // Clicking off the table changes nothing.
  const LunMapImage before = p.image;
  EXPECT_EQ(p.m.ClickHostCell(7, 9, true), HostClick::kNothing);
  EXPECT_EQ(p.image, before);
}

TEST(MappingAccess, ConflictsAndTheAccessCheck) {
  Page p;
  p.m.table = Table({0, 1}, 0x01); // connected through C0P0 only
  p.m.hosts = BuildHostRows(p.m.table, 256);
  p.m.LoadTopology(1);
  p.m.InitPlanned(Planned({0, 1}));
  Map(p.image, 0, 0, 0, {0});
  Map(p.image, 1, 0, 0, {1});
  Map(p.image, 1, 1, 0, {1});
  p.m.SetActive(Planned({0, 1}), kWizardNew, false);
  // Host 0 already sees LUN 0 through drive 0.
  EXPECT_EQ(p.m.ClickHostCell(0, 1, true), HostClick::kAlreadyEnabled);
  EXPECT_FALSE(HostBit(p.image, LunMapEntryOffset(1, 0), 0) && p.m.Cell(0, 1));
  p.m.SelectPort(1);
  EXPECT_EQ(p.m.ClickHostCell(0, 0, true), HostClick::kNotAccessible);
  EXPECT_EQ(p.m.ClickHostCell(0, 0, false), HostClick::kChanged);
}

TEST(MappingAccess, EnableAllConflictRestoresTheEntry) {
  Page p;
  p.Open({0, 1, 2}, {0, 1});
  Map(p.image, 0, 0, 0, {0});
  Map(p.image, 1, 0, 0, {2}); // host 2 already sees LUN 0 through drive 1
  p.m.SelectPort(0);
  p.m.SelectDriveRow(0);
  const LunMapImage before = p.image;
  EXPECT_EQ(p.m.SetEnableAll(true), 2);
  EXPECT_EQ(p.image, before);
  // Without the conflict every host sees it: 0x40 and the bits cleared.
  Flags(p.image, 1, 0) = 0x40;
  p.m.SelectPort(0);
  p.m.SelectDriveRow(0);
  EXPECT_EQ(p.m.SetEnableAll(true), -1);
  EXPECT_EQ(Flags(p.image, 0, 0), 0x90);
  for (int h = 0; h < 3; ++h) EXPECT_TRUE(p.m.Cell(h, 0));
  EXPECT_TRUE(p.m.LunCombo().enable_all_checked);
  EXPECT_EQ(p.m.SetEnableAll(false), -1);
  EXPECT_EQ(Flags(p.image, 0, 0), 0xD0);
  for (int w = 0; w < 3; ++w) EXPECT_TRUE(HostBit(p.image, LunMapEntryOffset(0, 0), w));
}

TEST(MappingAccess, BrandTwoShowsNoAllHostsEntries) {
  Page p({.older = false, .brand_code = 2, .duplex = true, .link_type = 2, .controller_type = 106, .firmware = 1892});
  p.Open({0, 1}, {0});
  Map(p.image, 0, 0, 0);
  p.m.SelectPort(0);
  EXPECT_FALSE(p.m.Cell(0, 0));
  EXPECT_FALSE(p.m.Cell(1, 0));
}

TEST(MappingLun, ChangeAndLunsBeyondThePageStayAsRead) {
  Page p;
  p.Open({0}, {0, 1});
  Map(p.image, 0, 0, 40, {0}); // a LUN beyond the page's 32
  p.m.SetActive(Planned({0, 1}), kWizardEdit, false);
  EXPECT_EQ(Lun(p.image, 0, 0), 40);
  p.m.SelectDriveRow(1);
  p.m.ChangeLun("None");
  EXPECT_EQ(Flags(p.image, 1, 0) & 0x90, 0);
  EXPECT_FALSE(p.m.LunCombo().enable_all_enabled);
  p.m.ChangeLun("7");
  EXPECT_EQ(Flags(p.image, 1, 0) & 0x90, 0x90);
  EXPECT_EQ(Lun(p.image, 1, 0), 7);
  EXPECT_EQ(p.m.LunText(1), "7");
}

TEST(MappingApply, LunZeroAndUnmappedDrives) {
  Page p;
  p.Open({0}, {0, 1});
  p.m.ClearAll();
  p.m.SetActive(Planned({0, 1}), kWizardEdit, false);
  Map(p.image, 0, 0, 1);
  Map(p.image, 1, 0, 2);
  EXPECT_EQ(p.m.CheckApply(), kLunZeroText);
  Map(p.image, 0, 0, 0);
  for (int port = 0; port < 4; ++port) Flags(p.image, 1, port) = 0x40;
  EXPECT_EQ(p.m.CheckApply(), kUnmappedDriveText);
  Map(p.image, 1, 3, 1);
  EXPECT_EQ(p.m.CheckApply(), "");
  // LUN 0 seen only by a host the page does not know does not count.
  Map(p.image, 0, 0, 0, {9});
  EXPECT_EQ(p.m.CheckApply(), kLunZeroText);
}

TEST(MappingOlder, DefaultMapsAndNineDrivesShowEight) {
  Page p({.older = true, .brand_code = 0, .duplex = true, .link_type = 2, .controller_type = 106, .firmware = 1500});
  p.Open({0}, {0, 1, 2, 3, 4, 5, 6, 7, 8});
  EXPECT_EQ(p.m.rows.size(), 8u);
  Map(p.image, 8, 0, 3); // drive 8 is beyond the page and stays
  p.m.OlderDefaultMap(2, p.m.rows);
  EXPECT_EQ(Flags(p.image, 2, 0), 0x90);
  EXPECT_EQ(Lun(p.image, 2, 0), 1);
  EXPECT_EQ(Flags(p.image, 3, 3), 0x90);
  EXPECT_EQ(Lun(p.image, 3, 3), 1);
  EXPECT_EQ(Flags(p.image, 3, 0), 0x40);
  EXPECT_EQ(Flags(p.image, 8, 0), 0x90);
  p.m.OlderDefaultMap(0, p.m.rows);
  EXPECT_EQ(Lun(p.image, 6, 2), 6);
  p.m.SelectDriveRow(0);
  EXPECT_EQ(p.m.LunCombo().items.size(), 9u) << "0-7 and None";
  p.m.OlderDefaultMap(1, p.m.rows);
  EXPECT_EQ(p.m.CheckApply(), kLunZeroText);
  // Right click on a Found row cycles its own tag.
  p.m.hosts[0].state = kHostFound;
  p.m.hosts[0].display_name = "alpha";
  EXPECT_TRUE(p.m.AdvanceRowTag(0));
  EXPECT_EQ(p.m.HostText(0), "20 00 00 00 00 00 00 00");
  EXPECT_TRUE(p.m.AdvanceRowTag(0));
  EXPECT_EQ(p.m.HostText(0), "0-0-0-0");
}

TEST(HostRows, DiscoveryNamesAdaptersAfterTheirServer) {
  WwnTable t = Table({0, 1, 3});
  t[3 * kWwnEntrySize + kWwnConnectedByte] = 0;
  HostList rows = BuildHostRows(t, 256);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[2].state, kHostNotConnected);
  EXPECT_EQ(rows[0].display_name, "20 00 00 00 00 00 00 00");
  auto record = [](int w) {
    std::array<uint8_t, 24> r{};
    r[0] = 0x20;
    r[7] = uint8_t(w);
    r[8] = 0xAA;
    r[16] = 0xBB;
    return r;
  };
  std::array<uint8_t, 256> info{};
  info[112] = 1, info[113] = 2, info[114] = 3;
  const uint32_t a = 0x0200007F; // 127.0.0.2
  EXPECT_EQ(MatchDiscoveredHost(rows, t, record(1), a, "beta", info), 1);
  EXPECT_EQ(rows[1].display_name, "beta");
  EXPECT_EQ(rows[1].host_side, (std::array<uint8_t, 4>{1, 2, 3, 0}));
  EXPECT_EQ(rows[1].AddressText(), "1-2-3-0");
  EXPECT_EQ(rows[1].record_a[0], 0xAA);
  EXPECT_EQ(MatchDiscoveredHost(rows, t, record(3), a, "beta", info), 2);
  EXPECT_EQ(rows[1].display_name, "beta(1)");
  EXPECT_EQ(rows[2].display_name, "beta(2)");
  // No name: the dotted address; an unknown WWN or a short record: nothing.
  EXPECT_EQ(MatchDiscoveredHost(rows, t, record(0), 0x0300007F, "", info), 0);
  EXPECT_EQ(rows[0].display_name, "127.0.0.3");
  EXPECT_EQ(MatchDiscoveredHost(rows, t, record(9), a, "beta", info), -1);
  const auto short_record = record(0);
  EXPECT_EQ(MatchDiscoveredHost(rows, t, std::span<const uint8_t>(short_record).first(20), a, "beta", info), -1);
  // A WWN that a second server reports belongs to it.
  EXPECT_EQ(MatchDiscoveredHost(rows, t, record(0), a, "beta", info), 0);
  EXPECT_EQ(rows[0].display_name, "beta(3)");
  EXPECT_EQ(HostRowText(rows[0], 1), "20 00 00 00 00 00 00 00");
  EXPECT_EQ(HostRowText(rows[0], 2), "1-2-3-0");
}

// Entries 0, 2 and 5 present; row 0 (entry 0) Not Connected and replaced
// by row 2 (entry 5); row 1 (entry 2) deleted in another run.
TEST(EditHosts, ReplaceAndDeleteByIndexKeepEveryHostsAccess) {
  WwnTable t = Table({0, 2, 5});
  t[kWwnConnectedByte] = 0;
  t[2 * kWwnEntrySize + kWwnConnectedByte] = 0;
  HostList rows = BuildHostRows(t, 256);
  rows[2].state = kHostFound;
  LunMapImage image{};
  Map(image, 0, 0, 0, {0});
  Map(image, 1, 2, 1, {2, 5});
  Map(image, 2, 3, 2, {5});

  EditHostsModel edit(rows, image, {0, 1, 2}, 0, 0, 0);
  EXPECT_TRUE(edit.Cell(0, 0));
  EXPECT_FALSE(edit.ReplaceEnabled({0, 1, 2}));
  EXPECT_TRUE(edit.ReplaceEnabled({0, 2}));
  EXPECT_FALSE(edit.DeleteEnabled({0, 2}));
  EXPECT_TRUE(edit.DeleteEnabled({0, 1}));
  EXPECT_FALSE(edit.Replace({0, 1, 2}));
  ASSERT_TRUE(edit.Replace({0, 2}));
  ASSERT_EQ(edit.HostCount(), 2);
  EXPECT_EQ(edit.hosts[1].wwn_index, 5);
  EXPECT_TRUE(edit.Cell(1, 0)) << "the found host took drive 0 on C0P0";

  // OK: the table closes up and the bits follow the hosts.
  HostList kept = edit.hosts;
  LunMapImage mapped = edit.image;
  WwnTable table = t;
  CompactHosts(kept, table, mapped, 256);
  EXPECT_EQ(kept[0].wwn_index, 0);
  EXPECT_EQ(kept[1].wwn_index, 1);
  EXPECT_EQ(table[7], 2);  // entry 0 holds the former entry 2
  EXPECT_EQ(table[kWwnEntrySize + 7], 5);
  EXPECT_EQ(table[2 * kWwnEntrySize + kWwnPresentByte], 0);
  const size_t d0 = LunMapEntryOffset(0, 0), d1 = LunMapEntryOffset(1, 2), d2 = LunMapEntryOffset(2, 3);
  EXPECT_TRUE(HostBit(mapped, d0, 1)); // drive 0: the former entry 0's access, now the found host's
  EXPECT_FALSE(HostBit(mapped, d0, 0));
  EXPECT_TRUE(HostBit(mapped, d1, 0));  // former entry 2
  EXPECT_FALSE(HostBit(mapped, d1, 1)); // the found host took entry 0's bit (clear) over its own
  EXPECT_FALSE(HostBit(mapped, d2, 1)); // so did it on drive 2
  EXPECT_FALSE(HostBit(mapped, d2, 5));

  EditHostsModel del(rows, image, {0, 1, 2}, 2, 0, 0);
  del.Delete({1, 2}); // row 2 is Found and stays
  ASSERT_EQ(del.HostCount(), 2);
  EXPECT_EQ(del.hosts[1].wwn_index, 5);
  EXPECT_TRUE(del.Cell(1, 1));
  EXPECT_FALSE(HostBit(del.image, d1, 2));
}

} // namespace
} // namespace san
