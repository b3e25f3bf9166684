#include "driver/dbg_log.h"

#include <gtest/gtest.h>
#include <string>

#include "tests/support/temp_dir.h"

using namespace kiv;

namespace {

// The log is process-wide; each test opens its own file and closes it.
class DbgLog : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(dbg_open(dir.file("log").c_str()));
    dbg_set_mask(DBG_STARTUP);
    dbg_set_units(kDefaultLogUnits);
  }
  void TearDown() override {
    dbg_close();
    dbg_set_mask(0);
  }
  std::string text() { return kivtest::read_file(dir.file("log")); }
  // Length of "<n> [time] (pid - tid) " for line number 1-9: measured once.
  size_t prefix_length() {
    dbg_pr(DBG_STARTUP, "%s", "");
    std::string t = text();
    size_t end = t.find_last_not_of(" \n");
    size_t len = end + 2; // the prefix ends with one blank
    dbg_close();
    EXPECT_TRUE(dbg_open(dir.file("log").c_str()));
    return len;
  }
  kivtest::TempDir dir;
};

} // namespace

TEST_F(DbgLog, LinesFillWhole128ByteUnits) {
  size_t prefix = prefix_length();
  ASSERT_LT(prefix, 100u);
  dbg_pr(DBG_STARTUP, "%s", std::string(127 - prefix, 'a').c_str()); // 127 characters: one unit
  EXPECT_EQ(text().size(), 128u);
  EXPECT_EQ(text()[127], '\n');
  dbg_pr(DBG_STARTUP, "%s", std::string(128 - prefix, 'b').c_str()); // 128 characters: two units
  std::string t = text();
  ASSERT_EQ(t.size(), 128u + 256u);
  EXPECT_EQ(t[128 + 128], ' ');
  EXPECT_EQ(t.find_first_of('\n', 128), 383u);
}

TEST_F(DbgLog, MaskSelectsLinesAndLongMessagesAreCut) {
  dbg_pr(DBG_SOCKET, "not written");
  EXPECT_EQ(text(), "");
  dbg_pr_always("always");
  dbg_pr_kel("storage trace");
  EXPECT_EQ(text().size(), 128u);
  dbg_pr(DBG_STARTUP, "%s", std::string(1000, 'z').c_str());
  EXPECT_EQ(text().size(), 128u + kLogLineMax);
  EXPECT_EQ(text().back(), '\n');
}

TEST_F(DbgLog, OnlyTheFirstNewlineBecomesABlank) {
  dbg_pr(DBG_STARTUP, "first\nsecond\nend");
  std::string t = text();
  EXPECT_NE(t.find("first second\nend"), std::string::npos);
  EXPECT_EQ(t.size() % 128, 0u);
}

TEST_F(DbgLog, RewindsAfterTheLogSize) {
  dbg_set_units(10);
  for (int i = 1; i <= 11; ++i) dbg_pr(DBG_STARTUP, "line %d", i);
  std::string t = text();
  EXPECT_EQ(t.size(), 1280u); // the file does not grow past 10 units
  EXPECT_EQ(t.rfind("11 [", 0), 0u) << t.substr(0, 40); // the eleventh unit is written at the start
  EXPECT_NE(t.find("line 2 "), std::string::npos);
}

TEST_F(DbgLog, ClosedLogDropsLines) {
  dbg_close();
  dbg_pr(DBG_STARTUP, "dropped");
  EXPECT_FALSE(dbg_is_open());
  EXPECT_FALSE(dbg_open((dir.path() + "/missing/log").c_str()));
  dbg_pr(DBG_STARTUP, "dropped too");
}

TEST_F(DbgLog, DumpWritesBytePairsSecondFirst) {
  const uint8_t bytes[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0xAB, 0xCD};
  dbg_dump(bytes, sizeof bytes);
  EXPECT_EQ(text(), "2 1 4 3 6 5 8 7 a 9 \ncd ab \n");
}
