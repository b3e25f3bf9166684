// The sign-on pair of the command line, taken from the argument vector as
// the program gets it: a password with blanks stays whole, and no pair's
// words reach the hand-over line or stay in the process list.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "clients/common/files/command_line.h"

namespace {

// The pointers lead into the strings of words_ itself, so a function that overwrites an argument
// changes the word the test reads back. A copy of this struct would still point into the
// original's strings. There is no closing null pointer, so argc() is the only bound.
struct Arguments {
  explicit Arguments(std::vector<std::string> words) : words_(std::move(words)) {
    for (std::string &w : words_) pointers_.push_back(w.data());
  }
  int argc() const { return int(pointers_.size()); }
  char **argv() { return pointers_.data(); }
  std::vector<std::string> words_;
  std::vector<char *> pointers_;
};

} // namespace

TEST(CommandLinePair, APasswordWithBlanksIsOneWordAndEveryPairStaysOut) {
  Arguments a({"rukcl", "-h", "a", "b", "-u", "admin", "pa ss word", "/U", "other", "se cond", "-x"});
  const auto pair = common::UserPairOfArguments(a.argc(), a.argv());
  ASSERT_TRUE(pair);
  EXPECT_EQ(pair->user, "admin");
  EXPECT_EQ(pair->password, "pa ss word");
  // The program's name at index 0 is left out as well as both pairs.
  EXPECT_EQ(common::ArgumentsWithoutUserPairs(a.argc(), a.argv()), "-h a b -x");

  // This comes last because it overwrites the words in place: 10 marks for "pa ss word", 7 for "se
  // cond", while the user name stays.
  EXPECT_TRUE(common::ScrubUserPassword(a.argc(), a.argv()));
  EXPECT_STREQ(a.argv()[6], "xxxxxxxxxx");
  EXPECT_STREQ(a.argv()[9], "xxxxxxx");
  EXPECT_STREQ(a.argv()[5], "admin");
}

TEST(CommandLinePair, MissingWords) {
  struct Case {
    std::vector<std::string> words;
    common::MissingWords missing;
    bool has_pair;
    std::string user, password, rest;
  };
  // The first two rows share their words, so only the policy decides between no pair and an empty
  // password. "-user" does not count as "-u".
  const std::vector<Case> cases = {
      {{"kiv2cl", "-u", "bob"}, common::MissingWords::kNoPair, false, "", "", ""},
      {{"kiv2cl", "-u", "bob"}, common::MissingWords::kEmptyText, true, "bob", "", ""},
      {{"kiv2cl", "-h", "a", "-u"}, common::MissingWords::kEmptyText, true, "", "", "-h a"},
      {{"kiv2cl", "-user", "bob", "pw"}, common::MissingWords::kNoPair, false, "", "", "-user bob pw"},
      {{"kiv2cl"}, common::MissingWords::kEmptyText, false, "", "", ""},
  };
  for (const Case &c : cases) {
    Arguments a(c.words);
    SCOPED_TRACE(testing::PrintToString(c.words));
    const auto pair = common::UserPairOfArguments(a.argc(), a.argv(), c.missing);
    ASSERT_EQ(pair.has_value(), c.has_pair);
    if (pair) {
      EXPECT_EQ(pair->user, c.user);
      EXPECT_EQ(pair->password, c.password);
    }
    // The policy is not passed here: "-u bob" is dropped from the rest even where it gave no pair.
    EXPECT_EQ(common::ArgumentsWithoutUserPairs(a.argc(), a.argv()), c.rest);
  }
}
