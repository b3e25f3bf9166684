// The simulated controller's configuration engine through the platform
// layer: group lists, the configuration commands with their refusals, the
// pages that follow them, and the state file that keeps them.
#include "tests/sim/sim_fixture.h"

#include "platform/bus_scan.h"
#include "platform/command_route.h"
#include "protocol/bytes.h"
#include "sim/cod_config.h"
#include "sim/simulation.h"
#include "tests/support/descriptor_list.h"
#include "tests/support/temp_dir.h"

#include <fstream>
#include <map>
#include <vector>

namespace {

using simtest::json;
using simtest::kRead;
using simtest::kWrite;

// Descriptor lists as the configuration commands take them.
struct List : kivtest::DescriptorListBuilder<List> {
  // A disk record has no members, so a reader steps over it by the bare 16 bytes. The length is
  // fixed at 1000000 blocks, the size scenario() gives its disks, and number is the handle by
  // which drive records of the same request name this disk.
  List &pdd(uint16_t number, uint8_t channel, uint8_t target, uint8_t state = 1) {
    return head(0x0F, state, number, 1000000, 0, channel, target, 0, 0);
  }
  // The head carries the member count and must be followed by exactly that many 8-byte entries,
  // since a reader steps over the record by 16 + 8 * count: a two-disk drive takes 32 bytes. Each
  // pair is a device number and the block on that device where the drive's part starts.
  List &drive(uint8_t type, uint16_t number, uint32_t length, std::vector<std::pair<uint16_t, uint32_t>> members) {
    head(type, 1, number, length, uint8_t(members.size()), 8, 5, 0, length);
    for (auto [device, start] : members) member(device, start);
    return *this;
  }
};

// Starts each test with one simulated controller on a frozen clock. Commands go to raw controller
// 0 through psSendCmd, and the helpers read the outcome back from the controller's pages instead
// of looking into the simulation.
class CodEngine : public simtest::SimFixture {
protected:
  // Disks 0:0 to 0:2 carry RAID 5 drive 0, 0:3 is the spare, and 0:4 and 0:5 stay free for the
  // tests to configure. The drive gives no member_blocks and fills its disks. Each call builds a
  // new value, so a test can edit its copy before loading it.
  static json scenario() {
    json devices = json::array();
    for (int t = 0; t < 6; ++t) devices.push_back({{"channel", 0}, {"target", t}, {"blocks", 1000000}});
    return {{"time_scale", 0},
            {"controllers",
             json::array({{{"id", "pci"},
                           {"interface", "internal"},
                           {"channels", 2},
                           {"devices", devices},
                           {"configuration",
                            {{"logical_drives", json::array({{{"number", 0}, {"raid", 5}, {"members", {{0, 0}, {0, 1}, {0, 2}}}}})},
                             {"hot_spares", {{0, 3}}}}}}})}};
  }
  // The scan has to follow the load, and the helpers below address raw controller 0, so a test
  // without exactly one controller stops here.
  void SetUp() override {
    load(scenario());
    psBusScan(7, 0);
    ASSERT_EQ(psGetNumRawControllers(), 1u);
  }
  // The params are pairs of a byte offset in the 64-byte command and its value; bytes not named
  // stay zero. The size of data is the transfer length, so a caller sizes the buffer before a
  // read. The count of bytes that came is dropped and the status is the result.
  uint32_t send(uint8_t sub, std::vector<uint8_t> &data, uint8_t direction, std::vector<std::pair<int, uint8_t>> params = {}) {
    uint8_t command[64] = {};
    for (auto [at, v] : params) command[at] = v;
    uint32_t got = 0;
    return psSendCmd(command, data.data(), int(data.size()), 0, direction, sub, &got);
  }
  // Copies the list because send takes a buffer it may write to. The number goes low byte first:
  // 0xC005 puts 0x05 in byte 16 and 0xC0 in byte 17.
  uint32_t write(uint8_t sub, const List &list, uint16_t number = 0) {
    std::vector<uint8_t> data = list.bytes;
    return send(sub, data, kWrite, {{16, uint8_t(number)}, {17, uint8_t(number >> 8)}});
  }
  // For commands without data. The meaning of b22 depends on sub: 199 takes its action there and
  // 130 the new disk state.
  uint32_t command(uint8_t sub, uint16_t number, uint8_t b22 = 0) {
    std::vector<uint8_t> none;
    return send(sub, none, 0, {{16, uint8_t(number)}, {17, uint8_t(number >> 8)}, {22, b22}});
  }
  // The buffer starts zeroed and is far larger than the lists here, so a walk over the records can
  // stop at the first one whose state byte is 0. Without a status pointer the result of the
  // command is not reported.
  std::vector<uint8_t> group(uint8_t n, uint32_t *status = nullptr) {
    std::vector<uint8_t> data(16384);
    uint32_t rc = send(204, data, kRead, {{22, n}});
    if (status) *status = rc;
    return data;
  }
  uint16_t groups() {
    std::vector<uint8_t> info(1024);
    EXPECT_EQ(send(1, info, kRead), 0u);
    return proto::get_u16le(&info[474]);
  }
  // The channel byte stays 0, so this reads disks of channel 0. Command 5 may answer for the next
  // device when the target is absent, so target should be one the scenario has, 0 to 5.
  uint8_t diskState(uint8_t target) {
    std::vector<uint8_t> page(512);
    EXPECT_EQ(send(5, page, kRead, {{17, target}}), 0u);
    return page[6];
  }
  // Device number of a configured disk on channel 0, as the controller assigns it: target 2 is
  // 0xC002.
  static uint16_t rdn(uint8_t target) { return uint16_t(0xC000 + target); }
};

TEST_F(CodEngine, AScenarioConfigurationReadsAsOneGroupPerDriveWithTheSpares) {
  EXPECT_EQ(groups(), 1);
  uint32_t status = 0;
  std::vector<uint8_t> g = group(0, &status);
  ASSERT_EQ(status, 0u);
  // Four PDDs (three members and the spare), then the RAID 5 XLDD.
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(g[i * 16], 0x0F);
    EXPECT_EQ(proto::get_u16le(&g[i * 16 + 2]), rdn(uint8_t(i)));
    EXPECT_EQ(g[i * 16 + 10], i);
  }
  // The spare is the fourth record, and its state byte tells it from the three members before it.
  EXPECT_EQ(g[3 * 16 + 1], 0x21);
  // The four disk records take 4 * 16 = 64 bytes, so the drive's record starts here.
  const uint8_t *x = &g[64];
  EXPECT_EQ(x[0], 5);
  EXPECT_EQ(proto::get_u16le(&x[2]), 0);
  // RAID 5 on three disks leaves two for data: 2 * 1000000 blocks.
  EXPECT_EQ(proto::get_u32le(&x[4]), 2000000u);
  EXPECT_EQ(x[8], 3);
  EXPECT_EQ(proto::get_u32le(&x[12]), 1000000u);
  EXPECT_EQ(proto::get_u16le(&x[16 + 8 * 2 + 2]), rdn(2));
  group(1, &status);
  EXPECT_EQ(status, 0x02098002u) << "no such group";
  EXPECT_EQ(diskState(4), 0x00);  // in no group: unconfigured
  EXPECT_EQ(diskState(3), 0x21);
}

// EXPAND_MOVE_COPY action 4 names a logical drive; its array's drives move
// down in the order they lie, so the free space becomes one piece, and a
// drive that moved runs the move on the clock.
TEST_F(CodEngine, DefragmentPacksTheArrayOfTheNamedDrive) {
  // On disks 0:0 to 0:2 the drives lie in the order 0, 1, 3 with gaps between them, but are listed
  // as 0, 3, 1, so packing by list order would give other starts. Drive 2 has free space below it
  // too, on other disks.
  json s = scenario();
  json &drives = s["controllers"][0]["configuration"]["logical_drives"];
  drives = json::array({
      {{"number", 0}, {"raid", 5}, {"members", {{0, 0}, {0, 1}, {0, 2}}}, {"member_blocks", 200000}},
      {{"number", 3}, {"raid", 5}, {"members", {{0, 0}, {0, 1}, {0, 2}}}, {"member_start", 700000}, {"member_blocks", 100000}},
      {{"number", 1}, {"raid", 0}, {"members", {{0, 0}, {0, 1}, {0, 2}}}, {"member_start", 400000}, {"member_blocks", 100000}},
      {{"number", 2}, {"raid", 1}, {"members", {{0, 4}, {0, 5}}}, {"member_start", 300000}, {"member_blocks", 100000}},
  });
  // This load replaces the configuration from SetUp, so the bus is scanned again before the first
  // command.
  load(s);
  psBusScan(7, 0);
  EXPECT_EQ(groups(), 2) << "drives on the same disks share a group";
  // Each drive's start as the group lists report it (the first member's).
  auto starts = [&] {
    std::map<int, uint32_t> out;
    for (uint8_t n = 0; n < 2; ++n) {
      const std::vector<uint8_t> g = group(n);
      // Steps through records of 16 + 8 * count bytes until a zero state byte or the end of the
      // buffer. Disk records have count 0 and move the walk by 16.
      for (size_t at = 0; at + 16 <= g.size() && g[at + 1] != 0;) {
        const uint8_t count = g[at + 8];
        // The first member entry follows the 16-byte head and holds its start 4 bytes in, hence
        // offset 20. Keying by drive number makes the comparison independent of list order.
        if (g[at] != 0x0F && count > 0) out[proto::get_u16le(&g[at + 2])] = proto::get_u32le(&g[at + 16 + 4]);
        at += 16 + size_t(count) * 8;
      }
    }
    return out;
  };
  ASSERT_EQ(starts(), (std::map<int, uint32_t>{{0, 0}, {1, 400000}, {2, 300000}, {3, 700000}}));

  struct Case {
    const char *what;
    uint16_t drive;
    uint32_t status;
  } refused[] = {{"no drive 9", 9, 0x02098150u}, {"a disk, not a drive", rdn(0), 0x02098150u}};
  for (const Case &c : refused) EXPECT_EQ(command(199, c.drive, 4), c.status) << c.what;

  // Naming drive 3 packs its whole array. Drive 0 ends at 200000, so drive 1 moves there from
  // 400000 and ends at 300000, where drive 3 then lands from 700000.
  ASSERT_EQ(command(199, 3, 4), 0u);
  EXPECT_EQ(starts(), (std::map<int, uint32_t>{{0, 0}, {1, 200000}, {2, 300000}, {3, 300000}}))
      << "drive 1, then drive 3 move down; the other array stays";
  // The clock is frozen, so the moves are still running when the status is read, and the refusal
  // below does not depend on timing. Drive 0 did not move itself; it is refused because drives of
  // its array are moving.
  const json unit = control({{"cmd", "status"}})["units"][0];
  std::map<int, std::string> ops;
  for (const auto &d : unit["logical_drives"]) ops[d["number"].get<int>()] = d["operation"].get<std::string>();
  EXPECT_EQ(ops, (std::map<int, std::string>{{0, "none"}, {1, "expand"}, {2, "none"}, {3, "expand"}}));
  EXPECT_EQ(command(199, 0, 4), 0x02098110u) << "a move still running";
}

TEST_F(CodEngine, ANewGroupFollowsInThePagesAndRefusesDisksInUse) {
  // Disk 0:0 already belongs to group 0.
  EXPECT_EQ(write(192, List().pdd(0xFFFF, 0, 0)), 0x02098156u);
  // Two drives overlapping on their disks.
  List overlap;
  // The mirror covers blocks 0 to 500000 of both disks and the second drive starts at 400000, so
  // they collide over 100000 blocks.
  overlap.pdd(0xFFFF, 0, 4).pdd(0xFFFE, 0, 5).drive(1, 1, 500000, {{0xFFFF, 0}, {0xFFFE, 0}})
      .drive(0, 2, 100000, {{0xFFFF, 400000}, {0xFFFE, 400000}});
  EXPECT_EQ(write(192, overlap), 0x02098155u);
  // A member naming no PDD of the request.
  EXPECT_EQ(write(192, List().pdd(0xFFFF, 0, 4).drive(0, 1, 1000, {{0xFFF0, 0}})), 0x02098150u);
  // None of the three refused requests may leave a group behind.
  EXPECT_EQ(groups(), 1);

  List mirror;
  // 0xFFFF and 0xFFFE are placeholders that tie the members to the disk records of this request.
  // The controller replaces them, as the group list read further down shows.
  mirror.pdd(0xFFFF, 0, 4).pdd(0xFFFE, 0, 5).drive(1, 1, 500000, {{0xFFFF, 0}, {0xFFFE, 0}});
  ASSERT_EQ(write(192, mirror), 0u);
  EXPECT_EQ(groups(), 2);
  EXPECT_EQ(diskState(4), 0x01);
  std::vector<uint8_t> page(256);
  ASSERT_EQ(send(3, page, kRead, {{16, 1}}), 0u);
  // Command 3 can answer with a later drive when the one asked for is missing, so the number in
  // the page is checked before its size.
  EXPECT_EQ(proto::get_u16le(&page[12]), 1);
  EXPECT_EQ(proto::get_u32le(&page[40]), 500000u);
  // The controller numbered the disks itself.
  std::vector<uint8_t> g = group(1);
  EXPECT_EQ(proto::get_u16le(&g[2]), rdn(4));
  // Two disk records (32 bytes) and the drive's head (16) come before the first member, whose
  // device number sits 2 bytes in. The member must follow the renumbering of its disk.
  EXPECT_EQ(proto::get_u16le(&g[32 + 16 + 2]), rdn(4));

  // A second drive after the first, added to the group by its device number.
  ASSERT_EQ(write(196, List().drive(0, 2, 100000, {{rdn(4), 500000}, {rdn(5), 500000}}), rdn(5)), 0u);
  ASSERT_EQ(send(3, page, kRead, {{16, 2}}), 0u);
  // RAID 0 adds up its members: 2 * 100000 blocks, placed from block 500000 where the mirror ends.
  EXPECT_EQ(proto::get_u32le(&page[40]), 200000u);
}

TEST_F(CodEngine, DeletionsClearingAndStatesKeepThePagesInStep) {
  EXPECT_EQ(command(193, rdn(0)), 0x02098158u);  // a member of drive 0
  EXPECT_EQ(command(193, 7), 0x02098159u);       // no drive 7
  EXPECT_EQ(command(130, 0, 0x08), 0x02098129u);  // a logical drive has no physical state
  ASSERT_EQ(command(193, rdn(3)), 0u);            // the spare leaves the group
  EXPECT_EQ(diskState(3), 0x00);
  // With one member offline the RAID 5 drive stays readable but turns critical; setting the member
  // back to 0x01 must restore it without a rebuild in between.
  ASSERT_EQ(command(130, rdn(1), 0x08), 0u);      // a member goes offline
  std::vector<uint8_t> page(256);
  ASSERT_EQ(send(3, page, kRead), 0u);
  EXPECT_EQ(page[4], 0x09);  // critical
  ASSERT_EQ(command(130, rdn(1), 0x01), 0u);
  ASSERT_EQ(send(3, page, kRead), 0u);
  EXPECT_EQ(page[4], 0x01);
  std::vector<uint8_t> number(4);
  // Command 197 turns a channel (byte 18) and target (byte 17) into a device number. Disk 0:5 is
  // in no group and so has none.
  ASSERT_EQ(send(197, number, kRead, {{18, 0}, {17, 2}}), 0u);
  EXPECT_EQ(proto::get_u16le(number.data()), rdn(2));
  EXPECT_EQ(send(197, number, kRead, {{18, 0}, {17, 5}}), 0x0209812Au);

  // Naming one disk removes its whole group, and with it drive 0. No drive is left, so the page
  // command answers with its end-of-walk status.
  ASSERT_EQ(command(202, rdn(0)), 0u);
  EXPECT_EQ(groups(), 0);
  EXPECT_EQ(send(3, page, kRead), 0x02098124u);
  EXPECT_EQ(diskState(0), 0x00);
}

// EXPAND_MOVE_COPY action 1: a count and the new disks' PDDs, a count and
// the drives' records with blank members. Malformed or unfitting requests
// change nothing; a good one grows drive 0 onto 0:4 and 0:5.
TEST_F(CodEngine, ArrayExpansionChecksItsBytesBeforeGrowing) {
  // The two counts are passed apart from the records, so a case can claim more disks or drives
  // than it sends. The drive's total is 4 * perDrive, right for RAID 5 on the three old disks plus
  // two new ones.
  auto request = [](uint8_t disks, std::vector<std::pair<uint8_t, uint16_t>> pdds, uint8_t drives, uint8_t members,
                    uint32_t perDrive) {
    std::vector<uint8_t> data{disks, 0, 0, 0};
    List l;
    for (auto [target, number] : pdds) l.pdd(number, 0, target);
    data.insert(data.end(), l.bytes.begin(), l.bytes.end());
    data.insert(data.end(), {drives, 0, 0, 0});
    List x;
    x.head(5, 1, 0, 4 * perDrive, members, 8, 5, 0, perDrive);
    for (uint8_t m = 0; m < members; ++m) x.member(0, 0);
    data.insert(data.end(), x.bytes.begin(), x.bytes.end());
    return data;
  };
  auto expand = [&](std::vector<uint8_t> data, uint8_t action = 1, uint16_t disk = 0xC000) {
    return send(199, data, kWrite, {{16, uint8_t(disk)}, {17, uint8_t(disk >> 8)}, {22, action}});
  };
  // Three old members and these two make five, the count a fitting request must carry.
  const std::vector<std::pair<uint8_t, uint16_t>> two{{4, 0xFFFF}, {5, 0xFFFE}};
  struct Case {
    const char *what;
    std::vector<uint8_t> data;
    uint8_t action;
    uint16_t disk;
    uint32_t status;
  } cases[] = {
      {"an action other than 1 and 4", request(2, two, 1, 5, 900000), 2, 0xC000, 0x02098109u},
      {"a disk in no group", request(2, two, 1, 5, 900000), 1, 0xC004, 0x0209812Au},
      {"no new disk", request(0, {}, 1, 3, 900000), 1, 0xC000, 0x02098155u},
      {"more disks counted than sent", request(3, two, 1, 5, 900000), 1, 0xC000, 0x02098155u},
      {"more drives counted than sent", request(2, two, 2, 5, 900000), 1, 0xC000, 0x02098155u},
      {"a disk of a group", request(1, {{3, 0xFFFF}}, 1, 4, 900000), 1, 0xC000, 0x02098156u},
      {"members other than old and new", request(2, two, 1, 4, 900000), 1, 0xC000, 0x02098155u},
      {"a layout past the disks", request(2, two, 1, 5, 2000000), 1, 0xC000, 0x0209811Du},
  };
  // The cases share one controller, so a refused request that changed something would also disturb
  // the cases after it. The group count and the state of 0:4 are checked once at the end.
  for (const Case &c : cases) EXPECT_EQ(expand(c.data, c.action, c.disk), c.status) << c.what;
  EXPECT_EQ(groups(), 1);
  EXPECT_EQ(diskState(4), 0x00);

  // Each member gives 900000 of its disk's 1000000 blocks, yet the drive grows from 2000000 to 4 *
  // 900000 = 3600000.
  ASSERT_EQ(expand(request(2, two, 1, 5, 900000)), 0u);
  EXPECT_EQ(diskState(4), 0x01);
  std::vector<uint8_t> page(256);
  ASSERT_EQ(send(3, page, kRead), 0u);
  EXPECT_EQ(proto::get_u32le(&page[40]), 3600000u) << "four data disks of 900000 blocks";
  EXPECT_EQ(expand(request(2, two, 1, 5, 900000)), 0x02098156u) << "the disks joined";
}

// One request that grows drive 0 by two new disks and makes drive 1 in
// the added space: both drives end on all five disks.
TEST_F(CodEngine, AGrowthThatAlsoAddsADriveKeepsTheGrownDrive) {
  // Old members go by the numbers the controller gave them, new ones by the placeholders of the
  // disk records in the same request.
  const std::vector<std::pair<uint16_t, uint32_t>> five_at_0{
      {rdn(0), 0}, {rdn(1), 0}, {rdn(2), 0}, {0xFFFF, 0}, {0xFFFE, 0}};
  std::vector<std::pair<uint16_t, uint32_t>> five_after = five_at_0;
  // Drive 1 uses the same five disks from block 400000, where drive 0 now ends. Together they take
  // 800000 of each disk's 1000000 blocks.
  for (auto &m : five_after) m.second = 400000;
  List l;
  l.pdd(0xFFFF, 0, 4).pdd(0xFFFE, 0, 5).drive(5, 0, 400000, five_at_0).drive(5, 1, 400000, five_after);
  std::vector<uint8_t> data = l.bytes;
  ASSERT_EQ(send(198, data, kWrite, {{16, 0}, {17, 0}}), 0u);
  EXPECT_EQ(diskState(4), 0x01);
  EXPECT_EQ(diskState(5), 0x01);
  for (uint8_t drive : {0, 1}) {
    std::vector<uint8_t> page(256);
    ASSERT_EQ(send(3, page, kRead, {{16, drive}}), 0u) << int(drive);
    EXPECT_EQ(proto::get_u32le(&page[40]), 1600000u) << "drive " << int(drive) << ": four data disks of 400000 blocks";
  }
}

TEST_F(CodEngine, TheStateFileKeepsGroupsAndLayouts) {
  kivtest::TempDir dir("kiv-cod-");
  json s = scenario();
  s["state"] = dir.file("state.json");
  // The temporary stream closes at the end of this statement, so the file is complete before a
  // Simulation reads it.
  std::ofstream(dir.file("s.json")) << s.dump();
  std::vector<uint8_t> before;
  {
    sim::Simulation one(dir.file("s.json"), {"", dir.file("a.sock")});
    // The platform layer is pointed at this simulation and its raw tables are reset before the
    // scan, so that nothing found on the fixture's controller is used here.
    host::setHostDevices(&one.host());
    psResetRawTables();
    psBusScan(7, 0);
    List spanned;
    spanned.pdd(0xFFFF, 0, 4).pdd(0xFFFE, 0, 5);
    // The one member entry is added by hand: head appends its 16 bytes first, then resize adds 8
    // zero bytes, leaving the start at 0. C++17 evaluates the head call before the size argument,
    // which the sum relies on.
    spanned.head(0, 1, 0xBFFF, 200000, 1, 8, 5, 0, 100000).bytes.resize(spanned.bytes.size() + 8);
    // Six bytes before the end is offset 2 of the new 8-byte entry, its device number.
    proto::put_u16le(&spanned.bytes[spanned.bytes.size() - 6], 0xFFFF);
    spanned.head(0, 1, 0xBFFE, 200000, 1, 8, 5, 0, 100000).bytes.resize(spanned.bytes.size() + 8);
    proto::put_u16le(&spanned.bytes[spanned.bytes.size() - 6], 0xFFFE);
    // The members here are the two one-disk drives 0xBFFF and 0xBFFE, not disks, so the saved
    // state has to keep a drive built on drives.
    spanned.drive(12, 1, 100000, {{0xBFFF, 0}, {0xBFFE, 0}});
    ASSERT_EQ(write(192, spanned), 0u);
    before = group(1);
    // Must come before the closing brace destroys the simulation, or the platform layer would hold
    // a pointer to a dead host.
    host::setHostDevices(sim.get());
  }
  // Starts from the same scenario file, which names the state file the first simulation used. The
  // group it reports must match the earlier one byte for byte.
  sim::Simulation two(dir.file("s.json"), {"", dir.file("b.sock")});
  host::setHostDevices(&two.host());
  psResetRawTables();
  psBusScan(7, 0);
  EXPECT_EQ(group(1), before);
  std::vector<uint8_t> page(256);
  ASSERT_EQ(send(3, page, kRead, {{16, 1}}), 0u);
  EXPECT_EQ(proto::get_u32le(&page[40]), 200000u);
  host::setHostDevices(sim.get());
}

} // namespace

// Logical drives of a scenario may share their disks, each from its own
// block: they read as one group holding both.
TEST_F(CodEngine, ScenarioDrivesSharingDisksShareAGroup) {
  json s = scenario();
  s["controllers"][0]["configuration"]["logical_drives"] = json::array(
      {{{"number", 0}, {"raid", 5}, {"members", {{0, 0}, {0, 1}, {0, 2}}}, {"member_blocks", 400000}},
       {{"number", 1}, {"raid", 5}, {"members", {{0, 0}, {0, 1}, {0, 2}}}, {"member_start", 400000},
        {"member_blocks", 400000}}});
  load(s);
  psBusScan(7, 0);
  EXPECT_EQ(groups(), 1);
  uint32_t status = 0;
  std::vector<uint8_t> g = group(0, &status);
  ASSERT_EQ(status, 0u);
  // The disks are listed once for both drives: four records make 64 bytes, then the first drive
  // takes 16 + 3 * 8 = 40, so the second starts at 104.
  const uint8_t *first = &g[64], *second = &g[64 + 16 + 3 * 8];
  EXPECT_EQ(proto::get_u16le(&first[2]), 0);
  EXPECT_EQ(proto::get_u16le(&second[2]), 1);
  EXPECT_EQ(proto::get_u32le(&second[16 + 4]), 400000u) << "the second starts after the first";
  // A start that leaves a drive no room is refused, naming the key.
  s["controllers"][0]["configuration"]["logical_drives"][1]["member_start"] = 1000000;
  // The disks have 1000000 blocks, so a start at 1000000 is just past the last one. The refusal
  // comes from parsing, before any controller exists.
  EXPECT_THROW(sim::parseScenario(s.dump(), "test"), sim::ScenarioError);
}
