// The configuration tables from byte fixtures: group streams through the
// reader both clients share (ranges, overruns and table limits give result
// 1 and stop at the table's end), the group walk and the old image through
// the scripted fake kivserv, the size codes and the RAID levels by
// firmware, and the 7920-byte split of the writes.
#include <algorithm>
#include <memory>

#include "clients/common/engine/config_group_parse.h"
#include "clients/common/engine/config_stream.h"
#include "clients/host/link/config_model.h"
#include "clients/host/shell/client_app.h"
#include "protocol/bytes.h"
#include "tests/clients/host_link_tests/fake_fixture.h"

namespace hostlink {
namespace {

namespace stream = common::stream;
using host::CServerConnection;

// A device record at channel:target numbered 0xC000 + target.
void Disk(stream::Writer &w, uint8_t channel, uint8_t target, uint8_t state = 1) {
  w.Device(state, uint16_t(0xC000 + channel * 16 + target), 1000000, 0, channel, target, 0);
}
uint16_t DiskNumber(uint8_t channel, uint8_t target) { return uint16_t(0xC000 + channel * 16 + target); }

// A RAID record over the given member numbers.
void Raid(stream::Writer &w, uint8_t type, uint16_t number, std::vector<uint16_t> members, uint8_t flags = 0,
          uint32_t per_member = 1000, uint32_t start = 0) {
  w.Head(type, 1, number, per_member * uint32_t(members.size()), uint8_t(members.size()), 8, 5, flags, per_member);
  for (uint16_t m : members) w.AddMember(1, m, start);
}

struct Tables {
  uint32_t arrays = 0, maps = 0, drives = 0;
  std::array<common::DiskArrayRecord, common::kMaxDiskArrays> array{};
  std::array<common::GroupMapEntry, common::kMaxGroupMap> map{};
  std::array<common::LogicalDriveRecord, common::kMaxLogicalDrives> drive{};
  uint32_t third = 0;
  int Parse(std::span<const uint8_t> s, uint16_t limit = 32) {
    common::GroupParseOptions options;
    options.span_size = [](const stream::Record &r) { return uint32_t(r.count) * r.per_member; };
    return common::ParseGroupStream({arrays, array, maps, map, drives, drive}, s, limit, options, third);
  }
};

TEST(GroupStreams, TwoSpannedDrivesOnTheSameDrivesShareOneArray) {
  stream::Writer w;
  for (uint8_t t = 0; t < 3; ++t) Disk(w, 0, t);
  Raid(w, 5, 0x8000, {DiskNumber(0, 0), DiskNumber(0, 1), DiskNumber(0, 2)}, 0x90);
  Raid(w, 5, 0x8001, {DiskNumber(0, 0), DiskNumber(0, 1), DiskNumber(0, 2)}, 0, 1000, 1000);
  Raid(w, 12, 0, {0x8000}, 0x90);
  Raid(w, 12, 1, {0x8001});
  auto t = std::make_unique<Tables>();
  ASSERT_EQ(t->Parse(w.Bytes()), 0);
  EXPECT_EQ(t->arrays, 1u);
  EXPECT_EQ(t->drives, 2u);
  EXPECT_EQ(t->maps, 2u);
  EXPECT_EQ(t->drive[0].raid, 0x85) << "byte 11 0x90: write-back";
  EXPECT_EQ(t->drive[0].state, 0x81) << "and initialised";
  EXPECT_EQ(t->drive[1].raid, 5);
  EXPECT_EQ(t->drive[1].span_arrays[0], 0u);
  EXPECT_EQ(t->drive[1].members[2].start, 1000u);
  EXPECT_EQ(t->drive[1].size, 3000u);
}

// Every cut of a good stream, and streams past the tables' limits, give
// result 0 or 1 and never write past a table (the sanitizer build runs it).
TEST(GroupStreams, CutsOverrunsAndLimits) {
  stream::Writer good;
  for (uint8_t t = 0; t < 4; ++t) Disk(good, 0, t, t == 3 ? 33 : 1);
  Raid(good, 1, 0x8000, {DiskNumber(0, 0), DiskNumber(0, 1)});
  Raid(good, 12, 0, {0x8000});
  Raid(good, 5, 1, {DiskNumber(0, 0), DiskNumber(0, 1), DiskNumber(0, 2)});
  for (size_t cut = 0; cut < good.size(); ++cut) {
    auto t = std::make_unique<Tables>();
    const int result = t->Parse(good.Bytes().first(cut));
    EXPECT_TRUE(result == 0 || (result == 1 && t->third == 1)) << cut;
  }

  struct Case {
    const char *name;
    std::function<void(stream::Writer &)> build;
  };
  const Case cases[] = {
      {"intermediate number out of range", [](stream::Writer &w) {
         Disk(w, 0, 0);
         Raid(w, 1, 0x7000, {DiskNumber(0, 0)});
       }},
      {"seventeen members in an array", [](stream::Writer &w) {
         std::vector<uint16_t> members;
         for (uint8_t t = 0; t < 17; ++t) Disk(w, 0, t), members.push_back(DiskNumber(0, t));
         Raid(w, 0, 0x8000, members);
       }},
      {"sixty-five arrays", [](stream::Writer &w) {
         for (uint8_t i = 0; i < 65; ++i) {
           Disk(w, uint8_t(i / 16), uint8_t(i % 16));
           Raid(w, 0, uint16_t(0x8000 + i), {DiskNumber(uint8_t(i / 16), uint8_t(i % 16))});
         }
       }},
      {"seventeen spans", [](stream::Writer &w) {
         std::vector<uint16_t> spans;
         for (uint8_t i = 0; i < 17; ++i) {
           Disk(w, 1, i);
           Raid(w, 0, uint16_t(0x8000 + i), {DiskNumber(1, i)});
           spans.push_back(uint16_t(0x8000 + i));
         }
         Raid(w, 12, 0, spans);
       }},
      {"a span member outside the intermediate range", [](stream::Writer &w) {
         Disk(w, 0, 0);
         Raid(w, 12, 0, {0x0005});
       }},
  };
  for (const Case &c : cases) {
    stream::Writer w;
    c.build(w);
    auto t = std::make_unique<Tables>();
    EXPECT_EQ(t->Parse(w.Bytes()), 1) << c.name;
    EXPECT_EQ(t->third, 1u) << c.name;
    EXPECT_LE(t->arrays, common::kMaxDiskArrays) << c.name;
  }
}

// A member whose device record is missing fails the read: no array with a
// phantom member at 0:0, no table that silently lacks the RAID 5 drive.
TEST(GroupStreams, AMissingMemberFailsTheReadAndRegistersNothing) {
  const std::vector<uint16_t> three{DiskNumber(0, 0), DiskNumber(0, 1), DiskNumber(0, 2)};
  struct Case {
    const char *name;
    std::function<void(stream::Writer &)> build;
  };
  const Case cases[] = {
      {"a drive on its members", [&](stream::Writer &w) { Raid(w, 5, 0, three); }},
      {"an array under a spanned drive", [&](stream::Writer &w) {
         Raid(w, 5, 0x8000, three);
         Raid(w, 12, 0, {0x8000});
       }},
  };
  for (const Case &c : cases) {
    stream::Writer w;
    Disk(w, 0, 0);
    Disk(w, 0, 1); // 0:2 has no device record
    c.build(w);
    auto t = std::make_unique<Tables>();
    EXPECT_EQ(t->Parse(w.Bytes()), 1) << c.name;
    EXPECT_EQ(t->third, common::kThirdNotFound) << c.name;
    EXPECT_EQ(t->arrays, 0u) << c.name;
    EXPECT_EQ(t->maps, 0u) << c.name;
    EXPECT_EQ(t->drives, 0u) << c.name;
    EXPECT_EQ(t->drive[0].span_count, 0) << c.name;
  }
}

TEST(SizeCodes, RoundTripsAndRaidLevelsByFirmware) {
  for (uint32_t kb : {8u, 64u, 1024u})
    EXPECT_EQ(CServerConnection::DecodeSizeCode(CServerConnection::HighestBitIndex(2 * kb)), kb) << kb;
  EXPECT_EQ(CServerConnection::HighestBitIndex(128), 8) << "the count of significant bits";
  EXPECT_EQ(CServerConnection::DecodeSizeCode(1), 0u);
  host::CClientApp app;
  CServerConnection c{app};
  const struct {
    uint32_t firmware;
    std::vector<uint8_t> supported;
  } rows[] = {{1028, {}}, {1029, {3, 5}}, {1030, {1, 3, 5, 6}}};
  for (const auto &row : rows) {
    c.m_FirmwareNumber = row.firmware;
    for (uint8_t raid : {0, 1, 3, 5, 6, 7})
      EXPECT_EQ(c.IsRaidLevelSupported(raid),
                std::count(row.supported.begin(), row.supported.end(), raid) ? 1 : 0)
          << row.firmware << " RAID " << int(raid);
  }
}

// The fake plays a new-interface controller: its information names three
// groups and 32 logical devices, group 1 is missing (0x8002).
class GroupWalk : public FakeLink {
protected:
  GroupWalk() {
    c.m_ConfigKind = host::kConfigNew;
    c.m_NewInterface = 1;
    stream::Writer g0, g2;
    Disk(g0, 0, 0);
    Disk(g0, 0, 1);
    Raid(g0, 1, 0, {DiskNumber(0, 0), DiskNumber(0, 1)});
    Disk(g2, 0, 2);
    Disk(g2, 0, 3, 33);
    Raid(g2, 0, 1, {DiskNumber(0, 2)});
    groups = {Bytes(g0.Bytes().begin(), g0.Bytes().end()), {}, Bytes(g2.Bytes().begin(), g2.Bytes().end())};
    fake.Respond([this](const Bytes &request) { return Controller(request); });
  }
  clienttest::Answer Controller(const Bytes &request) {
    const uint8_t sub = request.size() > 113 ? request[113] : 0;
    if (sub == 1) {
      Bytes r = FakeServer::NcmdReply(request);
      proto::put_u16le(&r[156 + 160], 32);
      proto::put_u16le(&r[156 + 474], 3);
      return FakeServer::One(r);
    }
    if (sub == 204) {
      const uint16_t g = proto::get_u16le(&request[114]);
      if (g == close_at) return clienttest::Answer{{}, true, false};
      if (g >= groups.size() || groups[g].empty()) return FakeServer::One(FakeServer::NcmdReply(request, 0x8002));
      Bytes r = FakeServer::NcmdReply(request);
      std::copy(groups[g].begin(), groups[g].end(), r.begin() + 156);
      proto::put_u32le(&r[96], uint32_t(groups[g].size()));
      return FakeServer::One(r);
    }
    return FakeServer::One(FakeServer::NcmdReply(request));
  }
  std::vector<Bytes> groups;
  uint16_t close_at = 0xFFFF;
};

TEST_F(GroupWalk, AMissingGroupIsSkippedQuietly) {
  groups.push_back({}); // a third group the count promises, past the end
  ASSERT_EQ(c.ReadConfiguration(0), 0);
  EXPECT_EQ(c.m_LogicalDriveCount, 2u);
  EXPECT_EQ(c.m_LogicalDrives[1].group, 2);
  ASSERT_EQ(c.m_HotSpareCount, 1u);
  EXPECT_EQ(c.m_HotSpares[0].m_Target, 3u);
  EXPECT_EQ(c.m_DeviceGroupMap[CServerConnection::CellOf(0, 3)], 2);
  EXPECT_TRUE(boxes.Boxes().empty());
}

TEST_F(GroupWalk, ATransportFailureKeepsTheEarlierGroups) {
  close_at = 2;
  boxes.on_unexpected = nullptr;
  EXPECT_EQ(c.ReadConfiguration(0), -1);
  EXPECT_EQ(c.m_LogicalDriveCount, 1u);
  EXPECT_EQ(c.m_LogicalDrives[0].raid, 1);
}

// An old-interface image: a refused command keeps the tables; a good one
// replaces them.
TEST_F(FakeLink, OldImageReadsAndARefusalKeepsTheTables) {
  c.m_ConfigKind = host::kConfigOld;
  Bytes image(3108, 0);
  image[0] = 1;                     // one logical drive
  uint8_t *e = &image[4];           // its 72-byte record
  e[4] = 5, e[5] = 3, e[6] = 1, e[7] = 3;
  proto::put_u32le(e + 8, 0);
  proto::put_u32le(e + 12, 40960);
  for (uint8_t d = 0; d < 3; ++d) {
    e[8 + 8 + d] = d; // channel 0, target d
    uint8_t *device = &image[2308 + 10 * d];
    device[0] = 1, device[2] = 3;
    proto::put_u32le(device + 6, 200000);
  }
  uint16_t status = 0;
  Reply([&](const Bytes &request) {
    Bytes r = FakeServer::ReplyTo(request, 32 + 3108);
    proto::put_u16le(&r[20], status);
    std::copy(image.begin(), image.end(), r.begin() + 32);
    return r;
  });
  ASSERT_EQ(c.ReadConfiguration(0), 0);
  ASSERT_EQ(c.m_LogicalDriveCount, 1u);
  EXPECT_EQ(c.m_DiskArrayCount, 1u);
  EXPECT_EQ(c.m_LogicalDrives[0].member_count, 3);
  status = 0x0105;
  image[0] = 0;
  EXPECT_EQ(c.ReadConfiguration(0), 0x0105);
  EXPECT_EQ(c.m_LogicalDriveCount, 1u) << "unchanged";
  status = 0;
  image[0] = 33; // more logical drives than the image holds
  EXPECT_EQ(c.ReadConfiguration(0), 1);
  EXPECT_EQ(c.m_LogicalDriveCount, 1u) << "unchanged";
}

// Two logical drives of 256 and 240 new drives: their physical records
// pass 7920 bytes, so they go in two sends, the first a create; every
// send stays within 7920 bytes.
TEST_F(FakeLink, PhysicalRecordsPastTheLimitAreSplit) {
  c.m_ConfigKind = host::kConfigNew;
  c.m_NewInterface = 1;
  bool created = false;
  fake.Respond([&created](const Bytes &request) {
    const uint8_t sub = request.size() > 113 ? request[113] : 0;
    created = created || sub == 192;
    // The controller knows no drive until the create; then the group's.
    return FakeServer::One(FakeServer::NcmdReply(request, sub == 197 && !created ? 0x812A : 0));
  });
  boxes.on_unexpected = nullptr;
  auto model = std::make_unique<host::ConfigModel>();
  model->count = 2;
  for (int i = 0; i < 2; ++i) {
    host::ModelLogicalDrive &d = model->drives[size_t(i)];
    d.number = uint8_t(i);
    d.drive_count = 16;
    for (int col = 0; col < 16; ++col) {
      d.columns[size_t(col)].span_count = 16;
      for (int k = 0; k < 16; ++k) {
        // Drive 1 shares drive 0's first drive only.
        const int cell = (i == 1 && k == 0 && col == 0) ? 0 : i * 256 + k * 16 + col - (i == 1 ? 16 : 0);
        d.columns[size_t(col)].rows[size_t(k)] = host::ModelRow{uint8_t(cell / 126), uint8_t(cell % 126), {}, 0, 1000};
      }
    }
  }
  host::ConfigWriteContext context;
  context.wizard_mode = 0;
  context.targets_per_channel = 126;
  context.usable_sizes.assign(host::kMaxSlots, 5000);
  c.ApplyConfigurationOperation(*model, 0, context);
  std::vector<Bytes> sends;
  for (const Bytes &r : fake.Requests())
    if (r.size() > 156 && (r[113] == 192 || r[113] == 196)) sends.push_back(r);
  ASSERT_GE(sends.size(), 2u);
  EXPECT_EQ(sends[0][113], 192);
  EXPECT_EQ(sends[1][113], 196);
  size_t physical = 0;
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_LE(sends[i].size() - 156, 7920u);
    physical += (sends[i].size() - 156) / 16;
  }
  EXPECT_EQ(physical, 256u + 240u);
}

// A logical drive larger than a record's 32-bit size is refused before
// anything is sent, never written at a capped size.
TEST_F(FakeLink, ASizeARecordCannotCarryIsRefused) {
  c.m_ConfigKind = host::kConfigNew;
  c.m_NewInterface = 1;
  fake.Respond([](const Bytes &request) {
    const uint8_t sub = request.size() > 113 ? request[113] : 0;
    return FakeServer::One(FakeServer::NcmdReply(request, sub == 197 ? 0x812A : 0));
  });
  boxes.on_unexpected = nullptr;
  auto model = std::make_unique<host::ConfigModel>();
  model->count = 1;
  host::ModelLogicalDrive &d = model->drives[0];
  d.raid = 0; // RAID 0 over two drives of 0xC0000000 blocks each
  d.drive_count = 2;
  for (uint8_t col = 0; col < 2; ++col) {
    d.columns[col].span_count = 1;
    d.columns[col].rows[0] = host::ModelRow{0, col, {}, 0, 0xC0000000u};
  }
  host::ConfigWriteContext context;
  context.wizard_mode = 0;
  context.targets_per_channel = 16;
  context.usable_sizes.assign(host::kMaxSlots, 0xC0000000u);
  EXPECT_EQ(c.ApplyConfigurationOperation(*model, 0, context), host::kWriteRefused);
  for (const Bytes &r : fake.Requests())
    EXPECT_FALSE(r.size() > 113 && (r[113] == 192 || r[113] == 196)) << "nothing is written";
}

} // namespace
} // namespace hostlink
