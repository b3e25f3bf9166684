// The size-limit table in process: matching, storing, freeing, the full
// table, capping a device, and the get request.
#include "driver/size_limits.h"

#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <string>

#include "driver/dispatcher.h"
#include "driver/locks.h"
#include "protocol/bytes.h"
#include "protocol/qrc_codes.h"
#include "protocol/status.h"

using namespace kiv;
namespace st = proto::status;

namespace {

// vendor (8) + product (16) + revision (4), blank-padded.
proto::InquiryId id(const std::string &vendor, const std::string &product, const std::string &rev = "1.0") {
  // Each field has a fixed offset: vendor at 0, product at 8, revision at 24, 28 bytes in all.
  // Longer text is cut to its field, and shorter text keeps the blanks, so "1.0" leaves byte 27
  // blank.
  proto::InquiryId a;
  a.fill(' ');
  std::memcpy(a.data(), vendor.data(), std::min<size_t>(vendor.size(), 8));
  std::memcpy(a.data() + 8, product.data(), std::min<size_t>(product.size(), 16));
  std::memcpy(a.data() + 24, rev.data(), std::min<size_t>(rev.size(), 4));
  return a;
}

// The vendor's eight bytes stay exact, padding included, so "KIVSYS" does not match a longer name
// that starts with it. The 20 wildcards cover product and revision, also overwriting the "1.0"
// that id() puts in.
proto::InquiryId vendor_pattern(const std::string &vendor) {
  proto::InquiryId a = id(vendor, "");
  std::memset(a.data() + 8, '?', 20);
  return a;
}

// Takes the driver lock for the one call. A test that reads entries directly holds the lock
// itself, so it must call this before taking it or after releasing it.
SizeLimitChange store(uint32_t kb, const proto::InquiryId &p) {
  std::unique_lock<ErrorCheckMutex> hold(driver_lock());
  return sizelimit_store_locked(kb, p);
}

std::optional<uint32_t> find(const proto::InquiryId &i) {
  std::unique_lock<ErrorCheckMutex> hold(driver_lock());
  return kiv_sizelimit_find_locked(i);
}

} // namespace

TEST(SizeLimits, QuestionMarksMatchAnyByteOnEitherSide) {
  EXPECT_TRUE(inquiry_id_matches(vendor_pattern("KIVSYS"), id("KIVSYS", "SIMDISK 36G")));
  EXPECT_TRUE(inquiry_id_matches(id("KIVSYS", "SIMDISK 36G"), vendor_pattern("KIVSYS")));
  EXPECT_FALSE(inquiry_id_matches(vendor_pattern("KIVSYS"), id("OTHER", "SIMDISK 36G")));
  proto::InquiryId q = id("KIVSYS", "SIMDISK 36G");
  // Byte 26 is 24 + 2, the digit after the dot, so "1.?" matches "1.9".
  q[26] = '?';
  EXPECT_TRUE(inquiry_id_matches(q, id("KIVSYS", "SIMDISK 36G", "1.9")));
}

// Needs an empty table at the start: the first find expects nothing, and the pattern has to land
// in entry 0.
TEST(SizeLimits, ASecondSetReplacesAndLimitZeroFrees) {
  EXPECT_EQ(find(id("KIVSYS", "A")), std::nullopt);
  EXPECT_EQ(store(0, vendor_pattern("KIVSYS")), SizeLimitChange::Unchanged); // nothing to free
  EXPECT_EQ(store(2000000, vendor_pattern("KIVSYS")), SizeLimitChange::Stored);
  EXPECT_EQ(find(id("KIVSYS", "A")), 2000000u);
  EXPECT_EQ(store(3000000, vendor_pattern("KIVSYS")), SizeLimitChange::Stored);
  EXPECT_EQ(find(id("KIVSYS", "A")), 3000000u);
  {
    std::unique_lock<ErrorCheckMutex> hold(driver_lock());
    EXPECT_EQ(sizelimit_entry_locked(0).limit_kb, 3000000u);
    EXPECT_EQ(sizelimit_entry_locked(1).limit_kb, 0u); // replaced in place
  }
  EXPECT_EQ(store(0, vendor_pattern("KIVSYS")), SizeLimitChange::Freed);
  EXPECT_EQ(find(id("KIVSYS", "A")), std::nullopt);
}

// Vendors "V0", "V1" and so on differ even where one begins another, because the blank padding
// counts: "V1" does not match "V10". The limits start at 1000 since a limit of 0 would mean a free
// entry.
TEST(SizeLimits, AFullTableStoresNothingButStillReplaces) {
  for (uint32_t i = 0; i < kSizeLimitEntries; ++i)
    ASSERT_EQ(store(1000 + i, id("V" + std::to_string(i), "P")), SizeLimitChange::Stored) << i;
  EXPECT_EQ(store(5, id("NEW", "P")), SizeLimitChange::Full);
  EXPECT_EQ(find(id("NEW", "P")), std::nullopt);
  EXPECT_EQ(store(7, id("V5", "P")), SizeLimitChange::Stored); // a match needs no free entry
  EXPECT_EQ(find(id("V5", "P")), 7u);
  EXPECT_EQ(store(0, id("V9", "P")), SizeLimitChange::Freed);
  EXPECT_EQ(store(5, id("NEW", "P")), SizeLimitChange::Stored); // takes the freed entry 9
  // Taken after the last store, which needs the lock for itself.
  std::unique_lock<ErrorCheckMutex> hold(driver_lock());
  EXPECT_EQ(sizelimit_entry_locked(9).limit_kb, 5u);
}

// Blocks follow from the final size as KB * 1024 / block size: 2000000 KB gives 4000000 blocks of
// 512 bytes but 1000000 of 2048. The device below its limit keeps 1500000 KB, and its block count
// is still worked out.
TEST(SizeLimits, CapKeepsSmallerDevicesAndRecomputesBlocks) {
  struct Case {
    uint32_t block_size, full_kb, limit, want_kb, want_blocks;
  };
  const Case cases[] = {
      {512, 3000000, 2000000, 2000000, 4000000},
      {512, 1500000, 2000000, 1500000, 3000000},
      {2048, 3000000, 2000000, 2000000, 1000000},
  };
  for (const auto &c : cases) {
    DevSize d{c.block_size, 0, 0, c.full_kb};
    cap_size(c.limit, d);
    EXPECT_EQ(d.size_kb, c.want_kb);
    EXPECT_EQ(d.size_blocks, c.want_blocks);
  }
}

TEST(SizeLimits, GetAnswersTheEntryOrTheIndexStatus) {
  store(2000000, vendor_pattern("KIVSYS"));
  // The 0xAA fill makes bytes that the request leaves alone stand out from zeros it writes.
  std::vector<uint8_t> rec(proto::qrc_record_size(proto::QRCIOC_GETSIZELIMIT), 0xAA);
  Request req;
  req.code = proto::QRCIOC_GETSIZELIMIT;
  req.record = rec;
  proto::put_u32le(&rec[4], 0);
  EXPECT_EQ(kivioctl(0, req), 0u);
  EXPECT_EQ(proto::get_u32le(&rec[8]), 2000000u);
  EXPECT_EQ(proto::get_u32le(&rec[12]), 0u);
  EXPECT_EQ(proto::get_u32le(&rec[16]), 0u);
  EXPECT_EQ(0, std::memcmp(&rec[20], vendor_pattern("KIVSYS").data(), 28));

  // Filled again so that the answer of the previous request cannot pass for output of the failing
  // one. Index 128 is the first past the table.
  std::fill(rec.begin(), rec.end(), 0xAA);
  proto::put_u32le(&rec[4], 128);
  EXPECT_EQ(kivioctl(0, req), st::kSizeLimitBadIndex);
  EXPECT_EQ(proto::get_u32le(&rec[0]), st::kSizeLimitBadIndex);
  EXPECT_EQ(rec[8], 0xAA); // a failure writes nothing else

  proto::put_u32le(&rec[4], 1);
  EXPECT_EQ(kivioctl(0, req), 0u);
  EXPECT_EQ(proto::get_u32le(&rec[8]), 0u); // a free entry
}
