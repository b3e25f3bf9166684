// The statistics settings file: its bytes, a round trip, the checks that
// refuse a damaged or foreign file before anything is made, and a save
// that fails without losing the old file.
#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "clients/host/statistics/settings_file.h"
#include "tests/support/temp_dir.h"

namespace {

using host::DeviceSelector;
using host::StatItem;
using host::StatItemList;

// Encodes a fixed pair of items, compares the bytes with ones written out by hand, and decodes
// them again. The refusal test then overwrites single fields of the same encoding at fixed
// offsets, so the first item made by TwoItems, with its two selectors and 19-character name,
// decides where those offsets lie. Changing it means working out the expected bytes and the
// offsets anew. The last test saves over an old file under two conditions that make the save fail,
// and reads the old file back after each.
std::unique_ptr<StatItem> MakeItem(std::vector<DeviceSelector> selectors, std::string name, uint8_t colour,
                                   uint8_t pen, uint8_t operation, uint8_t flags) {
  auto item = std::make_unique<StatItem>();
  item->selectors = std::move(selectors);
  item->name = std::move(name);
  item->colour = colour;
  item->penStyle = pen;
  item->operation = operation;
  item->flags = flags;
  return item;
}

// The 300-character name needs both bytes of its length field (0x012C), which the first item's 19
// characters would not show.
StatItemList TwoItems() {
  StatItemList items;
  items.push_back(MakeItem({DeviceSelector::Physical(0, 1, 3), DeviceSelector::Physical(1, 1, 3)},
                           "Ctl0+Ctl1.Chn1.Tgt3", 4, 6, host::kOpWrites, 0x11));
  items.push_back(MakeItem({DeviceSelector::Logical(31, 255)}, std::string(300, 'n'), 12, 4, host::kOpRkbWkb, 0x24));
  // Graph Options fields are not kept.
  items[1]->visible = 0;
  // These values differ from the ones a loaded item must show (1, 1, 1.0 and 0), so a field that
  // did find its way into the file would be noticed.
  items[1]->yAutoscale = 0;
  items[1]->yUnit = 50;
  items[1]->yOffset = 7;
  return items;
}

std::vector<uint8_t> SettingsFileBytes(const std::string &s) { return {s.begin(), s.end()}; }

TEST(SettingsFile, LayoutAndRoundTrip) {
  const StatItemList items = TwoItems();
  const std::string bytes = *host::EncodeStatisticsSettings(600, items);
  // Header: title length 25, the title, period, count.
  const std::string header = std::string("\x19\x00", 2) + "Statistics Settings File." + std::string("\x58\x02\x00\x00", 4) +
                             std::string("\x02\x00", 2);
  ASSERT_EQ(bytes.substr(0, 33), header);
  // The explicit lengths keep the NUL bytes, and the literal stops before the name because "\x00"
  // followed by "C" would read as one hex escape. In 0x20 the upper three bits hold channel 1 and
  // the lower five controller 0; target 3 and 0xFF for the drive follow. 0x13 is the name's 19
  // characters.
  const std::string first = std::string("\x02\x00\x20\x03\xFF\x21\x03\xFF\x13\x00", 10) + "Ctl0+Ctl1.Chn1.Tgt3" +
                            std::string("\x04\x06\x03\x00\x11", 5);
  EXPECT_EQ(bytes.substr(33, first.size()), first);

  const auto loaded = host::DecodeStatisticsSettings(SettingsFileBytes(bytes));
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->periodSeconds, 600u);
  ASSERT_EQ(loaded->items.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    const StatItem &a = *items[i], &b = *loaded->items[i];
    EXPECT_EQ(b.selectors, a.selectors);
    EXPECT_EQ(b.name, a.name);
    EXPECT_EQ(std::vector<uint8_t>({b.colour, b.penStyle, b.operation, b.itemKind, b.flags}),
              std::vector<uint8_t>({a.colour, a.penStyle, a.operation, a.itemKind, a.flags}));
  }
  const StatItem &back = *loaded->items[1];
  // An item's record has no width of its own: pen style 4 gives 1 and pen style 6 gives 2.
  EXPECT_EQ(back.PenWidth(), 1);
  EXPECT_EQ(loaded->items[0]->PenWidth(), 2);
  EXPECT_EQ(std::make_tuple(back.visible, back.yAutoscale, back.yUnit, back.yOffset),
            std::make_tuple(uint8_t(1), uint8_t(1), 1.0f, int32_t(0)));

  // No items: the 33-byte header alone.
  const std::string empty = *host::EncodeStatisticsSettings(7, {});
  EXPECT_EQ(empty.size(), 33u);
  const auto none = host::DecodeStatisticsSettings(SettingsFileBytes(empty));
  ASSERT_TRUE(none);
  EXPECT_EQ(none->periodSeconds, 7u);
  EXPECT_TRUE(none->items.empty());
}

TEST(SettingsFile, DamagedOrForeignFilesAreRefusedWhole) {
  const std::string good = *host::EncodeStatisticsSettings(5, TwoItems());
  // Offsets in good: title 2, period 27, count 31, first item 33 (selectors
  // 35, name length 41, name 43, colour 62, pen 63, operation 64).
  const auto with = [&](size_t at, std::string bytes) {
    std::string s = good;
    // Overwrites without changing the length, so one field is damaged and the offsets after it
    // still hold.
    s.replace(at, bytes.size(), bytes);
    return s;
  };
  struct Case {
    const char *what;
    std::string bytes;
  };
  // Several values sit just past an accepted one: period 601 after 600, colour 13 after 12, a
  // count of 3 for two items. Pen style 5 lies between the accepted 4 and 6, so an upper limit
  // alone would not refuse it. The title of 24 characters has a matching length and a whole
  // remainder, which leaves the title itself as the only reason to refuse.
  const Case cases[] = {
      {"empty", ""},
      {"title length past the end", std::string("\xFF\xFF", 2) + "Statistics"},
      {"other title", with(2, "Statistics Settings File!")},
      {"title of other length", std::string("\x18\x00", 2) + "Statistics Settings File" + good.substr(27)},
      {"cut in the period", good.substr(0, 29)},
      {"period 0", with(27, std::string("\x00\x00\x00\x00", 4))},
      {"period 601", with(27, std::string("\x59\x02\x00\x00", 4))},
      {"more items than the file holds", with(31, std::string("\x03\x00", 2))},
      {"selector count past the end", with(33, std::string("\xFF\x7F", 2))},
      {"name length past the end", with(41, std::string("\xFF\xFF", 2))},
      {"colour 13", with(62, "\x0D")},
      {"pen style 5", with(63, "\x05")},
      {"operation 11", with(64, "\x0B")},
      {"last item cut", good.substr(0, good.size() - 1)},
  };
  for (const Case &c : cases) EXPECT_FALSE(host::DecodeStatisticsSettings(SettingsFileBytes(c.bytes))) << c.what;
  EXPECT_TRUE(host::DecodeStatisticsSettings(SettingsFileBytes(good + "trailing"))) << "bytes after the items";

  kivtest::TempDir dir;
  host::StatisticsSettings out;
  out.periodSeconds = 42;
  // Index 6 is the period of 601, so a case inserted before it changes which file is written here.
  ASSERT_TRUE(kivtest::write_file(dir.file("bad.ksf"), cases[6].bytes));
  EXPECT_EQ(host::OpenStatisticsSettings(dir.file("bad.ksf"), out), host::SettingsFileResult::kNotSettings);
  EXPECT_EQ(host::OpenStatisticsSettings(dir.file("missing.ksf"), out), host::SettingsFileResult::kCannotOpen);
  EXPECT_EQ(out.periodSeconds, 42u) << "untouched on failure";
}

// A save under a file-size limit below the new file's size, in a child (the
// limit holds for the whole process): 0 when the save reports the failed
// write and the old file is whole.
int SaveUnderLimit(const std::string &path, const std::string &old) {
  // The signal's default action would end the child; ignored, it lets the write return an error
  // that the save can report.
  std::signal(SIGXFSZ, SIG_IGN);
  // 100 bytes lie between the old file's 33 and the new one's 379 (33 for the header, 34 and 312
  // for the items), so the write fails partway.
  const rlimit limit{100, 100};
  setrlimit(RLIMIT_FSIZE, &limit);
  const auto result = host::SaveStatisticsSettings(path, 5, TwoItems());
  if (result != host::SettingsFileResult::kWriteFailed) return 10 + int(result);
  return kivtest::read_file(path) == old ? 0 : 20;
}

TEST(SettingsFile, FailedSavesKeepTheOldFile) {
  kivtest::TempDir dir;
  const std::string path = dir.file("kept.ksf");
  ASSERT_EQ(host::SaveStatisticsSettings(path, 9, {}), host::SettingsFileResult::kDone);
  const std::string old = kivtest::read_file(path);
  ASSERT_EQ(old.size(), 33u);
  // The limit cannot be lifted again for the test itself, hence the child. _exit leaves it without
  // running the exit handlers inherited from the parent.
  EXPECT_EXIT(_exit(SaveUnderLimit(path, old)), ::testing::ExitedWithCode(0), "");

  // A folder that takes no new file: the save cannot open its file.
  ASSERT_EQ(::chmod(dir.path().c_str(), 0500), 0);
  // Root is not bound by the folder's mode, so the check would not hold there. The old file stays
  // writable, so kCannotOpen shows that a save needs a new file in the folder.
  if (::geteuid() != 0) {
    EXPECT_EQ(host::SaveStatisticsSettings(path, 5, TwoItems()), host::SettingsFileResult::kCannotOpen);
    EXPECT_EQ(kivtest::read_file(path), old);
  }
  ::chmod(dir.path().c_str(), 0700);

  host::StatisticsSettings out;
  ASSERT_EQ(host::OpenStatisticsSettings(path, out), host::SettingsFileResult::kDone);
  EXPECT_EQ(out.periodSeconds, 9u);
}

} // namespace
