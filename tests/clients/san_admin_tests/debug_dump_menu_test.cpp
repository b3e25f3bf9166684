// Retrieve Debug Dump in the program as its main() builds it: rukcl on the
// levels scenario (kivserv through socat, kivdrvd on the simulated host),
// whose pair "dump" runs firmware number 1832 and keeps two dumps; the
// command chosen from the Advanced Functions menu, the file chosen with
// Browse and the dump retrieved with Retrieve; a refused read.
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
  // Retrieve runs; the status lines the dialog then shows.
  std::vector<std::string> RetrieveFromMenu(const std::string &path) {
    std::vector<std::string> lines;
    boxes.ExpectDialog("CDebugDumpDlg", [&](QDialog &d) {
      boxes.ExpectFile(path);
      viewtest::Press(d, 2564); // Browse...
      EXPECT_EQ(Control<QLineEdit>(d, 2567)->text().toStdString(), path);
      viewtest::Press(d, 2565); // Retrieve
      auto *list = Control<QListWidget>(d, 2569);
      for (int i = 0; i < list->count(); ++i) lines.push_back(list->item(i)->text().toStdString());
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

// A refused header read is told in the status list and opens no file.
TEST_F(DumpMenu, ARefusedDumpIsToldAndWritesNoFile) {
  ASSERT_EQ(server.SimCtl({"inject", "dumpa", "sub-opcode", "12", "0x812f", "--count", "3"}), 0);
  const std::string path = dir.file("refused.rdd");
  EXPECT_EQ(RetrieveFromMenu(path), std::vector<std::string>{"The dump requested does not exist, code 0x812f."});
  EXPECT_FALSE(std::filesystem::exists(path));
}

} // namespace
