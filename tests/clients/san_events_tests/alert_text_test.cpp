// The command lines of launched-program alerts: field substitution, the
// shell quoting of fields, the preview and the level texts.
#include <filesystem>
#include <gtest/gtest.h>

#include "clients/common/events/alert_mail.h"
#include "clients/platform/process.h"
#include "clients/san/events/alert_text.h"
#include "tests/clients/san_events_tests/san_events_support.h"

using namespace san;

namespace {

// The order matches what %f prints: %i, %s, %S, %t, %d, %D, %q and %l, so index 5 is the text of
// %D. The two time stamps differ by a second, so %t and %l cannot be mistaken for each other, and
// their double space shows whether quoting keeps blanks.
const EventFieldTexts kFields = {"12", "1", "alpha", "2024/01/02  03:04:05", "ctl: 0 chn: 1 tgt: 2 ",
                                 "A physical disk has failed.", "17", "2024/01/02  03:04:06"};


} // namespace

// Templates are compared as the words a shell makes of them. A placeholder outside quotes is split
// at its blanks, so %d becomes six words, while one inside the template's own quotes stays a
// single word with its double space kept. Unknown sequences such as %x, as well as %% and a lone %
// at the end, leave nothing: "a%%b %x c" gives "ab" and "c".
TEST(AlertText, SequencesGiveTheirFieldsAsWords) {
  kivtest::TempDir dir;
  struct Case {
    const char *tmpl;
    std::vector<std::string> words;
  } cases[] = {
      {"notify %S %q%", {"notify", "alpha", "17"}},
      {"a%%b %x c", {"ab", "c"}},
      {"%i-%s", {"12-1"}},
      {"%d", {"ctl:", "0", "chn:", "1", "tgt:", "2"}},
      {"%f",
       {"12", "1", "alpha", "2024/01/02", "03:04:05", "ctl:", "0", "chn:", "1", "tgt:", "2", "A", "physical", "disk",
        "has", "failed.", "17", "2024/01/02", "03:04:06"}},
      {"'%D' \"%t\"", {"A physical disk has failed.", "2024/01/02  03:04:05"}},
  };
  for (const Case &c : cases) EXPECT_EQ(clienttest::ShellWords(SubstituteEventFields(c.tmpl, kFields), dir), c.words) << c.tmpl;
  // The words alone would not show the quoting, so the raw line is pinned once.
  EXPECT_EQ(SubstituteEventFields("notify %S %q%", kFields), "notify 'alpha' '17'");
}

TEST(AlertText, ShellCharactersInFieldsArriveVerbatim) {
  kivtest::TempDir dir;
  // This file comes into being only if a shell runs one of the touch commands below.
  const std::string marker = dir.file("ran");
  for (const std::string &hostile : std::vector<std::string>{"it's", "$(touch " + marker + ")", "`touch " + marker + "`", "a;touch " + marker, "x\" y\\", "$HOME *"}) {
    EventFieldTexts f = kFields;
    f[5] = hostile;
    std::vector<std::string> words;
    for (char c : hostile) {
      if (c == ' ') words.emplace_back();
      else if (words.empty()) words.emplace_back(1, c);
      else words.back() += c;
    }
    EXPECT_EQ(clienttest::ShellWords(SubstituteEventFields("%D", f), dir), words) << hostile;
    // Inside quotes of the template the field must not be split, and the brackets show that it
    // stays joined to the text around it.
    EXPECT_EQ(clienttest::ShellWords(SubstituteEventFields("'[%D]'", f), dir), std::vector<std::string>{"[" + hostile + "]"});
    EXPECT_EQ(clienttest::ShellWords(SubstituteEventFields("\"[%D]\"", f), dir), std::vector<std::string>{"[" + hostile + "]"});
    EXPECT_EQ(clienttest::ShellWords(SubstituteEventFields("\\%D", f), dir), words) << "a backslash escapes nothing of a field";
  }
  EXPECT_FALSE(std::filesystem::exists(marker));
}

TEST(AlertText, PreviewShowsPlaceholders) {
  // Unknown %x vanishes but its surrounding blanks stay, hence the two spaces before 100.
  EXPECT_EQ(PreviewCommandLine("run %i %s %S %t %d %D %q %l %f %x 100%"),
            "run i_string s_string S_string t_string d_string D_string q_string l_string f_string  100");
}

TEST(AlertText, LevelTextsAndPlainNames) {
  // The last pair covers a letter that is no severity: the brand stands alone.
  const std::pair<char, const char *> cases[] = {{'C', "Brand Level 0 (Catastrophic)"}, {'S', "Brand Level 1 (Serious)"},
                                                 {'E', "Brand Level 2 (Errors)"},       {'W', "Brand Level 3 (Warnings)"},
                                                 {'I', "Brand Level 4 (Information)"},  {'X', "Brand"}};
  for (auto [letter, text] : cases) EXPECT_EQ(common::SeverityLevelText("Brand", letter), text);
  EXPECT_TRUE(IsPlainServerName("host-1.example.com"));
  EXPECT_FALSE(IsPlainServerName("evil;rm"));
  EXPECT_FALSE(IsPlainServerName("a b"));
}

TEST(AlertText, TimeStamps) {
  santest::UseUtc();
  // The expected text holds for UTC only, so the zone is set first.
  EXPECT_EQ(FormatTimeStamp(1000000000), "2001/09/09  01:46:40");
}
