// Probes against real server stacks on loopback addresses of one data
// port: the default simulated host on 127.0.0.1 and .2, a host with the
// internal controller only on .3, nothing on .4, a listener that never
// answers on .5, and a name that does not resolve.
#include <fstream>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <nlohmann/json.hpp>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "clients/san/client_messages.h"
#include "clients/san/shell/controller_combo.h"
#include "clients/san/shell/main_frame.h"
#include "tests/clients/san_views_tests/views_fixture.h"

using namespace viewtest;
using namespace std::chrono_literals;

namespace {

// Accepts connections on address:port and never answers; closes them all
// when it goes.
class SilentListener {
public:
  SilentListener(const std::string &address, uint16_t port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = Address(address);
    int one = 1;
    ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    ok_ = ::bind(fd_, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0 && ::listen(fd_, 8) == 0;
    thread_ = std::thread([this] {
      for (int c; (c = ::accept(fd_, nullptr, nullptr)) >= 0;) {
        std::lock_guard<std::mutex> hold(lock_);
        accepted_.push_back(c);
      }
    });
  }
  ~SilentListener() { Close(); }
  bool ok() const { return ok_; }
  size_t Accepted() {
    std::lock_guard<std::mutex> hold(lock_);
    return accepted_.size();
  }
  void Close() {
    if (fd_ < 0) return;
    ::shutdown(fd_, SHUT_RDWR);
    thread_.join();
    ::close(fd_);
    fd_ = -1;
    for (int c : accepted_) ::close(c);
  }

private:
  int fd_ = -1;
  bool ok_ = false;
  std::mutex lock_;
  std::vector<int> accepted_;
  std::thread thread_;
};

// The default scenario without its external controllers.
std::string InternalOnlyScenario(const kivtest::TempDir &dir) {
  nlohmann::json scenario = nlohmann::json::parse(std::ifstream(ServerStack::Scenario()));
  nlohmann::json internal = nlohmann::json::array();
  for (const auto &c : scenario["controllers"])
    if (c.value("interface", "") == "internal") internal.push_back(c);
  scenario["controllers"] = internal;
  scenario.erase("pairs");
  scenario.erase("sg_disks");
  const std::string path = dir.file("internal.json");
  std::ofstream(path) << scenario.dump(2);
  return path;
}

class Stacks : public ViewsTest {
protected:
  void SetUp() override {
    if (ServerStack::Scenario().empty()) GTEST_SKIP() << "no simulated host in this tree";
    port_ = PortFreeOnAllAddresses();
    const std::string scenarios[] = {ServerStack::Scenario(), ServerStack::Scenario(), InternalOnlyScenario(dir)};
    for (int i = 0; i < 3; ++i) {
      ServerStack::Stack stack;
      stack.scenario = scenarios[i];
      stack.address = "127.0.0." + std::to_string(i + 1);
      stack.port = port_;
      stacks_[i].Start(stack);
      ASSERT_FALSE(HasFatalFailure());
    }
  }
  void TearDown() override {
    Stop(); // the client's connections close first
    for (ServerStack &s : stacks_) s.Stop();
  }

  uint16_t port_ = 0;
  ServerStack stacks_[3];
};

} // namespace

TEST_F(Stacks, EachServerShowsOnlinePendingOrOffline) {
  SilentListener silent("127.0.0.5", port_);
  ASSERT_TRUE(silent.ok());
  SeedGroups(port_, {"Lab=127.0.0.1;127.0.0.2;127.0.0.3;127.0.0.4;127.0.0.5;host.invalid;"}, "Lab");
  StartUp();
  // The load's wait is over (the clock is a fake one); the silent server
  // still waits for its answer while the others are known.
  ASSERT_EQ(View().ServerCount(), 6);
  EXPECT_EQ(Record(4).probeState, san::kProbePending);
  ASSERT_TRUE(PumpFor(
      [&] {
        for (int i : {0, 1, 2, 3, 5})
          if (Record(i).probeState == san::kProbePending) return false;
        return silent.Accepted() == 1;
      },
      30s))
      << Record(0).probeState << Record(1).probeState << Record(2).probeState << Record(3).probeState
      << Record(5).probeState << " accepted " << silent.Accepted();
  EXPECT_EQ(Record(4).probeState, san::kProbePending);

  for (int i : {0, 1}) {
    const san::CServerStatus &s = Record(i);
    EXPECT_EQ(s.probeState, san::kProbeOnline) << i;
    EXPECT_EQ(s.osName, "Linux");
    EXPECT_EQ(s.classSummary[0].number, 2) << "QRCs (2)";
    EXPECT_EQ(s.classSummary[0].kind, 0u);
    EXPECT_EQ(s.reportedCount, 3u); // the internal controller is listed, not shown
    EXPECT_EQ(s.familyCount, 2u);
    ASSERT_EQ(s.displayCount, 2u);
    EXPECT_EQ(s.display[0].pairRole, san::kPairFirst);
    EXPECT_EQ(s.display[1].pairRole, san::kPairSecond);
    EXPECT_EQ(s.display[0].partner, s.display[1].number);
    EXPECT_EQ(s.display[0].kind, 0u);
    EXPECT_EQ(s.display[1].kind, 0u);
  }
  // Internal only: online without a plate.
  EXPECT_EQ(Record(2).probeState, san::kProbeOnline);
  EXPECT_EQ(Record(2).classSummary[0].number, 0);
  EXPECT_EQ(Record(2).classSummary[0].kind, san::kNoControllerKind);
  EXPECT_EQ(View().HitTest(View().Grid().BoxOrigin(2) + QPoint(60, 30)), -1);
  // Nothing listening; a name that does not resolve.
  EXPECT_EQ(Record(3).probeState, san::kProbeOffline);
  EXPECT_EQ(Record(5).address, 0xFFFFFFFFu);
  EXPECT_EQ(Record(5).probeState, san::kProbeOffline);
  EXPECT_EQ(View().GetServerName(5), "host.invalid") << "the entry's own text";
  EXPECT_EQ(View().GetServerName(1), "127.0.0.2");

  // The first server known online became current; a click on the first
  // makes it current, its pair in the combo.
  EXPECT_EQ(Record(app->m_nServer).probeState, san::kProbeOnline);
  EXPECT_EQ(Frame().GetControllerCombo()->entryCount, int(Record(app->m_nServer).displayCount));
  Click(0);
  EXPECT_EQ(app->m_nServer, 0);
  EXPECT_EQ(app->Context().current_server_address, Address("127.0.0.1"));
  EXPECT_EQ(Frame().GetControllerCombo()->entryCount, 2);
  EXPECT_EQ(app->m_nController, Record(0).display[0].number);

  // A drive of the pair's RAID 5 fails on .2: the next probe shows it.
  ASSERT_EQ(stacks_[1].SimCtl({"fail", "san0a", "0", "1"}), 0);
  ASSERT_TRUE(PumpFor(
      [&] {
        plat::PostWindowMessage(&View(), san::WM_REPROBE_SERVER, 12, intptr_t(1 << 16));
        QCoreApplication::processEvents();
        return Record(1).display[0].kind == 1;
      },
      30s))
      << Record(1).display[0].kind;
  EXPECT_EQ(Record(1).classSummary[0].kind, 1u);
  EXPECT_EQ(Record(0).display[0].kind, 0u);

  // The silent server answers nothing and goes offline when it closes.
  silent.Close();
  EXPECT_TRUE(PumpFor([&] { return Record(4).probeState == san::kProbeOffline; }, 10s));
}
