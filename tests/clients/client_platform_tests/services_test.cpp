// Help, sound, the clock, the data folder, the registry and platform.ini.
#include <QCoreApplication>
#include <QTimer>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "clients/platform/clock.h"
#include "clients/platform/data_folder.h"
#include "clients/platform/help.h"
#include "clients/platform/interaction.h"
#include "clients/platform/platform_settings.h"
#include "clients/platform/registry.h"
#include "clients/platform/sound.h"
#include "tests/clients/support/client_test_support.h"

using namespace plat;
using kivtest::read_file;
using kivtest::TempDir;
using kivtest::write_file;

namespace {

// A program that writes its arguments, one a line, to <folder>/<name>.out.
std::string Recorder(const TempDir &dir, const std::string &name) {
  std::string path = dir.file(name);
  write_file(path, "#!/bin/sh\nprintf '%s\\n' \"$@\" > " + path + ".tmp && mv " + path + ".tmp " + path + ".out\n");
  chmod(path.c_str(), 0755);
  return path;
}

const launcher::HelpTopic kTopics[] = {{0, "rukcl.htm"},
                                       {42, "settings.htm"},
                                       {43, "settings.htm#hidc_apply"},
                                       {44, "sheet.htm#hidc_ok"},
                                       {launcher::kHelpTableEnd, ""}};

// A program that exits with status 1, as a browser that cannot start does.
std::string FailingBrowser(const TempDir &dir) {
  std::string path = dir.file("no-browser");
  write_file(path, "#!/bin/sh\nexit 1\n");
  chmod(path.c_str(), 0755);
  return path;
}

// Waits for a condition that the event loop brings about (a viewer's end).
bool WaitWithEvents(const std::function<bool()> &probe) {
  return clienttest::WaitUntil([&] {
    QCoreApplication::processEvents();
    return probe();
  });
}

} // namespace

TEST(Help, TopicsFromEachCommand) {
  const uint32_t pairs[] = {517, 42, 518, 0, 0, 0};
  struct Case {
    HelpRequest request;
    std::optional<uint32_t> topic;
  } cases[] = {
      {{0, HELP_CONTEXT, 42}, 42u},
      {{0, HELP_FINDER, 0}, 0u},
      {{517, HELP_WM_HELP, uintptr_t(pairs)}, 42u},
      {{517, HELP_CONTEXTMENU, uintptr_t(pairs)}, 42u},
      {{518, HELP_WM_HELP, uintptr_t(pairs)}, std::nullopt}, // pair with topic 0
      {{999, HELP_WM_HELP, uintptr_t(pairs)}, std::nullopt}, // not in the list
      {{0, HELP_WM_HELP, uintptr_t(pairs)}, std::nullopt},   // no control
      {{0, 0x0002, 0}, std::nullopt},                        // other commands
  };
  for (const auto &c : cases) EXPECT_EQ(HelpTopicFor(c.request), c.topic) << c.request.command;
}

TEST(Help, OpensThePageWithTheBrowserOrHandsTheTopicToTheBridge) {
  TempDir dir;
  std::filesystem::create_directories(dir.file("html"));
  write_file(dir.file("html/settings.htm"), "<html></html>");
  const std::string browser = Recorder(dir, "browser");
  setenv("BROWSER", browser.c_str(), 1);
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");

  HelpRouter help(kTopics, dir.path());
  EXPECT_EQ(help.PagePath(42), dir.file("html/settings.htm"));
  EXPECT_EQ(help.PagePath(7), std::nullopt);
  EXPECT_EQ(help.PagePath(launcher::kHelpTableEnd), std::nullopt);
  // rukcl's own table, the one the launcher serves.
  EXPECT_EQ(HelpRouter(launcher::rukcl_help_topics(), "/opt/ruk").PagePath(0), "/opt/ruk/html/rukcl.htm");
  EXPECT_EQ(help.Show({0, HELP_CONTEXT, 42}), 0);
  ASSERT_TRUE(clienttest::WaitUntil([&] { return std::filesystem::exists(browser + ".out"); }));
  EXPECT_EQ(read_file(browser + ".out"), dir.file("html/settings.htm") + "\n");

  // The bridge gets the topic: a listed control's; for F1 on a control
  // the list lacks (or on none) the window's own, the row of the page its
  // listed topics name, and the contents (0) for a window whose pages have
  // no such row or that lists nothing; nothing for a context menu on an
  // unlisted control. A page the launcher refused is told in a box.
  ScriptedInteraction ui;
  help.SetInteraction(&ui);
  std::vector<HelpRequest> bridged;
  int answer = 0;
  help.SetBridge([&](const HelpRequest &r) {
    bridged.push_back(r);
    return answer;
  });
  const uint32_t pairs[] = {7, 43, 8, 0, 0, 0};
  const uint32_t sheet_pairs[] = {7, 44, 0, 0};
  EXPECT_EQ(help.Show({7, HELP_WM_HELP, uintptr_t(pairs)}), 0);
  EXPECT_EQ(help.Show({9, HELP_WM_HELP, uintptr_t(pairs)}), 0);
  EXPECT_EQ(help.Show({0, HELP_WM_HELP, uintptr_t(pairs)}), 0);
  EXPECT_EQ(help.Show({8, HELP_WM_HELP, uintptr_t(pairs)}), 0);
  EXPECT_EQ(help.Show({9, HELP_CONTEXTMENU, uintptr_t(pairs)}), 0);
  EXPECT_EQ(help.Show({9, HELP_WM_HELP, uintptr_t(sheet_pairs)}), 0);
  const uint32_t no_pairs[] = {0, 0};
  EXPECT_EQ(help.Show({9, HELP_WM_HELP, uintptr_t(no_pairs)}), 0);
  EXPECT_EQ(help.Show({0, HELP_WM_HELP, 0}), 0);
  std::vector<uint32_t> topics;
  for (const HelpRequest &r : bridged) {
    EXPECT_EQ(r.command, HELP_CONTEXT);
    topics.push_back(uint32_t(r.data));
  }
  EXPECT_EQ(topics, (std::vector<uint32_t>{43, 42, 42, 42, 0, 0, 0}));
  EXPECT_TRUE(ui.Boxes().empty());

  answer = kHelpPageRefused;
  ui.ExpectBox("The help page settings.htm was not found by the launcher.", IDOK);
  ui.ExpectBox("The help page rukcl.htm was not found by the launcher.", IDOK); // unknown: the contents
  help.Show({9, HELP_WM_HELP, uintptr_t(pairs)});
  help.Show({0, HELP_CONTEXT, 4711});
  EXPECT_TRUE(ui.AllExpectedShown());
  EXPECT_EQ(bridged.back().data, 4711u) << "the launcher is asked for the topic as it stands";
}

// Without the launcher: a control's topic opens its window's page at the
// control's section; a page found only among the installed ones opens
// there; a page found nowhere, a viewer that fails and a viewer that is
// missing are each told in a box naming what failed.
TEST(Help, FindsThePageAndTellsWhatFailed) {
  TempDir dir, installed;
  std::filesystem::create_directories(dir.file("html"));
  write_file(dir.file("html/settings.htm"), "<html></html>");
  write_file(installed.file("shipped.htm"), "<html></html>");
  const launcher::HelpTopic topics[] = {{0, "settings.htm"},
                                        {43, "settings.htm#hidc_apply"},
                                        {44, "shipped.htm"},
                                        {45, "gone.htm"},
                                        {launcher::kHelpTableEnd, ""}};
  const std::string browser = Recorder(dir, "browser");
  setenv("BROWSER", browser.c_str(), 1);
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  ScriptedInteraction ui;
  std::vector<std::string> unexpected;
  ui.on_unexpected = [&](const std::string &what) { unexpected.push_back(what); };
  HelpRouter help(topics, dir.path(), installed.path());
  help.SetInteraction(&ui);

  auto opened = [&](uint32_t topic) {
    std::filesystem::remove(browser + ".out");
    EXPECT_EQ(help.Show({0, HELP_CONTEXT, topic}), 0);
    EXPECT_TRUE(WaitWithEvents([&] { return std::filesystem::exists(browser + ".out"); })) << topic;
    return read_file(browser + ".out");
  };
  EXPECT_EQ(opened(43), "file://" + dir.file("html/settings.htm") + "#hidc_apply\n");
  EXPECT_EQ(opened(44), installed.file("shipped.htm") + "\n");
  EXPECT_EQ(opened(7), dir.file("html/settings.htm") + "\n"); // unknown topic: the contents

  ui.ExpectBox("The help page gone.htm was not found in " + dir.file("html") + " or " + installed.path() + ".", IDOK);
  help.Show({0, HELP_CONTEXT, 45});
  EXPECT_TRUE(ui.AllExpectedShown());

  setenv("BROWSER", FailingBrowser(dir).c_str(), 1);
  ui.ExpectBox(HelpViewerFailureText(dir.file("html/settings.htm"), 3), IDOK);
  help.Show({0, HELP_FINDER, 0});
  EXPECT_TRUE(WaitWithEvents([&] { return ui.AllExpectedShown(); }));

  const std::string path = getenv("PATH");
  setenv("PATH", dir.path().c_str(), 1); // no xdg-open there
  help.Show({0, HELP_FINDER, 0});
  setenv("PATH", path.c_str(), 1);
  EXPECT_TRUE(WaitWithEvents([&] { return unexpected.size() == 1; }));
  ASSERT_EQ(ui.Boxes().size(), 3u);
  EXPECT_EQ(ui.Boxes()[2].text.rfind("The help viewer xdg-open could not be started: ", 0), 0u) << ui.Boxes()[2].text;
  unsetenv("BROWSER");
}

TEST(Sound, TheFileIsItsOwnArgument) {
  TempDir dir;
  PlatformSettings settings;
  settings.sound_command = Recorder(dir, "player") + " --quiet";
  const std::string file = dir.file("alarm; rm -rf $(pwd).wav");
  ASSERT_EQ(PlaySoundFile(settings, file), 0);
  ASSERT_TRUE(clienttest::WaitUntil([&] { return std::filesystem::exists(dir.file("player.out")); }));
  EXPECT_EQ(read_file(dir.file("player.out")), "--quiet\n" + file + "\n");
  settings.sound_command.clear();
  EXPECT_EQ(PlaySoundFile(settings, file), 0); // the beep
}

TEST(Clock, FakeClockRecordsAndAdvances) {
  FakeClock clock(1000, 5);
  clock.SleepMs(100);
  clock.SleepMs(1500);
  clock.Step(400);
  EXPECT_EQ(clock.Sleeps(), (std::vector<uint32_t>{100, 1500}));
  EXPECT_EQ(clock.TickMs(), 2005u);
  EXPECT_EQ(clock.WallSeconds(), 1002);
  uint64_t before = DefaultClock().TickMs();
  DefaultClock().SleepMs(20);
  EXPECT_GE(DefaultClock().TickMs() - before, 20u);
}

// A painting wait runs the thread's timers and posted events while it
// lasts and ends no sooner than asked; a fake clock's runs them once and
// records its sleep whole.
TEST(Clock, PaintingWaitsRunTheEventLoop) {
  bool fired = false;
  QTimer::singleShot(0, [&] { fired = true; });
  const uint64_t before = DefaultClock().TickMs();
  DefaultClock().SleepPaintingMs(30);
  EXPECT_TRUE(fired);
  EXPECT_GE(DefaultClock().TickMs() - before, 30u);

  FakeClock fake;
  fired = false;
  QTimer::singleShot(0, [&] { fired = true; });
  fake.SleepPaintingMs(30000);
  EXPECT_TRUE(fired);
  EXPECT_EQ(fake.Sleeps(), std::vector<uint32_t>{30000});
}

TEST(DataFolder, FromTheVariablesWithModeAndRegistryDefault) {
  TempDir dir;
  const std::string home = dir.file("home");
  setenv("KIV_CLIENT_HOME", (home + "/rukcl/").c_str(), 1);
  EXPECT_EQ(ClientDataFolder("rukcl"), home + "/rukcl");
  struct stat st{};
  ASSERT_EQ(stat((home + "/rukcl").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  unsetenv("KIV_CLIENT_HOME");
  const char *saved = std::getenv("HOME");
  std::string saved_home = saved ? saved : "";
  setenv("HOME", home.c_str(), 1);
  EXPECT_EQ(ClientDataFolder("kiv2cl"), home + "/.local/share/kiv2cl");
  unsetenv("HOME");
  EXPECT_EQ(ClientDataFolder("rukcl"), "");
  if (saved) setenv("HOME", saved_home.c_str(), 1);

  // App Paths "Path" gives the data folder until the registry names another.
  const std::string folder = home + "/rukcl";
  EXPECT_EQ(InstallDirectory(folder, "rukcl"), folder);
  const std::string key = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\rukcl.exe";
  ASSERT_EQ(RegistrySetString(folder, key, "Path", "/opt/rukcl"), 0);
  EXPECT_EQ(RegistryQueryString(folder, key, "path"), "/opt/rukcl");
  EXPECT_EQ(InstallDirectory(folder, "rukcl"), "/opt/rukcl");
  EXPECT_EQ(InstallDirectory("", "rukcl"), "");
}

TEST(PlatformSettings, ValuesOrDefaults) {
  TempDir dir;
  PlatformSettings d = LoadPlatformSettings(dir.path(), "rukcl");
  EXPECT_EQ(d.smtp_server, "smtp://127.0.0.1:25");
  EXPECT_EQ(d.mail_sender, "rukcl@localhost");
  EXPECT_EQ(d.com_devices[3], "/dev/ttyS3");
  EXPECT_EQ(d.telnet_device, ""); // none
  write_file(dir.file("platform.ini"),
            "[MAIL]\nSERVER=smtp://127.0.0.1:2525\nTIMEOUT=-3\nCONNECT_TIMEOUT=abc\n[SERIAL]\nCOM2=/tmp/pty\n"
            "TELNET=/run/redirector.sock\n"
            "[SOUND]\nCOMMAND=aplay -q\ngarbage line\n");
  PlatformSettings s = LoadPlatformSettings(dir.path(), "rukcl");
  EXPECT_EQ(s.smtp_server, "smtp://127.0.0.1:2525");
  EXPECT_EQ(s.mail_timeout_s, 30);
  EXPECT_EQ(s.mail_connect_timeout_s, 10);
  EXPECT_EQ(s.com_devices[1], "/tmp/pty");
  EXPECT_EQ(s.com_devices[0], "/dev/ttyS0");
  EXPECT_EQ(s.telnet_device, "/run/redirector.sock");
  EXPECT_EQ(s.sound_command, "aplay -q");
}
