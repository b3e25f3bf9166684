// The long-operation reply as the status dialog reads it: the percentage
// over sizes that divide by zero or run backwards, the activity codes
// with and without the dialog, and the operation's title and texts.
#include <gtest/gtest.h>

#include <array>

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

} // namespace
