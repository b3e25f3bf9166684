// Retrieve Debug Dump in the program as its main() builds it: rukcl on the
// levels scenario (kivserv through socat, kivdrvd on the simulated host),
// whose pair "dump" runs firmware number 1832 and keeps two dumps (20
// blocks, then 1); the command chosen from the Advanced Functions menu, the
// file chosen with Browse and the dump retrieved with Retrieve, each dump
// in turn; a refused read; destinations refused before any dump block is
// read; a name typed without its extension.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <filesystem>
#include <functional>

#include "clients/platform/file_dialog.h"
#include "clients/san/shell/command_ids.h"
#include "tests/clients/san_admin_tests/options_fixture.h"
#include "tests/clients/san_views_tests/scenario_frame.h"
#include "tests/clients/support/chosen_fifo.h"

namespace {

using namespace std::chrono_literals;
using viewtest::Control;

class DumpMenu : public viewtest::ScenarioFrame {
protected:
  std::string ScenarioName() const override { return "levels.json"; }

  // The command from the Advanced Functions menu: Browse chooses path,
  // Retrieve runs; the status lines the dialog then shows. Lines wider
  // than the list's room at the dialog's opening size go to cut.
  // around runs the press of Retrieve (by default it only presses).
  std::vector<std::string> RetrieveFromMenu(const std::string &path, std::vector<std::string> *cut = nullptr,
                                            const std::function<void(const std::function<void()> &)> &around = {}) {
    std::vector<std::string> lines;
    boxes.ExpectDialog("CDebugDumpDlg", [&](QDialog &d) {
      boxes.ExpectFile(path);
      viewtest::Press(d, 2564); // Browse...
      EXPECT_EQ(Control<QLineEdit>(d, 2567)->text().toStdString(), path);
      const std::function<void()> press = [&d] { viewtest::Press(d, 2565); }; // Retrieve
      if (around) around(press);
      else press();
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

  // The dump reads (sub-opcode 12) that reached the pair after mark.
  size_t DumpReadsSince(size_t mark) {
    const std::vector<std::string> sent = optionstest::CommandsOf(server.Journal(), mark);
    return size_t(std::count(sent.begin(), sent.end(), "sub 12"));
  }
  // The shipped second dump, one block, retrieved whole into a file of
  // the test's folder.
  void ExpectTheOneBlockDumpRetrieved() {
    const std::string second = dir.file("second.rdd");
    EXPECT_EQ(RetrieveFromMenu(second),
              (std::vector<std::string>{"File " + second + " opened for write.", "Dump F/W: 7.40-12B", "Dump code: 0x7",
                                        "Dump file: cache.c line: 88.", "Dump read from controller and written to file.",
                                        "Operation complete. No unread debug dumps available."}));
    EXPECT_EQ(std::filesystem::exists(second) ? std::filesystem::file_size(second) : 0u, 512u);
  }
};

constexpr char kOpenFailed[] =
    "The selected file failed to open for write.\nPlease retry the operation with a different file name.";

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

// A destination that cannot be opened is refused before any dump block is
// read: the one-block dump the first retrieval said waits is still there,
// and the next Retrieve takes it whole.
TEST_F(DumpMenu, ADestinationThatCannotBeOpenedKeepsTheWaitingDump) {
  ASSERT_EQ(RetrieveFromMenu(dir.file("first.rdd")).back(),
            "Dump retrieved. Another dump exists. Repeat Browse and Retrieve operations.");
  const std::string nowhere = dir.file("missing/dump.rdd");
  boxes.ExpectBox(kOpenFailed, plat::IDOK);
  const size_t mark = server.JournalMark();
  EXPECT_TRUE(RetrieveFromMenu(nowhere).empty());
  EXPECT_EQ(DumpReadsSince(mark), 0u) << "no dump block read for a file that cannot take it";
  ExpectTheOneBlockDumpRetrieved();
}

// Only a regular file takes a dump: a FIFO that nobody reads (the window
// does not wait for a reader), a FIFO with a reader at its far end, and a
// device are refused with the box before any dump block is read, nothing
// reaches the pipe, and the waiting dump is then retrieved whole.
TEST_F(DumpMenu, OnlyARegularFileTakesTheDump) {
  ASSERT_EQ(RetrieveFromMenu(dir.file("first.rdd")).back(),
            "Dump retrieved. Another dump exists. Repeat Browse and Retrieve operations.");
  const std::string device = dir.file("null.rdd");
  std::filesystem::create_symlink("/dev/null", device);
  struct Case {
    const char *what;
    bool fifo, reader;
  } cases[] = {{"a FIFO nobody reads", true, false}, {"a FIFO with a reader", true, true}, {"a device", false, false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    clienttest::ChosenFifo fifo(dir.file("pipe.rdd"));
    ASSERT_TRUE(fifo.made());
    if (c.reader) {
      ASSERT_TRUE(fifo.HoldReadEnd());
    }
    bool answered = true;
    boxes.ExpectBox(kOpenFailed, plat::IDOK);
    const size_t mark = server.JournalMark();
    const std::vector<std::string> lines =
        RetrieveFromMenu(c.fifo ? fifo.path() : device, nullptr,
                         [&](const std::function<void()> &press) { answered = fifo.Answers(press, true); });
    EXPECT_TRUE(answered) << "the window waited for a reader";
    EXPECT_TRUE(lines.empty()) << testing::PrintToString(lines);
    EXPECT_EQ(fifo.Written(), 0u) << "bytes went to the pipe";
    EXPECT_EQ(DumpReadsSince(mark), 0u);
  }
  ExpectTheOneBlockDumpRetrieved();
}

// A name typed into the file dialog without an extension becomes a ".rdd"
// file, the edit shows it, and the dump goes there.
TEST_F(DumpMenu, ANameTypedWithoutItsExtensionBecomesADumpFile) {
  const std::string typed = dir.file("typed"), kept = typed + ".rdd";
  std::string shown;
  boxes.ExpectDialog("CDebugDumpDlg", [&](QDialog &d) {
    boxes.ExpectDialog(plat::kFileDialogName, [&](QDialog &f) {
      EXPECT_TRUE(clienttest::TypeInto(*f.findChild<QLineEdit *>("fileNameEdit"), QString::fromStdString(typed)));
      EXPECT_TRUE(clienttest::Press(f, "Save"));
      return f.result();
    });
    viewtest::Press(d, 2564); // Browse...
    shown = Control<QLineEdit>(d, 2567)->text().toStdString();
    viewtest::Press(d, 2565); // Retrieve
    viewtest::Press(d, 2);
    return d.result();
  });
  ASSERT_TRUE(clienttest::ChooseMenuItem(Frame(), san::cmd::kRetrieveDebugDump));
  EXPECT_TRUE(boxes.AllExpectedShown()) << testing::PrintToString(BoxTexts());
  EXPECT_EQ(shown, kept);
  EXPECT_EQ(std::filesystem::exists(kept) ? std::filesystem::file_size(kept) : 0u, 20u * 512u);
  EXPECT_FALSE(std::filesystem::exists(typed));
}

// A name typed into the box after Browse goes through Browse's rules: the
// typing takes Retrieve away, and Browse opens its dialog on the typed
// name, whose Save gives it its ".rdd" and gives Retrieve back.
TEST_F(DumpMenu, ANameTypedIntoTheBoxGoesThroughBrowse) {
  const std::string typed = dir.file("boxed"), kept = typed + ".rdd";
  bool enabled_after_typing = true;
  std::string offered;
  boxes.ExpectDialog("CDebugDumpDlg", [&](QDialog &d) {
    boxes.ExpectFile(dir.file("first.rdd"));
    viewtest::Press(d, 2564); // Browse...
    EXPECT_TRUE(clienttest::TypeInto(*Control<QLineEdit>(d, 2567), QString::fromStdString(typed)));
    enabled_after_typing = Control<QPushButton>(d, 2565)->isEnabled();
    boxes.ExpectDialog(plat::kFileDialogName, [&](QDialog &f) {
      offered = f.findChild<QLineEdit *>("fileNameEdit")->text().toStdString();
      EXPECT_TRUE(clienttest::Press(f, "Save"));
      return f.result();
    });
    viewtest::Press(d, 2564); // Browse... on the typed name
    viewtest::Press(d, 2565); // Retrieve
    viewtest::Press(d, 2);
    return d.result();
  });
  ASSERT_TRUE(clienttest::ChooseMenuItem(Frame(), san::cmd::kRetrieveDebugDump));
  EXPECT_TRUE(boxes.AllExpectedShown()) << testing::PrintToString(BoxTexts());
  EXPECT_FALSE(enabled_after_typing) << "a typed name is not retrieved into before Browse";
  EXPECT_EQ(std::filesystem::path(offered).filename(), "boxed");
  EXPECT_EQ(std::filesystem::exists(kept) ? std::filesystem::file_size(kept) : 0u, 20u * 512u);
  EXPECT_FALSE(std::filesystem::exists(typed));
  EXPECT_FALSE(std::filesystem::exists(dir.file("first.rdd")));
}

} // namespace
