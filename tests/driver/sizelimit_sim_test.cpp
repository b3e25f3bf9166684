// The size-limit table through vxllib on the simulated host, and the
// environment-status command of the monitor pass.
#include "devtable_sim.h"

#include <cstring>

using namespace devsim;

namespace {

// Controller 0 gets three disks on targets 0 to 2: two that the KIVSYS pattern matches and one of
// another vendor. A disk of 6000000 blocks reads back as 3000000 KB, and one of 3000000 blocks as
// 1500000 KB, so limits between those two sizes cap only target 0.
json sizes_scenario() {
  json pci0 = internal_controller("pci0");
  json other = disk(0, 2, 6000000);
  other["vendor"] = "OTHER";
  pci0["devices"] = json::array({disk(0, 0, 6000000), disk(0, 1, 3000000), other});
  json s = scenario({pci0});
  // A standalone external controller with firmware 4.98, number 1122.
  json old = pair_members()[0];
  old["id"] = "san1";
  old["serial"] = "KS10000000000009";
  old["firmware"] = {4, 98, 0, 0};
  // The copied member still names pair "san0" and a slot; without both keys it stands alone.
  old.erase("pair");
  old.erase("slot");
  old["paths"] = json::array({{{"sg", "sg3"}, {"host", 3}, {"channel", 0}, {"target", 0}}});
  old["devices"] = json::array({disk(0, 0)});
  s["controllers"].push_back(old);
  return s;
}

// Blanks, not question marks, fill the rest of the vendor field. So "V1" and "V12" are separate
// patterns, which the full-table test relies on to get 128 distinct entries.
proto::InquiryId vendor_pattern(const std::string &vendor) {
  proto::InquiryId p;
  p.fill('?');
  for (size_t i = 0; i < 8; ++i) p[i] = i < vendor.size() ? uint8_t(vendor[i]) : ' ';
  return p;
}

// Sends no index: the driver picks the entry, either the one that holds this pattern or a free
// one. The result is the status of the request.
uint32_t set_limit(int fd, uint32_t kb, const proto::InquiryId &pattern) {
  uint32_t status = 0;
  ask(fd, proto::QRCIOC_SETSIZELIMIT,
      [&](Bytes &r) {
        proto::put_u32le(&r[8], kb);
        std::memcpy(&r[20], pattern.data(), pattern.size());
      },
      &status);
  return status;
}

// For an index outside the table only the status tells anything, so such callers pass a pointer
// for it and ignore the record.
proto::SizeLimitRecord get_limit(int fd, uint32_t index, uint32_t *status = nullptr) {
  return decoded<proto::SizeLimitRecord>(
      ask(fd, proto::QRCIOC_GETSIZELIMIT, [&](Bytes &r) { proto::put_u32le(&r[4], index); }, status));
}

uint32_t size_kb(int fd, uint8_t target) {
  return decoded<proto::PhysDevStat>(physdev_request(fd, proto::QRCIOC_GETPHYSDEVSTAT, 0, 0, target, 0, nullptr)).size_kb;
}

class SizeLimitRequests : public ScannedDaemonTest {
protected:
  void SetUp() override {
    // gtest runs this before each test, and a fatal failure inside start() ends the set-up, so the
    // test body does not run on a daemon that never came up.
    ASSERT_NO_FATAL_FAILURE(start(sizes_scenario()));
  }
};

} // namespace

TEST_F(SizeLimitRequests, CapReplaceFreeAndReread) {
  ASSERT_EQ(set_limit(fd_, 2000000, vendor_pattern("KIVSYS")), 0u);
  EXPECT_EQ(size_kb(fd_, 0), 2000000u);
  auto capped = decoded<proto::PhysDevStat>(physdev_request(fd_, proto::QRCIOC_GETPHYSDEVSTAT, 0, 0, 0, 0, nullptr));
  EXPECT_EQ(capped.size_blocks, 4000000u);
  // The full size is kept beside the capped one, so a later change of the limit can start from it.
  EXPECT_EQ(capped.org_size_kb, 3000000u);
  EXPECT_EQ(size_kb(fd_, 1), 1500000u); // smaller than the limit
  EXPECT_EQ(size_kb(fd_, 2), 3000000u); // another vendor

  ASSERT_EQ(set_limit(fd_, 2500000, vendor_pattern("KIVSYS")), 0u); // the same pattern replaces the entry
  EXPECT_EQ(get_limit(fd_, 0).limit_kb, 2500000u);
  EXPECT_EQ(get_limit(fd_, 1).limit_kb, 0u);
  EXPECT_EQ(get_limit(fd_, 0).inquiry_id, vendor_pattern("KIVSYS"));
  // The size grows from 2000000 to 2500000, which shows that a new limit is applied to the full
  // size and not to the size already capped.
  EXPECT_EQ(size_kb(fd_, 0), 2500000u);

  ASSERT_EQ(set_limit(fd_, 0, vendor_pattern("KIVSYS")), 0u); // frees it
  EXPECT_EQ(get_limit(fd_, 0).limit_kb, 0u);
  EXPECT_EQ(size_kb(fd_, 0), 2500000u); // capped until its information is read again
  // The forced scan makes the driver read the disk's information again, and with the entry freed
  // nothing caps it any more.
  Bytes force = record(proto::QRCIOC_FORCEBUSCAN);
  ASSERT_EQ(vxl::vxl_ioctl(fd_, proto::QRCIOC_FORCEBUSCAN, force.data()), 0u);
  EXPECT_EQ(size_kb(fd_, 0), 3000000u);

  uint32_t status = 0;
  get_limit(fd_, 128, &status);
  EXPECT_EQ(status, st::kSizeLimitBadIndex);
  get_limit(fd_, 127, &status);
  EXPECT_EQ(status, 0u);
}

TEST_F(SizeLimitRequests, AFullTableAnswersTableFullWithOneEventPerRequest) {
  for (uint32_t i = 0; i < 128; ++i) {
    proto::InquiryId p = vendor_pattern("V" + std::to_string(i));
    ASSERT_EQ(set_limit(fd_, 1000 + i, p), 0u) << i;
  }
  // Taken after the table is full, so the difference counts just the two refused requests. New
  // events carry the next numbers: with a count of 10 they are events 10 and 11.
  const uint32_t events = sysinfo(fd_).tka_events;
  EXPECT_EQ(set_limit(fd_, 5, vendor_pattern("NEW")), st::kTableFull);
  EXPECT_EQ(set_limit(fd_, 6, vendor_pattern("NEWER")), st::kTableFull);
  ASSERT_EQ(sysinfo(fd_).tka_events, events + 2);
  for (uint32_t n = events; n < events + 2; ++n) {
    auto e = event(fd_, n);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->ei_EventCode, 513u);
    EXPECT_EQ(e->ei_ControllerNo, 0);
  }
  // "V3" was the fourth pattern stored and so sits in entry 3, where the new limit must show up.
  EXPECT_EQ(set_limit(fd_, 7, vendor_pattern("V3")), 0u); // a matching entry still takes a new limit
  EXPECT_EQ(get_limit(fd_, 3).limit_kb, 7u);
}

// Firmware 4.98 is 4 * 256 + 98 = 1122, the highest version that does not get the command; 7.0 is
// 1792 and does.
TEST_F(SizeLimitRequests, EnvironmentStatusGoesToExternalControllersAboveFirmware1122) {
  ASSERT_EQ(set_interval(fd_, 1), 0u);
  // Two passes are awaited so that the journal covers at least one that ran in full after the
  // interval was set.
  ASSERT_TRUE(wait_health_passes(fd_, 2));
  std::map<std::string, size_t> env;
  for (const auto &e : sim_->journal()) {
    // The same sub-opcode travels in two forms: in byte 21 of a mailbox for internal controllers,
    // and in byte 2 of a command block with opcode 0x22 for external ones.
    const bool internal = e.kind == "mailbox" && is_mailbox(e, 215);
    const bool external = e.kind == "cdb" && e.bytes.size() > 2 && e.bytes[0] == 0x22 && e.bytes[2] == 215;
    if (internal || external) ++env[e.where];
  }
  // san0a is reachable through sg0 and sg2, and either path may carry the command, so the two
  // counts are added.
  EXPECT_GE(env["/dev/sg0"] + env["/dev/sg2"], 1u); // san0a, firmware 7.0
  EXPECT_GE(env["/dev/sg1"], 1u);                   // san0b
  EXPECT_EQ(env.count("/dev/sg3"), 0u);             // san1, firmware 1122
  EXPECT_EQ(env.count("/dev/rd/c0d0 #0"), 0u);      // internal
}
