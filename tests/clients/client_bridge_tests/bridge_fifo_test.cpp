// The client's bridge against a scripted launcher on a real mkfifo pair:
// replies the launcher never sends (long, late, of another type, cut off)
// and a launcher that goes away.
#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <string>
#include <thread>
#include <unistd.h>

#include "clients/common/link/host_bridge.h"
#include "protocol/bridge_msg.h"
#include "protocol/framing.h"
#include "tests/clients/support/client_test_support.h"
#include "tests/clients/support/scripted_launcher.h"

using clienttest::HeaderBytes;
using clienttest::ScriptedLauncher;
using common::HostBridge;
using proto::BridgeMsgHeader;

namespace {

// Whether this process holds the file at path open (a FIFO too).
bool HeldOpen(const std::string &path) {
  struct stat wanted {}, held {};
  if (::stat(path.c_str(), &wanted) != 0) return false;
  std::error_code failed;
  for (const auto &fd : std::filesystem::directory_iterator("/proc/self/fd", failed))
    if (::stat(fd.path().c_str(), &held) == 0 && held.st_dev == wanted.st_dev && held.st_ino == wanted.st_ino)
      return true;
  return false;
}

// A reply of the request's type with the given status and a payload.
std::string Reply(const BridgeMsgHeader &request, uint32_t status, const std::string &payload = {},
                  uint32_t parameter = 4321) {
  return HeaderBytes({request.type, parameter, status, uint32_t(payload.size())}) + payload;
}

class BridgeFifo : public ::testing::Test {
protected:
  // Opens the client's bridge against the scripted launcher.
  void OpenWith(ScriptedLauncher::Handler handler, int header_ms = 400) {
    bridge = std::make_unique<HostBridge>(launcher.Config(header_ms));
    launcher.OpenRequestEnd();
    ASSERT_EQ(bridge->Open(), 0);
    launcher.Serve(std::move(handler));
  }

  ScriptedLauncher launcher;
  std::unique_ptr<HostBridge> bridge;
};

TEST(BridgeReply, PayloadGrowsItsBufferByWholeKilobytesAndIsCopiedOut) {
  struct Step {
    size_t payload, capacity;
  };
  // 1023 bytes and the NUL do not fit 1024; 1022 do; a shorter one reuses
  // the buffer, and one that with its NUL would not fit grows it.
  const std::vector<std::vector<Step>> runs = {
      {{1023, 2048}, {10, 2048}, {65536, 66560}},
      {{1022, 1024}, {1023, 1024}, {1024, 2048}},
  };
  for (const auto &run : runs) {
    ScriptedLauncher launcher;
    std::atomic<size_t> next_size{0};
    HostBridge bridge(launcher.Config());
    launcher.OpenRequestEnd();
    ASSERT_EQ(bridge.Open(), 0);
    launcher.Serve([&](const BridgeMsgHeader &h, const std::string &) { return Reply(h, 0, std::string(next_size, 'p')); });
    for (const Step s : run) {
      SCOPED_TRACE(s.payload);
      next_size = s.payload;
      uint32_t pid = 0;
      std::string out;
      ASSERT_EQ(bridge.RunHostCommand("true", &pid, &out), 0);
      EXPECT_EQ(pid, 4321u);
      EXPECT_EQ(out, std::string(s.payload, 'p'));
      EXPECT_EQ(bridge.ReplyCapacity(), s.capacity);
    }
    // The command line travels as the payload, without a NUL.
    const auto seen = launcher.Requests();
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen[0].type, proto::kBridgeRunCommand);
    EXPECT_EQ(seen[0].length, 4u);
  }
}

TEST_F(BridgeFifo, RefusedRunLeavesTheOutputsAlone) {
  OpenWith([](const BridgeMsgHeader &h, const std::string &) { return Reply(h, proto::kBridgeStatusFailed, "x"); });
  uint32_t pid = 77;
  std::string out = "untouched";
  EXPECT_EQ(bridge->RunHostCommand("no-such-program", &pid, &out), 0);
  EXPECT_EQ(pid, 77u);
  EXPECT_EQ(out, "untouched");
}

TEST_F(BridgeFifo, BadRepliesFailTheExchangeAndTheBridgeStaysOpen) {
  enum class Fault { Silence, OtherType, TooLong, ShortHeader, CutPayload };
  std::atomic<Fault> fault{Fault::Silence};
  OpenWith([&](const BridgeMsgHeader &h, const std::string &) -> std::string {
    switch (fault.load()) {
    case Fault::Silence: return "";
    case Fault::OtherType: return HeaderBytes({proto::kBridgeRunCommand, h.parameter, 1, 0});
    case Fault::TooLong: return HeaderBytes({h.type, h.parameter, 1, common::kMaxBridgeReplyPayload + 1});
    case Fault::ShortHeader: return HeaderBytes({h.type, h.parameter, 1, 0}).substr(0, 8);
    case Fault::CutPayload: return HeaderBytes({h.type, h.parameter, 1, 100}) + "only part";
    }
    return "";
  });
  for (Fault f : {Fault::Silence, Fault::OtherType, Fault::TooLong, Fault::ShortHeader, Fault::CutPayload}) {
    SCOPED_TRACE(int(f));
    fault = f;
    uint32_t state = 12345;
    EXPECT_EQ(bridge->QueryHostProcess(42, &state), 0);
    EXPECT_EQ(state, 12345u);
    if (f != Fault::CutPayload) {
      EXPECT_EQ(bridge->ReplyCapacity(), 0u) << "nothing allocated for a refused length";
    }
    EXPECT_TRUE(bridge->IsOpen());
  }
  uint32_t pid = 0;
  fault = Fault::OtherType;
  EXPECT_EQ(bridge->RunHostCommand("x", &pid), 0) << "a type-1 reply answers a run request";
}

TEST_F(BridgeFifo, ALateReplyIsNotTakenForTheNextOne) {
  std::atomic<int> calls{0};
  OpenWith([&](const BridgeMsgHeader &h, const std::string &) {
    return ++calls == 1 ? std::string() : Reply(h, proto::kBridgeStatusNotRunning);
  });
  uint32_t state = 12345;
  EXPECT_EQ(bridge->QueryHostProcess(42, &state), 0); // no answer in time
  // The answer to the first query arrives late: "running".
  BridgeMsgHeader first{proto::kBridgeProcessState, 42, 0, 0};
  launcher.Write(Reply(first, proto::kBridgeStatusRunning));
  EXPECT_EQ(bridge->QueryHostProcess(42, &state), 1);
  EXPECT_EQ(state, 0u) << "the late 'running' was taken for the second answer";
}

TEST_F(BridgeFifo, HelpSendsTheTopicOfTheRequest) {
  OpenWith([](const BridgeMsgHeader &h, const std::string &) { return Reply(h, 0); });
  const uint32_t pairs[] = {501, 0x20283, 502, 0, 0, 0};
  const auto data = reinterpret_cast<uintptr_t>(pairs);
  struct Case {
    plat::HelpRequest request;
    int topic; // -1: nothing sent
  } cases[] = {
      {{0, plat::HELP_CONTEXT, 0x20301}, 0x20301},
      {{0, plat::HELP_FINDER, 0}, 0},
      {{501, plat::HELP_WM_HELP, data}, 0x20283},
      {{501, plat::HELP_CONTEXTMENU, data}, 0x20283},
      {{503, plat::HELP_WM_HELP, data}, -1}, // not in the list
      {{502, plat::HELP_WM_HELP, data}, -1}, // listed with topic 0
      {{0, plat::HELP_WM_HELP, data}, -1},   // no control
      {{501, 0x0009, data}, -1},             // another command
  };
  std::vector<uint32_t> expected;
  for (const Case &c : cases) {
    EXPECT_EQ(bridge->ShowHostHelp(c.request), 0);
    if (c.topic >= 0) expected.push_back(uint32_t(c.topic));
  }
  // A last request marks the end of what was sent.
  bridge->ShowHostHelp({0, plat::HELP_CONTEXT, 7});
  expected.push_back(7);
  ASSERT_TRUE(clienttest::WaitUntil([&] { return launcher.RequestsSeen() == int(expected.size()); }));
  std::vector<uint32_t> topics;
  for (const auto &h : launcher.Requests()) {
    EXPECT_EQ(h.type, proto::kBridgeShowHelp);
    EXPECT_EQ(h.length, 0u);
    topics.push_back(h.parameter);
  }
  EXPECT_EQ(topics, expected);
}

// A launcher that answers it could not show the page is told to the
// caller, which says so in a box; one that shows it is not.
TEST_F(BridgeFifo, HelpTellsAPageTheLauncherRefused) {
  OpenWith([](const BridgeMsgHeader &h, const std::string &) {
    return Reply(h, h.parameter == 0x20283 ? proto::kBridgeStatusFailed : proto::kBridgeStatusOk);
  });
  EXPECT_EQ(bridge->ShowHostHelp({0, plat::HELP_CONTEXT, 0x20283}), plat::kHelpPageRefused);
  EXPECT_EQ(bridge->ShowHostHelp({0, plat::HELP_CONTEXT, 0x20301}), 0);
}

TEST_F(BridgeFifo, AGoneLauncherFailsWithoutASignal) {
  OpenWith([](const BridgeMsgHeader &h, const std::string &) { return Reply(h, 0); });
  launcher.Leave();
  uint32_t state = 12345;
  EXPECT_EQ(bridge->QueryHostProcess(42, &state), 0); // EPIPE, not SIGPIPE
  EXPECT_EQ(bridge->RunHostCommand("true"), -1);
  EXPECT_TRUE(bridge->IsOpen());
  EXPECT_EQ(bridge->Close(), 0);
  EXPECT_FALSE(bridge->IsOpen());
  EXPECT_EQ(bridge->RunHostCommand("true"), -1);
}

TEST(BridgeOpen, WithoutFifosFailsAtOnceAndHoldsNothing) {
  kivtest::TempDir empty("bridge-none-");
  // A long wait for a launcher, which a missing FIFO must not start.
  HostBridge bridge({empty.path(), ".ruk_w2l", ".ruk_l2w", 400, 400, 60000});
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(bridge.Open(), -1);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
  EXPECT_FALSE(bridge.IsOpen());
  EXPECT_EQ(bridge.RunHostCommand("true"), -1);
  uint32_t state = 5;
  EXPECT_EQ(bridge.QueryHostProcess(1, &state), 0);
  EXPECT_EQ(state, 5u);
  // Plain files of those names are no bridge either.
  ASSERT_TRUE(kivtest::write_file(empty.file(".ruk_w2l"), ""));
  ASSERT_TRUE(kivtest::write_file(empty.file(".ruk_l2w"), ""));
  EXPECT_EQ(bridge.Open(), -1);
}

TEST(BridgeOpen, WaitsForALauncherThatOpensItsEndLate) {
  ScriptedLauncher launcher;
  HostBridge bridge(launcher.Config());
  std::atomic<bool> opened{false};
  std::thread client([&] { opened = bridge.Open() == 0; });
  // The launcher opens its end only once the client holds its reply end,
  // that is while the client waits for a reader of its request end.
  EXPECT_TRUE(clienttest::WaitUntil([&] { return HeldOpen(launcher.dir().file(".ruk_l2w")); }));
  launcher.OpenRequestEnd();
  client.join();
  EXPECT_TRUE(opened);
}

} // namespace
