// The fixed-width debug record both debug logs write.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cctype>
#include <string>
#include <vector>

#include "protocol/debug_record.h"

namespace {

// The attribute makes the compiler check the arguments against format as it does for printf. It
// sits on a separate declaration because GCC does not take it in this place on a definition.
std::string record(size_t width, size_t buffer, const char *format, ...) __attribute__((format(printf, 3, 4)));
std::string record(size_t width, size_t buffer, const char *format, ...) {
  std::vector<char> out(buffer);
  // 40 days, 1 hour, 2 minutes and 3 seconds after the epoch; the 450000 microseconds become the
  // ".45" in the prefix.
  timeval now{86400 * 40 + 3723, 450000};
  va_list args;
  va_start(args, format);
  size_t n = proto::format_debug_record(out, width, 7, now, 0x1234, 0xabcdef, format, args);
  va_end(args);
  return std::string(out.data(), n);
}

// The length of the prefix ("7 [Mon dd HH:MM:SS.45] (1234 - abcdef) ").
size_t prefix_length() { return record(80, 240, "%s", "").find_last_of(')') + 2; }

TEST(DebugRecord, PrefixFields) {
  std::string r = record(80, 240, "hello %d", 5);
  // "7 [Mon dd HH:MM:SS.45] (1234 - abcdef) hello 5", padded
  const std::string shape = "7 [Aaa 00 00:00:00.45] (1234 - abcdef) hello 5";
  ASSERT_EQ(r.size(), 80u);
  for (size_t i = 0; i < shape.size(); ++i) {
    // In shape, 0 stands for a digit, A for an upper-case and a for a lower-case letter, so date
    // and hour may vary while ".45" and the ids' digits are compared literally.
    char want = shape[i], got = r[i];
    bool ok = want == '0' ? isdigit(got) : want == 'A' ? isupper(got) : want == 'a' ? islower(got) : got == want;
    EXPECT_TRUE(ok) << "at " << i << ": " << r;
  }
  // The 46 characters of shape are followed by blanks up to index 79, the newline that ends the
  // 80-byte record.
  EXPECT_EQ(r.find_first_not_of(' ', shape.size()), 79u);
}

TEST(DebugRecord, PaddedToWholeLinesAndCutToTheBuffer) {
  struct Case {
    size_t width, buffer, text, length;
  };
  const size_t prefix = prefix_length();
  for (const Case &c : std::initializer_list<Case>{
           {80, 240, 79, 80},
           {80, 240, 80, 160},
           {80, 240, 100, 160}, // a record of 100 characters takes two lines
           {80, 240, 159, 160},
           {80, 240, 160, 240},
           {80, 240, 1000, 240}, // cut
           {128, 384, 127, 128},
           {128, 384, 128, 256},
           {128, 384, 5000, 384},
       }) {
    // The case's text counts the prefix too: with a prefix of 39 characters, 79 leaves 40 x's. The
    // closing newline needs a byte as well, so 79 fits one line of 80, while 80 needs 81 bytes and
    // grows to 160.
    std::string text(c.text - prefix, 'x');
    std::string r = record(c.width, c.buffer, "%s", text.c_str());
    EXPECT_EQ(r.size(), c.length) << c.width << "/" << c.text;
    EXPECT_EQ(r.back(), '\n');
    EXPECT_EQ(r.find_first_not_of(' ', r.find_last_of('x') + 1), r.size() - 1) << "blank padding";
  }
}

TEST(DebugRecord, OnlyTheFirstNewlineBecomesABlank) {
  std::string r = record(80, 240, "one\ntwo\nthree");
  EXPECT_NE(r.find("one two\nthree"), std::string::npos) << r;
  EXPECT_EQ(r.size(), 80u);
}

} // namespace
