#include <gtest/gtest.h>
#include <set>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/ports.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

using namespace kivtest;
using namespace std::chrono_literals;

TEST(Support, TempDirIsPrivateAndRemoved) {
  std::string path;
  {
    TempDir d;
    path = d.path();
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_TRUE(write_file(d.file("a.txt"), "hello"));
    EXPECT_EQ(read_file(d.file("a.txt")), "hello");
  }
  EXPECT_NE(access(path.c_str(), F_OK), 0);
}

TEST(Support, FreePortIsBindableAndClosed) {
  uint16_t port = free_loopback_port();
  ASSERT_GT(port, 1024);
  EXPECT_FALSE(port_accepts(port));
  EXPECT_EQ(connect_loopback(port, 50), -1);
}

// Two test processes drawing at once never get the same port: without the
// claim, 500 draws against 300 held ports would meet about a dozen times.
TEST(Support, APortDrawnByOneProcessIsNotDrawnByAnother) {
  std::set<uint16_t> held;
  for (int i = 0; i < 300; ++i) held.insert(free_loopback_port());
  ASSERT_EQ(held.size(), 300u) << "one process never draws a port twice";
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    int met = 0;
    for (int i = 0; i < 500; ++i) met += held.count(free_loopback_port()) ? 1 : 0;
    ::_exit(met == 0 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the other process drew a held port";
}

TEST(Support, ChildStreamsGoToFilesAndAdoptedOrphansAreReaped) {
  become_subreaper();
  TempDir d;
  SpawnOptions so;
  so.env = {{"KIV_TEST_WORD", "hello"}};
  so.stdout_path = d.file("out");
  // The shell starts a background grandchild that outlives it and writes
  // its pid; as subreaper this process can wait for it.
  ChildProcess sh("/bin/sh", {"-c", "echo $KIV_TEST_WORD; (sleep 0.2; exit 3) & echo $! > " + d.file("pid")}, so);
  EXPECT_EQ(sh.wait_exit(5s), 0);
  EXPECT_EQ(read_file(d.file("out")), "hello\n");
  pid_t orphan = std::stoi(read_file(d.file("pid")));
  EXPECT_EQ(wait_exit(orphan, 5s), 3);
}
