// The Statistics View's data sources: capture names, the list of recent
// files, the header check of a saved history, and the move of the
// temporary history onto a capture file.
#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

#include "clients/host/statistics/history_file.h"
#include "clients/host/statistics/history_sources.h"
#include "tests/clients/host_statistics_tests/trace_pages.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace stattest;

// Checks capture naming and the recent list by their results, and the header check and the move on
// real files in a temporary folder. Trace pages come as Bytes from the shared builders; Text turns
// them into the strings the file helpers take. Cases reuse one input path, so each writes its
// input afresh before the call.
std::string Text(const Bytes &b) { return {b.begin(), b.end()}; }

TEST(HistorySources, CaptureNamesAndRecentFiles) {
  // Only a dot in the last path component counts as an extension: /data.d/run still gets .sdf,
  // while the bare trailing dot of "run." is enough to keep the name as it is.
  const std::pair<const char *, const char *> names[] = {
      {"run", "run.sdf"}, {"/data/run", "/data/run.sdf"}, {"/data.d/run", "/data.d/run.sdf"},
      {"/data/run.old", "/data/run.old"}, {"run.", "run."},
  };
  for (const auto &[name, want] : names) EXPECT_EQ(host::CaptureFileName(name), want) << name;

  std::vector<std::string> sources{"simhost"};
  // A new file goes in at index 1, right behind the server entry, and pushes older ones down;
  // after three new names a.sdf stands at index 3.
  EXPECT_EQ(host::AddDataSource(sources, "a.sdf"), 1u);
  EXPECT_EQ(host::AddDataSource(sources, "a.sdf.old"), 1u) << "a longer name is another file";
  EXPECT_EQ(host::AddDataSource(sources, "b.sdf"), 1u);
  EXPECT_EQ(host::AddDataSource(sources, "a.sdf"), 3u) << "a known file keeps its place";
  EXPECT_EQ(host::AddDataSource(sources, "simhost"), 1u) << "the server entry is not a file";
  // The list stops at four entries: the file named simhost goes in at index 1, which would push
  // a.sdf from 3 to 4, so it drops out.
  EXPECT_EQ(sources, (std::vector<std::string>{"simhost", "simhost", "b.sdf", "a.sdf.old"}));
}

TEST(HistorySources, HeaderCheckOfASavedHistory) {
  kivtest::TempDir dir;
  PerfRecord otherText = proto::perf_header();
  otherText[4] = 'W';
  PerfRecord longer = proto::perf_header();
  longer[4 + sizeof proto::perf::kHeaderText - 1] = 'X'; // the NUL replaced: a longer text
  // A whole page without the header comes first, so a check that read on past the first page would
  // accept this file.
  const Bytes late = Join({Page({Interval(1)}, true), Page({proto::perf_header()})});
  struct Case {
    const char *what;
    std::string bytes;
    bool accepted;
  };
  const Case cases[] = {
      {"header first", Text(Page({proto::perf_header(), Interval(1), At(5)})), true},
      {"after time, interval and counters", Text(Page({At(5), Interval(1), Reads(0, 0, 1, 3), proto::perf_header()})),
       true},
      {"other text", Text(Page({otherText})), false},
      {"longer text", Text(Page({longer})), false},
      {"only on the second page", Text(late), false},
      {"cut header", Text(Page({proto::perf_header()}, false)).substr(0, 40), false},
      {"empty", "", false},
  };
  for (const Case &c : cases) {
    const std::string path = dir.file("h.sdf");
    ASSERT_TRUE(kivtest::write_file(path, c.bytes));
    EXPECT_EQ(host::HoldsHistoryHeader(path), c.accepted) << c.what;
  }
  EXPECT_FALSE(host::HoldsHistoryHeader(dir.file("missing.sdf")));

  // A history a view is writing is in use; a saved one opens read-only, uncut.
  const std::string path = dir.file("busy.sdf");
  ASSERT_TRUE(kivtest::write_file(path, Text(Page({proto::perf_header()}))));
  host::HistoryFile writing;
  ASSERT_EQ(writing.Open(path), 0);
  // The file already held a page, yet it measures 4096 bytes below: the writer's first append
  // lands at the start, not behind the old content.
  ASSERT_EQ(writing.AppendPage(Page({proto::perf_header()})), host::HistoryFile::WriteResult::Written);
  EXPECT_FALSE(host::HoldsHistoryHeader(path));
  host::HistoryFile saved;
  EXPECT_NE(saved.OpenSaved(path), 0);
  writing.Close();
  // The same path passes once the writer has closed, so the refusals above came from the file
  // being open, not from its content.
  EXPECT_TRUE(host::HoldsHistoryHeader(path));
  ASSERT_EQ(saved.OpenSaved(path), 0);
  EXPECT_EQ(saved.Size(), 4096u);
  EXPECT_EQ(saved.AppendPage(Page({Delta(1)})), host::HistoryFile::WriteResult::Failed);
  EXPECT_EQ(saved.Size(), 4096u);
  EXPECT_NE(saved.OpenSaved(dir.file("missing.sdf")), 0);
  EXPECT_FALSE(std::filesystem::exists(dir.file("missing.sdf")));
}

TEST(HistorySources, SaveBufferMovesTheWholeHistory) {
  kivtest::TempDir dir;
  const std::string history = Text(Join({Page({proto::perf_header()}), Page({Delta(1)}, false)}));
  for (const char *target : {"new.sdf", "empty.sdf", "full.sdf"}) {
    const std::string temp = dir.file("kiv2clhf.tmp"), to = dir.file(target);
    ASSERT_TRUE(kivtest::write_file(temp, history));
    if (std::string(target) != "new.sdf") {
      ASSERT_TRUE(kivtest::write_file(to, target[0] == 'f' ? "old data" : ""));
    }
    EXPECT_EQ(host::MoveHistoryFile(temp, to), 0) << target;
    EXPECT_EQ(kivtest::read_file(to), history) << target;
    EXPECT_FALSE(std::filesystem::exists(temp)) << target;
  }
  // A target folder that is not there: the history stays where it was.
  const std::string temp = dir.file("kiv2clhf.tmp");
  ASSERT_TRUE(kivtest::write_file(temp, history));
  EXPECT_NE(host::MoveHistoryFile(temp, dir.file("no/such.sdf")), 0);
  EXPECT_EQ(kivtest::read_file(temp), history);

  // Across file systems, when the machine has a second one at hand: a copy
  // over the target, then the source goes.
  struct stat a{}, b{};
  char shm[] = "/dev/shm/kivtest-XXXXXX";
  // mkdtemp comes last so that the directory is created only when both stats succeed and the
  // devices differ; it also writes the final name into shm.
  if (::stat("/dev/shm", &b) == 0 && ::stat(dir.path().c_str(), &a) == 0 && a.st_dev != b.st_dev && ::mkdtemp(shm)) {
    const std::string far = std::string(shm) + "/kiv2clhf.tmp", to = dir.file("full.sdf");
    // full.sdf already holds the plain history from the loop above, so only the extra bytes can
    // show that the target was rewritten.
    ASSERT_TRUE(kivtest::write_file(far, history + "more"));
    EXPECT_EQ(host::MoveHistoryFile(far, to), 0);
    EXPECT_EQ(kivtest::read_file(to), history + "more");
    EXPECT_FALSE(std::filesystem::exists(far));
    std::filesystem::remove_all(shm);
  }
}

} // namespace
