// Open, Save and Clear Configuration chosen from the File menu of the frame
// main() builds, on the simulated host's pci0 through the real kivserv: the
// file dialog answered by typing the file's path and pressing Open or Save,
// the WARNING form by typing the word and pressing OK or Cancel. A saved
// file opens back onto a cleared controller, refusals write nothing,
// failures are told once, and a file is replaced whole or not at all; what
// the controller holds is read from kivsimctl's status.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <span>
#include <sys/resource.h>

#include "clients/host/files/kcf_file.h"
#include "clients/host/shell/main_menu.h"
#include "clients/host/shell/menu_commands.h"
#include "clients/platform/file_dialog.h"
#include "tests/clients/host_maintenance_tests/frame_fixture.h"
#include "tests/clients/support/user_path.h"

namespace hostmenu {
namespace {

namespace cmd = host::cmd;

constexpr const char *kFirmwareBox = "Error returned by firmware. Error code : 0x8104.";
constexpr const char *kClearText =
    "You are about to clear the configuration. Clearing the configuration will delete all arrays and logical drives "
    "on this controller. Data on all logical drives will be destroyed.\n\nDo you want to proceed?";
// The sub-opcodes that create, delete and change configuration groups.
constexpr int kWrites[] = {192, 196, 200, 209};

class ConfigurationMenu : public hostmaintenance::SimFrame {
protected:
  std::string File(const char *name) { return ShellTest::dir.file(name); }
  std::string Read(const std::string &path) { return kivtest::read_file(path); }

  // The next file dialog answered: path typed into its name box and
  // button pressed (Open or Save); with replace, the question whether to
  // replace the file answered Yes. Cancel: the dialog's Cancel pressed.
  void ExpectFileDialog(const std::string &path, const char *button, bool replace = false) {
    boxes.ExpectDialog(plat::kFileDialogName, [path, button, replace](QDialog &d) {
      if (std::string(button) == "Cancel") {
        EXPECT_TRUE(clienttest::Press(d, "Cancel"));
        return d.result();
      }
      EXPECT_TRUE(clienttest::TypeInto(*d.findChild<QLineEdit *>("fileNameEdit"), QString::fromStdString(path)));
      bool asked = false;
      if (replace)
        QTimer::singleShot(0, [&asked] {
          auto *question = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
          asked = question != nullptr;
          if (question) {
            EXPECT_TRUE(clienttest::Press(*question, "Yes"));
          }
        });
      EXPECT_TRUE(clienttest::Press(d, button));
      EXPECT_EQ(asked, replace) << "the question whether to replace " << path;
      return d.result();
    });
  }
  // File > Save Configuration into path (a new file unless replace).
  void SaveTo(const std::string &path, bool replace = false) {
    ExpectFileDialog(path, "Save", replace);
    ASSERT_TRUE(Pick("&File", cmd::kSaveConfiguration));
  }
  // File > Open Configuration of path; word, when given, typed into the
  // WARNING form and OK pressed (cancel: Cancel pressed instead).
  void OpenFrom(const std::string &path, const char *word = nullptr, bool cancel = false) {
    ExpectFileDialog(path, "Open");
    if (word) {
      boxes.ExpectDialog("CWarningDlg", [word, cancel](QDialog &d) {
        EXPECT_TRUE(clienttest::TypeInto(*d.findChild<QLineEdit *>("idc1841"), word));
        EXPECT_TRUE(clienttest::Press(d, cancel ? "Cancel" : "OK"));
        return d.result();
      });
    }
    ASSERT_TRUE(Pick("&File", cmd::kOpenConfiguration));
  }
  // Every logical drive of pci0 deleted behind the client's back.
  void ClearController() {
    for (const char *number : {"1", "0"}) {
      std::string said;
      ASSERT_EQ(SimCtl({"delete-ld", "pci0", number}, &said), 0) << said;
    }
    ASSERT_EQ(ControllerDrives(), "");
  }
  size_t WritesSince(size_t mark) {
    size_t n = 0;
    for (int sub : kWrites) n += CountSince(mark, sub);
    return n;
  }
  // text with from replaced by to in the line that starts with line (a
  // device's first line, "LogicalDevice0 = ").
  static std::string EditedLine(const std::string &text, const char *line, const std::string &from,
                                const std::string &to) {
    const size_t at = text.find(line);
    const size_t end = text.find('\r', at);
    const size_t where = text.find(from, at);
    if (at == std::string::npos || where == std::string::npos || where > end) return "";
    return text.substr(0, where) + to + text.substr(where + from.size());
  }
  struct FileEdit {
    const char *name;
    const char *line; // the device's line
    const char *from, *to;
    bool taken; // read, and the WARNING asks (answered Cancel)
  };
  // Each edit of saved opened with File > Open: a file that does not read
  // is refused before the WARNING form, one that reads is cancelled at it;
  // nothing is written for either, and the controller holds its drives.
  void OpenEachEdit(const std::string &saved, std::span<const FileEdit> edits) {
    const std::string held = ControllerDrives();
    for (const FileEdit &k : edits) {
      SCOPED_TRACE(k.name);
      const std::string text = EditedLine(saved, k.line, k.from, k.to);
      ASSERT_NE(text, "") << saved;
      kivtest::write_file(File("edited.kcf"), text);
      const size_t mark = JournalMark();
      const size_t dialogs = Dialogs().size();
      if (!k.taken) boxes.ExpectBox("Incompatible file error", plat::IDOK);
      OpenFrom(File("edited.kcf"), k.taken ? "YES" : nullptr, /*cancel=*/true);
      ExpectSettled();
      EXPECT_EQ(WritesSince(mark), 0u);
      const std::vector<std::string> shown = Dialogs();
      EXPECT_EQ(std::count(shown.begin() + ptrdiff_t(dialogs), shown.end(), "CWarningDlg"), k.taken ? 1 : 0);
      EXPECT_EQ(ControllerDrives(), held);
    }
  }
  void ExpectSettled() {
    EXPECT_EQ(app->m_Busy, 0);
    EXPECT_EQ(app->Link().m_LockHeld, 0u);
    EXPECT_TRUE(boxes.AllExpectedShown()) << ::testing::PrintToString(BoxTexts());
  }
};

// Save, clear, Open back: the controller holds what was saved.
TEST_F(ConfigurationMenu, ASavedFileOpensBackOntoAClearedController) {
  const std::string held = ControllerDrives();
  ASSERT_NE(held, "");
  const std::string path = File("pci0.kcf");
  SaveTo(path);
  const std::string saved = Read(path);
  ASSERT_NE(saved.find("LogicalDevice0"), std::string::npos) << saved;

  ClearController();
  OpenFrom(path, "YES");
  ExpectSettled();
  EXPECT_EQ(app->m_LastConfigurationFile, path);
  EXPECT_EQ(ControllerDrives(), held);

  SaveTo(File("again.kcf"));
  EXPECT_EQ(Read(File("again.kcf")), saved);
  ExpectSettled();
}

// A name typed without an extension is saved as a ".kcf" file, the file
// Open's filter lists: a second save of the name asks before replacing it,
// and Open takes it back.
TEST_F(ConfigurationMenu, ANameWithoutAnExtensionIsSavedAsAConfigFile) {
  SaveTo(File("pci0"));
  EXPECT_TRUE(std::filesystem::exists(File("pci0.kcf")));
  EXPECT_FALSE(std::filesystem::exists(File("pci0")));
  const std::string saved = Read(File("pci0.kcf"));
  SaveTo(File("pci0"), /*replace=*/true);
  EXPECT_EQ(Read(File("pci0.kcf")), saved);
  OpenFrom(File("pci0.kcf"), "YES");
  ExpectSettled();
  EXPECT_EQ(app->m_LastConfigurationFile, File("pci0.kcf"));
}

// A file that does not read, a cancelled choice and a refused or
// cancelled confirmation write nothing.
TEST_F(ConfigurationMenu, NothingIsWrittenUnlessTheFileReadsAndTheUserConfirms) {
  const std::string held = ControllerDrives();
  const std::string path = File("pci0.kcf");
  SaveTo(path);
  kivtest::write_file(File("bad.kcf"), "this is no configuration\r\n");

  size_t mark = JournalMark();
  boxes.ExpectBox("Incompatible file error", plat::IDOK);
  OpenFrom(File("bad.kcf"));
  ExpectSettled();
  EXPECT_EQ(WritesSince(mark), 0u);

  ExpectFileDialog("", "Cancel");
  ASSERT_TRUE(Pick("&File", cmd::kOpenConfiguration));
  EXPECT_TRUE(boxes.AllExpectedShown());

  for (const auto &[word, cancel] : {std::pair{"NO", false}, {"YES", true}}) {
    SCOPED_TRACE(word);
    mark = JournalMark();
    OpenFrom(path, word, cancel);
    ExpectSettled();
    EXPECT_EQ(WritesSince(mark), 0u);
  }
  EXPECT_EQ(ControllerDrives(), held);
}

// A refused group write is told once (the applier's own message, which
// says the controller's configuration went back). The controller opened a
// file over an empty configuration and over its own, and holds what it held.
TEST_F(ConfigurationMenu, ARefusedGroupIsReportedOnceAndTheConfigurationGoesBack) {
  const std::string path = File("pci0.kcf");
  SaveTo(path);
  for (bool cleared : {false, true}) {
    SCOPED_TRACE(cleared ? "over an empty controller" : "over its own configuration");
    if (cleared) ClearController();
    const std::string held = ControllerDrives();
    std::string said;
    ASSERT_EQ(SimCtl({"inject", "pci0", "sub-opcode", "196", "0x8104", "--count", "1", "--skip", "1"}, &said), 0)
        << said;
    boxes.ExpectBox(kFirmwareBox, plat::IDOK);
    boxes.ExpectBox(std::string(host::kKcfApplyFailed) +
                        "\nThe configuration the controller held before has been written back.",
                    plat::IDOK);
    const size_t shown = boxes.Boxes().size();
    OpenFrom(path, "YES");
    ExpectSettled();
    EXPECT_EQ(boxes.Boxes().size(), shown + 2);
    EXPECT_EQ(ControllerDrives(), held);
  }
}

// A controller busy (0x8106) when the configuration it held goes back:
// the write-back is tried again a second later, up to three times. The
// box says whether the configuration is back; when it is, it is there.
TEST_F(ConfigurationMenu, ABusyWriteBackIsTriedAgainAndTheBoxSaysWhetherItIsBack) {
  const std::string held = ControllerDrives();
  const std::string path = File("pci0.kcf");
  SaveTo(path);
  const struct {
    const char *name;
    int busy; // the write-back's creates that find the controller busy
    const char *notice;
  } cases[] = {
      {"busy once", 1, "The configuration the controller held before has been written back."},
      {"busy on every try", 3,
       "The configuration the controller held before could not be written back: the controller may hold no "
       "configuration now."},
  };
  for (const auto &k : cases) {
    SCOPED_TRACE(k.name);
    std::string said;
    // The first group's logical drive refused; then the write-back's
    // creates (the apply's own create came before them) find the
    // controller busy.
    ASSERT_EQ(SimCtl({"inject", "pci0", "sub-opcode", "196", "0x8104", "--count", "1"}, &said), 0) << said;
    ASSERT_EQ(SimCtl({"inject", "pci0", "sub-opcode", "192", "0x8106", "--count", std::to_string(k.busy), "--skip",
                      "1"},
                     &said),
              0)
        << said;
    boxes.ExpectBox(kFirmwareBox, plat::IDOK);
    for (int i = 0; i < k.busy; ++i) boxes.ExpectBox("Error returned by firmware. Error code : 0x8106.", plat::IDOK);
    boxes.ExpectBox(std::string(host::kKcfApplyFailed) + "\n" + k.notice, plat::IDOK);
    const auto started = std::chrono::steady_clock::now();
    OpenFrom(path, "YES");
    ExpectSettled();
    // A second between tries: once after the first busy answer, twice
    // when every try found it busy.
    const int waits = k.busy == 1 ? 1 : 2;
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(1000 * waits));
    if (k.busy == 1) {
      EXPECT_EQ(ControllerDrives(), held);
    }
  }
}

// A file whose extents the controller's drives cannot hold is refused
// before the user is asked anything: nothing is written.
TEST_F(ConfigurationMenu, AFileTheDrivesCannotHoldIsRefusedBeforeTheQuestion) {
  const std::string held = ControllerDrives();
  const std::string path = File("pci0.kcf");
  SaveTo(path);
  const std::string saved = Read(path);
  const struct {
    const char *name, *from, *to;
  } cases[] = {
      {"a member past the end of its drive", "(PhysicalDevice1, StartAddress=0MB/0Blocks",
       "(PhysicalDevice1, StartAddress=1MB/2048Blocks"},
      {"two members over the same blocks of one drive", "(PhysicalDevice5, StartAddress=0MB/0Blocks",
       "(PhysicalDevice4, StartAddress=0MB/0Blocks"},
  };
  for (const auto &k : cases) {
    SCOPED_TRACE(k.name);
    std::string text = saved;
    const size_t at = text.find(k.from);
    ASSERT_NE(at, std::string::npos) << saved;
    text.replace(at, std::string(k.from).size(), k.to);
    kivtest::write_file(File("bad.kcf"), text);
    const size_t mark = JournalMark();
    boxes.ExpectBox("Incompatible file error", plat::IDOK);
    OpenFrom(File("bad.kcf")); // no WARNING form comes
    ExpectSettled();
    EXPECT_EQ(WritesSince(mark), 0u);
    const std::vector<std::string> dialogs = Dialogs();
    EXPECT_EQ(std::count(dialogs.begin(), dialogs.end(), "CWarningDlg"), 0);
  }
  EXPECT_EQ(ControllerDrives(), held);
}

// pci0's logical drive 0 is RAID 5 over three drives of 71132960 blocks:
// 142265920 usable blocks, saved as 69465MB (RAID 0 would make 104198MB).
// A level code the family lacks, or a size its members do not make at its
// level, is an incompatible file; a size rounded down to the unit it is
// written in is the drive's.
TEST_F(ConfigurationMenu, ALevelOrSizeTheMembersDoNotMakeIsRefused) {
  SaveTo(File("pci0.kcf"));
  const std::string saved = Read(File("pci0.kcf"));
  const char *ld0 = "LogicalDevice0 = ";
  const char *raid = ", Raid=5, ", *size = ", Size=69465MB";
  const FileEdit edits[] = {
      {"bit 7 set over RAID 5", ld0, raid, ", Raid=133, ", false},
      {"128", ld0, raid, ", Raid=128, ", false},
      {"2147483648", ld0, raid, ", Raid=2147483648, ", false},
      {"past 32 bits, 5 below them", ld0, raid, ", Raid=4294967301, ", false},
      {"RAID 2", ld0, raid, ", Raid=2, ", false},
      {"RAID 4", ld0, raid, ", Raid=4, ", false},
      {"8", ld0, raid, ", Raid=8, ", false},
      {"the spanned code over drives", ld0, raid, ", Raid=12, ", false},
      {"RAID 0 at RAID 5's size", ld0, raid, ", Raid=0, ", false},
      {"RAID 5 at RAID 0's size", ld0, size, ", Size=104198MB", false},
      {"one MB more", ld0, size, ", Size=69466MB", false},
      {"one MB less", ld0, size, ", Size=69464MB", false},
      {"0MB", ld0, size, ", Size=0MB", false},
      {"as saved", ld0, raid, raid, true},
      {"in KB, exact", ld0, size, ", Size=71132960KB", true},
      {"in GB, rounded down", ld0, size, ", Size=67GB", true},
  };
  OpenEachEdit(saved, edits);
  // RAID 0 over the same members at what they make.
  const std::string raid0 = EditedLine(EditedLine(saved, ld0, raid, ", Raid=0, "), ld0, size, ", Size=104198MB");
  ASSERT_NE(raid0, "");
  const FileEdit as_raid0[] = {{"RAID 0 at its own size", ld0, ", Raid=0, ", ", Raid=0, ", true},
                               {"RAID 1 at RAID 0's size", ld0, ", Raid=0, ", ", Raid=1, ", false}};
  OpenEachEdit(raid0, as_raid0);
}

// Two device entries at one slot, whatever their numbers, are an
// incompatible file: the hot spare entry moved onto a member of logical
// drive 0 (0:1), or a member named twice under two numbers.
TEST_F(ConfigurationMenu, TwoEntriesAtOneSlotAreRefused) {
  SaveTo(File("pci0.kcf"));
  const std::string saved = Read(File("pci0.kcf"));
  const char *spare = "PhysicalDevice0 = ";
  ASSERT_NE(saved.find("PhysicalDevice0 = Channel=1, Target=0, "), std::string::npos) << saved;
  ASSERT_NE(saved.find("PhysicalDevice2 = Channel=0, Target=1, "), std::string::npos) << saved;
  const FileEdit edits[] = {
      {"the hot spare at a member's slot", spare, "Channel=1, Target=0, ", "Channel=0, Target=1, ", false},
      {"a member's slot under another number", "PhysicalDevice3 = ", "Target=2, ", "Target=1, ", false},
  };
  OpenEachEdit(saved, edits);
  EXPECT_EQ(ControllerSpares(), "  hot spares 1:0:0\n");
}

// A file over 1 MB is not read: "Could not open this file".
TEST_F(ConfigurationMenu, AFileOverOneMegabyteIsNotRead) {
  const std::string path = File("pci0.kcf");
  SaveTo(path);
  std::string text = Read(path);
  const std::string pad = "# " + std::string(250, 'x') + "\r\n";
  while (text.size() <= (1u << 20)) text += pad;
  kivtest::write_file(File("big.kcf"), text);
  const size_t mark = JournalMark();
  boxes.ExpectBox("Could not open this file", plat::IDOK);
  OpenFrom(File("big.kcf"));
  ExpectSettled();
  EXPECT_EQ(WritesSince(mark), 0u);
}

// A configuration saved while a hot spare rebuilds a failed member, its
// logical drive critical, opens back: the rebuilding drive is a member.
// (The reader's state words are each checked in kcf_reader_test.cpp.)
TEST_F(ConfigurationMenu, ASaveWithARebuildingDriveOpensBack) {
  std::string said;
  ASSERT_EQ(SimCtl({"fail", "pci0", "0", "1"}, &said), 0) << said;
  // Administration > Scan Devices: the controller view reads the failure.
  boxes.ExpectBox(host::kScanCompleted, plat::IDOK);
  ASSERT_TRUE(Pick("&Administration", cmd::kScanDevices));
  ASSERT_TRUE(boxes.AllExpectedShown());
  const std::string path = File("rebuilding.kcf");
  SaveTo(path);
  ClearController();
  OpenFrom(path, "YES");
  ExpectSettled();
  const std::string drives = ControllerDrives();
  const std::string first = drives.substr(0, drives.find('\n'));
  EXPECT_EQ(first.rfind("  logical drive 0:", 0), 0u) << drives;
  EXPECT_NE(first.find("members 0:0:0 1:0:0 0:2:0"), std::string::npos)
      << "the spare that was rebuilding is a member:\n" << drives;
  EXPECT_NE(drives.find("logical drive 1:"), std::string::npos) << drives;
}

// A write that fails keeps the old file; an element the controller
// refused is counted in a message.
TEST_F(ConfigurationMenu, SaveReplacesTheFileWholeOrNotAtAll) {
  const std::string path = File("pci0.kcf");
  kivtest::write_file(path, "old contents\r\n");
  struct rlimit kept {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &kept), 0);
  auto *old_handler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = kept;
  small.rlim_cur = 64;
  boxes.ExpectBox("Could not write this file", plat::IDOK);
  ExpectFileDialog(path, "Save", true);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const bool picked = Pick("&File", cmd::kSaveConfiguration);
  setrlimit(RLIMIT_FSIZE, &kept);
  std::signal(SIGXFSZ, old_handler);
  ASSERT_TRUE(picked);
  EXPECT_EQ(Read(path), "old contents\r\n");
  for (const auto &entry : std::filesystem::directory_iterator(ShellTest::dir.path()))
    EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << "no temporary file left";

  std::string said;
  ASSERT_EQ(SimCtl({"inject", "pci0", "sub-opcode", "208", "0x8104", "--count", "1"}, &said), 0) << said;
  boxes.ExpectBox(kFirmwareBox, plat::IDOK);
  boxes.ExpectBox("1 element(s) of the configuration could not be read from the controller and were left out of "
                  "the file.",
                  plat::IDOK);
  SaveTo(path, true);
  EXPECT_EQ(Read(path).find("CacheLineSize"), std::string::npos);
  EXPECT_NE(Read(path).find("LogicalDevice0"), std::string::npos);
  EXPECT_TRUE(boxes.AllExpectedShown());
}

// pci0 holding one spanned RAID 50: two spans of three 512 MB members
// (0:0-0:2 and 0:3-0:5), with the hot spare 1:0.
class SpannedRaid50 : public ConfigurationMenu {
protected:
  std::string FrameScenario() override {
    nlohmann::json host = nlohmann::json::parse(std::ifstream(hostlink::HostScenario()));
    nlohmann::json &pci0 = host["controllers"][0];
    pci0["devices"].push_back({{"channel", 0}, {"target", 5}, {"vendor", "KIVSYS"}, {"product", "SIMDISK 36G"},
                               {"blocks", 71132960}});
    pci0["configuration"]["logical_drives"] = {{{"number", 0},
                                                {"raid", 5},
                                                {"spans", 2},
                                                {"member_blocks", 512 * 2048},
                                                {"members", {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {0, 4}, {0, 5}}}}};
    const std::string path = ShellTest::dir.file("raid50.json");
    std::ofstream(path) << host.dump(2);
    return path;
  }
  // pci0's logical drives in the simulated host's status: number, RAID
  // level, blocks and members.
  nlohmann::json DrivesHeld() {
    const nlohmann::json status = Control({{"cmd", "status"}});
    std::string unit;
    for (const auto &c : status["controllers"])
      if (c["id"] == "pci0") unit = c["unit"].get<std::string>();
    nlohmann::json drives = nlohmann::json::array();
    for (const auto &u : status["units"])
      if (u["id"] == unit)
        for (const auto &d : u["logical_drives"])
          drives.push_back({d["number"], d["raid"], d["blocks"], d["members"]});
    return drives;
  }
};

// Save, clear, Open back: each span is written with what its own three
// members hold (1024 MB), the drive with their sum, and the controller
// holds the drive again at its size.
TEST_F(SpannedRaid50, ASavedSpannedDriveOpensBackWithItsSpanSizes) {
  const std::string held = ControllerDrives();
  const nlohmann::json drives = DrivesHeld();
  ASSERT_EQ(drives.size(), 1u) << held;
  ASSERT_EQ(drives[0][2], 2048u * 2048) << "two spans of 1024 MB";
  const std::string path = File("raid50.kcf");
  SaveTo(path);
  const std::string saved = Read(path);
  for (const char *span : {"IntermediateDevice0 = ", "IntermediateDevice1 = "}) {
    const size_t at = saved.find(span);
    ASSERT_NE(at, std::string::npos) << saved;
    const std::string line = saved.substr(at, saved.find('\n', at) - at);
    EXPECT_NE(line.find(", Raid=5, "), std::string::npos) << line;
    EXPECT_NE(line.find(", Size=1024MB"), std::string::npos) << line;
  }
  const size_t at = saved.find("LogicalDevice0 = ");
  ASSERT_NE(at, std::string::npos) << saved;
  const std::string line = saved.substr(at, saved.find('\n', at) - at);
  EXPECT_NE(line.find(", Raid=12, "), std::string::npos) << line;
  EXPECT_NE(line.find(", Size=2048MB"), std::string::npos) << line;

  std::string said;
  ASSERT_EQ(SimCtl({"delete-ld", "pci0", "0"}, &said), 0) << said;
  ASSERT_EQ(ControllerDrives(), "");
  OpenFrom(path, "YES");
  ExpectSettled();
  EXPECT_EQ(ControllerDrives(), held);
  EXPECT_EQ(DrivesHeld(), drives);
  SaveTo(File("again.kcf"));
  EXPECT_EQ(Read(File("again.kcf")), saved);
}

// A span with a level the family lacks or a size its members do not
// make, and a spanned drive with another code than the spanned one or a
// size other than its spans', are incompatible files.
TEST_F(SpannedRaid50, ASpanOrDriveTheMembersDoNotMakeIsRefused) {
  SaveTo(File("raid50.kcf"));
  const std::string saved = Read(File("raid50.kcf"));
  const char *span0 = "IntermediateDevice0 = ", *ld0 = "LogicalDevice0 = ";
  const FileEdit edits[] = {
      {"a span of 128", span0, ", Raid=5, ", ", Raid=128, ", false},
      {"a span past 32 bits", span0, ", Raid=5, ", ", Raid=4294967301, ", false},
      {"a span of the spanned code", span0, ", Raid=5, ", ", Raid=12, ", false},
      {"a span of RAID 0 at RAID 5's size", span0, ", Raid=5, ", ", Raid=0, ", false},
      {"a span one MB larger", span0, ", Size=1024MB", ", Size=1025MB", false},
      {"the drive as RAID 5", ld0, ", Raid=12, ", ", Raid=5, ", false},
      {"the drive of 140", ld0, ", Raid=12, ", ", Raid=140, ", false},
      {"the drive one MB larger than its spans", ld0, ", Size=2048MB", ", Size=2049MB", false},
      {"as saved", ld0, ", Raid=12, ", ", Raid=12, ", true},
  };
  OpenEachEdit(saved, edits);
}

// Firmware up to 6.09: File > Clear Configuration asks in a box of its
// own, then the WARNING form; every group is cleared. (Newer firmware
// hands over to its clearing dialog: clear_config_test.cpp.)
class ClearOnOlderFirmware : public ConfigurationMenu {
protected:
  std::string FrameScenario() override { return HostWithFirmware({6, 0, 0, 0}); }
  uint32_t FrameFirmware() override { return 0x600; }
};

TEST_F(ClearOnOlderFirmware, TheBoxThenTheWarningThenEveryGroupCleared) {
  const std::string held = ControllerDrives();
  ASSERT_NE(held, "");
  size_t mark = JournalMark();
  boxes.ExpectBox(kClearText, plat::IDNO);
  ASSERT_TRUE(Pick("&File", cmd::kClearConfiguration));
  ExpectSettled();
  EXPECT_EQ(WritesSince(mark), 0u);
  EXPECT_EQ(ControllerDrives(), held);
  const std::vector<std::string> before = Dialogs();
  EXPECT_EQ(std::count(before.begin(), before.end(), "CWarningDlg"), 0) << "No stops before the typed confirmation";

  boxes.ExpectBox(kClearText, plat::IDYES);
  ExpectWarning("YES");
  ASSERT_TRUE(Pick("&File", cmd::kClearConfiguration));
  ExpectSettled();
  const plat::BoxRequest box = boxes.Boxes().back();
  EXPECT_EQ(box.caption, "Clear Configuration (" + records.GetServerName(0) + ", Controller-0, " + kAdmin + ")");
  EXPECT_EQ(box.buttons, plat::BoxButtons::YesNo);
  EXPECT_EQ(box.icon, plat::BoxIcon::Warning);
  EXPECT_EQ(box.default_button, 1);
  EXPECT_EQ(ControllerDrives(), "");
}

} // namespace
} // namespace hostmenu
