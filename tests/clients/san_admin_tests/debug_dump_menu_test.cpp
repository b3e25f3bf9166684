// Retrieve Debug Dump in the program as its main() builds it: rukcl on the
// levels scenario (kivserv through socat, kivdrvd on the simulated host),
// whose pair "dump" runs firmware number 1832 and keeps two dumps (20
// blocks, then 1); the command chosen from the Advanced Functions menu, the
// file chosen with Browse and the dump retrieved with Retrieve, each dump
// in turn; a refused read.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QListWidget>
#include <filesystem>

#include "clients/san/shell/command_ids.h"
#include "tests/clients/san_views_tests/scenario_frame.h"

namespace {

using namespace std::chrono_literals;
using viewtest::Control;

class DumpMenu : public viewtest::ScenarioFrame {
protected:
  std::string ScenarioName() const override { return "levels.json"; }

  // The command from the Advanced Functions menu: Browse chooses path,
  // Retrieve runs; the status lines the dialog then shows. Lines wider
  // than the list's room at the dialog's opening size go to cut.
  std::vector<std::string> RetrieveFromMenu(const std::string &path, std::vector<std::string> *cut = nullptr) {
    std::vector<std::string> lines;
    boxes.ExpectDialog("CDebugDumpDlg", [&](QDialog &d) {
      boxes.ExpectFile(path);
      viewtest::Press(d, 2564); // Browse...
      EXPECT_EQ(Control<QLineEdit>(d, 2567)->text().toStdString(), path);
      viewtest::Press(d, 2565); // Retrieve
      auto *list = Control<QListWidget>(d, 2569);
      const int room = list->viewport()->width() - 2 * list->fontMetrics().averageCharWidth();
      for (int i = 0; i < list->count(); ++i) {
        lines.push_back(list->item(i)->text().toStdString());
        if (cut && list->fontMetrics().horizontalAdvance(list->item(i)->text()) > room) cut->push_back(lines.back());
      }
      viewtest::Press(d, 2);
      return d.result();
    });
    EXPECT_TRUE(clienttest::ChooseMenuItem(Frame(), san::cmd::kRetrieveDebugDump))
        << "firmware above 1831 on the new interface";
    EXPECT_TRUE(boxes.AllExpectedShown());
    return lines;
  }
};

TEST_F(DumpMenu, ThePairsDumpIsRetrievedFromTheMenu) {
  // The server's first controller is the pair's at 1832.
  ASSERT_EQ(int(app->Connection().m_FirmwareNumber), 1832);
  const std::string path = dir.file("pair.rdd");
  const std::vector<std::string> lines = RetrieveFromMenu(path);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.front(), "File " + path + " opened for write.");
  EXPECT_EQ(lines.back(), "Dump retrieved. Another dump exists. Repeat Browse and Retrieve operations.")
      << testing::PrintToString(lines);
  EXPECT_EQ(std::filesystem::file_size(path), 20u * 512u);
}

// The shipped order, 20 blocks and then 1: the dump the first retrieval
// says waits is the one the second retrieves, and nothing is said to wait
// after it.
TEST_F(DumpMenu, TheDumpToldAsWaitingIsTheNextRetrieved) {
  ASSERT_EQ(int(app->Connection().m_FirmwareNumber), 1832);
  std::vector<std::string> cut;
  std::vector<std::string> lines = RetrieveFromMenu(dir.file("first.rdd"), &cut);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "Dump retrieved. Another dump exists. Repeat Browse and Retrieve operations.");
  EXPECT_TRUE(cut.empty()) << "wider than the list: " << testing::PrintToString(cut);
  const std::string second = dir.file("second.rdd");
  lines = RetrieveFromMenu(second);
  EXPECT_EQ(lines, (std::vector<std::string>{"File " + second + " opened for write.", "Dump F/W: 7.40-12B",
                                             "Dump code: 0x7", "Dump file: cache.c line: 88.",
                                             "Dump read from controller and written to file.",
                                             "Operation complete. No unread debug dumps available."}));
  EXPECT_EQ(std::filesystem::exists(second) ? std::filesystem::file_size(second) : 0u, 512u);
  const std::string none = dir.file("none.rdd");
  EXPECT_EQ(RetrieveFromMenu(none), std::vector<std::string>{"The dump requested does not exist, code 0x812f."});
  EXPECT_FALSE(std::filesystem::exists(none));
}

// A refused header read is told in the status list and opens no file.
TEST_F(DumpMenu, ARefusedDumpIsToldAndWritesNoFile) {
  ASSERT_EQ(server.SimCtl({"inject", "dumpa", "sub-opcode", "12", "0x812f", "--count", "3"}), 0);
  const std::string path = dir.file("refused.rdd");
  EXPECT_EQ(RetrieveFromMenu(path), std::vector<std::string>{"The dump requested does not exist, code 0x812f."});
  EXPECT_FALSE(std::filesystem::exists(path));
}

} // namespace
