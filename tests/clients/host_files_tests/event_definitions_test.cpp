// kiv2cl's working event table with its ".kef" file and "EVENTDEF.TXT"
// listing: defaults, the stored example, round trips, damaged files, the
// lookups and a copy-back while the listener looks events up.
#include <atomic>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <thread>

#include "clients/common/events/event_catalogue.h"
#include "clients/common/events/event_source.h"
#include "clients/host/files/event_definitions.h"
#include "tests/clients/support/client_test_support.h"
#include "tests/support/process.h"

using namespace host;
using common::CEventDefinition;
using kivtest::read_file;
using kivtest::TempDir;
using kivtest::write_file;

namespace {

// Bits 16 to 21, which is the decimal 4128768 seen in the stored records.
constexpr uint32_t kAllUseGlobal = 0x3F0000;
// 4294967295 is -1 as an unsigned 32-bit number, the code that marks the end entry. Both text
// lengths are 0, so nothing follows them.
const std::string kEndRecord = "4294967295l 4294967295l 0l 0l 0l 0 0";

struct LoadedDefinitions {
  std::vector<std::string> notices;
  std::vector<CEventDefinition> table;
};

// The working table is shared by the whole process. Loading resets it to the catalogue before the
// file is applied, so a test that starts with Load does not see the edits of an earlier one. The
// returned table is a copy and does not follow later changes.
LoadedDefinitions Load(const std::string &path, bool reminder = true) {
  LoadedDefinitions l;
  LoadEventDefinitions(path, reminder, [&](const std::string &p) { l.notices.push_back(p); });
  l.table = EventDefinitionTableCopy();
  return l;
}

// One record's text form.
std::string Record(uint32_t code, uint32_t user_id, uint32_t priority, const std::string &description,
                   const std::string &severity) {
  // Five numbers with an "l" suffix, the two text lengths, then both texts without a separator.
  // Record(2, 902, 3, "Spare added", "Warning") gives "2l 902l 3l 4128768l 0l 11 7Spare
  // addedWarning". The lengths alone tell where a text ends.
  return std::to_string(code) + "l " + std::to_string(user_id) + "l " + std::to_string(priority) + "l 4128768l 0l " +
         std::to_string(description.size()) + " " + std::to_string(severity.size()) + description + severity;
}

// Compares the seven values a record carries. Cause and address format are not in the file, so
// they are left out here and checked separately where they matter.
bool SameStoredFields(const CEventDefinition &a, const CEventDefinition &b) {
  return a.code == b.code && a.userEventId == b.userEventId && a.priority == b.priority &&
         a.alarmEnables == b.alarmEnables && a.effectiveAlarms == b.effectiveAlarms &&
         a.description == b.description && a.severityName == b.severityName;
}

// The catalogue as the reset leaves it: 768 entries with the use-global bits.
bool IsDefaultTable(const std::vector<CEventDefinition> &t) {
  const auto &catalogue = common::DefaultEventDefinitions();
  if (t.size() != kEventTableSize) return false;
  for (size_t i = 0; i < t.size(); ++i) {
    // Slots behind the catalogue must look like a default-constructed entry, apart from the
    // use-global bits added below.
    CEventDefinition want = i < catalogue.size() ? catalogue[i] : CEventDefinition();
    want.alarmEnables |= kAllUseGlobal;
    if (!SameStoredFields(t[i], want) || t[i].cause != want.cause || t[i].addressFormat != want.addressFormat)
      return false;
  }
  return true;
}

} // namespace

TEST(HostEventDefinitions, WithoutAUsableFileTheCatalogueStands) {
  TempDir dir;
  // The record itself is well formed, so the wrong fourth header character is the sole reason to
  // refuse it. If it were read, slot 0 would show user id 77.
  write_file(dir.file("foreign.kef"), "012X" + Record(1, 77, 0, "x", "Critical"));
  write_file(dir.file("short.kef"), "01");
  for (const char *name : {"missing.kef", "foreign.kef", "short.kef"}) {
    LoadedDefinitions l = Load(dir.file(name));
    EXPECT_TRUE(l.notices.empty()) << name;
    EXPECT_TRUE(IsDefaultTable(l.table)) << name;
  }
  EXPECT_EQ(Load(dir.file("missing.kef")).table[253].code, -1);

  // A failed lookup by code returns the end entry with its slot index, so the caller still has
  // texts to show.
  CEventDefinition unknown = FindEventDefinition(99999);
  EXPECT_EQ(unknown.description, "Unknown");
  EXPECT_EQ(unknown.severityName, "Critical");
  EXPECT_EQ(unknown.slotIndex, 253u);
  CEventDefinition rebuild = FindEventDefinition(7);
  EXPECT_EQ(rebuild.description, "Rebuild is over.");
  EXPECT_EQ(rebuild.slotIndex, 6u);
  // The lookup by user id does not stop at the end entry as the one by code does. Id 0 therefore
  // matches an unused entry and yields its code -1, while 0xFFFF means that no slot has the id.
  EXPECT_EQ(EventCodeFromUserId(12), 12);
  EXPECT_EQ(EventCodeFromUserId(0), -1); // the first free entry
  EXPECT_EQ(EventCodeFromUserId(70000), 0xFFFF);
}

TEST(HostEventDefinitions, TheStoredExampleReadsAndEndsTheTable) {
  TempDir dir;
  const std::string path = dir.file("kiv2cl.kef");
  // The first record is written out by hand to pin the file form independently of Record. In "39
  // 11A physical", 39 is the length of the description, 11 that of "Information", and the text
  // starts right after the second length.
  write_file(path, "012K1l 1l 4l 4128768l 0l 39 11A physical disk has been placed online.Information" + Record(2, 902, 3, "Spare added", "Warning") + kEndRecord);
  LoadedDefinitions l = Load(path);
  EXPECT_EQ(l.notices, std::vector<std::string>{path});
  EXPECT_EQ(l.table[0].description, "A physical disk has been placed online.");
  EXPECT_EQ(l.table[0].alarmEnables, kAllUseGlobal);
  EXPECT_EQ(l.table[1].userEventId, 902u);
  EXPECT_EQ(l.table[1].severityName, "Warning");
  EXPECT_EQ(l.table[1].cause, common::DefaultEventDefinitions()[1].cause); // tied to the catalogue by position
  // Entry 2 is the end entry now, with the catalogue's texts of that index.
  EXPECT_EQ(l.table[2].code, -1);
  // The end record replaced the numbers of slot 2, so the table now holds two events and the
  // remaining catalogue entries are out of reach for a lookup by code.
  EXPECT_EQ(l.table[2].userEventId, 0xFFFFFFFFu);
  EXPECT_EQ(l.table[2].description, common::DefaultEventDefinitions()[2].description);
  CEventDefinition later = FindEventDefinition(7); // behind the end entry: not found
  EXPECT_EQ(later.code, -1);
  EXPECT_EQ(later.slotIndex, 2u);
  EXPECT_EQ(EventCodeFromUserId(902), 2);

  // The same usable file without the reminder must not call back.
  EXPECT_TRUE(Load(path, false).notices.empty());
}

TEST(HostEventDefinitions, SavedDefinitionsReadBackAndTheListingMatches) {
  TempDir dir;
  const std::string kef = dir.file("kiv2cl.kef");
  // A missing file puts the plain catalogue into the working table, which the golden listing
  // depends on.
  Load(dir.file("none.kef"));
  ASSERT_EQ(SaveEventDefinitions(kef, dir.path()), 0);
  // The listing of the catalogue, checked by eye once and kept.
  EXPECT_EQ(read_file(dir.file("EVENTDEF.TXT")), read_file(kivtest::source_dir() + "/tests/clients/host_files_tests/EVENTDEF.golden.txt"));
  const std::string listing = read_file(dir.file("EVENTDEF.TXT"));
  // The search starts before the final newline, so it finds the one that ends the line above and
  // the substring is the last line alone.
  EXPECT_EQ(listing.substr(listing.rfind('\n', listing.size() - 2) + 1),
            "4294967295    4294967295           0    Critical            Unknown\n");

  // Edit every stored field of some entries, and the end entry's numbers.
  std::vector<CEventDefinition> edited = EventDefinitionTableCopy();
  edited[0].userEventId = 5000;
  edited[0].priority = 1;
  edited[0].severityName = "Serious";
  edited[0].alarmEnables = 0x3F003F;
  edited[0].effectiveAlarms = 0x25;
  // In the stored form a description follows the severity length directly, so these leading digits
  // touch the digits of that length. The text must still come back unchanged.
  edited[1].description = "12 drives\tand a tab";
  edited[2].description = "";
  // The end entry keeps its numbers in the file but not its texts: id 4242 returns, while the
  // description falls back to the catalogue's "Unknown".
  edited[253].userEventId = 4242;
  edited[253].description = "not stored";
  // Index -1 copies the table as a whole, including the end entry; an index from 0 up names a
  // single slot.
  CopyIntoEventDefinitionTable(edited, -1);
  ASSERT_EQ(SaveEventDefinitions(kef, std::nullopt), 0);
  LoadedDefinitions back = Load(kef);
  for (size_t i = 0; i < 253; ++i) EXPECT_TRUE(SameStoredFields(back.table[i], edited[i])) << i;
  EXPECT_EQ(back.table[253].userEventId, 4242u);
  EXPECT_EQ(back.table[253].description, "Unknown");
  EXPECT_EQ(FindEventDefinition(1).userEventId, 5000u);
}

TEST(HostEventDefinitions, DamagedRecordsStopTheReadingAndKeepTheDefaults) {
  TempDir dir;
  // Two good records, then a damaged third, then a good fourth in most cases. A reader that
  // skipped the damage and went on would put id 504 into the table.
  const std::string good = "012K" + Record(1, 501, 4, "one", "Information") + Record(2, 502, 4, "two", "Information");
  const std::string rest = Record(4, 504, 4, "four", "Information") + kEndRecord;
  // The first two lengths and the last one cannot be met by the text that is left. The "priority
  // 9" record can be split into its fields, but its value is refused, and that ends the reading
  // just the same.
  struct {
    const char *what;
    std::string damage;
  } cases[] = {
      {"negative length", "3l 503l 4l 0l 0l -1 5three" + rest},
      {"huge length", "3l 503l 4l 0l 0l 5000 5three" + rest},
      {"priority 9", Record(3, 503, 9, "three", "Whatever") + rest},
      {"not numbers", "3l x" + rest},
      {"file ends in a text", "3l 503l 4l 0l 0l 50 5three"},
  };
  for (const auto &c : cases) {
    write_file(dir.file("kiv2cl.kef"), good + c.damage);
    LoadedDefinitions l = Load(dir.file("kiv2cl.kef"));
    // Records ahead of the damage stay in force, so a damaged file is used in part and not
    // rejected as a whole.
    EXPECT_EQ(l.table[1].userEventId, 502u) << c.what;
    EXPECT_EQ(l.table[2].userEventId, 3u) << c.what;                // the catalogue's
    EXPECT_EQ(l.table[3].userEventId, 4u) << c.what;                // reading stopped
    EXPECT_EQ(l.table[253].code, -1) << c.what;                     // the end entry stays
    EXPECT_EQ(FindEventDefinition(99999).description, "Unknown") << c.what;
  }
}

TEST(HostEventDefinitions, SlotsPastTheCatalogueAndAFullTable) {
  TempDir dir;
  std::string text = "012K";
  // Code and user id differ on purpose: slot 300 has code 1300 and id 300, so a lookup that used
  // the wrong field would fail. Filling all 768 slots also overwrites the end entry at 253.
  for (uint32_t i = 0; i < kEventTableSize; ++i) text += Record(1000 + i, i, 2, "event " + std::to_string(i), "Error");
  text += kEndRecord; // a 769th record is not read
  write_file(dir.file("kiv2cl.kef"), text);
  LoadedDefinitions l = Load(dir.file("kiv2cl.kef"));
  EXPECT_EQ(l.table[767].code, 1767);

  CEventDefinition late = FindEventDefinition(1300);
  EXPECT_EQ(late.slotIndex, 300u);
  EXPECT_EQ(late.description, "event 300");
  // Slots behind the catalogue have no entry of their own there, so the call hands back a stand-by
  // one with unknown cause and action.
  const CEventDefinition &source = CatalogueEntryOfSlot(late.slotIndex);
  EXPECT_EQ(source.addressFormat, 0u);
  EXPECT_EQ(source.cause, "Unknown");
  EXPECT_EQ(source.action, "Unknown");
  EXPECT_EQ(CatalogueEntryOfSlot(0).addressFormat, common::DefaultEventDefinitions()[0].addressFormat);

  // No end entry: an unknown code gets the catalogue's.
  CEventDefinition unknown = FindEventDefinition(5);
  // Code 5 went away with the catalogue's entries. The returned slot index is 768, one past the
  // last slot, so it must not be used to index the table; CatalogueEntryOfSlot accepts it.
  EXPECT_EQ(unknown.code, -1);
  EXPECT_EQ(unknown.description, "Unknown");
  EXPECT_EQ(unknown.slotIndex, kEventTableSize);
  EXPECT_EQ(CatalogueEntryOfSlot(unknown.slotIndex).addressFormat, 0u);
  EXPECT_EQ(EventCodeFromUserId(767), 1767);
  EXPECT_EQ(EventCodeFromUserId(768), 0xFFFF);

  ASSERT_EQ(SaveEventDefinitions(dir.file("kiv2cl.kef"), dir.path()), 0);
  const std::string listing = read_file(dir.file("EVENTDEF.TXT"));
  // One heading line and one line for each slot. With no end entry in the table, no line shows
  // 4294967295.
  EXPECT_EQ(std::count(listing.begin(), listing.end(), '\n'), 1 + 768);
  EXPECT_EQ(listing.find("4294967295"), std::string::npos);
}

TEST(HostEventDefinitions, CopiesKeepToTheTables) {
  Load("/nonexistent/kiv2cl.kef");
  std::vector<CEventDefinition> editor(kEventTableSize);
  editor[300].description = "marker";
  // 768 and 1000 lie past the table, -2 is no valid index, and 253 is the end entry. None may
  // copy; had one been taken for a whole copy, editor[0] would hold code 1.
  for (int index : {768, -2, 253, 1000}) {
    CopyFromEventDefinitionTable(editor, index);
    EXPECT_EQ(editor[0].code, -1) << index;
  }
  CopyFromEventDefinitionTable(editor, 5);
  EXPECT_EQ(editor[5].code, 6);
  EXPECT_EQ(editor[4].code, -1);
  CopyFromEventDefinitionTable(editor, -1);
  EXPECT_EQ(editor[252].code, common::DefaultEventDefinitions()[252].code);
  EXPECT_EQ(editor[253].code, -1);
  EXPECT_EQ(editor[300].description, "marker"); // behind the end entry: left alone

  // The editor's "Default" of one entry comes from the catalogue.
  editor[10].description = "edited";
  common::CopyEventDefinitions(editor, common::DefaultEventDefinitions(), 10);
  EXPECT_EQ(editor[10].description, common::DefaultEventDefinitions()[10].description);
  editor[10].userEventId = 77;
  CopyIntoEventDefinitionTable(editor, 10);
  EXPECT_EQ(EventCodeFromUserId(77), editor[10].code);
  // A short source is read no further than its size.
  std::vector<CEventDefinition> two(2, common::DefaultEventDefinitions()[0]);
  CopyIntoEventDefinitionTable(two, -1);
  EXPECT_EQ(EventDefinitionTableCopy()[1].code, 1);
  EXPECT_EQ(EventDefinitionTableCopy()[2].code, 3);
}

TEST(HostEventDefinitions, AFailedSaveKeepsTheOldFiles) {
  TempDir dir;
  const std::string kef = dir.file("kiv2cl.kef");
  Load(kef);
  ASSERT_EQ(SaveEventDefinitions(kef, dir.path()), 0);
  const std::string old_kef = read_file(kef), old_listing = read_file(dir.file("EVENTDEF.TXT"));

  // The new contents have to differ from the saved ones, or an overwritten file would go unnoticed
  // below.
  std::vector<CEventDefinition> edited = EventDefinitionTableCopy();
  edited[0].description = "changed";
  CopyIntoEventDefinitionTable(edited, -1);
  // Writes past 1 KB fail (this test runs in a process of its own).
  struct rlimit old_limit{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
  struct rlimit small = old_limit;
  // Lowering just the soft limit leaves the hard one in place, so the old value can be set again
  // afterwards.
  small.rlim_cur = 1024;
  // Passing the limit raises SIGXFSZ, which ends the process by default. Once ignored, the write
  // fails with EFBIG instead.
  auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  int rc = SaveEventDefinitions(kef, dir.path());
  // The limit goes back before the handler, so no write can meet the small limit while the signal
  // is deadly again.
  setrlimit(RLIMIT_FSIZE, &old_limit);
  std::signal(SIGXFSZ, old_handler);

  EXPECT_EQ(rc, EFBIG);
  EXPECT_EQ(read_file(kef), old_kef);
  EXPECT_EQ(read_file(dir.file("EVENTDEF.TXT")), old_listing);
  // The two entries are the definitions and the listing.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2); // no temporary left
}

// Two threads share the working table: this one replaces it as a whole while the other looks up
// code 12. Each lookup must return one of the two texts complete, never a mixture or a text whose
// storage has been released.
TEST(HostEventDefinitions, ACopyBackWhileTheListenerLooksUp) {
  Load("/nonexistent/kiv2cl.kef");
  std::vector<CEventDefinition> a = EventDefinitionTableCopy(), b = a;
  for (auto &d : b)
    if (d.code != -1) d.description = std::string(200, 'b'); // texts that need their own storage
  std::atomic<bool> done{false};
  std::atomic<int> bad{0};
  std::thread listener([&] {
    while (!done) {
      CEventDefinition d = FindEventDefinition(12);
      if (d.description != a[11].description && d.description != b[11].description) ++bad;
    }
  });
  // Pass 0 writes b and pass 499 writes a, so the catalogue's texts are back in the table at the
  // end.
  for (int i = 0; i < 500; ++i) CopyIntoEventDefinitionTable(i % 2 ? a : b, -1);
  // The listener loops until this is set, so it has to come before the join.
  done = true;
  listener.join();
  EXPECT_EQ(bad, 0);
}

// The arguments after the index are controller 1, the data, channel 2, target 3 and logical drive
// 5; the index selects which of them appear. For index 14 the previous address is built from the
// four arguments, 1,2,3,5, and the current one from the data bytes, lowest first: 0x04030201 gives
// 1,2,3,4.
TEST(HostEventDefinitions, EventSources) {
  struct {
    uint32_t index;
    uint32_t data;
    const char *text;
  } cases[] = {
      {2, 0, "ctl: 1 logdrv: 5 "},
      {11, 0xBEEF, "ctl: 1 param: 0xbeef "},
      {14, 0x04030201, "wayvane: Prev HBTL: 1,2,3,5 Curr HBTL: 1,2,3,4 "},
      {16, 0xDEADBEEF, "ctl: 1 Version: 2.03-05 Param: 0xdeadbeef "},
      {1, 0, "ctl: 1 chn: 2 tgt: 3 "},
      {17, 0, "   "},
  };
  for (const auto &c : cases) EXPECT_EQ(common::FormatEventSource(c.index, 1, c.data, 2, 3, 5), c.text) << c.index;
}
