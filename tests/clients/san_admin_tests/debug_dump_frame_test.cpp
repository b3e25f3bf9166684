// Retrieve Debug Dump as the user meets it: opened by its menu command on
// the FSI pair of the partners scenario, whose dump disk holds a one-block
// dump and a 20-block one. A file that cannot take the dump is told after
// the controller counted the dump as read, and Retrieve waits for the next
// Browse, so a second click cannot replace the file just written.
#include <QListWidget>
#include <QPushButton>
#include <filesystem>
#include <fstream>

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

std::vector<uint8_t> FileBytes(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST_F(DumpFrame, AFileThatCannotTakeTheDumpIsToldAndRetrieveWaitsForBrowse) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no device that refuses writes";
  Pick(kDuoA);
  // A destination in the test's folder whose writes fail for want of space.
  const std::string full = dir.file("full.rdd");
  std::filesystem::create_symlink("/dev/full", full);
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
    clienttest::Press(*retrieve);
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
  EXPECT_EQ(lines[4], "Dump file " + full + " could not be written: No space left on device.")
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
