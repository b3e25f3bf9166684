// The connection's configuration tables from byte fixtures: group record
// streams (with the scripted fake answering the controller information),
// the old families' images, the copy into the engine's model, and the
// searches and size codes.
#include "clients/san/link/config_stream.h"
#include "protocol/bytes.h"
#include "tests/clients/san_link_tests/link_fixture.h"
#include "tests/clients/support/fake_server.h"

namespace linktest {
using clienttest::Bytes;
using clienttest::FakeServer;
namespace {

using namespace san;

// Streams reach the parser two ways: Parse hands one straight to the connection, while streams put
// in groups are served by the fake when ReadConfiguration asks for them.
class GroupStreams : public LinkTest {
protected:
  GroupStreams() {
    // The fake picks its own port, so the context must be given it before Connect at the end of
    // the constructor.
    context.data_port = fake.port();
    link.m_NewInterface = 1;
    link.m_Family = 4;
    link.m_TargetsPerChannel = 16;
    // The controller information names 32 logical drives; group reads
    // answer the streams given.
    fake.Respond([this](const Bytes &request) {
      Bytes reply = FakeServer::NcmdReply(request);
      if (request[113] == 1) proto::put_u16le(&reply[156 + 160], 32);
      // Byte 114 of the request picks the group, and at() throws if a test has not supplied that
      // one. The reply's data starts at byte 156.
      if (request[113] == 204) {
        const Bytes &group = groups.at(request[114]);
        std::copy(group.begin(), group.end(), reply.begin() + 156);
        // The reply carries the unfilled part of a 12288-byte buffer, not the stream's length: a
        // 288-byte group gives 12000. A group longer than 12288 bytes would wrap the unsigned
        // difference.
        proto::put_u32le(&reply[24], uint32_t(12288 - group.size()));
      }
      return FakeServer::One(reply);
    });
    // EXPECT, because the ASSERT macros return from the function and cannot be used in a
    // constructor.
    EXPECT_EQ(link.Connect(context.current_server_address), 0);
  }
  // All disks go on channel 0 with their id derived from the target, so target 2 is 0xC002. The
  // member lists in the tests rely on this numbering.
  static void Disks(stream::Writer &w, std::initializer_list<uint8_t> targets, uint8_t state = 1) {
    for (uint8_t t : targets) w.Device(state, uint16_t(0xC000 + t), 1000000, 0, 0, t, 0);
  }
  int Parse(const stream::Writer &w) { return link.ParseGroupConfiguration(w.Bytes()); }

  FakeServer fake;
  // Declared after the fake so that it is destroyed first, while the server still exists.
  CServerConnection link{context};
  std::vector<Bytes> groups;
};

TEST_F(GroupStreams, ADriveOnFourDisks) {
  stream::Writer w;
  Disks(w, {0, 1, 2, 3});
  w.Head(kRaid5, 1, 0, 3000, 4, 8, 5, 0x10, 1000);
  for (uint16_t t = 0; t < 4; ++t) w.AddMember(1, uint16_t(0xC000 + t), 0);
  EXPECT_EQ(Parse(w), 0);
  ASSERT_EQ(link.m_DiskArrayCount, 1u);
  EXPECT_EQ(link.m_DiskArrays[0].member_count, 4);
  // The array's size is the sum of its whole disks, 4 x 1000000, and not the part the logical
  // drive uses.
  EXPECT_EQ(link.m_DiskArrays[0].size, 4000000u);
  EXPECT_EQ(link.m_GroupMapCount, 1u);
  const LogicalDriveRecord &d = link.m_LogicalDrives[0];
  EXPECT_EQ(link.m_LogicalDriveCount, 1u);
  EXPECT_EQ(d.span_count, 1);
  EXPECT_EQ(d.member_count, 4);
  // The 0x10 given to Head comes back as the write-back bit on the RAID level; the heads written
  // with 0 leave the level bare.
  EXPECT_EQ(d.raid, kRaid5 | kWriteBackBit);
  // The table holds 4 x 1000 blocks with parity counted in, not the 3000 written in the head.
  EXPECT_EQ(d.size, 4000u);
  EXPECT_EQ(link.FindLogicalDriveOfDevice(0, 2), 1);
}

TEST_F(GroupStreams, ADriveOnTwoArrays) {
  stream::Writer w;
  Disks(w, {0, 1, 2, 3});
  w.Head(kRaid1, 1, 0xBFFF, 2000, 2, 8, 5, 0, 1000);
  w.AddMember(1, 0xC000, 0);
  w.AddMember(1, 0xC001, 0);
  w.Head(kRaid1, 1, 0xBFFE, 2000, 2, 8, 5, 0, 1000);
  w.AddMember(1, 0xC002, 0);
  w.AddMember(1, 0xC003, 0);
  // The spanned record's members are the ids of the two array records above, not disk ids. Its own
  // id, 3, is the index of its slot in m_LogicalDrives.
  w.Head(stream::kSpannedRaid, 1, 3, 2000, 2, 8, 5, 0, 0);
  w.AddMember(1, 0xBFFF, 0);
  w.AddMember(1, 0xBFFE, 0);
  EXPECT_EQ(Parse(w), 0);
  EXPECT_EQ(link.m_DiskArrayCount, 2u);
  const LogicalDriveRecord &d = link.m_LogicalDrives[3];
  EXPECT_EQ(d.span_count, 2);
  EXPECT_EQ(d.member_count, 4);
  EXPECT_EQ(d.raid, kRaid1);
  EXPECT_EQ(d.size, 2000u) << "each RAID 1 array gives half of its 2000 blocks";
  EXPECT_EQ(d.span_arrays[1], 1u);

  ConfigModel model;
  link.BuildArrayLayout(model);
  ASSERT_EQ(model.logical_drive_count, 1);
  // The model packs its drives from entry 0, so the drive's id survives only in number.
  EXPECT_EQ(model.logical_drives[0].number, 3);
  EXPECT_EQ(model.logical_drives[0].arm_count, 2);
  // The model turns the layout round: an arm holds one disk from each span. Arm a, extent k is
  // target 2k + a here, so arm 1, extent 1 is the second disk of the second array, target 3.
  EXPECT_EQ(model.logical_drives[0].arms[1].extents[1].target, 3);
  EXPECT_EQ(model.devices[2].present, 1);
  EXPECT_EQ(model.devices[2].state, 3) << "online in the older coding";
}

TEST_F(GroupStreams, MalformedStreamsEndTheWalk) {
  struct Case {
    const char *name;
    std::function<void(stream::Writer &)> build;
    int32_t firmware_status;
  } cases[] = {
      {"members past the end",
       [](stream::Writer &w) {
         Disks(w, {0});
         // The head promises five members and the stream ends after one.
         w.Head(kRaid0, 1, 0, 1000, 5, 8, 5, 0, 1000);
         w.AddMember(1, 0xC000, 0);
       },
       1},
      {"an id of neither kind",
       [](stream::Writer &w) {
         Disks(w, {0});
         w.Head(kRaid0, 1, 0x4000, 1000, 1, 8, 5, 0, 1000);
         w.AddMember(1, 0xC000, 0);
       },
       1},
      {"an array member not an array",
       [](stream::Writer &w) {
         Disks(w, {0});
         w.Head(stream::kSpannedRaid, 1, 0, 1000, 1, 8, 5, 0, 0);
         w.AddMember(1, 0x1234, 0);
       },
       1},
  };
  for (const Case &c : cases) {
    stream::Writer w;
    c.build(w);
    EXPECT_EQ(Parse(w), 1) << c.name;
    EXPECT_EQ(link.m_FirmwareStatus, c.firmware_status) << c.name;
  }
}

// A spanned drive whose second array record is missing fails the read and
// leaves no half-built record that would take a complete drive's place in
// the model.
TEST_F(GroupStreams, AMissingArrayFailsTheReadWithoutAHalfBuiltDrive) {
  stream::Writer w;
  Disks(w, {0, 1, 2, 3});
  w.Head(kRaid1, 1, 0xBFFF, 2000, 2, 8, 5, 0, 1000);
  w.AddMember(1, 0xC000, 0);
  w.AddMember(1, 0xC001, 0);
  w.Head(stream::kSpannedRaid, 1, 0, 2000, 2, 8, 5, 0, 0);
  w.AddMember(1, 0xBFFF, 0);
  // The id is of the array kind but matches no record, which gives status 2; an id of the wrong
  // kind, such as 0x1234 in the test above, gives 1.
  w.AddMember(1, 0xBFFE, 0); // no such array record
  w.Head(kRaid1, 1, 5, 1000, 2, 8, 5, 0, 1000);
  w.AddMember(1, 0xC002, 0);
  w.AddMember(1, 0xC003, 0);
  EXPECT_EQ(Parse(w), 1);
  EXPECT_EQ(link.m_FirmwareStatus, 2);
  EXPECT_EQ(link.m_LogicalDrives[0].span_count, 0) << "the half-built drive is reset";
  ConfigModel model;
  link.BuildArrayLayout(model);
  // The model may hold no drive at all here; what matters is that none of its entries is drive 0.
  for (int d = 0; d < model.logical_drive_count; ++d) EXPECT_NE(model.logical_drives[d].number, 0) << d;
}

TEST_F(GroupStreams, ReadingGroupsKeepsOneMapAndTheHotSpares) {
  for (uint8_t g = 0; g < 2; ++g) {
    stream::Writer w;
    // Group g holds targets 2g and 2g + 1, so group 1 has 0xC002 and 0xC003, and no id occurs in
    // both streams.
    Disks(w, {uint8_t(2 * g), uint8_t(2 * g + 1)});
    w.Device(stream::kHotSpareState, uint16_t(0xC010 + g), 500, 0, 1, g, 0);
    w.Head(kRaid1, 1, g, 1000, 2, 8, 5, 0, 1000);
    w.AddMember(1, uint16_t(0xC000 + 2 * g), 0);
    w.AddMember(1, uint16_t(0xC000 + 2 * g + 1), 0);
    // The bytes are copied because the writer ends with this pass, while the fake reads the groups
    // later.
    groups.push_back(Bytes(w.Bytes().begin(), w.Bytes().end()));
  }
  // Must match the number of streams pushed, since the fake throws for a group beyond them.
  link.m_GroupCount = 2;
  EXPECT_EQ(link.ReadConfiguration(0), 0);
  EXPECT_EQ(link.m_GroupMapCount, 2u) << "the second group did not clear the first's";
  EXPECT_EQ(link.m_LogicalDriveCount, 2u);
  ASSERT_EQ(link.m_HotSpareCount, 2u);
  EXPECT_EQ(link.m_HotSpares[1].channel, 1);
  EXPECT_EQ(link.m_HotSpares[1].device_id, 0xC011);
  EXPECT_EQ(link.FindDiskArrayByGroup(1)->index, 1);
  EXPECT_EQ(link.FindDiskArrayByGroup(7), nullptr);
  EXPECT_EQ(link.m_FirmwareStatus, 1);
}

// A 420-byte image: drive entries from base + 4, devices from devices.
struct Image {
  std::vector<uint8_t> bytes;
  size_t base, devices;
  // Writes extent k of an arm. A drive entry is 4 bytes and 8 arms of 52, together 420; an arm is
  // 4 bytes and 4 extents of 12, together 52. The eight entries therefore end at base + 4 + 3360,
  // where devices begins.
  void Extent(size_t drive, size_t arm, size_t k, uint8_t channel, uint8_t target, uint32_t start, uint32_t size) {
    uint8_t *a = &bytes[base + 4 + 420 * drive + 4 + 52 * arm];
    // The arm's extent count only grows, so extents may be written in any order.
    a[0] = uint8_t(std::max<size_t>(a[0], k + 1));
    uint8_t *x = a + 4 + 12 * k;
    x[0] = channel;
    x[1] = target;
    proto::put_u32le(x + 4, start);
    proto::put_u32le(x + 8, size);
  }
  // The index is channel x targets per channel + target.
  void Device(size_t index, uint8_t state, uint32_t size) {
    uint8_t *e = &bytes[devices + 12 * index];
    e[0] = 1;
    e[3] = state;
    proto::put_u32le(e + 8, size);
  }
};

TEST(ConfigImageTables, AFourSixSixtyImageOfThreeSpans) {
  CServerConnection link;
  link.m_TargetsPerChannel = 16;
  Image image{std::vector<uint8_t>(4660), 8, 3372};
  image.bytes[8] = 1;
  image.bytes[12 + 1] = kRaid5;
  image.bytes[12 + 2] = 2;
  image.bytes[12 + 3] = 1;
  for (size_t k = 0; k < 3; ++k)
    for (size_t a = 0; a < 2; ++a) {
      // Extent k of both arms lies on channel k, so span k is made of disks k:0 and k:1. With 16
      // targets a channel, disk 2:1 is device 33.
      image.Extent(0, a, k, uint8_t(k), uint8_t(a), 0, 1000);
      image.Device(16 * k + a, 3, 5000);
    }
  ASSERT_TRUE(link.ConvertImageToTables(image.bytes, 3));
  EXPECT_EQ(link.m_DiskArrayCount, 3u);
  EXPECT_EQ(link.m_DiskArrays[2].member_count, 2);
  EXPECT_EQ(link.m_DiskArrays[2].size, 10000u);
  const LogicalDriveRecord &d = link.m_LogicalDrives[0];
  EXPECT_EQ(d.member_count, 6);
  EXPECT_EQ(d.span_count, 3);
  // 2 arms x 3 extents x 1000 blocks, again without taking parity off.
  EXPECT_EQ(d.size, 6000u);
  EXPECT_EQ(d.state, 1);

  // Images beyond their tables fail the read.
  struct Case {
    const char *name;
    size_t offset;
    uint8_t value;
  } cases[] = {{"count 9", 8, 9}, {"9 arms", 12 + 2, 9}, {"5 extents", 12 + 4, 5}, {"target 16", 12 + 4 + 4 + 1, 16},
               {"channel past the table", 12 + 4 + 4, 6}};
  for (const Case &c : cases) {
    // A fresh copy each time, so that the one changed byte is the only reason for the refusal. The
    // values are just past a limit where the layout sets one: 8 drives, 8 arms, 4 extents, targets
    // 0 to 15.
    std::vector<uint8_t> bad = image.bytes;
    bad[c.offset] = c.value;
    EXPECT_FALSE(link.ConvertImageToTables(bad, 3)) << c.name;
  }
  EXPECT_FALSE(link.ConvertImageToTables(std::span(image.bytes).first(4659), 3)) << "short";
}

TEST(ConfigImageTables, TheOldestImages) {
  CServerConnection link;
  link.m_TargetsPerChannel = 16;
  // 3784 bytes from byte 0: a RAID 1 of 0:0 and 0:1.
  Image family0{std::vector<uint8_t>(3784), 0, 3364};
  family0.bytes[0] = 1;
  family0.bytes[4 + 1] = kRaid1;
  family0.bytes[4 + 2] = 2;
  family0.Extent(0, 0, 0, 0, 0, 0, 700);
  family0.Extent(0, 1, 0, 0, 1, 0, 700);
  family0.Device(1, 3, 900);
  ASSERT_TRUE(link.ConvertImageToTables(family0.bytes, 0));
  // A member's size comes from the device table, 900, not from the 700 blocks its extent uses.
  EXPECT_EQ(link.m_DiskArrays[0].members[1].size, 900u);
  EXPECT_EQ(link.m_LogicalDrives[0].member_count, 2);

  // 3108 bytes: span descriptors name their drives by nibbles.
  std::vector<uint8_t> family1(3108);
  family1[0] = 1;
  uint8_t *entry = &family1[4];
  entry[4] = kRaid0;
  entry[5] = 2;
  entry[6] = 1;
  proto::put_u32le(entry + 8, 0);
  proto::put_u32le(entry + 12, 800);
  // The high nibble is the channel and the low one the target.
  entry[16] = 0x12; // 1:2
  entry[17] = 0x13;
  // Device entries here are 10 bytes, 16 to a channel, so 1:3 is at 2308 + 160 + 30 = 2498, with
  // its size 6 bytes in.
  family1[2308 + 160 * 1 + 10 * 3] = 3;
  proto::put_u32le(&family1[2308 + 160 * 1 + 10 * 3 + 6], 4000);
  ASSERT_TRUE(link.ConvertImageToTables(family1, 1));
  EXPECT_EQ(link.m_DiskArrays[0].members[1].target, 3);
  EXPECT_EQ(link.m_DiskArrays[0].members[1].size, 4000u);
  // The member keeps the first four bytes of its device entry as they are.
  EXPECT_EQ(link.m_DiskArrays[0].members[1].device, (std::array<uint8_t, 4>{3, 0, 0, 0}));
  EXPECT_EQ(link.m_LogicalDrives[0].size, 1600u);
}

TEST(ConfigImageTables, SizeCodesAndSearches) {
  EXPECT_EQ(CServerConnection::HighestBitIndex(0), 0);
  // Bits count from 1, which leaves 0 to mean that no bit is set: 128 is bit 8.
  EXPECT_EQ(CServerConnection::HighestBitIndex(128), 8);
  // Both results fit half of 2^(code - 1): 128 / 2 = 64 for code 8, and 1 / 2 rounded down to 0
  // for code 1.
  EXPECT_EQ(CServerConnection::DecodeSizeCode(8), 64u);
  EXPECT_EQ(CServerConnection::DecodeSizeCode(1), 0u);
  stream::Writer w;
  w.Device(1, 0xC005, 100, 0, 2, 7, 0);
  EXPECT_EQ(CServerConnection::FindPhysDevIdInStream(w.Bytes(), 2, 7), 0xC005);
  // 0x7FFF is the answer for a channel and target that the stream does not hold.
  EXPECT_EQ(CServerConnection::FindPhysDevIdInStream(w.Bytes(), 2, 8), 0x7FFF);
  EXPECT_TRUE(CServerConnection::StreamHasDevice(w.Bytes(), 1, 2, 7));
  CServerConnection link;
  // A null result has two causes that only the status tells apart: 1 for an id that is not a
  // disk's, 2 for a disk id without a record. A hit sets it back to 0, so it has to be read before
  // the next search.
  EXPECT_EQ(link.FindDeviceRecord(0x1000, w.Bytes()), nullptr);
  EXPECT_EQ(link.m_FirmwareStatus, 1);
  EXPECT_NE(link.FindDeviceRecord(0xC005, w.Bytes()), nullptr);
  EXPECT_EQ(link.m_FirmwareStatus, 0);
  EXPECT_EQ(link.FindDeviceRecord(0xC006, w.Bytes()), nullptr);
  EXPECT_EQ(link.m_FirmwareStatus, 2);
}

} // namespace
} // namespace linktest
