// Retrieve Debug Dump as the user meets it: opened by its menu command on
// the FSI pair of the partners scenario, whose dump disk holds a one-block
// dump and a 20-block one. A file that cannot take the dump is told after
// the controller counted the dump as read, and Retrieve waits for the next
// Browse, so a second click cannot replace the file just written.
#include <QListWidget>
#include <QPushButton>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sys/resource.h>

#include "sim/debug_dump.h"
#include "tests/clients/san_admin_tests/partner_frame_fixture.h"
#include "tests/clients/support/user_path.h"

namespace partnertest {
namespace {

class DumpFrame : public PartnerFrame {
protected:
  std::string Scenario() override {
    nlohmann::json scenario = nlohmann::json::parse(std::ifstream(PartnerFrame::Scenario()));
    scenario["pairs"][0]["debug_dumps"] = {{{"blocks", 1}, {"code", 0x55}, {"file", "cache.c"}, {"line", 9}},
                                           {{"blocks", 20}, {"code", 0x66}}};
    const std::string path = dir.file("dumps.json");
    std::ofstream(path) << scenario.dump(2);
    return path;
  }
};

// While it stands, no file of this process grows past limit bytes: a
// write beyond it fails with EFBIG, as on a disk that is full (the
// signal such a write raises is ignored meanwhile).
class FileSizeLimit {
public:
  explicit FileSizeLimit(rlim_t limit) {
    ::getrlimit(RLIMIT_FSIZE, &old_);
    signal_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit lower = old_;
    lower.rlim_cur = limit;
    set_ = ::setrlimit(RLIMIT_FSIZE, &lower) == 0;
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &old_);
    std::signal(SIGXFSZ, signal_);
  }
  FileSizeLimit(const FileSizeLimit &) = delete;
  FileSizeLimit &operator=(const FileSizeLimit &) = delete;
  bool set() const { return set_; }

private:
  rlimit old_{};
  void (*signal_)(int) = SIG_DFL;
  bool set_ = false;
};

std::vector<uint8_t> FileBytes(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST_F(DumpFrame, AFileThatCannotTakeTheDumpIsToldAndRetrieveWaitsForBrowse) {
  Pick(kDuoA);
  // A destination whose writes fail: no file may grow at all while the
  // first Retrieve runs.
  const std::string full = dir.file("full.rdd");
  const std::string kept = dir.file("kept.rdd");
  std::vector<std::string> lines;
  bool enabled_after_failure = true, enabled_after_success = true;
  size_t lines_after_success = 0, lines_after_second_click = 0;
  boxes.ExpectDialog("CDebugDumpDlg", [&](QDialog &d) {
    auto *browse = Find<QPushButton>(d, 2564);
    auto *retrieve = Find<QPushButton>(d, 2565);
    auto *list = Find<QListWidget>(d, 2569);
    boxes.ExpectFile(full);
    clienttest::Press(*browse);
    {
      FileSizeLimit none(0);
      EXPECT_TRUE(none.set());
      clienttest::Press(*retrieve);
    }
    enabled_after_failure = retrieve->isEnabled();
    boxes.ExpectFile(kept);
    clienttest::Press(*browse);
    clienttest::Press(*retrieve);
    enabled_after_success = retrieve->isEnabled();
    lines_after_success = size_t(list->count());
    retrieve->click(); // grey: nothing happens
    lines_after_second_click = size_t(list->count());
    for (int i = 0; i < list->count(); ++i) lines.push_back(list->item(i)->text().toStdString());
    clienttest::PressId(d, 2);
    return d.result();
  });
  Run(san::cmd::kRetrieveDebugDump);
  EXPECT_TRUE(boxes.AllExpectedShown()) << testing::PrintToString(Texts());
  ASSERT_GE(lines.size(), 5u);
  EXPECT_EQ(lines[4], "Dump file " + full + " could not be written: File too large.")
      << testing::PrintToString(lines);
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string &l) { return l == "Dump read from controller and written to file."; }),
            1)
      << "only the second dump: " << testing::PrintToString(lines);
  EXPECT_FALSE(enabled_after_failure);
  EXPECT_FALSE(enabled_after_success);
  EXPECT_EQ(lines_after_second_click, lines_after_success);
  sim::DebugDump second;
  second.blocks = 20;
  second.code = 0x66;
  std::vector<uint8_t> expected;
  for (uint32_t b = 0; b < second.blocks; ++b) {
    const auto block = sim::DebugDumpBlock(second, b);
    expected.insert(expected.end(), block.begin(), block.end());
  }
  EXPECT_EQ(FileBytes(kept), expected) << "the second dump, kept";
  EXPECT_TRUE(Texts().empty()) << testing::PrintToString(Texts());
}

} // namespace
} // namespace partnertest
