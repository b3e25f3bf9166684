// rukcl and its settings file from start to end: one reading of the file,
// with what a damaged or overlong file holds; a SIGTERM while it starts;
// a file linked from elsewhere; the temporary of a write that was killed
// beside the user's own copies.
#include <csignal>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/clients/san_shell_tests/shell_fixture.h"
#include "tests/clients/support/damaged_settings.h"
#include "tests/clients/support/file_writes.h"
#include "tests/clients/support/read_only_folder.h"

using namespace santest;

namespace {

constexpr auto kLongStartExitWait = std::chrono::seconds(120);

} // namespace

// Megabytes of lines rukcl does not understand around the keys it reads:
// SIGTERM sent as the start reads the file closes the program, which has
// opened the file that once; the keys it knows were read, and its save
// keeps every other line as it was.
TEST_F(ShellTest, ADamagedSettingsFileIsOpenedOnceAndTheSaveKeepsWhatItDidNotUnderstand) {
  const clienttest::DamagedSettings damaged =
      clienttest::MakeDamagedSettings("DATA_PORT=4321\nSTART_POSITION=30;40;700;500;0\nUSERNAME=operator\n");
  Seed(damaged.text);
  clienttest::FileOpens opens(data, "rukcl.ini");
  ASSERT_TRUE(opens.Watching());
  kivtest::ChildProcess rukcl = Rukcl({});
  ASSERT_TRUE(clienttest::WaitUntil([&] { return opens.Count() >= 1; }, std::chrono::seconds(60)));
  ::kill(rukcl.pid(), SIGTERM);
  const std::optional<int> status = rukcl.wait_exit(kLongStartExitWait);
  ASSERT_TRUE(status) << "rukcl did not end";
  EXPECT_EQ(*status, 0) << kivtest::read_file(dir.file("rukcl.err"));
  EXPECT_EQ(opens.Count(), 1);
  const std::string saved = kivtest::read_file(Profile());
  for (const std::string &run : damaged.kept)
    EXPECT_NE(saved.find(run), std::string::npos) << "a run of " << run.size() << " bytes was not kept";
  EXPECT_EQ(Setting("APPLICATION", "DATA_PORT"), "4321");
  EXPECT_EQ(Setting("APPLICATION", "START_POSITION"), "30;40;700;500;0");
  EXPECT_EQ(Setting("APPLICATION", "USERNAME"), "operator");
  EXPECT_EQ(Setting("PROGRAM_PARAMETER", "VERSION"), KIV_PROJECT_VERSION);
}

// A file longer than a settings file is read up to the limit: the version
// stamp cannot be written without losing the rest, and its box waits at
// the start; SIGTERM closes the box and then the program, and the file
// stays as it was.
TEST_F(ShellTest, SigtermClosesTheStartUpBoxOfAnOverlongSettingsFile) {
  Seed("DATA_PORT=4321\n");
  ASSERT_EQ(::truncate(Profile().c_str(), off_t(plat::kProfileReadLimit) + 4096), 0);
  const std::string before = kivtest::read_file(Profile());
  kivtest::ChildProcess rukcl = Rukcl({});
  ASSERT_TRUE(clienttest::WaitUntil([&] { return std::filesystem::exists(data + "/VexilUlmarKivClient"); }));
  ::kill(rukcl.pid(), SIGTERM);
  const std::optional<int> status = rukcl.wait_exit(kLongStartExitWait);
  ASSERT_TRUE(status) << "rukcl did not end";
  EXPECT_EQ(*status, 0) << kivtest::read_file(dir.file("rukcl.err"));
  EXPECT_TRUE(kivtest::read_file(Profile()) == before) << "the overlong file was changed";
}

// The settings file is a link to a file in another folder, as a user keeps
// dotfiles: the real program reads through it, and its close stores the
// settings in the file the link names, the link kept.
TEST_F(ShellTest, ASettingsFileLinkedFromElsewhereStaysALinkAndItsFileGetsTheSave) {
  const std::string elsewhere = dir.file("dotfiles");
  std::filesystem::create_directories(elsewhere);
  const std::string target = elsewhere + "/rukcl.ini";
  SeedFile(target, "DATA_PORT=4321\n");
  ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
  ASSERT_EQ(::symlink("../dotfiles/rukcl.ini", Profile().c_str()), 0);
  kivtest::ChildProcess rukcl = Rukcl({});
  // The start stamps its version through the link.
  ASSERT_TRUE(clienttest::WaitUntil([&] { return Setting("PROGRAM_PARAMETER", "VERSION") == KIV_PROJECT_VERSION; },
                                    std::chrono::seconds(60)))
      << kivtest::read_file(dir.file("rukcl.err"));
  ::kill(rukcl.pid(), SIGTERM);
  const std::optional<int> status = rukcl.wait_exit(kLongStartExitWait);
  ASSERT_TRUE(status) << "rukcl did not end";
  EXPECT_EQ(*status, 0) << kivtest::read_file(dir.file("rukcl.err"));
  ASSERT_TRUE(std::filesystem::is_symlink(Profile()));
  EXPECT_EQ(std::filesystem::read_symlink(Profile()), "../dotfiles/rukcl.ini");
  // The close's keys are in the file the link names, which keeps its mode.
  EXPECT_EQ(plat::GetProfileString(target, "APPLICATION", "TARGETS_PER_COLUMN", "<none>"), "16");
  EXPECT_EQ(plat::GetProfileString(target, "APPLICATION", "DATA_PORT", "<none>"), "4321");
  struct stat st{};
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(elsewhere), {}), 1) << "no temporary left";
}

// The user's own copies of the settings file beside it stay through a
// start; the temporary a killed write left is removed, one a writer may
// still be making (changed after this start) is not.
TEST_F(ShellTest, TheStartRemovesOnlyTheTemporaryOfAWriteThatWasKilled) {
  Seed("DATA_PORT=4321\n");
  const std::vector<std::string> users = {Profile() + ".backup", Profile() + ".before", Profile() + ".2025v1",
                                          Profile() + ".aB3xY9"};
  for (const std::string &copy : users) kivtest::write_file(copy, "[APPLICATION]\nDATA_PORT=1\n");
  const std::string killed = Profile() + ".~kivnew~aB3xY9", fresh = Profile() + ".~kivnew~Qz09aB";
  kivtest::write_file(killed, std::string(1 << 20, 'p'));
  kivtest::write_file(fresh, "p");
  const auto now = std::filesystem::file_time_type::clock::now();
  std::filesystem::last_write_time(killed, now - std::chrono::hours(1));
  std::filesystem::last_write_time(fresh, now + std::chrono::hours(1));
  kivtest::ChildProcess rukcl = Rukcl({});
  ASSERT_TRUE(clienttest::WaitUntil([&] { return Setting("PROGRAM_PARAMETER", "VERSION") == KIV_PROJECT_VERSION; },
                                    std::chrono::seconds(60)))
      << kivtest::read_file(dir.file("rukcl.err"));
  ::kill(rukcl.pid(), SIGTERM);
  const std::optional<int> status = rukcl.wait_exit(kLongStartExitWait);
  ASSERT_TRUE(status) << "rukcl did not end";
  EXPECT_EQ(*status, 0) << kivtest::read_file(dir.file("rukcl.err"));
  EXPECT_FALSE(std::filesystem::exists(killed));
  EXPECT_TRUE(std::filesystem::exists(fresh));
  for (const std::string &copy : users) EXPECT_EQ(kivtest::read_file(copy), "[APPLICATION]\nDATA_PORT=1\n") << copy;
  EXPECT_EQ(Setting("APPLICATION", "DATA_PORT"), "4321");
}

// A data folder where the running program's mark cannot be made, read-only
// each way that works where the test runs, or with a file of the user's at
// the mark's path: the program says why on stderr (and in a box, which
// SIGTERM closes as it closes every box of the start), starts and ends; the
// close of a read-only folder, which cannot save, says so on stderr, and the
// settings file keeps what it held.
TEST_F(ShellTest, ADataFolderThatRefusesTheMarkIsToldAndTheProgramStartsAndEnds) {
  for (const clienttest::MarkRefusal &refusal : clienttest::MarkRefusals()) {
    Seed("DATA_PORT=4321\n");
    clienttest::CheckStartWithRefusedMark(refusal, "rukcl", data, "VexilUlmarKivClient", kivtest::bin_path("rukcl"),
                                          RukclOptions(), kLongStartExitWait);
    EXPECT_EQ(Setting("APPLICATION", "DATA_PORT"), "4321");
  }
}

// Started with descriptors 0 to 2 closed, as a desktop entry may start it:
// once it runs, /dev/null holds them, not a file, socket or event
// descriptor of the program's own.
TEST_F(ShellTest, ClosedStandardStreamsAreTakenByDevNull) {
  Seed("DATA_PORT=4321\n");
  kivtest::ChildProcess client("/bin/sh", {"-c", "exec \"$0\" <&- >&- 2>&-", kivtest::bin_path("rukcl")}, RukclOptions());
  ASSERT_TRUE(clienttest::WaitUntil([&] { return Setting("PROGRAM_PARAMETER", "VERSION") == KIV_PROJECT_VERSION; },
                                    std::chrono::seconds(60)));
  for (int fd = 0; fd <= 2; ++fd) {
    std::error_code error;
    const auto target =
        std::filesystem::read_symlink("/proc/" + std::to_string(client.pid()) + "/fd/" + std::to_string(fd), error);
    EXPECT_EQ(target, "/dev/null") << fd << " " << error.message();
  }
  ::kill(client.pid(), SIGTERM);
  const std::optional<int> status = client.wait_exit(kLongStartExitWait);
  ASSERT_TRUE(status) << "rukcl did not end";
  EXPECT_EQ(*status, 0);
}
