// What the clients meet on the simulated controllers, one table of cases
// per ability: device parameter records, the events that end long
// operations, stripe sizes, older images with shared disks and gaps,
// spanned arrays, and the device facts a restart keeps.
#include "tests/sim/sim_fixture.h"

#include "platform/bus_scan.h"
#include "platform/command_route.h"
#include "platform/device_io.h"
#include "protocol/bytes.h"
#include "sim/simulation.h"
#include "tests/support/descriptor_list.h"
#include "tests/support/temp_dir.h"

#include <fstream>
#include <functional>
#include <vector>

namespace {

using simtest::json;
using simtest::kRead;
using simtest::kWrite;

// Targets run from 0 without gaps, so a test can change one disk by using its target as the index.
json disks(int count, uint32_t blocks = 1000000) {
  json out = json::array();
  for (int t = 0; t < count; ++t) out.push_back({{"channel", 0}, {"target", t}, {"blocks", blocks}});
  return out;
}

// Descriptor lists whose new disks are on channel 0.
struct ChannelZeroList : kivtest::DescriptorListBuilder<ChannelZeroList> {
  // The fixed size of 1000000 blocks matches the default of disks(), so lists built here fit disks
  // made without a size.
  ChannelZeroList &pdd(uint16_t number, uint8_t target) { return head(0x0F, 1, number, 1000000, 0, 0, target, 0, 0); }
};

// Runs client commands against one simulated controller. With state_ empty the inherited load()
// builds the host; with state_ set, before loadOne(), a Simulation is built from files and can be
// restarted. host() picks whichever is in use, so the helpers work for both.
class ClientPaths : public simtest::SimFixture {
protected:
  // One controller alone: internal (raw 0), or external on sg0.
  void loadOne(json controller) {
    if (controller.value("interface", "internal") == "external")
      controller["paths"] = json::array({{{"sg", "sg0"}, {"host", 1}}});
    scenario_ = {{"time_scale", 0}, {"discovery_ms", 0}, {"controllers", json::array({controller})}};
    if (!state_.empty()) scenario_["state"] = state_;
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // startFromFiles() reads it.
    if (!state_.empty()) std::ofstream(dir_.file("s.json")) << scenario_.dump();
    if (!state_.empty()) return startFromFiles();
    load(scenario_);
    psBusScan(7, 0);
  }
  // The host from the scenario file with its state file, as a restart
  // builds it.
  void startFromFiles() {
    // The platform layer is detached first, as it would otherwise point at a destroyed host. The
    // explicit reset matters too: make_unique alone would build the new simulation while the old
    // one still had the state file.
    host::setHostDevices(nullptr);
    simulation_.reset();
    // Each start takes a new socket name, c1.sock and then c2.sock.
    simulation_ = std::make_unique<sim::Simulation>(
        dir_.file("s.json"), sim::SimulationOptions{"", dir_.file("c" + std::to_string(++starts_) + ".sock")});
    host::setHostDevices(&simulation_->host());
    // Tables and handle stem from the former host, so both are cleared before the scan finds the
    // new one.
    psResetRawTables();
    kernelDeviceHandle = -1;
    psBusScan(7, 0);
  }
  // The base class goes first, while the simulated host still exists.
  void TearDown() override {
    SimFixture::TearDown();
    simulation_.reset();
  }
  sim::SimHost &host() { return simulation_ ? simulation_->host() : *sim; }
  // Calls the control code directly, with JSON text both ways and no socket.
  json controlNow(const json &request) { return json::parse(sim::controlReply(host(), request.dump())); }

  // params are pairs of a byte offset, below 64, and its value; the rest of the command stays
  // zero. After a read, data is cut to the bytes that arrived, so it can be shorter than the
  // caller asked for.
  uint32_t send(uint8_t sub, std::vector<uint8_t> &data, uint8_t direction, std::vector<std::pair<int, uint8_t>> params = {}) {
    uint8_t command[64] = {};
    for (auto [at, v] : params) command[at] = v;
    uint32_t got = 0;
    const uint32_t status = psSendCmd(command, data.data(), int(data.size()), 0, direction, sub, &got);
    if (direction == kRead) data.resize(got);
    return status;
  }
  // The number goes in low byte first: 0xFFFE puts 0xFE at 16 and 0xFF at 17.
  uint32_t onDrive(uint8_t sub, uint16_t number) {
    std::vector<uint8_t> none;
    return send(sub, none, 0, {{16, uint8_t(number)}, {17, uint8_t(number >> 8)}});
  }
  // A failed command is recorded but does not stop the test, and the data is returned all the
  // same.
  std::vector<uint8_t> read(uint8_t sub, size_t length, std::vector<std::pair<int, uint8_t>> params = {}) {
    std::vector<uint8_t> data(length);
    EXPECT_EQ(send(sub, data, kRead, params), 0u) << "sub-opcode " << int(sub);
    return data;
  }
  // The controller's event codes from number `from` on.
  std::vector<uint32_t> eventsFrom(uint32_t from) {
    std::vector<uint32_t> codes;
    // Bytes 40 to 43 hold the number the next event will get, so the last one logged is one below
    // it: from 5 with next 7 reads events 5 and 6. The vector returned by read() lives until the
    // end of the statement, long enough for the pointer into it.
    const uint32_t next = proto::get_u32le(&read(17, 128)[40]);
    for (uint32_t e = from; e < next; ++e)
      codes.push_back(proto::get_u32le(&read(21, 64, {{22, uint8_t(e)}, {23, uint8_t(e >> 8)}})[8]));
    return codes;
  }
  // Taken before an action, this marks where the action's own events will begin.
  uint32_t nextEvent() { return proto::get_u32le(&read(17, 128)[40]); }
  // The last journal entry: its status and the reason a refusal gave.
  std::pair<std::string, std::string> lastJournal() {
    // An accepted command may have no "why", which then reads as an empty string.
    const json e = controlNow({{"cmd", "journal"}, {"last", 1}})["entries"].back();
    return {e["status"], e.value("why", "")};
  }

  // Declared before simulation_, so the directory outlives the simulation that uses its files.
  kivtest::TempDir dir_{"kiv-paths-"};
  std::string state_;
  json scenario_;
  std::unique_ptr<sim::Simulation> simulation_;
  int starts_ = 0;
};

// ---- Physical device parameter records (201, 200).

TEST_F(ClientPaths, ParameterRecordsStartFromTheNegotiatedSpeedAndWidth) {
  json devices = disks(4);
  devices[1]["speed_mhz"] = 40;
  devices[1]["width_bits"] = 8;
  devices[2]["parameters"] = "0700140008000000000000000000abcd";
  devices[3]["speed_mhz"] = 0;
  loadOne({{"id", "pci"}, {"devices", devices}});
  // Drive 0 gets a record written: speed, width and tag stay as written.
  std::vector<uint8_t> written = read(201, 16, {{17, 0}});
  // Only the low bytes of tag and speed are set; bytes 1 and 3 go back as they were read and must
  // be zero for 12 and 20 to come out.
  written[0] = 12, written[2] = 20, written[4] = 8;
  ASSERT_EQ(send(200, written, kWrite, {{17, 0}}), 0u);
  // The first three values come from the parameter record (201), the page values from the drive's
  // own page (5). Drive 0 shows that the two are separate: its record says 20 and 8 after the
  // write, its page still 160 and 16.
  struct Case {
    uint8_t target;
    uint16_t tag, speed;
    uint8_t width;
    uint16_t pageSpeed;
    uint8_t pageWidth;
  } cases[] = {
      {0, 12, 20, 8, 160, 16},  // as written; the drive's own transfer unchanged
      {1, 0, 40, 8, 40, 8},     // the scenario's speed and width
      {2, 7, 20, 8, 160, 16},   // the scenario's record
      {3, 0, 0, 16, 0, 16},     // asynchronous
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(int(c.target));
    const std::vector<uint8_t> record = read(201, 16, {{17, c.target}});
    ASSERT_EQ(record.size(), 16u);
    EXPECT_EQ(proto::get_u16le(&record[0]), c.tag);
    EXPECT_EQ(proto::get_u16le(&record[2]), c.speed);
    EXPECT_EQ(record[4], c.width);
    const std::vector<uint8_t> page = read(5, 512, {{17, c.target}});
    EXPECT_EQ(page[7], c.pageWidth);
    EXPECT_EQ(proto::get_u16le(&page[8]), c.pageSpeed);
  }
  // Offset 15 is the last byte of the record, the cd that ends the scenario's string.
  EXPECT_EQ(read(201, 16, {{17, 2}})[15], 0xCD) << "bytes past the width kept";
}

// ---- The events that end long operations, as the controller logs them.

TEST_F(ClientPaths, EachLongOperationEndsWithItsEvent) {
  // Targets 0 to 2 form the RAID 5 drive; 3 and 4 stay free for the expansion.
  json devices = disks(5);
  loadOne({{"id", "pci"},
           {"devices", devices},
           {"configuration",
            {{"logical_drives", json::array({{{"number", 0}, {"raid", 5}, {"members", {{0, 0}, {0, 1}, {0, 2}}},
                                              {"member_blocks", 400000}}})}}}});
  // Growing drive 0 onto two new disks (198).
  ChannelZeroList grow;
  grow.pdd(0xFFFF, 3).pdd(0xFFFE, 4);
  // Five members of 400000 blocks, one of them's worth taken by parity, leave 4 * 400000 = 1600000
  // blocks.
  grow.head(5, 1, 0, 1600000, 5, 8, 5, 0, 400000);
  // The first three are the present members; the last two are the numbers that pdd() gave the new
  // disks above.
  for (uint16_t device : {0xC000, 0xC001, 0xC002, 0xFFFF, 0xFFFE}) grow.member(device, 0);
  auto expand = [&] {
    // send() needs a buffer it may change, so the list is copied and stays intact.
    std::vector<uint8_t> data = grow.bytes;
    return send(198, data, kWrite, {{16, 0}, {17, 0}});
  };
  // sub is captured by value, because the returned function is called after run() has ended.
  auto run = [&](uint8_t sub) { return [=, this] { return onDrive(sub, 0); }; };
  struct Case {
    const char *what;
    std::function<uint32_t()> start, stop;
    std::vector<uint32_t> startEvents, endEvents, stopEvents;
  } cases[] = {
      {"consistency check", run(140), run(141), {128}, {129}, {130}},
      {"initialisation", run(134), run(135), {}, {145}, {146}},
      {"background initialisation", run(138), run(139), {}, {181}, {177}},
      {"expansion", expand, nullptr, {}, {151}, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    uint32_t from = nextEvent();
    // The expansion has no stop command, so it is only run to its end.
    if (c.stop) {
      ASSERT_EQ(c.start(), 0u);
      // No time step lies between start and stop, so the operation is still running when it is
      // stopped.
      ASSERT_EQ(c.stop(), 0u);
      std::vector<uint32_t> expected = c.startEvents;
      expected.insert(expected.end(), c.stopEvents.begin(), c.stopEvents.end());
      EXPECT_EQ(eventsFrom(from), expected) << "stopped";
      from = nextEvent();
    }
    ASSERT_EQ(c.start(), 0u);
    controlNow({{"cmd", "step"}, {"ms", 600000}});
    // The comparison covers the whole log since from, so an extra event or a changed order fails
    // as well.
    std::vector<uint32_t> expected = c.startEvents;
    expected.insert(expected.end(), c.endEvents.begin(), c.endEvents.end());
    EXPECT_EQ(eventsFrom(from), expected) << "ran to its end";
    EXPECT_EQ(read(3, 256)[9], 0) << "nothing runs";
  }
  // A rebuild ends with the drive's and the logical drive's events.
  ASSERT_TRUE(controlNow({{"cmd", "fail"}, {"controller", "pci"}, {"channel", 0}, {"target", 1}})["ok"]);
  ASSERT_TRUE(controlNow({{"cmd", "insert"}, {"controller", "pci"}, {"channel", 0}, {"target", 1}})["ok"]);
  // Read after the disk was failed and replaced, so the events of those two steps are not in the
  // list below.
  const uint32_t from = nextEvent();
  controlNow({{"cmd", "step"}, {"ms", 600000}});
  EXPECT_EQ(eventsFrom(from), (std::vector<uint32_t>{7, 139, 136}));
}

// ---- Stripe sizes: the scenario's, and the ones commands write.

TEST_F(ClientPaths, StripeSizesAreTheScenariosAndStayAsWritten) {
  // Must be set before loadOne(), which otherwise builds a host that cannot be restarted from
  // files.
  state_ = dir_.file("state.json");
  json devices = disks(6);
  json drives = json::array({{{"number", 0}, {"raid", 5}, {"members", {{0, 0}, {0, 1}, {0, 2}}}, {"stripe_kb", 16},
                              {"member_blocks", 400000}},
                             {{"number", 1}, {"raid", 1}, {"members", {{0, 3}, {0, 4}}}, {"stripe_kb", 256}}});
  loadOne({{"id", "pci"}, {"devices", devices}, {"configuration", {{"logical_drives", drives}}}});
  // The code in byte 6 rises by one with each doubling: 16 KB is 6, 32 KB is 7, 128 KB is 9 and
  // 256 KB is 10.
  auto stripeOf = [&](uint8_t number) { return read(3, 256, {{16, number}})[6]; };
  EXPECT_EQ(stripeOf(0), 6) << "16 KB";
  EXPECT_EQ(stripeOf(1), 10) << "256 KB";
  EXPECT_EQ(read(206, 16, {{16, 1}})[6], 10);
  // A drive created with 128 KB, and drive 1 set to 32 KB (207).
  ChannelZeroList create;
  // Target 5 is the one disk that the scenario's two drives leave free; the 9 is the stripe code
  // for 128 KB.
  create.pdd(0xFFFF, 5).head(0, 1, 2, 500000, 1, 9, 5, 0, 500000).member(0xFFFF, 0);
  std::vector<uint8_t> list = create.bytes;
  ASSERT_EQ(send(192, list, kWrite), 0u);
  // The record is read, changed in one byte and written back, so the drive's other parameters keep
  // their values.
  std::vector<uint8_t> parameters = read(206, 16, {{16, 1}});
  parameters[6] = 7;
  ASSERT_EQ(send(207, parameters, kWrite, {{16, 1}}), 0u);
  // A restart keeps them.
  startFromFiles();
  // One drive for each origin: 0 keeps the scenario's size, 1 has the one set by 207, and 2 the
  // one it was created with.
  struct Case {
    uint8_t number, code;
  } cases[] = {{0, 6}, {1, 7}, {2, 9}};
  for (const Case &c : cases) EXPECT_EQ(stripeOf(c.number), c.code) << "drive " << int(c.number);
}

// ---- Older images: drives share disks at their own extents, numbers may
// have gaps, and what the controller cannot hold is refused with 0x8107
// and its reason.

constexpr size_t kImage = 4468, kBase = 8, kEntry = 420, kArm = 52, kDevices = 3372, kTail = 4332;

struct OldDrive {
  uint8_t number, raid;
  std::vector<std::vector<uint8_t>> spans;  // targets of each span's arms (channel 0)
  uint32_t start, size;                     // span k starts at start + k * size
};

// count is given apart from the drives, so that an image can claim more than it describes, as the
// gap and nine-drive cases need. Entries without a drive stay zero.
std::vector<uint8_t> oldImage(const std::vector<OldDrive> &drives, uint8_t count, uint8_t stripeEighths = 8) {
  std::vector<uint8_t> image(kImage);
  proto::ByteWriter w(image);
  w.u8(kBase, count);
  for (const OldDrive &d : drives) {
    // Drive 1 starts at 8 + 4 + 420 = 432. Numbers must stay below 8, since eight entries end at
    // 3372, where kDevices begins.
    const size_t entry = kBase + 4 + kEntry * d.number;
    w.u8(entry, 3);
    w.u8(entry + 1, d.raid);
    // Taken from the first span, so all spans of a drive need the same number of arms.
    w.u8(entry + 2, uint8_t(d.spans.front().size()));
    w.u8(entry + 3, 3);
    for (size_t k = 0; k < d.spans.size(); ++k)
      for (size_t a = 0; a < d.spans[k].size(); ++a) {
        // The image is ordered by arm and then by span: each arm has 4 bytes and then 12 for each
        // span, which leaves room for four spans in its 52 bytes. For drive 0, arm 1, span 1, arm
        // is 12 + 4 + 52 = 68 and item is 68 + 4 + 12 = 84.
        const size_t arm = entry + 4 + kArm * a, item = arm + 4 + 12 * k;
        w.u8(arm, uint8_t(d.spans.size()));
        w.u8(item + 1, d.spans[k][a]);
        w.u32(item + 4, uint32_t(d.start + k * d.size));
        w.u32(item + 8, d.size);
      }
  }
  w.u8(kTail + 6, stripeEighths);
  return image;
}

TEST_F(ClientPaths, OlderImagesTakeSharedDisksAndGapsAndNameWhatTheyRefuse) {
  loadOne({{"id", "old"}, {"interface", "external"}, {"type", 100}, {"firmware", {5, 0, 0, 0}}, {"devices", disks(6)}});
  auto writeImage = [&](const std::vector<uint8_t> &image) {
    // Bytes 7 and 8 carry the length, high byte first: 4468 is 0x1174, so 0x11 and 0x74.
    const uint8_t cdb[10] = {0x20, 0, 0x60, 0, 0, 0, 0, uint8_t(kImage >> 8), uint8_t(kImage), 0};
    std::vector<uint8_t> data = image;
    uint32_t got = 0;
    return psSendCdb(0, cdb, 10, 2, data.data(), uint32_t(data.size()), &got);
  };
  auto readImage = [&] {
    const uint8_t cdb[10] = {0x20, 0, 0x61, 0, 0, 0, 0, uint8_t(kImage >> 8), uint8_t(kImage), 0};
    std::vector<uint8_t> data(kImage);
    uint32_t got = 0;
    EXPECT_EQ(psSendCdb(0, cdb, 10, 1, data.data(), uint32_t(data.size()), &got), 0u);
    return data;
  };
  // Three arms of 300000 blocks, less one for parity, give the 600000 expected of this drive
  // below.
  const OldDrive first{0, 5, {{0, 1, 2}}, 0, 300000};
  // The cases run in order on one controller, so a refused image must leave the last accepted one
  // in place. The overlap case starts at 200000, inside the first drive's blocks 0 to 299999; the
  // extent past the end reaches 900000 + 300000 = 1200000 on a disk of 1000000.
  struct Case {
    const char *what;
    std::vector<OldDrive> drives;
    uint8_t count;
    std::string why;                     // empty: accepted
    std::vector<uint32_t> blocks;        // accepted: each drive's size, by number
  } cases[] = {
      {"two drives on shared disks", {first, {1, 5, {{0, 1, 2}}, 300000, 300000}}, 2, "", {600000, 600000}},
      {"a gap in the numbers", {first, {2, 1, {{3, 4}}, 0, 500000}}, 3, "", {600000, 0, 500000}},
      {"a spanned RAID 10", {{0, 1, {{0, 1}, {2, 3}}, 0, 400000}}, 1, "", {800000}},
      {"two drives on the same blocks", {first, {1, 5, {{0, 1, 2}}, 200000, 300000}}, 2,
       "two logical drives on the same blocks of a disk", {}},
      {"an extent past the disk's end", {{0, 5, {{0, 1, 2}}, 900000, 300000}}, 1, "an extent past its disk's end", {}},
      {"a disk twice in a drive", {{0, 5, {{0, 1, 1}}, 0, 300000}}, 1, "a disk twice in one logical drive", {}},
      {"an extent on no disk", {{0, 5, {{0, 1, 9}}, 0, 300000}}, 1, "an extent on no working disk", {}},
      {"nine drives", {first}, 9, "more than 8 logical drives", {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<uint8_t> before = readImage();
    const uint32_t status = writeImage(oldImage(c.drives, c.count));
    if (!c.why.empty()) {
      EXPECT_EQ(status, 0x02098107u);
      // Checked before the image is read again, while the refused write is still the last entry.
      EXPECT_EQ(lastJournal(), (std::pair<std::string, std::string>{"02098107", c.why}));
      EXPECT_EQ(readImage(), before) << "nothing changed";
      continue;
    }
    ASSERT_EQ(status, 0u);
    const json drives = controlNow({{"cmd", "status"}})["units"][0]["logical_drives"];
    // Sizes start at zero and are filled in by drive number, so a gap stays 0, as in {600000, 0,
    // 500000}. A number beyond the expected ones makes at() throw.
    std::vector<uint32_t> blocks(c.blocks.size());
    for (const json &d : drives) blocks.at(d["number"].get<size_t>()) = d["blocks"];
    EXPECT_EQ(blocks, c.blocks);
    // Read back as written: each drive's RAID code, arm count, arms, spans
    // and extents (the state bytes are the controller's).
    const std::vector<uint8_t> back = readImage(), written = oldImage(c.drives, c.count);
    for (const OldDrive &d : c.drives) {
      const long entry = long(kBase + 4 + kEntry * d.number);
      EXPECT_EQ(back[size_t(entry) + 1], written[size_t(entry) + 1]) << "drive " << int(d.number);
      EXPECT_EQ(back[size_t(entry) + 2], written[size_t(entry) + 2]) << "drive " << int(d.number);
      // Compares all 416 bytes after the entry's first four, so arms and spans that the drive does
      // not use must come back as zeros too.
      EXPECT_TRUE(std::equal(back.begin() + entry + 4, back.begin() + entry + long(kEntry), written.begin() + entry + 4))
          << "drive " << int(d.number);
    }
  }
}

// ---- Spanned arrays (RAID 10 and 50) in a scenario, as the new interface
// reports them.

TEST_F(ClientPaths, ScenarioSpansReadAsIntermediateDevices) {
  // Members are listed flat and divided by "spans": four members in two spans make two disks each,
  // six make three.
  json devices = disks(10);
  json drives = json::array(
      {{{"number", 0}, {"raid", 1}, {"members", {{0, 0}, {0, 1}, {0, 2}, {0, 3}}}, {"spans", 2}, {"member_blocks", 400000}},
       {{"number", 1}, {"raid", 5}, {"members", {{0, 4}, {0, 5}, {0, 6}, {0, 7}, {0, 8}, {0, 9}}}, {"spans", 2},
        {"member_blocks", 300000}}});
  loadOne({{"id", "pci"}, {"devices", devices}, {"configuration", {{"logical_drives", drives}}}});
  // Mirrored spans hold one member's size, so 2 * 400000 = 800000. RAID 5 spans of three hold two,
  // so 2 * 2 * 300000 = 1200000.
  struct Case {
    uint8_t number;
    uint8_t raid;
    uint32_t blocks;
    size_t spans, disksPerSpan;
  } cases[] = {{0, 1, 800000, 2, 2}, {1, 5, 1200000, 2, 3}};
  for (const Case &c : cases) {
    SCOPED_TRACE(int(c.number));
    const std::vector<uint8_t> page = read(3, 256, {{16, c.number}});
    EXPECT_EQ(page[5], c.raid);
    EXPECT_EQ(proto::get_u32le(&page[40]), c.blocks);
    const std::vector<uint8_t> x = read(203, 1024, {{16, c.number}});
    EXPECT_EQ(x[0], 12) << "built of intermediate devices";
    ASSERT_EQ(x[8], c.spans);
    for (size_t s = 0; s < c.spans; ++s) {
      // Entries of 8 bytes start at 16 with the device number at offset 2, so the second is read
      // from 16 + 8 + 2 = 26. That number goes back into the same request (203), which then
      // describes the span itself.
      const uint16_t ildd = proto::get_u16le(&x[16 + 8 * s + 2]);
      const std::vector<uint8_t> span = read(203, 1024, {{16, uint8_t(ildd)}, {17, uint8_t(ildd >> 8)}});
      EXPECT_EQ(span[0], c.raid);
      EXPECT_EQ(span[8], c.disksPerSpan);
    }
  }
}

// ---- What a restart keeps of the drives: failure causes, error counters,
// serials and predictive-failure notices.

TEST_F(ClientPaths, ARestartShowsTheDrivesAsTheyWere) {
  state_ = dir_.file("state.json");
  json devices = disks(3);
  devices[0]["serial"] = "SN-ZERO";
  devices[2]["serial"] = "SN-TWO";
  loadOne({{"id", "pci"}, {"devices", devices}});
  // Each disk gets a different fact to keep: target 1 a failure cause, target 2 error counters,
  // target 0 a predictive-failure notice.
  ASSERT_TRUE(controlNow({{"cmd", "fail"}, {"controller", "pci"}, {"channel", 0}, {"target", 1}, {"cause", 0x45}})["ok"]);
  ASSERT_TRUE(controlNow({{"cmd", "device_errors"}, {"controller", "pci"}, {"channel", 0}, {"target", 2},
                          {"errors", {1, 2, 3, 4}}})["ok"]);
  ASSERT_TRUE(controlNow({{"cmd", "event"}, {"controller", "pci"}, {"code", 4}, {"channel", 0}, {"target", 0},
                          {"sense", "700001000000000a000000005d030000"}})["ok"]);
  auto facts = [&] {
    std::vector<std::vector<uint8_t>> pages;
    for (uint8_t t = 0; t < 3; ++t) pages.push_back(read(5, 512, {{17, t}}));
    return pages;
  };
  const auto before = facts();
  startFromFiles();
  const auto after = facts();
  // Only these ranges of the pages are compared; the rest may differ after a restart without
  // failing the test.
  struct Case {
    const char *what;
    size_t offset, length;
  } cases[] = {{"state", 6, 1}, {"error counters", 36, 4}, {"PFA count and sense", 43, 4}, {"serial", 128 + 36, 20}};
  for (const Case &c : cases)
    for (size_t t = 0; t < 3; ++t)
      EXPECT_TRUE(std::equal(before[t].begin() + long(c.offset), before[t].begin() + long(c.offset + c.length),
                             after[t].begin() + long(c.offset)))
          << c.what << " of target " << t;
  // The comparison above would also pass if both pages held zeros, so the values are checked on
  // their own. The counters were set to 1, 2, 3, 4 from offset 36, which puts 3 at 38.
  EXPECT_EQ(after[2][36 + 2], 3) << "hard errors";
  EXPECT_EQ(after[0][43], 1) << "one notice";
  // The cause is read from the simulation's model of channel 0, target 1, since the ranges
  // compared above do not check its value.
  EXPECT_EQ(simulation_->host().withModel([](sim::Host &h, sim::SimClock &) {
    return h.controller("pci")->unit->device({0, 1, 0})->failureCause;
  }), 0x45);
}

} // namespace
