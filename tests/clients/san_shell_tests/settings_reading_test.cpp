// rukcl and its settings file from start to end: one reading of the file,
// with what a damaged or overlong file holds; a SIGTERM while it starts;
// a file linked from elsewhere; the temporary of a write that was killed.
#include <QPointer>
#include <csignal>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/clients/san_shell_tests/shell_fixture.h"
#include "tests/clients/support/damaged_settings.h"
#include "tests/clients/support/file_writes.h"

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

// The settings file is a link to a read-only file outside the data folder:
// the settings are read through it, and the close stores them in a file of
// the program's own in the link's place; the file the link named keeps its
// mode and its text.
TEST_F(ShellTest, ASettingsFileLinkedFromElsewhereIsNeverChangedThroughTheLink) {
  const std::string outside = dir.file("outside.ini");
  SeedFile(outside, "DATA_PORT=4321\n");
  const std::string text = kivtest::read_file(outside);
  ASSERT_EQ(::chmod(outside.c_str(), 0444), 0);
  ASSERT_EQ(::symlink(outside.c_str(), Profile().c_str()), 0);
  StartUp();
  EXPECT_EQ(app->settings.data_port, 4321);
  QPointer<san::CMainFrame> frame = app->m_pFrame;
  frame->close();
  ASSERT_TRUE(Pump([&] { return frame.isNull(); }));
  struct stat st{};
  ASSERT_EQ(::stat(outside.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0444u);
  EXPECT_EQ(kivtest::read_file(outside), text);
  EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(Profile())));
  EXPECT_EQ(Setting("APPLICATION", "DATA_PORT"), "4321");
  EXPECT_EQ(Setting("PROGRAM_PARAMETER", "VERSION"), KIV_PROJECT_VERSION);
  EXPECT_TRUE(boxes.Boxes().empty());
}

// A write killed before it renamed its temporary left the temporary beside
// the settings file: the next start removes it, and nothing else.
TEST_F(ShellTest, TheStartRemovesTheTemporaryOfAWriteThatWasKilled) {
  Seed("DATA_PORT=4321\n");
  const std::string left = Profile() + ".aB3xY9";
  kivtest::write_file(left, std::string(1 << 20, 'p'));
  const std::vector<std::string> others = {Profile() + ".bak", Profile() + ".aB3xY", Profile() + ".aB3-Y9",
                                           data + "/registry.ini.aB3xY9"};
  for (const std::string &other : others) kivtest::write_file(other, "x");
  StartUp();
  EXPECT_FALSE(std::filesystem::exists(left));
  for (const std::string &other : others) EXPECT_TRUE(std::filesystem::exists(other)) << other;
  EXPECT_EQ(app->settings.data_port, 4321);
}
