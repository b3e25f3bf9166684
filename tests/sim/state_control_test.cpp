// The state file and the control socket of a simulated host, and the
// control tool against it.
#include "sim/control.h"
#include "sim/scenario.h"
#include "sim/simulation.h"
#include "tests/support/temp_dir.h"
#include "tests/support/unix_line.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include "tests/support/process.h"

namespace {

using nlohmann::json;

using kivtest::read_file;

// Answers the first request line on a Unix socket with a reply of its own
// choosing: the shapes of reply the simulated host never sends.
class FakeControlServer {
public:
  // Runs simulated hosts on a small scenario in a temporary folder and checks what they keep on
  // disk and how they answer control requests. Requests go either straight into controlReply in
  // this process, or through the Unix socket, sent by the kivsimctl program or by raw clients. The
  // state tests end one Simulation before starting the next on the same file, since a running host
  // holds that file. Where a malformed reply is needed, FakeControlServer takes the host's place
  // on the socket path, so the real host must be gone by then.
  FakeControlServer(const std::string &path, std::string reply) : path_(path) {
    ::unlink(path.c_str());
    fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // The address was zeroed above, so copying at most one byte less than the array leaves the
    // terminating zero in place.
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    // EXPECT and not ASSERT, because a fatal assertion returns from its function and gtest does
    // not allow that in a constructor.
    EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0);
    // Listening starts before the thread does, so a client may connect as soon as the constructor
    // returns; the connection waits in the queue until accept takes it.
    EXPECT_EQ(::listen(fd_, 1), 0);
    // The reply is captured by copy because the thread outlives the constructor's parameter.
    thread_ = std::thread([this, reply] {
      int client = ::accept(fd_, nullptr, nullptr);
      // This is the way out when the destructor shuts the listening socket down before a client
      // has come.
      if (client < 0) return;
      // The request is read up to its newline, or to the client's close, and then ignored: the
      // answer is the same whatever was asked.
      std::string got;
      char c;
      while (got.find('\n') == std::string::npos && ::recv(client, &c, 1, 0) == 1) got += c;
      const std::string line = reply + "\n";
      (void)!::send(client, line.data(), line.size(), MSG_NOSIGNAL);
      ::close(client);
    });
  }
  // The order matters. The shutdown wakes a thread still waiting in accept, so that join can
  // return, and the descriptor is closed only after the join, when the thread can no longer use
  // it.
  ~FakeControlServer() {
    ::shutdown(fd_, SHUT_RDWR);
    thread_.join();
    ::close(fd_);
    ::unlink(path_.c_str());
  }

private:
  std::string path_;
  int fd_ = -1;
  std::thread thread_;
};

// Gives each test its own folder with a scenario in it, plus the means to start a host, ask it
// directly or run the control tool against it. The folder keeps state files and sockets of
// different tests apart.
class StateAndControl : public ::testing::Test {
protected:
  void SetUp() override {
    folder = dir.path();
    // A simulation without a control path of its own takes the default
    // one: keep it in this test's folder, apart from other runs.
    ::setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
    scenario = folder + "/s.json";
    writeScenario(scenario, 0);
  }
  // Writes a controller with three disks and one RAID 1 drive on targets 0 and 1; target 2 stays
  // free for tests that need an unused disk. The variant changes the controller type (20 or 21,
  // say), which makes it a different scenario that still names the same state file.
  void writeScenario(const std::string &path, int variant) {
    json devices = json::array({{{"target", 0}}, {{"target", 1}}, {{"target", 2}}});
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before a Simulation reads it.
    std::ofstream(path) << json({{"time_scale", 0},
                                 {"state", "state.json"},
                                 {"controllers", json::array({{{"id", "pci"}, {"type", 20 + variant}, {"devices", devices},
                                                               {"configuration", {{"logical_drives", {{{"raid", 1}, {"members", {{0, 0}, {0, 1}}}}}}}}}})}})
                                   .dump();
  }
  // A simulated host of the scenario serving its control socket (socket).
  std::unique_ptr<sim::Simulation> withControl() {
    sim::SimulationOptions options;
    options.controlPath = socket;
    // The caller owns the host and must keep it for as long as clients are to be answered.
    auto s = std::make_unique<sim::Simulation>(scenario, options);
    s->startControl();
    return s;
  }
  // Takes the short way into the host, past the socket, so it works without startControl.
  std::string reply(sim::Simulation &s, const json &request) { return sim::controlReply(s.host(), request.dump()); }
  // Runs kivsimctl; its exit status, its output in out.
  int kivsimctl(const std::string &args, std::string &out) {
    // The command goes through a shell, so args may carry quotes, as in scale ''. Stderr is merged
    // in because popen reads stdout alone and the tests look for error messages too.
    std::string command = kivtest::bin_dir() + "/kivsimctl " + args + " 2>&1";
    FILE *p = ::popen(command.c_str(), "r");
    char buffer[4096];
    out.clear();
    while (size_t n = std::fread(buffer, 1, sizeof buffer, p)) out.append(buffer, n);
    int status = ::pclose(p);
    // A tool killed by a signal gives -1 here, or 128 plus the signal if the shell reports it.
    // Neither equals an exit status the tests expect, so a crash shows up as a failure.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  kivtest::TempDir dir{"kiv-sim-"};
  std::string folder, scenario;
  // Initialised from dir, so it must stay declared after it: members are built in the order of
  // their declaration.
  std::string socket = dir.file("control.sock");
};

TEST_F(StateAndControl, ChangesSurviveARestart) {
  {
    // The inner block ends this host before the second one starts below; otherwise that start
    // would be refused as well.
    sim::Simulation s(scenario);
    // The scenario gives the bare name state.json, which is resolved against the folder of the
    // scenario file.
    EXPECT_EQ(s.statePath(), folder + "/state.json");
    EXPECT_NE(reply(s, {{"cmd", "fail"}, {"controller", "pci"}, {"channel", 0}, {"target", 1}}).find("\"ok\":true"),
              std::string::npos);
    EXPECT_NE(reply(s, {{"cmd", "step"}, {"ms", 4000}}).find("\"ok\":true"), std::string::npos);
    // A second host on the same state is refused while this one runs.
    try {
      sim::Simulation second(scenario);
      ADD_FAILURE() << "second host started";
    } catch (const sim::ScenarioError &e) {
      EXPECT_NE(std::string(e.what()).find("in use"), std::string::npos) << e.what();
    }
  }
  // The scenario itself describes healthy disks, so the dead disk and critical drive found below
  // can come only from the state file.
  sim::Simulation again(scenario);
  json status = json::parse(reply(again, {{"cmd", "status"}}));
  EXPECT_EQ(status["units"][0]["devices"][1]["state"], "dead");
  EXPECT_EQ(status["units"][0]["logical_drives"][0]["state"], "critical");
  EXPECT_EQ(status["controllers"][0]["next_event"], 2);  // dead drive, critical drive
  // The clock goes on from the saved time, at least the 4000 ms stepped above, and does not
  // restart at 0.
  EXPECT_GE(status["time_ms"].get<uint64_t>(), 4000u);
}

TEST_F(StateAndControl, AForeignOrBrokenStateFileIsRefusedAndLeftAlone) {
  {
    sim::Simulation s(scenario);
    reply(s, {{"cmd", "event"}, {"controller", "pci"}, {"code", 700}});
  }
  // Read after the host has ended, so nothing writes to the file between this copy and the
  // comparison below.
  std::string kept = read_file(folder + "/state.json");
  writeScenario(scenario, 1);  // another scenario, same state file
  try {
    sim::Simulation s(scenario);
    ADD_FAILURE() << "foreign state accepted";
  } catch (const sim::ScenarioError &e) {
    EXPECT_NE(std::string(e.what()).find("/scenario: state of another scenario"), std::string::npos) << e.what();
  }
  EXPECT_EQ(read_file(folder + "/state.json"), kept);

  // The matching scenario is put back first, so that the bad address is the one fault left to
  // report.
  writeScenario(scenario, 0);
  json state = json::parse(kept);
  // The first number of an address may be 0 to 15, so 99 is out of range, and the error path ends
  // in address/0 to point at that element.
  state["units"]["pci"]["devices"][0]["address"] = {99, 0, 0};
  std::ofstream(folder + "/state.json") << state.dump();
  try {
    sim::Simulation s(scenario);
    ADD_FAILURE() << "bad state accepted";
  } catch (const sim::ScenarioError &e) {
    EXPECT_NE(std::string(e.what()).find("/units/pci/devices/0/address/0: out of range (0-15)"), std::string::npos) << e.what();
  }
}

// A state file whose entries contradict each other is refused whole, naming
// the entry, and left as it was.
TEST_F(StateAndControl, ContradictoryStateFilesAreRefused) {
  { sim::Simulation s(scenario); reply(s, {{"cmd", "event"}, {"controller", "pci"}, {"code", 700}}); }
  const json kept = json::parse(read_file(folder + "/state.json"));
  ASSERT_EQ(kept["units"]["pci"]["logical_drives"].size(), 1u);
  const json drive0 = kept["units"]["pci"]["logical_drives"][0];
  // Copies drive 0 under another number and on other members. The block range stays that of drive
  // 0, so the copy overlaps it on any disk the two share, while on the free disk 2 it does not.
  auto driveOn = [&](int number, json members) {
    json d = drive0;
    d["number"] = number;
    d["members"] = std::move(members);
    return d;
  };
  const std::string drives = "/units/pci/logical_drives/";
  // One contradiction: change edits the pci unit of a valid state, and message is the error
  // expected after the file name.
  struct Case {
    const char *what;
    std::function<void(json &unit)> change;
    std::string message;
  } cases[] = {
      {"a number twice", [&](json &u) { u["logical_drives"].push_back(driveOn(0, {{0, 2, 0}})); },
       drives + "1/number: a second logical drive with this number"},
      {"a number the controller cannot hold", [&](json &u) { u["logical_drives"][0]["number"] = 65535; },
       drives + "0/number: out of range (0-31)"},
      {"one disk in two drives", [&](json &u) { u["logical_drives"].push_back(driveOn(1, {{0, 1, 0}})); },
       drives + "1/members/0: a disk whose blocks logical drive 0 uses"},
      {"a member listed twice", [&](json &u) { u["logical_drives"][0]["members"] = {{0, 0, 0}, {0, 0, 0}}; },
       drives + "0/members/1: a member listed twice"},
      {"a hot spare that is a member", [&](json &u) { u["hot_spares"] = {{0, 1, 0}}; },
       "/units/pci/hot_spares/0: a hot spare that is a member of logical drive 0"},
      {"a hot spare twice", [&](json &u) { u["hot_spares"] = {{0, 2, 0}, {0, 2, 0}}; },
       "/units/pci/hot_spares/1: a hot spare listed twice"},
      {"a drive without members", [&](json &u) { u["logical_drives"][0]["members"] = json::array(); },
       drives + "0/members: a logical drive needs at least one member"},
      {"a member that is no disk", [&](json &u) { u["logical_drives"][0]["members"] = {{0, 5, 0}}; },
       drives + "0/members/0: no disk at this address"},
  };
  for (const Case &c : cases) {
    // A fresh copy for each case, so that one case's damage does not carry over into the next.
    json state = kept;
    c.change(state["units"]["pci"]);
    const std::string text = state.dump(1);
    ASSERT_TRUE(kivtest::write_file(folder + "/state.json", text));
    try {
      sim::Simulation s(scenario);
      ADD_FAILURE() << c.what << ": accepted";
    } catch (const sim::ScenarioError &e) {
      EXPECT_NE(std::string(e.what()).find(folder + "/state.json: " + c.message), std::string::npos)
          << c.what << ": " << e.what();
    }
    // Comparing with the exact text written shows that the refused start neither repaired nor
    // rewrote the file.
    EXPECT_EQ(read_file(folder + "/state.json"), text) << c.what;
  }
  // Two drives on one disk are right when they use different blocks of it.
  json state = kept;
  json second = driveOn(1, {{0, 0, 0}, {0, 1, 0}});
  // The second drive starts at the block count drive 0 uses on each member. With drive 0 at block
  // 0 and n blocks long, the ranges are 0 to n - 1 and n to n + 999: they touch but do not
  // overlap.
  second["member_start"] = kept["units"]["pci"]["logical_drives"][0]["member_blocks"];
  second["member_blocks"] = 1000;
  state["units"]["pci"]["logical_drives"].push_back(second);
  ASSERT_TRUE(kivtest::write_file(folder + "/state.json", state.dump()));
  EXPECT_NO_THROW(sim::Simulation s(scenario));
}

// A state path that is a directory or a FIFO is refused by its own name,
// and the FIFO is never opened (opening it would wait for a writer).
TEST_F(StateAndControl, AStatePathThatIsNoFileIsRefusedByName) {
  sim::SimulationOptions options;
  ASSERT_EQ(::mkdir((folder + "/state.d").c_str(), 0700), 0);
  ASSERT_EQ(::mkfifo((folder + "/state.fifo").c_str(), 0600), 0);
  for (const std::string name : {"state.d", "state.fifo"}) {
    // The path in the options takes the place of the state.json that the scenario names.
    options.statePath = folder + "/" + name;
    try {
      sim::Simulation s(scenario, options);
      ADD_FAILURE() << name << " accepted";
    } catch (const sim::ScenarioError &e) {
      EXPECT_NE(std::string(e.what()).find(options.statePath + ": is not a regular file"), std::string::npos)
          << e.what();
    }
  }
}

TEST_F(StateAndControl, RefusedRequestsChangeNothing) {
  sim::Simulation s(scenario);
  std::string before = reply(s, {{"cmd", "status"}});
  // The lines fail at different stages: text that is not JSON, an unknown command, an unknown
  // controller, an address without a disk, a field of the wrong type, a value out of range, and
  // valid JSON that is no object.
  for (const std::string &line : {std::string("not json"), std::string(R"({"cmd": "explode"})"),
                                  std::string(R"({"cmd": "fail", "controller": "nosuch", "channel": 0, "target": 0})"),
                                  std::string(R"({"cmd": "fail", "controller": "pci", "channel": 0, "target": 9})"),
                                  std::string(R"({"cmd": "inject", "controller": "pci", "sub_opcode": 1, "cdb": 34})"),
                                  std::string(R"({"cmd": "step", "ms": -1})"), std::string("[1, 2]")}) {
    // Even a refusal must itself be a JSON object with ok false and an error text; a reply that
    // did not parse would throw here.
    json r = json::parse(sim::controlReply(s.host(), line));
    EXPECT_FALSE(r["ok"]) << line;
    EXPECT_TRUE(r["error"].is_string()) << line;
  }
  // Whole replies are compared, time_ms included, so this also relies on the simulated clock
  // standing still between the two, as it does with a time_scale of 0.
  EXPECT_EQ(reply(s, {{"cmd", "status"}}), before);
}

TEST_F(StateAndControl, TheControlToolOverTheSocket) {
  // Two logical drives on the same two disks, the second after the first.
  json devices = json::array({{{"target", 0}}, {{"target", 1}}, {{"target", 2}}});
  // On each disk drive 0 takes blocks 0 to 4095 and drive 1 blocks 4096 to 6143, so they share
  // both disks without overlap.
  json drives = json::array({{{"raid", 1}, {"members", {{0, 0}, {0, 1}}}, {"member_blocks", 4096}},
                             {{"raid", 0}, {"members", {{0, 0}, {0, 1}}}, {"member_start", 4096}, {"member_blocks", 2048}}});
  // Replaces the scenario from SetUp, which must happen before withControl starts the host from
  // this file.
  std::ofstream(scenario) << json({{"time_scale", 0},
                                   {"state", "state.json"},
                                   {"controllers", json::array({{{"id", "pci"}, {"type", 20}, {"devices", devices},
                                                                 {"configuration", {{"logical_drives", drives}}}}})}})
                                 .dump();
  auto s = withControl();
  struct stat st;
  ASSERT_EQ(::stat(socket.c_str(), &st), 0);
  // Read and write for the owner alone, so other ordinary users cannot connect to the socket.
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  std::string out;
  EXPECT_EQ(kivsimctl("-s " + socket + " status", out), 0) << out;
  // Where each drive lies on its members.
  EXPECT_NE(out.find("logical drive 0: RAID 1, online, members 0:0:0 0:1:0, member_start 0, member_blocks 4096\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("logical drive 1: RAID 0, online, members 0:0:0 0:1:0, member_start 4096, member_blocks 2048\n"),
            std::string::npos)
      << out;
  EXPECT_EQ(kivsimctl("-s " + socket + " fail pci 0 0", out), 0) << out;
  // The tool tells failures apart by exit status: 2 for a request that is refused, as here, and 1
  // when no host can be reached, as with none.sock below.
  EXPECT_EQ(kivsimctl("-s " + socket + " fail nosuch 0 0", out), 2) << out;
  EXPECT_NE(out.find("/controller: no such controller"), std::string::npos) << out;
  EXPECT_EQ(kivsimctl("-s " + socket + " explode", out), 2);
  EXPECT_EQ(kivsimctl("-s " + socket + " status", out), 0);
  EXPECT_NE(out.find("device 0:0:0 type 0 dead"), std::string::npos) << out;
  EXPECT_EQ(kivsimctl("-s " + folder + "/none.sock status", out), 1) << out;

  // A request line over 64 KiB is refused.
  int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strcpy(addr.sun_path, socket.c_str());
  ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0);
  // The line is valid JSON ending in a newline, and 70000 bytes of padding put it over 65536, so
  // its length is the ground for refusal.
  std::string huge = R"({"cmd": "status", "pad": ")" + std::string(70000, 'x') + "\"}\n";
  ASSERT_EQ(::send(fd, huge.data(), huge.size(), MSG_NOSIGNAL), ssize_t(huge.size()));
  // Zeroed and filled to at most one byte short of its size, so the answer can be read as a C
  // string.
  char answer[256] = {};
  ASSERT_GT(::recv(fd, answer, sizeof answer - 1, 0), 0);
  EXPECT_NE(std::string(answer).find("longer than 64 KiB"), std::string::npos) << answer;
  ::close(fd);
}

// Returns a connected socket that the caller must close, or -1 if the connection fails, in which
// case the descriptor is already closed.
int connectUnix(const std::string &path) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
  if (::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// A client that sends half a line and then trickles a byte at a time holds
// only its own connection: another client is answered meanwhile, and the
// trickler is cut off once its request has taken longer than allowed.
TEST_F(StateAndControl, AStalledControlClientDelaysNoOther) {
  auto s = withControl();

  int slow = connectUnix(socket);
  ASSERT_GE(slow, 0);
  // Seven bytes and no newline, so the host must go on waiting for the rest of this request.
  ASSERT_EQ(::send(slow, "{\"cmd\":", 7, MSG_NOSIGNAL), 7);
  std::atomic<bool> stop{false};
  std::thread trickle([&] {
    // A byte every 100 ms, for at most 30 s: far longer than a request may take.
    for (int i = 0; i < 300 && !stop; ++i) {
      // Once the host has closed the connection, send fails and the loop ends; without
      // MSG_NOSIGNAL the same failure would raise SIGPIPE and kill the test.
      if (::send(slow, " ", 1, MSG_NOSIGNAL) != 1) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  });

  std::optional<std::string> answer = kivtest::unix_request_line(socket, R"({"cmd": "status"})");
  ASSERT_TRUE(answer);
  EXPECT_NE(answer->find("\"ok\":true"), std::string::npos) << *answer;
  char byte;
  // -1 means nothing has arrived and the connection is still open. An early answer would give 1
  // and an early close 0.
  EXPECT_EQ(::recv(slow, &byte, 1, MSG_DONTWAIT), -1) << "the slow client was answered first";

  // The trickler is told its request did not come whole in time, then closed.
  timeval wait{30, 0};
  ::setsockopt(slow, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
  // Collects up to a newline, a close or 30 s of silence, so a host that never answers fails the
  // check below instead of hanging the test.
  std::string told;
  char chunk[256];
  ssize_t n;
  while (told.find('\n') == std::string::npos && (n = ::recv(slow, chunk, sizeof chunk, 0)) > 0) told.append(chunk, size_t(n));
  EXPECT_NE(told.find("not complete within 5 s"), std::string::npos) << told;
  // Set before the join, so the thread stops at its next turn even if its sends still succeed. The
  // socket is closed after the join, so the thread never writes to a closed descriptor.
  stop = true;
  trickle.join();
  ::close(slow);
}

// kivsimctl checks what it sends and every field of what it is answered:
// bad arguments are refused (2), a reply of the wrong shape is reported
// (1), neither ends in a crash.
TEST_F(StateAndControl, TheControlToolRefusesBadArgumentsAndMalformedReplies) {
  {
    // The inner block ends the real host before the fake servers below bind the same socket path.
    auto s = withControl();
    std::string out;
    EXPECT_EQ(kivsimctl("-s " + socket + " create-ld pci 32 0 0:2", out), 2) << out;
    EXPECT_NE(out.find("/number: out of range (0-31)"), std::string::npos) << out;
    // Sets a known scale first, so that the status further down can show that the refused empty
    // value left it at 1.
    EXPECT_EQ(kivsimctl("-s " + socket + " scale 1", out), 0) << out;
    EXPECT_EQ(kivsimctl("-s " + socket + " scale ''", out), 2) << out;
    const std::string deep = std::string(5000, '[') + std::string(5000, ']');
    // The single quotes keep the shell from treating the brackets as a file name pattern.
    EXPECT_EQ(kivsimctl("-s " + socket + " plug '" + deep + "'", out), 2) << out;
    EXPECT_NE(out.find("nested deeper than 64 levels"), std::string::npos) << out;
    // A normal answer after the deep document shows that the host is still running.
    EXPECT_EQ(kivsimctl("-s " + socket + " status", out), 0) << out;
    EXPECT_NE(out.find(", scale 1\n"), std::string::npos) << out;   // scale '' changed nothing
    EXPECT_EQ(out.find("logical drive 32"), std::string::npos) << out;
  }

  // The replies break the expected shape in turn: missing fields, a time that is text, an
  // incomplete journal entry, an ok that is no boolean, an error that is no text, an array in
  // place of an object, and 71 levels of nesting (one object and 70 arrays) where 64 are allowed.
  struct Case {
    const char *command;
    std::string reply;
  } cases[] = {
      {"status", R"({"ok":true})"},
      {"status", R"({"ok":true,"time_ms":"soon","scale":1,"controllers":[],"units":[],"sg_disks":[],"jbod_enclosures":[]})"},
      {"journal", R"({"ok":true,"entries":[{"ms":1}]})"},
      {"step 5", R"({"ok":"yes"})"},
      {"step 5", R"({"ok":false,"error":7})"},
      {"step 5", "[1,2]"},
      {"step 5", "{\"ok\":true,\"x\":" + std::string(70, '[') + std::string(70, ']') + "}"},
  };
  for (const Case &c : cases) {
    // A new server for each case, since one answers a single connection. Its destructor frees the
    // socket path at the end of the turn, before the next one binds it.
    FakeControlServer fake(socket, c.reply);
    std::string out;
    EXPECT_EQ(kivsimctl("-s " + socket + " " + c.command, out), 1) << c.reply << ": " << out;
    EXPECT_NE(out.find("malformed reply from " + socket), std::string::npos) << c.reply << ": " << out;
  }
}

} // namespace
