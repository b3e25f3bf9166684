// The sense-code texts of request-sense events.
#include <gtest/gtest.h>
#include <set>
#include <string>

#include "clients/host/events/sense_texts.h"

using namespace host;

// Checks the two steps from a request-sense key to an entry index and from the index to its text.
// The first test samples plain keys, both ends of the 0x70 range that shares one entry, the
// drive-killed codes, and keys without an entry, which give index 0 and its general advice. The
// second walks all 65536 keys to show that no entry outside that range is reached twice.
TEST(SenseTexts, NamedKeysRangesAndUnknownKeys) {
  struct Case {
    uint16_t key;
    int index;
    const char *text;
  } cases[] = {
      {0x0000, 1, "No addtional sense information"},
      {0x0400, 18, "Logical unit not ready, cause not reportable"},
      {0x0405, 194, "Logical unit not ready, rebuild in progress"},
      {0x1100, 38, "Unrecovered read error"},
      {0x2400, 93, "Invalid field in CDB"},
      {0x2900, 102, "Power on, reset, or bus device reset occurred"},
      {0x4700, 154, "SCSI parity error"},
      {0x5D00, 262, "Failure prediction threshold exceeded"},
      {0x6F00, 461, "Copy protection key exchange failure - authentication failure"},
      {0x7000, 295, "Decompression exception short algorithm ID of NN"},
      {0x70FF, 295, "Decompression exception short algorithm ID of NN"},
      {0x8000, 308, "drive killed - write recovery failed"},
      {0x800C, 320, "drive killed - unknown status"},
      {0x800D, 0, "Study request sense data and take action accordingly."},
      {0x0007, 0, "Study request sense data and take action accordingly."},
      {0xFFFF, 0, "Study request sense data and take action accordingly."},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(GetSenseTextIndex(c.key), c.index) << std::hex << c.key;
    EXPECT_STREQ(SenseText(GetSenseTextIndex(c.key)), c.text) << std::hex << c.key;
  }
  EXPECT_NE(std::string(SenseText(GetSenseTextIndex(0x0002))).find("parition"), std::string::npos);
  // 468 is one past the last entry and -1 lies below the first; both give an empty string, not a
  // null pointer.
  EXPECT_STREQ(SenseText(468), "");
  EXPECT_STREQ(SenseText(-1), "");
}

TEST(SenseTexts, EveryEntryHasOneTextAndOneKey) {
  // The standard's 453 pairs, the ASC 0x70 entry and the 13 drive-kill
  // codes fill entries 1-467 once each.
  std::set<int> used;
  int keys = 0;
  // The counter is wider than the key: a 16-bit one would wrap from 0xFFFF to 0 and the loop would
  // not end.
  for (uint32_t key = 0; key <= 0xFFFF; ++key) {
    const int index = GetSenseTextIndex(uint16_t(key));
    // Index 0 means no entry, and the 0x70 keys share entry 295, which would count as a repeat.
    if (index == 0 || (key >> 8) == 0x70) continue;
    ++keys;
    EXPECT_TRUE(used.insert(index).second) << "entry " << index << " twice";
  }
  // These 466 keys and the skipped entry 295 make up the 467 entries.
  EXPECT_EQ(keys, 453 + 13);
  for (int i = 0; i < int(kSenseTextCount); ++i) EXPECT_STRNE(SenseText(i), "") << i;
}
