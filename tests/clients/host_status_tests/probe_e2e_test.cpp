// Probes through the real kivserv: a stack (socat, kivserv, kivdrvd on the
// simulated host) on 127.0.0.2 with the shipped scenario and one on
// 127.0.0.3 with its external controllers only, nothing on 127.0.0.4, all
// on one data port.
#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/clients/host_status_tests/status_fixture.h"

using namespace hoststatus;

namespace {

// The shipped scenario without its internal controller.
std::string ExternalOnlyScenario(const kivtest::TempDir &dir) {
  nlohmann::json scenario = nlohmann::json::parse(std::ifstream(Stack::Scenario()));
  nlohmann::json external = nlohmann::json::array();
  for (const auto &c : scenario["controllers"])
    if (c.value("interface", "") != "internal") external.push_back(c);
  scenario["controllers"] = external;
  const std::string path = dir.file("external.json");
  std::ofstream(path) << scenario.dump(2);
  return path;
}

class RealProbeTest : public StatusTest {
protected:
  void SetUp() override {
    if (Stack::Scenario().empty()) GTEST_SKIP() << "no simulated host in this tree";
    app.m_DataPort = clienttest::PortFreeOnAllAddresses();
    const std::string scenarios[] = {Stack::Scenario(), ExternalOnlyScenario(stacks_[1].dir)};
    for (int i = 0; i < 2; ++i) {
      Stack::Where stack;
      stack.scenario = scenarios[i];
      stack.address = "127.0.0." + std::to_string(i + 2);
      stack.port = app.m_DataPort;
      stacks_[i].Start(stack);
      ASSERT_FALSE(HasFatalFailure());
    }
    Groups({{"Lab", "127.0.0.2", "127.0.0.3", "127.0.0.4"}}, "Lab");
  }
  void TearDown() override {
    list.WaitForProbeThreads(10000);
    for (Stack &s : stacks_) s.Stop();
  }
  Stack stacks_[2];
};

} // namespace

TEST_F(RealProbeTest, TwoServersAnswerAndTheAddressWithoutOneIsOffline) {
  list.LoadServerGroup();
  ASSERT_EQ(list.GetServerCount(), 3u);
  const int states[] = {host::CGlobalStatus::kServerOnline, host::CGlobalStatus::kServerOnline,
                        host::CGlobalStatus::kServerUnreachable};
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(list.GetServerState(i), states[i]) << i;

  // The shipped host: the internal controller, not the type-100 pair.
  const host::CServerStatus full = Record(0);
  EXPECT_EQ(full.os_name, "Linux");
  ASSERT_EQ(full.count, 1);
  EXPECT_EQ(full.entries[0].controller, 0);
  EXPECT_LT(full.entries[0].type_code, 98);
  EXPECT_STRNE(full.entries[0].model.data(), "");
  EXPECT_GT(full.entries[0].channel_count, 0u);
  EXPECT_EQ(full.summaries[0].controller, 1);
  EXPECT_EQ(full.summaries[1].controller, 0);

  // External controllers only: online, no family box.
  const host::CServerStatus external = Record(1);
  EXPECT_EQ(external.os_name, "Linux");
  EXPECT_EQ(external.count, 0);
  EXPECT_EQ(external.summaries[0].controller, 0);
  EXPECT_EQ(external.summaries[1].controller, 0);

  EXPECT_EQ(Record(2).os_name, "");
  // The first online server is selected and current.
  EXPECT_EQ(list.Selection(), (std::vector<int32_t>{host::TileOf(0)}));
  EXPECT_EQ(app.m_CurrentServer, 0);
  EXPECT_EQ(Record(0).selected, 1);
}
