// Debug dump retrieval: the retrieval's rules with dumps made up in the
// test (a header that must not be taken, one without a name's end, sizes
// 0 and past 65,536 blocks), then the dialog on the simulated pair's dump
// disk through kivserv, its Browse and Retrieve pressed by clicks: 20
// blocks read as 1, 8, 8 and 3 into a file that had a longer past, a
// one-block dump, none left, and a read that fails part way.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <filesystem>
#include <fstream>

#include "clients/san/link/debug_dump.h"
#include "clients/san/shell/command_ids.h"
#include "clients/san/shell/debug_dump_dlg.h"
#include "sim/debug_dump.h"
#include "tests/clients/san_card_tests/card_fixture.h"
#include "tests/clients/support/client_test_support.h"
#include "tests/clients/support/user_path.h"

namespace cardtest {
namespace {

std::vector<uint8_t> DumpBytes(const sim::DebugDump &d, uint32_t blocks) {
  std::vector<uint8_t> out;
  for (uint32_t b = 0; b < blocks; ++b) {
    const auto block = sim::DebugDumpBlock(d, b);
    out.insert(out.end(), block.begin(), block.end());
  }
  return out;
}

std::vector<uint8_t> FileBytes(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A retrieval over one made-up dump; reads at block fail_at and after fail.
struct Fake {
  sim::DebugDump dump;
  uint32_t fail_at = UINT32_MAX;
  std::vector<std::string> lines;
  std::vector<std::pair<uint16_t, uint8_t>> reads;
  int opens_failed = 0;
  bool Run(const std::string &path) {
    san::DumpRetrieval r;
    r.read = [this](uint16_t position, uint8_t count, std::array<uint8_t, san::kDumpTransferBytes> &buffer) {
      reads.emplace_back(position, count);
      buffer.fill(0);
      if (position + count > fail_at && position > 0) return 0x8102;
      for (uint8_t i = 0; i < count; ++i) {
        const auto block = sim::DebugDumpBlock(dump, position + i);
        std::copy(block.begin(), block.end(), buffer.begin() + i * 512);
      }
      return 0;
    };
    r.another_waits = [] { return false; }; // the one dump was taken
    r.line = [this](const std::string &l) { lines.push_back(l); };
    r.open_failed = [this] { ++opens_failed; };
    return r.Retrieve(path);
  }
};

} // namespace

TEST(DumpRetrieval, HeadersThatEndItAndAFailedRead) {
  kivtest::TempDir dir("dump-");
  // Word 4 set: nothing but the read.
  Fake invalid;
  invalid.dump.validWord = 1;
  EXPECT_FALSE(invalid.Run(dir.file("a.rdd")));
  EXPECT_TRUE(invalid.lines.empty());
  EXPECT_FALSE(std::filesystem::exists(dir.file("a.rdd")));
  // Past what a 16-bit position reaches.
  Fake large;
  large.dump.blocks = 70000;
  EXPECT_FALSE(large.Run(dir.file("b.rdd")));
  EXPECT_EQ(large.lines, std::vector<std::string>{"Dump too large to retrieve, 70000 blocks."});
  EXPECT_FALSE(std::filesystem::exists(dir.file("b.rdd")));
  EXPECT_EQ(large.reads.size(), 1u);
  // 65,536 blocks are still within reach.
  Fake edge;
  edge.dump.blocks = 65536;
  edge.fail_at = 9;
  EXPECT_FALSE(edge.Run(dir.file("c.rdd")));
  EXPECT_EQ(edge.lines.back(), "Device not found (dump disk removed?), code 0x8102.");
  EXPECT_EQ(FileBytes(dir.file("c.rdd")).size(), 9u * 512) << "the blocks written stay";
  EXPECT_EQ(edge.reads.back(), (std::pair<uint16_t, uint8_t>{9, 8}));
  // Size 0: the header alone, no completion line.
  Fake empty;
  empty.dump.blocks = 0;
  EXPECT_FALSE(empty.Run(dir.file("d.rdd")));
  EXPECT_EQ(FileBytes(dir.file("d.rdd")).size(), 512u);
  EXPECT_EQ(empty.lines.back().rfind("Dump file:", 0), 0u);
  // A name without its NUL stops at the block's end.
  Fake unnamed;
  unnamed.dump.file = std::string(600, 'x');
  unnamed.dump.line = 7;
  EXPECT_TRUE(unnamed.Run(dir.file("e.rdd")));
  EXPECT_EQ(unnamed.lines[3], "Dump file: " + std::string(416, 'x') + " line: 7.");
  // A file that cannot be made: the box, no line, and no block read (the
  // controller would count the dump as read).
  Fake unwritable;
  EXPECT_FALSE(unwritable.Run(dir.file("missing/f.rdd")));
  EXPECT_EQ(unwritable.opens_failed, 1);
  EXPECT_TRUE(unwritable.lines.empty());
  EXPECT_TRUE(unwritable.reads.empty());
}

TEST(DumpRetrieval, TheLineOfEachCode) {
  const std::pair<uint32_t, const char *> codes[] = {
      {0x102, "Device not found (dump disk removed?), code 0x102."},
      {0x8105, "Logical Block Address out of range, code 0x8105."},
      {0x8109, "Invalid field in CDB, code 0x8109."},
      {0x11E, "No available memory for the command, code 0x11e."},
      {0x812C, "The NVRAM could not read, code 0x812c."},
      {0x812D, "The valid flag not set on data, code 0x812d."},
      {0x812E, "The dump data is unavailable or cannot be found, code 0x812e"},
      {0x12F, "The dump requested does not exist, code 0x12f."},
      {0x8130, "The dump data could not be written to disk, code 0x8130."},
      {0x8131, "Unknown error, code 0x8131."},
      {0xFFFFFFFF, "Unknown error, code 0xffffffff."}};
  for (const auto &[code, line] : codes) EXPECT_EQ(san::DumpErrorLine(code), line);
}

namespace {

// The families' new-interface pair with dumps on its dump disk.
class Dump : public CardTest {
protected:
  std::string ScenarioFile() override {
    nlohmann::json scenario = nlohmann::json::parse(std::ifstream(FamiliesHost::Scenario()));
    nlohmann::json dumps = nlohmann::json::array();
    // A one-block dump is read with its header; the look at whether
    // another waits reads no dump block, so it takes none.
    dumps.push_back({{"blocks", 1}, {"code", 0x55}, {"file", "cache.c"}, {"line", 9}});
    dumps.push_back({{"blocks", 20}, {"code", 0x1234}, {"version", {7, 52}}, {"build_letter", "C"},
                     {"build_number", 12}, {"file", "raid5.c"}, {"line", 417}});
    dumps.push_back({{"blocks", 20}, {"code", 0x66}});
    scenario["pairs"][0]["debug_dumps"] = dumps;
    // Retrieve Debug Dump is offered from firmware number 1832 on.
    for (nlohmann::json &c : scenario["controllers"])
      if (c["id"] == "fsia" || c["id"] == "fsib") c["firmware"] = {7, 40, 0, 0};
    const std::string path = dir.file("dumps.json");
    std::ofstream(path) << scenario.dump(2);
    return path;
  }
  void SetUp() override {
    CardTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_NE(Load(Of(4)), nullptr); // the controller window's reload makes it current
  }
  // A click on the middle of the dialog's button with id (2564 Browse,
  // 2565 Retrieve); a grey button takes no click.
  static void ClickDumpButton(san::CDebugDumpDlg &dialog, int id) {
    auto *button = dialog.findChild<QPushButton *>(QString("idc%1").arg(id));
    ASSERT_NE(button, nullptr) << id;
    clienttest::Click(*button, button->rect().center());
  }
  // The dialog's Browse to path and Retrieve; its lines.
  std::vector<std::string> Retrieve(san::CDebugDumpDlg &dialog, const std::string &path) {
    const int before = dialog.StatusList()->count();
    boxes.ExpectFile(path);
    ClickDumpButton(dialog, 2564);
    EXPECT_TRUE(boxes.AllExpectedShown());
    EXPECT_TRUE(dialog.findChild<QPushButton *>("idc2565")->isEnabled());
    ClickDumpButton(dialog, 2565);
    std::vector<std::string> lines;
    for (int i = before; i < dialog.StatusList()->count(); ++i)
      lines.push_back(dialog.StatusList()->item(i)->text().toStdString());
    return lines;
  }
  void WalkTheDumps(san::CDebugDumpDlg &dialog);
  size_t DumpReads(size_t mark) {
    size_t n = 0;
    for (const std::string &line : server.JournalSince(mark)) n += line.rfind("cdb 22 00 0c", 0) == 0;
    return n;
  }
};

} // namespace

TEST_F(Dump, TheDumpsComeOutOldestFirstIntoFilesThatAreTheDump) {
  boxes.ExpectDialog("CDebugDumpDlg", [&](QDialog &d) {
    WalkTheDumps(static_cast<san::CDebugDumpDlg &>(d));
    return int(QDialog::Rejected);
  });
  Choose(san::cmd::kRetrieveDebugDump);
  EXPECT_TRUE(boxes.AllExpectedShown()) << testing::PrintToString(BoxTexts());
}

// The dialog Retrieve Debug Dump opened: Browse and Retrieve clicked for
// each dump in turn.
void Dump::WalkTheDumps(san::CDebugDumpDlg &dialog) {
  EXPECT_TRUE(clienttest::SaveOpened(dialog, "san", "CDebugDumpDlg"));
  EXPECT_FALSE(dialog.findChild<QPushButton *>("idc2565")->isEnabled());
  ClickDumpButton(dialog, 2565);
  EXPECT_EQ(dialog.StatusList()->count(), 0) << "a grey Retrieve reads nothing";
  boxes.ExpectFile(std::nullopt);
  ClickDumpButton(dialog, 2564);
  EXPECT_TRUE(boxes.AllExpectedShown());
  EXPECT_EQ(dialog.StatusList()->item(0)->text(), "File selection cancelled.");
  EXPECT_FALSE(dialog.findChild<QPushButton *>("idc2565")->isEnabled());

  // One block, and another dump waits.
  std::vector<std::string> lines = Retrieve(dialog, dir.file("one.rdd"));
  sim::DebugDump b;
  b.code = 0x55;
  b.file = "cache.c";
  b.line = 9;
  EXPECT_EQ(FileBytes(dir.file("one.rdd")), DumpBytes(b, 1));
  EXPECT_EQ(lines.back(), "Dump retrieved. Another dump exists. Repeat Browse and Retrieve operations.");
  // A longer file of that name is replaced, not overwritten at its start.
  const std::string first = dir.file("first.rdd");
  std::ofstream(first, std::ios::binary) << std::string(30 * 512, '\xEE');
  size_t mark = JournalMark();
  lines = Retrieve(dialog, first);
  sim::DebugDump a;
  a.blocks = 20;
  a.code = 0x1234;
  a.major = 7;
  a.minor = 52;
  a.buildLetter = 'C';
  a.buildNumber = 12;
  a.file = "raid5.c";
  a.line = 417;
  EXPECT_EQ(FileBytes(first), DumpBytes(a, 20));
  EXPECT_EQ(DumpReads(mark), 5u) << "1, 8, 8, 3 and the look at the next";
  EXPECT_EQ(lines, (std::vector<std::string>{"File " + first + " opened for write.", "Dump F/W: 7.52-12C",
                                             "Dump code: 0x1234", "Dump file: raid5.c line: 417.",
                                             "Dump read from controller and written to file.",
                                             "Dump retrieved. Another dump exists. Repeat Browse and Retrieve "
                                             "operations."}));
  // The third fails at block 9 three times: its line, 9 blocks kept.
  Inject(linktest::SimId(4), "sub-opcode", 12, 0x8102, 3, 2);
  lines = Retrieve(dialog, dir.file("third.rdd"));
  EXPECT_EQ(lines.back(), "Device not found (dump disk removed?), code 0x8102.");
  EXPECT_EQ(FileBytes(dir.file("third.rdd")).size(), 9u * 512);
  EXPECT_TRUE(boxes.Boxes().empty()) << "reads never show a box";
  // Retrieved again whole; then nothing is left: the controller's code,
  // no file.
  sim::DebugDump c;
  c.blocks = 20;
  c.code = 0x66;
  lines = Retrieve(dialog, dir.file("third.rdd"));
  EXPECT_EQ(FileBytes(dir.file("third.rdd")), DumpBytes(c, 20));
  EXPECT_EQ(lines.back(), "Operation complete. No unread debug dumps available.");
  lines = Retrieve(dialog, dir.file("none.rdd"));
  EXPECT_EQ(lines, std::vector<std::string>{"The dump requested does not exist, code 0x812f."});
  EXPECT_FALSE(std::filesystem::exists(dir.file("none.rdd")));
}

} // namespace cardtest
