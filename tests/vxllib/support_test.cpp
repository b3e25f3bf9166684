// Support routines: numbers, strings, memory, option parsing and the debug log.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "protocol/status.h"
#include "tests/support/temp_dir.h"
#include "vxllib/vxl_debug.h"
#include "vxllib/vxl_exchange.h"
#include "vxllib/vxl_getopt.h"
#include "vxllib/vxl_support.h"

namespace {

namespace st = proto::status;

// Each row gives the value, the number of characters consumed and the error code. An overflow
// still consumes all the digits and returns the nearest limit, while a base of 1 or 37 consumes
// nothing.
TEST(Numbers, Strtol) {
  struct Case {
    const char *text;
    int base;
    int32_t value;
    size_t end; // characters consumed
    uint16_t errno_set;
  };
  for (const Case &c : std::initializer_list<Case>{
           {"123", 10, 123, 3, 0},
           {" \t-42z", 10, -42, 5, 0},
           {"+7", 0, 7, 2, 0},
           {"0x1F", 0, 31, 4, 0},
           {"0X1f", 16, 31, 4, 0},
           {"1f", 16, 31, 2, 0},
           {"017", 0, 15, 3, 0},
           {"z", 36, 35, 1, 0},
           {"101", 2, 5, 3, 0},
           {"0x", 0, 0, 1, 0},  // "0" then a stray x
           {"abc", 10, 0, 0, 0}, // no digits: end at the start
           {"2147483647", 10, INT32_MAX, 10, 0},
           {"-2147483648", 10, INT32_MIN, 11, 0},
           {"99999999999", 10, INT32_MAX, 11, st::kNumberOverflow},
           {"2147483648", 10, INT32_MAX, 10, st::kNumberOverflow},
           {"-2147483649x", 10, INT32_MIN, 11, st::kNumberOverflow},
           {"12", 37, 0, 0, st::kBadNumberBase},
           {"12", 1, 0, 0, st::kBadNumberBase},
       }) {
    vxl::vxl_errno = 0;
    char *end = nullptr;
    EXPECT_EQ(vxl::vxl_strtol(c.text, &end, c.base), c.value) << c.text << " base " << c.base;
    EXPECT_EQ(size_t(end - c.text), c.end) << c.text;
    EXPECT_EQ(vxl::vxl_errno, c.errno_set) << c.text;
  }
}

// 2097151K is the largest K value that fits: 2097151 * 1024 = 2147482624, and one K more would be
// 2^31. Unlike vxl_strtol, a character left over after the number or suffix makes the whole call
// fail.
TEST(Numbers, AtoikSuffixesAndFailures) {
  struct Case {
    const char *text;
    int result;
    int32_t value;
  };
  for (const Case &c : std::initializer_list<Case>{
           {"16K", 0, 16384},
           {"16k", 0, 16384},
           {"2M", 0, 2097152},
           {"0x10", 0, 16},
           {"K", 0, 0}, // no digits, nothing after the suffix
           {"-3k", 0, -3072},
           {"2097151K", 0, 2147482624},
           {"12x", 1, -1},
           {"12K ", 1, -1},
           {"12KB", 1, -1},
           {"2097152K", 1, -1}, // 2^31: beyond 32 bits
           {"2048M", 1, -1},
           {"4096m", 1, -1},
       }) {
    int32_t value = -1;
    EXPECT_EQ(vxl::vxl_atoik(c.text, &value), c.result) << c.text;
    EXPECT_EQ(value, c.value) << c.text;
  }
}

TEST(Numbers, PercentAnd64BitHelpers) {
  EXPECT_EQ(vxl::vxl_percent(1, 3), 33u);
  EXPECT_EQ(vxl::vxl_percent(5, 0), 0u);
  EXPECT_EQ(vxl::vxl_percent(3, 3), 100u);
  EXPECT_EQ(vxl::vxl_percent(0xFFFFFFFF, 0xFFFFFFFF), 100u);
  EXPECT_EQ(vxl::vxl_percent(0xFFFFFFFF, 100), 0xFFFFFFFFu); // fits exactly
  EXPECT_EQ(vxl::vxl_percent(0xFFFFFFFF, 99), 0xFFFFFFFFu);  // would pass 32 bits: saturated
  EXPECT_EQ(vxl::vxl_percent(0x80000000, 1), 0xFFFFFFFFu);

  for (auto [a, b] : {std::pair<uint32_t, uint32_t>{0, 7}, {0xFFFFFFFF, 0xFFFFFFFF}, {123456789, 987654321}}) {
    uint32_t product[2];
    vxl::vxl_mul64(product, a, b);
    EXPECT_EQ(product[0] | (uint64_t(product[1]) << 32), uint64_t(a) * b);
  }
  // Low word first, so this is 0x0123456789ABCDEF. Its high word is below the divisor, which keeps
  // the quotient within 32 bits.
  const uint32_t dividend[2] = {0x89ABCDEF, 0x01234567};
  // The quotient sits in the low half of the result and the remainder in the high half.
  uint64_t qr = vxl::vxl_div64(dividend, 0xF0000001);
  const uint64_t n = 0x0123456789ABCDEFull;
  EXPECT_EQ(uint32_t(qr), n / 0xF0000001);
  EXPECT_EQ(uint32_t(qr >> 32), n % 0xF0000001);
}

// Expects the generator still at its starting seed of 1, so no earlier call in the process may
// have advanced it. The step gives 0x41C67EA6, and dropping the low 8 bits leaves 0x41C67E.
TEST(Numbers, FirstRandIsTheSeedsBits8To30) {
  const uint32_t seed = 1u * 1103515245u + 12345u;
  EXPECT_EQ(vxl::vxl_rand(), (seed >> 8) & 0x7FFFFF);
  EXPECT_LE(vxl::vxl_rand(), 8388607u);
}

TEST(Memory, SwapsAndCompares) {
  EXPECT_EQ(vxl::vxl_swap16(0x1234), 0x3412);
  EXPECT_EQ(vxl::vxl_swap32(0x12345678), 0x78563412u);
  // The swapped first argument becomes the high word, which is a full byte reversal if the first
  // argument is taken as the low word.
  EXPECT_EQ(vxl::vxl_swap64(0x11223344, 0x55667788), 0x4433221188776655ull);

  // A ? matches on either side. The result says only equal or different: ABCD against ABCE gives
  // 1, although D sorts before E.
  EXPECT_EQ(vxl::vxl_wildcmp("AB?D", "ABCD", 4), 0);
  EXPECT_EQ(vxl::vxl_wildcmp("ABXD", "AB?D", 4), 0);
  EXPECT_EQ(vxl::vxl_wildcmp("AB?D", "ABCE", 4), 1);
  EXPECT_EQ(vxl::vxl_wildcmp("ABCD", "ABCE", 4), 1);
  EXPECT_EQ(vxl::vxl_memcmp("ABCD", "ABCE", 4), 1);
  EXPECT_EQ(vxl::vxl_memcmp("AB?D", "ABCD", 4), 1);
  EXPECT_EQ(vxl::vxl_memcmp("ABCD", "ABCE", 3), 0);

  char dst[4] = {};
  EXPECT_EQ(vxl::vxl_memcpy("xyz", dst, 3), 0); // source first
  EXPECT_STREQ(dst, "xyz");
}

TEST(Strings, CopiesAndCompares) {
  char buf[10];
  memset(buf, '#', sizeof buf);
  EXPECT_EQ(vxl::vxl_strncpy(buf, "abc", 8), buf);
  // Short sources are padded with NULs up to the count of 8, and the last two bytes stay
  // untouched. The explicit length keeps std::string from stopping at the first NUL.
  EXPECT_EQ(std::string(buf, 10), std::string("abc\0\0\0\0\0##", 10));
  memset(buf, '#', sizeof buf);
  vxl::vxl_strncpy(buf, "abcdefghij", 4);
  // A source longer than the count is cut without a terminator, so the fifth byte is still #.
  EXPECT_EQ(std::string(buf, 5), "abcd#");
  vxl::vxl_strncpy(buf, "zz", 0);
  EXPECT_EQ(buf[0], 'a');

  EXPECT_EQ(vxl::vxl_strccpy(buf, "host:158", ':'), 4u);
  EXPECT_STREQ(buf, "host");
  EXPECT_EQ(vxl::vxl_strccpy(buf, "plain", ':'), 5u);
  EXPECT_STREQ(buf, "plain");

  EXPECT_EQ(vxl::vxl_strcmp("abc", "abc"), 0);
  EXPECT_GT(vxl::vxl_strcmp("\xE0", "a"), 0); // bytes compare as unsigned
  // The result is the difference of the first unequal bytes: the terminator, 0, minus c.
  EXPECT_EQ(vxl::vxl_strcmp("ab", "abc"), -'c');
  char hex[9];
  EXPECT_STREQ(vxl::vxl_hex2(hex, 0xA), "0A");
  EXPECT_STREQ(vxl::vxl_hex2(hex, 0xF1E6), "F1E6");
}

// vxl_getopt: each case parses a whole command line; the result is the
// returned characters with their arguments, then where optind stopped.
struct GetoptCase {
  std::vector<std::string> args;
  const char *options;
  bool opterr;
  std::string parsed;
  int optind;
  std::string messages;
};

// Parses one case from a clean start and writes the outcome as text: -c val becomes "c=val ", an
// unknown -x becomes "?(x) ", and a plain flag is just its letter.
std::string run_getopt(const GetoptCase &c, int &optind_after, std::string &messages) {
  std::vector<std::string> storage{"prog"};
  storage.insert(storage.end(), c.args.begin(), c.args.end());
  std::vector<char *> argv;
  // argv points into the strings of storage, so storage must not grow from here on.
  for (auto &s : storage) argv.push_back(s.data());
  argv.push_back(nullptr);
  // The scan position is global and would otherwise carry over from the previous case.
  vxl::vxl_getopt_reset();
  vxl::opterr = c.opterr;
  testing::internal::CaptureStderr();
  std::string out;
  for (int ch; (ch = vxl::vxl_getopt(int(storage.size()), argv.data(), c.options)) != -1;) {
    out += char(ch);
    if (ch == '?' || ch == ':') out += std::string("(") + char(vxl::optopt) + ") ";
    else if (vxl::optarg) out += std::string("=") + vxl::optarg + " ";
  }
  messages = testing::internal::GetCapturedStderr();
  optind_after = vxl::optind;
  vxl::opterr = 0;
  return out;
}

// optind counts from the program name: in the first row file is argv[5], where parsing stops. A --
// is stepped over (3), while a lone - or a plain word ends the parse and stays unread.
TEST(Getopt, Cases) {
  for (const GetoptCase &c : std::initializer_list<GetoptCase>{
           {{"-ab", "-c", "val", "-dfoo", "file"}, "abc:d:", false, "abc=val d=foo ", 5, ""},
           {{"-bcval", "x"}, "abc:", false, "bc=val ", 2, ""},
           {{"-a", "--", "-b"}, "ab", false, "a", 3, ""},
           {{"-a", "-", "-b"}, "ab", false, "a", 2, ""},
           {{"plain", "-a"}, "a", false, "", 1, ""},
           {{"-xa"}, "a", true, "?(x) a", 2, "prog: illegal option -- x\n"},
           {{"-x"}, "a", false, "?(x) ", 2, ""},
           {{"-:"}, "a:", true, "?(:) ", 2, "prog: illegal option -- :\n"},
           {{"-a", "-c"}, "ac:", true, "a?(c) ", 3, "prog: option requires an argument -- c\n"},
           {{"-a", "-c"}, ":ac:", true, "a:(c) ", 3, ""}, // quiet mode
           {{"-x"}, ":a", true, "?(x) ", 2, ""},
       }) {
    int optind_after = 0;
    std::string messages;
    std::string joined;
    for (auto &a : c.args) joined += a + " ";
    EXPECT_EQ(run_getopt(c, optind_after, messages), c.parsed) << joined << "/" << c.options;
    EXPECT_EQ(optind_after, c.optind) << joined;
    EXPECT_EQ(messages, c.messages) << joined;
  }
}

// The 5 is a marker: this parse ends with the library's own optind at 2, so any sharing with the
// global one would change it.
TEST(Getopt, KeepsTheCLibrarysStateApart) {
  ::optind = 5;
  GetoptCase c{{"-a"}, "a", false, "a", 2, ""};
  int after;
  std::string messages;
  run_getopt(c, after, messages);
  EXPECT_EQ(::optind, 5);
  ::optind = 1;
}

// The debug log, on a file in a temp folder.
class DebugLog : public ::testing::Test {
protected:
  void SetUp() override {
    path_ = dir_.file("debug.txt");
    stream_ = fopen(path_.c_str(), "w+");
    ASSERT_NE(stream_, nullptr);
    // From here the log owns the stream, and dbg_close closes it.
    vxl::dbg_setstream(stream_);
  }
  // Also runs after a test that closed the log itself; dbg_close then finds no stream and does no
  // second fclose.
  void TearDown() override { vxl::dbg_close(); }
  std::string text() { return kivtest::read_file(path_); }

  kivtest::TempDir dir_;
  std::string path_;
  FILE *stream_ = nullptr;
};

TEST_F(DebugLog, RecordsFillWhole80ColumnLines) {
  vxl::dbg_pr("short %d\n", 1);
  // 90 characters plus the prefix pass one line, so this record takes 160 bytes with a single
  // newline at the very end, offset 80 + 159 = 239.
  vxl::dbg_pr("%s", std::string(90, 'y').c_str());
  std::string t = text();
  ASSERT_EQ(t.size(), 80u + 160u);
  EXPECT_EQ(t[79], '\n');
  EXPECT_NE(t.find("short 1 "), std::string::npos);
  EXPECT_EQ(t.find('\n', 80), 239u);
}

TEST_F(DebugLog, RewindsAfter9999Lines) {
  // The count is checked after the write, so the 10000th line still goes at the end and only the
  // next one starts at the top.
  for (int i = 0; i < 10000; ++i) vxl::dbg_pr("line");
  EXPECT_EQ(text().size(), 10000u * 80);
  vxl::dbg_pr("after the rewind");
  std::string t = text();
  EXPECT_EQ(t.size(), 10000u * 80); // overwritten from the top, not grown
  EXPECT_NE(t.substr(0, 80).find("after the rewind"), std::string::npos);
  EXPECT_NE(t.substr(80, 80).find("line"), std::string::npos);
}

TEST_F(DebugLog, SilentWhenClosed) {
  vxl::dbg_close();
  vxl::dbg_pr("nothing");
  vxl::dbg_hexdump("abc", 3);
  EXPECT_EQ(text(), "");
}

// The text of each record, without the prefix and padding. A record ends
// with the newline that closes its last 80-column line.
std::vector<std::string> messages_of(const std::string &log) {
  std::vector<std::string> out;
  for (size_t at = 0; at < log.size();) {
    size_t len = 80;
    while (at + len <= log.size() && log[at + len - 1] != '\n') len += 80;
    std::string rec = log.substr(at, len);
    size_t start = rec.find(") ") + 2;
    size_t end = rec.find_last_not_of(" \n");
    // With no text after the prefix, the last visible character is the prefix's own bracket,
    // before start, and the message is empty.
    out.push_back(end == std::string::npos || end < start ? "" : rec.substr(start, end + 1 - start));
    at += len;
  }
  return out;
}

TEST_F(DebugLog, HexdumpZeroRuns) {
  std::vector<uint8_t> bytes(80, 0);
  bytes[3] = 0xAB;
  bytes[72] = 0x01;
  vxl::dbg_hexdump(bytes.data(), bytes.size());
  std::string log = text();
  std::vector<std::string> recs = messages_of(log);
  const std::string zeros = "00 00 00 00 00 00 00 00 - 00 00 00 00 00 00 00 00";
  std::vector<std::string> expected = {
      "",
      "0000:  00 00 00 ab 00 00 00 00 - 00 00 00 00 00 00 00 00",
      "0016:  " + zeros, // the first all-zero line is printed
      "****",            // the rest of the run is not
      "0064:  00 00 00 00 00 00 00 00 - 01 00 00 00 00 00 00 00",
      "", // the closing record of two newlines
  };
  EXPECT_EQ(recs, expected) << log;
}

TEST_F(DebugLog, HexdumpOf64ZeroBytes) {
  std::vector<uint8_t> bytes(64, 0);
  vxl::dbg_hexdump(bytes.data(), bytes.size());
  std::string log = text();
  EXPECT_NE(log.find("0000:  00"), std::string::npos);
  EXPECT_NE(log.find("****"), std::string::npos);
  EXPECT_EQ(log.find("0016:"), std::string::npos);
  EXPECT_EQ(log.find("0032:"), std::string::npos);
  EXPECT_NE(log.find("0048:  00"), std::string::npos); // the last line
}

TEST(DebugOpen, CutsAtTheFileNamesFirstDot) {
  kivtest::TempDir dir;
  // The dot in the folder's name must not be taken for the file's.
  std::string folder = dir.file("logs.d");
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  std::string pid = std::to_string(getpid());

  // dbg_open only opens the file and does not make it the log, so the test closes it itself.
  FILE *f = vxl::dbg_open((folder + "/kivserv.dbg.txt").c_str());
  ASSERT_NE(f, nullptr);
  fclose(f);
  EXPECT_EQ(access((folder + "/kivserv-" + pid + ".log").c_str(), F_OK), 0);

  f = vxl::dbg_open((folder + "/plain").c_str()); // no dot in the name: as given
  ASSERT_NE(f, nullptr);
  fclose(f);
  EXPECT_EQ(access((folder + "/plain").c_str(), F_OK), 0);

  EXPECT_EQ(vxl::dbg_open(dir.file("missing/x.log").c_str()), nullptr);
}

} // namespace
