// kiv2cl and its settings file from start to end: one reading of the file,
// with what a damaged or overlong file holds; a SIGTERM while it starts;
// the temporary of a write that was killed.
#include <csignal>
#include <filesystem>
#include <unistd.h>

#include "clients/host/files/brand.h"
#include "tests/clients/host_shell_tests/shell_fixture.h"
#include "tests/clients/support/damaged_settings.h"
#include "tests/clients/support/file_writes.h"

using namespace hostshell;

namespace {

constexpr auto kLongStartExitWait = std::chrono::seconds(120);

} // namespace

// Megabytes of lines kiv2cl does not understand around the keys it reads:
// SIGTERM sent as the start reads the file closes the program, which has
// opened the file that once; the keys it knows were read, and its save
// keeps every other line as it was.
TEST_F(ShellTest, ADamagedSettingsFileIsOpenedOnceAndTheSaveKeepsWhatItDidNotUnderstand) {
  const clienttest::DamagedSettings damaged =
      clienttest::MakeDamagedSettings("DATA_PORT=4321\nSTART_POSITION=30;40;700;500;0\nUSERNAME=operator\n");
  Seed(damaged.text);
  clienttest::FileOpens opens(data, "kiv2cl.ini");
  ASSERT_TRUE(opens.Watching());
  kivtest::ChildProcess client = Kiv2cl({});
  ASSERT_TRUE(clienttest::WaitUntil([&] { return opens.Count() >= 1; }, std::chrono::seconds(60)));
  ::kill(client.pid(), SIGTERM);
  const std::optional<int> status = client.wait_exit(kLongStartExitWait);
  ASSERT_TRUE(status) << "kiv2cl did not end";
  EXPECT_EQ(*status, 0) << kivtest::read_file(dir.file("kiv2cl.err"));
  EXPECT_EQ(opens.Count(), 1);
  const std::string saved = kivtest::read_file(Profile());
  for (const std::string &run : damaged.kept)
    EXPECT_NE(saved.find(run), std::string::npos) << "a run of " << run.size() << " bytes was not kept";
  EXPECT_EQ(Setting("APPLICATION", "DATA_PORT"), "4321");
  EXPECT_EQ(Setting("APPLICATION", "START_POSITION"), "30;40;700;500;0");
  EXPECT_EQ(Setting("APPLICATION", "USERNAME"), "operator");
  const std::string version =
      common::ParseProductVersion(host::CompiledVersionResource(), "kiv2cl", 0).text.value_or("");
  EXPECT_EQ(Setting("PROGRAM_PARAMETER", "VERSION"), version);
}

// A file longer than a settings file is read up to the limit: the version
// stamp cannot be written without losing the rest, and its box waits at
// the start; SIGTERM closes the box and then the program, and the file
// stays as it was.
TEST_F(ShellTest, SigtermClosesTheStartUpBoxOfAnOverlongSettingsFile) {
  Seed("DATA_PORT=4321\n");
  ASSERT_EQ(::truncate(Profile().c_str(), off_t(plat::kProfileReadLimit) + 4096), 0);
  const std::string before = kivtest::read_file(Profile());
  kivtest::ChildProcess client = Kiv2cl({});
  ASSERT_TRUE(clienttest::WaitUntil([&] { return std::filesystem::exists(data + "/VexilTolvaKivClient"); }));
  ::kill(client.pid(), SIGTERM);
  const std::optional<int> status = client.wait_exit(kLongStartExitWait);
  ASSERT_TRUE(status) << "kiv2cl did not end";
  EXPECT_EQ(*status, 0) << kivtest::read_file(dir.file("kiv2cl.err"));
  EXPECT_TRUE(kivtest::read_file(Profile()) == before) << "the overlong file was changed";
}

// A write killed before it renamed its temporary left the temporary beside
// the settings file: the next start removes it, and nothing else.
TEST_F(ShellTest, TheStartRemovesTheTemporaryOfAWriteThatWasKilled) {
  Seed("DATA_PORT=4321\n");
  const std::string left = Profile() + ".Qz09aB";
  kivtest::write_file(left, std::string(1 << 20, 'p'));
  const std::vector<std::string> others = {Profile() + ".old", Profile() + ".Qz09aBc", data + "/registry.ini.Qz09aB"};
  for (const std::string &other : others) kivtest::write_file(other, "x");
  StartUp();
  EXPECT_FALSE(std::filesystem::exists(left));
  for (const std::string &other : others) EXPECT_TRUE(std::filesystem::exists(other)) << other;
  EXPECT_EQ(app->m_Settings.data_port, 4321);
}
