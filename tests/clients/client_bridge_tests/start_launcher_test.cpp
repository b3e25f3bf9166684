// rukcl's start-up under the real rukstart: the bridge opens, so help goes
// to the launcher and the mail library is not bound.
#include <filesystem>
#include <gtest/gtest.h>

#include "tests/clients/support/client_test_support.h"
#include "tests/launcher/harness.h"

using namespace launcher_test;

TEST(StartUnderLauncher, TheBridgeOpensAndNoMailIsBound) {
  World world{kBuilds[0]};
  const std::string runtime = world.root + "/runtime";
  std::filesystem::create_directories(runtime);
  std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
  const pid_t pid = world.start(world.environment({
      "RUKSTART_CLIENT='" + kivtest::bin_path("rukcl-start-probe") + "'",
      "KIV_CLIENT_HOME=" + world.root + "/data",
      "QT_QPA_PLATFORM=offscreen",
      "XDG_RUNTIME_DIR=" + runtime,
  }));
  EXPECT_TRUE(eventually([&] { return world.output(pid).find("probe: started") != std::string::npos; }))
      << world.output(pid);
  EXPECT_NE(world.output(pid).find("probe: started 1 bridge 1 mail 0"), std::string::npos) << world.output(pid);
  const std::optional<int> status = world.wait_exit(pid, 20000);
  ASSERT_TRUE(status) << "rukstart did not end";
  EXPECT_EQ(*status, 0) << world.output(pid);
}
