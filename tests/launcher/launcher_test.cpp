// The launchers run as programs: a private HOME, real FIFOs, the bridge
// client as the client, recorders as browser and question. Every test runs
// for rukstart and for kivstart.
#include "harness.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace launcher_test;

namespace {

constexpr uint32_t kFailed = proto::kBridgeStatusFailed;

class LauncherTest : public testing::TestWithParam<Build> {
protected:
  World world{GetParam()};
  const Build &b = GetParam();

  // Expects pid to end within ms with status 0 and no process of its group
  // to remain. A member the launcher killed as it left may take a moment
  // to die, so the group is waited for rather than read once.
  void expect_exit_zero(pid_t pid, int ms = 10000) {
    auto status = world.wait_exit(pid, ms);
    ASSERT_TRUE(status) << b.program << " did not end";
    EXPECT_EQ(*status, 0) << world.output(pid);
    EXPECT_TRUE(eventually([&] { return group_alive(pid).empty(); }));
  }

  // The same, and its FIFOs and lock file are gone.
  void expect_clean_exit(pid_t pid, int ms = 10000) {
    expect_exit_zero(pid, ms);
    EXPECT_FALSE(path_exists(world.fifo("w2l")));
    EXPECT_FALSE(path_exists(world.fifo("l2w")));
    EXPECT_FALSE(path_exists(world.lock_path()));
  }

  // Expects pid to fail its start with 255.
  void expect_start_failed(pid_t pid) {
    auto status = world.wait_exit(pid);
    ASSERT_TRUE(status) << b.program << " did not end";
    EXPECT_EQ(*status, 255) << world.output(pid);
  }

  // Starts a process that has nothing to do with the launcher, leading a
  // group of its own (so a wrong kill of the group would reach it).
  kivtest::ChildProcess start_unrelated() { return kivtest::ChildProcess("/bin/sleep", {"30"}); }
};

TEST_P(LauncherTest, StartPreparesUserDirectoryFifosAndLock) {
  pid_t pid;
  auto client = world.start_with_client(pid);
  ASSERT_TRUE(client) << world.output(pid);

  struct stat st;
  ASSERT_EQ(lstat(world.user_dir.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  for (const char *end : {"w2l", "l2w"}) {
    ASSERT_EQ(lstat(world.fifo(end).c_str(), &st), 0) << end;
    EXPECT_TRUE(S_ISFIFO(st.st_mode)) << end;
    EXPECT_EQ(st.st_mode & 07777, 0600u) << end;
  }
  char target[4096] = {};
  ASSERT_GT(readlink((world.user_dir + "/user.ini").c_str(), target, sizeof target - 1), 0);
  EXPECT_EQ(std::string(target), world.install + "/windows/user.ini");
  EXPECT_EQ(read_file(world.lock_path()), std::to_string(pid)); // the launcher leads its group
  EXPECT_EQ(getpgid(pid), pid);
  // The client runs with LANG=C in the per-user directory.
  EXPECT_EQ(read_file(world.client_env_file), "C\n" + world.user_dir + "\n");

  client->close();
  expect_clean_exit(pid);
  EXPECT_TRUE(path_exists(world.user_dir + "/user.ini"));
}

// Started with its standard streams closed, the launcher has /dev/null on
// descriptors 0 to 2 once it runs its client: none of its own files,
// FIFOs or sockets takes their place.
TEST_P(LauncherTest, ClosedStandardStreamsAreTakenByDevNull) {
  world.closed_streams = true;
  pid_t pid;
  auto client = world.start_with_client(pid);
  ASSERT_TRUE(client);
  for (int fd = 0; fd <= 2; ++fd) {
    char target[4096] = {};
    ASSERT_GT(readlink(("/proc/" + std::to_string(pid) + "/fd/" + std::to_string(fd)).c_str(), target,
                       sizeof target - 1),
              0)
        << fd;
    EXPECT_EQ(std::string(target), "/dev/null") << fd;
  }
  client->close();
  expect_clean_exit(pid);
}

// Started as the leader of a session of its own, the launcher already
// leads its group: it starts the client, its commands join that group, and
// it cleans up as any other start does.
TEST_P(LauncherTest, ASessionLeaderStartsTheClient) {
  world.own_session = true;
  pid_t pid;
  auto client = world.start_with_client(pid);
  ASSERT_TRUE(client) << world.output(pid);
  EXPECT_EQ(getsid(pid), pid);
  EXPECT_EQ(read_file(world.lock_path()), std::to_string(pid));
  auto started = client->request(proto::kBridgeRunCommand, 0, "sleep 30");
  ASSERT_TRUE(started);
  EXPECT_EQ(started->status, 0u);
  EXPECT_EQ(getpgid(pid_t(started->parameter)), pid);
  client->close();
  expect_clean_exit(pid);
}

TEST_P(LauncherTest, AnArgumentIsRefusedBeforeAnythingStarts) {
  kivtest::TempDir out;
  kivtest::SpawnOptions so;
  so.stderr_path = out.file("err");
  so.env = {{"HOME", world.home}};
  kivtest::ChildProcess launcher(kivtest::bin_path(b.program), {"--help"}, so);
  EXPECT_EQ(launcher.wait_exit(std::chrono::seconds(10)), 2);
  EXPECT_NE(read_file(out.file("err")).find("takes no arguments ('--help')"), std::string::npos)
      << read_file(out.file("err"));
  EXPECT_FALSE(path_exists(world.user_dir));
}

TEST_P(LauncherTest, RunsCommandsAndTellsWhetherTheyRun) {
  pid_t pid;
  auto client = world.start_with_client(pid);
  ASSERT_TRUE(client);

  auto started = client->request(proto::kBridgeRunCommand, 0, "sleep 30");
  ASSERT_TRUE(started);
  EXPECT_EQ(started->status, 0u);
  pid_t child = pid_t(started->parameter);
  ASSERT_GT(child, 0);
  EXPECT_EQ(getpgid(child), pid); // in the launcher's group

  auto state = client->request(proto::kBridgeProcessState, uint32_t(child));
  ASSERT_TRUE(state);
  EXPECT_EQ(state->status, 1u);
  EXPECT_EQ(state->parameter, uint32_t(child));
  kill(child, SIGKILL);
  EXPECT_TRUE(eventually([&] {
    auto s = client->request(proto::kBridgeProcessState, uint32_t(child));
    return s && s->status == 0;
  }));

  // A zombie of the test's own has ended; so has "process 0".
  pid_t zombie = fork();
  if (zombie == 0) _exit(0);
  ASSERT_TRUE(eventually([&] { return !process_alive(zombie); }));
  auto z = client->request(proto::kBridgeProcessState, uint32_t(zombie));
  ASSERT_TRUE(z);
  EXPECT_EQ(z->status, 0u);
  waitpid(zombie, nullptr, 0);
  auto none = client->request(proto::kBridgeProcessState, 0);
  ASSERT_TRUE(none);
  EXPECT_EQ(none->status, 0u);

  // A NUL ends the command line.
  const std::string first = world.root + "/first", second = world.root + "/second";
  auto run = client->request(proto::kBridgeRunCommand, 0,
                             std::string("touch '" + first + "'") + '\0' + "; touch '" + second + "'");
  ASSERT_TRUE(run);
  EXPECT_EQ(run->status, 0u);
  EXPECT_TRUE(eventually([&] { return path_exists(first); }));
  EXPECT_FALSE(path_exists(second));

  // The longest payload taken: 64 KB.
  std::string longest = "true #";
  longest.resize(64 * 1024, 'x');
  auto big = client->request(proto::kBridgeRunCommand, 0, longest);
  ASSERT_TRUE(big);
  EXPECT_EQ(big->status, 0u);

  client->close();
  expect_clean_exit(pid);
}

TEST_P(LauncherTest, HelpPagesGoToTheBrowser) {
  pid_t pid;
  auto client = world.start_with_client(pid);
  ASSERT_TRUE(client);

  // A page the install folder lacks, or that is no regular file, is
  // answered failed and no browser starts.
  std::filesystem::create_directory(world.install + "/html/hidd_target_id_view.htm");
  for (uint32_t missing : {0x20284u, 0x20286u}) {
    auto reply = client->request(proto::kBridgeShowHelp, missing);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, kFailed) << std::hex << missing;
  }

  auto contents = client->request(proto::kBridgeShowHelp, 0);
  ASSERT_TRUE(contents);
  EXPECT_EQ(contents->status, 0u);
  const std::string contents_line = world.install + "/html/" + b.contents + "\n";
  ASSERT_TRUE(eventually([&] { return read_file(world.browser_log) == contents_line; })) << read_file(world.browser_log);

  auto view = client->request(proto::kBridgeShowHelp, 0x20283);
  ASSERT_TRUE(view);
  EXPECT_EQ(view->status, 0u);
  std::string lines = contents_line + world.install + "/html/hidd_global_view.htm\n";
  EXPECT_TRUE(eventually([&] { return read_file(world.browser_log) == lines; })) << read_file(world.browser_log);

  // A topic the table lacks (the end row's id too) opens the contents
  // page, as the client does without the launcher.
  for (uint32_t unknown : {0x12345u, 0xFFFFFFFFu}) {
    auto reply = client->request(proto::kBridgeShowHelp, unknown);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 0u) << std::hex << unknown;
    lines += contents_line;
    EXPECT_TRUE(eventually([&] { return read_file(world.browser_log) == lines; })) << read_file(world.browser_log);
  }

  client->close();
  expect_clean_exit(pid);
}

TEST_P(LauncherTest, RepliesAreTheRequestHeaderWithStatusAndNoPayload) {
  pid_t pid;
  auto client = world.start_with_client(pid);
  ASSERT_TRUE(client);

  struct Case {
    const char *what;
    std::vector<uint8_t> request;
    std::array<uint8_t, 16> reply;
  } cases[] = {
      {"unknown type with payload",
       {7, 0, 0, 0, 0x44, 0x33, 0x22, 0x11, 0x55, 0, 0, 0, 2, 0, 0, 0, 'a', 'b'},
       {7, 0, 0, 0, 0x44, 0x33, 0x22, 0x11, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}},
      {"process state of 0",
       {2, 0, 0, 0, 0, 0, 0, 0, 9, 9, 9, 9, 0, 0, 0, 0},
       {2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"help contents",
       {10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
       {10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"unknown help id: the contents",
       {10, 0, 0, 0, 0x99, 0x99, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
       {10, 0, 0, 0, 0x99, 0x99, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"help id whose page is missing",
       {10, 0, 0, 0, 0x84, 0x02, 0x02, 0, 0, 0, 0, 0, 0, 0, 0, 0},
       {10, 0, 0, 0, 0x84, 0x02, 0x02, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(client->send(c.request.data(), c.request.size()));
    auto reply = client->reply_bytes();
    ASSERT_TRUE(reply);
    EXPECT_EQ(*reply, c.reply);
  }
  // Type 1: the parameter is the started process's id.
  const uint8_t run[] = {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 0, 0, 't', 'r', 'u', 'e'};
  ASSERT_TRUE(client->send(run, sizeof run));
  auto reply = client->reply_bytes();
  ASSERT_TRUE(reply);
  proto::BridgeMsgHeader h;
  proto::decode_bridge_header(*reply, h);
  EXPECT_EQ(h.type, 1u);
  EXPECT_GT(h.parameter, 0u);
  EXPECT_EQ(h.status, 0u);
  EXPECT_EQ(h.length, 0u);

  client->close();
  expect_clean_exit(pid);
}

TEST_P(LauncherTest, ClientExitEndsTheGroupAndRemovesTheFiles) {
  pid_t pid;
  auto client = world.start_with_client(pid);
  ASSERT_TRUE(client);
  auto started = client->request(proto::kBridgeRunCommand, 0, "sleep 30");
  ASSERT_TRUE(started);
  pid_t sleeper = pid_t(started->parameter);
  ASSERT_TRUE(process_alive(sleeper));

  client->close();
  expect_clean_exit(pid);
  EXPECT_FALSE(process_alive(sleeper));
}

TEST_P(LauncherTest, SigtermFromOutsideEndsClientAndGroup) {
  pid_t pid;
  auto client = world.start_with_client(pid);
  ASSERT_TRUE(client);
  auto started = client->request(proto::kBridgeRunCommand, 0, "sleep 30");
  ASSERT_TRUE(started);

  kill(pid, SIGTERM);
  EXPECT_TRUE(client->closed_by_peer()); // the client has ended
  expect_clean_exit(pid);
  EXPECT_FALSE(process_alive(pid_t(started->parameter)));
}

TEST_P(LauncherTest, ProcessesDeafToSigtermAreKilledAfterTheGrace) {
  pid_t pid;
  auto client = world.start_with_client(pid);
  ASSERT_TRUE(client);
  const std::string ready = world.root + "/deaf";
  auto deaf = client->request(proto::kBridgeRunCommand, 0, "trap '' TERM; touch '" + ready + "'; sleep 30; :");
  ASSERT_TRUE(deaf);
  ASSERT_TRUE(eventually([&] { return path_exists(ready); }));

  // The grace is timed from before the stop signal, as a lower bound only:
  // a loaded machine can lengthen the wait but never shorten it. The
  // deadlines are generous for the same reason.
  const auto stopped = std::chrono::steady_clock::now();
  kill(pid, SIGTERM);
  EXPECT_TRUE(client->closed_by_peer(30000));
  expect_clean_exit(pid, 30000);
  EXPECT_GE(std::chrono::steady_clock::now() - stopped, std::chrono::milliseconds(4900)) << "ended before the 5 s grace";
  // SIGKILL takes effect when the victim next runs, which may be after the
  // launcher has gone.
  EXPECT_TRUE(eventually([&] { return !process_alive(pid_t(deaf->parameter)); }));
}

TEST_P(LauncherTest, ClientThatCannotRunEndsTheLauncherCleanly) {
  pid_t pid = world.start(world.environment({std::string(b.env) + "_CLIENT=" + world.root + "/no-such-client"}));
  expect_clean_exit(pid);
  EXPECT_NE(world.output(pid).find("no-such-client"), std::string::npos) << world.output(pid);
}

TEST_P(LauncherTest, BadRequestsEndTheLoopWithCleanUp) {
  struct Case {
    const char *what;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"short header", {1, 0, 0, 0, 0}},
      {"payload just over 64 KB", {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x01, 0x00, 0x01, 0x00}},
      {"payload length 0xFFFFFFFF", {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}},
      {"short payload", {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 10, 0, 0, 0, 't', 'r'}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    pid_t pid;
    auto client = world.start_with_client(pid);
    ASSERT_TRUE(client);
    ASSERT_TRUE(client->send(c.bytes.data(), c.bytes.size()));
    // An oversized length ends the loop at once, with no payload awaited.
    if (c.bytes.size() == 16) {
      EXPECT_TRUE(client->closed_by_peer());
    }
    client->close();
    expect_clean_exit(pid);
  }
}

TEST_P(LauncherTest, SecondStartAsksAndCancelKeepsTheFirst) {
  pid_t first;
  auto client = world.start_with_client(first);
  ASSERT_TRUE(client);

  pid_t second = world.start(world.environment());
  expect_start_failed(second);
  const std::string asked = read_file(world.question_log);
  EXPECT_NE(asked.find(std::string("-title\n") + b.title + "\n"), std::string::npos) << asked;
  EXPECT_NE(asked.find("Some of " + std::string(b.title) + " processes, PID: " + std::to_string(first)),
            std::string::npos)
      << asked;

  // The first runs on, undisturbed.
  EXPECT_EQ(read_file(world.lock_path()), std::to_string(first));
  auto state = client->request(proto::kBridgeProcessState, uint32_t(first));
  ASSERT_TRUE(state);
  EXPECT_EQ(state->status, 1u);

  client->close();
  expect_clean_exit(first);
}

TEST_P(LauncherTest, OkayEndsTheFirstGroupAndStartsAnew) {
  pid_t first;
  auto old_client = world.start_with_client(first);
  ASSERT_TRUE(old_client);
  auto sleeper = old_client->request(proto::kBridgeRunCommand, 0, "sleep 30");
  ASSERT_TRUE(sleeper);
  write_file(world.question_rc, "0\n");

  pid_t second = world.start(world.environment());
  expect_exit_zero(first); // its own clean-up ran; the FIFOs are the second's now
  EXPECT_TRUE(old_client->closed_by_peer());
  EXPECT_FALSE(process_alive(pid_t(sleeper->parameter)));

  auto client = world.accept_client();
  ASSERT_TRUE(client) << world.output(second);
  EXPECT_EQ(read_file(world.lock_path()), std::to_string(second));
  auto reply = client->request(proto::kBridgeProcessState, uint32_t(second));
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->status, 1u);
  client->close();
  expect_clean_exit(second);
}

TEST_P(LauncherTest, StaleLocksAreOverwrittenWithoutAQuestion) {
  pid_t dead = fork();
  if (dead == 0) _exit(0);
  waitpid(dead, nullptr, 0);
  kivtest::ChildProcess sleeper = start_unrelated();
  const pid_t unrelated = sleeper.pid();

  const std::string cases[] = {"", "abc", "0", "-5", "12abc", std::to_string(dead), std::to_string(unrelated)};
  std::filesystem::create_directories(world.user_dir);
  chmod(world.user_dir.c_str(), 0700);
  for (const std::string &text : cases) {
    SCOPED_TRACE("lock holds \"" + text + "\"");
    write_file(world.lock_path(), text);
    pid_t pid;
    auto client = world.start_with_client(pid);
    ASSERT_TRUE(client) << world.output(pid);
    EXPECT_EQ(read_file(world.lock_path()), std::to_string(pid));
    client->close();
    expect_clean_exit(pid);
  }
  EXPECT_FALSE(path_exists(world.question_log));
  EXPECT_TRUE(process_alive(unrelated));
}

TEST_P(LauncherTest, RealXmessageWithoutDisplayCancels) {
  pid_t first;
  auto client = world.start_with_client(first);
  ASSERT_TRUE(client);

  pid_t second = world.start(world.environment({std::string("-") + b.env + "_QUESTION", "-DISPLAY"}));
  expect_start_failed(second);
  EXPECT_TRUE(process_alive(first));
  EXPECT_EQ(read_file(world.lock_path()), std::to_string(first));

  client->close();
  expect_clean_exit(first);
}

TEST_P(LauncherTest, InsecureUserDirectoryIsRefused) {
  struct Case {
    const char *what;
    void (*make)(World &);
  } cases[] = {
      {"writable by others", [](World &w) { mkdir(w.user_dir.c_str(), 0700); chmod(w.user_dir.c_str(), 0757); }},
      {"writable by the group", [](World &w) { mkdir(w.user_dir.c_str(), 0700); chmod(w.user_dir.c_str(), 0770); }},
      {"a link to a private directory",
       [](World &w) {
         mkdir((w.root + "/elsewhere").c_str(), 0700);
         symlink((w.root + "/elsewhere").c_str(), w.user_dir.c_str());
       }},
      {"a file", [](World &w) { write_file(w.user_dir, "", 0600); }},
      {"owned by someone else",
       [](World &w) {
         mkdir(w.user_dir.c_str(), 0700);
         if (chown(w.user_dir.c_str(), 65534, 65534) != 0) w.user_dir.clear(); // not root: skipped
       }},
  };
  const std::string user_dir = world.user_dir;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    c.make(world);
    if (world.user_dir.empty()) {
      world.user_dir = user_dir;
      std::filesystem::remove_all(user_dir);
      continue;
    }
    pid_t pid = world.start(world.environment());
    expect_start_failed(pid);
    EXPECT_NE(world.output(pid).find(user_dir), std::string::npos) << world.output(pid);
    for (const std::string &dir : {user_dir, world.root + "/elsewhere"})
      for (const char *name : {"_w2l", "_l2w"}) EXPECT_FALSE(path_exists(dir + "/" + b.prefix + name));
    EXPECT_FALSE(path_exists(world.lock_path()));
    EXPECT_FALSE(path_exists(world.root + "/elsewhere/user.ini"));
    std::filesystem::remove_all(user_dir);
    std::filesystem::remove_all(world.root + "/elsewhere");
  }
}

TEST_P(LauncherTest, HomeMustNameADirectory) {
  write_file(world.root + "/plain", "");
  const std::vector<std::string> envs[] = {{"-HOME"}, {"HOME="}, {"HOME=" + world.root + "/plain"},
                                           {"HOME=" + world.root + "/missing"}};
  for (const auto &extra : envs) {
    SCOPED_TRACE(extra[0]);
    pid_t pid = world.start(world.environment(extra));
    expect_start_failed(pid);
    EXPECT_NE(world.output(pid).find("HOME"), std::string::npos) << world.output(pid);
    EXPECT_FALSE(path_exists(world.root + "/" + b.prefix)); // the launcher starts in root
    EXPECT_FALSE(path_exists(world.user_dir));
  }
}

INSTANTIATE_TEST_SUITE_P(Builds, LauncherTest, testing::ValuesIn(kBuilds),
                         [](const testing::TestParamInfo<Build> &info) { return std::string(info.param.program); });

} // namespace
