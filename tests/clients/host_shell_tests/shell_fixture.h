// What kiv2cl's shell tests share: a private data folder with a seeded
// settings file, the application built from it with scripted boxes and
// server records the test fills, the event loop pumped until a condition
// holds, and the real kiv2cl started as another process on that folder.
#pragma once

#include <QCheckBox>
#include <QCoreApplication>
#include <QDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <arpa/inet.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <string>

#include "clients/host/app/window_makers.h"
#include "clients/host/shell/client_app.h"
#include "clients/host/link/server_connection.h"
#include "clients/host/shell/main_frame.h"
#include "clients/host/shell/server_list.h"
#include "clients/platform/profile.h"
#include "clients/platform/sockets.h"
#include "tests/clients/support/client_test_support.h"
#include "tests/clients/support/user_path.h"

namespace hostshell {

class ShellTest : public ::testing::Test {
protected:
  ShellTest() {
    std::filesystem::create_directories(data);
    app = std::make_unique<host::CClientApp>();
    Wire(*app);
  }
  ~ShellTest() override { Stop(); }

  void Wire(host::CClientApp &a) {
    a.m_Interaction = &boxes;
    a.m_GlobalStatus = &records;
    records.SetApp(&a);
    // Group loads find no server and offer no dialog.
    records.resolve = [](const std::string &) { return host::CServerStatus::kUnresolved; };
    a.m_Start.data_folder = data;
    a.m_Start.bridge.folder = dir.file("no-launcher"); // no FIFOs: not under the launcher
    a.m_Start.bridge.open_wait_ms = 0;
  }

  // The settings file: text, with the event listener on a free port.
  void Seed(const std::string &text) {
    kivtest::write_file(Profile(), "[APPLICATION]\nEVENT_PORT_TOLVA=" +
                                       std::to_string(kivtest::free_loopback_port()) + "\n" + text);
  }
  std::string Profile() const { return data + "/kiv2cl.ini"; }
  std::string Setting(const char *section, const char *key) const {
    return plat::GetProfileString(Profile(), section, key, "<none>");
  }

  // The application on the data folder; InitInstance's result.
  bool Start(const std::string &command_line = "") {
    app->m_Start.command_line = command_line;
    started = true;
    host::InstallWindowMakers(*app);
    return app->InitInstance();
  }
  // Start and the frame's start-up message handled.
  void StartUp(const std::string &command_line = "") {
    ASSERT_TRUE(Start(command_line));
    ASSERT_TRUE(Pump([&] { return app->m_GlobalStatusView != nullptr; }));
  }
  void Stop() {
    if (!app || !started) return;
    if (app->m_MainFrame) delete app->m_MainFrame.data();
    app->ExitInstance();
    started = false;
  }
  host::CMainFrame &Frame() { return *app->MainFrame(); }
  QMenu *Menu(const char *title) {
    for (QAction *a : Frame().menuBar()->actions())
      if (a->text() == title) return a->menu();
    return nullptr;
  }
  // Whether the menu item is enabled when its menu opens (menu: the
  // pop-up's title, for the reader).
  bool Enabled(const char * /*menu*/, uint32_t id) { return clienttest::MenuItemEnabled(Frame(), id); }
  // The command from its menu item, as the user picks it: the menu's rules
  // run first. False when the item is disabled.
  bool Pick(const char *menu, uint32_t id) {
    return Enabled(menu, id) && clienttest::ChooseMenuItem(Frame(), id);
  }

  // The next Sign On dialog as the user answers it: the user name and
  // password typed, the remember box set or cleared, "Sign-on" pressed.
  void ExpectSignOn(const std::string &user, const std::string &password, int remember = 1) {
    boxes.ExpectDialog("CSignOnDlg", [user, password, remember](QDialog &d) {
      EXPECT_TRUE(clienttest::TypeInto(*d.findChild<QLineEdit *>("idc196"), QString::fromStdString(user)));
      EXPECT_TRUE(clienttest::TypeInto(*d.findChild<QLineEdit *>("idc197"), QString::fromStdString(password)));
      QCheckBox &keep = *d.findChild<QCheckBox *>("idc607");
      if (keep.isChecked() != (remember != 0)) {
        EXPECT_TRUE(clienttest::Press(keep));
      }
      EXPECT_EQ(keep.isChecked(), remember != 0);
      EXPECT_TRUE(clienttest::Press(*d.findChild<QPushButton *>("idc1")));
      return d.result();
    });
  }
  // How many Sign On dialogs have run so far.
  int SignOnDialogs() const {
    int n = 0;
    for (const std::string &name : boxes.Dialogs()) n += name == "CSignOnDlg";
    return n;
  }

  // The dialogs ask the program's application object (TheApp(), which is
  // this fixture's app only in main()) for help: while the guard lives it
  // answers with this fixture's help router.
  class HelpFromThisApp {
  public:
    explicit HelpFromThisApp(const host::CClientApp &a) : before_(host::TheApp().m_HelpRouter) {
      host::TheApp().m_HelpRouter = a.m_HelpRouter;
    }
    ~HelpFromThisApp() { host::TheApp().m_HelpRouter = before_; }
    HelpFromThisApp(const HelpFromThisApp &) = delete;
    HelpFromThisApp &operator=(const HelpFromThisApp &) = delete;

  private:
    plat::HelpRouter *before_;
  };

  // Runs the event loop until probe holds (ten seconds at most).
  static bool Pump(const std::function<bool()> &probe) {
    return clienttest::WaitUntil([&] {
      QCoreApplication::processEvents();
      return probe();
    });
  }

  // A server record of the given name on the loopback address.
  size_t AddLoopbackServer(const std::string &name, int state = host::CGlobalStatus::kServerOnline) {
    app->m_ServerNames.Record(htonl(INADDR_LOOPBACK), name);
    records.AddServer(htonl(INADDR_LOOPBACK));
    const size_t i = records.GetServerCount() - 1;
    records.SetServerState(i, state);
    return i;
  }

  // The real kiv2cl on the same data folder.
  kivtest::ChildProcess Kiv2cl(const std::vector<std::string> &args) {
    return kivtest::ChildProcess(kivtest::bin_path("kiv2cl"), args, Kiv2clOptions());
  }
  // How Kiv2cl starts it: its data folder, no display, the test's folder
  // its working directory, its errors in "kiv2cl.err".
  kivtest::SpawnOptions Kiv2clOptions() {
    kivtest::SpawnOptions options;
    options.env = {{"KIV_CLIENT_HOME", data}, {"QT_QPA_PLATFORM", "offscreen"}, {"XDG_RUNTIME_DIR", runtime}};
    options.stderr_path = dir.file("kiv2cl.err");
    options.cwd = dir.path();
    std::filesystem::create_directories(runtime);
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    return options;
  }

  kivtest::TempDir dir{"host-shell-"};
  std::string data = dir.file("data");
  std::string runtime = dir.file("runtime");
  clienttest::ScriptedBoxes boxes;
  host::ServerStatusList records;
  std::unique_ptr<host::CClientApp> app;
  bool started = false;
};

} // namespace hostshell
