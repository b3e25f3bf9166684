// The interference harness on its own: the walks a seed makes, the shrinker,
// the write promise over holdings made by hand and a data folder's trouble.
#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

#include "tests/support/data_folder_trouble.h"
#include "tests/support/interference.h"
#include "tests/support/temp_dir.h"
#include "tests/support/write_invariant.h"

namespace {

using namespace kivtest::interference;

// The weights add up to 6, so open takes about half the draws, apply a third and event a sixth.
// The order counts too: a step stores its kind's position here, and the first test reads index 2
// as never and 3 as event.
const std::vector<StepKind> kTable = {{"open", 3}, {"apply", 2}, {"never", 0}, {"event", 1, true}};

TEST(InterferenceWalks, ASeedAlwaysGivesTheSameStepsAndNeverAWeightlessKind) {
  const StepList a = Generate(kTable, 42, 200), b = Generate(kTable, 42, 200), c = Generate(kTable, 43, 200);
  EXPECT_EQ(a, b);
  EXPECT_NE(a, c);
  size_t counts[4] = {};
  for (const Step &s : a) ++counts[s.kind];
  EXPECT_EQ(counts[2], 0u);
  EXPECT_GT(counts[0], counts[3]) << "weights steer the draw";
  EXPECT_EQ(Parse(kTable, Describe(kTable, a)), a) << "a printed list reads back";
  EXPECT_EQ(Describe(kTable, {Named(kTable, "event", 0x1f), Named(kTable, "never")}), "event#1f, never#0");
  EXPECT_THROW(Parse(kTable, "open#zz"), std::invalid_argument);
  EXPECT_THROW(Named(kTable, "close"), std::invalid_argument);
  EXPECT_TRUE(Generate({{"x", 0}}, 1, 5).empty());
}

TEST(InterferenceWalks, TheShrinkerKeepsOnlyTheStepsThatFailTogether) {
  // Fails while an "event" with argument 7 comes before an "apply" with argument 9.
  const Step event = Named(kTable, "event", 7), apply = Named(kTable, "apply", 9);
  // Steps compare by kind and argument, so a drawn event with another argument does not count. The
  // second search starts at the first match: event, open, apply fails, while apply, event does
  // not.
  auto fails = [&](const StepList &s) {
    const auto e = std::find(s.begin(), s.end(), event);
    return e != s.end() && std::find(e, s.end(), apply) != s.end();
  };
  StepList walk = Generate(kTable, 5, 30);
  walk.insert(walk.begin() + 4, event);
  // The list holds 32 steps now, with event at index 4 and apply at 20. They stand in different
  // halves of 16, so dropping either half loses one of them and smaller chunks have to be tried.
  walk.insert(walk.begin() + 20, apply);
  size_t tries = 0;
  const StepList shortest = Shrink(walk, [&](const StepList &s) { return ++tries, fails(s); });
  EXPECT_EQ(shortest, (StepList{event, apply}));
  EXPECT_LE(tries, 200u);
  // A budget too small still returns a failing list.
  const StepList cut = Shrink(walk, fails, 6);
  EXPECT_TRUE(fails(cut));
  EXPECT_LT(cut.size(), walk.size());
}

// Drives made here share their last three values, so two of them can differ only in number, RAID
// level, members and start.
LogicalDrive Drive(int number, int raid, std::vector<Address> members, uint64_t start = 0) {
  return {number, raid, std::move(members), start, 1000, 1000 * 2, "online"};
}

Outcome Said(Told told, std::string copy = "", bool wizard_open = false, bool hung = false) {
  Outcome o;
  o.told = told;
  o.saved_copy = std::move(copy);
  o.wizard_open = wizard_open;
  o.hung = hung;
  return o;
}

// Each case joins three holdings with a plan and what was told. The case names give the holdings'
// order: as the client read them, as they stood before the write, as they stand after it. In {two,
// other, fresh} LD5 first shows up in the second, so its absence from the third is a loss.
TEST(WritePromise, EachBrokenPromiseIsNamed) {
  Holding two;
  two.drives = {Drive(0, 5, {{0, 0, 0}, {0, 1, 0}, {0, 2, 0}}), Drive(1, 1, {{0, 3, 0}, {0, 4, 0}})};
  two.spares = {{1, 0, 0}};
  // The variants start as copies of two, so each differs from it only by the edit that follows;
  // two must be complete by now.
  Holding other = two; // another writer's LD5 beside them
  other.drives.push_back(Drive(5, 0, {{1, 2, 0}}));
  Holding added = two; // a RAID 1 on the spare and a free disk, the spare gone
  added.drives.push_back(Drive(2, 1, {{1, 0, 0}, {1, 2, 0}}));
  added.spares.clear();
  Holding grown = two; // LD0 grown onto 1:2
  grown.drives[0] = Drive(0, 5, {{0, 0, 0}, {0, 1, 0}, {0, 2, 0}, {1, 2, 0}});
  Holding grown_twice = two; // LD0 grown onto 1:1 as well, which the page no longer showed
  grown_twice.drives[0] = Drive(0, 5, {{0, 0, 0}, {0, 1, 0}, {0, 2, 0}, {1, 1, 0}, {1, 2, 0}});
  Holding fresh; // New Configuration: one RAID 5 over everything
  fresh.drives = {Drive(0, 5, {{0, 0, 0}, {0, 1, 0}, {0, 2, 0}, {0, 3, 0}, {0, 4, 0}, {1, 0, 0}})};
  kivtest::TempDir dir;
  const std::string copy = dir.file("held.kcf");
  // A case that names this copy passes only if the file exists. gone.kcf is never created, so the
  // case naming it breaks the promise.
  ASSERT_TRUE(kivtest::write_file(copy, "x"));

  Plan add_raid1;
  add_raid1.added = {{1, {}}};
  Plan chose_spare = add_raid1;
  // With this plan the holding added is accepted; with add_raid1 alone it is not, because its new
  // RAID 1 takes 1:0 from the spares without the plan having chosen it.
  chose_spare.chosen_spares = {{1, 0, 0}};
  Plan expand;
  expand.changed = {0, 1};
  // These are the disks LD0 may end up on. grown uses exactly these four and passes; grown_twice
  // also has 1:1, which is not listed, and is named for it.
  expand.grown_within = {{0, {{0, 0, 0}, {0, 1, 0}, {0, 2, 0}, {1, 2, 0}}}};
  Plan clear_all;
  clear_all.clears = true;
  clear_all.added = {{5, {}}};
  const struct {
    const char *name;
    Moment m;
    Plan plan;
    Outcome said;
    std::vector<std::string> broken; // the first sentence of each
  } cases[] = {
      {"written as planned", {two, two, added}, chose_spare, Said(Told::kWritten), {}},
      {"spare taken", {two, two, added}, add_raid1, Said(Told::kWritten), {"hot spare 1:0 taken into LD2"}},
      {"success, nothing written", {two, two, two}, add_raid1, Said(Told::kWritten),
       {"a success box with nothing written", "the planned drive"}},
      {"new configuration over what was read", {two, two, fresh}, clear_all, Said(Told::kWritten), {}},
      {"new configuration over another writer's drive", {two, other, fresh}, clear_all, Said(Told::kWritten),
       {"LD5 lost"}},
      {"another writer's drive deleted by an Add", {two, other, added}, chose_spare, Said(Told::kWritten), {"LD5 lost"}},
      {"nothing changed, and so it is", {two, two, two}, add_raid1, Said(Told::kNothingChanged, copy), {}},
      {"nothing changed, copy missing", {two, two, two}, add_raid1,
       Said(Told::kNothingChanged, dir.file("gone.kcf")), {"the copy named"}},
      {"nothing told, yet written", {two, two, added}, add_raid1, Said(Told::kNothing), {"nothing was told"}},
      {"changed by another, wizard closed", {two, other, other}, add_raid1, Said(Told::kChangedByOther), {}},
      {"changed by another, wizard open", {two, other, other}, add_raid1,
       Said(Told::kChangedByOther, "", true), {"the wizard stays open"}},
      {"changed by another, when nothing changed", {two, two, two}, add_raid1, Said(Told::kChangedByOther),
       {"a change by another writer was told, yet nothing changed"}},
      {"may hold nothing, copy kept", {two, two, Holding{}}, clear_all, Said(Told::kMayHoldNothing, copy), {}},
      {"grown as the array showed", {two, two, grown}, expand, Said(Told::kWritten), {}},
      {"grown onto a disk the array did not show", {two, two, grown_twice}, expand, Said(Told::kWritten),
       {"LD0 grown onto 1:1"}},
      {"hang", {two, two, two}, add_raid1, Said(Told::kNothing, "", false, true), {"the program did not answer"}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::string> broken = Violations(c.m, c.plan, c.said);
    if (c.broken.empty()) {
      EXPECT_TRUE(broken.empty()) << testing::PrintToString(broken);
      continue;
    }
    // A case with broken promises yields one entry more than it lists: "success, nothing written"
    // lists two and must get three. A mismatch ends the test here, before the loop could index
    // past the end.
    ASSERT_EQ(broken.size(), c.broken.size() + 1) << testing::PrintToString(broken); // and the box
    for (size_t i = 0; i < c.broken.size(); ++i) EXPECT_EQ(broken[i].rfind(c.broken[i], 0), 0u) << broken[i];
  }
}

TEST(WritePromise, RefusalsNoInjectionExplainsAreNamed) {
  auto mailbox = [](int sub_opcode, uint32_t status, std::string why = "") {
    JournalEntry e;
    e.kind = "mailbox";
    e.bytes.assign(32, 0);
    e.bytes[2] = 0x20;
    // The sub-opcodes used here, up to 199, fit this one byte, and SubOpcode() must read them back
    // for is_write to tell writes from the rest.
    e.bytes[21] = uint8_t(sub_opcode);
    e.status = status;
    e.why = std::move(why);
    return e;
  };
  const std::vector<JournalEntry> journal = {
      mailbox(192, 0),                              // a write done
      mailbox(192, 0x02098104),                     // the injected refusal
      mailbox(199, 0x02098155),                     // an expansion the controller refused
      mailbox(3, 0x02098124),                       // a read past the last device: no write
      mailbox(193, 0x02098105),                     // a delete refused without a status of its own
      mailbox(13, 0x0209812a, "no such address"),   // any command refused with a reason
  };
  const auto is_write = [](const JournalEntry &e) { return e.SubOpcode() >= 192; };
  std::vector<uint16_t> named;
  // The last argument lists 0x8104 as injected, which explains the second entry.
  // ControllerStatus() gives the low 16 bits, so 0x02098155 is named as 0x8155. Sub-opcode 13 is
  // no write by is_write, yet that entry is named because it carries a reason. The result keeps
  // the journal's order.
  for (const JournalEntry &e : UnexplainedRefusals(journal, is_write, {0x8104})) named.push_back(e.ControllerStatus());
  EXPECT_EQ(named, (std::vector<uint16_t>{0x8155, 0x8105, 0x812a}));
  JournalEntry cdb = mailbox(199, 0x02098155);
  // Byte 21 still holds 199, so the -1 can come only from the kind.
  cdb.kind = "cdb";
  EXPECT_EQ(cdb.SubOpcode(), -1) << "only a mailbox carries a sub-opcode";
}

TEST(WritePromise, ABoxThatComesBackWithNothingBetweenIsNamed) {
  Outcome refused = Said(Told::kChangedByOther), written = Said(Told::kWritten);
  refused.box = "changed since you read it";
  written.box = "written";
  EXPECT_NE(RepeatedBox(refused, refused, false), "");
  EXPECT_EQ(RepeatedBox(refused, refused, true), "") << "an event between may bring it again";
  EXPECT_EQ(RepeatedBox(refused, written, false), "");
}

// Writes a file of size bytes; 0 or the errno of the first failure.
int WriteFile(const std::string &path, size_t size) {
  // O_TRUNC empties an existing file first, so the same path can be written again with another
  // size.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return errno;
  const std::string body(size, 'x');
  const ssize_t n = ::write(fd, body.data(), body.size());
  // A size limit inside the body makes the first write come back short without an error; only the
  // next one fails. With a limit of 1000 and 4096 bytes asked, the first returns 1000 and the
  // extra byte brings EFBIG. If that byte is taken after all, the result is -1. errno is read
  // before close, which could change it.
  const int rc = n == ssize_t(size) ? 0 : (n < 0 ? errno : ::write(fd, body.data(), 1) < 0 ? errno : -1);
  ::close(fd);
  return rc;
}

TEST(DataFolderTrouble, FailsTheNextFilesAndGivesTheFolderBack) {
  kivtest::TempDir dir;
  const std::string folder = dir.file("data");
  ASSERT_TRUE(std::filesystem::create_directory(folder));
  ASSERT_EQ(WriteFile(folder + "/kept.ini", 10), 0);
  DataFolderTrouble trouble;
  ASSERT_TRUE(trouble.Begin(DataFolderTrouble::Kind::kNoNewFile, folder));
  // The refused Begin must leave the running trouble in force: the next write still fails the way
  // kNoNewFile makes it.
  EXPECT_FALSE(trouble.Begin(DataFolderTrouble::Kind::kFull, folder)) << "one at a time";
  // ENOTDIR comes from the path itself, so root gets it too, whom permission bits would not stop.
  EXPECT_EQ(WriteFile(folder + "/held.kcf", 10), ENOTDIR) << "whoever runs the test";
  trouble.End();
  EXPECT_TRUE(std::filesystem::exists(folder + "/kept.ini")) << "the folder is back as it was";
  ASSERT_TRUE(trouble.Begin(DataFolderTrouble::Kind::kFull, folder));
  EXPECT_EQ(WriteFile(folder + "/held.kcf", 100), 0) << "a small file still fits";
  // With the write before it, this puts the limit at 100 bytes or more and below 4096.
  EXPECT_EQ(WriteFile(folder + "/held.kcf", 4096), EFBIG);
  trouble.End();
  EXPECT_EQ(WriteFile(folder + "/held.kcf", 4096), 0);
  EXPECT_FALSE(trouble.Active());
}

} // namespace
