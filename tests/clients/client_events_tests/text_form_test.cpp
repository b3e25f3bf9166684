// The text form of an event definition: records, the end record, the
// listing line and damaged records.
#include <cstdio>
#include <gtest/gtest.h>
#include <string>

#include "clients/common/events/event_catalogue.h"

using namespace common;

namespace {

// A memory stream over text, for reading.
struct TextFile {
  // The stream reads straight from text_'s storage, so the text is first copied into the member,
  // and text_ must neither change nor go away while the stream is open.
  explicit TextFile(const std::string &text) : text_(text) {
    file = fmemopen(text_.data(), text_.size(), "r");
  }
  ~TextFile() {
    // fmemopen can return null, and fclose must not be given a null stream.
    if (file) std::fclose(file);
  }
  std::string text_;
  std::FILE *file = nullptr;
};

// What write puts into a stream.
template <typename Write> std::string Written(Write write) {
  char *buffer = nullptr;
  size_t size = 0;
  std::FILE *f = open_memstream(&buffer, &size);
  write(f);
  // The buffer pointer and size are valid only after a flush or close, so the stream is closed
  // before the text is built. The buffer then belongs to the caller, hence the free.
  std::fclose(f);
  std::string text(buffer, size);
  free(buffer);
  return text;
}

} // namespace

TEST(EventText, WritesNumbersThenBothTexts) {
  // A copy, so that setting the bits does not touch the shared catalogue.
  CEventDefinition d = DefaultEventDefinitions()[0];
  d.SetAllUseGlobal();
  // The numbers are code, user id, priority, alarmEnables (4128768 is 0x3F0000) and
  // effectiveAlarms. Then come the lengths 39 and 11, and both texts with nothing between them.
  EXPECT_EQ(Written([&](std::FILE *f) { EXPECT_EQ(d.WriteText(f), 1); }),
            "1l 1l 4l 4128768l 0l 39 11A physical disk has been placed online.Information");

  CEventDefinition empty(5, 5, 4, 0, "", "", "", "", 0, 0, 0);
  CEventDefinition end = DefaultEventDefinitions()[kCatalogueEvents];
  // Nothing separates records either: the empty record's last length, 0, runs into the end
  // record's 4294967295. The end record gives the lengths of "Unknown" and "Critical", 7 and 8,
  // but not the texts, and its write returns 0.
  EXPECT_EQ(Written([&](std::FILE *f) {
              EXPECT_EQ(empty.WriteText(f), 1);
              EXPECT_EQ(end.WriteText(f), 0);
            }),
            "5l 5l 4l 0l 0l 0 04294967295l 4294967295l 0l 0l 0l 7 8");

  // The result is the number of characters written, 68 with the line feed.
  EXPECT_EQ(Written([&](std::FILE *f) { EXPECT_EQ(end.WriteListingLine(f), 68); }),
            "4294967295    4294967295           0    Critical            Unknown\n");
}

TEST(EventText, TheCatalogueReadsBackInTheDefinitionsFileLayout) {
  const auto &catalogue = DefaultEventDefinitions();
  std::string file = "012K" + Written([&](std::FILE *f) {
    // Taken by value, so the edit stays out of the catalogue. WriteText returns 0 for the end
    // entry after writing its record, so the loop stops with that record in the file.
    for (CEventDefinition d : catalogue) {
      d.SetAllUseGlobal();
      if (!d.WriteText(f)) break;
    }
  });
  TextFile in(file);
  // Five zeroed bytes for a read of four leave the terminator that the string comparison needs.
  char magic[5] = {};
  ASSERT_EQ(std::fread(magic, 1, 4, in.file), 4u);
  EXPECT_STREQ(magic, "012K");
  for (size_t i = 0; i < kCatalogueEvents; ++i) {
    CEventDefinition d;
    d.cause = "kept";
    ASSERT_TRUE(d.ReadText(in.file)) << "record " << i;
    EXPECT_EQ(d.code, catalogue[i].code);
    EXPECT_EQ(d.userEventId, catalogue[i].userEventId);
    EXPECT_EQ(d.priority, catalogue[i].priority);
    EXPECT_EQ(d.alarmEnables, 0x3F0000u);
    EXPECT_EQ(d.description, catalogue[i].description);
    EXPECT_EQ(d.severityName, catalogue[i].severityName);
    EXPECT_EQ(d.cause, "kept"); // fields outside the text form are left
  }
  CEventDefinition end;
  // A value other than -1, so the check below proves that the end record was stored although the
  // read returned false.
  end.code = 3;
  EXPECT_FALSE(end.ReadText(in.file));
  EXPECT_EQ(end.code, -1);
  EXPECT_EQ(end.userEventId, 0xFFFFFFFFu);
  CEventDefinition after;
  EXPECT_FALSE(after.ReadText(in.file)); // end of file
}

TEST(EventText, EmptyTexts) {
  // Written, the next record's digits would follow the last length at once
  // (above); records with an empty severity name are never written.
  TextFile in("5l 6l 3l 0l 1l 0 0 7l 7l 2l 0l 0l 3 5abcError");
  CEventDefinition a, b;
  ASSERT_TRUE(a.ReadText(in.file));
  // The blank after the second 0 keeps this record's last length apart from the next record's 7.
  EXPECT_EQ(a.code, 5);
  EXPECT_EQ(a.userEventId, 6u);
  EXPECT_EQ(a.effectiveAlarms, 1u);
  EXPECT_EQ(a.description, "");
  ASSERT_TRUE(b.ReadText(in.file));
  EXPECT_EQ(b.description, "abc");
  EXPECT_EQ(b.severityName, "Error");
}

TEST(EventText, DamagedRecordsAreRefusedAndStoreNothing) {
  // The oversized code is 10 times 2^32, so its low 32 bits are all zero: a reader that just cut
  // it down would accept it as code 0.
  struct Case {
    const char *text, *why;
  } cases[] = {
      {"", "empty file"},
      {"5l 5l 4l 0l", "numbers cut short"},
      {"5 5l 4l 0l 0l 1 1ab", "no letter l"},
      {"5l 5l 4l 0l 0l -1 1ab", "negative length"},
      {"5l 5l 4l 0l 0l 4097 1ab", "length past 4096"},
      {"5l 5l 4l 0l 0l 99999999999 1ab", "length past any int"},
      {"5l 5l 5l 0l 0l 1 1ab", "priority 5"},
      {"5l 5l 4l 0l 0l 1 1a", "file ends in the severity name"},
      {"5l 5l 4l 0l 0l 10 1abc", "file ends in the description"},
      {"42949672960l 5l 4l 0l 0l 1 1ab", "code past 32 bits"},
      {"x", "no number"},
  };
  for (const Case &c : cases) {
    TextFile in(c.text);
    // Starts from a real entry, so that a field overwritten by a refused read shows up against
    // before.
    CEventDefinition d = DefaultEventDefinitions()[2];
    const CEventDefinition before = d;
    EXPECT_FALSE(d.ReadText(in.file)) << c.why;
    // Comparing through std::string compares the characters, not the pointers. In these two cases
    // the numbers and lengths are valid and the code is stored before the texts run out, so a
    // refused read can still leave a changed code behind.
    if (c.why == std::string("file ends in the severity name") ||
        c.why == std::string("file ends in the description")) {
      EXPECT_EQ(d.code, 5) << c.why; // the numbers were good
      EXPECT_EQ(d.severityName, before.severityName) << c.why;
    } else {
      EXPECT_EQ(d.code, before.code) << c.why;
      EXPECT_EQ(d.priority, before.priority) << c.why;
      EXPECT_EQ(d.description, before.description) << c.why;
    }
  }
}

TEST(EventText, ALineFeedEndsATextEarly) {
  // Texts are single lines; a line feed inside one ends its read as a
  // line read does, and the rest becomes the next text.
  TextFile in("5l 5l 4l 0l 0l 5 3a\nbcdef");
  CEventDefinition d;
  EXPECT_TRUE(d.ReadText(in.file));
  // The description may take 5 characters but stops after the line feed, which it keeps. The
  // severity name then takes its 3 from "bcdef", and "ef" stays unread.
  EXPECT_EQ(d.description, "a\n");
  EXPECT_EQ(d.severityName, "bcd");
}

TEST(EventText, ADescriptionThatStartsWithDigitsReadsBack) {
  CEventDefinition d = DefaultEventDefinitions()[2]; // priority 2, "Error"
  // "Error" has length 5, so the record holds "5512 bad blocks", which a plain number read would
  // take as a length of 5512.
  d.description = "512 bad blocks";
  CEventDefinition next = DefaultEventDefinitions()[3];
  TextFile in(Written([&](std::FILE *f) {
    d.WriteText(f);
    next.WriteText(f);
  }));
  EXPECT_NE(in.text_.find(" 5512 bad"), std::string::npos) << in.text_; // the length and the text run together
  CEventDefinition a, b;
  ASSERT_TRUE(a.ReadText(in.file));
  EXPECT_EQ(a.description, "512 bad blocks");
  EXPECT_EQ(a.severityName, "Error");
  // The second record reads correctly only if the first read consumed exactly its own characters.
  ASSERT_TRUE(b.ReadText(in.file));
  EXPECT_EQ(b.description, next.description);
}
