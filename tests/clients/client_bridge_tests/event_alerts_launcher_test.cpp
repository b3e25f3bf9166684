// rukcl's launched-program alerts under the real rukstart: the event
// intake (rukcl-event-intake) as the client, its alert programs run by the
// launcher. Event packets come straight from the test, as the forwarder
// sends them.
#include <arpa/inet.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include "protocol/kivs_event_info.h"
#include "protocol/record_io.h"
#include "tests/clients/san_events_tests/san_events_support.h"
#include "tests/launcher/harness.h"

using namespace launcher_test;

namespace {

// Sends one packet to the listener on port and reads its echo.
bool Deliver(uint16_t port, const proto::KivsEventInfo &event) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const auto bytes = proto::encode_fields(event);
  uint8_t echo[proto::kKivsEventInfoSize] = {};
  size_t got = 0;
  timeval limit{30, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  if (connect(fd, reinterpret_cast<sockaddr *>(&to), sizeof to) == 0 &&
      send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == ssize_t(bytes.size()))
    for (ssize_t n; got < sizeof echo && (n = recv(fd, echo + got, sizeof echo - got, 0)) > 0;) got += size_t(n);
  close(fd);
  return got == sizeof echo && echo[4] == proto::kKivsEventEcho;
}

} // namespace

TEST(EventAlertsUnderLauncher, LaunchEntriesRunThroughTheLauncher) {
  World world{kBuilds[0]};
  kivtest::TempDir dir;
  const std::string recorder = santest::WriteRecorder(dir), stop = dir.file("stop");
  // Each entry records into a file of its own: through the launcher they may run at once.
  auto entry = [&](const char *mask, const std::string &name, const std::string &args) {
    return std::string("'") + mask + "=" + recorder + " " + dir.file(name) + " " + args + "'";
  };
  const std::string client = "'" + kivtest::bin_path("rukcl-event-intake") + "' --stop-file '" + stop + "' 0 '" +
                             dir.file("events.log") + "' " + entry("0x08", "one", "%q $PPID") + " " +
                             entry("0x07", "two", "x") + " " + entry("0x18", "four", "%i");
  const pid_t launcher = world.start(world.environment({"RUKSTART_CLIENT=" + client}));
  std::string line;
  ASSERT_TRUE(eventually([&] {
    const std::string output = world.output(launcher);
    const size_t at = output.find("rukcl's listener on port ");
    if (at == std::string::npos) return false;
    line = output.substr(at, output.find('\n', at) - at);
    return true;
  })) << world.output(launcher);
  ASSERT_NE(line.find("launcher bridge open"), std::string::npos) << line;
  const uint16_t port = uint16_t(std::atoi(line.c_str() + std::strlen("rukcl's listener on port ")));
  const std::string intake_pid = line.substr(line.find(", pid ") + 6, line.find(", launcher") - line.find(", pid ") - 6);

  proto::KivsEventInfo event; // "SCSI command retried on physical disk.", priority 3
  event.event_code = 21;
  event.seq_no = 17;
  event.detail = {0, 'd', 0, 0};
  ASSERT_TRUE(Deliver(port, event));
  ASSERT_TRUE(eventually([&] {
    return santest::Lines(dir.file("one")).size() == 3 && santest::Lines(dir.file("four")).size() == 2;
  }));
  const auto one = santest::Lines(dir.file("one"));
  EXPECT_EQ(one[0], "17");
  EXPECT_NE(one[1], intake_pid) << "the launcher, not the client, started the program";
  EXPECT_EQ(santest::Lines(dir.file("four")), (std::vector<std::string>{"21", "--"}));
  EXPECT_FALSE(std::filesystem::exists(dir.file("two"))); // mask 0x07 has no bit 3

  ASSERT_TRUE(kivtest::write_file(stop, ""));
  const auto status = world.wait_exit(launcher, 20000);
  ASSERT_TRUE(status) << "rukstart did not end";
  EXPECT_EQ(*status, 0) << world.output(launcher);
}
