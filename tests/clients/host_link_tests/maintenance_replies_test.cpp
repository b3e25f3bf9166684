// The long-operation reply as the status dialog reads it: the percentage
// over sizes that divide by zero or run backwards, the activity codes
// with and without the dialog, and the operation's title and texts.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "clients/host/link/maintenance_replies.h"
#include "protocol/bytes.h"

namespace {

TEST(LongOpReply, PercentIsTruncatedAndStaysInsideZeroToHundred) {
  struct Case {
    uint32_t size, remaining;
    int percent;
  };
  const Case cases[] = {
      {0, 0, 0},                   // no size: nothing to divide by
      {0, 7, 0},
      {200, 50, 75},
      {3, 1, 66},                  // truncated
      {100, 0, 100},
      {100, 100, 0},
      {100, 150, 0},               // more left than the size
      {0xFFFFFFFFu, 1, 99},        // no 32-bit overflow of done x 100
      {0xFFFFFFFFu, 0x7FFFFFFFu, 50},
  };
  for (const Case &c : cases) EXPECT_EQ(host::LongOpPercent(c.size, c.remaining), c.percent) << c.size << " " << c.remaining;
}

TEST(LongOpReply, DecodesTheRecordAndRefusesAShortOne) {
  std::array<uint8_t, 32> reply{};
  reply[11] = 3;
  proto::put_u32le(&reply[16], 1000);
  proto::put_u32le(&reply[20], 250);
  reply[24] = 3;
  const host::LongOpReply r = host::DecodeLongOpReply(reply);
  EXPECT_EQ(r.drive, 3);
  EXPECT_EQ(r.size, 1000u);
  EXPECT_EQ(r.remaining, 250u);
  EXPECT_EQ(r.operation, 3);
  const host::LongOpReply none = host::DecodeLongOpReply(std::span<const uint8_t>(reply).first(20));
  EXPECT_EQ(none.size, 0u);
  EXPECT_EQ(none.operation, 0);
}

TEST(InitReply, PercentIn64BitsAndTheCountsOnlyFromAWholeReply) {
  struct Case {
    uint64_t done, total;
    int percent;
  };
  const Case cases[] = {
      {0, 0, 100},                         // no size: ended
      {50, 100, 50},
      {2, 3, 66},                          // truncated
      {100, 100, 100},
      {150, 100, 100},                     // past the size
      {50000000, 100000000, 50},           // done x 100 passes 32 bits
      {0xFFFFFFFEu, 0xFFFFFFFFu, 99},
  };
  for (const Case &c : cases) EXPECT_EQ(host::InitPercent(c.done, c.total), c.percent) << c.done << " " << c.total;

  std::array<uint8_t, 32> reply{};
  proto::put_u32le(&reply[0], 32);
  proto::put_u32le(&reply[20], 4000);
  proto::put_u32le(&reply[24], 1000);
  const host::InitStatusReply whole = host::DecodeInitStatusReply(reply);
  EXPECT_TRUE(whole.complete);
  EXPECT_EQ(whole.total, 4000u);
  EXPECT_EQ(whole.done, 1000u);
  proto::put_u32le(&reply[0], 16); // a header-only reply leaves old bytes behind it
  EXPECT_FALSE(host::DecodeInitStatusReply(reply).complete);
  proto::put_u32le(&reply[0], 32);
  EXPECT_FALSE(host::DecodeInitStatusReply(std::span<const uint8_t>(reply).first(24)).complete);
}

TEST(LongOpReply, OperationsTitlesActivitiesAndTexts) {
  struct Case {
    uint8_t operation;
    const char *title;
    uint8_t shown;
    const char *text; // at 7 %
  };
  const Case cases[] = {
      {1, "Rebuild Status", 4, "  7% Completed"},
      {2, "Rebuild Status", 4, "  7% Completed"},
      {3, "Consistency Check Status", 5, "  7% Completed"},
      {4, "Expand Capacity/Online RAID Expansion Status", 6, "  7% Data migration completed"},
      {5, "Expand Capacity/Online RAID Expansion Status", 6, "  7% Initialization completed"},
      {0, "", 0, "  7% Completed"},
      {9, "", 0, "  7% Completed"},
  };
  for (const Case &c : cases) {
    EXPECT_STREQ(host::LongOpTitle(c.operation), c.title) << int(c.operation);
    EXPECT_EQ(host::LongOpShownActivity(c.operation), c.shown) << int(c.operation);
    EXPECT_EQ(host::LongOpProgressText(7, c.operation), c.text) << int(c.operation);
  }
  EXPECT_EQ(host::LongOpProgressText(100, 3), "100% Completed");
  // Without and with the dialog.
  const uint8_t shown[] = {0, 4, 5, 6, 4, 5, 6, 7};
  const uint8_t hidden[] = {0, 1, 2, 3, 1, 2, 3, 7};
  for (uint8_t a = 0; a < 8; ++a) {
    EXPECT_EQ(host::ShownActivity(a), shown[a]) << int(a);
    EXPECT_EQ(host::HiddenActivity(a), hidden[a]) << int(a);
  }
}

// The usage bar: no spans draw the grey bar only, an array of capacity 0
// fills nothing, more than 16 spans stop at the record's 16, and large
// arrays do not overflow the fill.
TEST(UsageBar, CellsOverSpansAndCapacities) {
  std::array<uint32_t, 16> arrays{}, used{};
  for (uint32_t i = 0; i < 16; ++i) arrays[i] = i, used[i] = 1000;
  auto capacity = [](uint32_t array) -> uint32_t { return array == 1 ? 0 : 4000; };
  EXPECT_TRUE(host::LayoutUsageBar(0, arrays, used, 400, capacity).empty());

  const auto two = host::LayoutUsageBar(2, arrays, used, 400, capacity);
  ASSERT_EQ(two.size(), 2u);
  EXPECT_EQ(two[0].left, 0);
  EXPECT_EQ(two[1].left, 200);
  EXPECT_EQ(two[0].filled, 50);
  EXPECT_EQ(two[1].filled, 0) << "capacity 0";
  EXPECT_EQ(two[1].used_text, "A1 (Used: 0 MB)");
  EXPECT_EQ(two[0].total_text, "Total: 1 MB");

  EXPECT_EQ(host::LayoutUsageBar(200, arrays, used, 400, capacity).size(), 16u);

  const host::UsageCell big = host::MakeUsageCell(0, 300, 7, 0xF0000000u, 0xFFFFFFFFu);
  EXPECT_EQ(big.filled, 281);
  EXPECT_EQ(big.used_text, "A7 (Used: 1966080 MB)");
  EXPECT_EQ(host::MakeUsageCell(0, 300, 0, 5000, 4000).filled, 300) << "never past the cell";
}

TEST(BadDataTable, EntriesStopAtTheCountOrTheEndOfWhatArrived) {
  std::vector<uint8_t> table(4092);
  EXPECT_TRUE(host::DecodeBadDataTable(table).empty());
  proto::put_u32le(table.data(), 2);
  proto::put_u32le(&table[4], 0x10);
  proto::put_u32le(&table[8], 0x20);
  EXPECT_EQ(host::DecodeBadDataTable(table), (std::vector<uint32_t>{0x10, 0x20}));
  proto::put_u32le(table.data(), 5000);
  EXPECT_EQ(host::DecodeBadDataTable(table).size(), 1022u) << "4092 bytes hold 1022";
  EXPECT_EQ(host::DecodeBadDataTable(std::span<const uint8_t>(table).first(13)).size(), 2u);
  EXPECT_TRUE(host::DecodeBadDataTable(std::span<const uint8_t>(table).first(3)).empty());
}

} // namespace
