// The library's tables and small utilities: error texts, command names,
// status splitting, size codes, span counts, the stripe and cache-line
// rules of each path, RAID levels and upper-casing.
#include "tests/kel/kel_fixture.h"

#include "kel/kel_frame.h"
#include "kel/status_texts.h"

#include <cstring>
#include <set>

namespace {

using namespace keltest;

std::string errorString(uint32_t code) {
  // The buffer is one byte longer than the span handed to the call. The extra '#' must survive,
  // which shows that the text and its terminator stay within the 100 bytes.
  std::array<char, KEL_ERROR_TEXT_SIZE + 1> buffer;
  buffer.fill('#');
  EXPECT_EQ(kelGetErrorString(code, std::span<char, KEL_ERROR_TEXT_SIZE>(buffer.data(), KEL_ERROR_TEXT_SIZE)), 0u);
  EXPECT_EQ(buffer[KEL_ERROR_TEXT_SIZE], '#') << "wrote past 100 bytes";
  return buffer.data();
}

TEST(KelTables, ErrorStringsTakeTheFirstMatch) {
  EXPECT_EQ(errorString(0), "Successful completion.");
  EXPECT_EQ(errorString(0xFF000001), "Used by XPORT layer - not to be used in KEL.");
  EXPECT_EQ(errorString(0xFF00002C), "KEL Internal Error. Endian conversion not implemented for this command. ");
  EXPECT_EQ(errorString(0x98106), "Controller busy/rebuild or check is already in progress.");
  EXPECT_EQ(errorString(0xFFFFFFFF), "Unknown error.");
  // A code without an entry is printed in lower-case hex without leading zeros, while 0xFFFFFFFF
  // has a text of its own.
  EXPECT_EQ(errorString(0x12345), "Unrecognized Error: 0x12345");
  EXPECT_EQ(errorString(0xABCDEF01), "Unrecognized Error: 0xabcdef01");
  // The longest text fills the buffer exactly.
  std::string longest = errorString(0x9816E);
  // 99 characters and the terminator make 100 bytes; a longer text would no longer fit.
  EXPECT_EQ(longest.size(), KEL_ERROR_TEXT_SIZE - 1);
  EXPECT_EQ(kelErrorTexts().size(), 146u);
}

TEST(KelTables, CommandNames) {
  EXPECT_STREQ(kelCommandName(1), "VQRCIOCTL_GETCONTROLLERINFO");
  EXPECT_STREQ(kelCommandName(139), "VQRCIOCTL_MAKECONSISTENTDATASTOP ");
  EXPECT_STREQ(kelCommandName(224), "VQRCIOCTL_GETBDT_FOR_SYSDRIVE");
  for (int opcode : {0, 2, 19, 255}) EXPECT_STREQ(kelCommandName(uint8_t(opcode)), "UNKNOWN") << opcode;
  int named = 0;
  // Going through all 256 opcodes catches a name added or lost anywhere in the table, not just at
  // the samples above.
  for (int opcode = 0; opcode < 256; ++opcode) named += std::strcmp(kelCommandName(uint8_t(opcode)), "UNKNOWN") != 0;
  EXPECT_EQ(named, 95);
}

TEST(KelTables, SplitStatusKeepsLibraryCodesWhole) {
  // The top byte is the SCSI status and the lower 24 bits are the code: 0x02098106 gives 2 and
  // 0x98106. With 0xFF on top the word is a library error and stays whole, as the error texts are
  // looked up by the full value.
  struct Case {
    uint32_t word, scsi, code;
  } cases[] = {{0x02098106, 2, 0x98106}, {0x02062900, 2, 0x62900}, {0xFF000004, 0xFF, 0xFF000004}, {0, 0, 0}};
  for (const Case &c : cases) {
    uint32_t scsi = 1, code = 1;
    kelSplitStatus(c.word, scsi, code);
    EXPECT_EQ(scsi, c.scsi) << std::hex << c.word;
    EXPECT_EQ(code, c.code) << std::hex << c.word;
  }
}

TEST(KelUtilities, SizeCodes) {
  // From 8 KB up the code is the base-2 logarithm plus 2: 64 is 2 to the 6th, so 8. A size of 1
  // shares code 12 with 1024, so the way back from 12 gives 1024.
  struct Case {
    uint32_t kb;
    uint8_t code;
  } codes[] = {{1, 12}, {1024, 12}, {8, 5}, {16, 6}, {64, 8}, {512, 11}};
  for (const Case &c : codes) EXPECT_EQ(kelSizeCode(c.kb), c.code) << c.kb;
  struct Back {
    uint8_t code;
    uint32_t kb;
  } back[] = {{0, 0}, {1, 0}, {5, 8}, {8, 64}, {12, 1024}};
  for (const Back &b : back) EXPECT_EQ(kelSizeFromCode(b.code), b.kb) << int(b.code);
}

TEST(KelUtilities, SpanCountsAndBalance) {
  // The cases fit equal spans of at most 16 drives and at most 16 spans: 20 is 2 times 10, 34
  // would need 17 drives or 17 spans, and 272 would need 17 spans. A result of 0 means that no
  // such split exists.
  struct Case {
    uint32_t drives, spans;
  } cases[] = {{1, 1}, {15, 1}, {16, 1}, {17, 0}, {20, 2}, {32, 2}, {48, 3}, {34, 0}, {256, 16}, {272, 0}};
  for (const Case &c : cases) {
    EXPECT_EQ(kelGetSpanCount(c.drives), c.spans) << c.drives;
    uint8_t flag = 9;
    EXPECT_EQ(kelIsDriveCountBalanced(c.drives, flag), 0u);
    // A drive count is balanced exactly when a span count exists for it.
    EXPECT_EQ(flag, c.spans != 0) << c.drives;
  }
}

TEST(KelUtilities, RaidLevelsAndUpperCase) {
  std::set<int> valid = {0, 1, 3, 5, 6, 7};
  for (int level = 0; level < 12; ++level)
    EXPECT_EQ(kelCheckRaidLevel(uint8_t(level)), valid.count(level) ? 0u : KEL_ERR_INVALID_RAID_LEVEL) << level;
  // The conversion works in place and returns its argument, so the text must be a writable array
  // and not a literal.
  char text[] = "raid5 array";
  EXPECT_EQ(kelStrUpper(text), text);
  EXPECT_STREQ(text, "RAID5 ARRAY");  // the last character too
}

class StripeRules : public KelTest {};

TEST_F(StripeRules, EachPathHasItsOwnRule) {
  start(fixture("two_internal_one_pair"));
  struct Case {
    uint32_t controller, stripe;
    uint8_t line;
    uint32_t status;
  } cases[] = {
      {kPci0, 64, 8, 0},  {kPci0, 8, 8, 0},     {kPci0, 1024, 8, 0},    {kPci0, 1, 8, 0},
      {kPci0, 64, 16, KEL_ERR_INVALID_STRIPE_OR_CACHE_LINE},            {kPci0, 2048, 8, KEL_ERR_INVALID_STRIPE_OR_CACHE_LINE},
      {kPci0, 4, 8, KEL_ERR_INVALID_STRIPE_OR_CACHE_LINE},              {kPair, 32, 32, 0},
      {kPair, 8, 8, 0},   {kPair, 64, 64, 0},   {kPair, 128, 128, KEL_ERR_INVALID_STRIPE_OR_CACHE_LINE},
      {kPair, 32, 16, KEL_ERR_INVALID_STRIPE_OR_CACHE_LINE},            {3, 64, 8, KEL_ERR_INVALID_CONTROLLER},
  };
  for (const Case &c : cases)
    EXPECT_EQ(kelCheckStripeCacheLine(c.stripe, c.line, c.controller), c.status)
        << c.controller << ": " << c.stripe << "/" << int(c.line);
}

} // namespace
