// Both clients as a user's desktop shows them: the real program on its own
// X server with a window manager, which frames the window (title bar and
// border) only once it is shown. A saved size of nothing or next to
// nothing, far down right or at the very corner, opens the frame whole on
// the screen, title bar included, and the close the manager asks for
// saves a placement that is whole on the screen too.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <ostream>
#include <string>

#include "clients/platform/profile.h"
#include "tests/clients/client_desktop_tests/x_desktop.h"
#include "tests/support/ports.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace desktoptest {
namespace {

using namespace std::chrono_literals;

// Generous: the machine may be busy with many tests.
constexpr auto kShowLimit = 30s;

struct Saved {
  const char *program;
  const char *event_port_key;
  const char *start_position;
  const char *name;
};

std::string Text(const QRect &r) {
  return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x" +
         std::to_string(r.height());
}

void PrintTo(const Saved &saved, std::ostream *out) { *out << saved.name; }

class FramePlacement : public ::testing::TestWithParam<Saved> {};

TEST_P(FramePlacement, ATinySavedSizeOpensTheFrameWholeOnTheScreenAndTheCloseSavesIt) {
  const Saved &saved = GetParam();
  XDesktop desktop(QSize(1600, 1000));
  ASSERT_TRUE(desktop.Ready());

  kivtest::TempDir dir("frame-placement-");
  const std::string data = dir.file("data"), runtime = dir.file("runtime");
  std::filesystem::create_directories(data);
  std::filesystem::create_directories(runtime);
  std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
  // A group whose server refuses at once: no dialog asks for groups.
  const std::string settings = data + "/" + saved.program + ".ini";
  ASSERT_TRUE(kivtest::write_file(
      settings, std::string("[APPLICATION]\n") + saved.event_port_key + "=" +
                    std::to_string(kivtest::free_loopback_port()) +
                    "\nDATA_PORT=" + std::to_string(kivtest::free_loopback_port()) +
                    "\nSTART_POSITION=" + saved.start_position + "\n[IPSERVERGROUP]\nLab=127.0.0.1;\n[IPSERVER]\nLab=\n"));

  kivtest::SpawnOptions options;
  options.env = {{"DISPLAY", desktop.Display()}, {"QT_QPA_PLATFORM", "xcb"}, {"KIV_CLIENT_HOME", data},
                 {"XDG_RUNTIME_DIR", runtime}, {"HOME", dir.path()}};
  options.stdout_path = dir.file("client.log");
  options.stderr_path = options.stdout_path;
  kivtest::ChildProcess client(kivtest::bin_path(saved.program), {}, options);

  // Framed, mapped and whole on the screen (the program fits its frame
  // once the manager has framed it).
  const QRect area = desktop.WorkArea();
  std::optional<ShownWindow> shown;
  const bool whole = kivtest::wait_until(
      [&] {
        shown = desktop.NormalWindowOf(client.pid());
        return shown && area.contains(shown->frame);
      },
      kShowLimit);
  ASSERT_TRUE(shown) << "the frame was never framed and mapped: " << kivtest::read_file(dir.file("client.log"));
  EXPECT_TRUE(whole) << "the frame with its title bar at " << Text(shown->frame) << ", the screen's area "
                     << Text(area);
  EXPECT_LT(shown->frame.top(), shown->client.top()) << "a title bar above the window";

  // What the close the manager asks for saves, with the manager's frame
  // around it, lies whole on the screen as well (the frame may have grown
  // since: the program fits it again).
  const QMargins frame(shown->client.left() - shown->frame.left(), shown->client.top() - shown->frame.top(),
                       shown->frame.right() - shown->client.right(), shown->frame.bottom() - shown->client.bottom());
  desktop.Close(shown->id);
  const std::optional<int> ended = client.wait_exit(kShowLimit);
  ASSERT_TRUE(ended) << "the close did not end the program";
  EXPECT_EQ(*ended, 0) << kivtest::read_file(dir.file("client.log"));
  const std::string position = plat::GetProfileString(settings, "APPLICATION", "START_POSITION", "<none>");
  int x = 0, y = 0, width = 0, height = 0, show = -1;
  ASSERT_EQ(std::sscanf(position.c_str(), "%d;%d;%d;%d;%d", &x, &y, &width, &height, &show), 5) << position;
  EXPECT_EQ(show, 0);
  const QRect kept = QRect(x, y, width, height).marginsAdded(frame);
  EXPECT_TRUE(area.contains(kept)) << "saved " << position << ": with the frame " << Text(kept);
  EXPECT_GE(width, shown->client.width()) << position;
  EXPECT_GE(height, shown->client.height()) << position;
}

const Saved kSaved[] = {
    {"rukcl", "EVENT_PORT_ULMAR", "1270;1010;1;1;0", "rukcl_TinyFarDownRight"},
    {"rukcl", "EVENT_PORT_ULMAR", "0;0;0;0;0", "rukcl_NothingAtTheCorner"},
    {"kiv2cl", "EVENT_PORT_TOLVA", "1270;1010;1;1;0", "kiv2cl_TinyFarDownRight"},
    {"kiv2cl", "EVENT_PORT_TOLVA", "0;0;0;0;0", "kiv2cl_NothingAtTheCorner"},
};

INSTANTIATE_TEST_SUITE_P(BothClients, FramePlacement, ::testing::ValuesIn(kSaved),
                         [](const ::testing::TestParamInfo<Saved> &info) { return std::string(info.param.name); });

} // namespace
} // namespace desktoptest
