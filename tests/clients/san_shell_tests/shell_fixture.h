// What rukcl's shell tests share: a private data folder with a seeded
// settings file, the application built from it with scripted boxes and a
// fake clock, the event loop pumped until a condition holds, and the real
// rukcl program started as another process on the same data folder.
#pragma once

#include <QCoreApplication>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <string>

#include "clients/platform/clock.h"
#include "clients/platform/profile.h"
#include "clients/san/card/card_window.h"
#include "clients/san/shell/client_app.h"
#include "clients/san/shell/global_status.h"
#include "clients/san/shell/main_frame.h"
#include "tests/clients/support/client_test_support.h"

namespace santest {

class ShellTest : public ::testing::Test {
protected:
  ShellTest() {
    std::filesystem::create_directories(data);
    context.interaction = &boxes;
    context.clock = &clock;
  }
  ~ShellTest() override { Stop(); }

  // The settings file: text, with the event listener on a free port. A
  // start under another brand's name reads that brand's file (profile).
  void Seed(const std::string &text, const std::string &profile = "rukcl") {
    SeedFile(data + "/" + profile + ".ini", text);
  }
  static void SeedFile(const std::string &file, const std::string &text) {
    kivtest::write_file(file, "[APPLICATION]\nEVENT_PORT_ULMAR=" + std::to_string(kivtest::free_loopback_port()) +
                                  "\n" + text);
  }
  std::string Profile() const { return data + "/rukcl.ini"; }
  std::string Setting(const char *section, const char *key) const {
    return plat::GetProfileString(Profile(), section, key, "<none>");
  }

  // The application on the data folder; InitInstance's result.
  bool Start(const std::string &command_line = "", const std::string &invoked = "rukcl") {
    san::AppStart start;
    start.invoked_path = invoked;
    start.command_line = command_line;
    start.data_folder = data;
    start.bridge.folder = dir.file("no-launcher"); // no FIFOs: not under the launcher
    start.bridge.open_wait_ms = 0;
    app = std::make_unique<san::CClientApp>(context, std::move(start));
    InstallWindows(*app);
    return app->InitInstance();
  }
  // Start and the frame's start-up message handled.
  void StartUp(const std::string &command_line = "") {
    ASSERT_TRUE(Start(command_line));
    ASSERT_TRUE(Pump([&] { return app->m_pGlobalStatus != nullptr; }));
  }
  // The windows installed before InitInstance: the controller window's
  // (the program's main() installs every room's, InstallWindowMakers).
  virtual void InstallWindows(san::CClientApp &a) { san::InstallCardWindows(a); }
  void Stop() {
    if (!app) return;
    app->ExitInstance();
    app.reset();
  }
  san::CMainFrame &Frame() { return *app->m_pFrame; }

  // Runs the event loop until probe holds (ten seconds at most).
  static bool Pump(const std::function<bool()> &probe) {
    return clienttest::WaitUntil([&] {
      QCoreApplication::processEvents();
      return probe();
    });
  }

  // The real rukcl on the same data folder.
  kivtest::ChildProcess Rukcl(const std::vector<std::string> &args, const std::string &program = "rukcl") {
    return kivtest::ChildProcess(program.find('/') == std::string::npos ? kivtest::bin_path(program) : program,
                                 args, RukclOptions());
  }
  // How Rukcl starts it: its data folder, no display, its errors in
  // "rukcl.err".
  kivtest::SpawnOptions RukclOptions() {
    kivtest::SpawnOptions options;
    options.env = {{"KIV_CLIENT_HOME", data}, {"QT_QPA_PLATFORM", "offscreen"}, {"XDG_RUNTIME_DIR", runtime}};
    options.stderr_path = dir.file("rukcl.err");
    std::filesystem::create_directories(runtime);
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    return options;
  }

  kivtest::TempDir dir{"san-shell-"};
  std::string data = dir.file("data");
  std::string runtime = dir.file("runtime");
  san::ClientContext context;
  clienttest::ScriptedBoxes boxes;
  plat::FakeClock clock;
  std::unique_ptr<san::CClientApp> app;
};

} // namespace santest
