// Retrieve Debug Dump as the user meets it: opened by its menu command on
// the FSI pair of the partners scenario, whose dump disk holds a one-block
// dump and a 20-block one. A file that cannot take the dump is told
// before the controller counts the dump as read, and Retrieve waits for
// the next Browse, so a second click cannot replace the file just written.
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

// The dump's blocks as the simulated dump disk hands them out.
std::vector<uint8_t> DumpBytes(uint32_t blocks, uint32_t code, const std::string &file = {}, uint32_t line = 0) {
  sim::DebugDump dump;
  dump.blocks = blocks;
  dump.code = code;
  dump.file = file;
  dump.line = line;
  std::vector<uint8_t> bytes;
  for (uint32_t b = 0; b < blocks; ++b) {
    const auto block = sim::DebugDumpBlock(dump, b);
    bytes.insert(bytes.end(), block.begin(), block.end());
  }
  return bytes;
}

// A destination that cannot take a dump (its folder as good as full: no
// file may grow past a limit while Retrieve runs) is told before the
// dump's last block is read, so the dump still waits and the next Browse
// and Retrieve take it whole. Retrieve waits for Browse after every run,
// so a second click cannot replace the file just written.
TEST_F(DumpFrame, AFileThatCannotTakeTheDumpIsToldAndTheDumpStillWaits) {
  Pick(kDuoA);
  struct Attempt {
    std::string path;
    rlim_t limit; // bytes a file may grow to while it runs; 0 none
    std::vector<std::string> lines;
    bool enabled_after = true;
  };
  std::vector<Attempt> runs = {
      {dir.file("full.rdd"), 1, {}},         // the one-block dump: not even its header fits
      {dir.file("one.rdd"), 0, {}},          // taken whole
      {dir.file("short.rdd"), 9000, {}},     // the 20-block dump: 10,240 bytes do not fit
      {dir.file("twenty.rdd"), 0, {}},       // taken whole
  };
  size_t lines_before_grey_click = 0, lines_after_grey_click = 0;
  boxes.ExpectDialog("CDebugDumpDlg", [&](QDialog &d) {
    auto *browse = Find<QPushButton>(d, 2564);
    auto *retrieve = Find<QPushButton>(d, 2565);
    auto *list = Find<QListWidget>(d, 2569);
    for (Attempt &run : runs) {
      const int shown = list->count();
      boxes.ExpectFile(run.path);
      clienttest::Press(*browse);
      if (run.limit != 0) {
        FileSizeLimit limit(run.limit);
        EXPECT_TRUE(limit.set());
        clienttest::Press(*retrieve);
      } else {
        clienttest::Press(*retrieve);
      }
      run.enabled_after = retrieve->isEnabled();
      for (int i = shown; i < list->count(); ++i) run.lines.push_back(list->item(i)->text().toStdString());
    }
    lines_before_grey_click = size_t(list->count());
    retrieve->click(); // grey: nothing happens
    lines_after_grey_click = size_t(list->count());
    clienttest::PressId(d, 2);
    return d.result();
  });
  Run(san::cmd::kRetrieveDebugDump);
  EXPECT_TRUE(boxes.AllExpectedShown()) << testing::PrintToString(Texts());
  const auto told = [](const Attempt &r) { return "Dump file " + r.path + " could not be written: File too large."; };
  EXPECT_EQ(runs[0].lines, std::vector<std::string>{told(runs[0])}) << "nothing read";
  EXPECT_FALSE(std::filesystem::exists(runs[0].path));
  ASSERT_GE(runs[2].lines.size(), 5u) << testing::PrintToString(runs[2].lines);
  EXPECT_EQ(runs[2].lines.back(), told(runs[2])) << testing::PrintToString(runs[2].lines);
  EXPECT_EQ(std::filesystem::file_size(runs[2].path), 512u) << "the header alone";
  for (const Attempt *whole : {&runs[1], &runs[3]})
    EXPECT_EQ(std::count(whole->lines.begin(), whole->lines.end(), "Dump read from controller and written to file."), 1)
        << testing::PrintToString(whole->lines);
  EXPECT_EQ(FileBytes(runs[1].path), DumpBytes(1, 0x55, "cache.c", 9)) << "the first dump, kept waiting";
  EXPECT_EQ(FileBytes(runs[3].path), DumpBytes(20, 0x66)) << "the second dump, kept waiting";
  for (const Attempt &run : runs) EXPECT_FALSE(run.enabled_after) << run.path;
  EXPECT_EQ(lines_after_grey_click, lines_before_grey_click);
  EXPECT_TRUE(Texts().empty()) << testing::PrintToString(Texts());
}

} // namespace
} // namespace partnertest
