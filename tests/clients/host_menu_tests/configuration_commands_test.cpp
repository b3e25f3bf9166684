// Open, Save and Clear Configuration on the simulated host's pci0 through
// the real kivserv: a saved file opens back onto a cleared controller,
// refusals write nothing, failures are told once, and a file is replaced
// whole or not at all.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <sys/resource.h>

#include "clients/host/files/kcf_file.h"
#include "clients/host/shell/configuration_commands.h"
#include "clients/host/engine/wizard_record.h"
#include "clients/platform/clock.h"
#include "tests/clients/host_menu_tests/menu_fixture.h"

namespace hostmenu {
namespace {

constexpr const char *kFirmwareBox = "Error returned by firmware. Error code : 0x8104.";
constexpr const char *kClearText =
    "You are about to clear the configuration. Clearing the configuration will delete all arrays and logical drives "
    "on this controller. Data on all logical drives will be destroyed.\n\nDo you want to proceed?";
// The sub-opcode that deletes a configuration group.
constexpr uint8_t kDeleteGroup = 192;

class ConfigurationCommands : public SimMenu {
protected:
  std::string File(const char *name) { return dir.file(name); }
  std::string Read(const std::string &path) { return kivtest::read_file(path); }
  // Saves through the command into path; the command's result.
  int SaveTo(const std::string &path) {
    boxes.ExpectFile(path);
    return SaveConfiguration(app);
  }
  // Every group of the controller deleted behind the client's back.
  void ClearController() {
    ASSERT_EQ(connection.LockController(1), 1);
    ASSERT_EQ(connection.RefreshConfigGroupCount(), 0);
    ASSERT_EQ(connection.ClearAllGroups(), 0);
    ASSERT_EQ(connection.UnlockController(1), 1);
    Refresh();
    ASSERT_EQ(connection.m_LogicalDriveCount, 0u);
  }
  size_t Ran() { return Journal().size(); }
  // The controller commands since first: none of them changes anything.
  void ExpectNothingWrittenSince(size_t first) {
    const auto ran = Journal();
    for (size_t i = first; i < ran.size(); ++i) {
      const uint8_t sub = ran[i].block.size() == 32 ? ran[i].block[21] : 0;
      EXPECT_TRUE(sub != kDeleteGroup && sub != 196 && sub != 200 && sub != 209) << "sub-opcode " << int(sub);
    }
  }
};

// Save, clear, Open back: the controller reads back what was saved.
TEST_F(ConfigurationCommands, ASavedFileOpensBackOntoAClearedController) {
  const std::string path = File("pci0.kcf");
  ASSERT_EQ(SaveTo(path), 0);
  const std::string saved = Read(path);
  ASSERT_NE(saved.find("LogicalDevice0"), std::string::npos) << saved;
  EXPECT_EQ(view_window.journal.front(), "CollectHotSpareDrives");

  ClearController();
  boxes.ExpectFile(path);
  EXPECT_EQ(OpenConfiguration(app), 0);
  EXPECT_EQ(app.m_LastConfigurationFile, path);
  EXPECT_EQ(wizard.mode, kWizardOpenFile);
  EXPECT_EQ(prompts.codes, std::vector<int>{0}) << "the typed confirmation";
  EXPECT_EQ(app.m_Busy, 0);
  EXPECT_EQ(view_window.journal.back(), "RefreshAll");
  EXPECT_EQ(connection.m_LockHeld, 0u);

  ASSERT_EQ(SaveTo(File("again.kcf")), 0);
  EXPECT_EQ(Read(File("again.kcf")), saved);
  EXPECT_TRUE(boxes.AllExpectedShown());
}

// A file that does not read, a file that does not open, a refused
// confirmation and a session that does not start all write nothing.
TEST_F(ConfigurationCommands, NothingIsWrittenUnlessTheFileReadsAndTheUserConfirms) {
  const std::string path = File("pci0.kcf");
  ASSERT_EQ(SaveTo(path), 0);
  kivtest::write_file(File("bad.kcf"), "this is no configuration\r\n");

  size_t first = Ran();
  boxes.ExpectFile(File("bad.kcf"));
  boxes.ExpectBox("Incompatible file error", plat::IDOK);
  EXPECT_EQ(OpenConfiguration(app), 1);
  ExpectNothingWrittenSince(first);
  EXPECT_EQ(view_window.journal.back(), "RefreshAll");

  boxes.ExpectFile(File("missing.kcf"));
  boxes.ExpectBox("Could not open this file", plat::IDOK);
  EXPECT_EQ(OpenConfiguration(app), 1);

  boxes.ExpectFile(std::nullopt);
  EXPECT_EQ(OpenConfiguration(app), 1) << "cancelled";

  for (const auto &[word, accept] : {std::pair{"NO", true}, {"YES", false}}) {
    prompts.word = word;
    prompts.accept = accept;
    first = Ran();
    boxes.ExpectFile(path);
    EXPECT_EQ(OpenConfiguration(app), 1) << word;
    ExpectNothingWrittenSince(first);
    EXPECT_EQ(app.m_Busy, 0);
  }

  // The engine cannot start: the controller list does not come (the
  // link tells why in boxes of its own).
  EXPECT_TRUE(boxes.AllExpectedShown());
  prompts.word = "YES";
  prompts.accept = true;
  connection.Disconnect();
  view_window.on_refresh = nullptr;
  boxes.on_unexpected = [](const std::string &) {};
  boxes.ExpectFile(path);
  EXPECT_EQ(OpenConfiguration(app), 1);
  EXPECT_EQ(app.m_Busy, 0);
  EXPECT_EQ(prompts.codes.size(), 2u) << "no confirmation asked after the failed start";
  ASSERT_GE(view_window.journal.size(), 2u);
  EXPECT_EQ(view_window.journal[view_window.journal.size() - 2], "ShowServerConnectionBox");
}

// A refused group write is told once (the applier's own message, which
// says the controller's configuration went back); the busy flag is
// cleared. The controller opened a file over an empty configuration and
// over its own, and holds what it held.
TEST_F(ConfigurationCommands, ARefusedGroupIsReportedOnceAndTheConfigurationGoesBack) {
  const std::string path = File("pci0.kcf");
  ASSERT_EQ(SaveTo(path), 0);
  const std::string saved = Read(path);
  for (bool cleared : {false, true}) {
    SCOPED_TRACE(cleared ? "over an empty controller" : "over its own configuration");
    if (cleared) ClearController();
    const std::string held = cleared ? std::string() : saved;
    std::string said;
    ASSERT_EQ(SimCtl({"inject", "pci0", "sub-opcode", "196", "0x8104", "--count", "1", "--skip", "1"}, &said), 0)
        << said;
    boxes.ExpectFile(path);
    boxes.ExpectBox(kFirmwareBox, plat::IDOK);
    boxes.ExpectBox(std::string(kKcfApplyFailed) +
                        "\nThe configuration the controller held before has been written back.",
                    plat::IDOK);
    const size_t shown = boxes.Boxes().size();
    EXPECT_NE(OpenConfiguration(app), 0);
    EXPECT_TRUE(boxes.AllExpectedShown());
    EXPECT_EQ(boxes.Boxes().size(), shown + 2);
    EXPECT_EQ(app.m_Busy, 0);
    EXPECT_EQ(connection.m_LockHeld, 0u);
    Refresh();
    if (cleared) {
      EXPECT_EQ(connection.m_LogicalDriveCount, 0u);
    } else {
      ASSERT_EQ(SaveTo(File("after.kcf")), 0);
      EXPECT_EQ(Read(File("after.kcf")), held);
    }
  }
}

// A controller busy (0x8106) when the configuration it held goes back:
// the write-back is tried again a second later, up to three times. The
// box says whether the configuration is back; when it is, it is there.
TEST_F(ConfigurationCommands, ABusyWriteBackIsTriedAgainAndTheBoxSaysWhetherItIsBack) {
  plat::FakeClock clock;
  app.m_Clock = &clock;
  struct UnsetClock {
    CClientApp &app;
    ~UnsetClock() { app.m_Clock = nullptr; }
  } unset{app};
  const std::string path = File("pci0.kcf");
  ASSERT_EQ(SaveTo(path), 0);
  const std::string saved = Read(path);
  const struct {
    const char *name;
    int busy; // the write-back's creates that find the controller busy
    std::vector<uint32_t> sleeps;
    const char *notice;
  } cases[] = {
      {"busy once", 1, {1000}, "The configuration the controller held before has been written back."},
      {"busy on every try", 3, {1000, 1000},
       "The configuration the controller held before could not be written back: the controller may hold no "
       "configuration now."},
  };
  for (const auto &k : cases) {
    SCOPED_TRACE(k.name);
    const size_t slept = clock.Sleeps().size();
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
    boxes.ExpectFile(path);
    boxes.ExpectBox(kFirmwareBox, plat::IDOK);
    for (int i = 0; i < k.busy; ++i) boxes.ExpectBox("Error returned by firmware. Error code : 0x8106.", plat::IDOK);
    boxes.ExpectBox(std::string(kKcfApplyFailed) + "\n" + k.notice, plat::IDOK);
    EXPECT_NE(OpenConfiguration(app), 0);
    EXPECT_TRUE(boxes.AllExpectedShown()) << ::testing::PrintToString(BoxTexts());
    const std::vector<uint32_t> sleeps = clock.Sleeps();
    EXPECT_EQ(std::vector<uint32_t>(sleeps.begin() + std::ptrdiff_t(slept), sleeps.end()), k.sleeps);
    EXPECT_EQ(connection.m_LockHeld, 0u);
    EXPECT_EQ(app.m_Busy, 0);
    if (k.busy == 1) {
      Refresh();
      ASSERT_EQ(SaveTo(File("after.kcf")), 0);
      EXPECT_EQ(Read(File("after.kcf")), saved);
    }
  }
}

// A file whose extents the controller's drives cannot hold is refused
// before the user is asked anything: nothing is written.
TEST_F(ConfigurationCommands, AFileTheDrivesCannotHoldIsRefusedBeforeTheQuestion) {
  const std::string path = File("pci0.kcf");
  ASSERT_EQ(SaveTo(path), 0);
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
    const size_t first = Ran();
    const size_t asked = prompts.codes.size();
    boxes.ExpectFile(File("bad.kcf"));
    boxes.ExpectBox("Incompatible file error", plat::IDOK);
    EXPECT_EQ(OpenConfiguration(app), 1);
    EXPECT_TRUE(boxes.AllExpectedShown());
    EXPECT_EQ(prompts.codes.size(), asked) << "no confirmation asked";
    ExpectNothingWrittenSince(first);
    EXPECT_EQ(app.m_Busy, 0);
    EXPECT_EQ(view_window.journal.back(), "RefreshAll");
  }
  Refresh();
  ASSERT_EQ(SaveTo(File("after.kcf")), 0);
  EXPECT_EQ(Read(File("after.kcf")), saved);
}

// A file over 1 MB is not read: "Could not open this file".
TEST_F(ConfigurationCommands, AFileOverOneMegabyteIsNotRead) {
  const std::string path = File("pci0.kcf");
  ASSERT_EQ(SaveTo(path), 0);
  std::string text = Read(path);
  const std::string pad = "# " + std::string(250, 'x') + "\r\n";
  while (text.size() <= (1u << 20)) text += pad;
  kivtest::write_file(File("big.kcf"), text);
  const size_t first = Ran();
  boxes.ExpectFile(File("big.kcf"));
  boxes.ExpectBox("Could not open this file", plat::IDOK);
  EXPECT_EQ(OpenConfiguration(app), 1);
  EXPECT_TRUE(boxes.AllExpectedShown());
  EXPECT_TRUE(prompts.codes.empty());
  ExpectNothingWrittenSince(first);
}

// A configuration saved while a hot spare rebuilds a failed member, its
// logical drive critical, opens back: the rebuilding drive is a member.
// (The reader's state words are each checked in kcf_reader_test.cpp.)
TEST_F(ConfigurationCommands, ASaveWithARebuildingDriveOpensBack) {
  std::string said;
  ASSERT_EQ(SimCtl({"fail", "pci0", "0", "1"}, &said), 0) << said;
  Refresh();
  const std::string path = File("rebuilding.kcf");
  ASSERT_EQ(SaveTo(path), 0);
  const std::string saved = Read(path);

  ClearController();
  boxes.ExpectFile(path);
  EXPECT_EQ(OpenConfiguration(app), 0);
  EXPECT_TRUE(boxes.AllExpectedShown());
  Refresh();
  EXPECT_EQ(connection.m_LogicalDriveCount, 2u);
  const LogicalDriveRecord &first = connection.m_LogicalDrives[0];
  ASSERT_EQ(first.member_count, 3u);
  EXPECT_EQ(first.members[1].channel, 1u) << "the spare that was rebuilding is a member";
  EXPECT_EQ(first.members[1].target, 0u);
}

// A write that fails keeps the old file; an element the controller
// refused is counted in a message.
TEST_F(ConfigurationCommands, SaveReplacesTheFileWholeOrNotAtAll) {
  const std::string path = File("pci0.kcf");
  kivtest::write_file(path, "old contents\r\n");
  struct rlimit kept {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &kept), 0);
  auto *old_handler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = kept;
  small.rlim_cur = 64;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  boxes.ExpectBox("Could not write this file", plat::IDOK);
  const int saved = SaveTo(path);
  setrlimit(RLIMIT_FSIZE, &kept);
  std::signal(SIGXFSZ, old_handler);
  EXPECT_EQ(saved, 1);
  EXPECT_EQ(Read(path), "old contents\r\n");
  EXPECT_EQ(std::filesystem::directory_iterator(dir.path()) == std::filesystem::directory_iterator(), false);
  for (const auto &entry : std::filesystem::directory_iterator(dir.path()))
    EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << "no temporary file left";

  std::string said;
  ASSERT_EQ(SimCtl({"inject", "pci0", "sub-opcode", "208", "0x8104", "--count", "1"}, &said), 0) << said;
  boxes.ExpectBox(kFirmwareBox, plat::IDOK);
  boxes.ExpectBox("1 element(s) of the configuration could not be read from the controller and were left out of "
                  "the file.",
                  plat::IDOK);
  EXPECT_EQ(SaveTo(path), 0);
  EXPECT_EQ(Read(path).find("CacheLineSize"), std::string::npos);
  EXPECT_NE(Read(path).find("LogicalDevice0"), std::string::npos);
  EXPECT_TRUE(boxes.AllExpectedShown());
}

// Firmware up to 6.09: the box with its caption, then the typed
// confirmation, then every group cleared.
TEST_F(ConfigurationCommands, ClearOnOlderFirmwareAsksTwiceAndClearsEveryGroup) {
  view_window.newer_than_609 = 0;
  boxes.ExpectBox(kClearText, plat::IDNO);
  const size_t first = Ran();
  EXPECT_EQ(ClearConfiguration(app), 1);
  ExpectNothingWrittenSince(first);
  EXPECT_TRUE(prompts.codes.empty()) << "No stops before the typed confirmation";

  boxes.ExpectBox(kClearText, plat::IDYES);
  EXPECT_EQ(ClearConfiguration(app), 0);
  const plat::BoxRequest box = boxes.Boxes().back();
  EXPECT_EQ(box.caption, "Clear Configuration (pci-host, Controller-0, " + std::string(kAdmin) + ")");
  EXPECT_EQ(box.buttons, plat::BoxButtons::YesNo);
  EXPECT_EQ(box.icon, plat::BoxIcon::Warning);
  EXPECT_EQ(box.default_button, 1);
  EXPECT_EQ(prompts.codes, std::vector<int>{0});
  EXPECT_EQ(wizard.mode, kWizardNewManual);
  ASSERT_EQ(connection.ReadConfiguration(0), 0);
  EXPECT_EQ(connection.m_LogicalDriveCount, 0u);
  EXPECT_EQ(connection.m_LockHeld, 0u);
  EXPECT_EQ(view_window.journal.back(), "RefreshAll");
  EXPECT_TRUE(boxes.AllExpectedShown());
}

// Firmware 6.10 on: no box of its own; the clearing dialog, shown on the
// new interface.
TEST_F(ConfigurationCommands, ClearOnNewerFirmwareHandsOverToItsDialog) {
  std::vector<bool> opened;
  app.m_WindowMakers.clear_configuration = [&](bool show) { opened.push_back(show); };
  EXPECT_EQ(ClearConfiguration(app), 0);
  EXPECT_EQ(opened, std::vector<bool>{true});
  EXPECT_TRUE(boxes.Boxes().empty());
  EXPECT_TRUE(prompts.codes.empty());
  ASSERT_EQ(connection.ReadConfiguration(0), 0);
  EXPECT_NE(connection.m_LogicalDriveCount, 0u) << "the dialog clears, not the command";
}

} // namespace
} // namespace hostmenu
