// The profile layer: Win32 semantics, refused texts, section replace, the
// read-only mark with the forced write, a file kept in memory, and what a
// damaged, overlong or linked file gets.
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "clients/common/files/profile_forced.h"
#include "clients/platform/profile.h"
#include "clients/platform/system_error.h"
#include "tests/clients/support/client_test_support.h"
#include "tests/clients/support/file_writes.h"

using namespace plat;
using kivtest::read_file;
using kivtest::TempDir;
using kivtest::write_file;

TEST(Profile, Win32Semantics) {
  TempDir dir;
  const std::string f = dir.file("a.ini");
  write_file(f, "top=1\r\n[Main]\r\n  Key = value with blanks  \r\nQuoted=\"q v\"\r\n; note=x\r\nEmpty=\r\n\r\n[Other]\r\nkey=2\r\n");
  struct Case {
    const char *section, *key, *fallback, *want;
  } cases[] = {
      {"Main", "Key", "d", "value with blanks"}, // blanks trimmed
      {"MAIN", "key", "d", "value with blanks"}, // any case
      {"Main", "Quoted", "d", "q v"},            // one pair of quotes dropped
      {"Main", "Empty", "d", ""},                // present but empty
      {"Main", "note", "d", "d"},                // comments are not keys
      {"Main", "missing", "dflt  ", "dflt"},     // the default, trailing blanks trimmed
      {"Nope", "Key", "x", "x"},
      {"other", "KEY", "d", "2"},
  };
  for (const auto &c : cases) EXPECT_EQ(GetProfileString(f, c.section, c.key, c.fallback), c.want) << c.section << "/" << c.key;
  EXPECT_EQ(GetProfileKeys(f, "main"), (std::vector<std::string>{"Key", "Quoted", "Empty"}));
  EXPECT_EQ(GetProfileString(dir.file("none.ini"), "Main", "Key", "d"), "d");

  write_file(f, "[N]\na=12abc\nb=abc\nc=-7\nd=99999999999\n");
  EXPECT_EQ(GetProfileInt(f, "N", "a", 5), 12);
  EXPECT_EQ(GetProfileInt(f, "N", "b", 5), 0);
  EXPECT_EQ(GetProfileInt(f, "N", "c", 5), -7);
  EXPECT_EQ(GetProfileInt(f, "N", "d", 5), 0);
  EXPECT_EQ(GetProfileInt(f, "N", "e", 5), 5);
}

TEST(Profile, WritesDeletesAndKeepsOtherLines) {
  TempDir dir;
  const std::string f = dir.file("w.ini");
  ASSERT_EQ(WriteProfileString(f, "S", "k1", "v1"), 0);
  ASSERT_EQ(WriteProfileString(f, "S", "K1", "v2"), 0); // same key, any case
  ASSERT_EQ(WriteProfileString(f, "S", "k2", "x"), 0);
  ASSERT_EQ(WriteProfileString(f, "T", "k", "y"), 0);
  EXPECT_EQ(read_file(f), "[S]\nK1=v2\nk2=x\n\n[T]\nk=y\n");
  ASSERT_EQ(WriteProfileString(f, "s", "k1", std::nullopt), 0); // null value deletes the key
  ASSERT_EQ(WriteProfileString(f, "t", std::nullopt, std::nullopt), 0); // null key deletes the section
  EXPECT_EQ(read_file(f), "[S]\nk2=x\n\n");
  EXPECT_EQ(WriteProfileString(f, "Gone", "k", std::nullopt), 0);

  // A CR LF file keeps its comments; the rewrite uses LF.
  write_file(f, "; head\r\n[S]\r\n; c\r\nk=1\r\n");
  ASSERT_EQ(WriteProfileString(f, "S", "n", "2"), 0);
  EXPECT_EQ(read_file(f), "; head\n[S]\n; c\nk=1\nn=2\n");
}

TEST(Profile, RefusesTextsThatWouldChangeTheFileShape) {
  TempDir dir;
  const std::string f = dir.file("r.ini");
  write_file(f, "[S]\nk=1\n");
  struct Case {
    const char *section, *key, *value;
  } cases[] = {{"S", "k", "a\r\nEvil=1"}, {"S", "k\n", "v"}, {"S", "a=b", "v"},
               {"S", "[T]", "v"},        {"S\n", "k", "v"},  {"S]x", "k", "v"}};
  for (const auto &c : cases) EXPECT_EQ(WriteProfileString(f, c.section, c.key, c.value), EINVAL) << c.key;
  EXPECT_EQ(WriteProfileSection(f, "S", {{"ok", "1"}, {"bad", "x\ny"}}), EINVAL);
  EXPECT_EQ(read_file(f), "[S]\nk=1\n");
}

TEST(Profile, SectionReplaceIsOneWrite) {
  TempDir dir;
  const std::string f = dir.file("s.ini");
  write_file(f, "[A]\nold=1\nother=2\n\n[B]\nb=1\n");
  ASSERT_EQ(WriteProfileSection(f, "a", {{"n1", "x"}, {"n2", ""}}), 0);
  EXPECT_EQ(read_file(f), "[A]\nn1=x\nn2=\n\n[B]\nb=1\n");
  ASSERT_EQ(WriteProfileSection(f, "C", {{"c", "3"}}), 0);
  EXPECT_EQ(GetProfileString(f, "C", "c", ""), "3");
}

TEST(Profile, KeepsTheModeAndLongKeyLists) {
  TempDir dir;
  const std::string f = dir.file("m.ini");
  write_file(f, "[S]\n");
  chmod(f.c_str(), 0640);
  plat::ProfileEntries many;
  for (int i = 0; i < 600; ++i) many.emplace_back("server-name-" + std::to_string(i), "");
  ASSERT_EQ(WriteProfileSection(f, "S", many), 0);
  struct stat st{};
  stat(f.c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(GetProfileKeys(f, "S").size(), 600u); // far beyond 4095 characters
}

TEST(Profile, ReadOnlyFailsThePlainWriteAndTheForcedWriteClearsIt) {
  TempDir dir;
  const std::string f = dir.file("ro.ini");
  write_file(f, "[S]\nk=1\n");
  ASSERT_EQ(SetFileReadOnly(f, true), 0);
  // Root passes access(); the owner write bit is what counts here.
  EXPECT_EQ(WriteProfileString(f, "S", "k", "2"), EACCES);
  EXPECT_EQ(read_file(f), "[S]\nk=1\n");
  EXPECT_EQ(common::WriteProfileStringForced("S", "k", "2", f), 0);
  EXPECT_EQ(GetProfileString(f, "S", "k", ""), "2");
  bool ro = true;
  ASSERT_EQ(GetFileReadOnly(f, &ro), 0);
  EXPECT_FALSE(ro); // stays cleared
  // Other failures are not retried.
  EXPECT_EQ(common::WriteProfileStringForced("S", "k", "a\nb", f), EINVAL);
  EXPECT_EQ(common::WriteProfileStringForced("S", "k", "v", dir.file("no/such/dir.ini")), ENOENT);
}

TEST(Profile, AFileKeptInMemoryIsReadOnceAndSeesWhatOtherWritersDid) {
  TempDir dir;
  const std::string f = dir.file("kept.ini");
  write_file(f, "[S]\nk=1\n");
  clienttest::FileOpens opens(dir.path(), "kept.ini");
  ASSERT_TRUE(opens.Watching());
  ProfileInMemory kept(f);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(GetProfileString(f, "S", "k", ""), "1");
  ASSERT_EQ(WriteProfileString(f, "S", "k", "2"), 0);
  EXPECT_EQ(GetProfileKeys(f, "s"), std::vector<std::string>{"k"});
  EXPECT_EQ(GetProfileString(f, "S", "k", ""), "2");
  EXPECT_EQ(opens.Count(), 1) << "reads and the write after the first reading opened the file";
  EXPECT_EQ(read_file(f), "[S]\nk=2\n");

  // Another writer changes it in place, then replaces it.
  write_file(f, "[S]\nk=three\n");
  EXPECT_EQ(GetProfileString(f, "S", "k", ""), "three");
  const std::string other = dir.file("other.ini");
  write_file(other, "[S]\nk=4\nn=5\n");
  ASSERT_EQ(std::rename(other.c_str(), f.c_str()), 0);
  EXPECT_EQ(GetProfileString(f, "S", "n", ""), "5");
  ASSERT_EQ(WriteProfileString(f, "S", "k", "6"), 0);
  EXPECT_EQ(read_file(f), "[S]\nk=6\nn=5\n");

}

TEST(Profile, ADamagedOrOverlongFileIsReadWithoutWaitingAndNothingUnreadIsLost) {
  TempDir dir;
  // Lines that are no entries are written back as they were.
  const std::string f = dir.file("damaged.ini");
  const std::string odd = std::string("[S] words after\nbin\x01") + '\0' + "=x\nlone\rcr\n[open\nk=1\n";
  write_file(f, odd);
  EXPECT_EQ(GetProfileString(f, "open", "k", ""), "1");
  ASSERT_EQ(WriteProfileString(f, "S", "n", "2"), 0);
  EXPECT_EQ(read_file(f), std::string("[S] words after\nbin\x01") + '\0' + "=x\nlone\rcr\nn=2\n[open\nk=1\n");

  // Nothing that is not a regular file is waited on or replaced.
  const std::string fifo = dir.file("fifo.ini");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(GetProfileString(fifo, "S", "k", "d"), "d");
  EXPECT_EQ(WriteProfileString(fifo, "S", "k", "v"), EINVAL);
  EXPECT_EQ(WriteProfileString(dir.path(), "S", "k", "v"), EISDIR);
  struct stat st{};
  ASSERT_EQ(::lstat(fifo.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));

  // An overlong file: its head is read, and it is not written.
  const std::string big = dir.file("big.ini");
  write_file(big, "[S]\nk=head\n");
  ASSERT_EQ(::truncate(big.c_str(), off_t(kProfileReadLimit) + 1), 0);
  ProfileInMemory kept(big);
  EXPECT_EQ(GetProfileString(big, "S", "k", ""), "head");
  EXPECT_EQ(common::WriteProfileStringForced("S", "k", "new", big), EFBIG);
  ASSERT_EQ(::stat(big.c_str(), &st), 0);
  EXPECT_EQ(st.st_size, off_t(kProfileReadLimit) + 1);
  EXPECT_EQ(GetProfileString(big, "S", "k", ""), "head");
}

// A link stays a link: a write replaces the file it names (through a
// second, relative link too), never a read-only one, whose mark is not
// cleared through the link; the refusal names the file behind it.
TEST(Profile, AWriteThroughALinkReplacesTheFileItNamesAndKeepsTheLink) {
  TempDir dir;
  std::filesystem::create_directories(dir.file("dotfiles"));
  const std::string target = dir.file("dotfiles/elsewhere.ini");
  write_file(target, "[S]\nk=1\n");
  ASSERT_EQ(::chmod(target.c_str(), 0444), 0);
  const std::string middle = dir.file("middle.ini"), link = dir.file("link.ini");
  ASSERT_EQ(::symlink("dotfiles/elsewhere.ini", middle.c_str()), 0);
  ASSERT_EQ(::symlink(middle.c_str(), link.c_str()), 0);
  bool ro = true;
  ASSERT_EQ(GetFileReadOnly(link, &ro), 0);
  EXPECT_FALSE(ro); // a link has no mark of its own
  EXPECT_EQ(SetFileReadOnly(link, false), EOPNOTSUPP);
  EXPECT_EQ(GetProfileString(link, "S", "k", ""), "1");
  EXPECT_EQ(common::WriteProfileStringForced("S", "k", "2", link), EACCES);
  EXPECT_EQ(read_file(target), "[S]\nk=1\n");
  EXPECT_EQ(common::SettingsFailureText("Save failed for error #%d (%s)", EACCES, link),
            "Save failed for error #13 (Permission denied)\n" + link + ": a link to " + dir.file("dotfiles") +
                "/elsewhere.ini, which cannot be written.");

  ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
  ASSERT_EQ(common::WriteProfileStringForced("S", "k", "2", link), 0);
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_TRUE(std::filesystem::is_symlink(middle));
  EXPECT_EQ(read_file(target), "[S]\nk=2\n");
  struct stat st{};
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.file("dotfiles")), {}), 1) << "no temporary left";
}

// Another writer's edit of the same size with its modification time set
// back is still seen: the change time moved.
TEST(Profile, AKeptCopySeesAnEditWhoseModificationTimeWasSetBack) {
  TempDir dir;
  const std::string f = dir.file("kept.ini");
  write_file(f, "[S]\nk=1\n");
  ProfileInMemory kept(f);
  EXPECT_EQ(GetProfileString(f, "S", "k", ""), "1");
  struct stat before{};
  ASSERT_EQ(::stat(f.c_str(), &before), 0);
  // The change time moves in steps of the clock's tick: wait for one.
  ASSERT_TRUE(clienttest::WaitUntil([&] {
    write_file(f, "[S]\nk=2\n");
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    ::utimensat(AT_FDCWD, f.c_str(), times, 0);
    struct stat after{};
    ::stat(f.c_str(), &after);
    return after.st_ctim.tv_sec != before.st_ctim.tv_sec || after.st_ctim.tv_nsec != before.st_ctim.tv_nsec;
  }));
  EXPECT_EQ(GetProfileString(f, "S", "k", ""), "2");
}

TEST(SystemError, TextOrInvalidCode) {
  EXPECT_EQ(FormatSystemError(EACCES), "Permission denied");
  EXPECT_EQ(FormatSystemError(99999), "Invalid system error code #99999");
  EXPECT_TRUE(IsAccessDenied(EPERM));
  EXPECT_FALSE(IsAccessDenied(ENOENT));
}
