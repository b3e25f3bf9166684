// The application's pass-through for later commands: a caller's old
// command record goes to the current controller (m_nController) over the
// application's connection, and nowhere else.
#include <gtest/gtest.h>

#include "tests/clients/san_card_tests/card_fixture.h"

namespace cardtest {
namespace {

TEST_F(CardTest, TheCurrentControllersIoctlReachesThatControllerAlone) {
  // Where one environment status read (old opcode 105) lands.
  std::array<uint8_t, 64> data{};
  const san::OldCommandRecord read{105, {0, 0, 0, 0, 0, 64}, 0, data};
  auto landed = [&](const std::function<int()> &send, int &result) {
    const size_t mark = JournalMark();
    result = send();
    std::vector<std::string> where;
    for (const nlohmann::json &e : server.Journal())
      if (e["seq"].get<size_t>() > mark && e["bytes"].get<std::string>().rfind("20 00 69", 0) == 0)
        where.push_back(e["where"].get<std::string>());
    return where;
  };
  int direct = 0, through_app = 0, other = 0;
  const auto expected = landed([&] { return Link().SendQrcCmdRecord(Of(0), read); }, direct);
  ASSERT_EQ(expected.size(), 1u);
  const auto elsewhere = landed([&] { return Link().SendQrcCmdRecord(Of(2), read); }, other);
  ASSERT_NE(elsewhere, expected) << "the two controllers are told apart";

  ChooseController(Of(0));
  EXPECT_EQ(landed([&] { return app->SendCurrentControllerIoctl(read); }, through_app), expected);
  EXPECT_EQ(through_app, direct);
  // A record the connection refuses is never sent.
  const san::OldCommandRecord unknown{77, {}, 0, data};
  int refused = 0;
  EXPECT_TRUE(landed([&] { return app->SendCurrentControllerIoctl(unknown); }, refused).empty());
  EXPECT_EQ(refused, -2);
}

} // namespace
} // namespace cardtest
